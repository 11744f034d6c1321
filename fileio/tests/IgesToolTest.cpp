// Our IGES files read by OpenCASCADE: every surface is taken without a
// failure, the file's global data comes through, OpenCASCADE's surfaces
// evaluated at the parameters of our tessellation give our tessellated
// points, and a picked patch's surface is the one worked out from the
// patch's grid points apart from our fit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "IgesFixtures.h"
#include "ToolFixtures.h"
#include "fileio/Iges.h"
#include "mesh/testsupport/CurvedSurfaceReference.h"

namespace {

// What the reader printed: the words of every line by its first word.
std::multimap<std::string, std::vector<std::string>> Report(const std::string& out) {
  std::multimap<std::string, std::vector<std::string>> r;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, w;
    words >> key;
    std::vector<std::string> rest;
    if (key == "filename") {
      std::getline(words >> std::ws, w);
      rest.push_back(w);
    } else {
      while (words >> w) rest.push_back(w);
    }
    r.emplace(key, rest);
  }
  return r;
}

std::string One(const std::multimap<std::string, std::vector<std::string>>& r, const std::string& key) {
  auto it = r.find(key);
  return it == r.end() || it->second.empty() ? std::string("<none>") : it->second[0];
}

// The parameter of grid point `i` along a net whose knots are `knots`, k
// points per span: span ends are the knots 3, 6, ... (each of the three
// copies of an inner knot is the same value).
double Parameter(const std::vector<float>& knots, int k, int i) {
  const int spans = (static_cast<int>(knots.size()) - 5) / 3;
  const int span = std::min(i / k, spans - 1);
  const double a = knots[static_cast<size_t>(3 * span + 3)], b = knots[static_cast<size_t>(3 * span + 6)];
  return a + (b - a) * (i - span * k) / k;
}

class IgesToolTest : public CIgesTest {
 protected:
  void SetUp() override {
    if (std::string(ZV_OCC_IGES_READER).empty()) GTEST_SKIP() << "OpenCASCADE is not installed";
  }

  // Writes the model's surfaces to `name` in the test folder and has
  // OpenCASCADE read them, evaluating at `points` ("i u v" lines).
  std::string ReadBack(C3DObjManager& model, const std::string& name, const std::string& points) {
    m_file = ::testing::TempDir() + name;
    CFile file;
    EXPECT_TRUE(file.Open(m_file, CFile::modeCreate | CFile::modeWrite));
    CArchive ar(&file, CArchive::store);
    EXPECT_TRUE(WriteIges(ar, &model, "Zelvane", "1.0.0.1", m_file));
    ar.Close();
    file.Close();
    const std::string pointsFile = m_file + ".points";
    std::ofstream(pointsFile) << points;
    auto [out, status] = RunCommand(Quote(ZV_OCC_IGES_READER) + " " + Quote(m_file) + " " + Quote(pointsFile));
    std::remove(pointsFile.c_str());
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  void TearDown() override {
    if (!m_file.empty()) std::remove(m_file.c_str());
  }

  std::string m_file;
};

}  // namespace

TEST_F(IgesToolTest, OpenCascadeReadsOurSurfacesAsWeTessellateThem) {
  C3DObjManager model;
  // Square, irregular and clockwise-picked patches of several sizes.
  BuildSurfaces(model,
                {SheetPatch({{2, 2}, {14, 2}, {14, 16}, {2, 16}}, 2), SheetPatch({{15, 3}, {28, 1}, {27, 18}, {16, 17}}, 3),
                 SheetPatch({{1, 17}, {9, 19}, {12, 10}, {3, 9}}, 7)},
                2);
  const int k = StepIntervals(0.3f);
  std::ostringstream points;
  std::vector<CNurbsObject*> surfaces = Surfaces(model);
  for (size_t i = 0; i < surfaces.size(); ++i) {
    const CNurbsObject& s = *surfaces[i];
    for (int r = 0; r < s.m_gridRows; ++r)
      for (int c = 0; c < s.m_gridColumns; ++c)
        points << i << " " << FormatC("%.17g", Parameter(s.m_pUNet->m_knots, k, c)) << " "
               << FormatC("%.17g", Parameter(s.m_pVNet->m_knots, k, r)) << "\n";
  }
  // A file name longer than a line of the Global section.
  const std::string name = "curved_surfaces_" + std::string(70, 'n') + ".igs";
  const auto report = Report(ReadBack(model, name, points.str()));

  EXPECT_EQ(One(report, "read"), "1");
  EXPECT_EQ(One(report, "loadfails"), "0");
  EXPECT_EQ(One(report, "bsplines"), "3");
  EXPECT_EQ(One(report, "entities"), "3");
  EXPECT_EQ(One(report, "filename"), m_file);
  EXPECT_EQ(One(report, "unit"), "2");
  EXPECT_EQ(One(report, "version"), "10");
  EXPECT_EQ(One(report, "roots"), "3");
  EXPECT_EQ(One(report, "faces"), "3");
  EXPECT_EQ(One(report, "valid"), "1");

  // The faces span the knot ranges.
  auto bounds = report.equal_range("bounds");
  ASSERT_EQ(std::distance(bounds.first, bounds.second), 3);
  for (auto it = bounds.first; it != bounds.second; ++it) {
    const CNurbsObject& s = *surfaces[std::stoul(it->second[0])];
    EXPECT_NEAR(std::stod(it->second[1]), 0.0, 1e-12);
    EXPECT_NEAR(std::stod(it->second[2]), s.m_pUNet->m_knots.back(), 1e-6);
    EXPECT_NEAR(std::stod(it->second[3]), 0.0, 1e-12);
    EXPECT_NEAR(std::stod(it->second[4]), s.m_pVNet->m_knots.back(), 1e-6);
  }

  // Every tessellated point, within 1e-5 of the patch's size.
  std::vector<int> next(surfaces.size(), 0);
  size_t compared = 0;
  auto values = report.equal_range("value");
  for (auto it = values.first; it != values.second; ++it) {
    const size_t i = std::stoul(it->second[0]);
    const CNurbsObject& s = *surfaces[i];
    TVECTOR lo, hi;
    ASSERT_TRUE(s.m_pVertices->GetBoundingBox(lo, hi, TRUE));
    const double size = (hi - lo).Length();
    const TVECTOR ours = s.m_pVertices->GetAt(next[i]++)->GetPosition();
    const double dx = std::stod(it->second[1]) - ours.x, dy = std::stod(it->second[2]) - ours.y,
                 dz = std::stod(it->second[3]) - ours.z;
    EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 1e-5 * size) << "surface " << i << " point " << next[i] - 1;
    ++compared;
  }
  EXPECT_EQ(compared, 7u * 7 + 10u * 10 + 22u * 22);
}

// One picked patch as OpenCASCADE reads it back: through the patch's grid
// points and, inside its patches, where the construction worked out apart
// from ours puts the surface from those points. The grid points of this
// patch fall on vertices of the sheet, so their heights are the sheet's
// own, and none lies below the lowest corner, where sampling begins; of
// our output only the knots are used, to place the parameters.
TEST_F(IgesToolTest, OpenCascadeReadsThePickedPatchWithItsTwistPoints) {
  C3DObjManager model;
  const int n = 4;
  const float x0 = 6, y0 = 3.5f, pitch = 3;
  BuildSurfaces(model, {SheetPatch({{x0, y0}, {x0 + n * pitch, y0}, {x0 + n * pitch, y0 + n * pitch}, {x0, y0 + n * pitch}}, n)});
  curvedref::Grid w(n + 1);
  for (int r = 0; r <= n; ++r)
    for (int c = 0; c <= n; ++c) {
      const float x = x0 + pitch * c, y = y0 + pitch * r;
      w[static_cast<size_t>(r)].push_back({x, y, WaveZ(x, y)});
    }
  const double lowestCorner = std::min({w[0][0][2], w[0][n][2], w[n][0][2], w[n][n][2]});
  for (const auto& row : w)
    for (const curvedref::P3& p : row) ASSERT_GE(p[2], lowestCorner);
  const curvedref::Net net = curvedref::FitNet(w, 90);

  const CNurbsObject& s = *Surfaces(model)[0];
  auto at = [](const std::vector<float>& knots, int span, double t) {
    const double a = knots[static_cast<size_t>(3 * span + 3)], b = knots[static_cast<size_t>(3 * span + 6)];
    return a + (b - a) * t;
  };
  const double local[] = {0, 0.25, 0.5, 0.8};
  std::ostringstream points;
  std::vector<curvedref::P3> expected;
  for (int pr = 0; pr < n; ++pr)
    for (int pc = 0; pc < n; ++pc)
      for (double tv : local)
        for (double tu : local) {
          points << "0 " << FormatC("%.17g", at(s.m_pUNet->m_knots, pc, tu)) << " "
                 << FormatC("%.17g", at(s.m_pVNet->m_knots, pr, tv)) << "\n";
          expected.push_back(curvedref::Evaluate(net, static_cast<size_t>(pr), static_cast<size_t>(pc), tu, tv));
        }
  const auto report = Report(ReadBack(model, "picked_patch.igs", points.str()));
  ASSERT_EQ(One(report, "faces"), "1");
  EXPECT_EQ(One(report, "valid"), "1");

  auto values = report.equal_range("value");
  ASSERT_EQ(static_cast<size_t>(std::distance(values.first, values.second)), expected.size());
  size_t i = 0;
  for (auto it = values.first; it != values.second; ++it, ++i) {
    const curvedref::P3 theirs{std::stod(it->second[1]), std::stod(it->second[2]), std::stod(it->second[3])};
    EXPECT_LE(curvedref::Distance(theirs, expected[i]), 1e-4)
        << "point " << i << ": patch " << i / 16 / n << ", " << i / 16 % n << " at " << local[i % 4] << ", "
        << local[i / 4 % 4];
  }
}

// A patch whose corners all lie on one point: its surface shrinks to a
// point, but its knots are a valid vector, so the file still loads and
// makes valid faces.
TEST_F(IgesToolTest, APatchWithoutExtentStillMakesAValidFile) {
  C3DObjManager model;
  BuildSurfaces(model, {SheetPatch({{5, 5}, {5, 5}, {5, 5}, {5, 5}}, 2), SheetPatch({{2, 2}, {14, 2}, {14, 16}, {2, 16}}, 2)});
  const auto report = Report(ReadBack(model, "degenerate.igs", ""));
  EXPECT_EQ(One(report, "read"), "1");
  EXPECT_EQ(One(report, "loadfails"), "0");
  EXPECT_EQ(One(report, "bsplines"), "2");
  EXPECT_EQ(One(report, "faces"), "2");
  // Knots squeezed into the rounding noise of the point made an invalid face.
  EXPECT_EQ(One(report, "valid"), "1");
  const std::vector<float> uniform = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2};
  EXPECT_EQ(Surfaces(model)[0]->m_pUNet->m_knots, uniform);
  EXPECT_EQ(Surfaces(model)[0]->m_pVNet->m_knots, uniform);
}
