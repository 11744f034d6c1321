#pragma once
// Long work done in pieces with the user's cancel (a progress's Cancel, or
// any other stop test) looked for between them, so that it is answered
// within a fraction of a millisecond's work however large the input.

#include <algorithm>
#include <cstddef>
#include <functional>

#include "base/Parallel.h"

// Calls body(begin, end) over [0, n) in pieces of at most `piece` items,
// asking `stop` (when given) after each; false once it answered true (the
// pieces after it are not done). A stop may also throw to end the work.
template <class Body>
bool InPieces(size_t n, size_t piece, const std::function<bool()>& stop, Body&& body) {
  piece = std::max<size_t>(piece, 1);
  for (size_t begin = 0; begin < n; begin += piece) {
    body(begin, std::min(n, begin + piece));
    if (stop && stop()) return false;
  }
  return true;
}

// Writes a zero on every page of the fresh memory [at, at + size) (fresh
// from the system, or not yet written: its contents do not matter), in
// pieces on the machine's cores, asking `stop` (when given) on the calling
// thread between them. The system supplies fresh pages only as they are
// first written, which for a large array may take far longer than the work
// that first writes it takes between two looks for the stop. False once
// the stop answered true; the pages left then come as they are used.
inline bool FaultInPages(void* at, size_t size, const std::function<bool()>& stop = {}) {
  // Sixteen pages a piece: a fresh page may take tens of microseconds to
  // come, on a virtual machine whose threads all ask for pages at once up
  // to milliseconds.
  constexpr size_t kPiece = size_t{1} << 16, kPage = 4096;
  if (at == nullptr || size == 0) return true;
  char* const bytes = static_cast<char*>(at);
  return ParallelFor(
      static_cast<int>((size + kPiece - 1) / kPiece), WorkerThreadCount(),
      [bytes, size](int k) {
        const size_t end = std::min(size, (static_cast<size_t>(k) + 1) * kPiece);
        for (size_t o = static_cast<size_t>(k) * kPiece; o < end; o += kPage) reinterpret_cast<volatile char*>(bytes)[o] = 0;
      },
      stop);
}
