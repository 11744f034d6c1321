// The coincident-vertex merge: vertices with exactly the same coordinates
// become one; facets and ridges that collapse are deleted.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/Progress.h"
#include "mesh/Facet.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"

namespace {

// Maps a float to an unsigned key with the same order: -0 and +0 map alike
// and every NaN maps above +infinity, so equal points are adjacent after
// sorting by the keys even where a tolerance sort would interleave them.
constexpr uint32_t kNaNKey = 0xFFFFFFFFu;

inline uint32_t OrderKey(float f) {
  if (f != f) return kNaNKey;
  if (f == 0.0f) f = 0.0f;
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
}

struct SortItem {
  uint32_t key[3];  // x, y, z
  uint32_t pos;     // position in the vertex array
};

// Exactly equal coordinates; a NaN equals nothing.
inline bool SamePoint(const SortItem& a, const SortItem& b) {
  for (int k = 0; k < 3; ++k) {
    if (a.key[k] != b.key[k] || a.key[k] == kNaNKey) return false;
  }
  return true;
}

// Stable least-significant-digit radix sort on (x, y, z) in 16-bit digits;
// equal points keep their array order. Passes over a digit that every key
// shares are skipped.
std::vector<SortItem> ExactOrder(const CVertexPtrArray& vertices) {
  const size_t n = static_cast<size_t>(vertices.GetSize());
  std::vector<SortItem> items(n);
  for (size_t i = 0; i < n; ++i) {
    const CVertex* v = vertices[static_cast<int>(i)];
    items[i] = {{OrderKey(v->x), OrderKey(v->y), OrderKey(v->z)}, static_cast<uint32_t>(i)};
  }
  // Each radix pass costs 2^16 counters, whatever n; a small array is
  // cheaper to sort by comparison into the same stable order.
  if (n < 2048) {
    std::stable_sort(items.begin(), items.end(), [](const SortItem& a, const SortItem& b) {
      return std::lexicographical_compare(a.key, a.key + 3, b.key, b.key + 3);
    });
    return items;
  }
  std::vector<SortItem> scratch(n);
  std::vector<uint32_t> count(0x10000);
  for (int pass = 0; pass < 6; ++pass) {
    const int k = 2 - pass / 2;
    const int shift = (pass % 2) * 16;
    auto digit = [&](const SortItem& it) { return (it.key[k] >> shift) & 0xFFFFu; };
    std::fill(count.begin(), count.end(), 0u);
    for (const SortItem& it : items) ++count[digit(it)];
    if (count[digit(items[0])] == n) continue;
    uint32_t sum = 0;
    for (uint32_t& c : count) {
      uint32_t here = c;
      c = sum;
      sum += here;
    }
    for (const SortItem& it : items) scratch[count[digit(it)]++] = it;
    items.swap(scratch);
  }
  return items;
}

}  // namespace

void CVertexPtrArray::MergeCoincidentVertices(CFacetPtrArray& facets, CRidgePtrArray& ridges, CProgress* progress,
                                              BOOL deleteMerged) {
  const int n = GetSize();
  if (n == 0) return;
  try {
    const std::vector<SortItem> order = ExactOrder(*this);
    CVertexPtrArray kept;
    kept.Reserve(n);
    std::vector<CVertex*> merged;
    CFacetPtrArray removedFacets;
    CRidgePtrArray removedRidges;

    if (progress != nullptr) progress->SetRange(0, 100, 1, n, TRUE);
    // VF_REMOVED marks the merged vertices, so that a pointer listed twice
    // is never collapsed twice (or into itself).
    SetRemovedFlag(FALSE);
    const SortItem* keepItem = nullptr;
    CVertex* keep = nullptr;
    for (int i = 0; i < n; ++i) {
      const SortItem& it = order[static_cast<size_t>(i)];
      if (progress != nullptr && (i == 0 || it.key[0] != order[static_cast<size_t>(i) - 1].key[0]) &&
          !progress->SetPos(i)) {
        return;  // cancelled: the collapses made so far stay
      }
      CVertex* v = GetAt(static_cast<int>(it.pos));
      if (v == keep || (v->flags & VF_REMOVED) != 0) continue;
      if (keep != nullptr && SamePoint(*keepItem, it)) {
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
