// The kernel's geometry: weld, builders, reduction, curved surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "TestSupport.h"
#include "xvlif/Pelorix.h"

namespace {

// Each test starts the application, makes a scene and opens it for editing. The builders need the
// scene open: after CloseEdit, ltBuildMeshBody throws.
class Kernel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(theApp.InitInstance(nullptr));
    m_scene = ltCreateScene();
    m_scene->OpenEdit();
  }
  void TearDown() override {
    m_scene.reset();
    theApp.ExitInstance();
  }

  // Builds the mesh as one body and expects exactly one. at() throws rather than reading past an
  // empty result.
  ltBody& OneBody(const CXvlExchangeMesh& mesh) {
    ltBuildResult r = ltBuildMeshBody(*m_scene, ToPolygonSet(mesh));
    EXPECT_EQ(r.bodies.size(), 1u);
    return *r.bodies.at(0);
  }

  std::unique_ptr<ltScene> m_scene;
};

// The k-th corner of a face. f.first + k indexes the body's corner list, and that entry indexes
// its points.
ltVec3 Corner(const ltBody& b, const ltFace& f, int k) {
  return b.points[static_cast<size_t>(b.corners[static_cast<size_t>(f.first + k)])];
}
// An unnormalised normal, the cross product of the edges from corner 0 to corners 1 and 2. Its
// direction follows the corner order, so the sign tests below check how faces are wound.
ltVec3 Normal(const ltBody& b, const ltFace& f) {
  return Cross(Corner(b, f, 1) - Corner(b, f, 0), Corner(b, f, 2) - Corner(b, f, 0));
}

// Adjusts the body when its size estimate calls for it, then converts when the preparation mode is
// 1. The curved test shows the mode reads 0 afterwards.
void PrepareForTessellation(ltBody& body) {
  double size = body.EstimateSize();
  if (body.NeedsAdjustment(size)) body.Adjust(size);
  if (body.PreparationMode() == 1) body.ConvertForTessellation();
}

// Gathers every face's pieces into one set, then welds them so that neighbouring faces share
// vertex numbers. Without the weld each face keeps its own copies, and EdgeUse would count every
// edge once.
ltPolygonSet Tessellate(const ltBody& body, int mode, int divide, double tolerance) {
  ltPolygonSet out;
  for (int32_t f = 0; f < body.FaceCount(); ++f) ltTessellateFace(body, f, mode, divide, tolerance, false, out);
  out.Weld(ltDefaultWeldTolerance);
  return out;
}

// Number of faces on each edge (by vertex numbers).
std::map<std::pair<int32_t, int32_t>, int> EdgeUse(const ltPolygonSet& s) {
  std::map<std::pair<int32_t, int32_t>, int> use;
  std::vector<int32_t> face;
  for (int32_t w : s.faceIndices) {
    if (w != -1) {
      face.push_back(w);
      continue;
    }
    for (size_t i = 0; i < face.size(); ++i) {
      int32_t a = face[i], b = face[(i + 1) % face.size()];
      ++use[{std::min(a, b), std::max(a, b)}];
    }
    face.clear();
  }
  return use;
}

}  // namespace

TEST_F(Kernel, WeldJoinsNearVerticesAndDropsCollapsedFaces) {
  ltPolygonSet s;
  // Vertex 3 lies within 5e-7 of vertex 1, vertex 5 repeats vertex 2, and vertex 6 lies 2e-7 from
  // vertex 0. So seven vertices become four. The third face collapses to 0,0,1 and is dropped, and
  // the second is renumbered 1,3,2.
  s.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 5e-7}, {1, 1, 0}, {0, 1, 0}, {0, 0, 2e-7}};
  s.faceIndices = {0, 1, 2, -1, 3, 4, 5, -1, 0, 6, 1, -1};
  s.Weld(ltDefaultWeldTolerance);
  EXPECT_EQ(s.vertices.size(), 4u);
  EXPECT_EQ(s.faceIndices, (std::vector<int32_t>{0, 1, 2, -1, 1, 3, 2, -1}));
  // A chain of points each within the tolerance of the next joins its first only.
  ltPolygonSet chain;
  // The points are 0.8e-6 apart. The middle joins the first, but the third, 1.6e-6 from the first,
  // stays separate, so joins do not chain.
  chain.vertices = {{0, 0, 0}, {0.8e-6, 0, 0}, {1.6e-6, 0, 0}};
  chain.Weld(ltDefaultWeldTolerance);
  EXPECT_EQ(chain.vertices.size(), 2u);
  // A negative tolerance is refused.
  EXPECT_THROW(chain.Weld(-1), ltErrInvalid);
}

TEST_F(Kernel, JoinRenumbersTheAddedSet) {
  ltPolygonSet a, b;
  a.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  a.faceIndices = {0, 1, 2, -1};
  b = a;
  // Join appends b's vertices and shifts b's corners by a's old vertex count, 3.
  a.Join(b);
  EXPECT_EQ(a.faceIndices, (std::vector<int32_t>{0, 1, 2, -1, 3, 4, 5, -1}));
  EXPECT_EQ(a.vertices.size(), 6u);
}

TEST_F(Kernel, BuildersSplitShellsOrFallBackToOneBody) {
  // Two separate triangles and a face with a repeated corner.
  CXvlExchangeMesh two = TriangleAndQuad();
  // A third face with a repeated corner. The builder lists it in faces with no body, while the two
  // real shells each get a body holding only their own 3 and 4 points.
  two.AddFace({0, 0, 1});
  ltBuildResult r = ltBuildShellBodies(*m_scene, ToPolygonSet(two));
  ASSERT_EQ(r.bodies.size(), 2u);
  ASSERT_EQ(r.faces.size(), 3u);
  EXPECT_EQ(r.faces[0].body, r.bodies[0]);
  EXPECT_EQ(r.faces[1].body, r.bodies[1]);
  EXPECT_EQ(r.faces[2].body, nullptr);
  EXPECT_EQ(r.bodies[0]->points.size(), 3u);
  EXPECT_EQ(r.bodies[1]->points.size(), 4u);

  // Three faces on one edge: the first builder gives nothing, the second one body.
  CXvlExchangeMesh fin;
  fin.AddVertex(0, 0, 0);
  fin.AddVertex(1, 0, 0);
  fin.AddVertex(0, 1, 0);
  fin.AddVertex(0, 0, 1);
  fin.AddVertex(0, -1, 0);
  fin.AddFace({0, 1, 2});
  fin.AddFace({1, 0, 3});
  fin.AddFace({1, 0, 4});
  EXPECT_TRUE(ltBuildShellBodies(*m_scene, ToPolygonSet(fin)).bodies.empty());
  ltBuildResult one = ltBuildMeshBody(*m_scene, ToPolygonSet(fin));
  ASSERT_EQ(one.bodies.size(), 1u);
  EXPECT_EQ(one.bodies[0]->FaceCount(), 3);
  EXPECT_THROW(ltConvertToCurved(*m_scene, *one.bodies[0]), ltErrInvalid);

  // Corners outside the vertices are refused.
  ltPolygonSet bad = ToPolygonSet(fin);
  // Corner 9 with only five vertices.
  bad.faceIndices[0] = 9;
  EXPECT_THROW(ltBuildMeshBody(*m_scene, bad), ltErrInvalid);
  m_scene->CloseEdit();
  EXPECT_THROW(ltBuildMeshBody(*m_scene, ToPolygonSet(fin)), ltErrInvalid);
}

TEST_F(Kernel, ReductionOfAClosedSurfaceKeepsItsFacesOutward) {
  ltBody& body = OneBody(SphereMesh(24, 32, 10.0));
  const int32_t before = body.FaceCount();
  // Reduction to ratio 0.1 with an angle of pi/4. The face count must end between a tenth and a
  // fifth of the original. Because the sphere is centred on the origin, an outward face has a
  // normal pointing the same way as its centre.
  ltReduceBodies(*m_scene, {&body}, ltReduceModeKeepBorders, 0.1, 0.7853981633974483);
  EXPECT_LE(body.FaceCount(), before / 5);
  EXPECT_GE(body.FaceCount(), before / 10);
  for (const ltFace& f : body.faces) {
    ltVec3 centre = (Corner(body, f, 0) + Corner(body, f, 1) + Corner(body, f, 2)) * (1.0 / 3);
    EXPECT_GT(Dot(Normal(body, f), centre), 0) << "a face turned inward";
  }
  // Still closed: every edge has two faces.
  ltPolygonSet out = Tessellate(body, 1, 1, 0);
  for (const auto& [edge, n] : EdgeUse(out)) ASSERT_EQ(n, 2);
  // Every point kept is one of the sphere's.
  for (const ltVec3& p : body.points) EXPECT_NEAR(Length(p), 10.0, 1e-9);
}

TEST_F(Kernel, ReductionKeepsMaterialBordersAndIsRepeatable) {
  // Each call builds a fresh body from the same grid, so the two runs can be compared for
  // repeatability.
  auto reduce = [&](std::vector<ltVec3>& points) {
    ltBody& body = OneBody(QuadGrid(16));
    // The left half in material 0, the right half in material 1.
    for (int32_t f = 0; f < body.FaceCount(); ++f) body.SetFaceMaterial(f, (f % 16) < 8 ? 0 : 1);
    ltReduceBodies(*m_scene, {&body}, ltReduceModeKeepBorders, 0.05, 0.7853981633974483);
    for (const ltFace& f : body.faces) {
      double x = (Corner(body, f, 0).x + Corner(body, f, 1).x + Corner(body, f, 2).x) / 3;
      EXPECT_EQ(f.material, x < 8 ? 0 : 1) << "a face crossed the material border";
      EXPECT_GT(Normal(body, f).z, 0);
    }
    std::set<std::pair<double, double>> kept;
    for (const ltVec3& p : body.points) kept.insert({p.x, p.y});
    // Every grid point on x = 8, the line between the two materials, must survive the reduction.
    for (int i = 0; i <= 16; ++i) EXPECT_TRUE(kept.count({8.0, double(i)})) << "border point 8," << i;
    points = body.points;
    return body.FaceCount();
  };
  std::vector<ltVec3> first, second;
  int32_t n1 = reduce(first), n2 = reduce(second);
  // 256 quads would be 512 triangles, so fewer faces than that shows something was removed. Equal
  // counts and equal point lists show the reduction is deterministic.
  EXPECT_LT(n1, 512);
  EXPECT_EQ(n1, n2);
  EXPECT_EQ(first, second);
}

TEST_F(Kernel, ReductionArguments) {
  ltBody& body = OneBody(QuadGrid(4));
  // Mode 3 is refused, and mode 14 is accepted only with a ratio in (0, 1]: 0 and 1.5 throw.
  EXPECT_THROW(ltReduceBodies(*m_scene, {&body}, 3, 0.5, 0.7), ltErrInvalid);
  EXPECT_THROW(ltReduceBodies(*m_scene, {&body}, 14, 0.0, 0.7), ltErrInvalid);
  EXPECT_THROW(ltReduceBodies(*m_scene, {&body}, 14, 1.5, 0.7), ltErrInvalid);
  // Ratio 1 leaves the quads alone.
  ltReduceBodies(*m_scene, {&body}, 14, 1.0, 0.7);
  EXPECT_EQ(body.FaceCount(), 16);
  EXPECT_EQ(body.faces[0].count, 4);
}

TEST_F(Kernel, CurvedSurfacePassesThroughTheCornersWithoutCracks) {
  // Triangles, quads and a pentagon around a closed box-like cage.
  CXvlExchangeMesh cage = CubeCage();
  // The face list below replaces the cage's own faces. It uses the eight box corners plus these
  // two points to mix triangles, quads and a pentagon.
  cage.AddVertex(0, 0, 1.5);   // 8: apex above the top
  cage.AddVertex(0, -1.2, 0);  // 9: in front of the front
  // Bottom; top as four triangles; front as a triangle and a pentagon; sides.
  cage.faceWords = {0, 2, 3, 1, -1, 4, 5, 8, -1, 5, 7, 8, -1, 7, 6, 8, -1, 6, 4, 8, -1,
                    0, 1, 9, -1, 1, 5, 4, 0, 9, -1, 2, 6, 7, 3, -1, 0, 4, 6, 2, -1, 1, 3, 7, 5, -1};
  ltBody& body = OneBody(cage);
  ltConvertToCurved(*m_scene, body);
  EXPECT_TRUE(body.IsCurved());
  EXPECT_EQ(body.PreparationMode(), 1);
  PrepareForTessellation(body);
  EXPECT_EQ(body.PreparationMode(), 0);
  // At each division the welded result must be closed, and it must contain every control point
  // exactly. That shows the surface passes through the corners.
  for (int divide : {1, 3, 8}) {
    ltPolygonSet out = Tessellate(body, ltTessQuick, divide, 0);
    for (const auto& [edge, n] : EdgeUse(out)) ASSERT_EQ(n, 2) << "divide " << divide;
    std::set<std::array<double, 3>> pts;
    for (const ltVec3& v : out.vertices) pts.insert({v.x, v.y, v.z});
    for (const ltVec3& p : body.points) EXPECT_TRUE(pts.count({p.x, p.y, p.z})) << "corner not on the surface";
  }
}

TEST_F(Kernel, ToleranceDecidesTheDivisionAndIsMet) {
  ltBody& body = OneBody(CubeCage());
  ltConvertToCurved(*m_scene, body);
  PrepareForTessellation(body);
  // Quick mode keeps the asked division whatever the tolerance. Default mode with tolerance 0 also
  // keeps it, but clamps 1000 to ltMaxSegments. A finer tolerance must give strictly more
  // segments.
  EXPECT_EQ(ltSegmentsFor(body, ltTessQuick, 2, 1e-4), 2);
  EXPECT_EQ(ltSegmentsFor(body, ltTessDefault, 2, 0), 2);
  EXPECT_EQ(ltSegmentsFor(body, ltTessDefault, 1000, 0), ltMaxSegments);
  int previous = 0;
  for (double tolerance : {0.1, 0.01, 0.002}) {
    const int n = ltSegmentsFor(body, ltTessDefault, 1, tolerance);
    EXPECT_GT(n, previous);
    previous = n;
    // Midpoints of the pieces, taken from a grid twice as fine, lie within
    // the tolerance of the pieces' chords.
    ltPolygonSet coarse, fine;
    ltTessellateFace(body, 0, ltTessQuick, n, 0, false, coarse);
    ltTessellateFace(body, 0, ltTessQuick, 2 * n, 0, false, fine);
    // Reads vertex (i, j) from one face's unwelded grid of (m+1) by (m+1) points, stored row by
    // row.
    auto at = [](const ltPolygonSet& s, int m, int i, int j) { return s.vertices[static_cast<size_t>(j * (m + 1) + i)]; };
    double worst = 0;
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i < n; ++i) {
        // The fine grid's odd point 2i+1 lies on the surface halfway along the coarse piece. Its
        // distance from the coarse chord's midpoint measures the error, checked along both grid
        // directions.
        ltVec3 mid = (at(coarse, n, i, j) + at(coarse, n, i + 1, j)) * 0.5;
        worst = std::max(worst, Length(at(fine, 2 * n, 2 * i + 1, 2 * j) - mid));
        ltVec3 midV = (at(coarse, n, j, i) + at(coarse, n, j, i + 1)) * 0.5;
        worst = std::max(worst, Length(at(fine, 2 * n, 2 * j, 2 * i + 1) - midV));
      }
    }
    EXPECT_LE(worst, tolerance) << n << " segments";
  }
}

TEST_F(Kernel, TessellationArguments) {
  ltBody& body = OneBody(CubeCage());
  ltPolygonSet out;
  // Mode 5, division 0, tolerance -1 and face 6 of a six-faced cage are each refused.
  EXPECT_THROW(ltTessellateFace(body, 0, 5, 1, 0, true, out), ltErrInvalid);
  EXPECT_THROW(ltTessellateFace(body, 0, 1, 0, 0, true, out), ltErrInvalid);
  EXPECT_THROW(ltTessellateFace(body, 0, 1, 1, -1, true, out), ltErrInvalid);
  EXPECT_THROW(ltTessellateFace(body, 6, 1, 1, 0, true, out), ltErrInvalid);
  ltConvertToCurved(*m_scene, body);
  // Curved faces need their preparation first.
  EXPECT_THROW(ltTessellateFace(body, 0, 1, 1, 0, false, out), ltErrInvalid);
}

TEST_F(Kernel, PlacementsInvert) {
  ltMatrix t;
  // Twelve values of a placement: rotation, scaling and a move. Applying the placement and then
  // its inverse must return the point within 1e-12.
  t.m = {0, -2, 0, 1, 1, 0, 0, 2, 0, 0, 0.5, 3};
  ltMatrix inv = t.Inverse();
  ltVec3 p{0.3, -1.7, 2.9};
  ltVec3 back = inv.Apply(t.Apply(p));
  EXPECT_NEAR(back.x, p.x, 1e-12);
  EXPECT_NEAR(back.y, p.y, 1e-12);
  EXPECT_NEAR(back.z, p.z, 1e-12);
  ltMatrix flat;
  // Zeroing m[10] of a default matrix leaves no inverse, and Inverse throws.
  flat.m[10] = 0;
  EXPECT_THROW(flat.Inverse(), ltErrInvalid);
}
