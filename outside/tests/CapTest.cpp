// Filling loops: the area covered, the turn of every triangle, and the use
// of every edge, on star-shaped polygons with holes and islands.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "outside/ostrel/Cap.h"

namespace {

struct Loops {
  std::vector<double> xy;
  std::vector<std::vector<int32_t>> loops;
  // A star-shaped loop around (cx, cy) with radii in [r0, r1].
  double AddStar(std::mt19937& rng, double cx, double cy, double r0, double r1, int n, bool clockwise) {
    std::uniform_real_distribution<double> radius(r0, r1);
    std::vector<int32_t> loop;
    double area = 0;
    std::vector<std::pair<double, double>> pts;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * (clockwise ? n - k : k) / n, r = radius(rng);
      pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    for (size_t k = 0; k < pts.size(); ++k) {
      const auto& p = pts[k];
      const auto& q = pts[(k + 1) % pts.size()];
      area += p.first * q.second - q.first * p.second;
      loop.push_back(static_cast<int32_t>(xy.size() / 2));
      xy.push_back(p.first);
      xy.push_back(p.second);
    }
    loops.push_back(loop);
    return std::fabs(area) / 2;
  }
};

// Checks the triangles against the loops; returns the covered area.
double CheckTriangles(const Loops& l, const std::vector<int32_t>& tris, const std::vector<bool>& loopTurnsLeft) {
  std::map<std::pair<int32_t, int32_t>, int> directed;
  double area = 0;
  for (size_t t = 0; t < tris.size(); t += 3) {
    const double* a = &l.xy[2 * static_cast<size_t>(tris[t])];
    const double* b = &l.xy[2 * static_cast<size_t>(tris[t + 1])];
    const double* c = &l.xy[2 * static_cast<size_t>(tris[t + 2])];
    const double twice = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    EXPECT_GT(twice, 0) << "triangle " << t / 3 << " is turned or flat";
    area += twice / 2;
    for (int k = 0; k < 3; ++k) ++directed[{tris[t + k], tris[t + (k + 1) % 3]}];
  }
  // Loop edges once, in the turn that keeps the filled side on the left;
  // every other edge once each way.
  std::map<std::pair<int32_t, int32_t>, int> boundary;
  for (size_t i = 0; i < l.loops.size(); ++i) {
    const auto& loop = l.loops[i];
    for (size_t k = 0; k < loop.size(); ++k) {
      int32_t a = loop[k], b = loop[(k + 1) % loop.size()];
      if (!loopTurnsLeft[i]) std::swap(a, b);
      boundary[{a, b}] = 1;
    }
  }
  for (const auto& [e, n] : directed) {
    EXPECT_EQ(n, 1);
    if (boundary.count(e)) continue;
    EXPECT_EQ(directed.count({e.second, e.first}), 1u) << e.first << "-" << e.second;
  }
  for (const auto& [e, n] : boundary) EXPECT_EQ(directed.count(e), 1u) << "loop edge " << e.first << "-" << e.second;
  return area;
}

}  // namespace

TEST(FillLoops, StarsWithHolesAndIslandsAreCoveredExactly) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    Loops l;
    // Outer star (either turn), two holes, an island in the first hole,
    // and a separate star beside it.
    const bool cw = seed % 2 == 0;
    double expected = l.AddStar(rng, 0, 0, 8, 10, 200, cw);
    expected -= l.AddStar(rng, -3, 0, 2, 2.5, 40, !cw);
    expected -= l.AddStar(rng, 3.5, 0.5, 1.5, 2, 7, cw);
    expected += l.AddStar(rng, -3, 0, 0.5, 1, 9, seed % 3 == 0);
    expected += l.AddStar(rng, 30, 0, 1, 3, 5, false);
    std::vector<int32_t> tris;
    FillLoops(l.xy, l.loops, tris);
    // Outer and island filled counter-clockwise, holes the other way.
    const std::vector<bool> left = {!cw, !cw, cw, seed % 3 != 0, true};
    EXPECT_NEAR(CheckTriangles(l, tris, left), expected, 1e-9 * expected);
  }
}

TEST(FillLoops, DegenerateLoopsAreLeftAndCollinearPointsKept) {
  Loops l;
  // A square with points along its sides, a two-point loop and a flat one.
  l.loops.push_back({});
  const double square[][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1}};
  for (const auto& p : square) {
    l.loops.back().push_back(static_cast<int32_t>(l.xy.size() / 2));
    l.xy.push_back(p[0]);
    l.xy.push_back(p[1]);
  }
  l.xy.insert(l.xy.end(), {5, 5, 6, 6, 7, 7});
  l.loops.push_back({12, 13});
  l.loops.push_back({12, 13, 14});
  std::vector<int32_t> tris;
  FillLoops(l.xy, l.loops, tris);
  l.loops.resize(1);
  EXPECT_EQ(tris.size(), 3u * 10);
  EXPECT_NEAR(CheckTriangles(l, tris, {true}), 9.0, 1e-12);
}
