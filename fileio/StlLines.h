#pragma once
// The lines of a text STL, read block by block and made into line records
// on the worker threads: what keyword a line begins with and, for a corner
// line, its three numbers. The reader's rules then run over the records in
// order on one thread, so what it makes of a file does not depend on the
// number of threads.
//
// Lines are those of CImportReader::ReadLine: leading blanks dropped; LF, a
// 0 byte, CR LF or CR alone end a line; bytes after the last line end are
// one more line. A block holds whole lines only (a line longer than a block
// makes its block longer), so memory stays bounded by the block size and
// the longest line.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class CArchive;
class CImportReader;

class CStlTextLines {
 public:
  enum Kind : uint8_t {
    OTHER,
    SOLID,        // "solid" alone or followed by a blank
    FACET,        // "facet normal"
    LOOP,         // "outer loop"
    CORNER,       // "vertex" with three numbers the reader knows
    BAD_CORNER,   // "vertex" without them
    ENDLOOP,
    ENDFACET,
    ENDSOLID,
  };

  // Bytes of the file read at a time.
  static constexpr size_t kBlockBytes = size_t{4} << 20;
  // Bytes of a block one thread makes records of at a time.
  static constexpr size_t kPieceBytes = size_t{256} << 10;

  // Reads from the reader's current position to the end of its file.
  // `loaded` is called after each block has been made into records, with
  // the file position reached; it returns false to stop (the user's
  // cancel), which throws the reader's cancel.
  CStlTextLines(CImportReader& reader, CArchive& ar, std::function<bool(int64_t)> loaded, size_t blockBytes = kBlockBytes,
                size_t pieceBytes = kPieceBytes);

  // Whether every line has been taken.
  bool AtEnd();
  // The next line; not at the end.
  Kind Next();
  // The numbers of the CORNER line Next gave last.
  const std::array<float, 3>& Corner() const { return m_lastCorner; }
  // Gives back the line Next gave last, which it gives again.
  void GiveBack() { m_again = true; }
  // The file position up to which lines have been taken, about.
  int64_t Position() const;

 private:
  struct tagPIECE {
    size_t end = 0;  // its end in the block
    std::vector<uint8_t> kinds;
    std::vector<std::array<float, 3>> corners;
  };
  // Reads and makes records of the next block; false at the end of the file.
  bool Load();
  // Where the block may be cut: after a line end, not between CR and LF.
  bool IsLineStart(size_t at) const;
  void MakeRecords(size_t begin, tagPIECE& piece);

  CImportReader& m_reader;
  CArchive& m_ar;
  std::function<bool(int64_t)> m_loaded;
  size_t m_blockBytes, m_pieceBytes;

  std::vector<char> m_bytes;   // the block, then a 0 byte
  size_t m_have = 0;           // bytes held (the block and the start of the next)
  size_t m_cut = 0;            // where the block ends
  int64_t m_blockStart = 0;    // file position of m_bytes[0]
  std::vector<tagPIECE> m_pieces;  // the first m_used are the block's
  size_t m_used = 0;
  size_t m_piece = 0, m_line = 0, m_corner = 0;  // the next line
  bool m_again = false;
  Kind m_lastKind = OTHER;
  std::array<float, 3> m_lastCorner{};
};
