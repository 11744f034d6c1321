// Making a surface's orientation agree with one facet, and cutting away
// the facets at the bottom of an object (the parting line).

#include <algorithm>
#include <utility>
#include <vector>

#include "mesh/Facet.h"
#include "mesh/MeshAlgorithms.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"

namespace {

bool IsAt(const CVertex* corner, const CVertex* end) { return corner == end || corner->IsSamePosition(end); }

// +1 when the facet runs from a to b along one of its sides, -1 when from b
// to a, 0 when it has no such side. Corners are matched by position, so a
// facet on a duplicate of a vertex still counts.
int DirectionAlong(const CFacet* f, const CVertex* a, const CVertex* b) {
  const int n = f->count;
  for (int i = 0; i < n; ++i)
    if (IsAt(f->v[i], a) && IsAt(f->v[(i + 1) % n], b)) return 1;
  for (int i = 0; i < n; ++i)
    if (IsAt(f->v[i], b) && IsAt(f->v[(i + 1) % n], a)) return -1;
  return 0;
}

// Drops repeated facets from a frontier, keeping each first occurrence in
// its place.
void RemoveDuplicates(std::vector<CFacet*>& frontier, std::vector<std::pair<CFacet*, int>>& scratch) {
  scratch.clear();
  for (int i = 0; i < static_cast<int>(frontier.size()); ++i) scratch.emplace_back(frontier[i], i);
  std::sort(scratch.begin(), scratch.end());
  auto last = std::unique(scratch.begin(), scratch.end(), [](const auto& a, const auto& b) { return a.first == b.first; });
  scratch.erase(last, scratch.end());
  std::sort(scratch.begin(), scratch.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  frontier.clear();
  for (const auto& e : scratch) frontier.push_back(e.first);
}

}  // namespace

void PropagateOrientation(CFacetPtrArray& facets, CFacet* seed) {
  for (CFacet* f : facets) f->flags &= ~FF_MARKED;
  std::vector<CFacet*> frontier{seed}, next;
  std::vector<std::pair<CFacet*, int>> scratch;
  while (!frontier.empty()) {
    next.clear();
    for (CFacet* f : frontier) {
      f->flags |= FF_MARKED;
      for (int s = 0; s < f->count; ++s) {
        CRidge* r = f->ridges[s];
        // Boundary and non-manifold ridges stop the propagation.
        if (r == nullptr || r->GetFacetCount() != 2) continue;
        CFacet* g = r->GetFacet(0) == f ? r->GetFacet(1) : r->GetFacet(0);
        if (g == f || (g->flags & FF_MARKED) != 0) continue;
        const int df = DirectionAlong(f, r->start, r->end);
        if (df != 0 && df == DirectionAlong(g, r->start, r->end)) g->Reverse();
        next.push_back(g);
      }
    }
    RemoveDuplicates(next, scratch);
    std::swap(frontier, next);
  }
}

BOOL ExtractPartingLine(CVertexPtrArray& vertices, CFacetPtrArray& facets) {
  TVECTOR lo, hi;
  if (!vertices.GetBoundingBox(lo, hi, TRUE)) return FALSE;

  // A facet goes when a corner lies on the bottom level; its corners are
  // flagged so that only vertices that lose their last facet here go too
  // (loose points of the object stay).
  for (CFacet* f : facets) {
    f->flags &= ~FF_MARKED;
    for (int i = 0; i < f->count; ++i) {
      if (IsEqualTol(f->v[i]->z, lo.z)) {
        f->flags |= FF_MARKED;
        break;
      }
    }
  }
  DeleteMarkedFacetsAndOrphans(vertices, facets, nullptr, false);
  return TRUE;
}
