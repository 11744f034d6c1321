// Sampling the facets under a four-corner patch into a regular grid.

#include <memory>

#include "mesh/Facet.h"
#include "mesh/FacetGridIndex.h"
#include "mesh/NurbsObject.h"
#include "mesh/Vertex.h"

namespace {

// x lies between the points a and b on a line through all three: the
// directions from x to the ends do not agree (or x is one of the ends).
bool IsBetween(const TVECTOR& a, const TVECTOR& b, const TVECTOR& x) {
  const TVECTOR da = (a - x).Normalized(), db = (b - x).Normalized();
  if (da.IsZero() || db.IsZero()) return true;
  const double dot = da.Dot(db);
  return !(dot > 0 && IsBeyondTol(dot));
}

// The lines a0-a1 and b0-b1 cross at a point inside both segments.
bool SegmentsCross(const TVECTOR& a0, const TVECTOR& a1, const TVECTOR& b0, const TVECTOR& b1) {
  TVECTOR x;
  if (!IntersectLines(a0, a1, b0, b1, x)) return false;
  return IsBetween(a0, a1, x) && IsBetween(b0, b1, x);
}

// Where the vertical line through p meets one triangle, with the normal n
// of its corners; false when it misses (or the triangle stands upright).
bool HitTriangle(const TVECTOR& p, const TVECTOR* corner, const TVECTOR& n, float& z) {
  if (!IsBeyondTol(n.z)) return false;
  const float t = n.Dot(corner[0] - p) / n.z;
  const TVECTOR hit(p.x, p.y, p.z + t);
  if (IsPointInConvexLoop(hit, corner, 3) == 0) return false;
  z = hit.z;
  return true;
}

// The second triangle of a quadrilateral, through the line-plane test.
bool HitTriangleByPlane(const TVECTOR& p, const TVECTOR* corner, const TVECTOR& n, float& z) {
  TVECTOR hit;
  if (!IntersectLinePlane(p, TVECTOR(p.x, p.y, p.z + 1.0f), corner[0], n, hit)) return false;
  if (IsPointInConvexLoop(hit, corner, 3) == 0) return false;
  z = hit.z;
  return true;
}

// Moves p onto the highest facet above or below it (a hit counts as
// higher only by more than the tolerance); p keeps its height when no
// facet lies on its vertical line.
void DropOntoFacets(CVertex* point, const CFacetGridIndex& index) {
  const TVECTOR p = point->GetPosition();
  bool found = false;
  float best = p.z;
  auto consider = [&](float z) {
    found = true;
    if (z > best && IsBeyondTol(static_cast<double>(z) - best)) best = z;
  };
  index.ForEachAt(p.x, p.y, [&](CFacet* f) {
    float z;
    if (f->GetCount() == 3) {
      const TVECTOR c[3] = {f->GetVertex(0)->GetPosition(), f->GetVertex(1)->GetPosition(),
                            f->GetVertex(2)->GetPosition()};
      if (HitTriangle(p, c, f->GetNormal(), z)) consider(z);
    } else if (f->GetCount() == 4) {
      const TVECTOR first[3] = {f->GetVertex(0)->GetPosition(), f->GetVertex(1)->GetPosition(),
                                f->GetVertex(2)->GetPosition()};
      const TVECTOR second[3] = {first[2], f->GetVertex(3)->GetPosition(), first[0]};
      TVECTOR n;
      CalcLoopNormal(n, first, 3);
      if (HitTriangle(p, first, n, z)) consider(z);
      CalcLoopNormal(n, second, 3);
      if (HitTriangleByPlane(p, second, n, z)) consider(z);
    }
  });
  if (found) point->SetPosition(TVECTOR(p.x, p.y, best));
}

}  // namespace

void PreparePatchCorners(tagPATCH& patch) {
  TVECTOR* c = patch.corner;
  // Flat at the height of the lowest corner.
  float lowest = c[0].z;
  for (int k = 1; k < 4; ++k) {
    if (c[k].z < lowest && IsBeyondTol(static_cast<double>(lowest) - c[k].z)) lowest = c[k].z;
  }
  for (int k = 0; k < 4; ++k) c[k].z = lowest;
  // Corners 0-2 and 1-3 are meant to be the sides: crossing, they are the
  // diagonals.
  if (SegmentsCross(c[0], c[2], c[1], c[3])) std::swap(c[2], c[3]);
  // Likewise for the sides 0-1 and 2-3.
  if (SegmentsCross(c[0], c[1], c[2], c[3])) std::swap(c[1], c[3]);
  // Counter-clockwise seen from +Z.
  const TVECTOR loop[4] = {c[0], c[1], c[3], c[2]};
  TVECTOR normal;
  CalcLoopNormal(normal, loop, 4);
  if (IsEqualTol(normal.z, -1.0)) {
    std::swap(c[0], c[2]);
    std::swap(c[1], c[3]);
  }
}

BOOL SamplePatchGrid(const std::vector<CFacet*>& facets, const tagPATCH& source, CVertexPtrArray2D& grid,
                     const CFacetGridIndex* index) {
  const int n = source.divisions[0];
  if (n < 1) return FALSE;
  tagPATCH patch = source;
  PreparePatchCorners(patch);
  const TVECTOR* c = patch.corner;

  std::unique_ptr<CFacetGridIndex> own;
  if (index == nullptr) {
    own = std::make_unique<CFacetGridIndex>();
    own->Build(facets);
    index = own.get();
  }

  const float fn = static_cast<float>(n);
  for (int i = 0; i <= n; ++i) {
    const float s = static_cast<float>(i) / fn;
    const TVECTOR a = c[0] + (c[2] - c[0]) * s;
    const TVECTOR b = c[1] + (c[3] - c[1]) * s;
    auto row = std::make_unique<CVertexPtrArray>();
    row->Reserve(n + 1);
    try {
      for (int j = 0; j <= n; ++j) row->AddNewVertex(a + (b - a) * (static_cast<float>(j) / fn));
      grid.Add(row.get());
    } catch (...) {
      row->DeleteAll();
      throw;
    }
    row.release();
  }
  for (CVertexPtrArray* row : grid)
    for (CVertex* v : *row) DropOntoFacets(v, *index);
  return TRUE;
}
