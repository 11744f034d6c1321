#include <gtest/gtest.h>

#include <random>

#include "mesh/MeshAlgorithms.h"
#include "mesh/tests/TestMesh.h"

namespace {

// One quad c0..c3 in the z = 0 plane (c3 lifted by `lift`), with the four
// neighbours that make chosen sides interior: side i gets a neighbouring
// triangle when interior[i].
GenMesh QuadWithNeighbours(const bool interior[4], float lift = 0) {
  GenMesh g;
  g.AddVertex(0, 0, 0);
  g.AddVertex(1, 0, 0);
  g.AddVertex(1, 1, 0);
  g.AddVertex(0, 1, lift);
  g.AddFacet(0, 1, 2, 3);
  const float out[4][3] = {{0.5f, -1, 0}, {2, 0.5f, 0}, {0.5f, 2, 0}, {-1, 0.5f, 0}};
  for (uint32_t i = 0; i < 4; ++i) {
    if (!interior[i]) continue;
    g.AddVertex(out[i][0], out[i][1], out[i][2]);
    g.AddFacet((i + 1) % 4, i, static_cast<uint32_t>(g.VertexCount() - 1));
  }
  return g;
}

}  // namespace

TEST(QuadSplit, NonPlanarTest) {
  const bool none[4] = {};
  TestMesh flat(QuadWithNeighbours(none), false);
  TestMesh lifted(QuadWithNeighbours(none, 0.1f), false);
  EXPECT_FALSE(flat.facets[0]->IsNonPlanar());
  EXPECT_TRUE(lifted.facets[0]->IsNonPlanar());
  EXPECT_EQ(flat.facets[0]->SplitQuad(TRUE, nullptr), nullptr);
  EXPECT_EQ(flat.facets.GetSize(), 1);
  CFacet* half = lifted.facets[0]->SplitQuad(TRUE, nullptr);
  ASSERT_NE(half, nullptr);
  lifted.facets.Add(half);
  EXPECT_MESH_OK(lifted);
  // A triangle is never split.
  EXPECT_FALSE(half->IsNonPlanar());
  EXPECT_EQ(half->SplitQuad(FALSE, nullptr), nullptr);
}

// The diagonal follows the boundary pattern of the quad's sides; the old
// facet leaves the list of exactly the corner it gave up.
TEST(QuadSplit, DiagonalRuleAndRidgeUpkeep) {
  const struct {
    bool interior[4];
    bool diag13;
  } cases[] = {
      {{false, true, true, false}, true},   // sides 3 and 0 on the boundary: corner c0
      {{true, false, false, true}, true},   // sides 1 and 2 on the boundary: corner c2
      {{false, false, true, true}, false},  // corner c1 keeps c0-c2
      {{true, true, false, false}, false},  // corner c3 keeps c0-c2
      {{true, true, true, true}, false},
      {{false, false, false, false}, false},
      {{false, true, true, true}, false},
  };
  for (const auto& c : cases) {
    TestMesh m(QuadWithNeighbours(c.interior));
    CFacet* quad = m.facets[0];
    const int ridgesBefore = m.ridges.GetSize();
    CFacet* half = quad->SplitQuad(FALSE, &m.ridges);
    ASSERT_NE(half, nullptr);
    m.facets.Add(half);
    EXPECT_MESH_OK(m, true);
    EXPECT_EQ(m.ridges.GetSize(), ridgesBefore + 1);
    CVertex* const* v = &m.vertices.ElementAt(0);
    const bool hasDiag13 = quad->HasVertex(v[1]) && quad->HasVertex(v[3]) && half->HasVertex(v[1]) && half->HasVertex(v[3]);
    EXPECT_EQ(hasDiag13, c.diag13) << c.interior[0] << c.interior[1] << c.interior[2] << c.interior[3];
    // Each triangle keeps the quad's turning sense (the quad faces +z).
    EXPECT_GT(quad->GetNormal(TRUE).z, 0.99f);
    EXPECT_GT(half->GetNormal(TRUE).z, 0.99f);
    // The diagonal ridge lists both halves.
    CRidge* diagonal = hasDiag13 ? v[1]->FindRidge(v[3]) : v[0]->FindRidge(v[2]);
    ASSERT_NE(diagonal, nullptr);
    EXPECT_EQ(diagonal->GetFacetCount(), 2);
  }
}

// Split a quad mesh with and without ridges: facet normals are kept, every
// interior diagonal has two facets, the checker is happy; on a planar mesh
// the area is kept exactly, whichever diagonal was taken.
TEST(QuadSplit, QuadMeshKeepsAreaAndNormals) {
  GenMesh planar = MakeNoisyHeightField(12);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> jitter(-0.1f, 0.1f);
  for (size_t i = 0; i < planar.xyz.size(); i += 3) {
    planar.xyz[i] += jitter(rng);
    planar.xyz[i + 1] += jitter(rng);
    planar.xyz[i + 2] = 0;
  }
  const GenMesh noisy = MakeNoisyHeightField(12);
  for (const GenMesh* g : {static_cast<const GenMesh*>(&planar), &noisy}) {
    for (bool withRidges : {false, true}) {
      TestMesh m(*g, withRidges);
      const double area = m.Area();
      const int quads = m.facets.GetSize();
      std::vector<TVECTOR> normals;
      for (CFacet* f : m.facets) normals.push_back(f->GetNormal());
      EXPECT_EQ(m.facets.SplitQuads(FALSE, withRidges ? &m.ridges : nullptr), quads);
      EXPECT_EQ(m.facets.GetSize(), 2 * quads);
      EXPECT_EQ(m.CountFacets(3), 2 * quads);
      EXPECT_MESH_OK(m, withRidges);
      if (g == &planar) {
        EXPECT_NEAR(m.Area(), area, area * 1e-6);
      }
      // The new triangles come after all the old facets, in quad order.
      for (int i = 0; i < quads; ++i) {
        EXPECT_GT(m.facets[i]->GetNormal().Dot(normals[i]), 0.9f);
        EXPECT_GT(m.facets[quads + i]->GetNormal().Dot(normals[i]), 0.9f);
      }
      if (withRidges) {
        // Ridges consistent with the triangles: E = (3F + boundary) / 2.
        const size_t boundary = CountBoundarySides(m.facets);
        EXPECT_EQ(static_cast<size_t>(m.ridges.GetSize()), (3 * m.facets.GetSize() + boundary) / 2);
      }
    }
  }
}
