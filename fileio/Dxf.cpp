#include "fileio/Dxf.h"

#include <cstring>
#include <memory>
#include <utility>

#include "document/ObjManager.h"
#include "fileio/FaceSoup.h"
#include "mesh/3DObject.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"

namespace {

bool InRange(int code, int low, int high) { return code >= low && code <= high; }

}  // namespace

DXFTYPE GetDxfGroupType(int code) {
  if (code == 0 || InRange(code, 1, 9) || InRange(code, 100, 105) || InRange(code, 300, 309) ||
      InRange(code, 320, 369) || InRange(code, 1000, 1009))
    return DXF_TEXT;
  if (InRange(code, 10, 59) || InRange(code, 140, 147) || InRange(code, 210, 239) || InRange(code, 1010, 1059))
    return DXF_REAL;
  if (InRange(code, 60, 79) || InRange(code, 90, 99) || InRange(code, 170, 178) || InRange(code, 270, 289) ||
      InRange(code, 1060, 1071))
    return DXF_INTEGER;
  if (InRange(code, 310, 319)) return DXF_BINARY;
  if (code == 999) return DXF_COMMENT;
  return DXF_OTHER;
}

bool tagDXF_GROUP::Is(int c, const char* value) const { return code == c && std::strcmp(text, value) == 0; }

// --- Writer ------------------------------------------------------------------------

BOOL CExportDXF::WriteHeader(CArchive& ar, const tagEXPORT_OPTION&) {
  WriteText(ar, "0\r\nSECTION\r\n2\r\nENTITIES\r\n");
  return TRUE;
}

BOOL CExportDXF::WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) {
  return WritePolygons(ar, model, option);
}

BOOL CExportDXF::WriteTrailer(CArchive& ar, const tagEXPORT_OPTION&) {
  WriteText(ar, "0\r\nENDSEC\r\n0\r\nEOF\r\n");
  return TRUE;
}

void CExportDXF::WritePolygon(CArchive& ar, const C3DObject* object, CFacet* f, const tagEXPORT_OPTION& option) {
  TVECTOR corners[4];
  const int n = ScaledWorldCorners(object, f, option, corners);
  if (n < 3) return;
  // The layer is the document's title.
  m_text = "0\r\n3DFACE\r\n8\r\n" + option.title + "\r\n";
  for (int i = 0; i < 4; ++i) {
    const TVECTOR& p = corners[i < n ? i : 2];
    m_text += FormatC("1%d\r\n%.6f\r\n2%d\r\n%.6f\r\n3%d\r\n%.6f\r\n", i, p.x, i, p.y, i, p.z);
  }
  WriteText(ar, m_text);
}

// --- Reader: groups ------------------------------------------------------------------

int CImportDXF::ReadLineBuffer(CArchive& ar, char* buffer, size_t size) {
  // Blanks before the value go, but the line end stops them: an empty value
  // line gives an empty value. In a CR LF file the code line leaves its LF,
  // which is passed over here.
  auto isLineEnd = [this](int c) { return m_lineEnd != 0 ? c == m_lineEnd : (c == '\r' || c == '\n'); };
  int c = PeekEnd(ar);
  while (c >= 0 && c <= 0x20 && !isLineEnd(c)) c = PeekEnd(ar);
  size_t n = 0;
  while (c >= 0 && c != '\r' && c != '\n') {
    // Only the first 255 characters are kept; the rest of the line is read
    // and dropped, never taken for the next code.
    if (c >= 0x20 && n + 1 < size) buffer[n++] = static_cast<char>(c);
    c = PeekEnd(ar);
  }
  if (size > 0) buffer[n] = 0;
  if (c < 0) return 0;
  if (m_lineEnd == 0) m_lineEnd = c;
  return c;
}

int CImportDXF::ReadLine(CArchive& ar, std::string& line) {
  char buffer[tagDXF_GROUP::kTextSize];
  const int end = ReadLineBuffer(ar, buffer, sizeof buffer);
  line = buffer;
  return end;
}

BOOL CImportDXF::ReadGroup(CArchive& ar, tagDXF_GROUP& group) {
  if (m_bPushed) {
    group = m_pushed;
    // The end marker stays given back: nothing after it is read.
    if (group.Is(0, "EOF")) return FALSE;
    m_bPushed = FALSE;
    return TRUE;
  }
  if (!ReportProgress(m_bytesRead)) ThrowCancelled();
  group = tagDXF_GROUP{};
  // A code line that holds no plain integer, or a real value that is no
  // plain number, is damage (or lines out of step after it): the reading
  // ends at that line. So it does at the end of the file.
  bool clean = true;
  try {
    group.code = ReadIntLine(ar, &clean);
    group.type = GetDxfGroupType(group.code);
    if (clean) {
      switch (group.type) {
        case DXF_REAL:
          group.real = static_cast<float>(ReadDoubleLine(ar, &clean));
          break;
        case DXF_INTEGER:
          group.integer = ReadIntLine(ar);
          break;
        default:
          ReadLineBuffer(ar, group.text, sizeof group.text);
          break;
      }
    }
  } catch (const CArchiveException& e) {
    if (e.m_cause != CArchiveException::endOfFile) throw;
    return EndReading(FALSE);
  }
  // The last line of a file cut short is cut, not damaged.
  if (!clean && !AtEnd()) {
    // The line just read ends with the byte before the reading position.
    m_badLine = LineAt(ar, LogicalPosition() - 1);
    return EndReading(FALSE);
  }
  if (!clean) return EndReading(FALSE);
  if (group.Is(0, "EOF")) return EndReading(TRUE);
  // A value that runs into the end of the file without a line end may
  // have lost its last characters.
  if (AtEnd()) {
    UnreadBytes(ar, 1);
    const int last = GetByte(ar);
    if (last != '\r' && last != '\n') return EndReading(FALSE);
  }
  return TRUE;
}

BOOL CImportDXF::EndReading(BOOL endGroup) {
  if (!endGroup && m_badLine == 0) m_endedEarly = TRUE;
  tagDXF_GROUP end;
  end.code = 0;
  std::strcpy(end.text, "EOF");
  UngetGroup(end);
  return FALSE;
}

void CImportDXF::UngetGroup(const tagDXF_GROUP& group) {
  m_pushed = group;
  m_bPushed = TRUE;
}

// --- Reader: sections and entities ----------------------------------------------------

BOOL CImportDXF::Import(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option) {
  const int first = model->GetObjCount();
  if (!CImport::Import(ar, model, option)) return FALSE;
  NameNewObjects(model, first, ObjectNameFromPath(ar.GetFileName()));
  return TRUE;
}

C3DObject* CImportDXF::ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL* stop) {
  std::unique_ptr<C3DObject> object(NewObject());
  CFaceSoup soup;
  m_facesSeen = 0;
  m_nonFinite = 0;
  m_badLine = 0;
  m_endedEarly = FALSE;
  SkipByteOrderMark(ar);
  struct SoupScope {
    CImportDXF* reader;
    ~SoupScope() { reader->m_pSoup = nullptr; }
  } scope{this};
  m_pSoup = &soup;

  // The group 0 "EOF" ends the reading wherever it comes, also inside a
  // section it leaves without its ENDSEC: the faces read before it stay.
  tagDXF_GROUP group;
  while (!*stop) {
    if (!ReadGroup(ar, group)) break;
    if (!group.Is(0, "SECTION")) continue;
    // The section's name is the next text group (normally code 2).
    bool named;
    do {
      named = ReadGroup(ar, group);
    } while (named && group.type != DXF_TEXT);
    if (!named) break;
    if (std::strcmp(group.text, "BLOCKS") == 0) {
      ReadBlocks(ar);
    } else if (std::strcmp(group.text, "ENTITIES") == 0) {
      if (!ReadEntities(ar)) break;
    } else {
      while (ReadGroup(ar, group) && !group.Is(0, "ENDSEC")) {
      }
    }
  }
  // One file gives at most one object.
  *stop = TRUE;
  if (!soup.MoveInto(*object, FALSE, m_pProgress)) ThrowCancelled();
  object->SetForeColor(option.foreColor);
  object->SetFaceColor(option.faceColor);
  // What was not read is never lost without a word. The empty object is
  // still added, but not without a word either: a drawing of lines and
  // polylines has nothing this reader takes.
  if (m_badLine > 0)
    AfxMessageBox(FormatStringId(IDS_READ_UP_TO_LINE, {std::to_string(m_badLine)}), MB_ICONWARNING);
  else if (m_endedEarly)
    AfxMessageBox(IDS_DXF_NO_EOF, MB_ICONWARNING);
  else if (m_facesSeen == 0)
    AfxMessageBox(IDS_DXF_NO_FACES, MB_ICONINFORMATION);
  if (m_nonFinite > 0)
    AfxMessageBox(FormatStringId(IDS_FACES_NOT_FINITE, {std::to_string(m_nonFinite)}), MB_ICONWARNING);
  return object.release();
}

BOOL CImportDXF::ReadEntities(CArchive& ar) {
  tagDXF_GROUP group;
  for (;;) {
    if (!ReadGroup(ar, group)) return FALSE;
    if (group.code != 0) continue;
    if (group.Is(0, "3DFACE") || group.Is(0, "SOLID")) {
      if (!ReadFace(ar, group.Is(0, "SOLID"))) return FALSE;
    } else if (group.Is(0, "POLYLINE")) {
      if (!SkipPolyline(ar)) return FALSE;
    } else if (group.Is(0, "ENDSEC")) {
      return TRUE;
    }
  }
}

BOOL CImportDXF::ReadBlocks(CArchive& ar) {
  // Only the first block is read; the section search of ReadObject passes
  // over the rest.
  tagDXF_GROUP group;
  do {
    if (!ReadGroup(ar, group)) return FALSE;
    if (group.Is(0, "ENDSEC")) return TRUE;
  } while (!group.Is(0, "BLOCK"));
  do {
    if (!ReadGroup(ar, group)) return FALSE;
  } while (group.code != 0);
  for (;;) {
    if (group.Is(100, "AcDbFace") || group.Is(0, "3DFACE") || group.Is(0, "SOLID")) {
      ReadFace(ar, group.Is(0, "SOLID"));
    } else if (group.Is(0, "POLYLINE")) {
      SkipPolyline(ar);
    } else if (group.Is(0, "ENDBLK")) {
      return TRUE;
    }
    if (!ReadGroup(ar, group)) return TRUE;
  }
}

BOOL CImportDXF::ReadFace(CArchive& ar, bool solid) {
  // Codes 10+k, 20+k and 30+k give corner k; the z group enters the corner
  // with the x and y read so far (0 when missing). A corner without z stays
  // unset. The next entity, or the end of the file, ends the face.
  ++m_facesSeen;
  int corners[4] = {-1, -1, -1, -1};
  float xy[4][2] = {};
  bool finite = true;
  BOOL more = TRUE;
  unsigned pending = 0xFFF;  // bit k: x of corner k, 4 + k: y, 8 + k: z
  tagDXF_GROUP group;
  while (pending != 0) {
    if (!ReadGroup(ar, group)) {
      // The end group ends the face with the corners given; damage or the
      // end of the file may have cut it anywhere, so it is left out.
      if (m_badLine > 0 || m_endedEarly) return FALSE;
      more = FALSE;
      break;
    }
    if (group.code == 0) {
      UngetGroup(group);
      break;
    }
    const int axis = group.code / 10 - 1;  // 0 x, 1 y, 2 z
    const int k = group.code % 10;
    if (group.code < 10 || group.code > 33 || k > 3) continue;
    pending &= ~(1u << (4 * axis + k));
    if (axis < 2) {
      xy[k][axis] = group.real;
      continue;
    }
    const TVECTOR p{xy[k][0], xy[k][1], group.real};
    // A number beyond the float range never reaches the model.
    if (!p.IsFinite()) {
      finite = false;
      continue;
    }
    corners[k] = m_pSoup->AddVertex(p);
  }
  if (!finite) {
    ++m_nonFinite;
    return more;
  }
  // A SOLID gives its third and fourth corners in the order of a Z: its
  // outline runs 1, 2, 4, 3.
  if (solid) std::swap(corners[2], corners[3]);
  // Faces with fewer than three distinct corners are passed over.
  m_pSoup->AddFace(corners);
  return more;
}

void CImportDXF::SkipByteOrderMark(CArchive& ar) {
  const int64_t start = m_bytesRead;
  uint8_t mark[3] = {};
  if (m_fileLength - start >= 3 && Read(ar, mark, sizeof mark) == sizeof mark && mark[0] == 0xEF && mark[1] == 0xBB &&
      mark[2] == 0xBF)
    return;
  Seek(ar, start, CFile::begin);
}

BOOL CImportDXF::SkipPolyline(CArchive& ar) {
  // The polyline's own groups and its vertices are passed over up to its
  // SEQEND, whatever kind of polyline it is. A polyline cut short by another
  // entity ends there.
  tagDXF_GROUP group;
  for (;;) {
    if (!ReadGroup(ar, group)) return FALSE;
    if (group.code != 0 || group.Is(0, "VERTEX")) continue;
    if (!group.Is(0, "SEQEND")) UngetGroup(group);
    return TRUE;
  }
}
