#pragma once
// The value types every part of the editor computes with: a three-component
// vector, a 4x4 placement matrix used with row vectors (p' = p x M, the
// translation in elements 12..14), an axis-aligned box, and a few
// intersection and orientation tests. Nothing here allocates or throws.
//
// Tolerance: a value is "beyond the tolerance" when |a| - EPS > EPS, so the
// effective threshold is 2e-5. Every tolerance test of the mesh code goes
// through IsBeyondTol.

#include <cmath>
#include <cstdint>

#include "platform/Types.h"

constexpr double EPS = 1e-5;

// The one tolerance rule. Comparisons are made in double on float values.
inline bool IsBeyondTol(double a) { return std::fabs(a) - EPS > EPS; }
inline bool IsZeroTol(double a) { return !IsBeyondTol(a); }
inline bool IsEqualTol(double a, double b) { return !IsBeyondTol(a - b); }

template <typename T>
struct tagTVECTOR {
  T x = 0, y = 0, z = 0;

  tagTVECTOR() = default;
  tagTVECTOR(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

  tagTVECTOR operator+(const tagTVECTOR& v) const { return {x + v.x, y + v.y, z + v.z}; }
  tagTVECTOR operator-(const tagTVECTOR& v) const { return {x - v.x, y - v.y, z - v.z}; }
  tagTVECTOR operator*(T s) const { return {x * s, y * s, z * s}; }
  tagTVECTOR operator/(T s) const { return {x / s, y / s, z / s}; }
  tagTVECTOR operator-() const { return {-x, -y, -z}; }
  tagTVECTOR& operator+=(const tagTVECTOR& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  tagTVECTOR& operator-=(const tagTVECTOR& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }

  T Dot(const tagTVECTOR& v) const { return x * v.x + y * v.y + z * v.z; }
  tagTVECTOR Cross(const tagTVECTOR& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
  void CrossTo(const tagTVECTOR& v, tagTVECTOR& out) const { out = Cross(v); }
  T Length() const { return std::sqrt(x * x + y * y + z * z); }

  // No component beyond the tolerance.
  BOOL IsZero() const { return IsZeroTol(x) && IsZeroTol(y) && IsZeroTol(z); }
  // Equal within the tolerance, component by component.
  bool operator==(const tagTVECTOR& v) const {
    return IsEqualTol(static_cast<double>(x), static_cast<double>(v.x)) &&
           IsEqualTol(static_cast<double>(y), static_cast<double>(v.y)) &&
           IsEqualTol(static_cast<double>(z), static_cast<double>(v.z));
  }
  bool operator!=(const tagTVECTOR& v) const { return !(*this == v); }
  // Exact, bit-for-bit value equality (no tolerance).
  bool IsIdentical(const tagTVECTOR& v) const { return x == v.x && y == v.y && z == v.z; }
  // No component is infinite or not a number.
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

  // Divides by the length when the length is beyond the tolerance; a zero or
  // tiny vector is left as it is.
  tagTVECTOR& Normalize() {
    T len = Length();
    if (IsBeyondTol(len)) {
      x /= len;
      y /= len;
      z /= len;
    }
    return *this;
  }
  tagTVECTOR Normalized() const {
    tagTVECTOR v = *this;
    v.Normalize();
    return v;
  }

  // Angle to v in degrees; exactly 0, 90 or 180 near those angles.
  T Angle(const tagTVECTOR& v) const;
  // Parallel or anti-parallel within the tolerance.
  BOOL IsParallel(const tagTVECTOR& v) const {
    tagTVECTOR a = Normalized(), b = v.Normalized();
    return a.Cross(b).IsZero();
  }
};

using TVECTOR = tagTVECTOR<float>;
using TVECTORD = tagTVECTOR<double>;

// The factor from radians to degrees as the float constant the angle
// routine has always used (slightly below 180/pi).
constexpr float kRadToDegF = 57.295776f;
// Degrees to radians, as the float constant every rotation uses.
constexpr float kDegToRadF = 0.017453292f;

template <typename T>
T tagTVECTOR<T>::Angle(const tagTVECTOR& v) const {
  double lengths = static_cast<double>(Length()) * static_cast<double>(v.Length());
  float c = IsBeyondTol(lengths) ? static_cast<float>(static_cast<double>(Dot(v)) / lengths) : 1.0f;
  double cm1 = static_cast<double>(c) - 1.0;
  if ((IsBeyondTol(cm1) && cm1 > 0) || !IsBeyondTol(cm1)) return 0;
  if (!IsBeyondTol(c)) return 90;
  double mcm1 = -static_cast<double>(c) - 1.0;
  double cp1 = static_cast<double>(c) + 1.0;
  if ((IsBeyondTol(mcm1) && mcm1 > 0) || !IsBeyondTol(cp1)) return 180;
  return static_cast<T>(std::acos(c) * kRadToDegF);
}

struct tagTMATRIX {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
  bool operator==(const tagTMATRIX& o) const {
    for (int i = 0; i < 16; ++i)
      if (m[i] != o.m[i]) return false;
    return true;
  }

  void SetIdentity();
  // this := this x b (this applied first, then b); b may be this.
  void Multiply(const tagTMATRIX& b);
  void SetTranslate(const TVECTOR& t);
  void SetRotateX(float a);
  void SetRotateY(float a);
  void SetRotateZ(float a);
  // Rotation by `a` radians about a unit axis.
  void SetRotate(const TVECTOR& axis, float a);
  // p x M with the translation row.
  TVECTOR Transform(const TVECTOR& p) const;
  // p x M without the translation (directions).
  TVECTOR TransformVector(const TVECTOR& v) const;

  // Factors the matrix in place (Crout with implicit scaling, lines being
  // elements i, i+4, i+8, i+12) and returns the determinant; 0 when
  // singular. `pivots` receives the line order.
  float LUDecompose(int pivots[4]);
  // Solves with the factors of LUDecompose: b is replaced by the solution.
  void LUSolve(const int pivots[4], float b[4]) const;
  // The inverse; FALSE (and `out` untouched) when the matrix is singular.
  BOOL GetInverse(tagTMATRIX& out) const;
  // True when every element equals the identity's exactly.
  bool IsIdentity() const;
};

struct tagBOX3D {
  float min[3] = {0, 0, 0};
  float max[3] = {0, 0, 0};
  int32_t valid = 0;

  // min := (v, v, v), max := (-v, -v, -v), not valid.
  void Init(float v);
  // Grows the box to hold p (the first point makes it valid).
  void Extend(const TVECTOR& p);
  void Extend(const tagBOX3D& b);
  TVECTOR Min() const { return {min[0], min[1], min[2]}; }
  TVECTOR Max() const { return {max[0], max[1], max[2]}; }
  TVECTOR Center() const { return {(min[0] + max[0]) / 2, (min[1] + max[1]) / 2, (min[2] + max[2]) / 2}; }
};

// Unit normal of a closed loop of n points (corners whose normal vanishes
// add nothing); the zero vector when every corner is degenerate.
void CalcLoopNormal(TVECTOR& normal, const TVECTOR* points, int n);

// The crossing point of two 3D lines (through p0, p1 and through q0, q1);
// FALSE when they are parallel or skew.
BOOL IntersectLines(const TVECTOR& p0, const TVECTOR& p1, const TVECTOR& q0, const TVECTOR& q1, TVECTOR& out);

// Where the line through p0, p1 meets the plane through q with normal n;
// FALSE when the line is parallel to the plane.
BOOL IntersectLinePlane(const TVECTOR& p0, const TVECTOR& p1, const TVECTOR& q, const TVECTOR& n, TVECTOR& out);

// 1 inside (or on an edge of) the convex loop, 0 outside, 7 on a corner.
int IsPointInConvexLoop(const TVECTOR& point, const TVECTOR* points, int n);
