// The polygon-mesh library, loaded by absolute path and driven only through
// its exports and files.
#include <dlfcn.h>

#include <fstream>
#include <random>

#include "MeshChecks.h"
#include "base/testsupport/SparseCube.h"
#include "outside/drunel/PolyMesh.h"

namespace {

struct Drunel {
  CDynamicLibrary lib;
  PFN_OutsideGetDLLVersion GetDLLVersion = nullptr;
  PFN_DrunelLoad Load = nullptr;
  PFN_DrunelGetPolyMesh GetPolyMesh = nullptr;
  PFN_DrunelTest Test = nullptr;
  static bool Bind(Drunel& d, std::string& error) {
    return d.lib.Load(LibraryPath("libdrunel.so"), &error) &&
           d.lib.ResolveAll({Sym("GetDLLVersion", d.GetDLLVersion), Sym("Load", d.Load),
                             Sym("GetPolyMesh", d.GetPolyMesh), Sym("Test", d.Test)},
                            &error);
  }
};

double Height(double x, double y) { return 0.3 * std::sin(x) + 0.2 * std::cos(1.3 * y); }

// Points of the height field over [0, 10]^2, about `spacing` apart,
// jittered; `keep` says which to take.
std::vector<CExchangePoint> HeightField(double spacing, uint32_t seed,
                                        const std::function<bool(double, double)>& keep = nullptr) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.3 * spacing, 0.3 * spacing);
  std::vector<CExchangePoint> points;
  const int n = static_cast<int>(10 / spacing);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const double x = std::clamp(i * spacing + jitter(rng), 0.0, 10.0), y = std::clamp(j * spacing + jitter(rng), 0.0, 10.0);
      if (!keep || keep(x, y)) points.push_back({x, y, Height(x, y), 1, 10.0});
    }
  return points;
}

// The same points with the axes turned so that the height runs along
// `axis`.
std::vector<CExchangePoint> Turned(std::vector<CExchangePoint> pts, int32_t axis) {
  for (CExchangePoint& p : pts) {
    const double u = p.x, v = p.y, h = p.z;
    if (axis == POLYMESH_AXIS_X) p.x = h, p.y = u, p.z = v;
    if (axis == POLYMESH_AXIS_Y) p.x = v, p.y = h, p.z = u;
  }
  return pts;
}

// Loops of boundary edges (edges with one facet).
int BoundaryLoops(const CExchangeMesh& m) {
  std::map<std::pair<int32_t, int32_t>, int> directed;
  for (int32_t f = 0; f < m.FacetCount(); ++f)
    for (int k = 0; k < m.FacetSize(f); ++k) ++directed[{m.Facet(f)[k], m.Facet(f)[(k + 1) % m.FacetSize(f)]}];
  std::map<int32_t, int32_t> next;
  for (const auto& [e, n] : directed)
    if (!directed.count({e.second, e.first})) next[e.first] = e.second;
  int loops = 0;
  while (!next.empty()) {
    int32_t start = next.begin()->first, v = start;
    do {
      const int32_t w = next.at(v);
      next.erase(v);
      v = w;
    } while (v != start);
    ++loops;
  }
  return loops;
}

class DrunelLib : public CLoadedLibraryTest<Drunel> {
 protected:
  // Load and GetPolyMesh as the editor calls them; empty and *ok FALSE
  // when either fails.
  CExchangeMesh Polygonize(const std::vector<CExchangePoint>& points, tagPOLYMESH_OPTION option, bool* ok = nullptr) {
    const std::string path = m_dir.Path("ZVXpoints.tmp");
    WriteMeshExchangeFile(path, {points});
    const bool loaded = s_lib->Load(path.c_str()) != 0;
    std::filesystem::remove(path);
    const bool made = loaded && s_lib->GetPolyMesh(path.c_str(), &option) != 0;
    if (ok) *ok = made;
    if (!made) {
      EXPECT_TRUE(m_dir.Files().empty()) << "a failed call left a file";
      return {};
    }
    CExchangeMesh mesh = ReadMeshResultFile(path);
    std::filesystem::remove(path);
    EXPECT_TRUE(m_dir.Files().empty());
    return mesh;
  }
};

}  // namespace

TEST_F(DrunelLib, ExportsOnlyItsEntryPoints) {
  EXPECT_EQ(s_lib->GetDLLVersion(), 100);
  EXPECT_EQ(dlsym(s_lib->lib.Handle(), "CutByPlane"), nullptr);
  EXPECT_EQ(dlsym(s_lib->lib.Handle(), "_Z13BuildTestCubeR13CExchangeMesh"), nullptr);
}

TEST_F(DrunelLib, TestWritesATenMillimetreCube) {
  const std::string path = m_dir.Path("ZVXtest.tmp");
  std::ofstream(path).close();
  ASSERT_EQ(s_lib->Test(0, path.c_str()), 1);
  const CExchangeMesh cube = ReadMeshResultFile(path);
  std::filesystem::remove(path);
  EXPECT_TRUE(m_dir.Files().empty());
  EXPECT_EQ(cube.VertexCount(), 8);
  EXPECT_EQ(cube.FacetCount(), 6);
  EXPECT_EQ(ClosedSurfaceProblems(cube), std::vector<std::string>{});
  EXPECT_DOUBLE_EQ(Volume(cube), 1000.0);
  EXPECT_EQ(*std::max_element(cube.xyz.begin(), cube.xyz.end()), 10.0);
  EXPECT_EQ(*std::min_element(cube.xyz.begin(), cube.xyz.end()), 0.0);
}

// The surface follows the heights within one cell, faces the axis it was
// seen along, and covers the sampled square but for its rim.
TEST_F(DrunelLib, HeightFieldIsReproducedAlongEachAxis) {
  const double spacing = 0.1;
  for (int32_t axis : {POLYMESH_AXIS_Z, POLYMESH_AXIS_X, POLYMESH_AXIS_Y}) {
    SCOPED_TRACE(axis);
    const int h = axis == POLYMESH_AXIS_Z ? 2 : (axis == POLYMESH_AXIS_X ? 0 : 1), u = (h + 1) % 3, v = (h + 2) % 3;
    CPolyMeshInfo info;
    CExchangeMesh direct;
    ASSERT_TRUE(BuildPolyMesh(Turned(HeightField(spacing, 7), axis), {axis, 0, 8, 5}, direct, &info));
    EXPECT_NEAR(info.cellSize, 2 * spacing, 0.25 * spacing);
    const CExchangeMesh mesh = Polygonize(Turned(HeightField(spacing, 7), axis), {axis, 0, 8, 5});
    ASSERT_GT(mesh.FacetCount(), 0);
    EXPECT_EQ(mesh.xyz, direct.xyz);
    double worst = 0, area = 0;
    for (int32_t i = 0; i < mesh.VertexCount(); ++i) {
      const double* p = &mesh.xyz[3 * i];
      worst = std::max(worst, std::fabs(p[h] - Height(p[u], p[v])));
    }
    EXPECT_LE(worst, info.cellSize);
    for (int32_t f = 0; f < mesh.FacetCount(); ++f) {
      const int n = mesh.FacetSize(f);
      ASSERT_TRUE(n == 3 || n == 4);
      // Projected area, counter-clockwise seen from +axis.
      double a = 0;
      for (int k = 0; k < n; ++k) {
        const double* p = &mesh.xyz[3 * mesh.Facet(f)[k]];
        const double* q = &mesh.xyz[3 * mesh.Facet(f)[(k + 1) % n]];
        a += p[u] * q[v] - q[u] * p[v];
      }
      EXPECT_GT(a, 0) << "facet " << f << " faces away";
      area += a / 2;
    }
    EXPECT_NEAR(area, 100.0, 100.0 * 4 * info.cellSize / 10);
    EXPECT_EQ(BoundaryLoops(mesh), 1);
  }
}

TEST_F(DrunelLib, MakeSolidClosesTheSurface) {
  // Random gaps in the points leave notches, lone cells and fans that meet
  // in one corner; the solid is closed all the same.
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::bernoulli_distribution drop(0.35);
    const auto points = HeightField(0.25, seed, [&](double, double) { return !drop(rng); });
    const CExchangeMesh open = Polygonize(points, {POLYMESH_AXIS_Z, 0, 0, 1000});
    const CExchangeMesh solid = Polygonize(points, {POLYMESH_AXIS_Z, 1, 0, 1000});
    ASSERT_GT(solid.FacetCount(), open.FacetCount());
    EXPECT_EQ(ClosedSurfaceProblems(solid), std::vector<std::string>{});
    EXPECT_GT(Volume(solid), 0);
  }
  const CExchangeMesh solid = Polygonize(HeightField(0.1, 5), {POLYMESH_AXIS_Z, 1, 8, 5});
  EXPECT_EQ(ClosedSurfaceProblems(solid), std::vector<std::string>{});
  // Roughly the sampled square times the mean height above the base.
  double zmin = 1e9;
  for (size_t i = 2; i < solid.xyz.size(); i += 3) zmin = std::min(zmin, solid.xyz[i]);
  EXPECT_NEAR(Volume(solid), 100 * (0.0 - zmin), 100 * 0.1);
}

TEST_F(DrunelLib, HolesUpToTheGapSizeAreFilled) {
  // A round hole of radius 0.8: about eight cells of 0.2 across.
  const auto points = HeightField(0.1, 9, [](double x, double y) { return std::hypot(x - 5, y - 5) > 0.8; });
  const CExchangeMesh small = Polygonize(points, {POLYMESH_AXIS_Z, 0, 4, 5});
  const CExchangeMesh large = Polygonize(points, {POLYMESH_AXIS_Z, 0, 16, 5});
  EXPECT_EQ(BoundaryLoops(small), 2);
  EXPECT_EQ(BoundaryLoops(large), 1);
  // Made-up heights lie between the heights around the hole.
  double lo = 1e9, hi = -1e9;
  for (int k = 0; k < 360; ++k) {
    const double h = Height(5 + std::cos(k * M_PI / 180), 5 + std::sin(k * M_PI / 180));
    lo = std::min(lo, h), hi = std::max(hi, h);
  }
  int inside = 0;
  for (int32_t i = 0; i < large.VertexCount(); ++i) {
    const double* p = &large.xyz[3 * i];
    if (std::hypot(p[0] - 5, p[1] - 5) >= 0.6) continue;
    ++inside;
    EXPECT_GE(p[2], lo);
    EXPECT_LE(p[2], hi);
  }
  EXPECT_GT(inside, 10);
}

TEST_F(DrunelLib, PointsFacingAwayAreSkipped) {
  std::vector<CExchangePoint> points = HeightField(0.1, 11);
  const CExchangeMesh plain = Polygonize(points, {POLYMESH_AXIS_Z, 0, 8, 5});
  // Far above the surface, but seen from behind.
  for (int i = 0; i < 2000; ++i) points.push_back({(i % 50) * 0.2, (i / 50) * 0.25, 5.0, 1, 120.0});
  const CExchangeMesh skipped = Polygonize(points, {POLYMESH_AXIS_Z, 0, 8, 5});
  EXPECT_EQ(skipped.xyz, plain.xyz);
  // Without a direction nothing is known to face away.
  for (size_t i = points.size() - 2000; i < points.size(); ++i) points[i].hasDirection = 0;
  const CExchangeMesh kept = Polygonize(points, {POLYMESH_AXIS_Z, 0, 8, 5});
  EXPECT_NE(kept.xyz, plain.xyz);
}

namespace {

std::vector<CExchangePoint> SparseCube() {
  std::vector<CExchangePoint> points;
  for (const auto& p : SparseCubePoints()) points.push_back({p[0], p[1], p[2], 0, 0});
  return points;
}

// The box of the points or vertices across the axis (coordinates u, v).
struct Across {
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  void Add(double u, double v) {
    lo[0] = std::min(lo[0], u), hi[0] = std::max(hi[0], u);
    lo[1] = std::min(lo[1], v), hi[1] = std::max(hi[1], v);
  }
};

// The facets' area projected along the axis `h` (counter-clockwise seen
// from +h counts positive).
double ProjectedArea(const CExchangeMesh& mesh, int h) {
  const int u = (h + 1) % 3, v = (h + 2) % 3;
  double area = 0;
  for (int32_t f = 0; f < mesh.FacetCount(); ++f)
    for (int k = 0; k < mesh.FacetSize(f); ++k) {
      const double* p = &mesh.xyz[3 * mesh.Facet(f)[k]];
      const double* q = &mesh.xyz[3 * mesh.Facet(f)[(k + 1) % mesh.FacetSize(f)]];
      area += (p[u] * q[v] - q[u] * p[v]) / 2;
    }
  return area;
}

}  // namespace

// A sparse cloud whose points gather in a few dense spots: at the spacing
// of those spots the cells lie apart and the surface shrank to a scrap
// around one of them. The grid now follows the points' extent: along each
// axis the surface reaches every side of the points within a cell and
// covers most of the cube's face.
TEST_F(DrunelLib, ASparseCloudMakesASurfaceOverItsExtent) {
  const std::vector<CExchangePoint> cube = SparseCube();
  for (int32_t axis : {POLYMESH_AXIS_Z, POLYMESH_AXIS_X, POLYMESH_AXIS_Y}) {
    for (int32_t solid : {0, 1}) {
      SCOPED_TRACE(std::to_string(axis) + (solid ? " solid" : " open"));
      const int h = axis == POLYMESH_AXIS_Z ? 2 : (axis == POLYMESH_AXIS_X ? 0 : 1), u = (h + 1) % 3, v = (h + 2) % 3;
      CPolyMeshInfo info;
      CExchangeMesh direct;
      ASSERT_TRUE(BuildPolyMesh(cube, {axis, solid, 8, 5}, direct, &info));
      const CExchangeMesh mesh = Polygonize(cube, {axis, solid, 8, 5});
      EXPECT_EQ(mesh.xyz, direct.xyz);
      Across points, surface;
      for (const CExchangePoint& p : cube) {
        const double c[3] = {p.x, p.y, p.z};
        points.Add(c[u], c[v]);
      }
      for (int32_t i = 0; i < mesh.VertexCount(); ++i) surface.Add(mesh.xyz[3 * i + u], mesh.xyz[3 * i + v]);
      for (int k = 0; k < 2; ++k) {
        EXPECT_LE(surface.lo[k], points.lo[k] + info.cellSize) << "side " << k;
        EXPECT_GE(surface.hi[k], points.hi[k] - info.cellSize) << "side " << k;
      }
      if (!solid) {
        EXPECT_GT(ProjectedArea(mesh, h), 0.5 * 20 * 20);
        EXPECT_EQ(BoundaryLoops(mesh), 1);
      } else {
        EXPECT_EQ(ClosedSurfaceProblems(mesh), std::vector<std::string>{});
      }
    }
  }
}

// A dense cloud keeps the cells its spacing gives: a dome of about 2,500
// points over a disc of radius 20 comes out on the first grid, covering
// the disc but for its rim.
TEST_F(DrunelLib, ADenseDomeKeepsTheCellsOfItsSpacing) {
  const double spacing = 40.0 / 56;
  std::vector<CExchangePoint> dome;
  for (int i = 0; i <= 56; ++i)
    for (int j = 0; j <= 56; ++j) {
      const double u = -20 + i * spacing, v = -20 + j * spacing;
      if (u * u + v * v <= 400) dome.push_back({u, v, std::sqrt(400 - u * u - v * v), 0, 0});
    }
  ASSERT_NEAR(static_cast<double>(dome.size()), 2500, 100);
  CPolyMeshInfo info;
  CExchangeMesh mesh;
  ASSERT_TRUE(BuildPolyMesh(dome, kDefaultPolyMeshOption, mesh, &info));
  EXPECT_NEAR(info.cellSize, 2 * spacing, 0.25 * spacing);
  EXPECT_EQ(info.leftOutCells, 0);
  EXPECT_NEAR(ProjectedArea(mesh, 2), M_PI * 400, M_PI * 2 * 20 * info.cellSize);
  EXPECT_EQ(BoundaryLoops(mesh), 1);
}

TEST_F(DrunelLib, UnusableInputsAndOptionsFailWithNothingLeftBehind) {
  const auto points = HeightField(0.5, 3);
  struct Case {
    const char* name;
    std::vector<CExchangePoint> points;
    tagPOLYMESH_OPTION option;
  };
  std::vector<CExchangePoint> line, slanted;
  for (int i = 0; i < 100; ++i) line.push_back({i * 0.1, 2.0, 1.0, 0, 0});
  // Across the grid, not along it: no grid, however coarse, gets three
  // cells of one block from it.
  for (int i = 0; i < 100; ++i) slanted.push_back({i * 0.1, i * 0.1, 1.0, 0, 0});
  const Case cases[] = {
      {"orientation 7", points, {7, 0, 8, 5}},
      {"make solid 2", points, {POLYMESH_AXIS_Z, 2, 8, 5}},
      {"detail 0", points, {POLYMESH_AXIS_Z, 0, 8, 0}},
      {"negative gap", points, {POLYMESH_AXIS_Z, 0, -1, 5}},
      {"no points", {}, {POLYMESH_AXIS_Z, 0, 8, 5}},
      {"points on a line", line, {POLYMESH_AXIS_Z, 0, 8, 5}},
      {"points on a slanted line", slanted, {POLYMESH_AXIS_Z, 0, 8, 5}},
      {"a vertical wall seen edge-on", Turned(slanted, POLYMESH_AXIS_X), {POLYMESH_AXIS_Y, 0, 8, 5}},
      {"every point facing away", Turned(std::vector<CExchangePoint>(1, {0, 0, 0, 1, 170}), POLYMESH_AXIS_Z), {POLYMESH_AXIS_Z, 0, 8, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = true;
    Polygonize(c.points, c.option, &ok);
    EXPECT_FALSE(ok);
  }
  // A file cut short is not taken, and forgets the points of before.
  const std::string path = m_dir.Path("ZVXshort.tmp");
  WriteMeshExchangeFile(path, {points});
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 5);
  EXPECT_EQ(s_lib->Load(path.c_str()), 0);
  const tagPOLYMESH_OPTION option = kDefaultPolyMeshOption;
  EXPECT_EQ(s_lib->GetPolyMesh(path.c_str(), &option), 0);
  std::filesystem::remove(path);
  EXPECT_EQ(s_lib->Load(m_dir.Path("missing").c_str()), 0);
  EXPECT_TRUE(m_dir.Files().empty());
}
