#include "fileio/Vrml3dmf.h"

#include <cmath>

#include "document/ObjManager.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/Numbers.h"

namespace {

// Beyond this a thousandths value no longer fits 64 bits; the model is then
// broken (or placed a billion kilometres away) and is refused rather than
// printed as a wrapped number.
constexpr double kThousandthsLimit = 9.0e18;

// The vertex's world position as "x y z" in thousandths, each number
// followed by its separator.
void AppendPoint(std::string& out, const TVECTOR& p, int scale, const char* afterX, const char* afterY,
                 const char* afterZ) {
  AppendThousandths(out, ThousandthsOf(p.x, scale, true));
  out += afterX;
  AppendThousandths(out, ThousandthsOf(p.y, scale, true));
  out += afterY;
  AppendThousandths(out, ThousandthsOf(p.z, scale, false));
  out += afterZ;
}

}  // namespace

int64_t ThousandthsOf(float value, int scale, bool roundProduct) {
  // value x 1000 is exact in double; with a scale of 1 (both bindings) so is
  // the quotient, which is what the wider intermediate of z gives.
  double product = static_cast<double>(value) * 1000.0 / scale;
  if (roundProduct) product = static_cast<float>(product);
  // Half a thousandth away from zero, then cut toward zero: both signs
  // round alike, so that -1.0 stays -1.000 and a model centred on its
  // origin is written centred.
  const double n = product < 0 ? product - 0.5 : product + 0.5;
  if (!(std::fabs(n) < kThousandthsLimit)) throw CExportRangeException();
  return static_cast<int64_t>(n);  // cut toward zero
}

void AppendThousandths(std::string& out, int64_t n) {
  // The sign is written apart so that -0.5 reads "-0.500", not "0.-500".
  uint64_t magnitude = static_cast<uint64_t>(n);
  if (n < 0) {
    out += '-';
    magnitude = 0 - magnitude;
  }
  AppendIntC(out, static_cast<int64_t>(magnitude / 1000));
  const unsigned rest = static_cast<unsigned>(magnitude % 1000);
  out += '.';
  out += static_cast<char>('0' + rest / 100);
  out += static_cast<char>('0' + rest / 10 % 10);
  out += static_cast<char>('0' + rest % 10);
}

// --- VRML 1.0 --------------------------------------------------------------------

BOOL CExportVRML::WriteHeader(CArchive& ar, const tagEXPORT_OPTION&) {
  WriteText(ar,
            "#VRML V1.0 ascii\r\n"
            "Separator {\r\n"
            "DirectionalLight { intensity 0.7 direction 0 0 -1 }\r\n");
  return TRUE;
}

BOOL CExportVRML::WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) {
  int vertices = 0, facets = 0;
  CountPolymesh(model, option, &vertices, &facets, FALSE);
  const BOOL areaOnly = IsAreaOnly(model, option);

  WriteText(ar, "Coordinate3 {\r\npoint [\r\n");
  for (C3DObject* object : model->GetObjList()) {
    if (!WriteVertices(ar, object, option, TRUE, areaOnly)) return FALSE;
  }
  WriteText(ar, "]\r\n} #Coordinate3\r\n");

  CFaceGroup group;
  for (C3DObject* object : model->GetObjList()) {
    if (!WriteFacets(ar, object, reinterpret_cast<intptr_t>(&group), option, TRUE, areaOnly)) return FALSE;
  }
  // Without a face there is no group to close; closing one anyway would
  // leave the file with unbalanced brackets.
  if (group.open) WriteText(ar, "]\r\n} #IndexedFaceSet\r\n");
  return TRUE;
}

BOOL CExportVRML::WriteTrailer(CArchive& ar, const tagEXPORT_OPTION&) {
  WriteText(ar, "} #Separator\r\n");
  return TRUE;
}

void CExportVRML::WriteVertex(CArchive& ar, CVertex* v, const tagEXPORT_OPTION& option) {
  m_line.clear();
  AppendPoint(m_line, WorldPosition(m_pObject, v), option.scale, " ", " ", ",\r\n");
  WriteText(ar, m_line);
}

void CExportVRML::WriteFacet(CArchive& ar, CFacet* f, intptr_t context, const tagEXPORT_OPTION&) {
  auto* group = reinterpret_cast<CFaceGroup*>(context);
  m_line.clear();
  if (!group->open || f->colour != group->colour) {
    if (group->open) m_line += "]\r\n} #IndexedFaceSet\r\n";
    m_line += "Material { diffuseColor ";
    for (int shift : {0, 8, 16}) {
      AppendFixedC(m_line, static_cast<double>((f->colour >> shift) & 0xFF) / 255.0, 2);
      m_line += shift == 16 ? " }\r\n" : " ";
    }
    m_line += "IndexedFaceSet {\r\ncoordIndex [\r\n";
    group->open = true;
    group->colour = f->colour;
  }
  for (int i = 0; i < f->GetCount(); ++i) {
    AppendIntC(m_line, VertexNumber(f->GetVertex(i)));
    m_line += ',';
  }
  m_line += "-1,\r\n";
  WriteText(ar, m_line);
}

// --- 3DMF text --------------------------------------------------------------------

BOOL CExport3DMF::WriteHeader(CArchive& ar, const tagEXPORT_OPTION&) {
  WriteText(ar, "3DMetafile ( 1 0 Normal Label0> )\rContainer (\r");
  return TRUE;
}

BOOL CExport3DMF::WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) {
  int vertices = 0, facets = 0;
  CountPolymesh(model, option, &vertices, &facets, FALSE);
  const BOOL areaOnly = IsAreaOnly(model, option);

  m_line = "\tMesh (\r\t\t";
  AppendIntC(m_line, vertices);
  m_line += '\r';
  WriteText(ar, m_line);
  for (C3DObject* object : model->GetObjList()) {
    if (!WriteVertices(ar, object, option, TRUE, areaOnly)) return FALSE;
  }

  // The face count, then no contours.
  m_line = "\r\t\t";
  AppendIntC(m_line, facets);
  m_line += "\r\t\t0\r";
  WriteText(ar, m_line);
  for (C3DObject* object : model->GetObjList()) {
    if (!WriteFacets(ar, object, 0, option, TRUE, areaOnly)) return FALSE;
  }
  WriteText(ar, "\t)\r");
  return TRUE;
}

BOOL CExport3DMF::WriteTrailer(CArchive& ar, const tagEXPORT_OPTION&) {
  WriteText(ar, ")\r");
  return TRUE;
}

void CExport3DMF::WriteVertex(CArchive& ar, CVertex* v, const tagEXPORT_OPTION& option) {
  m_line = "\t\t";
  AppendPoint(m_line, WorldPosition(m_pObject, v), option.scale, " ", " ", "\r");
  WriteText(ar, m_line);
}

void CExport3DMF::WriteFacet(CArchive& ar, CFacet* f, intptr_t, const tagEXPORT_OPTION&) {
  m_line = "\t\t";
  AppendIntC(m_line, f->GetCount());
  for (int i = 0; i < f->GetCount(); ++i) {
    m_line += ' ';
    AppendIntC(m_line, VertexNumber(f->GetVertex(i)));
  }
  m_line += '\r';
  WriteText(ar, m_line);
}
