#include <gtest/gtest.h>

#include <array>
#include <map>

#include "mesh/MeshAlgorithms.h"
#include "mesh/tests/MeshHash.h"
#include "mesh/tests/ScriptedProgress.h"
#include "mesh/tests/TestMesh.h"

namespace {

// A closed cube of 6 quads facing outwards.
GenMesh QuadCube(float s = 10) {
  GenMesh g;
  for (int i = 0; i < 8; ++i) g.AddVertex(i & 1 ? s : 0, i & 2 ? s : 0, i & 4 ? s : 0);
  const uint32_t q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : q) g.AddFacet(f[0], f[1], f[2], f[3]);
  return g;
}

// A flat n x n quad grid of unit cells in z = 0.
GenMesh FlatQuadGrid(int n) {
  GenMesh g;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) g.AddVertex(float(j), float(i), 0);
  auto at = [&](int i, int j) { return uint32_t(i * (n + 1) + j); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) g.AddFacet(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
  return g;
}

// `done`, when given, receives the work the step last reported done.
BOOL Smooth(TestMesh& m, BOOL selectedOnly, int cancelAt = 0, ProgressClock clock = {}, int* done = nullptr) {
  m.RebuildRidges();
  PrepareSmoothBoundary(m.vertices, m.facets, m.ridges, selectedOnly);
  CScriptedCancelSink sink(cancelAt);
  CProgress progress(&sink, std::move(clock));
  BeginLikeDrivers(progress, m.facets.GetSize() + m.vertices.GetSize());
  BOOL ok = SmoothMesh(m.vertices, m.facets, m.ridges, selectedOnly, progress);
  if (done != nullptr) *done = progress.GetDone();
  m.DropRidges();
  return ok;
}

using V3 = std::array<double, 3>;
V3 Add(V3 a, V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 Mul(V3 a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// The vertex pass of a closed quad mesh written out plainly: edge points
// from the unmoved mesh, vertices moved in array order, each seeing the
// face centres of the corners as they are at its turn.
std::vector<V3> ReferenceVertexPass(const GenMesh& g) {
  const int nv = g.VertexCount();
  std::vector<V3> p(nv);
  for (int i = 0; i < nv; ++i) p[i] = {g.xyz[3 * i], g.xyz[3 * i + 1], g.xyz[3 * i + 2]};
  auto centre = [&](int f) {
    V3 c{};
    for (int k = 0; k < 4; ++k) c = Add(c, p[g.corners[4 * f + k]]);
    return Mul(c, 0.25);
  };
  std::map<std::pair<uint32_t, uint32_t>, std::vector<int>> sides;
  std::vector<std::vector<int>> facetsOf(nv);
  for (int f = 0; f < g.FacetCount(); ++f)
    for (int k = 0; k < 4; ++k) {
      uint32_t a = g.corners[4 * f + k], b = g.corners[4 * f + (k + 1) % 4];
      sides[{std::min(a, b), std::max(a, b)}].push_back(f);
      facetsOf[a].push_back(f);
    }
  std::map<std::pair<uint32_t, uint32_t>, V3> edge;
  for (auto& [s, fs] : sides) edge[s] = Mul(Add(Add(p[s.first], p[s.second]), Add(centre(fs[0]), centre(fs[1]))), 0.25);
  for (int i = 0; i < nv; ++i) {
    V3 es{}, fs{};
    int m = 0;
    for (auto& [s, e] : edge)
      if (s.first == uint32_t(i) || s.second == uint32_t(i)) {
        es = Add(es, e);
        ++m;
      }
    for (int f : facetsOf[i]) fs = Add(fs, centre(f));
    p[i] = Add(Mul(p[i], double(m - 2) / m), Mul(Add(es, fs), 1.0 / (m * m)));
  }
  return p;
}

}  // namespace

// The cube: 24 quads over 26 vertices; the first corner moves with the
// unmoved face centres, later corners see partly moved ones, and the face
// points end at the centres of the moved corners.
TEST(Smoothing, CubeGolden) {
  const GenMesh g = QuadCube();
  TestMesh m(g, false);
  ASSERT_TRUE(Smooth(m, FALSE));
  EXPECT_EQ(m.facets.GetSize(), 24);
  EXPECT_EQ(m.CountFacets(4), 24);
  EXPECT_EQ(m.vertices.GetSize(), 26);
  EXPECT_MESH_OK(m);
  EXPECT_EQ(CountBoundarySides(m.facets), 0u);
  EXPECT_EQ(m.CountBackwardsEdges(), 0u);

  // Corner 0 at the origin: edge points (5, 1.25, 1.25) and its turns,
  // face centres (5, 5, 0) and its turns: P' = (7.5 + 10) / 9 per axis.
  const float first = 17.5f / 9;
  EXPECT_NEAR(m.V(0)->x, first, 1e-5);
  EXPECT_NEAR(m.V(0)->y, first, 1e-5);
  EXPECT_NEAR(m.V(0)->z, first, 1e-5);
  const std::vector<V3> ref = ReferenceVertexPass(g);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(m.V(i)->x, ref[i][0], 1e-4) << i;
    EXPECT_NEAR(m.V(i)->y, ref[i][1], 1e-4) << i;
    EXPECT_NEAR(m.V(i)->z, ref[i][2], 1e-4) << i;
  }
  // The order matters: corner 7 is not the mirror image of corner 0.
  EXPECT_GT(std::abs((10 - m.V(7)->x) - first), 1e-3);
  // Vertices 8..19 are the edge points, 20..25 the face points; each face
  // point is the centre of the face's final corners.
  for (int f = 0; f < 6; ++f) {
    CVertex* fp = m.V(uint32_t(20 + f));
    TVECTOR c;
    for (int k = 0; k < 4; ++k) c += m.V(g.corners[4 * f + k])->GetPosition();
    EXPECT_TRUE(fp->GetPosition() == c / 4.0f) << f;
    EXPECT_EQ(fp->GetFacetCount(), 4);
  }
}

// A flat grid stays flat and inside its outline; the corner quads lose
// their corner triangles in the boundary preparation.
TEST(Smoothing, FlatGridStaysFlat) {
  TestMesh m(FlatQuadGrid(6), false);
  ASSERT_TRUE(Smooth(m, FALSE));
  EXPECT_MESH_OK(m);
  for (CVertex* v : m.vertices) {
    EXPECT_EQ(v->z, 0.0f);
    EXPECT_GT(v->GetFacetCount(), 0);
  }
  for (CFacet* f : m.facets) EXPECT_GT(f->GetNormal(TRUE).z, 0.99f);
  EXPECT_EQ(m.CountBoundaryLoops(), 1u);
  EXPECT_EQ(m.CountBackwardsEdges(), 0u);
}

// A closed mesh of quads and triangles stays closed and consistent.
TEST(Smoothing, ClosedMeshStaysClosed) {
  TestMesh m(MakeUVSphere(10, 12), false);
  const int corners = 3 * m.CountFacets(3) + 4 * m.CountFacets(4);
  const int nv = m.vertices.GetSize(), nf = m.facets.GetSize();
  ASSERT_TRUE(Smooth(m, FALSE));
  EXPECT_MESH_OK(m);
  EXPECT_EQ(m.facets.GetSize(), corners);
  EXPECT_EQ(m.vertices.GetSize(), nv + corners / 2 + nf);
  EXPECT_EQ(CountBoundarySides(m.facets), 0u);
  EXPECT_EQ(m.CountBackwardsEdges(), 0u);
  // Smoothing pulls the vertices inside the sphere, never out of it.
  for (CVertex* v : m.vertices) EXPECT_LE(v->GetPosition().Length(), 50.001f);
}

// Half a grid selected: only selected facets are refined, the seam closes
// with triangles, nothing outside the selection moves and no point is left
// without a facet.
TEST(Smoothing, SelectionRefinesOnlyTheSelectedPart) {
  TestMesh m(FlatQuadGrid(6), false);
  for (CVertex* v : m.vertices) v->z = 0.1f * v->x * v->y;  // not flat, so moves show
  std::map<const CVertex*, TVECTOR> unselected;
  for (CVertex* v : m.vertices) {
    if (v->x <= 3) {
      v->SetSelected(TRUE);
    } else {
      unselected[v] = v->GetPosition();
    }
  }
  const int unselectedFacets = 18;  // x from 3 to 6 (each has a corner beyond x = 3)
  ASSERT_TRUE(Smooth(m, TRUE));
  EXPECT_MESH_OK(m);
  for (auto& [v, p] : unselected) EXPECT_TRUE(v->GetPosition().IsIdentical(p));
  for (CVertex* v : m.vertices) EXPECT_GT(v->GetFacetCount(), 0);
  EXPECT_EQ(m.CountBackwardsEdges(), 0u);
  EXPECT_EQ(CountNonManifoldSides(m.facets), 0u);
  EXPECT_EQ(m.CountBoundaryLoops(), 1u);
  int untouched = 0;
  for (CFacet* f : m.facets) untouched += f->count == 4 && !f->HasSelectedCorner() ? 1 : 0;
  EXPECT_EQ(untouched, 12);                 // x from 4 to 6 keep their quads
  EXPECT_GT(m.CountFacets(3), 0);           // the seam closes with triangles
  EXPECT_GT(m.facets.GetSize(), unselectedFacets + 4 * 12);
}

// A lone selected vertex refines nothing and leaves no stray points.
TEST(Smoothing, LoneSelectedVertexLeavesNoOrphans) {
  TestMesh m(FlatQuadGrid(4), false);
  m.V(12)->SetSelected(TRUE);  // the centre
  m.V(13)->SetSelected(TRUE);  // and its right neighbour: a ridge with both ends selected
  const int nv = m.vertices.GetSize(), nf = m.facets.GetSize();
  ASSERT_TRUE(Smooth(m, TRUE));
  EXPECT_MESH_OK(m);
  EXPECT_EQ(m.vertices.GetSize(), nv);
  EXPECT_EQ(m.facets.GetSize(), nf);
}

TEST(Smoothing, CancelLeavesConsistentMesh) {
  for (int cancelAt : {1, 20, 60}) {
    SCOPED_TRACE(cancelAt);
    TestMesh m(MakeUVSphere(10, 12), false);
    const int nv = m.vertices.GetSize(), nf = m.facets.GetSize();
    EXPECT_FALSE(Smooth(m, FALSE, cancelAt));
    EXPECT_MESH_OK(m);
    EXPECT_EQ(m.vertices.GetSize(), nv);
    EXPECT_EQ(m.facets.GetSize(), nf);
    for (CFacet* f : m.facets) EXPECT_EQ(f->GetFacePoint(), nullptr);
  }
}

// The points made before the first new facet take long on a large scan: a
// cancel there is answered at once, and nothing of the step stays.
TEST(Smoothing, ACancelBeforeTheFirstNewFacetIsAnsweredAtOnce) {
  TestMesh m(MakeUVSphere(40, 48), false);
  const int nv = m.vertices.GetSize(), nf = m.facets.GetSize();
  int64_t now = 0;
  int done = -1;
  // Every look at the clock finds a poll interval gone.
  EXPECT_FALSE(Smooth(m, FALSE, 1, [&] { return now += CProgress::kPollMs; }, &done));
  EXPECT_EQ(done, 0) << "the cancel waited for the vertices' pass";
  EXPECT_MESH_OK(m);
  EXPECT_EQ(m.vertices.GetSize(), nv);
  EXPECT_EQ(m.facets.GetSize(), nf);
  for (CFacet* f : m.facets) EXPECT_EQ(f->GetFacePoint(), nullptr);
}

// The exact result of a step on quads, triangles and both, closed and open,
// with and without a selection, and after a cancel, pinned by a
// fingerprint of every vertex, facet and list: the step is tuned for speed
// and must leave the same mesh bit for bit.
TEST(Smoothing, ResultsArePinned) {
  const struct {
    const char* name;
    GenMesh mesh;
    bool selectHalf;
    int cancelAt;
    uint64_t hash;
  } cases[] = {
      {"noisy quad field", MakeNoisyHeightField(20), false, 0, 0x3f99bd0c51d3847e},
      {"sphere of quads and triangles", MakeUVSphere(12, 16), false, 0, 0x1398a6195c4104be},
      {"noisy triangle field", MakeNoisyHeightField(12).Triangulated(), false, 0, 0x707b75bdefcb77e6},
      {"half of a noisy quad field", MakeNoisyHeightField(16), true, 0, 0xea566e2a8c70379d},
      {"half of a sphere", MakeUVSphere(10, 12), true, 0, 0x2ebb8a9258348a0},
      {"cancelled in the vertex pass", MakeNoisyHeightField(16), false, 30, 0xf7f22b1586cd2276},
      {"cancelled in the subdivision", MakeUVSphere(12, 16), false, 80, 0x103fb1683df11d2f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMesh m(c.mesh, false);
    if (c.selectHalf) {
      for (CVertex* v : m.vertices)
        if (v->x < 5) v->SetSelected(TRUE);
    }
    EXPECT_EQ(Smooth(m, c.selectHalf ? TRUE : FALSE, c.cancelAt), c.cancelAt == 0 ? TRUE : FALSE);
    EXPECT_MESH_OK(m);
    EXPECT_EQ(HashMesh(m.vertices, m.facets, &m.ridges), c.hash) << std::hex << HashMesh(m.vertices, m.facets, &m.ridges);
  }
}
