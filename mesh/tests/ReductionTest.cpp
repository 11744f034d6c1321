#include <gtest/gtest.h>

#include <cmath>

#include "mesh/MeshAlgorithms.h"
#include "mesh/tests/ScriptedProgress.h"
#include "mesh/tests/TestMesh.h"

namespace {

// Reduces a triangle mesh with ridges to `target` facets.
BOOL Reduce(TestMesh& m, int target, int cancelAt = 0) {
  CScriptedCancelSink sink(cancelAt);
  CProgress progress(&sink);
  BeginLikeDrivers(progress, m.facets.GetSize() + m.vertices.GetSize() - target);
  BOOL ok = CollapseToTarget(m.vertices, m.facets, m.ridges, target, progress);
  EXPECT_TRUE(m.ridges.IsEmpty());
  return ok;
}

// A flat triangulated grid of n x n cells of size 1 in z = 0.
GenMesh FlatGrid(int n) {
  GenMesh g;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) g.AddVertex(float(j), float(i), 0);
  auto at = [&](int i, int j) { return uint32_t(i * (n + 1) + j); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) g.AddFacet(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
  return g.Triangulated();
}

}  // namespace

// Open and closed meshes reach the target (a collapse removes two facets,
// so target - 1 is as good), keep their boundary loops and turn no facet
// over.
TEST(Reduction, ReachesTargetKeepsBoundaryAndFlipsNothing) {
  enum Facing { kUp, kOut };
  const struct {
    const char* name;
    GenMesh mesh;
    int percent;
    Facing facing;
  } cases[] = {
      {"flat grid", FlatGrid(20), 10, kUp},
      {"noisy height field", MakeNoisyHeightField(40).Triangulated(), 10, kUp},
      {"noisy height field 50%", MakeNoisyHeightField(40).Triangulated(), 50, kUp},
      {"sphere", MakeUVSphere(30, 40).Triangulated(), 10, kOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMesh m(c.mesh);
    const size_t loops = m.CountBoundaryLoops();
    const int target = m.facets.GetSize() * c.percent / 100;
    EXPECT_TRUE(Reduce(m, target));
    EXPECT_LE(m.facets.GetSize(), target);
    EXPECT_GE(m.facets.GetSize(), target - 1);
    EXPECT_EQ(m.CountBoundaryLoops(), loops);
    EXPECT_EQ(CountNonManifoldSides(m.facets), 0u);
    EXPECT_MESH_OK(m);
    for (CVertex* v : m.vertices) EXPECT_GT(v->GetFacetCount(), 0);
    // Height fields face +z everywhere and the sphere outwards; a fold
    // would show as a facet facing the other way.
    for (CFacet* f : m.facets) {
      const TVECTOR n = f->GetNormal(TRUE);
      if (c.facing == kUp) {
        EXPECT_GT(n.z, 0);
      } else {
        EXPECT_GT(n.Dot(f->v[0]->GetPosition() + f->v[1]->GetPosition() + f->v[2]->GetPosition()), 0);
      }
    }
  }
}

// Boundary vertices only slide along the boundary: no vertex inside the
// surface ever becomes a boundary vertex of a flat square grid.
TEST(Reduction, BoundaryVerticesStayOnTheOutline) {
  TestMesh m(FlatGrid(12));
  EXPECT_TRUE(Reduce(m, 30));
  EXPECT_EQ(m.CountBoundaryLoops(), 1u);
  for (const CVertex* v : m.BoundaryVertices())
    EXPECT_TRUE(v->x == 0 || v->x == 12 || v->y == 0 || v->y == 12) << v->x << " " << v->y;
}

// On a grid that is flat except for a bump, the flat interior (cost 0)
// goes before any vertex of the bump moves.
TEST(Reduction, FlatInteriorGoesFirst) {
  GenMesh g = FlatGrid(16);
  for (int i = 0; i < g.VertexCount(); ++i) {
    float x = g.xyz[3 * i], y = g.xyz[3 * i + 1];
    float r2 = (x - 12) * (x - 12) + (y - 12) * (y - 12);
    if (r2 < 9) g.xyz[3 * i + 2] = 3 - std::sqrt(r2);
  }
  TestMesh m(g);
  std::vector<const CVertex*> bump;
  for (CVertex* v : m.vertices)
    if (v->z > 0) bump.push_back(v);
  EXPECT_TRUE(Reduce(m, m.facets.GetSize() - 100));
  for (const CVertex* v : bump) EXPECT_NE(std::find(m.vertices.begin(), m.vertices.end(), v), m.vertices.end());
}

// A loose vertex is removed first, before any real collapse.
TEST(Reduction, LooseVertexGoesFirst) {
  GenMesh g = MakeUVSphere(12, 16).Triangulated();
  g.AddVertex(100, 100, 100);
  TestMesh m(g);
  const CVertex* loose = m.V(uint32_t(g.VertexCount() - 1));
  const int facets = m.facets.GetSize();
  EXPECT_TRUE(Reduce(m, facets - 1));
  EXPECT_EQ(m.facets.GetSize(), facets - 2);
  EXPECT_EQ(m.vertices.GetSize(), g.VertexCount() - 2);
  EXPECT_EQ(std::find(m.vertices.begin(), m.vertices.end(), loose), m.vertices.end());
}

// The same input gives the same output: ties are broken by a fixed rule.
TEST(Reduction, IsDeterministic) {
  auto run = [] {
    TestMesh m(FlatGrid(10));
    Reduce(m, 40);
    std::vector<float> out;
    for (CFacet* f : m.facets)
      for (int i = 0; i < 3; ++i) out.insert(out.end(), {f->v[i]->x, f->v[i]->y});
    return out;
  };
  EXPECT_EQ(run(), run());
}

// Cancel during the costing changes nothing; cancel during the collapses
// keeps a consistent, partly reduced mesh.
TEST(Reduction, CancelLeavesConsistentMesh) {
  const GenMesh g = MakeNoisyHeightField(20).Triangulated();
  for (int cancelAt : {1, 30, 60, 99}) {
    SCOPED_TRACE(cancelAt);
    TestMesh m(g);
    const int facets = m.facets.GetSize(), vertices = m.vertices.GetSize();
    const int target = facets / 10;
    // The bar runs over vertices, then removed facets: about a third of
    // the positions are the costing.
    const bool inCosting = cancelAt * (facets + vertices - target) / 100 < vertices;
    EXPECT_FALSE(Reduce(m, target, cancelAt));
    EXPECT_MESH_OK(m);
    if (inCosting) {
      EXPECT_EQ(m.facets.GetSize(), facets);
      EXPECT_EQ(m.vertices.GetSize(), vertices);
    } else {
      EXPECT_LT(m.facets.GetSize(), facets);
      EXPECT_GT(m.facets.GetSize(), target);
    }
  }
}
