#include "outside/drunel/PolyMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

// Where the three world axes go: u and v span the grid, h is the height
// along the viewing axis; (u, v, h) is a cyclic turn of (x, y, z), so the
// grid's counter-clockwise order faces +h.
struct Axes {
  int u, v, h;
};

bool AxesOf(int32_t orientation, Axes& axes) {
  switch (orientation) {
    case POLYMESH_AXIS_Z: axes = {0, 1, 2}; return true;
    case POLYMESH_AXIS_X: axes = {1, 2, 0}; return true;
    case POLYMESH_AXIS_Y: axes = {2, 0, 1}; return true;
    default: return false;
  }
}

bool OptionsInRange(const tagPOLYMESH_OPTION& o) {
  Axes a;
  return AxesOf(o.orientation, a) && (o.makeSolid == 0 || o.makeSolid == 1) && o.gapSize >= 0 && o.gapSize <= 64 &&
         o.detail >= 1 && o.detail <= 1000;
}

struct Point {
  double u, v, h;
};

// A surface may leave this share of the cells that hold points out (lone
// stray points, a ragged rim); more, and the grid is too fine for the
// points.
constexpr double kMostLeftOut = 0.125;
// The points' extent leaves out this share of the points at each side, so
// that a few stray points far off do not count as the extent.
constexpr double kStrayShare = 0.01;

// Where the points lie across the grid: their box without the strays.
struct Extent {
  double ulo, uhi, vlo, vhi;
};

Extent ExtentOf(const std::vector<Point>& pts) {
  const size_t k = static_cast<size_t>(kStrayShare * static_cast<double>(pts.size()));
  std::vector<double> u(pts.size()), v(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) u[i] = pts[i].u, v[i] = pts[i].v;
  auto nth = [](std::vector<double>& a, size_t i) {
    std::nth_element(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
    return a[i];
  };
  const size_t last = pts.size() - 1;
  return {nth(u, k), nth(u, last - k), nth(v, k), nth(v, last - k)};
}

class CGrid {
 public:
  CGrid(const std::vector<Point>& pts, double umin, double vmin, double cell, int nu, int nv)
      : m_umin(umin), m_vmin(vmin), m_cell(cell), m_nu(nu), m_nv(nv) {
    const size_t n = static_cast<size_t>(nu) * static_cast<size_t>(nv);
    m_u.assign(n, 0);
    m_v.assign(n, 0);
    m_h.assign(n, 0);
    m_count.assign(n, 0);
    for (const Point& p : pts) {
      const size_t c = CellOf(p.u, p.v);
      m_u[c] += p.u;
      m_v[c] += p.v;
      m_h[c] += p.h;
      ++m_count[c];
    }
    m_occupied.assign(n, 0);
    for (size_t c = 0; c < n; ++c) {
      if (m_count[c] == 0) continue;
      const double k = 1.0 / m_count[c];
      m_u[c] *= k;
      m_v[c] *= k;
      m_h[c] *= k;
      m_occupied[c] = 1;
    }
  }

  // Fills every hole (an enclosed run of empty cells) no wider and no
  // taller than `gap` cells; each made-up height is the inverse-distance
  // mean of the nearest measured cells in the four grid directions.
  int FillHoles(int gap) {
    if (gap <= 0) return 0;
    const size_t n = m_count.size();
    std::vector<uint8_t> seen(n, 0);
    std::vector<int32_t> component, queue;
    int filled = 0;
    for (size_t s = 0; s < n; ++s) {
      if (m_count[s] != 0 || seen[s]) continue;
      component.clear();
      queue.assign(1, static_cast<int32_t>(s));
      seen[s] = 1;
      bool border = false;
      int i0 = m_nu, i1 = -1, j0 = m_nv, j1 = -1;
      while (!queue.empty()) {
        const int32_t c = queue.back();
        queue.pop_back();
        component.push_back(c);
        const int i = c % m_nu, j = c / m_nu;
        i0 = std::min(i0, i), i1 = std::max(i1, i), j0 = std::min(j0, j), j1 = std::max(j1, j);
        if (i == 0 || j == 0 || i == m_nu - 1 || j == m_nv - 1) border = true;
        const int32_t next[4] = {i > 0 ? c - 1 : -1, i + 1 < m_nu ? c + 1 : -1, j > 0 ? c - m_nu : -1,
                                 j + 1 < m_nv ? c + m_nu : -1};
        for (int32_t t : next) {
          if (t >= 0 && m_count[t] == 0 && !seen[t]) {
            seen[t] = 1;
            queue.push_back(t);
          }
        }
      }
      if (border || i1 - i0 + 1 > gap || j1 - j0 + 1 > gap) continue;
      // The component is enclosed: every ray from its cells meets a
      // measured cell before it leaves the grid.
      for (int32_t c : component) {
        const int i = c % m_nu, j = c / m_nu;
        double wsum = 0, hsum = 0;
        const int di[4] = {-1, 1, 0, 0}, dj[4] = {0, 0, -1, 1};
        for (int k = 0; k < 4; ++k) {
          int a = i + di[k], b = j + dj[k], d = 1;
          while (a >= 0 && b >= 0 && a < m_nu && b < m_nv && m_count[Index(a, b)] == 0) a += di[k], b += dj[k], ++d;
          if (a < 0 || b < 0 || a >= m_nu || b >= m_nv) continue;
          wsum += 1.0 / d;
          hsum += m_h[Index(a, b)] / d;
        }
        m_u[c] = m_umin + (i + 0.5) * m_cell;
        m_v[c] = m_vmin + (j + 0.5) * m_cell;
        m_h[c] = wsum > 0 ? hsum / wsum : 0;
        m_occupied[c] = 1;
        ++filled;
      }
    }
    return filled;
  }

  // Meshes the grid; `leftOut` gets the number of cells holding points
  // that no facet takes in, `measured` that of all cells holding points.
  void Mesh(bool makeSolid, std::vector<Point>& verts, CExchangeMesh& out, int& leftOut, int& measured);

 private:
  size_t Index(int i, int j) const { return static_cast<size_t>(j) * m_nu + i; }
  size_t CellOf(double u, double v) const {
    int i = static_cast<int>((u - m_umin) / m_cell), j = static_cast<int>((v - m_vmin) / m_cell);
    i = std::clamp(i, 0, m_nu - 1);
    j = std::clamp(j, 0, m_nv - 1);
    return Index(i, j);
  }
  bool Occupied(int i, int j) const {
    return i >= 0 && j >= 0 && i < m_nu && j < m_nv && m_occupied[Index(i, j)] != 0;
  }
  // A block is the 2x2 cells from (i, j); it makes a facet when at least
  // three of them are occupied.
  bool BlockHasFacet(int i, int j) const {
    if (i < 0 || j < 0 || i + 1 >= m_nu || j + 1 >= m_nv) return false;
    return Occupied(i, j) + Occupied(i + 1, j) + Occupied(i + 1, j + 1) + Occupied(i, j + 1) >= 3;
  }
  // The facets around cell (i, j) fall into fans that meet only in this
  // corner when the cell between two of them is empty. Each fan gets a
  // vertex of its own, so that every edge of the closed solid has exactly
  // two facets. Fills label[k] for the blocks (i-1,j-1), (i,j-1), (i,j),
  // (i-1,j) and returns the number of fans.
  int Fans(int i, int j, int label[4]) const {
    const bool has[4] = {BlockHasFacet(i - 1, j - 1), BlockHasFacet(i, j - 1), BlockHasFacet(i, j),
                         BlockHasFacet(i - 1, j)};
    const bool between[4] = {Occupied(i, j - 1), Occupied(i + 1, j), Occupied(i, j + 1), Occupied(i - 1, j)};
    bool link[4];  // block k joined to block k + 1
    for (int k = 0; k < 4; ++k) link[k] = has[k] && has[(k + 1) % 4] && between[k];
    int start = -1;
    for (int k = 0; k < 4 && start < 0; ++k)
      if (has[k] && !link[(k + 3) % 4]) start = k;
    for (int k = 0; k < 4; ++k) label[k] = -1;
    if (start < 0) {
      if (!has[0]) return 0;
      for (int k = 0; k < 4; ++k) label[k] = 0;
      return 1;
    }
    int fans = 0;
    for (int s = 0; s < 4; ++s) {
      const int k = (start + s) % 4;
      if (!has[k]) continue;
      label[k] = (s > 0 && link[(k + 3) % 4]) ? label[(k + 3) % 4] : fans++;
    }
    return fans;
  }

  double m_umin, m_vmin, m_cell;
  int m_nu, m_nv;
  std::vector<double> m_u, m_v, m_h;
  std::vector<int32_t> m_count;
  std::vector<uint8_t> m_occupied;
};

double Length(const Point& a) { return std::sqrt(a.u * a.u + a.v * a.v + a.h * a.h); }
Point Sub(const Point& a, const Point& b) { return {a.u - b.u, a.v - b.v, a.h - b.h}; }
Point Cross(const Point& a, const Point& b) {
  return {a.v * b.h - a.h * b.v, a.h * b.u - a.u * b.h, a.u * b.v - a.v * b.u};
}
double Dot(const Point& a, const Point& b) { return a.u * b.u + a.v * b.v + a.h * b.h; }

void CGrid::Mesh(bool makeSolid, std::vector<Point>& verts, CExchangeMesh& out, int& leftOut, int& measured) {
  const size_t n = m_count.size();
  // Vertex numbers: per cell the first of its fans' vertices, row by row.
  std::vector<int32_t> first(n, -1);
  std::vector<uint8_t> fans(n, 0);
  verts.clear();
  out.Clear();
  leftOut = measured = 0;
  for (int j = 0; j < m_nv; ++j) {
    for (int i = 0; i < m_nu; ++i) {
      const size_t c = Index(i, j);
      if (!m_occupied[c]) continue;
      measured += m_count[c] != 0;
      int label[4];
      const int f = Fans(i, j, label);
      if (f == 0) {  // a lone cell makes no facet
        leftOut += m_count[c] != 0;
        continue;
      }
      first[c] = static_cast<int32_t>(verts.size());
      fans[c] = static_cast<uint8_t>(f);
      for (int k = 0; k < f; ++k) verts.push_back({m_u[c], m_v[c], m_h[c]});
    }
  }
  auto corner = [&](int i, int j, int blockPos) {
    const size_t c = Index(i, j);
    if (fans[c] <= 1) return first[c];
    int label[4];
    Fans(i, j, label);
    return first[c] + label[blockPos];
  };
  const double planarTol = 1e-6 * m_cell;
  for (int j = 0; j + 1 < m_nv; ++j) {
    for (int i = 0; i + 1 < m_nu; ++i) {
      if (!BlockHasFacet(i, j)) continue;
      // Counter-clockwise in (u, v); the block is position 2, 3, 0 and 1
      // among the blocks around its four cells.
      const int ci[4] = {i, i + 1, i + 1, i}, cj[4] = {j, j, j + 1, j + 1}, pos[4] = {2, 3, 0, 1};
      int32_t c[4];
      int k = 0;
      for (int q = 0; q < 4; ++q)
        if (Occupied(ci[q], cj[q])) c[k++] = corner(ci[q], cj[q], pos[q]);
      if (k == 3) {
        out.AddFacet(c, 3);
        continue;
      }
      const Point &A = verts[c[0]], &B = verts[c[1]], &C = verts[c[2]], &D = verts[c[3]];
      const Point nrm = Cross(Sub(B, A), Sub(C, A));
      const double len = Length(nrm);
      if (len > 0 && std::fabs(Dot(nrm, Sub(D, A))) <= planarTol * len) {
        out.AddFacet(c, 4);
      } else if (Length(Sub(C, A)) <= Length(Sub(D, B))) {
        const int32_t t1[3] = {c[0], c[1], c[2]}, t2[3] = {c[0], c[2], c[3]};
        out.AddFacet(t1, 3), out.AddFacet(t2, 3);
      } else {
        const int32_t t1[3] = {c[0], c[1], c[3]}, t2[3] = {c[1], c[2], c[3]};
        out.AddFacet(t1, 3), out.AddFacet(t2, 3);
      }
    }
  }
  if (!makeSolid || verts.empty()) return;

  // Base below the lowest point, and a wall under every boundary edge.
  const int32_t nv = static_cast<int32_t>(verts.size());
  double hmin = verts[0].h;
  for (const Point& p : verts) hmin = std::min(hmin, p.h);
  const double base = hmin - m_cell;
  for (int32_t i = 0; i < nv; ++i) verts.push_back({verts[i].u, verts[i].v, base});
  const int32_t topFacets = out.FacetCount();
  // Outgoing edges per vertex, to find the edges without a twin.
  std::vector<int32_t> outStart(static_cast<size_t>(nv) + 1, 0), outTo(out.corners.size());
  for (int32_t f = 0; f < topFacets; ++f) {
    const int32_t* fc = out.Facet(f);
    for (int q = 0; q < out.FacetSize(f); ++q) ++outStart[fc[q] + 1];
  }
  for (int32_t i = 0; i < nv; ++i) outStart[i + 1] += outStart[i];
  std::vector<int32_t> fillAt(outStart.begin(), outStart.end() - 1);
  for (int32_t f = 0; f < topFacets; ++f) {
    const int32_t* fc = out.Facet(f);
    const int m = out.FacetSize(f);
    for (int q = 0; q < m; ++q) outTo[fillAt[fc[q]]++] = fc[(q + 1) % m];
  }
  auto hasEdge = [&](int32_t a, int32_t b) {
    for (int32_t e = outStart[a]; e < outStart[a + 1]; ++e)
      if (outTo[e] == b) return true;
    return false;
  };
  for (int32_t f = 0; f < topFacets; ++f) {
    const int m = out.FacetSize(f);
    int32_t r[4];
    for (int q = 0; q < m; ++q) r[q] = out.Facet(f)[m - 1 - q] + nv;
    out.AddFacet(r, m);
  }
  for (int32_t f = 0; f < topFacets; ++f) {
    const int m = out.FacetSize(f);
    for (int q = 0; q < m; ++q) {
      const int32_t a = out.Facet(f)[q], b = out.Facet(f)[(q + 1) % m];
      if (hasEdge(b, a)) continue;
      const int32_t wall[4] = {b, a, a + nv, b + nv};
      out.AddFacet(wall, 4);
    }
  }
}

}  // namespace

bool BuildPolyMesh(const std::vector<CExchangePoint>& points, const tagPOLYMESH_OPTION& option, CExchangeMesh& out,
                   CPolyMeshInfo* info) {
  out.Clear();
  Axes axes;
  if (!OptionsInRange(option) || !AxesOf(option.orientation, axes)) return false;

  std::vector<Point> pts;
  pts.reserve(points.size());
  for (const CExchangePoint& p : points) {
    const double c[3] = {p.x, p.y, p.z};
    if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2])) continue;
    // Points whose surface turned away from the scanner are not seen well.
    if (p.hasDirection != 0 && p.angle > 90.0) continue;
    pts.push_back({c[axes.u], c[axes.v], c[axes.h]});
  }
  if (pts.empty()) return false;
  double umin = pts[0].u, umax = umin, vmin = pts[0].v, vmax = vmin;
  for (const Point& p : pts) {
    umin = std::min(umin, p.u), umax = std::max(umax, p.u);
    vmin = std::min(vmin, p.v), vmax = std::max(vmax, p.v);
  }
  const double du = umax - umin, dv = vmax - vmin;
  const double n = static_cast<double>(pts.size());
  if (!(du > 0) || !(dv > 0) || !std::isfinite(du * dv)) return false;

  // Point spacing: first as if the points covered their whole box, then
  // from the area of the cells they really occupy at that spacing.
  double spacing = std::sqrt(du * dv / n);
  if ((du / spacing + 1) * (dv / spacing + 1) <= 4 * n + 4096) {
    const int nu = static_cast<int>(du / spacing + 1), nv = static_cast<int>(dv / spacing + 1);
    std::vector<uint8_t> occ(static_cast<size_t>(nu) * nv, 0);
    size_t used = 0;
    for (const Point& p : pts) {
      const int i = std::min(static_cast<int>((p.u - umin) / spacing), nu - 1);
      const int j = std::min(static_cast<int>((p.v - vmin) / spacing), nv - 1);
      uint8_t& o = occ[static_cast<size_t>(j) * nu + i];
      used += o == 0;
      o = 1;
    }
    spacing *= std::sqrt(static_cast<double>(used) / n);
  }
  // Finer detail brings the cells down to the point spacing; coarser
  // detail averages more points per cell.
  double cell = spacing * std::max(1.0, std::sqrt(20.0 / option.detail));
  // Stray points far apart must not make a grid too large to hold.
  const double maxCells = std::min(std::max(4.0 * n, 4096.0), 16777216.0);
  int nu = 0, nv = 0;
  auto size = [&] {
    for (;;) {
      const double cu = std::floor(du / cell) + 1, cv = std::floor(dv / cell) + 1;
      if (cu * cv <= maxCells) {
        nu = static_cast<int>(cu), nv = static_cast<int>(cv);
        return;
      }
      cell *= std::sqrt(cu * cv / maxCells) * 1.0001;
    }
  };
  size();

  // The spacing above is that of the densest parts. Where the points are
  // sparse or gathered in clusters, cells of that size lie apart and most
  // make no facet: the surface would shrink to a scrap of the cloud. The
  // cells then grow until the surface reaches the points' extent, within a
  // cell at each side, and takes in nearly every cell that holds points,
  // so that it follows the points whatever their spacing. A grid two
  // cells across is the last try; without a match the coarsest surface
  // made is taken. The extent without the strays is worked out only for a
  // surface that falls short of the whole box.
  std::optional<Extent> extent;
  auto reaches = [&](const std::vector<Point>& vs) {
    double ulo = vs[0].u, uhi = ulo, vlo = vs[0].v, vhi = vlo;
    for (const Point& p : vs) {
      ulo = std::min(ulo, p.u), uhi = std::max(uhi, p.u);
      vlo = std::min(vlo, p.v), vhi = std::max(vhi, p.v);
    }
    auto within = [&](const Extent& e) {
      return ulo <= e.ulo + cell && uhi >= e.uhi - cell && vlo <= e.vlo + cell && vhi >= e.vhi - cell;
    };
    if (within({umin, umax, vmin, vmax})) return true;
    if (!extent) extent = ExtentOf(pts);
    return within(*extent);
  };
  std::vector<Point> verts, tried;
  CExchangeMesh mesh;
  CPolyMeshInfo made;
  for (;;) {
    CGrid grid(pts, umin, vmin, cell, nu, nv);
    const int filled = grid.FillHoles(option.gapSize);
    int leftOut = 0, measured = 0;
    grid.Mesh(option.makeSolid != 0, tried, mesh, leftOut, measured);
    // The coarsest surface made so far is kept.
    if (mesh.FacetCount() > 0 || out.FacetCount() == 0) {
      std::swap(out, mesh);
      verts.swap(tried);
      made = {cell, nu, nv, static_cast<int>(pts.size()), filled, leftOut};
      if (out.FacetCount() > 0 && leftOut <= kMostLeftOut * measured && reaches(verts)) break;
    }
    if (nu <= 2 || nv <= 2) break;
    cell *= M_SQRT2;
    size();
  }
  if (info) *info = made;
  if (out.FacetCount() == 0) {
    out.Clear();
    return false;
  }
  out.xyz.resize(3 * verts.size());
  for (size_t i = 0; i < verts.size(); ++i) {
    out.xyz[3 * i + axes.u] = verts[i].u;
    out.xyz[3 * i + axes.v] = verts[i].v;
    out.xyz[3 * i + axes.h] = verts[i].h;
  }
  return true;
}

void BuildTestCube(CExchangeMesh& out) {
  out.Clear();
  for (int i = 0; i < 8; ++i) {
    const int bx = (i & 1) ^ ((i >> 1) & 1);  // 0 1 1 0 around the square
    out.AddVertex(bx * 10.0, ((i >> 1) & 1) * 10.0, (i >> 2) * 10.0);
  }
  const int32_t faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (const auto& f : faces) out.AddFacet(f, 4);
}
