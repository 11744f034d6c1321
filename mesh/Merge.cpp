// The coincident-vertex merge: vertices with exactly the same coordinates
// become one; facets and ridges that collapse are deleted.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "base/Parallel.h"
#include "base/Pieces.h"
#include "base/Progress.h"
#include "mesh/ExactOrder.h"
#include "mesh/Facet.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"

namespace {

bool ExactLess(const tagEXACT_POINT& a, const tagEXACT_POINT& b) {
  return std::lexicographical_compare(a.key, a.key + 3, b.key, b.key + 3);
}

// Digit `pass` of a key, least significant first: 16 bits of z, of y, of x.
inline uint32_t ExactDigit(const tagEXACT_POINT& it, int pass) {
  return (it.key[2 - pass / 2] >> ((pass % 2) * 16)) & 0xFFFFu;
}

// Items gone through between two looks at `cancelled`: well under a
// millisecond of one core's work (in memory already there).
constexpr size_t kPollItems = size_t{1} << 15;

// Calls body(begin, end) over [0, n) in pieces of kPollItems, asking
// `cancelled` (when given) after each; false once it answered true.
template <class Body>
bool InPolledPieces(size_t n, const std::function<bool()>& cancelled, Body body) {
  return InPieces(n, kPollItems, cancelled, body);
}

// Sorts items[0, n) stably by the lowest `passes` digits, least
// significant first, through scratch[0, n); the result ends in items, or
// in scratch with `endInScratch`. FALSE when `cancelled` answered TRUE
// (items then hold no particular order).
bool SortDigits(tagEXACT_POINT* items, tagEXACT_POINT* scratch, size_t n, int passes,
                const std::function<bool()>& cancelled = {}, bool endInScratch = false) {
  std::vector<uint32_t> counts(static_cast<size_t>(passes) * 0x10000, 0);
  const bool counted = InPolledPieces(n, cancelled, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i)
      for (int pass = 0; pass < passes; ++pass) ++counts[pass * 0x10000 + ExactDigit(items[i], pass)];
  });
  if (!counted) return false;
  tagEXACT_POINT* from = items;
  tagEXACT_POINT* to = scratch;
  for (int pass = 0; pass < passes; ++pass) {
    uint32_t* count = counts.data() + pass * 0x10000;
    // A digit every key shares leaves the order as it is.
    if (count[ExactDigit(from[0], pass)] == n) continue;
    uint32_t sum = 0;
    for (uint32_t d = 0; d < 0x10000; ++d) {
      const uint32_t here = count[d];
      count[d] = sum;
      sum += here;
    }
    const bool moved = InPolledPieces(n, cancelled, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) to[count[ExactDigit(from[i], pass)]++] = from[i];
    });
    if (!moved) return false;
    std::swap(from, to);
  }
  tagEXACT_POINT* const result = endInScratch ? scratch : items;
  if (from != result) return InPolledPieces(n, cancelled, [&](size_t begin, size_t end) { std::copy(from + begin, from + end, result + begin); });
  return true;
}

// Each radix pass costs 2^16 counters, whatever n; a small array is cheaper
// to sort by comparison into the same stable order.
constexpr size_t kRadixFrom = 2048;
// Below this the threads cost more than they save.
constexpr size_t kThreadsFrom = size_t{1} << 16;

}  // namespace

void SortExact(std::vector<tagEXACT_POINT>& items) {
  // Without a cancel only the program's end cuts the sort short (the calls
  // within then throw already); the items are not sorted then.
  if (!SortExact(items, {})) throw CParallelExit();
}

bool SortExact(std::vector<tagEXACT_POINT>& items, const std::function<bool()>& cancelled) {
  const size_t n = items.size();
  if (n < kRadixFrom) {
    std::stable_sort(items.begin(), items.end(), ExactLess);
    return true;
  }
  // Not zeroed: every item is written before it is read. Its pages are
  // faulted in first, between looks at `cancelled`: a pass that scatters
  // a piece of items over fresh pages would fault in thousands of them
  // before the next look.
  std::unique_ptr<tagEXACT_POINT[]> scratch(new tagEXACT_POINT[n]);
  if (!FaultInPages(scratch.get(), n * sizeof(tagEXACT_POINT), cancelled)) return false;
  const int threads = n >= kThreadsFrom ? WorkerThreadCount() : 1;
  if (threads > 1) {
    // The most significant digit first, into runs that the threads then
    // sort each on its own by the other five digits, back into items. The
    // order is the one stable order of the keys, however the runs are
    // shared out.
    std::vector<uint32_t> begin(0x10001, 0);
    if (!InPolledPieces(n, cancelled, [&](size_t from, size_t to) {
          for (size_t i = from; i < to; ++i) ++begin[ExactDigit(items[i], 5) + 1];
        }))
      return false;
    uint32_t largest = 0;
    for (uint32_t d = 0; d < 0x10000; ++d) largest = std::max(largest, begin[d + 1]);
    if (largest < n) {
      for (uint32_t d = 0; d < 0x10000; ++d) begin[d + 1] += begin[d];
      std::vector<uint32_t> fill(begin.begin(), begin.end() - 1);
      if (!InPolledPieces(n, cancelled, [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) scratch[fill[ExactDigit(items[i], 5)]++] = items[i];
          }))
        return false;
      std::vector<uint32_t> runs;  // digits with more than one item, the longest first
      for (uint32_t d = 0; d < 0x10000; ++d) {
        if (begin[d + 1] - begin[d] > 1) {
          runs.push_back(d);
        } else if (begin[d + 1] > begin[d]) {
          items[begin[d]] = scratch[begin[d]];
        }
      }
      std::stable_sort(runs.begin(), runs.end(),
                       [&](uint32_t a, uint32_t b) { return begin[a + 1] - begin[a] > begin[b + 1] - begin[b]; });
      // The calling thread looks at `cancelled` also within a long run it
      // sorts itself.
      const std::thread::id caller = std::this_thread::get_id();
      std::atomic<bool> stopped{false};
      const std::function<bool()> here = [&] {
        if (!cancelled || std::this_thread::get_id() != caller) return stopped.load(std::memory_order_relaxed);
        if (cancelled()) stopped = true;
        return stopped.load();
      };
      const bool sorted = ParallelFor(
          static_cast<int>(runs.size()), threads,
          [&](int r) {
            const uint32_t d = runs[static_cast<size_t>(r)];
            tagEXACT_POINT* run = scratch.get() + begin[d];
            tagEXACT_POINT* out = items.data() + begin[d];
            const size_t length = begin[d + 1] - begin[d];
            if (length < kRadixFrom) {
              std::stable_sort(run, run + length, ExactLess);
              std::copy(run, run + length, out);
            } else {
              SortDigits(run, out, length, 5, here, true);
            }
          },
          cancelled ? here : std::function<bool()>());
      return sorted && !stopped;
    }
  }
  return SortDigits(items.data(), scratch.get(), n, 6, cancelled);
}

namespace {

std::vector<tagEXACT_POINT> ExactOrder(const CVertexPtrArray& vertices) {
  const size_t n = static_cast<size_t>(vertices.GetSize());
  std::vector<tagEXACT_POINT> items(n);
  for (size_t i = 0; i < n; ++i) items[i] = ExactPoint(vertices[static_cast<int>(i)]->GetPosition(), static_cast<uint32_t>(i));
  SortExact(items);
  return items;
}

}  // namespace

void CVertexPtrArray::MergeCoincidentVertices(CFacetPtrArray& facets, CRidgePtrArray& ridges, CProgress* progress,
                                              BOOL deleteMerged) {
  const int n = GetSize();
  if (n == 0) return;
  try {
    const std::vector<tagEXACT_POINT> order = ExactOrder(*this);
    CVertexPtrArray kept;
    kept.Reserve(n);
    std::vector<CVertex*> merged;
    CFacetPtrArray removedFacets;
    CRidgePtrArray removedRidges;

    if (progress != nullptr) progress->SetRange(0, 100, 1, n, TRUE);
    // VF_REMOVED marks the merged vertices, so that a pointer listed twice
    // is never collapsed twice (or into itself).
    SetRemovedFlag(FALSE);
    const tagEXACT_POINT* keepItem = nullptr;
    CVertex* keep = nullptr;
    for (int i = 0; i < n; ++i) {
      const tagEXACT_POINT& it = order[static_cast<size_t>(i)];
      if (progress != nullptr && (i == 0 || it.key[0] != order[static_cast<size_t>(i) - 1].key[0]) &&
          !progress->SetPos(i)) {
        return;  // cancelled: the collapses made so far stay
      }
      CVertex* v = GetAt(static_cast<int>(it.pos));
      if (v == keep || (v->flags & VF_REMOVED) != 0) continue;
      if (keep != nullptr && IsSameExactPoint(*keepItem, it)) {
        v->CollapseInto(keep, removedFacets, removedRidges);
        v->flags |= VF_REMOVED;
        merged.push_back(v);
      } else {
        keep = v;
        keepItem = &it;
        kept.Add(v);
      }
    }

    // Collapsed facets and ridges go first: deleting a facet unlinks it from
    // its corners, which must still exist.
    if (!removedFacets.IsEmpty()) {
      for (CFacet* f : facets) f->flags &= ~FF_MARKED;
      for (CFacet* f : removedFacets) f->flags |= FF_MARKED;
      facets.DeleteMarked();
    }
    if (!removedRidges.IsEmpty()) {
      ridges.SetMark(0);
      removedRidges.SetMark(1);
      ridges.DeleteMarked();
    }
    Swap(kept);
    if (deleteMerged) {
      for (CVertex* v : merged) CVertex::Delete(v);
    }
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
}
