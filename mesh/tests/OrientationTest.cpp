#include <gtest/gtest.h>

#include <random>

#include "mesh/MeshAlgorithms.h"
#include "mesh/tests/TestMesh.h"

namespace {

// A closed cube of 12 triangles facing outwards.
GenMesh Cube(float s = 10) {
  GenMesh g;
  for (int i = 0; i < 8; ++i) g.AddVertex(i & 1 ? s : 0, i & 2 ? s : 0, i & 4 ? s : 0);
  const uint32_t q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : q) g.AddFacet(f[0], f[1], f[2], f[3]);
  return g.Triangulated();
}

}  // namespace

TEST(Orientation, ReversedCubeFacetPropagates) {
  TestMesh m(Cube());
  ASSERT_EQ(m.CountBackwardsEdges(), 0u);
  // Without propagation only the picked facet flips.
  m.facets[5]->Reverse();
  EXPECT_EQ(m.CountBackwardsEdges(), 3u);
  PropagateOrientation(m.facets, m.facets[5]);
  EXPECT_EQ(m.CountBackwardsEdges(), 0u);
  EXPECT_MESH_OK(m, true);
  // Everything now agrees with the reversed seed: the cube faces inwards.
  for (CFacet* f : m.facets) {
    TVECTOR centre = (f->v[0]->GetPosition() + f->v[1]->GetPosition() + f->v[2]->GetPosition()) / 3.0f;
    EXPECT_LT(f->GetNormal(TRUE).Dot(centre - TVECTOR(5, 5, 5)), 0);
  }
}

// Randomly flipped facets of a closed sphere all come out consistent.
TEST(Orientation, RandomlyFlippedSphereComesOutConsistent) {
  TestMesh m(MakeUVSphere(24, 32).Triangulated());
  std::mt19937 rng(3);
  for (CFacet* f : m.facets)
    if (rng() % 3 == 0) f->Reverse();
  ASSERT_GT(m.CountBackwardsEdges(), 100u);
  CFacet* seed = m.facets[0];
  PropagateOrientation(m.facets, seed);
  EXPECT_EQ(m.CountBackwardsEdges(), 0u);
  EXPECT_MESH_OK(m, true);
}

// Three facets on one side stop the propagation; facets beyond a boundary
// or non-manifold side keep their orientation.
TEST(Orientation, StopsAtNonManifoldSide) {
  GenMesh g;
  g.AddVertex(0, 0, 0);  // the shared side 0-1
  g.AddVertex(1, 0, 0);
  g.AddVertex(0.5f, 1, 0);
  g.AddVertex(0.5f, -1, 0);
  g.AddVertex(0.5f, 0, 1);
  g.AddVertex(0.5f, 2, 0);
  g.AddFacet(0, 1, 2);
  g.AddFacet(0, 1, 3);  // against the first, but across the non-manifold side
  g.AddFacet(0, 1, 4);  // the third facet on 0-1
  g.AddFacet(1, 2, 5);  // against the first, across the manifold side 1-2
  TestMesh m(g);
  PropagateOrientation(m.facets, m.facets[0]);
  EXPECT_EQ(m.facets[1]->v[0], m.V(0));  // untouched across the non-manifold side
  EXPECT_EQ(m.facets[2]->v[0], m.V(0));
  EXPECT_EQ(m.facets[3]->v[0], m.V(5));  // reversed to agree with the seed
  EXPECT_MESH_OK(m, true);
}

// A box-shaped scan: the bottom face and the side facets that touch the
// bottom edge go, and so do the bottom vertices; a loose point stays.
TEST(PartingLine, BoxLosesBottomRing) {
  GenMesh g;
  // Four rings of 4 vertices at z = 0, 1, 2, 3 and a top cap.
  for (int ring = 0; ring < 4; ++ring) {
    g.AddVertex(0, 0, float(ring));
    g.AddVertex(4, 0, float(ring));
    g.AddVertex(4, 4, float(ring));
    g.AddVertex(0, 4, float(ring));
  }
  for (uint32_t ring = 0; ring < 3; ++ring)
    for (uint32_t k = 0; k < 4; ++k)
      g.AddFacet(ring * 4 + k, ring * 4 + (k + 1) % 4, (ring + 1) * 4 + (k + 1) % 4, (ring + 1) * 4 + k);
  g.AddFacet(0, 3, 2, 1);      // bottom
  g.AddFacet(12, 13, 14, 15);  // top
  g.AddVertex(2, 2, 1.5f);     // a loose point inside
  TestMesh m(g, false);
  const CVertex* loose = m.V(16);
  ASSERT_TRUE(ExtractPartingLine(m.vertices, m.facets));
  EXPECT_EQ(m.facets.GetSize(), 9);  // two side rings and the top
  EXPECT_EQ(m.vertices.GetSize(), 13);
  for (CVertex* v : m.vertices) EXPECT_TRUE(v->z > 0.5f) << v->z;
  EXPECT_EQ(m.vertices[m.vertices.GetSize() - 1], loose);
  EXPECT_EQ(m.CountBoundaryLoops(), 1u);
  EXPECT_MESH_OK(m);
}

TEST(PartingLine, PointCloudIsLeftAlone) {
  GenMesh g;
  g.AddVertex(0, 0, 0);
  g.AddVertex(1, 0, 0);
  TestMesh m(g, false);
  EXPECT_FALSE(ExtractPartingLine(m.vertices, m.facets));
  EXPECT_EQ(m.vertices.GetSize(), 2);
}
