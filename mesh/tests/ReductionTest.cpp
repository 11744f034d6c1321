#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "mesh/AlgoHelpers.h"
#include "mesh/MeshAlgorithms.h"
#include "mesh/tests/MeshHash.h"
#include "mesh/tests/ScriptedProgress.h"
#include "mesh/tests/TestMesh.h"
#include "base/testsupport/ScopedThreads.h"

namespace {

// Reduces a triangle mesh with ridges to `target` facets. The progress's
// clock stands still, so that its looks for Cancel come only where the bar
// moves: a cancel at the n-th look falls at the same place of the work on
// any machine, however slow the build.
BOOL Reduce(TestMesh& m, int target, int cancelAt = 0) {
  CScriptedCancelSink sink(cancelAt);
  CProgress progress(&sink, [] { return int64_t{0}; });
  BeginLikeDrivers(progress, m.facets.GetSize() + m.vertices.GetSize() - target);
  BOOL ok = CollapseToTarget(m.vertices, m.facets, m.ridges, target, progress);
  EXPECT_TRUE(m.ridges.IsEmpty());
  return ok;
}

// A triangulated grid of n x n cells of size `pitch`, in z = 0 plus normal
// noise of deviation `noise` (a flat scan); cells for which skip(i, j)
// holds are left out.
template <class Skip>
GenMesh Plate(int n, float pitch, float noise, Skip skip) {
  GenMesh g;
  std::mt19937 rng(3);
  std::normal_distribution<float> dz(0.0f, noise);
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) g.AddVertex(j * pitch, i * pitch, noise > 0 ? dz(rng) : 0.0f);
  auto at = [&](int i, int j) { return uint32_t(i * (n + 1) + j); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (!skip(i, j)) g.AddFacet(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
  return g.Triangulated();
}

// A flat triangulated grid of n x n cells of size 1 in z = 0.
GenMesh FlatGrid(int n) {
  return Plate(n, 1.0f, 0.0f, [](int, int) { return false; });
}

// The area of the facets projected onto the xy plane (the area a plate
// covers when seen from above).
double AreaFromAbove(const TestMesh& m) {
  double a = 0;
  for (CFacet* f : m.facets) {
    const CVertex *p = f->v[0], *q = f->v[1], *r = f->v[2];
    a += (double(q->x) - p->x) * (double(r->y) - p->y) - (double(r->x) - p->x) * (double(q->y) - p->y);
  }
  return a / 2;
}

// The largest angle in degrees between a facet's normal and +z.
double MaxTilt(const TestMesh& m) {
  double tilt = 0;
  for (CFacet* f : m.facets)
    tilt = std::max(tilt, std::acos(std::clamp(double(f->GetNormal(TRUE).z), -1.0, 1.0)) * 180 / M_PI);
  return tilt;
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

// The outline of a plate is kept: boundary vertices only slide along
// straight runs of the boundary and never off a corner, so the plate covers
// the same area seen from above, its corners (the reflex one of an L too)
// are all there, and no inner vertex becomes a boundary vertex. A flat
// plate used to lose three of its four corners.
TEST(Reduction, OutlineKeepsItsCorners) {
  const int n = 16;
  auto none = [](int, int) { return false; };
  auto lShape = [](int i, int j) { return i >= 8 && j >= 8; };
  const struct {
    const char* name;
    GenMesh mesh;
    std::vector<std::pair<float, float>> corners;
  } cases[] = {
      {"flat square", Plate(n, 1.0f, 0.0f, none), {{0, 0}, {16, 0}, {16, 16}, {0, 16}}},
      {"scanned square", Plate(n, 1.0f, 0.01f, none), {{0, 0}, {16, 0}, {16, 16}, {0, 16}}},
      {"scanned L", Plate(n, 1.0f, 0.01f, lShape), {{0, 0}, {16, 0}, {16, 8}, {8, 8}, {8, 16}, {0, 16}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMesh m(c.mesh);
    const double area = AreaFromAbove(m);
    EXPECT_TRUE(Reduce(m, m.facets.GetSize() / 20));
    EXPECT_NEAR(AreaFromAbove(m), area, 1e-3);
    EXPECT_EQ(m.CountBoundaryLoops(), 1u);
    std::set<std::pair<float, float>> boundary;
    for (const CVertex* v : m.BoundaryVertices()) {
      boundary.insert({v->x, v->y});
      const bool onOutline = v->x == 0 || v->x == 16 || v->y == 0 || v->y == 16 || v->x == 8 || v->y == 8;
      EXPECT_TRUE(onOutline) << v->x << " " << v->y;
    }
    for (const auto& corner : c.corners) EXPECT_EQ(boundary.count(corner), 1u) << corner.first << " " << corner.second;
  }
}

// Small turns of many collapses do not add up: no facet ends turned 60
// degrees or more from the input surface it stands for. On a flat scan with
// holes every input facet lies within a few degrees of +z, so no output
// facet may lean more than 60 degrees plus that; facets used to end
// standing upright along the holes. Where that stops the reduction short of
// its target, it stops there with a sound mesh.
TEST(Reduction, FacetsDoNotTurnAwayFromTheInput) {
  const int n = 40;
  // Round holes of several sizes, like the gaps of a scan.
  const float holes[][3] = {{19, 18, 2}, {3, 19, 2.5f}, {14, 12, 2}, {12, 4, 1}, {20, 4, 0.5f}, {14, 5, 3}};
  auto inHole = [&](int i, int j) {
    const float x = (j + 0.5f) * 0.5f, y = (i + 0.5f) * 0.5f;
    for (const auto& h : holes)
      if ((x - h[0]) * (x - h[0]) + (y - h[1]) * (y - h[1]) < h[2] * h[2]) return true;
    return false;
  };
  for (uint32_t percent : {10, 2}) {
    SCOPED_TRACE(percent);
    TestMesh m(Plate(n, 0.5f, 0.02f, inHole));
    const double inputTilt = MaxTilt(m);
    ASSERT_LT(inputTilt, 20);
    const size_t loops = m.CountBoundaryLoops();
    EXPECT_TRUE(Reduce(m, m.facets.GetSize() * int(percent) / 100));
    EXPECT_LT(MaxTilt(m), 60 + inputTilt);
    EXPECT_EQ(m.CountBoundaryLoops(), loops);
    EXPECT_EQ(CountNonManifoldSides(m.facets), 0u);
    EXPECT_MESH_OK(m);
  }
}

// A closed part never becomes a double-sided sheet or nothing: it keeps at
// least four vertices (a tetrahedron used to fold into two facets on the
// same three corners in one step), and no part or object is emptied.
TEST(Reduction, PartsKeepTheirVolumeAndNothingIsEmptied) {
  GenMesh tetra;
  for (float p : {0.0f, 1.0f}) tetra.AddVertex(p, p, p);
  tetra.AddVertex(1, 0, 0);
  tetra.AddVertex(0, 1, 0);
  tetra.corners = {0, 2, 1, GenMesh::kNone, 0, 1, 3, GenMesh::kNone, 0, 3, 2, GenMesh::kNone, 1, 2, 3, GenMesh::kNone};
  GenMesh triangle;
  triangle.AddVertex(0, 0, 0);
  triangle.AddVertex(1, 0, 0);
  triangle.AddVertex(0, 1, 0);
  triangle.AddFacet(0, 1, 2);
  GenMesh twoParts = MakeUVSphere(4, 5).Triangulated();
  const uint32_t base = uint32_t(twoParts.VertexCount());
  for (int i = 0; i < 3; ++i) twoParts.AddVertex(100 + triangle.xyz[3 * i], triangle.xyz[3 * i + 1], 0);
  twoParts.AddFacet(base, base + 1, base + 2);
  const struct {
    const char* name;
    GenMesh mesh;
    int facets;  // at least
  } cases[] = {
      {"tetrahedron", tetra, 4},
      {"octahedron", MakeUVSphere(2, 4).Triangulated(), 4},
      {"small sphere", MakeUVSphere(8, 10).Triangulated(), 4},
      {"lone triangle", triangle, 1},
      {"sphere and triangle", twoParts, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMesh m(c.mesh);
    const size_t boundarySides = CountBoundarySides(m.facets);
    EXPECT_TRUE(Reduce(m, 0));
    EXPECT_GE(m.facets.GetSize(), c.facets);
    EXPECT_EQ(CountBoundarySides(m.facets), boundarySides);
    std::set<std::set<const CVertex*>> cornerSets;
    for (CFacet* f : m.facets) EXPECT_TRUE(cornerSets.insert({f->v[0], f->v[1], f->v[2]}).second);
    EXPECT_MESH_OK(m);
  }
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

// A triangle that uses one vertex twice (a merge can leave one) is
// collapsed with the rest and leaves the lists consistent; it used to make
// the collapse remove it from a list twice.
TEST(Reduction, TriangleWithACornerTwiceIsSafe) {
  for (int which : {0, 1}) {
    SCOPED_TRACE(which);
    TestMesh m(MakeUVSphere(6, 8).Triangulated(), false);
    CVertex* a = m.vertices[1 + which];
    CVertex* b = m.vertices[2 + which];
    m.facets.AddFacet(a, a, b, nullptr, nullptr, nullptr, nullptr, TRUE);
    m.facets.AddFacet(b, a, b, nullptr, nullptr, nullptr, nullptr, TRUE);
    EXPECT_TRUE(Reduce(m, 4));
    EXPECT_MESH_OK(m);
  }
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

// The exact result on meshes of every kind the costing and the collapses
// treat apart (noise, ties, boundaries with holes, quads to split, a vertex
// with a hundred neighbours, a loose vertex, a cancel half-way), pinned by a
// fingerprint of every vertex, facet and list. The reduction is tuned for
// speed over and over; the mesh it leaves must stay the same bit for bit.
TEST(Reduction, ResultsArePinned) {
  GenMesh cone;  // a fan of 100 triangles round an apex, closed by a disc
  cone.AddVertex(0, 0, 10);
  cone.AddVertex(0, 0, 0);
  for (int j = 0; j < 100; ++j)
    cone.AddVertex(float(10 * std::cos(j * M_PI / 50)), float(10 * std::sin(j * M_PI / 50)), float(0.01 * (j % 7)));
  for (uint32_t j = 0; j < 100; ++j) {
    const uint32_t a = 2 + j, b = 2 + (j + 1) % 100;
    cone.AddFacet(0, a, b);
    cone.AddFacet(1, b, a);
  }
  GenMesh withLoose = MakeNoisyHeightField(12).Triangulated();
  withLoose.AddVertex(-5, -5, -5);
  auto holes = [](int i, int j) { return (i - 8) * (i - 8) + (j - 9) * (j - 9) < 10 || (i > 15 && j > 15 && j < 18); };
  const struct {
    const char* name;
    GenMesh mesh;
    int percent;
    int cancelAt;
    uint64_t hash;
  } cases[] = {
      {"noisy field to 10%", MakeNoisyHeightField(40).Triangulated(), 10, 0, 0xcc359585aaa457db},
      {"noisy field to 50%", MakeNoisyHeightField(40).Triangulated(), 50, 0, 0x157fcfac3cb388f3},
      {"sphere to 10%", MakeUVSphere(30, 30).Triangulated(), 10, 0, 0x11adefae8d21fcd5},
      {"flat grid to 10%", FlatGrid(16), 10, 0, 0x385ea64b47656ef1},
      {"plate with holes to 20%", Plate(24, 0.5f, 0.02f, holes), 20, 0, 0xe94e3501d0e4eb5},
      {"quads to 25%", MakeNoisyHeightField(20), 25, 0, 0x55f2689814c584cb},
      {"cone to 30%", cone, 30, 0, 0x752eb9ddd4c9fb67},
      {"loose vertex to 10%", withLoose, 10, 0, 0xf83e3cfa4f966a88},
      {"cancelled half-way", MakeNoisyHeightField(30).Triangulated(), 10, 70, 0xc72fc6f94767fe9f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMesh m(c.mesh);
    m.facets.SplitQuads(FALSE, &m.ridges);
    const int target = m.facets.GetSize() * c.percent / 100;
    EXPECT_EQ(Reduce(m, target, c.cancelAt), c.cancelAt == 0 ? TRUE : FALSE);
    EXPECT_MESH_OK(m);
    EXPECT_EQ(HashMesh(m.vertices, m.facets, &m.ridges), c.hash) << std::hex << HashMesh(m.vertices, m.facets, &m.ridges);
  }
}

// A progress sink that notes the most facets alive at any of its checks.
class CFacetPeakSink : public CScriptedCancelSink {
 public:
  using CScriptedCancelSink::CScriptedCancelSink;
  bool CheckCancel() override {
    peak = std::max(peak, CFacet::Pool().GetLiveCount());
    return CScriptedCancelSink::CheckCancel();
  }
  size_t peak = 0;
};

// Quads handed to the reduction end bit for bit as when they were split
// first (without ridges, as the reduction splits them): at the target,
// cancelled during the collapses or during the costing, on quads alone,
// quads beside triangles, and quads round holes, whatever colours, flags
// and caches they carry. The split is made in the reduction's compact copy:
// the facets alive never outnumber those before.
TEST(Reduction, QuadsEndAsWhenSplitFirstWithoutEverHoldingTheSplit) {
  GenMesh holed = MakeNoisyHeightField(24);
  {
    GenMesh cut;
    cut.xyz = holed.xyz;
    for (size_t i = 0; i < holed.corners.size(); i += 4) {
      const size_t q = i / 4, row = q / 24, col = q % 24;
      if ((row - 12) * (row - 12) + (col - 9) * (col - 9) < 12 || (row > 18 && col > 18)) continue;
      if (q % 5 == 0)  // some triangles among the quads
        cut.AddFacet(holed.corners[i], holed.corners[i + 1], holed.corners[i + 2]);
      else
        cut.AddFacet(holed.corners[i], holed.corners[i + 1], holed.corners[i + 2], holed.corners[i + 3]);
    }
    holed = cut;
  }
  const struct {
    const char* name;
    GenMesh mesh;
    int percent;
    int cancelAt;
  } cases[] = {
      {"quads to 25%", MakeNoisyHeightField(30), 25, 0},
      {"quads to 60%", MakeNoisyHeightField(30), 60, 0},
      {"quads, nothing to remove", MakeNoisyHeightField(12), 100, 0},
      {"sphere of quads and triangles to 20%", MakeUVSphere(24, 24), 20, 0},
      {"quads and triangles round holes to 30%", holed, 30, 0},
      {"quads cancelled during the collapses", MakeNoisyHeightField(30), 10, 70},
      {"quads cancelled during the costing", MakeNoisyHeightField(30), 10, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dress = [](TestMesh& m) {
      m.DropRidges();
      for (int i = 0; i < m.facets.GetSize(); ++i) {
        CFacet* f = m.facets[i];
        f->colour = static_cast<COLORREF>(0x10203 * static_cast<uint32_t>(i % 97));
        if (i % 3 == 0) f->flags |= 0x2;
        if (i % 5 == 0) f->UpdateBox();
        if (i % 7 == 0) f->GetNormal();
      }
    };
    TestMesh split(c.mesh), whole(c.mesh);
    dress(split);
    dress(whole);
    const int target = whole.facets.GetSize() * c.percent / 100;
    split.facets.SplitQuads(FALSE, nullptr);
    const int triangles = split.facets.GetSize();
    EXPECT_EQ(Reduce(split, target, c.cancelAt), c.cancelAt == 0 ? TRUE : FALSE);

    const size_t before = CFacet::Pool().GetLiveCount();
    CFacetPeakSink sink(c.cancelAt);
    CProgress progress(&sink);
    // The bar counts the triangles, as the driver's does once it knows them.
    BeginLikeDrivers(progress, triangles + whole.vertices.GetSize() - target);
    EXPECT_EQ(CollapseToTarget(whole.vertices, whole.facets, whole.ridges, target, progress),
              c.cancelAt == 0 ? TRUE : FALSE);
    EXPECT_MESH_OK(whole);
    EXPECT_EQ(HashMesh(whole.vertices, whole.facets, &whole.ridges), HashMesh(split.vertices, split.facets, &split.ridges));
    EXPECT_GT(sink.peak, 0u);
    EXPECT_LE(sink.peak, before);
  }
}

// The first costing of a large mesh is shared among threads; the mesh left
// is the same bit for bit as on one thread (ZV_THREADS=1), also when the
// reduction is cancelled during that costing.
TEST(Reduction, SameResultOnOneThreadAndOnMany) {
  const GenMesh g = MakeNoisyHeightField(135).Triangulated();  // beyond 16k vertices, costed in batches
  ASSERT_GT(g.VertexCount(), 16 * 1024);
  for (int cancelAt : {0, 2}) {
    SCOPED_TRACE(cancelAt);
    uint64_t hashes[3];
    const char* threads[3] = {"1", "4", "16"};
    for (int i = 0; i < 3; ++i) {
      TestMesh m(g);
      BOOL ok = FALSE;
      {
        const CScopedThreads use(threads[i]);
        ok = Reduce(m, m.facets.GetSize() / 10, cancelAt);
      }
      EXPECT_EQ(ok, cancelAt == 0 ? TRUE : FALSE);
      hashes[i] = HashMesh(m.vertices, m.facets, &m.ridges);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(hashes[0], hashes[2]);
  }
}

// The reduction's triangle normal works three sides and three corners at a
// time; it must give CalcLoopNormal's normal bit for bit, for triangles of
// every size and shape: ordinary, slivers, sides about the tolerance,
// repeated and collinear corners, coordinates whose squares overflow.
TEST(Reduction, TriangleNormalIsTheLoopNormalBitForBit) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-24, 70);
  auto bits = [](const TVECTOR& v) {
    uint32_t b[3];
    std::memcpy(b, &v, sizeof b);
    return std::array<uint32_t, 3>{b[0], b[1], b[2]};
  };
  int checked = 0;
  for (int i = 0; i < 200000; ++i) {
    const float scale = std::ldexp(1.0f, exponent(rng));
    TVECTOR p[3];
    for (TVECTOR& q : p) q = TVECTOR(unit(rng), unit(rng), unit(rng)) * scale;
    switch (i % 8) {
      case 1:  // a sliver
        p[2] = p[0] + (p[1] - p[0]) * 0.5f + TVECTOR(unit(rng), unit(rng), unit(rng)) * (scale * 1e-6f);
        break;
      case 2:  // two corners at one place
        p[1] = p[0];
        break;
      case 3:  // collinear
        p[2] = p[0] + (p[1] - p[0]) * 2.0f;
        break;
      case 4:  // sides about the tolerance
        p[1] = p[0] + TVECTOR(2e-5f, unit(rng) * 1e-5f, 0);
        p[2] = p[0] + TVECTOR(unit(rng) * 3e-5f, 2.1e-5f, unit(rng) * 1e-5f);
        break;
      default:
        break;
    }
    TVECTOR loop, fast;
    CalcLoopNormal(loop, p, 3);
    TriangleLoopNormal(fast, p);
    ASSERT_EQ(bits(fast), bits(loop)) << i << ": " << p[0].x << " " << p[0].y << " " << p[0].z << " / " << p[1].x << " "
                                      << p[1].y << " " << p[1].z << " / " << p[2].x << " " << p[2].y << " " << p[2].z;
    ++checked;
  }
  EXPECT_EQ(checked, 200000);
}
