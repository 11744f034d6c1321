#include "mesh/Vertex.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

#include "base/Pieces.h"
#include "mesh/Facet.h"
#include "mesh/Ridge.h"
#include "platform/Archive.h"

namespace {
std::atomic<uint64_t> g_selectionEpoch{1};
}  // namespace

uint64_t CVertex::GetSelectionEpoch() { return g_selectionEpoch.load(std::memory_order_relaxed); }

void CVertex::NoteSelectionChange() { g_selectionEpoch.fetch_add(1, std::memory_order_relaxed); }

CVertex::~CVertex() {
  delete ridges;
  ridges = nullptr;
}

CVertex* CVertex::New() { return Pool().New(); }

CVertex* CVertex::NewAt(const TVECTOR& p) {
  CVertex* v = New();
  v->x = p.x;
  v->y = p.y;
  v->z = p.z;
  return v;
}

CVertex* CVertex::NewCopy(const CVertex* src) {
  CVertex* v = NewAt(src->GetPosition());
  v->index = src->index;
  return v;
}

void CVertex::Delete(CVertex* v) {
  if (v != nullptr && v->IsSelected()) NoteSelectionChange();
  Pool().Delete(v);
}

void CVertex::RemoveFacet(CFacet* f) {
  if (f == nullptr) {
    facets.RemoveAll();
  } else {
    facets.Remove(f);
  }
}

void CVertex::AddRidge(CRidge* r) {
  if (ridges == nullptr) ridges = Allocate<RidgeList>().release();
  ridges->AddUnique(r);
}

void CVertex::RemoveRidge(CRidge* r) {
  if (ridges == nullptr) return;
  if (r == nullptr) {
    ridges->RemoveAll();
  } else {
    ridges->Remove(r);
  }
  if (ridges->IsEmpty()) {
    delete ridges;
    ridges = nullptr;
  }
}

CRidge* CVertex::FindRidge(const CVertex* other) const {
  if (ridges == nullptr) return nullptr;
  for (CRidge* r : *ridges) {
    // Every ridge of the list ends here, so asking for this vertex itself
    // must not match all of them: only a ridge from here to here does.
    if (other == this ? (r->start == this && r->end == this) : r->HasEnd(other)) return r;
  }
  return nullptr;
}

CVertex* CVertex::GetRidgeOtherEnd(int i) const {
  const CRidge* r = GetRidge(i);
  if (r->start != this) return r->start;
  if (r->end != this) return r->end;
  return nullptr;
}

void CVertex::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << index << flags << x << y << z;
  } else {
    ar >> index >> flags >> x >> y >> z;
    if (IsSelected()) NoteSelectionChange();
  }
}

float CVertex::GetNormalAngle(const tagTMATRIX& m, const TVECTOR& direction) const {
  TVECTOR d = m.TransformVector(direction);
  if (d.IsZero()) return 0;
  d.Normalize();
  TVECTOR sum;
  for (CFacet* f : facets) {
    TVECTOR n;
    f->GetTransformedNormal(n);
    sum += n;
  }
  sum.Normalize();
  return sum.Angle(d);
}

// --- Coincident-vertex merge: the rewiring of one vertex ------------------

void CVertex::CollapseInto(CVertex* target, CFacetPtrArray& removedFacets, CRidgePtrArray& removedRidges) {
  // 1. The side between the two vanishes with every facet on it.
  if (CRidge* shared = FindRidge(target); shared != nullptr && target != this) {
    while (shared->GetFacetCount() > 0) {
      CFacet* f = shared->GetFacet(0);
      removedFacets.Add(f);
      f->Unlink();
      shared->RemoveFacet(f);  // Unlink has normally done it already
    }
    shared->Detach();
    removedRidges.Add(shared);
  }
  // 2. The remaining facets take target as their corner. A triangle that
  // has target already vanishes too: without ridges (or off them) step 1
  // cannot see it, and it would keep target twice. A quad just drops the
  // repeat (SetVertex).
  const int firstCollapsed = removedFacets.GetSize();
  for (CFacet* f : facets) {
    if (f->GetCount() == 3 && target != this && f->HasVertex(target)) {
      removedFacets.Add(f);
      continue;
    }
    for (int i = 0; i < f->GetCount(); ++i) {
      if (f->GetVertex(i) == this) {
        f->SetVertex(i, target);
        break;
      }
    }
  }
  for (int k = firstCollapsed; k < removedFacets.GetSize(); ++k) removedFacets[k]->Unlink();
  facets.RemoveAll();
  // 3. The ridges end at target instead.
  if (ridges != nullptr) {
    for (CRidge* r : *ridges) {
      if (r->start == this) {
        r->start = target;
      } else if (r->end == this) {
        r->end = target;
      }
      target->AddRidge(r);
    }
    delete ridges;
    ridges = nullptr;
  }
  // 4. Ridges of target that now join the same two vertices become one.
  if (target->ridges == nullptr) return;
  for (int i = 0; target->ridges != nullptr && i < target->ridges->GetSize(); ++i) {
    CRidge* keep = (*target->ridges)[i];
    for (int j = i + 1; target->ridges != nullptr && j < target->ridges->GetSize();) {
      CRidge* dup = (*target->ridges)[j];
      if (!dup->HasEnds(keep->start, keep->end)) {
        ++j;
        continue;
      }
      removedRidges.Add(dup);
      while (dup->GetFacetCount() > 0) {
        CFacet* f = dup->GetFacet(0);
        keep->AddFacet(f);
        f->RemoveRidge(dup);
        f->AddRidge(keep);
        dup->RemoveFacetAt(0);
      }
      dup->Detach();  // leaves target's list, so j now names the next one
    }
  }
}

// --- Arrays --------------------------------------------------------------


void CVertexPtrArray::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(GetSize());
    ForEachKeepingAlive(*this, [&](CVertex* v) { v->Serialize(ar); });
    return;
  }
  const int32_t n = ar.ReadCount(20);
  RemoveAll();
  Reserve(n);
  ForEachKeepingAlive(n, [&](int32_t) {
    // Appended before reading, so that a failed read leaves nothing behind
    // that the owner's DeleteAll would miss.
    CVertex* v = CVertex::New();
    Add(v);
    v->Serialize(ar);
  });
}

CVertex* CVertexPtrArray::AddNewVertex(const TVECTOR& p) {
  CVertex* v = CVertex::NewAt(p);
  try {
    Add(v);
  } catch (...) {
    CVertex::Delete(v);
    throw;
  }
  return v;
}

void CVertexPtrArray::CopyVertices(const CVertexPtrArray& source) {
  SetSize(source.GetSize());
  for (int i = 0; i < source.GetSize(); ++i) {
    try {
      SetAt(i, CVertex::NewCopy(source[i]));
    } catch (...) {
      SetSize(i);
      throw;
    }
  }
}

void CVertexPtrArray::SelectAll(BOOL on) {
  for (CVertex* v : *this) v->SetSelectedFlag(on);
  CVertex::NoteSelectionChange();
}

void CVertexPtrArray::SetRemovedFlag(BOOL on) {
  for (CVertex* v : *this) {
    if (on) {
      v->flags |= VF_REMOVED;
    } else {
      v->flags &= ~VF_REMOVED;
    }
  }
}

void CVertexPtrArray::ClearRidgeLists() {
  ForEachKeepingAlive(*this, [](CVertex* v) { v->RemoveRidge(nullptr); });
}

void CVertexPtrArray::Renumber(int from, int to) {
  int first = from > 0 ? from - 1 : 0;
  int last = to < 0 ? GetSize() - 1 : std::min(to, GetSize() - 1);
  for (int i = first; i <= last; ++i) GetAt(i)->index = i;
}

void CVertexPtrArray::MoveElement(int from, int to) {
  if (from == to) return;
  CVertex* v = GetAt(from);
  CVertex** d = GetData();
  if (from < to) {
    std::move(d + from + 1, d + to + 1, d + from);
  } else {
    std::move_backward(d + to, d + from, d + from + 1);
  }
  d[to] = v;
}

BOOL CVertexPtrArray::GetBoundingBox(TVECTOR& min, TVECTOR& max, BOOL fresh) const {
  bool any = false;
  TVECTOR lo = min, hi = max;
  for (const CVertex* v : *this) {
    if (v->GetFacetCount() == 0) continue;
    if (!any && fresh) {
      lo = hi = v->GetPosition();
    } else {
      lo = {std::min(lo.x, v->x), std::min(lo.y, v->y), std::min(lo.z, v->z)};
      hi = {std::max(hi.x, v->x), std::max(hi.y, v->y), std::max(hi.z, v->z)};
    }
    any = true;
  }
  if (!any) return FALSE;
  min = lo;
  max = hi;
  return TRUE;
}

void CVertexPtrArray::RemoveRepeatedX() {
  if (GetSize() < 2) return;
  CVertex* kept = GetAt(0);
  int w = 1;
  for (int i = 1; i < GetSize(); ++i) {
    CVertex* v = GetAt(i);
    if (v->x == kept->x) {
      CVertex::Delete(v);
    } else {
      kept = v;
      SetAt(w++, v);
    }
  }
  SetSize(w);
}

void CVertexPtrArray::RemoveRepeatedPointers() {
  if (GetSize() < 2) return;
  int w = 1;
  for (int i = 1; i < GetSize(); ++i) {
    if (GetAt(i) != GetAt(w - 1)) SetAt(w++, GetAt(i));
  }
  SetSize(w);
}

// --- Tolerance quicksort ---------------------------------------------------

namespace {

// a exceeds b by more than the tolerance.
inline bool ExceedsTol(float a, float b) {
  double d = static_cast<double>(a) - static_cast<double>(b);
  return d > 0 && IsBeyondTol(d);
}

// Heapsort of the n entries from a, `precedes` telling whether one entry
// goes before another: the quicksort's way out of ranges that keep
// splitting badly.
template <class Precedes>
void HeapSort(CVertex** a, int n, Precedes precedes) {
  auto siftDown = [&](int i, int size) {
    for (;;) {
      int child = 2 * i + 1;
      if (child >= size) return;
      if (child + 1 < size && precedes(a[child], a[child + 1])) ++child;
      if (!precedes(a[i], a[child])) return;
      std::swap(a[i], a[child]);
      i = child;
    }
  };
  for (int i = n / 2 - 1; i >= 0; --i) siftDown(i, n);
  for (int end = n - 1; end > 0; --end) {
    std::swap(a[0], a[end]);
    siftDown(0, end);
  }
}

// An explicit stack of index ranges and one heap block; keys within the
// tolerance of each other may end up in either order. When the stack cannot
// be allocated the array is left as it is. A range nested deeper than four
// times the logarithm of n is heapsorted, so that no input (a sorted row
// with its smallest key last splits off one key per pass) takes quadratic
// time; ordinary data never goes that deep.
template <class KeyOf>
void ToleranceSort(CVertex** a, int n, KeyOf key, bool ascending) {
  if (n < 2) return;
  struct Range {
    int low, high, depth;
  };
  int depthLimit = 0;
  for (int m = n; m > 1; m >>= 1) depthLimit += 4;
  // Every range on the stack is strictly smaller than the one below it, so
  // n + 1 entries always suffice.
  const size_t capacity = static_cast<size_t>(n) + 1;
  auto* stack = static_cast<Range*>(std::malloc(capacity * sizeof(Range)));
  if (stack == nullptr) return;
  auto before = [&](float p, float k) { return ascending ? ExceedsTol(p, k) : ExceedsTol(k, p); };
  size_t top = 0;
  stack[top++] = {0, n - 1, 0};
  while (top > 0) {
    const int low = stack[top - 1].low, high = stack[top - 1].high, depth = stack[top - 1].depth;
    if (low >= high) {
      --top;
      continue;
    }
    if (depth > depthLimit) {
      HeapSort(a + low, high - low + 1, [&](const CVertex* u, const CVertex* v) { return before(key(v), key(u)); });
      --top;
      continue;
    }
    // Median of three, compared with the tolerance.
    float kl = key(a[low]), km = key(a[(low + high) / 2]), kh = key(a[high]);
    float smaller = kl, larger = km;
    if (ExceedsTol(kl, km)) std::swap(smaller, larger);
    float pivot = larger;
    if (ExceedsTol(larger, kh)) pivot = ExceedsTol(smaller, kh) ? smaller : kh;

    int i = low - 1, j = high + 1;
    for (;;) {
      ++i;
      while (i < high && before(pivot, key(a[i]))) ++i;
      --j;
      while (j > low && before(key(a[j]), pivot)) --j;
      if (i >= j) break;
      if (key(a[i]) != key(a[j])) std::swap(a[i], a[j]);
    }
    stack[top - 1] = {j + 1, high, depth + 1};
    if (top < capacity) stack[top++] = {low, i - 1, depth + 1};
  }
  std::free(stack);
}

}  // namespace

void CVertexPtrArray::SortByX(BOOL ascending) {
  ToleranceSort(GetData(), GetSize(), [](const CVertex* v) { return v->x; }, ascending != FALSE);
}
void CVertexPtrArray::SortByY(BOOL ascending) {
  ToleranceSort(GetData(), GetSize(), [](const CVertex* v) { return v->y; }, ascending != FALSE);
}
void CVertexPtrArray::SortByZ(BOOL ascending) {
  ToleranceSort(GetData(), GetSize(), [](const CVertex* v) { return v->z; }, ascending != FALSE);
}
void CVertexPtrArray::SortByCost(BOOL ascending) {
  ToleranceSort(GetData(), GetSize(), [](const CVertex* v) { return v->collapseCost; }, ascending != FALSE);
}

void CVertexPtrArray2D::DeleteAll() {
  for (CVertexPtrArray* row : *this) {
    if (row == nullptr) continue;
    row->DeleteAll();
    delete row;
  }
  RemoveAll();
}

int CVertexPtrArray2D::AppendAllTo(CVertexPtrArray& out) const {
  for (const CVertexPtrArray* row : *this) {
    if (row != nullptr) out.Append(*row);
  }
  return GetSize();
}
