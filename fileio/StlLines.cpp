#include "fileio/StlLines.h"

#include <algorithm>
#include <cstring>

#include <strings.h>

#include "base/Parallel.h"
#include "fileio/ImportReader.h"
#include "fileio/Stl.h"
#include "platform/Exceptions.h"

namespace {

bool EndsLine(char c) { return c == '\n' || c == '\r' || c == 0; }

bool StartsNoCase(const char* line, const char* word) { return strncasecmp(line, word, std::strlen(word)) == 0; }

}  // namespace

CStlTextLines::CStlTextLines(CImportReader& reader, CArchive& ar, std::function<bool(int64_t)> loaded,
                             size_t blockBytes, size_t pieceBytes)
    : m_reader(reader),
      m_ar(ar),
      m_loaded(std::move(loaded)),
      m_blockBytes(std::max<size_t>(blockBytes, 1)),
      m_pieceBytes(std::max<size_t>(pieceBytes, 1)) {
  m_blockStart = reader.m_bytesRead;
}

bool CStlTextLines::AtEnd() {
  if (m_again) return false;
  for (;;) {
    while (m_piece < m_used && m_line >= m_pieces[m_piece].kinds.size()) {
      ++m_piece;
      m_line = m_corner = 0;
    }
    if (m_piece < m_used) return false;
    if (!Load()) return true;
  }
}

CStlTextLines::Kind CStlTextLines::Next() {
  if (m_again) {
    m_again = false;
    return m_lastKind;
  }
  AtEnd();
  tagPIECE& piece = m_pieces[m_piece];
  m_lastKind = static_cast<Kind>(piece.kinds[m_line++]);
  if (m_lastKind == CORNER) m_lastCorner = piece.corners[m_corner++];
  return m_lastKind;
}

int64_t CStlTextLines::Position() const {
  return m_blockStart + static_cast<int64_t>(m_piece < m_used ? m_pieces[m_piece].end : m_cut);
}

bool CStlTextLines::IsLineStart(size_t at) const {
  return at > 0 && EndsLine(m_bytes[at - 1]) && !(m_bytes[at - 1] == '\r' && m_bytes[at] == '\n');
}

bool CStlTextLines::Load() {
  // The bytes after the last block move to the front.
  m_blockStart += static_cast<int64_t>(m_cut);
  m_have -= m_cut;
  std::memmove(m_bytes.data(), m_bytes.data() + m_cut, m_have);
  m_cut = 0;
  m_used = m_piece = m_line = m_corner = 0;
  // Read until the bytes hold a whole line, or the file ends.
  bool fileEnds = false;
  for (size_t searched = 1;;) {
    const int64_t left = m_reader.m_fileLength - m_reader.m_bytesRead;
    const size_t want = static_cast<size_t>(std::clamp<int64_t>(left, 0, static_cast<int64_t>(m_blockBytes)));
    CallOrThrowMemory([&] { m_bytes.resize(m_have + want + 1); });
    if (want > 0 && m_reader.Read(m_ar, m_bytes.data() + m_have, want) != want) m_ar.ThrowEndOfFile();
    // A CR at the end of what was read may have its LF in what follows.
    const size_t before = m_have;
    m_have += want;
    m_bytes[m_have] = 0;
    fileEnds = m_reader.m_bytesRead >= m_reader.m_fileLength;
    if (fileEnds) {
      m_cut = m_have;
      break;
    }
    for (size_t at = m_have - 1; at >= std::max(before, searched) && m_cut == 0; --at) {
      if (IsLineStart(at)) m_cut = at;
    }
    if (m_cut > 0) break;
    searched = std::max<size_t>(m_have, 1);
  }
  if (m_have == 0) return false;

  // Pieces of about m_pieceBytes, each ending after a line; their record
  // arrays are kept from block to block.
  for (size_t begin = 0; begin < m_cut; ++m_used) {
    size_t end = std::min(begin + m_pieceBytes, m_cut);
    while (end < m_cut && !IsLineStart(end)) ++end;
    if (m_used == m_pieces.size()) CallOrThrowMemory([&] { m_pieces.emplace_back(); });
    m_pieces[m_used].end = end;
    begin = end;
  }
  ParallelFor(static_cast<int>(m_used), WorkerThreadCount(), [&](int at) {
    const size_t q = static_cast<size_t>(at);
    MakeRecords(q == 0 ? 0 : m_pieces[q - 1].end, m_pieces[q]);
  });
  if (m_loaded && !m_loaded(m_blockStart + static_cast<int64_t>(m_cut))) CImportReader::ThrowCancelled();
  return true;
}

void CStlTextLines::MakeRecords(size_t begin, tagPIECE& piece) {
  char* bytes = m_bytes.data();
  const size_t end = piece.end;
  piece.kinds.clear();
  piece.corners.clear();
  CallOrThrowMemory([&] { piece.kinds.reserve((end - begin) / 16); });
  for (size_t at = begin; at < end;) {
    // Blanks before the line's text are dropped.
    while (at < end && static_cast<unsigned char>(bytes[at]) <= 32 && !EndsLine(bytes[at])) ++at;
    char* line = bytes + at;
    while (at < end && !EndsLine(bytes[at])) ++at;
    // The line end becomes the text's end; a CR takes the LF after it.
    const bool crlf = at + 1 < end && bytes[at] == '\r' && bytes[at + 1] == '\n';
    bytes[at] = 0;
    at += crlf ? 2 : 1;

    Kind kind = OTHER;
    std::array<float, 3> xyz;
    if (StartsNoCase(line, "vertex")) {
      const char* p = line + 6;
      for (float& c : xyz) {
        if (p != nullptr) p = CImportSTL::ParseFloat(p, c);
      }
      kind = p != nullptr ? CORNER : BAD_CORNER;
    } else if (StartsNoCase(line, "solid")) {
      // "solid" alone or followed by a blank opens a solid; many writers
      // give a nameless solid the bare word.
      if (static_cast<unsigned char>(line[5]) <= 32) kind = SOLID;
    } else if (StartsNoCase(line, "facet normal")) {
      kind = FACET;
    } else if (StartsNoCase(line, "outer loop")) {
      kind = LOOP;
    } else if (StartsNoCase(line, "endloop")) {
      kind = ENDLOOP;
    } else if (StartsNoCase(line, "endfacet")) {
      kind = ENDFACET;
    } else if (StartsNoCase(line, "endsolid")) {
      kind = ENDSOLID;
    }
    CallOrThrowMemory([&] {
      piece.kinds.push_back(kind);
      if (kind == CORNER) piece.corners.push_back(xyz);
    });
  }
}
