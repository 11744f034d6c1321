#include "fileio/StlLines.h"

#include <algorithm>
#include <cstring>

#include <strings.h>

#include "base/Parallel.h"
#include "base/Pieces.h"
#include "fileio/ImportReader.h"
#include "fileio/Stl.h"
#include "platform/Exceptions.h"

namespace {

// A 0 byte is no line end: it belongs to the line it stands in, which is
// damaged by it, and it does not count as a line.
bool EndsLine(char c) { return c == '\n' || c == '\r'; }

bool StartsNoCase(const char* line, const char* word) { return strncasecmp(line, word, std::strlen(word)) == 0; }

// The kind of a line by its first word, case ignored. The first letter
// picks the words to try (every keyword's first letter is one of a pair,
// its capital and small form, in any locale).
CStlTextLines::Kind KindOf(const char* line) {
  switch (*line | 0x20) {
    case 'v':
      return StartsNoCase(line, "vertex") ? CStlTextLines::CORNER : CStlTextLines::OTHER;
    case 's':
      // "solid" alone or followed by a blank opens a solid; many writers
      // give a nameless solid the bare word.
      return StartsNoCase(line, "solid") && static_cast<unsigned char>(line[5]) <= 32 ? CStlTextLines::SOLID
                                                                                       : CStlTextLines::OTHER;
    case 'f':
      return StartsNoCase(line, "facet normal") ? CStlTextLines::FACET : CStlTextLines::OTHER;
    case 'o':
      return StartsNoCase(line, "outer loop") ? CStlTextLines::LOOP : CStlTextLines::OTHER;
    case 'e':
      if (StartsNoCase(line, "endloop")) return CStlTextLines::ENDLOOP;
      if (StartsNoCase(line, "endfacet")) return CStlTextLines::ENDFACET;
      if (StartsNoCase(line, "endsolid")) return CStlTextLines::ENDSOLID;
      return CStlTextLines::OTHER;
    default:
      return CStlTextLines::OTHER;
  }
}

}  // namespace

CStlTextLines::CStlTextLines(CImportReader& reader, CArchive& ar, std::function<bool(int64_t)> loaded,
                             size_t blockBytes, size_t pieceBytes)
    : m_reader(reader),
      m_ar(ar),
      m_loaded(std::move(loaded)),
      m_threads(WorkerThreadCount()),
      m_blockBytes(blockBytes > 0 ? blockBytes : kBlockBytes),
      m_pieceBytes(pieceBytes > 0 ? pieceBytes : kPieceBytes) {
  m_bytesStart = reader.m_bytesRead;
}

CStlTextLines::~CStlTextLines() { Stop(); }

void CStlTextLines::Stop() {
  if (!m_reading.IsStarted()) return;
  // What was read ahead, or failed to be, is of no more use.
  try {
    m_reading.Wait();
  } catch (...) {
  }
  m_ended = true;
}

bool CStlTextLines::AtEnd() {
  if (m_again) return false;
  for (;;) {
    while (m_piece < m_block.used && m_line >= m_block.pieces[m_piece].kinds.size()) {
      ++m_piece;
      m_line = m_corner = 0;
    }
    if (m_piece < m_block.used) return false;
    if (!Load()) return true;
  }
}

CStlTextLines::Kind CStlTextLines::Next() {
  if (m_again) {
    m_again = false;
    return m_lastKind;
  }
  AtEnd();
  tagPIECE& piece = m_block.pieces[m_piece];
  m_lastKind = static_cast<Kind>(piece.kinds[m_line++]);
  if (m_lastKind == CORNER) m_lastCorner = piece.corners[m_corner++];
  return m_lastKind;
}

int64_t CStlTextLines::Position() const {
  return m_block.start + static_cast<int64_t>(m_piece < m_block.used ? m_block.pieces[m_piece].end : m_block.bytes);
}

bool CStlTextLines::Load() {
  m_piece = m_line = m_corner = 0;
  m_block.used = 0;
  if (m_ended) return false;
  bool loaded;
  if (m_reading.IsStarted()) {
    if (!m_reading.Wait([this] { return Cancelled(); })) CImportReader::ThrowCancelled();
    loaded = m_aheadLoaded;
    if (loaded) std::swap(m_block, m_ahead);
  } else {
    // The first block, or blocks read in turn: the calling thread has
    // nothing else to do meanwhile.
    loaded = Prepare(m_block, m_threads);
  }
  if (!loaded) {
    m_ended = true;
    return false;
  }
  // A helper reads the next block (with others making records) while the
  // calling thread takes the lines of this one; a file that fits one
  // block needs none.
  if (m_threads > 1 && MoreToRead())
    m_reading.Start([this] { m_aheadLoaded = Prepare(m_ahead, m_threads - 1); });
  m_reported = m_block.start + static_cast<int64_t>(m_block.bytes);
  if (m_loaded && !m_loaded(m_reported)) CImportReader::ThrowCancelled();
  return true;
}

bool CStlTextLines::MoreToRead() const { return m_reader.m_bytesRead < m_reader.m_fileLength || m_have > m_cut; }

bool CStlTextLines::Cancelled() { return m_loaded && !m_loaded(m_reported); }

bool CStlTextLines::IsLineStart(size_t at) const {
  return at > 0 && EndsLine(m_bytes[at - 1]) && !(m_bytes[at - 1] == '\r' && m_bytes[at] == '\n');
}

bool CStlTextLines::Prepare(tagBLOCK& block, int threads) {
  // Read ahead by a helper, or by this thread when no helper took it:
  // only this thread looks for the user's cancel.
  const bool here = std::this_thread::get_id() == m_lineThread;
  const std::function<bool()> cancelled = here ? std::function<bool()>([this] { return Cancelled(); }) : nullptr;
  // The bytes after the last block move to the front.
  m_bytesStart += static_cast<int64_t>(m_cut);
  m_have -= m_cut;
  if (m_have > 0) std::memmove(m_bytes.data(), m_bytes.data() + m_cut, m_have);
  m_cut = 0;
  block.used = 0;
  // Read until the bytes hold a whole line, or the file ends.
  for (size_t searched = 1;;) {
    const int64_t left = m_reader.m_fileLength - m_reader.m_bytesRead;
    const size_t want = static_cast<size_t>(std::clamp<int64_t>(left, 0, static_cast<int64_t>(m_blockBytes)));
    CallOrThrowMemory([&] { m_bytes.resize(m_have + want + 1); });
    // On the calling thread in parts, between which the user's cancel is
    // looked for; on a helper at once.
    constexpr size_t kPart = size_t{1} << 20;
    if (!InPieces(want, here ? kPart : want, cancelled, [&](size_t begin, size_t end) {
          if (m_reader.Read(m_ar, m_bytes.data() + m_have + begin, end - begin) != end - begin) m_ar.ThrowEndOfFile();
        }))
      CImportReader::ThrowCancelled();
    const size_t before = m_have;
    m_have += want;
    m_bytes[m_have] = 0;
    if (m_reader.m_bytesRead >= m_reader.m_fileLength) {
      m_cut = m_have;
      break;
    }
    // The last line start: a CR at the end of what was read may have its
    // LF in what follows, so the search ends before it; it starts where
    // the last one ended.
    for (size_t at = m_have - 1; at >= std::max(before, searched) && m_cut == 0; --at) {
      if (IsLineStart(at)) m_cut = at;
    }
    if (m_cut > 0) break;
    searched = std::max<size_t>(m_have, 1);
  }
  if (m_cut == 0) return false;
  block.start = m_bytesStart;
  block.bytes = m_cut;

  // Pieces of about m_pieceBytes, each ending after a line.
  for (size_t begin = 0; begin < m_cut; ++block.used) {
    size_t end = std::min(begin + m_pieceBytes, m_cut);
    while (end < m_cut && !IsLineStart(end)) ++end;
    if (block.used == block.pieces.size()) CallOrThrowMemory([&] { block.pieces.emplace_back(); });
    block.pieces[block.used].end = end;
    begin = end;
  }
  const bool made = ParallelFor(
      static_cast<int>(block.used), threads,
      [&](int at) {
        const size_t q = static_cast<size_t>(at);
        MakeRecords(q == 0 ? 0 : block.pieces[q - 1].end, block.pieces[q]);
      },
      cancelled);
  if (!made) CImportReader::ThrowCancelled();
  return true;
}

void CStlTextLines::MakeRecords(size_t begin, tagPIECE& piece) {
  char* bytes = m_bytes.data();
  const size_t end = piece.end;
  // Filled as local arrays: the pieces' records share cache lines.
  std::vector<uint8_t> kinds = std::move(piece.kinds);
  std::vector<std::array<float, 3>> corners = std::move(piece.corners);
  kinds.clear();
  corners.clear();
  CallOrThrowMemory([&] { kinds.reserve((end - begin) / 16); });
  for (size_t at = begin; at < end;) {
    // Blanks before the line's text are dropped.
    while (at < end && static_cast<unsigned char>(bytes[at]) <= 32 && !EndsLine(bytes[at])) ++at;
    char* line = bytes + at;
    while (at < end && !EndsLine(bytes[at])) ++at;
    // The line end becomes the text's end; a CR takes the LF after it.
    const bool crlf = at + 1 < end && bytes[at] == '\r' && bytes[at + 1] == '\n';
    bytes[at] = 0;
    at += crlf ? 2 : 1;

    Kind kind = KindOf(line);
    std::array<float, 3> xyz;
    if (kind == CORNER) {
      const char* p = line + 6;
      for (float& c : xyz) {
        if (p != nullptr) p = CImportSTL::ParseFloat(p, c);
      }
      if (p == nullptr) kind = BAD_CORNER;
    }
    CallOrThrowMemory([&] {
      kinds.push_back(kind);
      if (kind == CORNER) corners.push_back(xyz);
    });
  }
  piece.kinds = std::move(kinds);
  piece.corners = std::move(corners);
}
