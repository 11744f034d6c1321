#include "fileio/Stl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include <strings.h>

#include "document/ObjManager.h"
#include "fileio/FaceSoup.h"
#include "base/Pieces.h"
#include "base/Progress.h"
#include "fileio/StlLines.h"
#include "mesh/3DObject.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"

namespace {

// Corner orders of the triangles of a facet: a quadrilateral 1 2 3 4 gives
// (1, 2, 3) and (3, 4, 1).
constexpr int kFirstTriangle[3] = {0, 1, 2};
constexpr int kSecondTriangle[3] = {2, 3, 0};

void PutFloat(uint8_t* out, float f) {
  const uint32_t u = std::bit_cast<uint32_t>(f);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
}

// A "vertex" line, its numbers readable or not.
bool IsCorner(int kind) { return kind == CStlTextLines::CORNER || kind == CStlTextLines::BAD_CORNER; }

float GetFloat(const uint8_t* in) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(in[i]) << (8 * i);
  return std::bit_cast<float>(u);
}

}  // namespace

// --- Writer ------------------------------------------------------------------------

int CExportSTL::CountItems(C3DObjManager* model, const tagEXPORT_OPTION& option) {
  return CountFacets(model, option, true);
}

int CExportSTL::ItemsOf(const CFacet* f) const { return f->GetCount() == 4 ? 2 : 1; }

BOOL CExportSTL::WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) {
  if (option.stlType == STL_BINARY) {
    uint8_t header[kHeaderSize] = {};
    const std::string text = "solid created by " + option.appName + " (" + option.title + ")";
    std::memcpy(header, text.data(), std::min(text.size(), kHeaderSize));
    ar.Write(header, kHeaderSize);
  } else {
    WriteText(ar, "solid " + option.title + "\r\n");
  }
  return TRUE;
}

BOOL CExportSTL::WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) {
  // The export driver counted the triangles just before.
  if (option.stlType == STL_BINARY) ar << static_cast<uint32_t>(m_itemCount);
  return WritePolygons(ar, model, option);
}

BOOL CExportSTL::WriteTrailer(CArchive& ar, const tagEXPORT_OPTION& option) {
  if (option.stlType != STL_BINARY) WriteText(ar, "endsolid");
  return TRUE;
}

void CExportSTL::WritePolygon(CArchive& ar, const C3DObject* object, CFacet* f, const tagEXPORT_OPTION& option) {
  if (option.stlType == STL_BINARY)
    WriteBinaryFacet(ar, object, f, option);
  else
    WriteTextFacet(ar, object, f, option);
}

void CExportSTL::WriteTextFacet(CArchive& ar, const C3DObject* object, const CFacet* f,
                                const tagEXPORT_OPTION& option) {
  TVECTOR corners[4], normal;
  // The normal is not scaled: it is the unit normal of the world corners.
  const int n = ScaledWorldCorners(object, f, option, corners, &normal);
  if (n < 3) return;
  WriteTextTriangle(ar, normal, corners, kFirstTriangle);
  if (n == 4) WriteTextTriangle(ar, normal, corners, kSecondTriangle);
}

void CExportSTL::WriteTextTriangle(CArchive& ar, const TVECTOR& normal, const TVECTOR* corners, const int* order) {
  m_text = FormatC("   facet normal %e %e %e\r\n      outer loop\r\n", normal.x, normal.y, normal.z);
  for (int k = 0; k < 3; ++k) {
    const TVECTOR& p = corners[order[k]];
    m_text += FormatC("         vertex %e %e %e\r\n", p.x, p.y, p.z);
  }
  m_text += "      endloop\r\n   endfacet\r\n";
  WriteText(ar, m_text);
}

void CExportSTL::WriteBinaryFacet(CArchive& ar, const C3DObject* object, const CFacet* f,
                                  const tagEXPORT_OPTION& option) {
  TVECTOR corners[4], normal;
  const int n = ScaledWorldCorners(object, f, option, corners, &normal);
  if (n < 3) return;
  PutFloat(&m_buf.normal[0], normal.x);
  PutFloat(&m_buf.normal[4], normal.y);
  PutFloat(&m_buf.normal[8], normal.z);
  WriteBinaryTriangle(ar, corners, kFirstTriangle);
  if (n == 4) WriteBinaryTriangle(ar, corners, kSecondTriangle);
}

void CExportSTL::WriteBinaryTriangle(CArchive& ar, const TVECTOR* corners, const int* order) {
  for (int k = 0; k < 3; ++k) {
    const TVECTOR& p = corners[order[k]];
    PutFloat(&m_buf.corners[static_cast<size_t>(12 * k)], p.x);
    PutFloat(&m_buf.corners[static_cast<size_t>(12 * k + 4)], p.y);
    PutFloat(&m_buf.corners[static_cast<size_t>(12 * k + 8)], p.z);
  }
  ar.Write(m_buf.normal.data(), m_buf.normal.size());
  ar.Write(m_buf.corners.data(), m_buf.corners.size());
  ar.Write(m_buf.attribute.data(), m_buf.attribute.size());
}

// --- Reader ------------------------------------------------------------------------

BOOL CImportSTL::Import(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option) {
  const int first = model->GetObjCount();
  if (!CImport::Import(ar, model, option)) return FALSE;
  NameNewObjects(model, first, ObjectNameFromPath(ar.GetFileName()));
  return TRUE;
}

C3DObject* CImportSTL::ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL* stop) {
  // The file is read once and gives at most one object.
  *stop = TRUE;
  m_badLine = 0;
  m_nonFinite = 0;
  m_degenerate = 0;
  m_endedEarly = FALSE;
  m_leftOut = 0;
  m_firstLeftOut = 0;
  m_surplus = 0;
  m_firstSurplus = 0;
  // A file too short for the triangle count is no binary file; a small
  // text file (or one cut short) still is text.
  const uint64_t length = static_cast<uint64_t>(m_fileLength);
  const bool counted = length >= CExportSTL::kHeaderSize + 4;
  uint32_t count = 0;
  if (counted) {
    Seek(ar, static_cast<int64_t>(CExportSTL::kHeaderSize), CFile::begin);
    count = static_cast<uint32_t>(ReadInt32(ar));
  }
  // In 64 bits: a count crafted to wrap 32-bit arithmetic must not pass.
  const uint64_t binaryLength =
      counted ? static_cast<uint64_t>(count) * CExportSTL::kRecordSize + CExportSTL::kHeaderSize + 4 : 0;
  // Whole records after the count.
  const uint64_t whole = counted ? (length - CExportSTL::kHeaderSize - 4) / CExportSTL::kRecordSize : 0;
  SeekToBegin(ar);
  CFaceSoup soup;
  // What a binary file whose count and length disagree gave: the message
  // that says which of the two was off, and its arguments.
  UINT mismatch = 0;
  std::string mismatchArgs[2];
  BOOL read = FALSE;
  if (counted && binaryLength == length) {
    read = ReadBinary(ar, soup, count);
  } else {
    try {
      read = ReadText(ar, soup);
    } catch (const CImportException& e) {
      // No text (it holds bytes no text file has), but a binary file whose
      // count does not match its length: cut short, a count left 0 by a
      // writer that streams, or bytes after the triangles. Its whole
      // records are read as the count allows; the user is told which of
      // the two disagreed.
      if (e.m_messageId != IDS_STL_BINARY_WRONG_LENGTH || whole == 0) throw;
      m_badLine = 0;
      m_degenerate = 0;
      m_endedEarly = FALSE;
      m_leftOut = 0;
      m_firstLeftOut = 0;
      m_surplus = 0;
      m_firstSurplus = 0;
      soup = CFaceSoup();
      const uint64_t triangles = std::min<uint64_t>(count == 0 ? whole : std::min<uint64_t>(whole, count), UINT32_MAX);
      read = ReadBinary(ar, soup, static_cast<uint32_t>(triangles));
      // Records that give no triangle make no binary file either.
      if (read && soup.GetFaceCount() == 0) throw;
      if (count == 0) {
        mismatch = IDS_STL_BINARY_NO_COUNT;
        mismatchArgs[0] = std::to_string(triangles);
      } else if (count > whole) {
        mismatch = IDS_STL_BINARY_CUT_SHORT;
        mismatchArgs[0] = std::to_string(count);
        mismatchArgs[1] = std::to_string(triangles);
      } else {
        mismatch = IDS_STL_TRAILING_BYTES;
        mismatchArgs[0] = std::to_string(length - binaryLength);
        mismatchArgs[1] = std::to_string(count);
      }
    }
  }
  if (!read) return nullptr;
  // Only the vertices of facets: the corners of triangles that made none
  // were never stored.
  std::unique_ptr<C3DObject> object(ObjectFromSoup(soup, TRUE, option));
  // What was not read is never lost without a word, and every word names
  // the file: several may be imported at once.
  const std::string file = FileForUser(ar);
  if (m_leftOut > 0)
    AfxMessageBox(
        FormatStringId(IDS_STL_FACETS_LEFT_OUT, {file, std::to_string(m_leftOut), std::to_string(m_firstLeftOut)}),
        MB_ICONWARNING);
  if (m_surplus > 0)
    AfxMessageBox(
        FormatStringId(IDS_STL_SURPLUS_CORNERS, {file, std::to_string(m_surplus), std::to_string(m_firstSurplus)}),
        MB_ICONWARNING);
  if (m_endedEarly && object) AfxMessageBox(FormatStringId(IDS_STL_NO_ENDSOLID, {file}), MB_ICONWARNING);
  if (mismatch != 0)
    AfxMessageBox(FormatStringId(mismatch, {file, mismatchArgs[0], mismatchArgs[1]}), MB_ICONWARNING);
  TellFacesLeftOut(ar, m_nonFinite, m_degenerate);
  // The line that ended the reading, last: with nothing kept before it,
  // the file gave nothing, and the user is told so with the file's name.
  const bool leftOut = m_leftOut > 0 || m_surplus > 0 || m_nonFinite > 0 || m_degenerate > 0;
  if (m_badLine > 0)
    TellBadLine(ar, m_badLine, object != nullptr, leftOut);
  else if (!object)
    TellNothingAdded(ar, leftOut);
  return object.release();
}

BOOL CImportSTL::ReadBinary(CArchive& ar, CFaceSoup& soup, uint32_t count) {
  Seek(ar, static_cast<int64_t>(CExportSTL::kHeaderSize + 4), CFile::begin);
  CheckCountOrBadFormat(count, static_cast<int64_t>(CExportSTL::kRecordSize));
  soup.Reserve(count, static_cast<size_t>(count) * 3);
  // Blocks of records, each converted on the worker threads and added to
  // the soup there, piece by piece. A block takes a few milliseconds of
  // one core's work, so that the user's cancel is looked for often
  // whatever the number of threads; its memory is the same on any number.
  constexpr uint32_t block = 1u << 17;
  std::vector<uint8_t, CFillLaterAllocator<uint8_t>> records;
  std::vector<std::array<TVECTOR, 3>, CFillLaterAllocator<std::array<TVECTOR, 3>>> corners;
  CallOrThrowMemory([&] {
    records.resize(static_cast<size_t>(std::min(count, block)) * CExportSTL::kRecordSize);
    corners.resize(std::min(count, block));
  });
  auto convert = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      // The normal (bytes 0-11) and the attribute word (48-49) are not used.
      const uint8_t* record = &records[i * CExportSTL::kRecordSize];
      for (size_t k = 0; k < 3; ++k) {
        const uint8_t* at = record + 12 + 12 * k;
        corners[i][k] = {GetFloat(at), GetFloat(at + 4), GetFloat(at + 8)};
      }
    }
  };
  // The user's cancel is looked for between parts of a block read and
  // while the threads work on it.
  const std::function<bool()> stop = [this] {
    if (!ReportBlockProgress(m_bytesRead)) ThrowCancelled();
    return false;
  };
  constexpr size_t kPart = size_t{1} << 20;
  if (!ReportBlockProgress(m_bytesRead)) return FALSE;
  for (uint32_t done = 0; done < count;) {
    const size_t n = std::min(count - done, block);
    const size_t bytes = n * CExportSTL::kRecordSize;
    // The stop throws on a cancel; one that answered instead would leave
    // the block read in part.
    if (!InPieces(bytes, kPart, stop, [&](size_t at, size_t end) {
          if (Read(ar, records.data() + at, end - at) != end - at) ar.ThrowEndOfFile();
        }))
      ThrowCancelled();
    // Triangles with a corner that is no finite number, or with fewer than
    // three distinct corners, are passed over and counted.
    const CFaceSoup::tagPASSED_OVER passed =
        soup.AddTriangles(corners.data(), n, convert, CFaceSoup::kTrianglePiece, stop);
    m_nonFinite += static_cast<int64_t>(passed.nonFinite);
    m_degenerate += static_cast<int64_t>(passed.degenerate);
    done += static_cast<uint32_t>(n);
    if (!ReportBlockProgress(m_bytesRead)) return FALSE;
  }
  return TRUE;
}

int CImportSTL::NextLine(CStlTextLines& lines) {
  ++m_line;
  return lines.Next();
}

void CImportSTL::GiveLineBack(CStlTextLines& lines) {
  lines.GiveBack();
  --m_line;
}

BOOL CImportSTL::FindSolid(CStlTextLines& lines) {
  while (!lines.AtEnd()) {
    const int kind = NextLine(lines);
    if (kind == CStlTextLines::SOLID) return TRUE;
    // A facet outside a solid (its "solid" line missing, misspelt or
    // damaged) is read all the same, also from its loop on.
    if (kind == CStlTextLines::FACET || kind == CStlTextLines::LOOP || IsCorner(kind)) {
      GiveLineBack(lines);
      return TRUE;
    }
  }
  return FALSE;
}

bool CImportSTL::HoldsBinaryBytes(CArchive& ar) {
  SeekToBegin(ar);
  uint8_t buffer[4096];
  for (size_t n; (n = Read(ar, buffer, sizeof buffer)) > 0;) {
    // The whole file may be read again: the user's cancel is looked for
    // all along.
    if (m_pProgress != nullptr && m_pProgress->PollCancelNow()) ThrowCancelled();
    for (size_t i = 0; i < n; ++i) {
      // Control bytes other than tab, line and page ends.
      if (buffer[i] < 0x20 && (buffer[i] < '\t' || buffer[i] > '\r')) return true;
    }
  }
  return false;
}

BOOL CImportSTL::ReadText(CArchive& ar, CFaceSoup& soup) {
  m_line = 0;
  m_facetLines = 0;
  m_afterSurplus = false;
  m_facetStart = 0;
  // The lines are made into records a block at a time on the worker
  // threads; the rules below take them in order.
  CStlTextLines lines(*this, ar, [this](int64_t at) { return ReportBlockProgress(at) != FALSE; });
  // Room for the facets of a file as writers lay them out (a facet in some
  // 250 bytes), so that the store seldom moves while it grows; what is not
  // used is never touched.
  const size_t facets = static_cast<size_t>(std::max<int64_t>(m_fileLength, 0) / 256);
  soup.Reserve(facets, facets * 3 / 2);
  // Beyond that room the store moves as it grows, the user's cancel looked
  // for meanwhile.
  struct CGrowthPoll {
    CFaceSoup& soup;
    ~CGrowthPoll() { soup.SetGrowthPoll(nullptr); }
  } growthPoll{soup};
  soup.SetGrowthPoll([this, &lines] {
    if (!ReportBlockProgress(lines.Position())) ThrowCancelled();
  });
  // A file without a solid, or one whose "solid" line began a binary
  // header and was followed by no facet, is most often a binary file whose
  // length is off (cut short, or bytes appended): say so rather than that
  // the text ran out, or give an empty object.
  if (!FindSolid(lines)) {
    lines.Stop();
    if (HoldsBinaryBytes(ar)) ThrowBadFormat(IDS_STL_BINARY_WRONG_LENGTH);
    ar.ThrowEndOfFile();
  }
  bool inSolid = true;  // its "endsolid" not yet read
  while (!lines.AtEnd()) {
    if (!ReportProgress(lines.Position())) return FALSE;
    const int kind = NextLine(lines);
    // A loop outside a facet is a facet whose first line is damaged: it
    // is read from its loop on.
    const bool headless = kind == CStlTextLines::LOOP || IsCorner(kind);
    if (headless || kind == CStlTextLines::FACET) {
      ++m_facetLines;
      m_facetStart = m_line;
      if (headless) GiveLineBack(lines);
      // A malformed vertex line ends the reading; what was read stays.
      if (!ReadTextFacet(lines, soup)) {
        m_badLine = m_line;
        break;
      }
    } else if (kind == CStlTextLines::ENDSOLID) {
      // Further solids of the file go into the same object.
      inSolid = false;
      if (!FindSolid(lines)) break;
      inSolid = true;
    }
  }
  lines.Stop();
  if (m_facetLines == 0 && HoldsBinaryBytes(ar)) ThrowBadFormat(IDS_STL_BINARY_WRONG_LENGTH);
  // A file cut short keeps what was read, and the user is told.
  m_endedEarly = inSolid && m_badLine == 0 ? TRUE : FALSE;
  return TRUE;
}

BOOL CImportSTL::ReadTextFacet(CStlTextLines& lines, CFaceSoup& soup) {
  // The corners of a facet that is not made are no vertices of the object.
  const int points = soup.GetVertexCount();
  const size_t faces = soup.GetFaceCount();
  const BOOL result = ReadTextFacetLines(lines, soup);
  if (soup.GetFaceCount() == faces) soup.DropVerticesFrom(points);
  return result;
}

BOOL CImportSTL::ReadTextFacetLines(CStlTextLines& lines, CFaceSoup& soup) {
  // A facet ends where the next one or the solid's end begins, whatever
  // lines it lacks, so that no facet takes the lines of the next.
  auto endsFacet = [](int kind) { return kind == CStlTextLines::FACET || kind == CStlTextLines::ENDSOLID; };
  int corners[4] = {-1, -1, -1, -1};
  int set = 0;
  bool made = false;
  // Whether this facet's lines began with corners beyond the third of the
  // facet before.
  const bool surplus = m_afterSurplus;
  m_afterSurplus = false;
  // At the facet's end: three corners read make the facet even when a
  // damaged line hid its "endloop"; fewer leave it out, and it is counted
  // for the user: as a facet, or as the surplus corner lines they were.
  auto end = [&] {
    if (made) return;
    if (set == 3) {
      if (!soup.AddFace(corners)) ++m_degenerate;
    } else if (surplus) {
      if (m_surplus == 0) m_firstSurplus = m_facetStart;
      m_surplus += set;
    } else {
      if (m_leftOut == 0) m_firstLeftOut = m_facetStart;
      ++m_leftOut;
    }
  };
  for (;;) {
    // A file that ends before the loop gives no facet; what came before stays.
    if (lines.AtEnd()) return TRUE;
    const int kind = NextLine(lines);
    if (kind == CStlTextLines::LOOP) break;
    // The loop's first corner: its "outer loop" line is damaged.
    if (IsCorner(kind)) {
      GiveLineBack(lines);
      break;
    }
    if (endsFacet(kind)) {
      GiveLineBack(lines);
      end();
      return TRUE;
    }
  }

  while (!lines.AtEnd()) {
    const int kind = NextLine(lines);
    if (IsCorner(kind)) {
      // A corner beyond the third begins the next facet: its own first
      // lines, and this one's last, may be damaged.
      if (set == 3) {
        GiveLineBack(lines);
        end();
        m_afterSurplus = true;
        return TRUE;
      }
      // The last line of a file cut short is cut, not malformed: the
      // facet is not made, and the file is said to end early.
      if (kind == CStlTextLines::BAD_CORNER) return lines.AtEnd() ? TRUE : FALSE;
      const std::array<float, 3>& xyz = lines.Corner();
      corners[set++] = soup.AddVertex({xyz[0], xyz[1], xyz[2]});
    } else if (kind == CStlTextLines::ENDLOOP) {
      if (!made && set == 3) {
        if (!soup.AddFace(corners)) ++m_degenerate;
        made = true;
      }
    } else if (kind == CStlTextLines::ENDFACET) {
      end();
      return TRUE;
    } else if (endsFacet(kind) || kind == CStlTextLines::LOOP) {
      // The next facet, or its loop when its first line is damaged.
      GiveLineBack(lines);
      end();
      return TRUE;
    }
  }
  return TRUE;
}

const char* CImportSTL::ParseFloat(const char* text, float& value) {
  static const float kPowers[21] = {1e-10f, 1e-9f, 1e-8f, 1e-7f, 1e-6f, 1e-5f, 1e-4f, 1e-3f, 1e-2f, 1e-1f, 1e0f,
                                    1e1f,   1e2f,  1e3f,  1e4f,  1e5f,  1e6f,  1e7f,  1e8f,  1e9f,  1e10f};
  constexpr uint32_t kLimit = 0xFFFFFFF;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // Numbers stand between blanks and tabs (a line's CR and LF end it). A
  // control byte beside a number is damage: taken as a blank, it would
  // split a number in two, or join a cut one to what follows.
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const char* p = text;
  while (isBlank(*p)) ++p;
  if (*p == 0) return nullptr;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t mantissa = 0;
  int exponent = 0;
  bool digits = false;
  for (; isDigit(*p); ++p) {
    digits = true;
    if (mantissa > kLimit)
      ++exponent;
    else
      mantissa = mantissa * 10 + static_cast<uint32_t>(*p - '0');
  }
  if (*p == '.') {
    for (++p; isDigit(*p); ++p) {
      digits = true;
      if (mantissa > kLimit) continue;
      mantissa = mantissa * 10 + static_cast<uint32_t>(*p - '0');
      --exponent;
    }
  }
  if (!digits) return nullptr;
  if (*p == 'E' || *p == 'e') {
    ++p;
    bool negExp = false;
    if (*p == '-' || *p == '+') negExp = *p++ == '-';
    if (!isDigit(*p)) return nullptr;
    int e = 0;
    for (; isDigit(*p); ++p) {
      if (e < 100000) e = e * 10 + (*p - '0');
    }
    exponent += negExp ? -e : e;
  }
  // "1,5" or "2.5mm" is not a number this reader knows; taking its first
  // digits would give a wrong coordinate without a word.
  if (*p != 0 && !isBlank(*p)) return nullptr;
  float v = static_cast<float>(mantissa);
  // The loops stop early once the value can no longer change (zero or
  // infinite), so a huge exponent costs nothing.
  for (; exponent < -10 && v != 0.0f; ++exponent) v *= 0.1f;
  for (; exponent > 10 && v != 0.0f && std::isfinite(v); --exponent) v *= 10.0f;
  exponent = std::clamp(exponent, -10, 10);
  v *= kPowers[exponent + 10];
  if (!std::isfinite(v)) return nullptr;
  value = negative ? -v : v;
  return p;
}
