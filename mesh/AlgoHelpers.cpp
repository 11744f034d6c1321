#include "mesh/AlgoHelpers.h"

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
  // For a triangle the plain cross product does: cos >= c with c > 0 is
  // d > 0 and d^2 >= c^2 |n|^2.
  const TVECTORD a(p[0].x, p[0].y, p[0].z);
  const TVECTORD n = (TVECTORD(p[1].x, p[1].y, p[1].z) - a).Cross(TVECTORD(p[2].x, p[2].y, p[2].z) - a);
  const double d = n.Dot(TVECTORD(before.x, before.y, before.z));
  return d > 0 && d * d >= kMinTurnCos * kMinTurnCos * n.Dot(n);
}

bool KeepsFacetsFacing(CVertex* u, const TVECTOR& to, const CVertex* skip) {
  for (CFacet* f : u->facets) {
    if (skip != nullptr && f->HasVertex(skip)) continue;
    const TVECTOR& before = f->GetNormal();
    if (!before.IsZero() && !KeepsFacing(f, u, to, before)) return false;
  }
  return true;
}
