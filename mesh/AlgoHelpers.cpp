#include "mesh/AlgoHelpers.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

namespace {

// The least float f >= 0 for which IsBeyondTol(f) holds: the test in
// double is monotonic in f, so comparing with this float is the same test.
float BeyondTolFrom() {
  float f = static_cast<float>(2 * EPS);
  while (f > 0 && IsBeyondTol(std::nextafter(f, 0.0f))) f = std::nextafter(f, 0.0f);
  while (!IsBeyondTol(f)) f = std::nextafter(f, 1.0f);
  return f;
}

}  // namespace

#ifdef __SSE2__
namespace {

// Lanes 0-2 of three vectors, one coordinate per register.
struct Lanes3 {
  __m128 x, y, z;
};

// Each lane divided by its length where the length is beyond the
// tolerance, as TVECTOR::Normalize does: ((x x + y y) + z z), its root,
// then three divisions.
Lanes3 NormalizeLanes(const Lanes3& v, __m128 beyond) {
  const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z)));
  // Not below the threshold; false for a NaN as IsBeyondTol is.
  const __m128 take = _mm_cmpge_ps(len, beyond);
  auto pick = [&](__m128 a) { return _mm_or_ps(_mm_and_ps(take, _mm_div_ps(a, len)), _mm_andnot_ps(take, a)); };
  return {pick(v.x), pick(v.y), pick(v.z)};
}

}  // namespace
#endif

void TriangleLoopNormal(TVECTOR& normal, const TVECTOR* p) {
#ifdef __SSE2__
  static const float beyondFrom = BeyondTolFrom();
  const __m128 beyond = _mm_set1_ps(beyondFrom);
  // Lanes: the sides p2 - p1, p0 - p2, p1 - p0.
  const Lanes3 side = NormalizeLanes({_mm_sub_ps(_mm_setr_ps(p[2].x, p[0].x, p[1].x, 0), _mm_setr_ps(p[1].x, p[2].x, p[0].x, 0)),
                                      _mm_sub_ps(_mm_setr_ps(p[2].y, p[0].y, p[1].y, 0), _mm_setr_ps(p[1].y, p[2].y, p[0].y, 0)),
                                      _mm_sub_ps(_mm_setr_ps(p[2].z, p[0].z, p[1].z, 0), _mm_setr_ps(p[1].z, p[2].z, p[0].z, 0))},
                                     beyond);
  // Corner i is side i across side i + 1.
  auto next = [](__m128 a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)); };
  const __m128 bx = next(side.x), by = next(side.y), bz = next(side.z);
  const Lanes3 corner = NormalizeLanes({_mm_sub_ps(_mm_mul_ps(side.y, bz), _mm_mul_ps(side.z, by)),
                                        _mm_sub_ps(_mm_mul_ps(side.z, bx), _mm_mul_ps(side.x, bz)),
                                        _mm_sub_ps(_mm_mul_ps(side.x, by), _mm_mul_ps(side.y, bx))},
                                       beyond);
  alignas(16) float cx[4], cy[4], cz[4];
  _mm_store_ps(cx, corner.x);
  _mm_store_ps(cy, corner.y);
  _mm_store_ps(cz, corner.z);
  TVECTOR sum;
  for (int i = 0; i < 3; ++i) {
    const TVECTOR c(cx[i], cy[i], cz[i]);
    if (!c.IsZero()) sum += c;
  }
  normal = sum.Normalized();
#else
  CalcLoopNormal(normal, p, 3);
#endif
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

