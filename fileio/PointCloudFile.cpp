#include "fileio/PointCloudFile.h"

#include <memory>
#include <string>
#include <string_view>

#include "document/ObjManager.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"

namespace {

// Lines are read into a buffer of this size (255 characters).
constexpr size_t kLineBuffer = 256;

// A vertex of a mesh that no facet uses is a leftover and is not written;
// the vertices of an object without facets (a point cloud) all are.
bool IsWritten(const C3DObject* object, const CVertex* v) {
  return v->GetFacetCount() > 0 || object->m_pFacets->GetSize() == 0;
}

// Whether only the selected vertices of `object` are visited.
bool VisitsAreaOnly(const C3DObject* object, const tagEXPORT_OPTION& option) {
  return option.selectedOnly && object->HasSelectedArea();
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing

BOOL CExportPG::WriteHeader(CArchive&, const tagEXPORT_OPTION&) { return TRUE; }

BOOL CExportPG::WriteTrailer(CArchive&, const tagEXPORT_OPTION&) { return TRUE; }

int CExportPG::CountItems(C3DObjManager* model, const tagEXPORT_OPTION& option) {
  return CountVertices(model, option);
}

const char* CExportPG::LineFormat(int separator) {
  switch (separator) {
    case 1:
      return "%.6f %.6f %.6f\r\n";
    case 2:
      return "%.6f\t%.6f\t%.6f\r\n";
    default:
      return "%.6f,%.6f,%.6f\r\n";
  }
}

BOOL CExportPG::WriteVertexLine(CArchive& ar, const C3DObject* object, const CVertex* v, const char* format,
                                const tagEXPORT_OPTION& option) {
  if (!IsWritten(object, v)) return FALSE;
  const TVECTOR p = WorldPosition(object, v);
  const float scale = static_cast<float>(option.scale);
  // The format is one of LineFormat's three.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  WriteText(ar, FormatC(format, static_cast<double>(p.x / scale), static_cast<double>(p.y / scale),
                        static_cast<double>(p.z / scale)));
#pragma GCC diagnostic pop
  return TRUE;
}

BOOL CExportPG::WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) {
  const char* format = LineFormat(option.separator);
  int64_t lines = 0;
  for (const C3DObject* object : model->GetObjList()) {
    if (!IsObjectExported(object, option)) continue;
    const bool areaOnly = VisitsAreaOnly(object, option);
    for (const CVertex* v : *object->m_pVertices) {
      if (!IsVertexExported(v, areaOnly)) continue;
      if (!Step()) return FALSE;
      lines += WriteVertexLine(ar, object, v, format, option) ? 1 : 0;
    }
  }
  return lines > 0 ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Reading

BOOL CImportPG::ParsePoint(std::string_view line, TVECTOR& point) {
  // The formatted scan ends at a 0 byte; what follows it in the line is
  // looked at below.
  const std::string text(line);
  for (const char* pattern : {"%f,%f,%f%n", "%f %f %f%n", "%f\t%f\t%f%n"}) {
    float x, y, z;
    int end = -1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int fields = ScanC(text.c_str(), pattern, &x, &y, &z, &end);
#pragma GCC diagnostic pop
    if (fields != 3) continue;
    // A number that runs into a control byte (a 0 byte among them) is
    // damaged: the scan would take its first digits for the number.
    const size_t after = static_cast<size_t>(end);
    if (end >= 0 && after < line.size()) {
      const unsigned char c = static_cast<unsigned char>(line[after]);
      if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return FALSE;
    }
    point = {x, y, z};
    return TRUE;
  }
  return FALSE;
}

C3DObject* CImportPG::ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL*) {
  std::unique_ptr<C3DObject> object(NewObject());
  SkipByteOrderMark(ar);
  std::string line;
  int64_t nonFinite = 0;
  while (!AtEnd()) {
    ReadLine(ar, line);
    // Only the first 255 characters of a line are looked at.
    if (line.size() >= kLineBuffer) line.resize(kLineBuffer - 1);
    TVECTOR p;
    if (!ParsePoint(line, p)) continue;
    if (p.IsFinite()) {
      object->m_pVertices->AddNewVertex(p);
    } else {
      ++nonFinite;
    }
  }
  object->SetForeColor(option.foreColor);
  object->SetFaceColor(option.faceColor);
  if (nonFinite > 0)
    AfxMessageBox(FormatStringId(IDS_POINTS_NOT_FINITE, {FileForUser(ar), std::to_string(nonFinite)}),
                  MB_ICONWARNING);
  // A file without a point adds no object; the user learns why.
  if (object->m_pVertices->GetSize() == 0) {
    if (nonFinite == 0)
      TellNothing(ar, IDS_PG_NO_POINTS);
    else
      TellNothingAdded(ar, true);
    return nullptr;
  }
  return object.release();
}
