#pragma once
// The lines of a text STL, read block by block and made into line records
// on the worker threads: what keyword a line begins with and, for a corner
// line, its three numbers. The reader's rules then run over the records in
// order on one thread, so what it makes of a file does not depend on the
// number of threads.
//
// Lines: leading blanks dropped; LF, CR LF or CR alone end a line (a 0
// byte does not: it stays in its line, whose text ends there); bytes after
// the last line end are one more line. A block holds whole lines only (a line longer than a block
// makes its block longer), so memory stays bounded by the block size and
// the longest line.

#include <array>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "base/Parallel.h"
#include "fileio/FaceSoup.h"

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

  // Bytes of the file read at a time: a block takes a few milliseconds of
  // one core's work, and as much memory on any number of threads.
  static constexpr size_t kBlockBytes = size_t{4} << 20;
  // Bytes of a block one thread makes records of at a time.
  static constexpr size_t kPieceBytes = size_t{256} << 10;

  // Reads from the reader's current position to the end of its file. With
  // more than one worker thread, the next block is read and made into
  // records while the lines of this one are taken; the archive is not to
  // be used otherwise until Stop. `loaded` is called (on the calling
  // thread) as each block's lines come to be taken, with the file position
  // reached, and every few milliseconds while a block is read and made
  // into records or waited for; it returns false to stop (the user's
  // cancel), which throws the reader's cancel. The sizes (0: the
  // defaults) change nothing but the speed.
  CStlTextLines(CImportReader& reader, CArchive& ar, std::function<bool(int64_t)> loaded, size_t blockBytes = 0,
                size_t pieceBytes = 0);
  ~CStlTextLines();
  CStlTextLines(const CStlTextLines&) = delete;
  CStlTextLines& operator=(const CStlTextLines&) = delete;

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
  // Waits for the reading ahead to end; the archive is free again.
  void Stop();

 private:
  struct tagPIECE {
    size_t end = 0;  // its end in the block
    std::vector<uint8_t> kinds;
    std::vector<std::array<float, 3>> corners;
  };
  // A block's lines as records; the piece arrays are kept from block to
  // block.
  struct tagBLOCK {
    int64_t start = 0;  // file position of its first byte
    size_t bytes = 0;
    std::vector<tagPIECE> pieces;  // the first `used` are the block's
    size_t used = 0;
  };
  // Takes the next block's lines; false at the end of the file.
  bool Load();
  // Reads the next block and makes its records; false at the end of the
  // file. On the thread that reads the lines it asks `loaded` as it goes.
  bool Prepare(tagBLOCK& block, int threads);
  // Whether the file has bytes not yet in a block.
  bool MoreToRead() const;
  // Asks `loaded` whether to go on, at the position last reported.
  bool Cancelled();
  // Where the bytes may be cut: after a line end, not between CR and LF.
  bool IsLineStart(size_t at) const;
  void MakeRecords(size_t begin, tagPIECE& piece);

  CImportReader& m_reader;
  CArchive& m_ar;
  std::function<bool(int64_t)> m_loaded;
  int m_threads;
  size_t m_blockBytes, m_pieceBytes;

  // What Prepare works on: the bytes read, the start of the next block first.
  std::vector<char, CFillLaterAllocator<char>> m_bytes;  // then a 0 byte
  size_t m_have = 0;         // bytes held
  size_t m_cut = 0;          // where the block last prepared ends
  int64_t m_bytesStart = 0;  // file position of m_bytes[0]

  tagBLOCK m_block;  // whose lines are being taken
  tagBLOCK m_ahead;  // the next, read ahead
  CParallelTask m_reading;  // the reading of m_ahead
  bool m_aheadLoaded = false;  // what it gave
  int64_t m_reported = 0;      // the position `loaded` was last given
  std::thread::id m_lineThread = std::this_thread::get_id();  // the one that takes the lines
  bool m_ended = false;
  size_t m_piece = 0, m_line = 0, m_corner = 0;  // the next line
  bool m_again = false;
  Kind m_lastKind = OTHER;
  std::array<float, 3> m_lastCorner{};
};
