// Reading the scanner's data files: header and scan blocks of the three
// variants, and the name block. What becomes of the geometry is in
// ScanConversion.cpp.

#include "fileio/ScannerFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "document/ObjManager.h"
#include "mesh/3DObject.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"

using namespace ScannerFile;

namespace {

// --- Text fields ------------------------------------------------------------
// The scanner's text lines are read field by field, as "%d,%d,%d" and the
// like would read them: an integer may have blanks and a sign before it,
// and any other character of the pattern must follow as it stands. Nothing
// is copied into a buffer of fixed size, and a number that does not fit 32
// bits ends the fields there.

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Stops on the first character that IsBlank refuses, which includes the terminating zero, so it
// never runs past the end of a C string.
const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// One "%d"; NULL when there is none.
const char* ScanInt(const char* p, int32_t& out) {
  // Builds the value in 64 bits so that the range test cannot overflow while the digits are read.
  p = SkipBlanks(p);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return nullptr;
  int64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    // One beyond INT32_MAX is let through here so that "-2147483648" can be read; a positive
    // "2147483648" passes this test and is refused after the sign is applied.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) return nullptr;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return nullptr;
  out = static_cast<int32_t>(value);
  return p;
}

// "%d,%d,..." up to `max` numbers; returns how many were read.
int ScanInts(const char* p, int32_t* out, int max) {
  // A comma must follow the previous number at once, while blanks may come after the comma: "1, 2"
  // gives 2 numbers, "1 ,2" gives 1.
  int n = 0;
  while (n < max) {
    if (n > 0) {
      if (*p != ',') break;
      ++p;
    }
    const char* next = ScanInt(p, out[n]);
    if (next == nullptr) break;
    p = next;
    ++n;
  }
  return n;
}

// "%f,%f,..." in the C locale; returns how many were read.
int ScanFloats(const char* p, float* out, int max) {
  int n = 0;
  while (n < max) {
    if (n > 0) {
      if (*p != ',') break;
      ++p;
    }
    p = SkipBlanks(p);
    const char* end = nullptr;
    // The number's end comes back through `end`; an `end` equal to `p` means no character formed a
    // number.
    const double value = StrToDoubleC(p, &end);
    if (end == nullptr || end == p) break;
    out[n++] = static_cast<float>(value);
    p = end;
  }
  return n;
}

// "%X".
bool ScanHex(const char* p, uint32_t& out) {
  p = SkipBlanks(p);
  const char* start = p;
  uint64_t value = 0;
  while (std::isxdigit(static_cast<unsigned char>(*p))) {
    const char c = *p++;
    // OR-ing 0x20 turns 'A'..'F' into 'a'..'f', so both cases map to 10..15.
    value = value * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    // A value past 32 bits ends the scan as a failure, and `out` is left untouched.
    if (value > UINT32_MAX) return false;
  }
  out = static_cast<uint32_t>(value);
  // Succeeds only when at least one hex digit was read.
  return p != start;
}

bool StartsWith(const std::string& line, const char* key) { return line.compare(0, std::strlen(key), key) == 0; }

bool Contains(const std::string& line, const char* key) { return line.find(key) != std::string::npos; }

// The numbers after `key` where the line holds it.
int ScanKeyInts(const std::string& line, const char* key, int32_t* out, int max) {
  const size_t at = line.find(key);
  if (at == std::string::npos) return 0;
  // The numbers must start right after the first occurrence of `key`; later occurrences are never
  // looked at.
  return ScanInts(line.c_str() + at + std::strlen(key), out, max);
}

// A line without the blanks that close it.
std::string TrimEnd(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
  // Every character with a code up to 32 counts as a closing blank here, not only those IsBlank
  // knows.
  return text;
}

int BraceBalance(const std::string& line) {
  int balance = 0;
  // Braces are counted wherever they stand in the line: "a{b{}" gives +1.
  for (char c : line) balance += c == '{' ? 1 : c == '}' ? -1 : 0;
  return balance;
}

// "VERSION=%d" or "Version=%d" at the start of the line.
bool ScanVersion(const std::string& line, int& version) {
  int32_t v = 0;
  for (const char* key : {"VERSION=", "Version="}) {
    // The key must open the line; the number after it may have blanks and a sign, as in ScanInt.
    if (StartsWith(line, key) && ScanInt(line.c_str() + std::strlen(key), v) != nullptr) {
      version = v;
      return true;
    }
  }
  return false;
}

bool IsOpeningWord(uint32_t w) {
  // These five tags open the blocks whose nesting the binary reader tracks in m_depth;
  // IsClosingWord names their closing partners.
  return w == Tag("RSC{") || w == Tag("LSC{") || w == Tag("PSC{") || w == Tag("VRT{") || w == Tag("FCE{");
}
bool IsClosingWord(uint32_t w) {
  return w == Tag("}RSC") || w == Tag("}LSC") || w == Tag("}PSC") || w == Tag("}VRT") || w == Tag("}FCE");
}

// Deletes an object of the running import with its scan record.
struct CScanObjectDeleter {
  // The scan record goes first, while the object that points to it is still alive.
  void operator()(C3DObject* object) const {
    DeleteScanParam(object);
    C3DObject::Delete(object);
  }
};
using ScanObjectPtr = std::unique_ptr<C3DObject, CScanObjectDeleter>;

}  // namespace

void AppendNewFacet(CFacetPtrArray& facets, CFacet* facet) {
  // If Add throws, the facet is deleted before the exception goes on, so a facet that did not get
  // into the array is not left behind.
  try {
    facets.Add(facet);
  } catch (...) {
    CFacet::Delete(facet);
    throw;
  }
}

void AppendNewVertex(CVertexPtrArray& row, CVertex* vertex) {
  try {
    row.Add(vertex);
  } catch (...) {
    CVertex::Delete(vertex);
    throw;
  }
}

// --- Scan records --------------------------------------------------------------

tagSCANPARAM* GetScanParam(const C3DObject* object) { return static_cast<tagSCANPARAM*>(object->m_pScanRecord); }

tagSCANPARAM* AttachScanParam(C3DObject* object) {
  DeleteScanParam(object);
  // Any earlier record is deleted first, so an object holds at most one.
  auto* param = Allocate<tagSCANPARAM>().release();
  object->m_pScanRecord = param;
  return param;
}

void DeleteScanParam(C3DObject* object) {
  delete GetScanParam(object);
  object->m_pScanRecord = nullptr;
}

// Example: areaZ 100 with resolution[0] 254 gives 100 × 25.4 / 254 = 10.
float tagSCANPARAM::FloorHeight() const { return static_cast<float>(areaZ) * 25.4f / static_cast<float>(resolution[0]); }

float tagSCANPARAM::RotaryDegrees() const {
  // A zero angle gives 0 without looking at axisRotReso, so a scan that never rotates may leave it
  // zero.
  if (rotateAngle == 0) return 0.0f;
  if (axisRotReso == 0) CImportReader::ThrowBadFormat();
  // Example: angle 900 with axisRotReso 3600 gives 900 × 360 / 3600 = 90 degrees.
  return static_cast<float>(rotateAngle) * 360.0f / static_cast<float>(axisRotReso);
}

// --- Header ----------------------------------------------------------------------

CImportQMX::~CImportQMX() = default;

// An object counts as added only once it has at least one facet.
bool CImportQMX::IsAdded(const C3DObject* object) const { return object->m_pFacets->GetSize() > 0; }

void CImportQMX::ReadHeader(CArchive& ar, tagIMPORT_OPTION& option, int* objectCount) {
  *objectCount = -1;
  // All per-file state is reset here, before any line is read, because ReadObject and ImportFile
  // rely on it.
  m_option = option;
  m_version = 0;
  m_depth = 0;
  m_objRot[0] = m_objRot[1] = m_objRot[2] = 0;
  m_fillBudget = kFillBudget;
  m_objectsEnded = false;
  m_byteOrder = TEXT;

  ReadLine(ar, m_line);
  // A file with the identification line has a second line naming its variant.
  if (TrimEnd(m_line) == kIdent) {
    ReadLine(ar, m_line);
    const std::string variant = TrimEnd(m_line);
    if (variant == "ASCII") {
      ReadTextHeader(ar);
    } else if (variant == "BINARY") {
      // In the binary variant a zero byte must follow the variant line before the binary header
      // starts.
      if (GetByte(ar) != 0) ThrowBadFormat();
      ReadBinaryHeader(ar);
    } else {
      ThrowBadFormat();
    }
    return;
  }
  // The old format has no identification: its first line is the version.
  UnreadLine(ar);
  ReadLine(ar, m_line);
  if (!ScanVersion(m_line, m_version)) {
    // The version is set to -1 before the throw, so it is never left at 0 from the reset.
    m_version = -1;
    ThrowBadFormat();
  }
}

void CImportQMX::ReadTextHeader(CArchive& ar) {
  ReadLine(ar, m_line);
  if (!ScanVersion(m_line, m_version)) {
    m_version = -1;
    ThrowBadFormat();
  }
  // Lines are skipped until one that holds "ObjRot="; the end of the data is handled inside
  // ReadLine.
  do {
    ReadLine(ar, m_line);
  } while (!Contains(m_line, "ObjRot="));
  float rot[3];
  // Seven is the length of "ObjRot=", so the scan starts at the first angle.
  if (ScanFloats(m_line.c_str() + m_line.find("ObjRot=") + 7, rot, 3) != 3) ThrowBadFormat();
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(rot[k])) ThrowBadFormat();
    m_objRot[k] = rot[k];
  }
  while (!Contains(m_line, "}")) ReadLine(ar, m_line);
}

void CImportQMX::ReadBinaryHeader(CArchive& ar) {
  const uint32_t mark = static_cast<uint32_t>(ReadInt32(ar));
  // The mark decides the byte order of every integer that follows.
  if (mark == kLittleEndianMark) {
    m_byteOrder = BINARY_LE;
  } else if (mark == kBigEndianMark) {
    m_byteOrder = BINARY_BE;
  } else {
    ThrowBadFormat();
  }
  if (ReadWord(ar) != Tag("VERS")) ThrowBadFormat();
  m_version = ReadInt32(ar);
  // Each tag up to "}HDR" is followed by a fixed number of 32-bit words, which are read and
  // dropped; a tag not listed here is taken to carry none.
  for (;;) {
    const uint32_t w = ReadWord(ar);
    if (w == Tag("}HDR")) break;
    int words = 0;
    if (w == Tag("BCLR") || w == Tag("FCLR") || w == Tag("RCLR")) {
      words = 3;
    } else if (w == Tag("FIVR") || w == Tag("TRMS")) {
      words = 1;
    } else if (w == Tag("CCLR")) {
      words = 16;
    } else if (w == Tag("MACH")) {
      words = 4;
    } else if (w == Tag("EROT")) {
      // The three doubles of EROT are read and discarded.
      for (int k = 0; k < 3; ++k) ReadDouble(ar);
    } else if (w == Tag("OROT")) {
      // Doubles keep their little-endian order in either kind of file.
      // An angle beyond the float range is refused as one that is no number.
      for (float& r : m_objRot) {
        r = static_cast<float>(ReadDouble(ar));
        if (!std::isfinite(r)) ThrowBadFormat();
      }
    }
    for (int k = 0; k < words; ++k) ReadInt32(ar);
  }
}

// --- Objects -------------------------------------------------------------------------

C3DObject* CImportQMX::ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL*) {
  m_option = option;
  // Once a cancel or a closing block has ended the objects, every later call returns nullptr.
  if (m_objectsEnded) return nullptr;
  try {
    // A version below kFirstNewVersion takes the old line format whatever the header said.
    if (m_version < kFirstNewVersion) return ReadOldObject(ar);
    return m_byteOrder == TEXT ? ReadTextObject(ar) : ReadBinaryObject(ar);
  } catch (const CImportException& e) {
    // A cancel ends the import with the scans read before it.
    if (e.m_code != CImportException::IMPORTEXC_CANCELLED) throw;
    m_objectsEnded = true;
    return nullptr;
  }
}

void CImportQMX::CheckResolution(const tagSCANPARAM& param) {
  // Every coordinate system divides by all three.
  for (int32_t r : param.resolution) {
    if (r == 0) ThrowBadFormat();
  }
}

// Corners are indexes into the object's vertex array; each must lie in range, otherwise the whole
// file is refused.
void CImportQMX::AddFace(C3DObject* object, const tagSCANPARAM& param, const int32_t* corners, int count) {
  const CVertexPtrArray& vertices = *object->m_pVertices;
  CVertex* v[4] = {};
  int n = 0;
  for (int k = 0; k < count; ++k) {
    if (corners[k] < 0 || corners[k] >= vertices.GetSize()) ThrowBadFormat();
    CVertex* corner = vertices[corners[k]];
    // A corner named twice is dropped: no facet keeps a vertex twice.
    if (std::find(v, v + n, corner) == v + n) v[n++] = corner;
  }
  // A face left with fewer than three distinct corners is skipped without error.
  if (n < 3) return;
  // With excludeEmpty set, a face whose corners all lie at the floor height, within tolerance, is
  // skipped.
  if (m_option.excludeEmpty) {
    const float floor = param.FloorHeight();
    bool allAtFloor = true;
    for (int k = 0; k < n && allAtFloor; ++k) allAtFloor = IsEqualTol(v[k]->z, floor);
    if (allAtFloor) return;
  }
  CFacet* f = CFacet::New();
  f->colour = m_option.faceColor;
  // A fourth vertex is passed only when four distinct corners remain.
  f->SetVertices(v[0], v[1], v[2], n == 4 ? v[3] : nullptr);
  AppendNewFacet(*object->m_pFacets, f);
}

void CImportQMX::FinishScan(C3DObject* object) {
  // Vertices that no facet uses are deleted and taken out of the array.
  object->m_pVertices->KeepIf([](CVertex* v) {
    if (v->GetFacetCount() > 0) return true;
    CVertex::Delete(v);
    return false;
  });
  if (m_option.triangulate) object->SplitQuads(TRUE);
  object->SetForeColor(m_option.foreColor);
  object->SetFaceColor(m_option.faceColor);
}

// --- Text variant ----------------------------------------------------------------------

bool CImportQMX::SkipLinesTo(CArchive& ar, const char* key, std::string& line) {
  // The walk stops with true on the first line that holds `key`, or with false once the braces
  // fall below the depth the call started at; the key test comes first, so a line that holds the
  // key and also closes the block still gives true.
  const int floor = m_depth;
  for (;;) {
    ReadLine(ar, line);
    m_depth += BraceBalance(line);
    if (Contains(line, key)) return true;
    if (m_depth < floor) return false;
  }
}

void CImportQMX::SkipLinesToDepth(CArchive& ar, int depth) {
  while (m_depth > depth) {
    ReadLine(ar, m_line);
    m_depth += BraceBalance(m_line);
  }
}

C3DObject* CImportQMX::ReadTextObject(CArchive& ar) {
  for (;;) {
    // The end of the data before a "RectScan{" line gives nullptr without marking the objects as
    // ended.
    if (AtEnd()) return nullptr;
    ReadLine(ar, m_line);
    if (Contains(m_line, "RectScan{")) break;
    // A line or point scan block is skipped to its closing brace and ends the objects; no rect
    // scan after it is read.
    if (Contains(m_line, "LineScan{") || Contains(m_line, "PointScan{")) {
      m_depth = BraceBalance(m_line);
      SkipLinesToDepth(ar, 0);
      m_objectsEnded = true;
      return nullptr;
    }
    if (Contains(m_line, "Name{")) {
      // The "Name{" line is pushed back so that ReadTextNames finds it.
      UnreadLine(ar);
      m_objectsEnded = true;
      return nullptr;
    }
  }
  // The depth is at least 1 even when the opening brace stands on a later line.
  m_depth = std::max(1, BraceBalance(m_line));
  // Until it is released, the pointer deletes the object and its scan record if anything throws.
  ScanObjectPtr object(NewObject());
  tagSCANPARAM& param = *AttachScanParam(object.get());
  ReadTextScan(ar, object.get(), param);
  FinishScan(object.get());
  ReportProgress(m_bytesRead);
  return object.release();
}

// Parameter lines are read until "Vertices{"; only that line ends the loop successfully.
void CImportQMX::ReadTextScan(CArchive& ar, C3DObject* object, tagSCANPARAM& param) {
  int32_t f[6];
  for (;;) {
    ReadLine(ar, m_line);
    const std::string& s = m_line;
    if (Contains(s, "Vertices{")) {
      m_depth += BraceBalance(s);
      break;
    }
    if (Contains(s, "CoordSys=")) {
      if (ScanKeyInts(s, "CoordSys=", f, 2) != 2) ThrowBadFormat();
      param.coordSys[0] = f[0];
      param.coordSys[1] = f[1];
    } else if (Contains(s, "Resolution=")) {
      if (ScanKeyInts(s, "Resolution=", f, 3) != 3) ThrowBadFormat();
      std::copy(f, f + 3, param.resolution);
    } else if (Contains(s, "AxisRotReso=")) {
      if (ScanKeyInts(s, "AxisRotReso=", f, 1) != 1) ThrowBadFormat();
      param.axisRotReso = f[0];
    } else if (Contains(s, "RotateAxis=")) {
      // One number sets only the axis; three numbers also set the rotation resolution and the
      // angle; two numbers set only the axis.
      const int n = ScanKeyInts(s, "RotateAxis=", f, 3);
      if (n == 0) ThrowBadFormat();
      param.rotateAxis = f[0];
      if (n == 3) {
        param.axisRotReso = f[1];
        param.rotateAngle = f[2];
      }
    } else if (Contains(s, "SensToTargetLength=")) {
      if (ScanKeyInts(s, "SensToTargetLength=", f, 1) != 1) ThrowBadFormat();
      param.sensToTargetLength = f[0];
    } else if (Contains(s, "RotateAngle=")) {
      if (ScanKeyInts(s, "RotateAngle=", f, 1) != 1) ThrowBadFormat();
      param.rotateAngle = f[0];
    } else if (Contains(s, "Area=")) {
      if (ScanKeyInts(s, "Area=", f, 6) != 6) ThrowBadFormat();
      // Of the six numbers, the first, second, fourth and fifth form the rectangle, the third
      // becomes areaZ and the sixth is not kept.
      param.area = {f[0], f[1], f[3], f[4]};
      param.areaZ = f[2];
    } else if (Contains(s, "Kind=")) {
      if (ScanKeyInts(s, "Kind=", f, 1) != 1) ThrowBadFormat();
      param.kind = f[0];
    } else {
      // Any other line only moves the depth.
      m_depth += BraceBalance(s);
      // The block closed before its vertices: a scan without data.
      if (m_depth <= 0) return;
    }
  }
  SetScanDirection(object, param);
  ReadTextVertices(ar, object, param);
  // Faces are looked for only when at least one vertex was stored.
  if (object->m_pVertices->GetSize() > 0) ReadTextFaces(ar, object, param);
  // Lines are skipped up to the brace that closes the rect scan block.
  SkipLinesToDepth(ar, 0);
}

void CImportQMX::ReadTextVertices(CArchive& ar, C3DObject* object, const tagSCANPARAM& param) {
  ReadLine(ar, m_line);
  int32_t count = 0;
  // The first line of the block gives the vertex count; a negative count is refused.
  if (ScanInt(m_line.c_str(), count) == nullptr || count < 0) ThrowBadFormat();
  if (count > 0) CheckResolution(param);
  CVertexPtrArray& vertices = *object->m_pVertices;
  // The shortest vertex line, "0,0,0" and its end, takes six bytes.
  vertices.Reserve(static_cast<int>(std::min<int64_t>(count, BytesLeft() / 6)));
  int32_t stored = 0;
  while (stored < count && !AtEnd()) {
    ReadLine(ar, m_line);
    // An "S" line is skipped and does not count as a vertex.
    if (TrimEnd(m_line) == "S") continue;
    int32_t p[3];
    const char* text = m_line.c_str();
    if (ScanInts(text, p, 3) != 3) {
      // A word, blanks, then the three numbers.
      const char* q = SkipBlanks(text);
      while (*q != 0 && !IsBlank(*q)) ++q;
      // When no word-and-blank prefix can be found either, the loop ends and the shortfall test
      // below refuses the file.
      if (*q == 0 || ScanInts(q, p, 3) != 3) break;
    }
    CVertex* v = vertices.AddNewVertex({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
    // A vertex counts as measured when its raw z is zero or more.
    v->flags = p[2] >= 0 ? (v->flags | kMeasuredFlag) : (v->flags & ~kMeasuredFlag);
    ++stored;
    // Every 4096 stored vertices the progress is reported; a refusal from it cancels the import.
    if ((stored & 4095) == 0 && !ReportProgress(m_bytesRead)) ThrowCancelled();
  }
  // The vertices already made are deleted before the throw.
  if (stored < count) {
    vertices.DeleteAll();
    ThrowBadFormat();
  }
  ConvertScanPoints(vertices, param);
  // The rest of the vertex block.
  do {
    ReadLine(ar, m_line);
    m_depth += BraceBalance(m_line);
  } while (!Contains(m_line, "}"));
}

void CImportQMX::ReadTextFaces(CArchive& ar, C3DObject* object, const tagSCANPARAM& param) {
  // Without a "Faces{" line inside the current block the scan has no faces.
  if (!SkipLinesTo(ar, "Faces{", m_line)) return;
  ReadLine(ar, m_line);
  int32_t count = 0;
  if (ScanInt(m_line.c_str(), count) == nullptr || count < 0) ThrowBadFormat();
  // The reservation is bounded by the bytes left, at eight bytes per face line.
  object->m_pFacets->Reserve(static_cast<int>(std::min<int64_t>(count, BytesLeft() / 8)));
  int32_t read = 0;
  while (read < count) {
    ReadLine(ar, m_line);
    uint32_t colour;
    // A "Color=" line with a hex value is skipped and not counted; its value is dropped.
    if (StartsWith(m_line, "Color=") && ScanHex(m_line.c_str() + 6, colour)) continue;
    int32_t f[5];
    const int n = ScanInts(m_line.c_str(), f, 5);
    // A line with fewer than four numbers is pushed back and ends the faces early, without error.
    if (n < 4) {
      UnreadLine(ar);
      break;
    }
    // The fourth corner counts only for a quad, and only where it is given.
    AddFace(object, param, f + 1, n == 5 && f[0] == 4 ? 4 : 3);
    ++read;
    if ((read & 4095) == 0 && !ReportProgress(m_bytesRead)) ThrowCancelled();
  }
  // The rest of the face block.
  do {
    ReadLine(ar, m_line);
    m_depth += BraceBalance(m_line);
  } while (!Contains(m_line, "}"));
}

bool CImportQMX::ReadTextNames(CArchive& ar, C3DObjManager* model, int first, int previousGroup) {
  // The block may follow after blocks that ended the objects.
  do {
    if (AtEnd()) return false;
    ReadLine(ar, m_line);
  } while (!Contains(m_line, "Name{"));
  ReadLine(ar, m_line);
  int32_t count = 0;
  // The count must follow "Num=" on the line after "Name{".
  if (ScanKeyInts(m_line, "Num=", &count, 1) != 1) ThrowBadFormat();
  std::vector<tagNAME_ENTRY> names;
  for (int32_t i = 0; i < count; ++i) {
    tagNAME_ENTRY entry;
    ReadLine(ar, m_line);
    if (!Contains(m_line, "ObjName=")) ThrowBadFormat();
    // The name is everything after the first '=' of the line, closing blanks included.
    entry.name = m_line.substr(m_line.find('=') + 1);
    ReadLine(ar, m_line);
    if (!Contains(m_line, "GroupName=")) ThrowBadFormat();
    entry.group = m_line.substr(m_line.find('=') + 1);
    names.push_back(std::move(entry));
  }
  ApplyNames(model, first, previousGroup, names);
  return true;
}

// --- Binary variant -------------------------------------------------------------------

bool CImportQMX::SkipWordsTo(CArchive& ar, uint32_t tag, int floor) {
  // The depth is updated before the tag test, so reaching a closing tag such as "}VRT" also lowers
  // the depth; false comes once the depth falls below `floor`.
  for (;;) {
    const uint32_t w = ReadWord(ar);
    if (IsOpeningWord(w)) ++m_depth;
    if (IsClosingWord(w)) --m_depth;
    if (w == tag) return true;
    if (m_depth < floor) return false;
  }
}

void CImportQMX::SkipWordsToDepth(CArchive& ar, int depth) {
  while (m_depth > depth) {
    const uint32_t w = ReadWord(ar);
    if (IsOpeningWord(w)) ++m_depth;
    if (IsClosingWord(w)) --m_depth;
  }
}

C3DObject* CImportQMX::ReadBinaryObject(CArchive& ar) {
  for (;;) {
    // With fewer than four bytes left, nullptr comes back without marking the objects as ended.
    if (BytesLeft() < 4) return nullptr;
    const uint32_t w = ReadWord(ar);
    if (w == Tag("RSC{")) break;
    if (w == Tag("LSC{") || w == Tag("PSC{")) {
      m_depth = 1;
      SkipWordsToDepth(ar, 0);
      m_objectsEnded = true;
      return nullptr;
    }
    if (w == Tag("NAME")) {
      // The "NAME" tag is given back so that ReadBinaryNames reads it again.
      UnreadBytes(ar, 4);
      m_objectsEnded = true;
      return nullptr;
    }
    // "BEND" ends the objects.
    if (w == Tag("BEND")) {
      m_objectsEnded = true;
      return nullptr;
    }
  }
  m_depth = 1;
  ScanObjectPtr object(NewObject());
  tagSCANPARAM& param = *AttachScanParam(object.get());
  ReadBinaryScan(ar, object.get(), param);
  FinishScan(object.get());
  ReportProgress(m_bytesRead);
  return object.release();
}

void CImportQMX::ReadBinaryScan(CArchive& ar, C3DObject* object, tagSCANPARAM& param) {
  for (;;) {
    const uint32_t w = ReadWord(ar);
    if (w == Tag("CDSS")) {
      for (int32_t& c : param.coordSys) c = ReadInt32(ar);
    } else if (w == Tag("RESO")) {
      // Each value is cut to a signed 16 bits: 70000 becomes 4464, and 65536 becomes 0, which
      // CheckResolution then refuses.
      for (int32_t& r : param.resolution) r = static_cast<int16_t>(ReadInt32(ar));
    } else if (w == Tag("ARRS")) {
      param.axisRotReso = ReadInt32(ar);
    } else if (w == Tag("RTAX")) {
      param.rotateAxis = ReadInt32(ar);
      param.axisRotReso = ReadInt32(ar);
      param.rotateAngle = ReadInt32(ar);
    } else if (w == Tag("RANG")) {
      param.rotateAngle = ReadInt32(ar);
    } else if (w == Tag("STTL")) {
      param.sensToTargetLength = ReadInt32(ar);
    } else if (w == Tag("AREA")) {
      // The six values come in the same order as the text variant's Area= line.
      param.area.left = ReadInt32(ar);
      param.area.top = ReadInt32(ar);
      param.areaZ = ReadInt32(ar);
      param.area.right = ReadInt32(ar);
      param.area.bottom = ReadInt32(ar);
      ReadInt32(ar);  // the upper z limit
    } else if (w == Tag("KIND")) {
      param.kind = ReadInt32(ar);
    } else if (w == Tag("VRT{")) {
      ++m_depth;
      break;
    } else if (IsOpeningWord(w)) {
      ++m_depth;
    } else if (IsClosingWord(w)) {
      // The block closed before its vertices: a scan without data.
      if (--m_depth <= 0) return;
    }
  }
  SetScanDirection(object, param);
  ReadBinaryVertices(ar, object, param);
  if (object->m_pVertices->GetSize() > 0) ReadBinaryFaces(ar, object, param);
  SkipWordsToDepth(ar, 0);
}

void CImportQMX::ReadBinaryVertices(CArchive& ar, C3DObject* object, const tagSCANPARAM& param) {
  const int32_t count = ReadInt32(ar);
  // Each stored vertex takes a kind word and three coordinates.
  CheckCountOrBadFormat(count, 16);
  if (count > 0) CheckResolution(param);
  CVertexPtrArray& vertices = *object->m_pVertices;
  vertices.Reserve(count);
  for (int32_t stored = 0; stored < count;) {
    const uint32_t kind = ReadWord(ar);
    // A kind word 'S' has no coordinates after it and does not count as a vertex.
    if (kind == 'S') continue;
    const int32_t x = ReadInt32(ar);
    const int32_t y = ReadInt32(ar);
    const int32_t z = ReadInt32(ar);
    CVertex* v = vertices.AddNewVertex({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    // Only kind 'V' marks a vertex as measured.
    v->flags = kind == 'V' ? (v->flags | kMeasuredFlag) : (v->flags & ~kMeasuredFlag);
    ++stored;
    if ((stored & 4095) == 0 && !ReportProgress(m_bytesRead)) ThrowCancelled();
  }
  ConvertScanPoints(vertices, param);
  // The rest of the vertex block is skipped up to "}VRT".
  SkipWordsTo(ar, Tag("}VRT"), 0);
}

void CImportQMX::ReadBinaryFaces(CArchive& ar, C3DObject* object, const tagSCANPARAM& param) {
  // The floor of 1 keeps the search inside the rect scan block; if it closes first, the scan has
  // no faces.
  if (!SkipWordsTo(ar, Tag("FCE{"), 1)) return;
  const int32_t count = ReadInt32(ar);
  if (count < 0) ThrowBadFormat();
  object->m_pFacets->Reserve(static_cast<int>(std::min<int64_t>(count, BytesLeft() / 16)));
  for (int32_t read = 0; read < count;) {
    const uint32_t w = ReadWord(ar);
    // A "COLR" word is followed by one value, which is dropped; it does not count as a face.
    if (w == Tag("COLR")) {
      ReadInt32(ar);
      continue;
    }
    // Any word other than a corner count of 3 or 4 is given back and ends the faces early.
    if (w != 3 && w != 4) {
      UnreadBytes(ar, 4);
      break;
    }
    int32_t corners[4];
    // The corner count `w` also gives how many indexes follow, so at most four entries of
    // `corners` are filled.
    for (uint32_t k = 0; k < w; ++k) corners[k] = ReadInt32(ar);
    AddFace(object, param, corners, static_cast<int>(w));
    ++read;
    if ((read & 4095) == 0 && !ReportProgress(m_bytesRead)) ThrowCancelled();
  }
  SkipWordsTo(ar, Tag("}FCE"), 0);
}

bool CImportQMX::ReadBinaryNames(CArchive& ar, C3DObjManager* model, int first, int previousGroup) {
  // Without a "NAME" tag, false comes back and the objects get names from their kind.
  if (BytesLeft() < 4 || ReadWord(ar) != Tag("NAME")) return false;
  // The count and the string lengths are little-endian in either kind of
  // file.
  const int order = m_byteOrder;
  m_byteOrder = 0;
  const int32_t count = ReadInt32(ar);
  // The file's byte order is restored before the strings are read.
  m_byteOrder = order;
  CheckCountOrBadFormat(count, 2);
  std::vector<tagNAME_ENTRY> names;
  names.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    tagNAME_ENTRY entry;
    entry.name = ReadCString(ar);
    entry.group = ReadCString(ar);
    names.push_back(std::move(entry));
  }
  ApplyNames(model, first, previousGroup, names);
  return true;
}

// --- Old line format ------------------------------------------------------------------

C3DObject* CImportQMX::ReadOldObject(CArchive& ar) {
  ScanObjectPtr object(NewObject());
  tagSCANPARAM& param = *AttachScanParam(object.get());
  // Old files carry no resolution, so all three values take kOldResolution.
  std::fill(param.resolution, param.resolution + 3, kOldResolution);
  int step = 0;
  // A file whose parameters end without an "L" line, or that report a bad value, ends the objects.
  if (!ReadOldParameters(ar, param, step)) {
    m_objectsEnded = true;
    return nullptr;
  }
  CVertexPtrArray2D rows;
  // Until the rows become the object's vertices, the facets that use them
  // go first and the rows after them.
  struct CRowsGuard {
    C3DObject* object;
    CVertexPtrArray2D& rows;
    ~CRowsGuard() {
      if (rows.IsEmpty()) return;
      object->m_pFacets->DeleteAll();
      rows.DeleteAll();
    }
  } guard{object.get(), rows};
  // A false return here means the "L" block held no points; the guard then deletes any rows and
  // facets.
  if (!ReadOldRows(ar, param, step, rows)) return nullptr;
  BuildRowFacets(param, rows, *object->m_pFacets, *object->m_pVertices);
  object->SetFaceColor(m_option.faceColor);
  return object.release();
}

bool CImportQMX::ReadOldParameters(CArchive& ar, tagSCANPARAM& param, int& step) {
  int32_t f[4];
  auto badValue = [this, &ar] {
    // The user is told once, and the caller learns through m_toldNothing that no second message is
    // needed.
    AfxMessageBox(FormatStringId(IDS_DATA_NOT_CORRECT_OF, {FileForUser(ar)}), MB_OK);
    // What the user is told when nothing comes of the file.
    m_toldNothing = true;
    return false;
  };
  for (;;) {
    if (AtEnd()) return false;
    ReadLine(ar, m_line);
    const std::string key = TrimEnd(m_line);
    // "E" ends the parameters with no scan to follow.
    if (key == "E") return false;
    if (key == "L") {
      // "L" is pushed back so that ReadOldRows reads it as its first line.
      UnreadLine(ar);
      return true;
    }
    // Single-letter keys are each followed by their value lines; an unknown letter is ignored.
    if (key.size() == 1) {
      switch (key[0]) {
        case 'W':
          ReadLine(ar, m_line);
          // W gives the area rectangle as four numbers.
          if (ScanInts(m_line.c_str(), f, 4) != 4) return badValue();
          param.area = {f[0], f[1], f[2], f[3]};
          break;
        case 'X':
          ReadLine(ar, m_line);
          if (ScanInts(m_line.c_str(), f, 1) != 1) return badValue();
          step = f[0];
          break;
        case 'Z':
          ReadLine(ar, m_line);
          if (ScanInts(m_line.c_str(), f, 1) != 1) return badValue();
          param.areaZ = f[0];
          break;
        case 'B':
        case 'D':
        // B, D and Y each have one value line, which is skipped.
        case 'Y':
          ReadLine(ar, m_line);
          break;
        case 'T':
          // T has two value lines, both skipped.
          ReadLine(ar, m_line);
          ReadLine(ar, m_line);
          break;
        default:
          break;
      }
    } else if (key == "Sub" || key == "SubScan") {
      ReadLine(ar, m_line);
    } else if (key == "FaceColor") {
      // A "FaceColor" block is skipped up to its "E" line.
      do {
        ReadLine(ar, m_line);
      } while (TrimEnd(m_line) != "E");
    }
  }
}

bool CImportQMX::ReadOldRows(CArchive& ar, tagSCANPARAM& param, int step, CVertexPtrArray2D& rows) {
  // This is the "L" line that ReadOldParameters pushed back.
  ReadLine(ar, m_line);  // "L"
  const int count = ReadIntLine(ar);
  // A count of 0 or -1 means there are no rows to read.
  if (count == 0 || count == -1) return false;
  // Gap filling walks the rows in steps of this size.
  if (step <= 0) ThrowBadFormat();

  // The open row is owned here until CloseOldRow takes it over.
  std::unique_ptr<CVertexPtrArray> row;
  auto closeRow = [&] {
    if (row) CloseOldRow(row.release(), param, step, rows);
  };
  int lines = 0;
  for (;;) {
    ReadLine(ar, m_line);
    const std::string text = TrimEnd(m_line);
    if (text == "E") break;
    if (text == "P") {
      ReadLine(ar, m_line);
      continue;
    }
    if (text == "S") continue;
    int32_t p[3];
    bool point = ScanInts(text.c_str(), p, 3) == 3;
    // A line whose first character is followed by a blank, and then by three numbers, also counts
    // as a point.
    if (!point && text.find(' ') != std::string::npos && text.size() > 1) {
      // One character, blanks, then the three numbers.
      point = ScanInts(text.c_str() + 1, p, 3) == 3 && IsBlank(text[1]);
    }
    if (point) {
      const float y = static_cast<float>(p[1]);
      // A new row starts whenever y differs from the y of the first vertex in the open row: the
      // points (0,5), (1,5), (0,6) make two rows.
      if (row && !row->IsEmpty() && (*row)[0]->y != y) closeRow();
      if (!row) row = std::make_unique<CVertexPtrArray>();
      // The offset is added in 64 bits, so the sum of two 32-bit values cannot overflow before it
      // becomes a float.
      const float z = static_cast<float>(static_cast<int64_t>(p[2]) + param.areaZ);
      AppendNewVertex(*row, CVertex::NewAt({static_cast<float>(p[0]), y, z}));
      // Each point read adds 4 to the budget that gap filling may spend.
      m_fillBudget += 4;
    }
    if ((++lines & 4095) == 0 && !ReportProgress(m_bytesRead)) {
      // The open row's vertices are deleted before the cancel leaves this function.
      if (row) row->DeleteAll();
      ThrowCancelled();
    }
  }
  closeRow();
  return true;
}

void CImportQMX::CloseOldRow(CVertexPtrArray* row, const tagSCANPARAM& param, int step, CVertexPtrArray2D& rows) {
  // `owned` frees the array and `onFailure` its vertices if CloseRow or Add throws; after a
  // successful Add both let go of the row.
  std::unique_ptr<CVertexPtrArray> owned(row);
  struct CDeleteRow {
    CVertexPtrArray* row;
    ~CDeleteRow() {
      if (row != nullptr) row->DeleteAll();
    }
  } onFailure{row};
  // Filling a long row reads nothing; the progress is kept alive and its
  // Cancel taken all the same.
  CloseRow(*row, step, param.area, m_fillBudget, [this] { return KeepProgressAlive() != FALSE; });
  rows.Add(row);
  onFailure.row = nullptr;
  owned.release();
}

void CImportQMX::CloseRow(CVertexPtrArray& row, int step, const RECT32& area, int64_t& budget,
                          const RowProgress& progress) {
  // Regularisation works in scan steps; only after it are the coordinates scaled to millimetres,
  // and repeated x values removed.
  RegulariseRow(row, step, area, budget, progress);
  for (CVertex* v : row) {
    v->x *= kOldStepMillimetres;
    v->y *= kOldStepMillimetres;
    v->z *= kOldStepMillimetres;
  }
  row.RemoveRepeatedX();
}

// --- Import with merging and naming ----------------------------------------------------

BOOL CImportQMX::ImportFile(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option) {
  m_pModel = model;
  const int first = model->GetObjCount();
  int previousGroup = -1;
  // previousGroup becomes the highest group number among the objects already in the model, or -1
  // when there are none.
  for (const C3DObject* object : model->GetObjList()) previousGroup = std::max(previousGroup, object->m_name.groupNumber);

  // On every way out, the scan records go and the new objects left
  // without facets are removed; objects that were there before are left
  // alone.
  struct CCleanup {
    C3DObjManager* model;
    int first;
    ~CCleanup() {
      // The walk goes from the last index down, so removing one object does not shift those still
      // to be checked.
      for (int i = model->GetObjCount() - 1; i >= first; --i) {
        C3DObject* object = model->GetObjAt(i);
        DeleteScanParam(object);
        if (object->m_pFacets->GetSize() == 0) {
          model->RemoveObjAt(i);
          C3DObject::Delete(object);
        }
      }
    }
  } cleanup{model, first};

  // A file whose scans gave no facet has told the user so (or the old
  // format's report of a bad value has), and is no success.
  if (!Import(ar, model, option)) return FALSE;
  const int last = model->GetObjCount() - 1;
  // Merging runs only when at least two new objects came in: with first 2 and four objects, last 3
  // is above 2.
  if (last > first) {
    if (m_version < kFirstNewVersion)
      StitchSubAreas(model, option, first, last);
    else
      MergeScans(model, option, first, last);
  }
  // The first new object is selected.
  if (model->GetObjCount() > first) model->SelectObjAt(first, TRUE);

  // Names are read only for versions from kFirstNameVersion on, and only while data is left.
  if (m_version >= kFirstNameVersion && !AtEnd()) {
    const bool named = m_byteOrder == TEXT ? ReadTextNames(ar, model, first, previousGroup)
                                           : ReadBinaryNames(ar, model, first, previousGroup);
    // When the names block is missing, the objects fall back to names built from their kind and
    // the file name.
    if (named) return TRUE;
  }
  NameByKind(model, first, ObjectNameFromPath(ar.GetFileName()));
  return TRUE;
}
