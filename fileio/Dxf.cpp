#include "fileio/Dxf.h"

#include <algorithm>
#include <cmath>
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
  CFaceSoup soup;
  m_facesSeen = 0;
  m_blockFaces = 0;
  m_meshFaces = 0;
  m_nonFinite = 0;
  m_degenerate = 0;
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
  // One file gives at most one object, and one without a face none.
  *stop = TRUE;
  std::unique_ptr<C3DObject> object(ObjectFromSoup(soup, FALSE, option));
  // What was not read is never lost without a word, nor a file that gives
  // nothing (a drawing of lines and polylines has nothing this reader
  // takes): what was passed over first, then where the reading stopped.
  // Every word names the file: several may be imported at once.
  const std::string file = FileForUser(ar);
  const int64_t notRead = m_blockFaces + m_meshFaces;
  const bool cut = m_endedEarly && m_badLine == 0;
  if (cut && object) AfxMessageBox(FormatStringId(IDS_DXF_NO_EOF, {file}), MB_ICONWARNING);
  if (notRead > 0)
    AfxMessageBox(FormatStringId(IDS_DXF_FACES_NOT_READ, {file, std::to_string(notRead),
                                                          std::to_string(m_blockFaces), std::to_string(m_meshFaces)}),
                  MB_ICONWARNING);
  TellFacesLeftOut(ar, m_nonFinite, m_degenerate);
  const bool leftOut = m_nonFinite > 0 || m_degenerate > 0;
  if (m_badLine > 0)
    TellBadLine(ar, m_badLine, object != nullptr, leftOut || notRead > 0);
  else if (!object && m_facesSeen == 0 && notRead == 0)
    TellNothing(ar, cut ? IDS_DXF_NO_EOF_NO_FACES : IDS_DXF_NO_FACES);
  else if (!object && cut)
    TellNothing(ar, IDS_DXF_NO_EOF_NOTHING_KEPT);
  else if (!object)
    TellNothingAdded(ar, leftOut);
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
      if (!SkipPolyline(ar, m_meshFaces)) return FALSE;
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
      SkipPolyline(ar, m_meshFaces);
    } else if (group.Is(0, "ENDBLK")) {
      // The faces of the other blocks are not read, but counted, also
      // those of their meshes.
      while (ReadGroup(ar, group) && !group.Is(0, "ENDSEC")) {
        if (group.Is(0, "3DFACE") || group.Is(0, "SOLID")) {
          ++m_blockFaces;
        } else if (group.Is(0, "POLYLINE")) {
          if (!SkipPolyline(ar, m_blockFaces)) break;
        }
      }
      return TRUE;
    }
    if (!ReadGroup(ar, group)) return TRUE;
  }
}

BOOL CImportDXF::ReadFace(CArchive& ar, bool solid) {
  // Codes 10+k, 20+k and 30+k give corner k, each the first time it comes.
  // A corner with its z group is set (x or y missing: 0); so is one with x
  // and y but no z, at z = 0, as DXF gives a missing z (2D drawings write
  // none). Other corners stay unset. The next entity, or the end of the
  // file, ends the face.
  ++m_facesSeen;
  double xyz[4][3] = {};
  unsigned pending = 0xFFF;  // bit k: x of corner k, 4 + k: y, 8 + k: z
  // A SOLID lies in its object coordinates, whose z axis is its extrusion
  // direction; a 3DFACE lies in world coordinates.
  double extrusion[3] = {0, 0, 1};
  bool turned = false;  // an extrusion group was read
  BOOL more = TRUE;
  tagDXF_GROUP group;
  for (;;) {
    // A 3DFACE is whole with its twelve coordinates; a SOLID's extrusion
    // follows them.
    if (pending == 0 && !solid) break;
    if (!ReadGroup(ar, group)) {
      // The end group ends the face with the corners given. Damage or the
      // end of the file may have cut it anywhere: it is left out, unless
      // its corners were all read and nothing of its extrusion.
      if ((m_badLine > 0 || m_endedEarly) && (pending != 0 || turned)) return FALSE;
      more = FALSE;
      break;
    }
    if (group.code == 0) {
      UngetGroup(group);
      break;
    }
    if (solid && (group.code == 210 || group.code == 220 || group.code == 230)) {
      extrusion[(group.code - 210) / 10] = group.real;
      turned = true;
      continue;
    }
    const int axis = group.code / 10 - 1;  // 0 x, 1 y, 2 z
    const int k = group.code % 10;
    if (group.code < 10 || group.code > 33 || k > 3) continue;
    const unsigned bit = 1u << (4 * axis + k);
    if ((pending & bit) == 0) continue;
    pending &= ~bit;
    xyz[k][axis] = group.real;
  }
  TVECTOR points[4];
  if (!ToWorld(xyz, solid ? extrusion : nullptr, points)) {
    // A number beyond the float range never reaches the model.
    ++m_nonFinite;
    return more;
  }
  int corners[4] = {-1, -1, -1, -1};
  for (int k = 0; k < 4; ++k) {
    const unsigned missing = (pending >> k) & 0x111u;  // bit 0: x, 4: y, 8: z
    if ((missing & 0x100u) == 0 || (missing & 0x011u) == 0) corners[k] = m_pSoup->AddVertex(points[k]);
  }
  // A SOLID gives its third and fourth corners in the order of a Z: its
  // outline runs 1, 2, 4, 3.
  if (solid) std::swap(corners[2], corners[3]);
  // Faces with fewer than three distinct corners are passed over, and
  // counted.
  if (!m_pSoup->AddFace(corners)) ++m_degenerate;
  return more;
}

bool CImportDXF::ToWorld(const double xyz[4][3], const double* extrusion, TVECTOR points[4]) {
  const bool plain = extrusion == nullptr || (extrusion[0] == 0 && extrusion[1] == 0 && extrusion[2] == 1);
  double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (!plain) {
    const double length = std::sqrt(extrusion[0] * extrusion[0] + extrusion[1] * extrusion[1] + extrusion[2] * extrusion[2]);
    if (!std::isfinite(length)) return false;
    // A direction of no length gives none: the world's.
    if (length > 0) {
      double* n = axes[2];
      for (int i = 0; i < 3; ++i) n[i] = extrusion[i] / length;
      // The arbitrary-axis rule: the object's x axis is the world's y axis
      // crossed with the direction when that lies within 1/64 of the
      // world's z axis, else the world's z axis crossed with it; y is the
      // direction crossed with x.
      double* ax = axes[0];
      if (std::fabs(n[0]) < 1.0 / 64 && std::fabs(n[1]) < 1.0 / 64) {
        ax[0] = n[2], ax[1] = 0, ax[2] = -n[0];
      } else {
        ax[0] = -n[1], ax[1] = n[0], ax[2] = 0;
      }
      const double ax2 = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
      for (int i = 0; i < 3; ++i) ax[i] /= ax2;
      double* ay = axes[1];
      ay[0] = n[1] * ax[2] - n[2] * ax[1];
      ay[1] = n[2] * ax[0] - n[0] * ax[2];
      ay[2] = n[0] * ax[1] - n[1] * ax[0];
      const double ay2 = std::sqrt(ay[0] * ay[0] + ay[1] * ay[1] + ay[2] * ay[2]);
      for (int i = 0; i < 3; ++i) ay[i] /= ay2;
    }
  }
  for (int k = 0; k < 4; ++k) {
    TVECTOR& p = points[k];
    if (plain) {
      p = {static_cast<float>(xyz[k][0]), static_cast<float>(xyz[k][1]), static_cast<float>(xyz[k][2])};
    } else {
      double w[3];
      for (int i = 0; i < 3; ++i) w[i] = xyz[k][0] * axes[0][i] + xyz[k][1] * axes[1][i] + xyz[k][2] * axes[2][i];
      p = {static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
    }
    if (!p.IsFinite()) return false;
  }
  return true;
}

BOOL CImportDXF::SkipPolyline(CArchive& ar, int64_t& faces) {
  // The polyline's own groups and its vertices are passed over up to its
  // SEQEND, whatever kind of polyline it is. A polyline cut short by another
  // entity ends there. The faces of a mesh are counted: the face records
  // of a polyface mesh (vertices flagged 128 without 64), and the M x N
  // grid of a polygon mesh (flag 16; closed in M by flag 1, in N by 32).
  int flags = 0, m = 0, n = 0;
  bool inVertex = false;
  int vertexFlags = 0;
  int64_t faceRecords = 0;
  auto endVertex = [&] {
    if (inVertex && (vertexFlags & 128) != 0 && (vertexFlags & 64) == 0) ++faceRecords;
    inVertex = false;
  };
  BOOL more = TRUE;
  tagDXF_GROUP group;
  for (;;) {
    if (!ReadGroup(ar, group)) {
      more = FALSE;
      break;
    }
    if (group.code == 70) {
      (inVertex ? vertexFlags : flags) = group.integer;
    } else if (!inVertex && group.code == 71) {
      m = group.integer;
    } else if (!inVertex && group.code == 72) {
      n = group.integer;
    }
    if (group.code != 0) continue;
    endVertex();
    if (group.Is(0, "VERTEX")) {
      inVertex = true;
      vertexFlags = 0;
      continue;
    }
    if (!group.Is(0, "SEQEND")) UngetGroup(group);
    break;
  }
  endVertex();
  if ((flags & 64) != 0) {
    faces += faceRecords;
  } else if ((flags & 16) != 0 && m >= 2 && n >= 2) {
    const int64_t rows = (flags & 1) != 0 ? m : m - 1;
    const int64_t columns = (flags & 32) != 0 ? n : n - 1;
    // Counts a damaged file makes up stay far from overflowing.
    faces = std::min<int64_t>(faces + rows * columns, int64_t{1} << 61);
  }
  return more;
}
