#include "fileio/Obj.h"

#include <cmath>

#include "document/ObjManager.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/Numbers.h"

namespace {

// A quarter turn about X, by minus half of pi in single precision; its
// cosine is not quite 0, which the third value keeps.
constexpr double kQuarterTurn = -1.5707963705062866;

struct CRotation {
  long double c = cosl(kQuarterTurn);
  long double s = sinl(kQuarterTurn);
};

const CRotation& Rotation() {
  static const CRotation r;
  return r;
}

}  // namespace

void CExportOBJ::VertexValues(const TVECTOR& p, double out[3]) {
  const CRotation& r = Rotation();
  out[0] = p.x;
  out[1] = static_cast<float>(r.c * p.y - r.s * p.z);
  // Not rounded to single precision.
  out[2] = static_cast<double>(r.s * p.y + r.c * p.z);
}

BOOL CExportOBJ::WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) {
  // A file name may hold a line break, which would end the comment early
  // and leave the rest of the name as a statement of the file.
  std::string title = option.title;
  for (char& c : title) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  WriteText(ar, "# " + title + "\r\n");
  return TRUE;
}

BOOL CExportOBJ::WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) {
  int vertices = 0, facets = 0;
  CountPolymesh(model, option, &vertices, &facets, FALSE);
  const BOOL areaOnly = IsAreaOnly(model, option);
  for (C3DObject* object : model->GetObjList()) WriteVertices(ar, object, option, FALSE, areaOnly);
  WriteText(ar, "\r\n");
  for (C3DObject* object : model->GetObjList()) WriteFacets(ar, object, 0, option, FALSE, areaOnly);
  WriteText(ar, "\r\n");
  return TRUE;
}

BOOL CExportOBJ::WriteTrailer(CArchive&, const tagEXPORT_OPTION&) { return TRUE; }

void CExportOBJ::WriteVertex(CArchive& ar, CVertex* v, const tagEXPORT_OPTION& option) {
  double values[3];
  VertexValues(PositionFromOrigin(m_pObject, v, option), values);
  m_line = "v ";
  for (int k = 0; k < 3; ++k) {
    AppendFixedC(m_line, values[k], 6);
    m_line += k == 2 ? "\r\n" : " ";
  }
  WriteText(ar, m_line);
}

void CExportOBJ::WriteFacet(CArchive& ar, CFacet* f, intptr_t, const tagEXPORT_OPTION&) {
  m_line = "f";
  for (int i = 0; i < f->GetCount(); ++i) {
    m_line += ' ';
    AppendIntC(m_line, static_cast<int64_t>(VertexNumber(f->GetVertex(i))) + 1);
  }
  m_line += "\r\n";
  WriteText(ar, m_line);
}
