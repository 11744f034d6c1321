#include "mesh/AlgoHelpers.h"

#include "mesh/Facet.h"
#include "mesh/Vertex.h"

namespace {
// A facet turned by 60 degrees or more, turned over or stood on its edge
// folds the surface.
constexpr float kMinTurnCos = 0.5f;
}  // namespace

bool KeepsFacetsFacing(CVertex* u, const TVECTOR& to, const CVertex* skip) {
  for (CFacet* f : u->facets) {
    if (skip != nullptr && f->HasVertex(skip)) continue;
    const TVECTOR before = f->GetNormal();
    if (before.IsZero()) continue;
    TVECTOR p[4];
    for (int i = 0; i < f->count; ++i) p[i] = f->v[i] == u ? to : f->v[i]->GetPosition();
    TVECTOR after;
    CalcLoopNormal(after, p, f->count);
    if (after.Dot(before) < kMinTurnCos) return false;
  }
  return true;
}
