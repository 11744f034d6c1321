#include "fileio/Lwo.h"

#include <cmath>

#include "document/ObjManager.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace {

constexpr char kSurfaceName[] = "Surface0";

// A quarter turn about X (by minus half of pi) and a half turn about Y (by
// pi), both angles in single precision.
constexpr double kTurnX = -1.5707963705062866;
constexpr double kTurnY = 3.1415927410125732;

struct CTurns {
  long double c1 = cosl(kTurnX);
  long double s1 = sinl(kTurnX);
  long double c2 = cosl(kTurnY);
  long double s2 = sinl(kTurnY);
  float s2f = static_cast<float>(s2);
};

const CTurns& Turns() {
  static const CTurns t;
  return t;
}

}  // namespace

void CExportLWO::PointValues(const TVECTOR& p, float out[3]) {
  // Millimetres to metres.
  const float x1 = p.x * 0.001f;
  const float y1 = p.y * 0.001f;
  const float z1 = p.z * 0.001f;
  const CTurns& t = Turns();
  const float y2 = static_cast<float>(t.c1 * y1 - t.s1 * z1);
  const float z2 = static_cast<float>(t.s1 * y1 + t.c1 * z1);
  const float x2 = -x1;
  out[0] = static_cast<float>(t.s2 * z2 + t.c2 * x2);
  out[1] = y2;
  out[2] = static_cast<float>(t.c2 * z2 - static_cast<long double>(x2) * t.s2f);
}

size_t CExportLWO::OpenChunk(const char* tag) {
  m_file.PutText(std::string_view(tag, 4));
  const size_t sizeAt = m_file.Size();
  m_file.PutU32(0);
  return sizeAt;
}

void CExportLWO::PutName(std::string_view name) {
  // A terminator, and a pad byte to keep the length even.
  m_file.PutText(name);
  m_file.PutU8(0);
  if (name.size() % 2 == 0) m_file.PutU8(0);
}

void CExportLWO::CloseChunk(size_t sizeAt) {
  m_file.SetU32At(sizeAt, static_cast<uint32_t>(m_file.Size() - sizeAt - 4));
}

BOOL CExportLWO::WriteHeader(CArchive&, const tagEXPORT_OPTION&) {
  m_file.Clear();
  m_formSizeAt = OpenChunk("FORM");
  m_file.PutText("LWOB");
  return TRUE;
}

BOOL CExportLWO::WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) {
  int vertices = 0, facets = 0;
  CountPolymesh(model, option, &vertices, &facets, FALSE);
  // Each limit has its own message: a point cloud has no polygon at all.
  if (vertices > kMaxVertices || facets > kMaxPolygons) {
    AfxMessageBox(facets > kMaxPolygons ? UINT{IDS_TOO_MANY_POLYGONS} : UINT{IDS_LWO_TOO_MANY_VERTICES}, MB_ICONWARNING);
    return FALSE;
  }
  const BOOL areaOnly = IsAreaOnly(model, option);
  // Points, polygons of at most four corners, and the fixed chunks.
  m_file.Reserve(m_file.Size() + 8 + 12 * static_cast<size_t>(vertices) + 18 + 8 + 12 * static_cast<size_t>(facets) +
                 72);
  m_file.PutText("PNTS");
  m_file.PutU32(static_cast<uint32_t>(12 * vertices));
  // Every record goes into the buffer; the archive gets the whole file from
  // the trailer.
  for (C3DObject* object : model->GetObjList()) WriteVertices(ar, object, option, FALSE, areaOnly);

  const size_t srfs = OpenChunk("SRFS");
  PutName(kSurfaceName);
  CloseChunk(srfs);

  const size_t pols = OpenChunk("POLS");
  for (C3DObject* object : model->GetObjList()) WriteFacets(ar, object, 0, option, FALSE, areaOnly);
  CloseChunk(pols);

  WriteSurface(kSurfaceName);
  return TRUE;
}

BOOL CExportLWO::WriteTrailer(CArchive& ar, const tagEXPORT_OPTION&) {
  CloseChunk(m_formSizeAt);
  m_file.WriteTo(ar);
  m_file.Clear();
  return TRUE;
}

void CExportLWO::WriteVertex(CArchive&, CVertex* v, const tagEXPORT_OPTION& option) {
  float point[3];
  PointValues(PositionFromOrigin(m_pObject, v, option), point);
  for (float c : point) m_file.PutF32(c);
}

void CExportLWO::WriteFacet(CArchive&, CFacet* f, intptr_t, const tagEXPORT_OPTION&) {
  const int n = f->GetCount();
  m_file.PutU16(static_cast<uint16_t>(n));
  // LightWave runs the corners the other way round.
  for (int i = n - 1; i >= 0; --i) m_file.PutU16(static_cast<uint16_t>(VertexNumber(f->GetVertex(i))));
  m_file.PutU16(1);  // the surface, counted from 1
}

void CExportLWO::WriteSurface(const char* name) {
  const size_t surf = OpenChunk("SURF");
  PutName(name);
  auto sub = [&](const char* tag, uint16_t size) {
    m_file.PutText(std::string_view(tag, 4));
    m_file.PutU16(size);
  };
  sub("COLR", 4);
  for (uint8_t b : {255, 255, 255, 0}) m_file.PutU8(b);  // white
  sub("FLAG", 2);
  m_file.PutU16(256);
  sub("DIFF", 2);
  m_file.PutU16(256);
  sub("VDIF", 4);
  m_file.PutF32(1.0f);
  sub("TRAN", 2);
  m_file.PutU16(128);
  sub("VTRN", 4);
  m_file.PutF32(0.5f);
  CloseChunk(surf);
}
