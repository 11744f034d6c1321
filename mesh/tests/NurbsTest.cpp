// Curved-surface objects: patch corners, sampling the facets under a
// patch, fitting the nets, knots, tessellation and the display buffers.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "TestMesh.h"
#include "base/testsupport/TestPreferences.h"
#include "glview/VertexBuffer.h"
#include "glview/VertexBufferCtrl.h"
#include "mesh/FacetGridIndex.h"
#include "mesh/NurbsObject.h"
#include "mesh/testsupport/CurvedSurfaceReference.h"

namespace {

struct SurfacePtr {
  std::unique_ptr<CNurbsObject, void (*)(C3DObject*)> p;
  SurfacePtr() : p(CNurbsObject::Create(TestPreferences()), &C3DObject::Delete) {}
  CNurbsObject* operator->() const { return p.get(); }
  CNurbsObject& operator*() const { return *p; }
};

struct Grid {
  CVertexPtrArray2D rows;
  ~Grid() { rows.DeleteAll(); }
  TVECTOR At(int r, int c) const { return rows.GetAt(r)->GetAt(c)->GetPosition(); }
};

// A grid of (nx + 1) x (ny + 1) vertices of the given pitch with heights
// z(x, y); quads, or each quad as two triangles.
GenMesh MakeHeightGrid(int nx, int ny, float pitch, const std::function<float(float, float)>& z, bool quads,
                       float x0 = 0, float y0 = 0) {
  GenMesh m;
  for (int i = 0; i <= ny; ++i)
    for (int j = 0; j <= nx; ++j) {
      const float x = x0 + j * pitch, y = y0 + i * pitch;
      m.AddVertex(x, y, z(x, y));
    }
  auto at = [&](int i, int j) { return static_cast<uint32_t>(i * (nx + 1) + j); };
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j) {
      if (quads) {
        m.AddFacet(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
      } else {
        m.AddFacet(at(i, j), at(i, j + 1), at(i + 1, j + 1));
        m.AddFacet(at(i, j), at(i + 1, j + 1), at(i + 1, j));
      }
    }
  return m;
}

std::vector<CFacet*> FacetsOf(const TestMesh& m) { return {m.facets.begin(), m.facets.end()}; }

void ExpectNear(const TVECTOR& a, const TVECTOR& b, double tol, const char* what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

bool SameBits(const TVECTOR& a, const TVECTOR& b) { return a.IsIdentical(b); }

const TVECTOR A(0, 0, 0), B(10, 0, 0), C(10, 10, 0), D(0, 10, 0);

}  // namespace

// --- Patch corners ------------------------------------------------------------------

TEST(Patch, RecordKeepsFirstSecondFourthThirdCorner) {
  const tagPATCH p = tagPATCH::FromPicked(A, B, C, D, 5);
  EXPECT_TRUE(p.corner[0].IsIdentical(A));
  EXPECT_TRUE(p.corner[1].IsIdentical(B));
  EXPECT_TRUE(p.corner[2].IsIdentical(D));
  EXPECT_TRUE(p.corner[3].IsIdentical(C));
  EXPECT_EQ(p.divisions[0], 5);
  EXPECT_EQ(p.divisions[1], 5);
}

// Where the grid's first and last rows run for the corners in picking
// order: round counter-clockwise, round clockwise, and the two orders
// whose record pairs cross.
TEST(Patch, GridRowsFollowTheCornersWhateverTheOrderOfPicking) {
  struct Case {
    const char* name;
    TVECTOR picked[4];
    TVECTOR row0From, row0To, lastFrom, lastTo;
  } cases[] = {
      {"counter-clockwise", {A, B, C, D}, A, B, D, C},
      {"clockwise: from the fourth to the third", {A, D, C, B}, B, C, A, D},
      {"zigzag: diagonals in the record", {A, B, D, C}, A, B, D, C},
      {"crossing sides in the record", {A, C, B, D}, A, B, D, C},
  };
  for (const Case& c : cases) {
    Grid g;
    ASSERT_TRUE(SamplePatchGrid({}, tagPATCH::FromPicked(c.picked[0], c.picked[1], c.picked[2], c.picked[3], 2), g.rows))
        << c.name;
    ASSERT_EQ(g.rows.GetSize(), 3) << c.name;
    for (const CVertexPtrArray* row : g.rows) ASSERT_EQ(row->GetSize(), 3) << c.name;
    ExpectNear(g.At(0, 0), c.row0From, 0, c.name);
    ExpectNear(g.At(0, 2), c.row0To, 0, c.name);
    ExpectNear(g.At(2, 0), c.lastFrom, 0, c.name);
    ExpectNear(g.At(2, 2), c.lastTo, 0, c.name);
    ExpectNear(g.At(1, 1), TVECTOR(5, 5, 0), 0, c.name);
  }
}

TEST(Patch, FlatAtTheLowestCornerAndRefusedWithoutDivisions) {
  tagPATCH p = tagPATCH::FromPicked({0, 0, 3}, {4, 0, 1.00001f}, {4, 4, 1}, {0, 4, 5}, 1);
  PreparePatchCorners(p);
  // 1.00001 is not lower than 1 by more than the tolerance: the first
  // lower corner found wins.
  for (const TVECTOR& c : p.corner) EXPECT_EQ(c.z, 1.00001f);
  Grid g;
  EXPECT_FALSE(SamplePatchGrid({}, tagPATCH::FromPicked(A, B, C, D, 0), g.rows));
  EXPECT_EQ(g.rows.GetSize(), 0);
}

// --- Sampling -------------------------------------------------------------------------

// Layers of facets: a quad floor at z = 1 over [0, 10]^2, a triangle roof
// at z = 3 over [0, 5] x [0, 10], and a vertical wall at x = 15 outside
// both. The patch spans [0, 20] x [0, 10] at z = 0.
TEST(Sampling, HighestHitAboveOrBelowAndBaseHeightWhereNothingIs) {
  GenMesh floor = MakeHeightGrid(2, 2, 5, [](float, float) { return 1.0f; }, true);
  GenMesh roof = MakeHeightGrid(1, 2, 5, [](float, float) { return 3.0f; }, false);
  TestMesh m1(floor, false), m2(roof, false), wall(GenMesh{}, false);
  CVertex* w[4] = {wall.vertices.AddNewVertex({15, -1, -5}), wall.vertices.AddNewVertex({15, 11, -5}),
                   wall.vertices.AddNewVertex({15, 11, 20}), wall.vertices.AddNewVertex({15, -1, 20})};
  wall.facets.AddFacet(w[0], w[1], w[2], w[3]);
  std::vector<CFacet*> facets = FacetsOf(m1);
  for (CFacet* f : m2.facets) facets.push_back(f);
  facets.push_back(wall.facets[0]);

  Grid g;
  ASSERT_TRUE(SamplePatchGrid(facets, tagPATCH::FromPicked({0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0}, 4), g.rows));
  const float expected[5] = {3, 3, 1, 0, 0};  // by column: x = 0, 5, 10, 15, 20
  for (int r = 0; r <= 4; ++r)
    for (int c = 0; c <= 4; ++c) {
      EXPECT_EQ(g.At(r, c).z, expected[c]) << "row " << r << " column " << c;
      EXPECT_EQ(g.At(r, c).x, 5.0f * c);
      EXPECT_EQ(g.At(r, c).y, 2.5f * r);
    }
}

// The x-y index visits exactly the facets the plain scan accepts, in the
// same order, so the grids agree to the bit: a noisy open surface and a
// closed sphere (two layers over every point), random patches including
// some reaching outside the mesh.
TEST(Sampling, IndexGivesTheSameGridsAsThePlainScan) {
  GenMesh field = MakeNoisyHeightField(60);
  GenMesh sphere = MakeUVSphere(24, 32, 12.0f);
  for (float& v : sphere.xyz) v += 15.0f;
  TestMesh a(field, false), b(sphere, false);
  std::vector<CFacet*> facets = FacetsOf(a);
  for (CFacet* f : b.facets) facets.push_back(f);
  CFacetGridIndex plain, index;
  plain.Build(facets, true);
  index.Build(facets);
  EXPECT_EQ(plain.GetCellCount(), 1);
  EXPECT_GT(index.GetCellCount(), 100);

  std::mt19937 rng(11);
  std::uniform_real_distribution<float> xy(-3.0f, 33.0f), z(-2.0f, 5.0f);
  std::uniform_int_distribution<int> divisions(1, 12);
  int moved = 0;
  for (int trial = 0; trial < 40; ++trial) {
    TVECTOR corners[4];
    for (TVECTOR& c : corners) c = {xy(rng), xy(rng), z(rng)};
    const tagPATCH patch = tagPATCH::FromPicked(corners[0], corners[1], corners[2], corners[3], divisions(rng));
    Grid g1, g2;
    ASSERT_TRUE(SamplePatchGrid(facets, patch, g1.rows, &plain));
    ASSERT_TRUE(SamplePatchGrid(facets, patch, g2.rows, &index));
    tagPATCH flat = patch;
    PreparePatchCorners(flat);
    for (int r = 0; r < g1.rows.GetSize(); ++r)
      for (int c = 0; c < g1.rows.GetAt(r)->GetSize(); ++c) {
        ASSERT_TRUE(SameBits(g1.At(r, c), g2.At(r, c))) << "trial " << trial << " point " << r << "," << c;
        moved += g1.At(r, c).z != flat.corner[0].z ? 1 : 0;
      }
  }
  EXPECT_GT(moved, 1000);  // the points really met facets
}

// --- Fitting --------------------------------------------------------------------------

TEST(Fitting, CurveRulesAtSharpAndSmoothPoints) {
  auto smooth = [](TVECTOR a, TVECTOR b, TVECTOR c) {
    const TVECTOR t = (c - a) * (1.0f / 6);
    return std::vector<TVECTOR>{a, (a * 7 + b * 6 - c) * (1.0f / 12), b - t, b, b + t, (-a + b * 6 + c * 7) * (1.0f / 12), c};
  };
  auto sharp = [](TVECTOR a, TVECTOR b, TVECTOR c) {
    return std::vector<TVECTOR>{a, a + (b - a) * (1.0f / 3), a + (b - a) * (2.0f / 3), b,
                                b + (c - b) * (1.0f / 3), b + (c - b) * (2.0f / 3), c};
  };
  const float turn899 = 89.9f * 3.14159265f / 180.0f;
  const TVECTOR bend(3 + 3 * std::cos(turn899), 3 * std::sin(turn899), 0);
  struct Case {
    const char* name;
    TVECTOR p[3];
    float angle;
    std::vector<TVECTOR> expected;
  } cases[] = {
      {"collinear, even", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 90,
       {{0, 0, 0}, {1.f / 3, 0, 0}, {2.f / 3, 0, 0}, {1, 0, 0}, {4.f / 3, 0, 0}, {5.f / 3, 0, 0}, {2, 0, 0}}},
      {"exactly 90 degrees: sharp", {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}}, 90,
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 3, 0}}},
      {"89.9 degrees: smooth", {{0, 0, 0}, {3, 0, 0}, bend}, 90, smooth({0, 0, 0}, {3, 0, 0}, bend)},
      {"reversal: sharp", {{0, 0, 0}, {3, 0, 0}, {0, 0, 0}}, 90, sharp({0, 0, 0}, {3, 0, 0}, {0, 0, 0})},
      {"zero-length segment: smooth", {{0, 0, 0}, {0, 0, 0}, {0, 3, 0}}, 90,
       smooth({0, 0, 0}, {0, 0, 0}, {0, 3, 0})},
      {"45 degrees under a 30-degree threshold: sharp", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}, 30,
       sharp({0, 0, 0}, {1, 0, 0}, {2, 1, 0})},
  };
  for (const Case& c : cases) {
    TVECTOR out[7];
    FitCurve(c.p, 3, c.angle, out);
    for (int i = 0; i < 7; ++i) ExpectNear(out[i], c.expected[static_cast<size_t>(i)], 2e-6, c.name);
  }

  // The end rules follow their own inner point: sharp at P1, smooth at P2.
  const TVECTOR p[4] = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {3, 6, 0}};
  TVECTOR out[10];
  FitCurve(p, 4, 90, out);
  ExpectNear(out[1], {1, 0, 0}, 1e-6, "first inner, sharp");
  ExpectNear(out[8], (p[1] * -1 + p[2] * 6 + p[3] * 7) * (1.0f / 12), 1e-6, "last inner, smooth");
  ExpectNear(out[4], {3, 1, 0}, 1e-6, "after the sharp point");
  ExpectNear(out[5], p[2] - (p[3] - p[1]) * (1.0f / 6), 1e-6, "before the smooth point");

  // Two points: straight thirds.
  TVECTOR two[4];
  FitCurve(p, 2, 90, two);
  ExpectNear(two[1], {1, 0, 0}, 1e-6, "two points");
  ExpectNear(two[2], {2, 0, 0}, 1e-6, "two points");
}

// A regular grid over a tilted plane: the nets are 7 x 7 for n = 2, the V
// net's rows are the U net's columns (the same control points), every
// control point, twist points included, sits where the plane's affine
// parametrisation puts it, and the knots run by thirds of the row length.
TEST(Fitting, NetsOverARegularPlanarGrid) {
  const int n = 2;
  Grid g;
  for (int r = 0; r <= n; ++r) {
    auto* row = new CVertexPtrArray;
    for (int c = 0; c <= n; ++c) row->AddNewVertex({6.0f * c, 3.0f * r, 1.0f + 0.5f * c - 0.25f * r});
    g.rows.Add(row);
  }
  CNurbsCtrlVertexArray2D u, v;
  ASSERT_TRUE(CNurbsObject::FitNets(g.rows, u, v, 90));
  ASSERT_EQ(u.GetSize(), 7);
  ASSERT_EQ(v.GetSize(), 7);
  for (int r = 0; r < 7; ++r) {
    ASSERT_EQ(u.GetAt(r)->GetSize(), 7);
    ASSERT_EQ(v.GetAt(r)->GetSize(), 7);
    for (int c = 0; c < 7; ++c) {
      EXPECT_EQ(v.GetAt(c)->GetAt(r), u.GetAt(r)->GetAt(c));
      const TVECTOR expected(2.0f * c, 1.0f * r, 1.0f + c / 6.0f - r / 12.0f);
      ExpectNear(u.GetAt(r)->GetAt(c)->GetPosition(), expected, 2e-6, "control point");
      EXPECT_EQ(u.GetAt(r)->GetAt(c)->weight, 1.0f);
    }
  }
  EXPECT_EQ(u.m_degree, 3);
  EXPECT_EQ(v.m_degree, 3);
  const float lu = std::sqrt(12.0f * 12.0f + 1.0f);  // a row: 12 along x, rising 1
  const float lv = std::sqrt(6.0f * 6.0f + 0.25f);
  ASSERT_EQ(u.m_knots.size(), 11u);
  ASSERT_EQ(v.m_knots.size(), 11u);
  const float shape[11] = {0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1};
  for (int i = 0; i < 11; ++i) {
    EXPECT_NEAR(u.m_knots[i], shape[i] * lu, 1e-5);
    EXPECT_NEAR(v.m_knots[i], shape[i] * lv, 1e-5);
  }
  v.DeleteRows();
  u.DeleteAll();
}

// A curved grid, unevenly spaced: every control point of the U net, the
// twist rows included, is where the construction worked out apart from the
// fit puts it, under the callers' angle (every turn smooth) and under a
// small one (sharp and smooth turns mixed). On this grid a twist row that
// leaned on the other grid row would be far off: a flat grid cannot tell.
TEST(Fitting, TwistRowsOverACurvedGrid) {
  const int n = 3;
  const float xs[4] = {0, 2.5f, 6, 8}, ys[4] = {0, 3, 4.5f, 9};
  auto z = [](float x, float y) { return 0.06f * x * x - 0.05f * y * y + 0.08f * x * y + std::sin(0.7f * x); };
  Grid g;
  curvedref::Grid w;
  for (int r = 0; r <= n; ++r) {
    auto* row = new CVertexPtrArray;
    w.emplace_back();
    for (int c = 0; c <= n; ++c) {
      const float x = xs[c] + 0.3f * r, y = ys[r] + 0.2f * c;
      const TVECTOR p(x, y, z(x, y));
      row->AddNewVertex(p);
      w.back().push_back({p.x, p.y, p.z});
    }
    g.rows.Add(row);
  }
  for (float angle : {90.0f, 20.0f}) {
    SCOPED_TRACE(angle);
    CNurbsCtrlVertexArray2D u, v;
    ASSERT_TRUE(CNurbsObject::FitNets(g.rows, u, v, angle));
    const curvedref::Net expected = curvedref::FitNet(w, angle);
    ASSERT_EQ(u.GetSize(), 3 * n + 1);
    int sharp = 0;
    for (int r = 0; r <= n; ++r)
      for (int c = 1; c < n; ++c) sharp += curvedref::Turn(w[r][c - 1], w[r][c], w[r][c + 1]) >= angle;
    EXPECT_EQ(sharp > 0, angle < 90);
    for (int r = 0; r <= 3 * n; ++r) {
      ASSERT_EQ(u.GetAt(r)->GetSize(), 3 * n + 1);
      for (int c = 0; c <= 3 * n; ++c) {
        const TVECTOR got = u.GetAt(r)->GetAt(c)->GetPosition();
        const curvedref::P3& e = expected[static_cast<size_t>(r)][static_cast<size_t>(c)];
        EXPECT_LE(curvedref::Distance({got.x, got.y, got.z}, e), 2e-5) << "net row " << r << " point " << c;
        EXPECT_EQ(v.GetAt(c)->GetAt(r), u.GetAt(r)->GetAt(c));
      }
    }
    v.DeleteRows();
    u.DeleteAll();
  }
  // Row 3r + 2 built on grid row r instead of r + 1 would lie far apart.
  using curvedref::Add, curvedref::Sub;
  const curvedref::Net net = curvedref::FitNet(w, 90);
  double apart = 0;
  for (size_t r = 0; r < n; ++r) {
    const std::vector<curvedref::P3> rowR = curvedref::FitCurve(w[r], 90);
    const std::vector<curvedref::P3>& twist = net[3 * r + 2];
    for (size_t c = 0; c < n; ++c) {
      const curvedref::P3 inner = Add(rowR[3 * c + 1], Sub(twist[3 * c], w[r][c]));
      const curvedref::P3 outer = Add(rowR[3 * c + 2], Sub(twist[3 * c + 3], w[r][c + 1]));
      apart = std::max({apart, curvedref::Distance(inner, twist[3 * c + 1]), curvedref::Distance(outer, twist[3 * c + 2])});
    }
  }
  EXPECT_GT(apart, 0.1);
}

TEST(Fitting, KnotsTakeTheLongerEndRowAndStayValidWithoutLength) {
  auto net = [](std::vector<std::vector<TVECTOR>> rows) {
    auto* n = new CNurbsCtrlVertexArray2D;
    for (auto& pts : rows) {
      auto* row = new CNurbsCtrlVertexArray;
      for (const TVECTOR& p : pts) row->AddNew(p);
      n->Add(row);
    }
    return std::unique_ptr<CNurbsCtrlVertexArray2D, void (*)(CNurbsCtrlVertexArray2D*)>(
        n, [](CNurbsCtrlVertexArray2D* x) {
          x->DeleteAll();
          delete x;
        });
  };
  auto line = [](float step, float y) {
    std::vector<TVECTOR> p;
    for (int i = 0; i < 7; ++i) p.push_back({step * i, y, 0});
    return p;
  };
  // First row longer: its length.
  auto a = net({line(2, 0), line(1, 1)});
  ASSERT_TRUE(a->BuildKnots());
  EXPECT_EQ(a->m_knots, (std::vector<float>{0, 0, 0, 0, 6, 6, 6, 12, 12, 12, 12}));
  // Equal within the tolerance: the last row's.
  auto b = net({line(1.000001f, 0), line(1, 1)});
  ASSERT_TRUE(b->BuildKnots());
  EXPECT_EQ(b->m_knots.back(), 6.0f);
  // No length at all (a patch shrunk to a point): unit spans instead of
  // knots that are all zero.
  auto c = net({line(0, 0), line(0, 0)});
  ASSERT_TRUE(c->BuildKnots());
  EXPECT_EQ(c->m_knots, (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}));
  // No rows, or rows that are not whole cubic spans: refused.
  auto d = net({});
  EXPECT_FALSE(d->BuildKnots());
  auto e = net({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}});
  EXPECT_FALSE(e->BuildKnots());
  EXPECT_TRUE(e->m_knots.empty());
}

// --- The whole build, tessellation and life of an object --------------------------------

namespace {

// A tilted plane of triangles over [0, 20]^2 and a patch on its corners.
struct PlaneFixture {
  static float Z(float x, float y) { return 0.3f * x - 0.2f * y + 5.0f; }
  TestMesh mesh{MakeHeightGrid(20, 20, 1.0f, Z, false), false};
  std::vector<CFacet*> facets = FacetsOf(mesh);
  tagPATCH Patch(int n) const {
    return tagPATCH::FromPicked({0, 0, Z(0, 0)}, {20, 0, Z(20, 0)}, {20, 20, Z(20, 20)}, {0, 20, Z(0, 20)}, n);
  }
};

size_t LiveVertices() { return CVertex::Pool().GetLiveCount() + CNurbsCtrlVertex::Pool().GetLiveCount(); }

}  // namespace

// The bicubic surface fitted to a sampled plane is that plane, point for
// point at the parameters of the tessellation.
TEST(Surface, SampledPlaneIsReproduced) {
  PlaneFixture plane;
  SurfacePtr s;
  ASSERT_TRUE(s->CreateFromPatch(plane.facets, plane.Patch(4), 90.0f));
  ASSERT_TRUE(s->TessellateSurface(0.25f, 0x123456));
  ASSERT_EQ(s->m_gridColumns, 17);
  ASSERT_EQ(s->m_gridRows, 17);
  for (int r = 0; r < 17; ++r)
    for (int c = 0; c < 17; ++c) {
      const TVECTOR p = s->m_pVertices->GetAt(r * 17 + c)->GetPosition();
      const float x = 20.0f * c / 16, y = 20.0f * r / 16;
      ExpectNear(p, {x, y, PlaneFixture::Z(x, y)}, 2e-5, "tessellated point");
    }
  for (const CFacet* f : *s->m_pFacets) EXPECT_EQ(f->colour, 0x123456u);
}

TEST(Surface, TessellationCounts) {
  struct Case {
    int n;
    float step;
    int curvePoints, side;
  } cases[] = {{2, 0.3f, 7, 7}, {2, 1.0f, 3, 3}, {2, 0.25f, 9, 9}, {3, 0.5f, 7, 7}, {1, 0.3f, 4, 4}};
  PlaneFixture plane;
  for (const Case& c : cases) {
    SurfacePtr s;
    ASSERT_TRUE(s->CreateFromPatch(plane.facets, plane.Patch(c.n), 90.0f));
    ASSERT_TRUE(s->TessellateCurves(c.step));
    ASSERT_TRUE(s->TessellateSurface(c.step, 0));
    const int m = 3 * c.n + 1;
    ASSERT_EQ(s->m_pUCurves->GetSize(), m) << c.n << " " << c.step;
    ASSERT_EQ(s->m_pVCurves->GetSize(), m);
    for (int i = 0; i < m; ++i) {
      for (const auto& [curves, net] : {std::pair{s->m_pUCurves, s->m_pUNet}, std::pair{s->m_pVCurves, s->m_pVNet}}) {
        const CVertexPtrArray& line = *curves->GetAt(i);
        ASSERT_EQ(line.GetSize(), c.curvePoints);
        EXPECT_TRUE(line.GetAt(0)->GetPosition().IsIdentical(net->GetAt(i)->GetAt(0)->GetPosition()));
        EXPECT_TRUE(line.GetAt(c.curvePoints - 1)->GetPosition().IsIdentical(net->GetAt(i)->GetAt(m - 1)->GetPosition()));
      }
    }
    EXPECT_EQ(s->m_gridColumns, c.side);
    EXPECT_EQ(s->m_gridRows, c.side);
    EXPECT_EQ(s->m_pVertices->GetSize(), c.side * c.side);
    EXPECT_EQ(s->m_pFacets->GetSize(), (c.side - 1) * (c.side - 1));
  }
  SurfacePtr empty;
  EXPECT_FALSE(empty->TessellateCurves(0.3f));
  EXPECT_FALSE(empty->TessellateSurface(0.3f, 0));
  SurfacePtr s;
  ASSERT_TRUE(s->CreateFromPatch(plane.facets, plane.Patch(2), 90.0f));
  for (float bad : {0.0f, -0.3f, 1.5f, std::nanf("")}) {
    EXPECT_FALSE(s->TessellateCurves(bad)) << bad;
    EXPECT_FALSE(s->TessellateSurface(bad, 0)) << bad;
  }
  EXPECT_EQ(StepIntervals(0.3f), 3);
  EXPECT_EQ(StepIntervals(0.25f), 4);
  EXPECT_EQ(StepIntervals(1.0f), 1);
}

TEST(Surface, QuadsOfAFlatHorizontalPatchFaceUpAndThinGridsMakeNone) {
  GenMesh flat = MakeHeightGrid(4, 4, 2.5f, [](float, float) { return 2.0f; }, true);
  TestMesh mesh(flat, false);
  SurfacePtr s;
  // Picked clockwise: the corners are turned round before the grid is made.
  ASSERT_TRUE(s->CreateFromPatch(FacetsOf(mesh), tagPATCH::FromPicked({0, 0, 2}, {0, 10, 2}, {10, 10, 2}, {10, 0, 2}, 3),
                                 90.0f));
  ASSERT_TRUE(s->TessellateSurface(0.3f, 0));
  ASSERT_EQ(s->m_pFacets->GetSize(), 81);
  for (CFacet* f : *s->m_pFacets) ExpectNear(f->GetNormal(TRUE), {0, 0, 1}, 1e-6, "quad normal");

  CVertexPtrArray line;
  CFacetPtrArray facets;
  for (int i = 0; i < 4; ++i) line.AddNewVertex({float(i), 0, 0});
  EXPECT_FALSE(CNurbsObject::MakeGridFacets(line, 4, 1, facets, 0));
  EXPECT_FALSE(CNurbsObject::MakeGridFacets(line, 1, 4, facets, 0));
  EXPECT_EQ(facets.GetSize(), 0);
  line.DeleteAll();
}

// Tessellating again replaces the mesh: the old facets leave their
// corners before those are deleted, nothing is left over, and every vertex
// lists exactly the new facets around it.
TEST(Surface, RetessellationReplacesTheMeshCleanly) {
  PlaneFixture plane;
  SurfacePtr s;
  ASSERT_TRUE(s->CreateFromPatch(plane.facets, plane.Patch(2), 90.0f));
  ASSERT_TRUE(s->TessellateSurface(0.3f, 0));
  const size_t vertices = LiveVertices(), facets = CFacet::Pool().GetLiveCount();
  ASSERT_TRUE(s->TessellateSurface(0.3f, 0));
  EXPECT_EQ(LiveVertices(), vertices);
  EXPECT_EQ(CFacet::Pool().GetLiveCount(), facets);
  ASSERT_TRUE(s->TessellateSurface(0.5f, 0));  // k = 2: a 5 x 5 grid
  ASSERT_EQ(s->m_pVertices->GetSize(), 25);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      const int inner = (r > 0 && r < 4) + (c > 0 && c < 4);
      EXPECT_EQ(s->m_pVertices->GetAt(r * 5 + c)->GetFacetCount(), 1 << inner) << r << "," << c;
    }
}

// Every control point is deleted once (the V net's rows share them), and
// the grid, curves and mesh go with the object.
TEST(Surface, DeletingAnObjectFreesEveryPointOnce) {
  PlaneFixture plane;
  const size_t ctrl = CNurbsCtrlVertex::Pool().GetLiveCount();
  const size_t vertices = CVertex::Pool().GetLiveCount(), facets = CFacet::Pool().GetLiveCount();
  {
    SurfacePtr s;
    ASSERT_TRUE(s->CreateFromPatch(plane.facets, plane.Patch(5), 90.0f));
    EXPECT_TRUE(s->HasControlNets());
    EXPECT_EQ(CNurbsCtrlVertex::Pool().GetLiveCount(), ctrl + 16 * 16);
    EXPECT_EQ(CVertex::Pool().GetLiveCount(), vertices);  // the sampling grid is gone
    ASSERT_TRUE(s->TessellateCurves(0.3f));
    ASSERT_TRUE(s->TessellateSurface(0.3f, 0));
    s->DeleteSurfaceData();
    EXPECT_FALSE(s->HasControlNets());
    EXPECT_EQ(CNurbsCtrlVertex::Pool().GetLiveCount(), ctrl);
    ASSERT_TRUE(s->CreateFromPatch(plane.facets, plane.Patch(5), 90.0f));
    ASSERT_TRUE(s->TessellateCurves(0.3f));
    ASSERT_TRUE(s->TessellateSurface(0.3f, 0));
  }
  EXPECT_EQ(CNurbsCtrlVertex::Pool().GetLiveCount(), ctrl);
  EXPECT_EQ(CVertex::Pool().GetLiveCount(), vertices);
  EXPECT_EQ(CFacet::Pool().GetLiveCount(), facets);

  // A patch that cannot be sampled leaves empty nets.
  SurfacePtr s;
  EXPECT_FALSE(s->CreateFromPatch(plane.facets, plane.Patch(0), 90.0f));
  EXPECT_FALSE(s->HasControlNets());
}

TEST(Surface, SizeEstimateCountsWhatIsBuilt) {
  SurfacePtr s;
  const tagPATCH p = tagPATCH::FromPicked(A, B, C, D, 2);
  int points = 0, bytes0 = 0, bytes1 = 0, bytes3 = 0;
  s->EstimateSize(0.3f, p, points, bytes0, 0);
  EXPECT_EQ(points, 49);
  s->EstimateSize(0.3f, p, points, bytes1, 1);
  s->EstimateSize(0.3f, p, points, bytes3, 3);
  // At least the pool slots of what each step makes.
  EXPECT_GE(bytes0, int(49 * sizeof(CNurbsCtrlVertex) + 9 * sizeof(CVertex)));
  EXPECT_GE(bytes1 - bytes0, int(14 * 7 * sizeof(CVertex)));
  EXPECT_GE(bytes3 - bytes1, int(49 * sizeof(CVertex) + 36 * sizeof(CFacet)));
  int big = 0;
  s->EstimateSize(0.3f, tagPATCH::FromPicked(A, B, C, D, 50), points, big, 3);
  EXPECT_EQ(points, 151 * 151);
  EXPECT_GT(big, bytes3);
}

// The display buffers belong to the object: built again they replace the
// old ones, a new tessellation takes them away (their display vertices
// point at the vertices it deletes), and they leave the controller with
// the object.
TEST(Surface, DisplayBuffersAreOwnedAndReleased) {
  PlaneFixture plane;
  CGLViewVertexBufferCtrl ctrl;
  {
    SurfacePtr s;
    ASSERT_TRUE(s->CreateFromPatch(plane.facets, plane.Patch(2), 90.0f));
    ASSERT_TRUE(s->TessellateCurves(0.3f));
    ASSERT_TRUE(s->CreateRenderBuffer(&ctrl));
    EXPECT_EQ(ctrl.GetCount(), 14);  // 7 U and 7 V polylines
    EXPECT_EQ(s->GetRenderBuffer(), nullptr);
    std::vector<IGLViewVertexBuffer*> owned;
    s->GetRenderBuffers(owned);
    EXPECT_EQ(owned, std::vector<IGLViewVertexBuffer*>(ctrl.Begin(), ctrl.End()));
    EXPECT_EQ(owned[0]->GetType(), GLVB_POLYLINES);
    ASSERT_TRUE(s->CreateRenderBuffer(&ctrl));
    EXPECT_EQ(ctrl.GetCount(), 14);

    ASSERT_TRUE(s->TessellateSurface(0.3f, 0));
    EXPECT_EQ(ctrl.GetCount(), 0);
    ASSERT_TRUE(s->CreateRenderBuffer(&ctrl));
    ASSERT_EQ(ctrl.GetCount(), 1);
    EXPECT_EQ((*ctrl.Begin())->GetType(), GLVB_POLYGONS);
    EXPECT_NE(s->m_pVertices->GetAt(0)->renderVertex, nullptr);
    s->SetSelected(TRUE);
    EXPECT_TRUE((*ctrl.Begin())->IsSelected());
    s->m_name.shown = FALSE;
    s->UpdateRenderMaterial();
    EXPECT_FALSE((*ctrl.Begin())->IsVisible());

    ASSERT_TRUE(s->TessellateSurface(0.3f, 0));
    EXPECT_EQ(ctrl.GetCount(), 0);
    ASSERT_TRUE(s->CreateRenderBuffer(&ctrl));
    EXPECT_EQ(ctrl.GetCount(), 1);
  }
  EXPECT_EQ(ctrl.GetCount(), 0);
}
