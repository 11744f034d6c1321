#pragma once
// Small meshes and checks for the outside libraries' tests: meshes built
// from unit voxels (closed, outward, shared lattice vertices), and the
// edge-use, orientation and volume of a result.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/OutsideExchange.h"
#include "platform/DynamicLibrary.h"

using Voxel = std::array<int, 3>;

// The boundary of a union of unit voxels: one quad per free voxel face,
// facing out.
inline CExchangeMesh VoxelMesh(const std::set<Voxel>& voxels) {
  CExchangeMesh m;
  std::map<Voxel, int32_t> ids;
  auto vertex = [&](int x, int y, int z) {
    auto [it, fresh] = ids.try_emplace({x, y, z}, m.VertexCount());
    if (fresh) m.AddVertex(x, y, z);
    return it->second;
  };
  // Per face: the neighbour's offset and the four corners counter-clockwise
  // seen from outside.
  struct Face {
    int d[3];
    int c[4][3];
  };
  const Face faces[6] = {
      {{-1, 0, 0}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}}, {{1, 0, 0}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
      {{0, -1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}}, {{0, 1, 0}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
      {{0, 0, -1}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}}, {{0, 0, 1}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
  };
  for (const Voxel& v : voxels) {
    for (const Face& f : faces) {
      if (voxels.count({v[0] + f.d[0], v[1] + f.d[1], v[2] + f.d[2]})) continue;
      int32_t c[4];
      for (int k = 0; k < 4; ++k) c[k] = vertex(v[0] + f.c[k][0], v[1] + f.c[k][1], v[2] + f.c[k][2]);
      m.AddFacet(c, 4);
    }
  }
  return m;
}

inline std::set<Voxel> Box(int x0, int y0, int z0, int x1, int y1, int z1) {
  std::set<Voxel> s;
  for (int x = x0; x < x1; ++x)
    for (int y = y0; y < y1; ++y)
      for (int z = z0; z < z1; ++z) s.insert({x, y, z});
  return s;
}

inline std::set<Voxel> Minus(std::set<Voxel> a, const std::set<Voxel>& b) {
  for (const Voxel& v : b) a.erase(v);
  return a;
}

inline std::set<Voxel> Plus(std::set<Voxel> a, const std::set<Voxel>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// World position of vertex i.
inline std::array<double, 3> World(const CExchangeMesh& m, int32_t i) {
  const double* p = &m.xyz[3 * static_cast<size_t>(i)];
  std::array<double, 3> w{};
  for (int j = 0; j < 3; ++j) w[j] = p[0] * m.matrix[j] + p[1] * m.matrix[4 + j] + p[2] * m.matrix[8 + j] + m.matrix[12 + j];
  return w;
}

// Enclosed volume in world coordinates (positive for outward facets).
inline double Volume(const CExchangeMesh& m) {
  double v = 0;
  for (int32_t f = 0; f < m.FacetCount(); ++f) {
    const auto a = World(m, m.Facet(f)[0]);
    for (int k = 1; k + 1 < m.FacetSize(f); ++k) {
      const auto b = World(m, m.Facet(f)[k]), c = World(m, m.Facet(f)[k + 1]);
      v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
  }
  return v / 6;
}

// Problems with the mesh as a closed surface: every edge used by exactly
// two facets, once in each direction (with `manifold` false: as often in
// one direction as in the other, for solids that touch themselves along an
// edge). Empty when closed and oriented.
inline std::vector<std::string> ClosedSurfaceProblems(const CExchangeMesh& m, bool manifold = true) {
  std::map<std::pair<int32_t, int32_t>, int> directed;
  std::vector<std::string> problems;
  for (int32_t f = 0; f < m.FacetCount(); ++f) {
    const int n = m.FacetSize(f);
    if (n != 3 && n != 4) problems.push_back("facet " + std::to_string(f) + " has " + std::to_string(n) + " corners");
    for (int k = 0; k < n; ++k) ++directed[{m.Facet(f)[k], m.Facet(f)[(k + 1) % n]}];
  }
  for (const auto& [e, count] : directed) {
    const auto back = directed.find({e.second, e.first});
    if ((manifold && count != 1) || back == directed.end() || back->second != count)
      problems.push_back("edge " + std::to_string(e.first) + "-" + std::to_string(e.second) + " used " +
                         std::to_string(count) + "/" + std::to_string(back == directed.end() ? 0 : back->second));
    if (problems.size() > 10) break;
  }
  return problems;
}

// A folder of its own for each test, removed afterwards.
class CScratch {
 public:
  CScratch() {
    std::string base = std::filesystem::temp_directory_path().string() + "/zv-outside-XXXXXX";
    m_dir = ::mkdtemp(base.data());
  }
  ~CScratch() { std::filesystem::remove_all(m_dir); }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  const std::string& Dir() const { return m_dir; }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_dir)) names.push_back(e.path().filename().string());
    return names;
  }

 private:
  std::string m_dir;
};

// The built libraries, beside the editor.
inline std::string LibraryPath(const char* name) {
  const char* bin = std::getenv("ZV_BIN_DIR");
  return std::string(bin ? bin : ZV_BIN_DIR_FALLBACK) + "/" + name;
}

// A suite around one library, loaded once by absolute path: B holds the
// library and its entry points and binds them in B::Bind.
template <class B>
class CLoadedLibraryTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    s_lib = new B;
    std::string error;
    if (!B::Bind(*s_lib, error)) {
      delete s_lib;
      s_lib = nullptr;
      FAIL() << error;
    }
  }
  static void TearDownTestSuite() {
    delete s_lib;
    s_lib = nullptr;
  }

 protected:
  void SetUp() override { ASSERT_NE(s_lib, nullptr); }

  CScratch m_dir;
  static inline B* s_lib = nullptr;
};
