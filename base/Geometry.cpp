/*
 * Implements the row-vector placement matrix, its LU-based inverse, box growth and the loop, line
 * and plane tests. Every near-zero decision goes through IsBeyondTol. LUDecompose rewrites the
 * matrix into factors that only LUSolve, with the same pivots, can use. GetInverse therefore runs
 * both on a copy and leaves the original untouched, and leaves out untouched on failure.
 */
#include "Geometry.h"

#include <algorithm>
#include <iterator>
#include <cstring>

void tagTMATRIX::SetIdentity() {
  std::fill(std::begin(m), std::end(m), 0.0f);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

bool tagTMATRIX::IsIdentity() const {
  for (int i = 0; i < 16; ++i)
    if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
  return true;
}

void tagTMATRIX::Multiply(const tagTMATRIX& b) {
  // The product goes to a scratch array first, so b may be this without reading half-updated
  // elements.
  float r[16];
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      r[row * 4 + col] = m[row * 4 + 0] * b.m[0 * 4 + col] + m[row * 4 + 1] * b.m[1 * 4 + col] +
                         m[row * 4 + 2] * b.m[2 * 4 + col] + m[row * 4 + 3] * b.m[3 * 4 + col];
    }
  }
  std::memcpy(m, r, sizeof r);
}

void tagTMATRIX::SetTranslate(const TVECTOR& t) {
  SetIdentity();
  m[12] = t.x;
  m[13] = t.y;
  m[14] = t.z;
}

void tagTMATRIX::SetRotateX(float a) {
  SetIdentity();
  float c = std::cos(a), s = std::sin(a);
  // Turns y toward z. Transform gives y' = y c - z s and z' = y s + z c, so (0, 1, 0) at a quarter
  // turn becomes (0, 0, 1).
  m[5] = c;
  m[6] = s;
  m[9] = -s;
  m[10] = c;
}

void tagTMATRIX::SetRotateY(float a) {
  SetIdentity();
  float c = std::cos(a), s = std::sin(a);
  // x' = x c + z s and z' = z c - x s, so (1, 0, 0) at a quarter turn becomes (0, 0, -1).
  m[0] = c;
  m[2] = -s;
  m[8] = s;
  m[10] = c;
}

void tagTMATRIX::SetRotateZ(float a) {
  SetIdentity();
  float c = std::cos(a), s = std::sin(a);
  m[0] = c;
  // x' = x c - y s and y' = x s + y c, so (1, 0, 0) at a quarter turn becomes (0, 1, 0).
  m[1] = s;
  m[4] = -s;
  m[5] = c;
}

void tagTMATRIX::SetRotate(const TVECTOR& axis, float a) {
  // The axis is used as given, not normalised; only a unit axis gives a pure rotation.
  const float x = axis.x, y = axis.y, z = axis.z;
  const float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
  m[0] = c + x * x * t;
  m[1] = x * y * t + z * s;
  m[2] = x * z * t - y * s;
  m[3] = 0;
  m[4] = x * y * t - z * s;
  m[5] = c + y * y * t;
  m[6] = y * z * t + x * s;
  m[7] = 0;
  m[8] = x * z * t + y * s;
  m[9] = y * z * t - x * s;
  m[10] = c + z * z * t;
  m[11] = 0;
  m[12] = m[13] = m[14] = 0;
  m[15] = 1.0f;
}

TVECTOR tagTMATRIX::Transform(const TVECTOR& p) const {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

TVECTOR tagTMATRIX::TransformVector(const TVECTOR& v) const {
  return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
          v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

namespace {
// Element `k` of line `line`: lines are elements i, i+4, i+8, i+12.
inline float& At(float* m, int line, int k) { return m[line + 4 * k]; }
inline float At(const float* m, int line, int k) { return m[line + 4 * k]; }
}  // namespace

float tagTMATRIX::LUDecompose(int pivots[4]) {
  float scale[4];
  // Each line's scale is the inverse of its largest magnitude, so pivots are chosen by relative
  // size. An all-zero line returns 0 at once.
  for (int i = 0; i < 4; ++i) {
    pivots[i] = i;
    float big = 0;
    for (int k = 0; k < 4; ++k) big = std::max(big, std::fabs(At(m, i, k)));
    if (big == 0) return 0;
    scale[i] = 1.0f / big;
  }
  float det = 1.0f;
  for (int j = 0; j < 4; ++j) {
    int best = j;
    float bestValue = std::fabs(At(m, pivots[j], j)) * scale[pivots[j]];
    // Lines are never moved: pivots records their order, and each swap flips the sign of the
    // determinant.
    for (int k = j + 1; k < 4; ++k) {
      float v = std::fabs(At(m, pivots[k], j)) * scale[pivots[k]];
      if (v > bestValue) {
        bestValue = v;
        best = k;
      }
    }
    if (best != j) {
      std::swap(pivots[j], pivots[best]);
      det = -det;
    }
    const int pl = pivots[j];
    const float p = At(m, pl, j);
    det *= p;
    // A zero pivot has just made det zero, which GetInverse reads as singular.
    if (p == 0) return det;
    for (int k = j + 1; k < 4; ++k) {
      const int line = pivots[k];
      const float f = At(m, line, j) / p;
      // The multiplier is stored where the eliminated element was. This leaves L below the
      // diagonal and U on and above it, in pivot order.
      At(m, line, j) = f;
      for (int c = j + 1; c < 4; ++c) At(m, line, c) -= f * At(m, pl, c);
    }
  }
  return det;
}

void tagTMATRIX::LUSolve(const int pivots[4], float b[4]) const {
  // The factors describe P A = L U with A's rows being the lines; b is
  // indexed by line.
  float y[4];
  // Forward pass with L's implied unit diagonal; the back pass below divides by U's diagonal.
  for (int j = 0; j < 4; ++j) {
    float s = b[pivots[j]];
    for (int k = 0; k < j; ++k) s -= At(m, pivots[j], k) * y[k];
    y[j] = s;
  }
  float x[4];
  for (int j = 3; j >= 0; --j) {
    float s = y[j];
    for (int k = j + 1; k < 4; ++k) s -= At(m, pivots[j], k) * x[k];
    x[j] = s / At(m, pivots[j], j);
  }
  std::copy(x, x + 4, b);
}

BOOL tagTMATRIX::GetInverse(tagTMATRIX& out) const {
  tagTMATRIX lu = *this;
  int pivots[4];
  // Example: diag(2, 2, 2, 1) keeps pivots 0..3 and gives det 8. Each solve gives 1/d_k, so the
  // inverse is diag(0.5, 0.5, 0.5, 1).
  if (lu.LUDecompose(pivots) == 0) return FALSE;
  // A (rows = lines) is the transpose of M in row-major terms, so solving
  // A x = e_k gives row k of M's inverse.
  tagTMATRIX inv;
  for (int k = 0; k < 4; ++k) {
    float b[4] = {0, 0, 0, 0};
    b[k] = 1.0f;
    lu.LUSolve(pivots, b);
    for (int c = 0; c < 4; ++c) inv.m[k * 4 + c] = b[c];
  }
  out = inv;
  return TRUE;
}

void tagBOX3D::Init(float v) {
  for (int i = 0; i < 3; ++i) {
    min[i] = v;
    max[i] = -v;
  }
  // Whatever v is, the first Extend overwrites min and max because valid is 0.
  valid = 0;
}

void tagBOX3D::Extend(const TVECTOR& p) {
  const float c[3] = {p.x, p.y, p.z};
  if (!valid) {
    for (int i = 0; i < 3; ++i) min[i] = max[i] = c[i];
    valid = 1;
    return;
  }
  for (int i = 0; i < 3; ++i) {
    min[i] = std::min(min[i], c[i]);
    max[i] = std::max(max[i], c[i]);
  }
}

void tagBOX3D::Extend(const tagBOX3D& b) {
  if (!b.valid) return;
  Extend(b.Min());
  Extend(b.Max());
}

void CalcLoopNormal(TVECTOR& normal, const TVECTOR* points, int n) {
  normal = TVECTOR();
  if (n < 3) return;
  if (n == 3) {
    // The loop below for a triangle, with each side normalised once (the
    // loop takes the last side twice); the same numbers.
    const TVECTOR e12 = (points[2] - points[1]).Normalized();
    const TVECTOR e20 = (points[0] - points[2]).Normalized();
    const TVECTOR e01 = (points[1] - points[0]).Normalized();
    TVECTOR sum;
    for (const TVECTOR& corner : {e12.Cross(e20).Normalized(), e20.Cross(e01).Normalized(), e01.Cross(e12).Normalized()})
      if (!corner.IsZero()) sum += corner;
    normal = sum.Normalized();
    return;
  }
  // Each corner's normal is the cross of its incoming and outgoing side. For the unit square
  // (0,0,0), (1,0,0), (1,1,0), (0,1,0), every corner gives (0,0,1), the sum is (0,0,4) and the
  // normal is (0,0,1).
  TVECTOR prev = (points[n - 1] - points[(n - 2 + n) % n]).Normalized();
  TVECTOR sum;
  for (int i = 0; i < n; ++i) {
    TVECTOR cur = (points[i] - points[(i - 1 + n) % n]).Normalized();
    TVECTOR corner = prev.Cross(cur).Normalized();
    // Collinear corners give a zero cross and are skipped, so they don't pull the average.
    if (!corner.IsZero()) sum += corner;
    prev = cur;
  }
  normal = sum.Normalized();
}

BOOL IntersectLines(const TVECTOR& p0, const TVECTOR& p1, const TVECTOR& q0, const TVECTOR& q1, TVECTOR& out) {
  const TVECTOR d1 = (p1 - p0).Normalized();
  const TVECTOR d2 = (q1 - q0).Normalized();
  if (d1.Cross(d2).IsZero()) return FALSE;

  // Components within the tolerance count as exactly zero.
  auto clean = [](float v) { return IsBeyondTol(v) ? static_cast<double>(v) : 0.0; };
  const double a[3] = {clean(d1.x), clean(d1.y), clean(d1.z)};
  const double b[3] = {clean(d2.x), clean(d2.y), clean(d2.z)};
  const double p[3] = {p0.x, p0.y, p0.z};
  const double q[3] = {q0.x, q0.y, q0.z};

  // Solve p + t a = q + u b in the pair of coordinates with the best
  // conditioned system; the third coordinate checks the result.
  static const int pairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
  // Cramer's rule is applied in each coordinate pair, and the pair with the largest |det| is used.
  // Example: p from (0,0,0) along x and q from (1,-1,0) along y. Pair (x, y) has det -1, giving t
  // = u = 1; z agrees, so out is (1,0,0).
  int best = -1;
  double bestDet = 0;
  for (int i = 0; i < 3; ++i) {
    const int r = pairs[i][0], s = pairs[i][1];
    double det = b[r] * a[s] - a[r] * b[s];
    if (std::fabs(det) > std::fabs(bestDet)) {
      bestDet = det;
      best = i;
    }
  }
  if (best < 0 || bestDet == 0) return FALSE;
  const int r = pairs[best][0], s = pairs[best][1], c = pairs[best][2];
  const double er = q[r] - p[r], es = q[s] - p[s];
  const double t = (b[r] * es - b[s] * er) / bestDet;
  const double u = (a[r] * es - a[s] * er) / bestDet;
  const double onFirst = p[c] + t * a[c];
  const double onSecond = q[c] + u * b[c];
  // Agreement in the third coordinate tells crossing lines from skew ones.
  if (IsBeyondTol(onFirst - onSecond)) return FALSE;
  // t is measured along the normalised d1, so it is a distance from p0.
  out = TVECTOR(static_cast<float>(p0.x + t * d1.x), static_cast<float>(p0.y + t * d1.y),
                static_cast<float>(p0.z + t * d1.z));
  return TRUE;
}

BOOL IntersectLinePlane(const TVECTOR& p0, const TVECTOR& p1, const TVECTOR& q, const TVECTOR& n, TVECTOR& out) {
  const TVECTOR d = (p1 - p0).Normalized();
  const float r = d.Dot(n);
  if (!IsBeyondTol(r)) return FALSE;
  // t = (q - p0)·n / (d·n). From p0 (0,0,5) toward the origin, with the plane z = 0, d·n is -1, t
  // is 5 and out is (0,0,0). n is not normalised, so the parallel test scales with its length.
  const float t = -((p0.Dot(n) - q.Dot(n)) / r);
  out = p0 + d * t;
  return TRUE;
}

int IsPointInConvexLoop(const TVECTOR& point, const TVECTOR* points, int n) {
  TVECTOR reference;
  for (int i = 0; i < n; ++i) {
    const TVECTOR& a = points[i];
    const TVECTOR& b = points[(i + 1) % n];
    if (point == a || point == b) return 7;
    const TVECTOR edge = b - a;
    const TVECTOR toPoint = point - a;
    const TVECTOR e = edge.Normalized();
    const TVECTOR w = toPoint.Normalized();
    const TVECTOR c = e.Cross(w).Normalized();
    // A point on an edge's line decides the answer from that edge alone.
    if (c.IsZero()) {
      // On the line of this edge: inside only strictly between its ends.
      double excess = static_cast<double>(edge.Length()) - toPoint.Length();
      return (IsBeyondTol(excess) && excess > 0 && e == w) ? 1 : 0;
    }
    if (i == 0) {
      reference = c;
    } else if (c != reference && IsBeyondTol(static_cast<double>(c.Dot(reference)) - 1.0)) {
      return 0;
    }
  }
  return 1;
}
