#include "mesh/AlgoHelpers.h"

#include <sys/mman.h>

#include <cstdint>

#include "base/Pools.h"
#include "mesh/Facet.h"
#include "mesh/Vertex.h"

bool KeepsFacing(const CFacet* f, const CVertex* u, const TVECTOR& to, const TVECTOR& before) {
  TVECTOR p[4];
  for (int i = 0; i < f->count; ++i) p[i] = f->v[i] == u ? to : f->v[i]->GetPosition();
  if (f->count != 3) {
    TVECTOR after;
    CalcLoopNormal(after, p, f->count);
    return after.Dot(before) >= static_cast<float>(kMinTurnCos);
  }
  return TriangleKeepsFacing(p, before);
}

TVECTORD TriangleNormalD(const TVECTOR* p) {
  const TVECTORD a(p[0].x, p[0].y, p[0].z);
  return (TVECTORD(p[1].x, p[1].y, p[1].z) - a).Cross(TVECTORD(p[2].x, p[2].y, p[2].z) - a);
}

bool FacesWithin(const TVECTORD& n, const TVECTOR& before) {
  const double d = n.Dot(TVECTORD(before.x, before.y, before.z));
  return d > 0 && d * d >= kMinTurnCos * kMinTurnCos * n.Dot(n);
}

bool TriangleKeepsFacing(const TVECTOR* p, const TVECTOR& before) { return FacesWithin(TriangleNormalD(p), before); }

bool KeepsFacetsFacing(CVertex* u, const TVECTOR& to, const CVertex* skip) {
  for (CFacet* f : u->facets) {
    if (skip != nullptr && f->HasVertex(skip)) continue;
    const TVECTOR& before = f->GetNormal();
    if (!before.IsZero() && !KeepsFacing(f, u, to, before)) return false;
  }
  return true;
}

namespace {

using pool_detail::kHugePage;

#ifdef ZV_SANITIZE_BUILD
constexpr bool kMapScratch = false;  // keep the sanitizer's view of the heap
#else
constexpr bool kMapScratch = true;
#endif

bool IsMapped(size_t bytes) { return kMapScratch && bytes >= kHugePage; }

}  // namespace

void* AllocateScratch(size_t bytes, size_t align) {
  if (!IsMapped(bytes)) return ::operator new(bytes, std::align_val_t(align));
  void* p = pool_detail::MapHuge(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void FreeScratch(void* p, size_t bytes, size_t align) {
  if (p == nullptr) return;
  if (!IsMapped(bytes)) {
    ::operator delete(p, std::align_val_t(align));
    return;
  }
  pool_detail::Unmap(p, bytes);
}
