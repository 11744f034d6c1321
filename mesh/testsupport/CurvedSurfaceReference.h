#pragma once
// Tests only: the bicubic control net of a regular grid of points worked
// out plainly, in double precision and apart from the model's own fit, so
// that the fit and what other programs read of it can be checked against
// it. Every grid row and column becomes a piecewise cubic through its
// points (straight thirds at a turn of at least the angle, a tangent of a
// sixth of the neighbours' chord elsewhere); the control points between the
// grid rows complete parallelograms on the grid point, the row's control
// point and the column's.

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <vector>

namespace curvedref {

using P3 = std::array<double, 3>;
using Grid = std::vector<std::vector<P3>>;  // [row][column]
using Net = std::vector<std::vector<P3>>;   // [net row][point]

inline P3 Add(const P3& a, const P3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline P3 Sub(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline P3 Mul(const P3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
inline double Dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double Distance(const P3& a, const P3& b) { return std::sqrt(Dot(Sub(a, b), Sub(a, b))); }

// The turn at b between the segments a-b and b-c, in degrees; 0 where a
// segment has no length. The fixtures keep clear of the threshold, where
// single and double precision could decide differently.
inline double Turn(const P3& a, const P3& b, const P3& c) {
  const P3 u = Sub(b, a), w = Sub(c, b);
  const double lengths = std::sqrt(Dot(u, u) * Dot(w, w));
  if (lengths < 1e-9) return 0;
  return std::acos(std::clamp(Dot(u, w) / lengths, -1.0, 1.0)) * 180.0 / M_PI;
}

// The 3m + 1 control points of the curve through p[0] .. p[m].
inline std::vector<P3> FitCurve(const std::vector<P3>& p, double angle) {
  const size_t m = p.size() - 1;
  assert(m >= 1);
  std::vector<P3> before(m + 1), after(m + 1);
  P3 first = Add(p[0], Mul(Sub(p[1], p[0]), 1.0 / 3));
  P3 last = Add(p[m - 1], Mul(Sub(p[m], p[m - 1]), 2.0 / 3));
  for (size_t k = 1; k < m; ++k) {
    const P3 &a = p[k - 1], &b = p[k], &c = p[k + 1];
    const double turn = Turn(a, b, c);
    assert(std::fabs(turn - angle) > 0.01);
    if (turn >= angle) {
      before[k] = Add(a, Mul(Sub(b, a), 2.0 / 3));
      after[k] = Add(b, Mul(Sub(c, b), 1.0 / 3));
      if (k == 1) first = Add(a, Mul(Sub(b, a), 1.0 / 3));
      if (k == m - 1) last = Add(b, Mul(Sub(c, b), 2.0 / 3));
    } else {
      const P3 tangent = Mul(Sub(c, a), 1.0 / 6);
      before[k] = Sub(b, tangent);
      after[k] = Add(b, tangent);
      // Midpoints of the end point and the control point beside the next.
      if (k == 1) first = Mul(Add(a, before[k]), 0.5);
      if (k == m - 1) last = Mul(Add(after[k], c), 0.5);
    }
  }
  std::vector<P3> out{p[0], first};
  for (size_t k = 1; k < m; ++k) out.insert(out.end(), {before[k], p[k], after[k]});
  out.insert(out.end(), {last, p[m]});
  return out;
}

// The U net of the grid: 3n + 1 rows, row 3r the fit of grid row r, rows
// 3r + 1 and 3r + 2 the twist rows between grid rows r and r + 1. Twist row
// L leans on the grid row next to it: grid row r for L = 3r + 1, grid row
// r + 1 for L = 3r + 2; its points between the columns are the fourth
// corners of the parallelograms on that row's grid point, its control point
// beside the grid point and the column's control point L.
inline Net FitNet(const Grid& w, double angle) {
  const size_t rows = w.size(), cols = w[0].size();
  std::vector<std::vector<P3>> rowFit(rows), colFit(cols);
  for (size_t r = 0; r < rows; ++r) rowFit[r] = FitCurve(w[r], angle);
  for (size_t c = 0; c < cols; ++c) {
    std::vector<P3> column;
    for (size_t r = 0; r < rows; ++r) column.push_back(w[r][c]);
    colFit[c] = FitCurve(column, angle);
  }
  Net net;
  for (size_t r = 0; r < rows; ++r) {
    net.push_back(rowFit[r]);
    if (r + 1 == rows) break;
    for (size_t level : {3 * r + 1, 3 * r + 2}) {
      const size_t g = level == 3 * r + 1 ? r : r + 1;
      const std::vector<P3>& base = rowFit[g];
      std::vector<P3> twist;
      for (size_t c = 0; c + 1 < cols; ++c) {
        const P3& q = colFit[c][level];
        const P3& next = colFit[c + 1][level];
        twist.push_back(q);
        twist.push_back(Add(base[3 * c + 1], Sub(q, w[g][c])));
        twist.push_back(Add(base[3 * c + 2], Sub(next, w[g][c + 1])));
      }
      twist.push_back(colFit[cols - 1][level]);
      net.push_back(twist);
    }
  }
  return net;
}

inline double Bernstein(int i, double t) {
  const double s = 1 - t;
  const double b[4] = {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
  return b[i];
}

// The surface of the net in patch (pr, pc) at the local parameters tu
// along a net row and tv across the rows, both in [0, 1].
inline P3 Evaluate(const Net& net, size_t pr, size_t pc, double tu, double tv) {
  P3 sum{0, 0, 0};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      sum = Add(sum, Mul(net[3 * pr + static_cast<size_t>(i)][3 * pc + static_cast<size_t>(j)],
                         Bernstein(i, tv) * Bernstein(j, tu)));
  return sum;
}

}  // namespace curvedref
