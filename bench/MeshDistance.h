#pragma once
// How far two triangle meshes lie from each other, for judging a reduction
// against its input: points sampled on one surface (its vertices and a few
// points inside every triangle) are looked up on the other surface through
// a grid of its triangles, and the largest and the mean distance are kept.
// Run both ways, the larger maximum is the (sampled) Hausdorff distance.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

// A plain triangle mesh: 3 floats per vertex, 3 indices per triangle.
struct TriMesh {
  std::vector<float> xyz;
  std::vector<uint32_t> tri;

  double Diagonal() const {
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (size_t i = 0; i < xyz.size(); ++i) {
      lo[i % 3] = std::min(lo[i % 3], double(xyz[i]));
      hi[i % 3] = std::max(hi[i % 3], double(xyz[i]));
    }
    return std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) + (hi[2] - lo[2]) * (hi[2] - lo[2]));
  }
};

struct SurfaceDistance {
  double max = 0;
  double mean = 0;
};

namespace mesh_distance {

struct P {
  double x, y, z;
  P operator-(const P& o) const { return {x - o.x, y - o.y, z - o.z}; }
  P operator+(const P& o) const { return {x + o.x, y + o.y, z + o.z}; }
  P operator*(double s) const { return {x * s, y * s, z * s}; }
  double Dot(const P& o) const { return x * o.x + y * o.y + z * o.z; }
};

// Squared distance from p to the triangle abc (closest point by regions).
inline double PointTriangle2(const P& p, const P& a, const P& b, const P& c) {
  const P ab = b - a, ac = c - a, ap = p - a;
  const double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
  auto d2to = [&](const P& q) { const P d = p - q; return d.Dot(d); };
  if (d1 <= 0 && d2 <= 0) return d2to(a);
  const P bp = p - b;
  const double d3 = ab.Dot(bp), d4 = ac.Dot(bp);
  if (d3 >= 0 && d4 <= d3) return d2to(b);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return d2to(a + ab * (d1 / (d1 - d3)));
  const P cp = p - c;
  const double d5 = ab.Dot(cp), d6 = ac.Dot(cp);
  if (d6 >= 0 && d5 <= d6) return d2to(c);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return d2to(a + ac * (d2 / (d2 - d6)));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return d2to(b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
  const double denom = va + vb + vc;
  if (denom == 0) return std::min({d2to(a), d2to(b), d2to(c)});
  const double v = vb / denom, w = vc / denom;
  return d2to(a + ab * v + ac * w);
}

// Triangles of a mesh binned into cubic cells.
class Grid {
 public:
  explicit Grid(const TriMesh& m) : m_m(m) {
    double area = 0;
    const size_t nt = m.tri.size() / 3;
    for (size_t t = 0; t < nt; ++t) {
      const P a = V(m.tri[3 * t]), b = V(m.tri[3 * t + 1]), c = V(m.tri[3 * t + 2]);
      const P ab = b - a, ac = c - a;
      const P n{ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x};
      area += std::sqrt(n.Dot(n)) / 2;
    }
    m_cell = std::max(2 * std::sqrt(area / std::max<size_t>(nt, 1)), 1e-9);
    for (size_t t = 0; t < nt; ++t) {
      int lo[3], hi[3];
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::numeric_limits<int>::max();
        hi[k] = std::numeric_limits<int>::min();
      }
      for (int c = 0; c < 3; ++c) {
        const P p = V(m.tri[3 * t + c]);
        const int q[3] = {Cell(p.x), Cell(p.y), Cell(p.z)};
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], q[k]);
          hi[k] = std::max(hi[k], q[k]);
        }
      }
      for (int x = lo[0]; x <= hi[0]; ++x)
        for (int y = lo[1]; y <= hi[1]; ++y)
          for (int z = lo[2]; z <= hi[2]; ++z) m_cells[Key(x, y, z)].push_back(static_cast<uint32_t>(t));
    }
  }

  // Squared distance from p to the nearest triangle.
  double Nearest2(const P& p) const {
    const int c[3] = {Cell(p.x), Cell(p.y), Cell(p.z)};
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0;; ++r) {
      for (int x = c[0] - r; x <= c[0] + r; ++x)
        for (int y = c[1] - r; y <= c[1] + r; ++y)
          for (int z = c[2] - r; z <= c[2] + r; ++z) {
            if (std::max({std::abs(x - c[0]), std::abs(y - c[1]), std::abs(z - c[2])}) != r) continue;
            const auto it = m_cells.find(Key(x, y, z));
            if (it == m_cells.end()) continue;
            for (uint32_t t : it->second)
              best = std::min(best, PointTriangle2(p, V(m_m.tri[3 * t]), V(m_m.tri[3 * t + 1]), V(m_m.tri[3 * t + 2])));
          }
      // Everything nearer than r cells has been seen.
      const double seen = r * m_cell;
      if (best <= seen * seen || r > 4096) return best;
    }
  }

  P V(uint32_t i) const { return {m_m.xyz[3 * i], m_m.xyz[3 * i + 1], m_m.xyz[3 * i + 2]}; }

 private:
  int Cell(double v) const { return static_cast<int>(std::floor(v / m_cell)); }
  static uint64_t Key(int x, int y, int z) {
    return (uint64_t(uint32_t(x) & 0x1FFFFF) << 42) | (uint64_t(uint32_t(y) & 0x1FFFFF) << 21) | uint64_t(uint32_t(z) & 0x1FFFFF);
  }

  const TriMesh& m_m;
  double m_cell;
  std::unordered_map<uint64_t, std::vector<uint32_t>> m_cells;
};

}  // namespace mesh_distance

// Distances from points on `from` (every vertex used by a triangle, and
// six points inside each triangle) to the surface of `to`.
inline SurfaceDistance DistanceBetween(const TriMesh& from, const TriMesh& to) {
  using namespace mesh_distance;
  const Grid grid(to);
  SurfaceDistance out;
  size_t n = 0;
  double sum = 0;
  auto sample = [&](const P& p) {
    const double d = std::sqrt(grid.Nearest2(p));
    out.max = std::max(out.max, d);
    sum += d;
    ++n;
  };
  std::vector<bool> used(from.xyz.size() / 3);
  for (uint32_t i : from.tri) used[i] = true;
  for (size_t i = 0; i < used.size(); ++i)
    if (used[i]) sample({from.xyz[3 * i], from.xyz[3 * i + 1], from.xyz[3 * i + 2]});
  static const double bary[][3] = {{1 / 3.0, 1 / 3.0, 1 / 3.0}, {0.6, 0.2, 0.2}, {0.2, 0.6, 0.2}, {0.2, 0.2, 0.6},
                                   {0.5, 0.5, 0.0},           {0.0, 0.5, 0.5}};
  for (size_t t = 0; t + 2 < from.tri.size(); t += 3) {
    P c[3];
    for (int k = 0; k < 3; ++k) {
      const uint32_t i = from.tri[t + k];
      c[k] = {from.xyz[3 * i], from.xyz[3 * i + 1], from.xyz[3 * i + 2]};
    }
    for (const auto& b : bary) sample(c[0] * b[0] + c[1] * b[1] + c[2] * b[2]);
  }
  out.mean = n > 0 ? sum / double(n) : 0;
  return out;
}
