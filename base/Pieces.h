#pragma once
// Long work done in pieces with the user's cancel (a progress's Cancel, or
// any other stop test) looked for between them, so that it is answered
// within a fraction of a millisecond's work however large the input; and
// long work with no progress of its own, item by item, that keeps the
// window of the progress it runs under alive.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <ranges>
#include <type_traits>
#include <utility>

#include "base/Parallel.h"
#include "base/Progress.h"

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

// `each` for work below an operation that knows nothing of its progress
// (records read or written, entities freed, lists rebuilt): every call
// also lets the innermost running progress keep its window alive (at most
// every CProgress::kPollMs), leaving the user's cancel to the progress's
// owner. Made while an exception unwinds (the work of a destructor), it
// keeps nothing alive: no input is taken in the middle of a failure.
template <class Each>
auto KeepingAlive(Each&& each) {
  return [each = std::forward<Each>(each), alive = std::uncaught_exceptions() == 0](auto&&... item) mutable {
    if constexpr (std::is_void_v<decltype(each(std::forward<decltype(item)>(item)...))>) {
      each(std::forward<decltype(item)>(item)...);
      if (alive) CProgress::KeepRunningAlive();
    } else {
      auto result = each(std::forward<decltype(item)>(item)...);
      if (alive) CProgress::KeepRunningAlive();
      return result;
    }
  };
}

// body(item) for each item of `items`, keeping the window alive as
// KeepingAlive does.
template <std::ranges::range Items, class Body>
void ForEachKeepingAlive(Items&& items, Body&& body) {
  auto each = KeepingAlive(std::forward<Body>(body));
  for (auto&& item : items) each(item);
}

// body(i) for each i in [0, n), keeping the window alive as KeepingAlive
// does.
template <std::integral N, class Body>
void ForEachKeepingAlive(N n, Body&& body) {
  auto each = KeepingAlive(std::forward<Body>(body));
  for (N i = 0; i < n; ++i) each(i);
}
