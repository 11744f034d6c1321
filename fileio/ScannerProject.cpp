/*
 * Reads a scanner project's header and the triangle mesh embedded in it. The header is a 64-byte
 * identification followed by six words. The mesh has its own identification and version, then
 * objects, each holding a vertex count, double coordinates, a triangle count and triangles of
 * vertex numbers. After the import driver runs, the new objects are named after the file.
 */
#include "fileio/ScannerProject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "document/ObjManager.h"
#include "mesh/3DObject.h"

using namespace ScannerProject;

namespace {

// The identification as a zero-terminated text within its 64 bytes.
bool ReadIdent(CImportReader& reader, CArchive& ar, const char* expected) {
  char ident[kIdentSize];
  if (reader.Read(ar, ident, sizeof ident) != sizeof ident) ar.ThrowEndOfFile();
  // strnlen stops at the 64 bytes, so an identification with no zero byte is still compared
  // without reading past the buffer.
  return std::string(ident, strnlen(ident, sizeof ident)) == expected;
}

// Vertices are reported to the progress in batches of this many.
constexpr int kProgressBatch = 4096;

}  // namespace

tagQMJ_HEADER ReadScannerProjectHeader(CImportReader& reader, CArchive& ar) {
  if (!ReadIdent(reader, ar, kIdent)) AfxThrowArchiveException(CArchiveException::badFormat);
  tagQMJ_HEADER header;
  for (int32_t& w : header.words) w = reader.ReadInt32(ar);
  return header;
}

void CImportQMJ::ReadHeader(CArchive& ar, tagIMPORT_OPTION&, int* objectCount) {
  m_byteOrder = 0;
  if (!ReadIdent(*this, ar, kMeshIdent)) AfxThrowArchiveException(CArchiveException::badFormat);
  // The word after the identification is read and not used.
  ReadInt32(ar);
  m_version = ReadInt32(ar);
  *objectCount = -1;
}

C3DObject* CImportQMJ::ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL*) {
  // Any throw or nullptr return before release() deletes the half-built object.
  std::unique_ptr<C3DObject> object(NewObject());
  // The three doubles before the vertex count are read and discarded.
  for (int k = 0; k < 3; ++k) ReadDouble(ar);
  const uint32_t n = static_cast<uint32_t>(ReadInt32(ar));
  // 24 is the size of one vertex in bytes, three doubles; 319 uses 12, three int32 corner numbers.
  CheckCountOrBadFormat(n, 24);
  CVertexPtrArray& vertices = *object->m_pVertices;
  vertices.Reserve(static_cast<int>(n));
  for (uint32_t i = 0; i < n; ++i) {
    TVECTOR p;
    p.x = static_cast<float>(ReadDouble(ar));
    p.y = static_cast<float>(ReadDouble(ar));
    p.z = static_cast<float>(ReadDouble(ar));
    // A coordinate that is no number, or none a float holds, never reaches
    // the model.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) ThrowBadFormat();
    vertices.AddNewVertex(p)->index = static_cast<int32_t>(i);
    // A cancel ends the import with the objects read before.
    if (i % kProgressBatch == 0 && !ReportProgress(m_bytesRead)) return nullptr;
  }
  const int32_t m = ReadInt32(ar);
  CheckCountOrBadFormat(m, 12);
  CFacetPtrArray& facets = *object->m_pFacets;
  facets.Reserve(m);
  for (int32_t i = 0; i < m; ++i) {
    CVertex* v[3];
    int count = 0;
    for (int k = 0; k < 3; ++k) {
      const int32_t index = ReadInt32(ar);
      // The unsigned compare against n also rejects negative numbers.
      if (index < 0 || static_cast<uint32_t>(index) >= n) ThrowBadFormat();
      CVertex* corner = vertices[index];
      // A corner named twice is dropped; what is left is no triangle.
      if (std::find(v, v + count, corner) == v + count) v[count++] = corner;
    }
    // Corners 5, 5, 7 leave two distinct ones in v, so the triangle is counted here and never
    // added.
    if (count < 3) ++m_degenerate;
    if (count == 3) {
      CFacet* f = CFacet::New();
      f->colour = option.faceColor;
      f->SetVertices(v[0], v[1], v[2], nullptr);
      facets.Add(f);
    }
    // i % 4096 is also 0 at i == 0, so progress is reported before the first batch too.
    if (i % kProgressBatch == 0 && !ReportProgress(m_bytesRead)) return nullptr;
  }
  object->SetForeColor(option.foreColor);
  object->SetFaceColor(option.faceColor);
  return object.release();
}

void CImportQMJ::TellLeftOut(const CArchive& ar) { TellFacesLeftOut(ar, 0, m_degenerate); }

BOOL CImportQMJ::Import(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option) {
  // Taken before the driver runs, so only objects added by this import are named.
  const int first = model->GetObjCount();
  m_degenerate = 0;
  if (!CImport::Import(ar, model, option)) return FALSE;
  NameNewObjects(model, first, ObjectNameFromPath(ar.GetFileName()));
  return TRUE;
}
