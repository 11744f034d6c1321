#include "fileio/Bin3DFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "document/ObjManager.h"
#include "fileio/FaceSoup.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

using namespace Bin3DFile;

std::string CBin3DRangeException::GetErrorMessage() const {
  return "A coordinate is too large for a BIN3D file. Move or scale the model nearer to the origin.";
}

// ---------------------------------------------------------------------------
// Writing

BOOL CExportBin3D::WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) {
  uint8_t header[kHeaderSize] = {};
  std::memcpy(header, kIdent, std::strlen(kIdent));
  // The application name, at most 31 characters and a terminator.
  std::memcpy(header + 32, option.appName.data(), std::min<size_t>(option.appName.size(), 31));
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) header[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  put32(64, kLittleEndianMark);
  put32(68, static_cast<uint32_t>(kFormatWord));
  const double unit = 1.0 / option.scale;
  uint64_t u;
  std::memcpy(&u, &unit, sizeof u);
  put32(72, static_cast<uint32_t>(u));
  put32(76, static_cast<uint32_t>(u >> 32));
  ar.Write(header, sizeof header);
  ar << int32_t{0};
  return TRUE;
}

BOOL CExportBin3D::WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) {
  int vertices = 0, facets = 0;
  CountPolymesh(model, option, &vertices, &facets, FALSE);
  ar << static_cast<int32_t>(vertices) << static_cast<int32_t>(facets);
  const BOOL areaOnly = IsAreaOnly(model, option);
  m_collapsed = 0;
  CallOrThrowMemory([&] { m_written.assign(static_cast<size_t>(vertices), {}); });
  for (C3DObject* object : model->GetObjList()) WriteVertices(ar, object, option, FALSE, areaOnly);
  for (C3DObject* object : model->GetObjList()) WriteFacets(ar, object, 0, option, FALSE, areaOnly);
  m_written = {};
  // The format stays as it is; the user learns what it cannot hold.
  if (m_collapsed > 0)
    AfxMessageBox(FormatStringId(IDS_BIN3D_PRECISION, {std::to_string(m_collapsed), std::to_string(facets)}),
                  MB_ICONWARNING);
  return TRUE;
}

BOOL CExportBin3D::WriteTrailer(CArchive&, const tagEXPORT_OPTION&) { return TRUE; }

void CExportBin3D::WriteVertex(CArchive& ar, CVertex* v, const tagEXPORT_OPTION& option) {
  const TVECTOR p = WorldPosition(m_pObject, v);
  const float scale = static_cast<float>(option.scale);
  const float scaled[3] = {p.x * scale, p.y * scale, p.z * scale};
  std::array<int32_t, 3> written;
  for (size_t k = 0; k < 3; ++k) {
    // Cut toward zero; what an int32 cannot hold (or no number at all) is
    // refused rather than wrapped.
    const float c = scaled[k];
    if (!(c > -2147483904.0f && c < 2147483648.0f)) throw CBin3DRangeException();
    written[k] = static_cast<int32_t>(c);
    ar << written[k];
  }
  const int32_t number = VertexNumber(v);
  if (number >= 0 && static_cast<size_t>(number) < m_written.size()) m_written[static_cast<size_t>(number)] = written;
}

void CExportBin3D::WriteFacet(CArchive& ar, CFacet* f, intptr_t, const tagEXPORT_OPTION&) {
  int32_t corners[4];
  for (int i = 0; i < 4; ++i) corners[i] = VertexNumber(f->GetVertex(i < f->GetCount() ? i : 2));
  for (int32_t c : corners) ar << c;
  // A reader drops the corners that repeat a point: count the facets left
  // with fewer than three.
  const std::array<int32_t, 3>* points[4];
  int distinct = 0;
  for (int32_t c : corners) {
    if (c < 0 || static_cast<size_t>(c) >= m_written.size()) return;
    const std::array<int32_t, 3>* p = &m_written[static_cast<size_t>(c)];
    if (std::none_of(points, points + distinct, [&](const std::array<int32_t, 3>* q) { return *q == *p; }))
      points[distinct++] = p;
  }
  if (distinct < 3) ++m_collapsed;
}

// ---------------------------------------------------------------------------
// Reading

CImportBin3D::CImportBin3D(const tagPREFERENCE& preferences) : CImport(preferences) { m_wholeRecords = true; }

void CImportBin3D::ReadHeader(CArchive& ar, tagIMPORT_OPTION&, int* objectCount) {
  // Header fields are little-endian whatever the mark says.
  m_byteOrder = 0;
  if (Read(ar, m_header, 64) != 64) ar.ThrowEndOfFile();
  m_byteOrderMark = static_cast<uint32_t>(ReadInt32(ar));
  m_formatWord = ReadInt32(ar);
  m_unit = ReadDouble(ar);
  m_word80 = ReadInt32(ar);
  if (Read(ar, m_reserved, sizeof m_reserved) != sizeof m_reserved) ar.ThrowEndOfFile();
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) m_header[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  put32(64, m_byteOrderMark);
  put32(68, static_cast<uint32_t>(m_formatWord));
  std::memcpy(m_header + 72, &m_unit, sizeof m_unit);
  put32(80, static_cast<uint32_t>(m_word80));
  std::memcpy(m_header + 84, m_reserved, 128 - 84);
  m_byteOrder = m_byteOrderMark == kLittleEndianMark ? 0 : kBigEndian;
  // Every coordinate is a multiple of the unit: one that takes an int32 of
  // the file beyond the float range is the header's fault, not a block's.
  if (!std::isfinite(m_unit) || std::fabs(m_unit) * 2147483648.0 > std::numeric_limits<float>::max())
    ThrowBadFormat();
  *objectCount = -1;
}

C3DObject* CImportBin3D::ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL*) {
  // An empty block, or one of facets that all collapse, gives no object:
  // the reading goes on with the next block.
  while (!AtEnd()) {
    if (C3DObject* object = ReadBlock(ar, option)) return object;
    ++m_recordsRead;
  }
  return nullptr;
}

C3DObject* CImportBin3D::ReadBlock(CArchive& ar, const tagIMPORT_OPTION& option) {
  const int32_t v = ReadInt32(ar);
  const int32_t f = ReadInt32(ar);
  CheckCountOrBadFormat(v, 12);
  CheckCountOrBadFormat(f, 0);
  if (static_cast<int64_t>(v) * 12 + static_cast<int64_t>(f) * 16 > BytesLeft()) ThrowBadFormat();

  CFaceSoup soup;
  soup.Reserve(static_cast<size_t>(f), static_cast<size_t>(v));
  for (int32_t i = 0; i < v; ++i) {
    TVECTOR p;
    p.x = static_cast<float>(ReadInt32(ar) * m_unit);
    p.y = static_cast<float>(ReadInt32(ar) * m_unit);
    p.z = static_cast<float>(ReadInt32(ar) * m_unit);
    // The header refused a unit that takes a coordinate beyond the float
    // range.
    if (!p.IsFinite()) ThrowBadFormat();
    soup.AddPoint(p);
  }
  for (int32_t i = 0; i < f; ++i) {
    int corner[4];
    for (int& c : corner) {
      c = ReadInt32(ar);
      if (c < 0 || c >= v) ThrowBadFormat();
    }
    // Repeated corners go, by index or by position; a facet left with fewer
    // than three is passed over, and counted. A triangle repeats its third
    // corner.
    if (!soup.AddFace(corner)) ++m_degenerate;
  }
  return ObjectFromSoup(soup, FALSE, option);
}

void CImportBin3D::TellLeftOut(const CArchive& ar) { TellFacesLeftOut(ar, 0, m_degenerate); }

UINT CImportBin3D::CountEndText(COUNT_END end, bool added) const {
  // The format counts neither blocks nor files: a block cut short and a
  // damaged one look alike.
  if (end == COUNT_MET) return 0;
  return added ? IDS_BIN3D_BAD_BLOCK : IDS_BIN3D_BAD_BLOCK_NOTHING;
}

BOOL CImportBin3D::Import(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option) {
  const int first = model->GetObjCount();
  m_degenerate = 0;
  const BOOL read = CImport::Import(ar, model, option);
  // Also when a failure ended the read: the objects of the blocks before
  // it are named as any.
  NameNewObjects(model, first, LoadString(AFX_IDS_UNTITLED));
  return read;
}
