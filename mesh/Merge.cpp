// The coincident-vertex merge: vertices with exactly the same coordinates
// become one; facets and ridges that collapse are deleted.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/Progress.h"
#include "mesh/ExactOrder.h"
#include "mesh/Facet.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"

void SortExact(std::vector<tagEXACT_POINT>& items) { SortExact(items, {}); }

bool SortExact(std::vector<tagEXACT_POINT>& items, const std::function<bool()>& cancelled) {
  const size_t n = items.size();
  // Each radix pass costs 2^16 counters, whatever n; a small array is
  // cheaper to sort by comparison into the same stable order.
  if (n < 2048) {
    std::stable_sort(items.begin(), items.end(), [](const tagEXACT_POINT& a, const tagEXACT_POINT& b) {
      return std::lexicographical_compare(a.key, a.key + 3, b.key, b.key + 3);
    });
    return true;
  }
  // Least-significant digit first, 16 bits at a time; the counts of all
  // six digits come from one pass, and passes over a digit that every key
  // shares are skipped.
  std::vector<tagEXACT_POINT> scratch(n);
  std::vector<uint32_t> counts(6 * 0x10000, 0);
  for (const tagEXACT_POINT& it : items)
    for (int pass = 0; pass < 6; ++pass) ++counts[pass * 0x10000 + ((it.key[2 - pass / 2] >> ((pass % 2) * 16)) & 0xFFFFu)];
  for (int pass = 0; pass < 6; ++pass) {
    if (cancelled && cancelled()) return false;
    const int k = 2 - pass / 2;
    const int shift = (pass % 2) * 16;
    auto digit = [&](const tagEXACT_POINT& it) { return (it.key[k] >> shift) & 0xFFFFu; };
    uint32_t* count = counts.data() + pass * 0x10000;
    if (count[digit(items[0])] == n) continue;
    uint32_t sum = 0;
    for (uint32_t d = 0; d < 0x10000; ++d) {
      const uint32_t here = count[d];
      count[d] = sum;
      sum += here;
    }
    for (const tagEXACT_POINT& it : items) scratch[count[digit(it)]++] = it;
    items.swap(scratch);
  }
  return true;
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
