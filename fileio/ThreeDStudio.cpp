/*
 * Builds a whole 3DS file in the memory buffer m_file and hands it to the archive only in
 * WriteTrailer, so WriteHeader, WriteBody and WriteTrailer must run in that order. The file is
 * nested chunks, each with a six-byte header of a two-byte id and a four-byte length that counts
 * the header itself. Fixed-size chunks get their length up front. Open-ended ones are opened with
 * length 0 and patched by CloseChunk. WriteBody puts every object's vertices and faces into one
 * mesh, through WriteVertices and WriteFacets, which call back WriteVertex and WriteFacet.
 */
#include "fileio/ThreeDStudio.h"

#include "document/ObjManager.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace {

constexpr char kMaterialName[] = "mat1";
constexpr size_t kChunkHeader = 6;

// Edge-visibility flag words of a triangle facet and of each half of a
// quadrilateral.
constexpr uint16_t kTriangleFlags = 7;
constexpr uint16_t kQuadHalfFlags = 6;

}  // namespace

std::string CExport3DS::ObjectName(const std::string& title) {
  std::string name = title.empty() ? "Obj_000001" : title;
  if (name.size() > kMaxObjectName) {
    size_t cut = kMaxObjectName;
    // Back off over UTF-8 continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

// The returned offset must go to CloseChunk once everything inside the chunk is written; inner
// chunks must be closed before outer ones.
size_t CExport3DS::OpenChunk(uint16_t id) {
  const size_t start = m_file.Size();
  PutChunkHeader(id, 0);
  return start;
}

void CExport3DS::CloseChunk(size_t start) {
  // The length goes after the two-byte id and spans from the header's first byte to the current
  // end of the buffer.
  m_file.SetU32At(start + 2, static_cast<uint32_t>(m_file.Size() - start));
}

void CExport3DS::PutChunkHeader(uint16_t id, uint32_t length) {
  m_file.PutU16(id);
  m_file.PutU32(length);
}

void CExport3DS::PutColour(uint16_t id, COLORREF colour) {
  // 24 = 6 header bytes + 2 × (6 + 3 colour bytes).
  PutChunkHeader(id, 24);
  // The same colour as bytes twice (0x0011, then 0x0012), red first.
  for (uint16_t form : {uint16_t{0x0011}, uint16_t{0x0012}}) {
    PutChunkHeader(form, 9);
    for (int shift : {0, 8, 16}) m_file.PutU8(static_cast<uint8_t>(colour >> shift));
  }
}

void CExport3DS::PutPercentage(uint16_t id, uint16_t value) {
  // 14 = this header (6) + the 0x0030 header (6) + the two-byte value.
  PutChunkHeader(id, 14);
  PutChunkHeader(0x0030, 8);
  m_file.PutU16(value);
}

void CExport3DS::WriteMaterial() {
  const size_t material = OpenChunk(0xAFFF);
  // 4 name bytes + terminator + 6 header bytes = 11.
  PutChunkHeader(0xA000, static_cast<uint32_t>(sizeof kMaterialName - 1 + 7));
  m_file.PutBytes(kMaterialName, sizeof kMaterialName);  // with its terminator
  PutColour(0xA010, 0x000000);  // ambient
  PutColour(0xA020, 0xFFFFFF);  // diffuse
  PutColour(0xA030, 0xFFFF20);  // specular
  for (uint16_t id : {0xA040, 0xA041, 0xA050, 0xA052, 0xA053}) PutPercentage(id, 0);
  PutChunkHeader(0xA100, 8);
  m_file.PutU16(0);
  PutPercentage(0xA084, 0);
  PutChunkHeader(0xA081, 6);
  PutChunkHeader(0xA087, 10);
  m_file.PutF32(1.0f);
  CloseChunk(material);
}

BOOL CExport3DS::WriteHeader(CArchive&, const tagEXPORT_OPTION&) {
  m_file.Clear();
  // m_mainStart stays open until WriteTrailer closes it.
  m_mainStart = OpenChunk(0x4D4D);
  PutChunkHeader(0x0002, 10);  // version
  m_file.PutU32(3);
  return TRUE;
}

BOOL CExport3DS::WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) {
  const size_t scene = OpenChunk(0x3D3D);
  PutChunkHeader(0x3D3E, 10);  // mesh version
  m_file.PutU32(3);
  WriteMaterial();
  PutChunkHeader(0x1000, 10);  // master scale
  m_file.PutF32(1.0f);

  int vertices = 0, triangles = 0;
  CountPolymesh(model, option, &vertices, &triangles, TRUE);
  // Each limit has its own message: a point cloud has no polygon at all.
  if (vertices > kMaxVertices || triangles > kMaxTriangles) {
    AfxMessageBox(triangles > kMaxTriangles ? UINT{IDS_TOO_MANY_POLYGONS} : UINT{IDS_3DS_TOO_MANY_VERTICES}, MB_ICONWARNING);
    return FALSE;
  }
  const BOOL areaOnly = IsAreaOnly(model, option);
  // Per vertex, 12 bytes of coordinates; per triangle, 8 in 0x4120, 2 in 0x4130 and 4 in 0x4150,
  // making 14; 200 covers the fixed chunks.
  m_file.Reserve(m_file.Size() + 12 * static_cast<size_t>(vertices) + 14 * static_cast<size_t>(triangles) + 200);

  const size_t object = OpenChunk(0x4000);
  const std::string name = ObjectName(option.title);
  m_file.PutBytes(name.c_str(), name.size() + 1);
  const size_t mesh = OpenChunk(0x4100);

  // 6 header + 2 count + 12 per vertex; WriteVertex writes exactly those 12 bytes.
  PutChunkHeader(0x4110, static_cast<uint32_t>(12 * vertices + 8));
  m_file.PutU16(static_cast<uint16_t>(vertices));
  // Every record goes into the buffer; the archive gets the whole file from
  // the trailer.
  for (C3DObject* o : model->GetObjList()) WriteVertices(ar, o, option, FALSE, areaOnly);
  PutChunkHeader(0x4160, 54);  // the local axes: identity, at the origin
  // The first nine values are the identity rows and the last three the zero origin: 6 + 12 × 4 =
  // 54.
  for (float f : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}) m_file.PutF32(f);
  PutChunkHeader(0x4165, 7);
  m_file.PutU8(0);

  const size_t faces = OpenChunk(0x4120);
  m_file.PutU16(static_cast<uint16_t>(triangles));
  for (C3DObject* o : model->GetObjList()) WriteFacets(ar, o, 0, option, FALSE, areaOnly);

  // Every face takes the one material.
  const size_t faceMaterial = OpenChunk(0x4130);
  m_file.PutBytes(kMaterialName, sizeof kMaterialName);
  m_file.PutU16(static_cast<uint16_t>(triangles));
  // Face numbers run 0 to triangles − 1 in the order WriteFacets emitted them.
  for (int i = 0; i < triangles; ++i) m_file.PutU16(static_cast<uint16_t>(i));
  CloseChunk(faceMaterial);

  PutChunkHeader(0x4150, static_cast<uint32_t>(4 * triangles + 6));  // no smoothing groups
  for (int i = 0; i < triangles; ++i) m_file.PutU32(0);

  CloseChunk(faces);
  CloseChunk(mesh);
  CloseChunk(object);
  CloseChunk(scene);
  return TRUE;
}

BOOL CExport3DS::WriteTrailer(CArchive& ar, const tagEXPORT_OPTION&) {
  const size_t keyframer = OpenChunk(0xB000);
  // Revision 5, an empty name, a length of 30 frames.
  PutChunkHeader(0xB00A, 13);
  // Revision 5 as a two-byte word, the empty name's terminator, then 30 as a four-byte word: 6 + 7
  // = 13.
  for (uint8_t b : {5, 0, 0, 30, 0, 0, 0}) m_file.PutU8(b);
  CloseChunk(keyframer);
  CloseChunk(m_mainStart);
  m_file.WriteTo(ar);
  // Clearing afterwards leaves the buffer empty for the next export.
  m_file.Clear();
  return TRUE;
}

void CExport3DS::WriteVertex(CArchive&, CVertex* v, const tagEXPORT_OPTION& option) {
  const TVECTOR p = PositionFromOrigin(m_pObject, v, option);
  m_file.PutF32(p.x);
  m_file.PutF32(p.y);
  m_file.PutF32(p.z);
}

void CExport3DS::WriteFacet(CArchive&, CFacet* f, intptr_t, const tagEXPORT_OPTION&) {
  // Each face is 8 bytes: three two-byte vertex numbers and a flag word.
  auto face = [&](int a, int b, int c, uint16_t flags) {
    for (int i : {a, b, c}) m_file.PutU16(static_cast<uint16_t>(VertexNumber(f->GetVertex(i))));
    m_file.PutU16(flags);
  };
  if (f->GetCount() == 4) {
    // The two halves share the diagonal from corner 0 to corner 2.
    face(0, 1, 2, kQuadHalfFlags);
    face(2, 3, 0, kQuadHalfFlags);
  } else {
    face(0, 1, 2, kTriangleFlags);
  }
}
