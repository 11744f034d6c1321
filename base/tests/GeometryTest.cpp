/*
 * Tests the geometry helpers. Equality uses a tolerance of about 2e-5. Vectors cover normalize,
 * angle, cross and dot products, and parallelism. Matrices cover rotations, composition order,
 * self-multiplication, LU decomposition with its determinant and pivots, and inverses of random
 * compositions. Also checked: bounding boxes, loop normals, line and plane intersections, and
 * classifying a point against a convex loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <numbers>
#include <random>

#include "base/Geometry.h"

TEST(Tolerance, EffectiveThresholdIsTwiceEps) {
  const struct {
    double a, b;
    bool equal;
  } cases[] = {{1.0, 1.0 + 1.5e-5, true}, {1.0, 1.0 + 2.5e-5, false}, {0, 1.9e-5, true},
               {0, -2.1e-5, false},       {-3, -3.0000151, true},     {100, 100.001, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsEqualTol(c.a, c.b), c.equal) << c.a << " " << c.b;
    // The same cutoff holds per component for TVECTOR equality after conversion to float.
    EXPECT_EQ(TVECTOR(0, 0, float(c.a)) == TVECTOR(0, 0, float(c.b)), c.equal) << c.a << " " << c.b;
  }
  EXPECT_TRUE(TVECTOR(1.5e-5f, -1.5e-5f, 0).IsZero());
  EXPECT_FALSE(TVECTOR(0, 2.5e-5f, 0).IsZero());
}

TEST(Vector, NormalizeLeavesTinyVectorsAlone) {
  // A length of 1e-5 is below the tolerance, so Normalize leaves it unchanged. A zero vector
  // likewise stays zero rather than being divided by zero.
  TVECTOR tiny(0, 0, 1e-5f);
  tiny.Normalize();
  EXPECT_TRUE(tiny.IsIdentical(TVECTOR(0, 0, 1e-5f)));
  TVECTOR v(0, 0, 3);
  v.Normalize();
  EXPECT_TRUE(v.IsIdentical(TVECTOR(0, 0, 1)));
  TVECTOR zero;
  zero.Normalize();
  EXPECT_TRUE(zero.IsIdentical(TVECTOR()));
}

TEST(Vector, AnglesSnapToExactValues) {
  const struct {
    TVECTOR a, b;
    float degrees;
  } cases[] = {
      {{1, 2, 3}, {1, 2, 3}, 0.0f},    {{1, 0, 0}, {0, 5, 0}, 90.0f},  {{1, 1, 0}, {-2, -2, 0}, 180.0f},
      {{0, 0, 0}, {1, 0, 0}, 0.0f},    {{1, 0, 0}, {1, 1e-6f, 0}, 0.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a.Angle(c.b), c.degrees);
  // Elsewhere the float constant slightly below 180/pi is used.
  float a45 = TVECTOR(1, 0, 0).Angle(TVECTOR(1, 1, 0));
  // Bitwise equality requires the same steps: acos taken on a float of 1/sqrt(2), then multiplied
  // by the float constant.
  EXPECT_EQ(a45, static_cast<float>(std::acos(static_cast<float>(1.0 / std::sqrt(2.0))) * 57.2957763671875f));
  EXPECT_NEAR(a45, 45.0f, 1e-4f);
}

TEST(Vector, CrossDotParallel) {
  TVECTOR x(1, 0, 0), y(0, 1, 0);
  EXPECT_TRUE(x.Cross(y).IsIdentical(TVECTOR(0, 0, 1)));
  TVECTOR out;
  // The argument order matters: y cross x gives -z, while x cross y gave +z.
  y.CrossTo(x, out);
  EXPECT_TRUE(out.IsIdentical(TVECTOR(0, 0, -1)));
  EXPECT_EQ(TVECTOR(1, 2, 3).Dot(TVECTOR(4, 5, 6)), 32.0f);
  // Opposite directions count as parallel.
  EXPECT_TRUE(TVECTOR(1, 1, 0).IsParallel(TVECTOR(-3, -3, 0)));
  EXPECT_FALSE(TVECTOR(1, 1, 0).IsParallel(TVECTOR(1, 0, 0)));
}

TEST(Matrix, RowVectorConvention) {
  tagTMATRIX r;
  // A quarter turn about z takes +x to +y.
  r.SetRotateZ(static_cast<float>(std::numbers::pi / 2));
  EXPECT_TRUE(r.Transform(TVECTOR(1, 0, 0)) == TVECTOR(0, 1, 0));
  tagTMATRIX t;
  t.SetTranslate(TVECTOR(10, 20, 30));
  EXPECT_TRUE(t.Transform(TVECTOR(1, 2, 3)).IsIdentical(TVECTOR(11, 22, 33)));
  // TransformVector ignores the translation part.
  EXPECT_TRUE(t.TransformVector(TVECTOR(1, 2, 3)).IsIdentical(TVECTOR(1, 2, 3)));
  // Rotate first, then translate.
  tagTMATRIX rt = r;
  // r then t: (1,0,0) rotates to (0,1,0), then shifts by (10,20,30) to (10,21,30).
  rt.Multiply(t);
  EXPECT_TRUE(rt.Transform(TVECTOR(1, 0, 0)) == TVECTOR(10, 21, 30));
  // The axis rotation about z agrees with SetRotateZ.
  tagTMATRIX ra;
  ra.SetRotate(TVECTOR(0, 0, 1), 0.7f);
  tagTMATRIX rz;
  rz.SetRotateZ(0.7f);
  // Compared element by element with tolerance, since the axis formula rounds differently.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(ra[i], rz[i], 1e-6f) << i;
  tagTMATRIX rx, ry;
  rx.SetRotateX(static_cast<float>(std::numbers::pi / 2));
  ry.SetRotateY(static_cast<float>(std::numbers::pi / 2));
  EXPECT_TRUE(rx.Transform(TVECTOR(0, 1, 0)) == TVECTOR(0, 0, 1));
  EXPECT_TRUE(ry.Transform(TVECTOR(0, 0, 1)) == TVECTOR(1, 0, 0));
}

TEST(Matrix, MultiplyByItselfSquares) {
  tagTMATRIX m;
  // Entries cycle 1..5, so the matrix is not symmetric. Multiplying by itself must not read
  // elements it has already overwritten.
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i % 5 + 1);
  tagTMATRIX expected;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += m[r * 4 + k] * m[k * 4 + c];
      // Exact equality below, so the reference sums k in the same order.
      expected[r * 4 + c] = s;
    }
  m.Multiply(m);
  EXPECT_EQ(m, expected);
}

TEST(Matrix, LUDecomposeSingularAndPermutations) {
  tagTMATRIX z;
  z[1] = 0;  // line 1 is elements 1, 5, 9, 13
  z[5] = 0;
  z[9] = 0;
  z[13] = 0;
  int piv[4] = {-1, -1, -1, -1};
  // With one line all zero, decomposition returns 0 after writing pivots for steps 0 and 1 only.
  EXPECT_EQ(z.LUDecompose(piv), 0.0f);
  EXPECT_EQ(piv[0], 0);
  EXPECT_EQ(piv[1], 1);
  EXPECT_EQ(piv[2], -1);  // not reached
  EXPECT_EQ(piv[3], -1);

  tagTMATRIX id;
  // A default-constructed matrix is the identity here, with determinant 1.
  EXPECT_EQ(id.LUDecompose(piv), 1.0f);
  // One swap of two lines: determinant -1; two swaps: +1.
  tagTMATRIX p1;
  p1.SetIdentity();
  p1[0] = 0;
  p1[1] = 1;
  p1[4] = 1;
  p1[5] = 0;
  // Rows 0 and 1 exchanged: one swap, so the determinant is -1.
  EXPECT_EQ(p1.LUDecompose(piv), -1.0f);
  tagTMATRIX p2;
  std::fill(std::begin(p2.m), std::end(p2.m), 0.0f);
  p2[1] = 1;   // cyclic permutation of three lines
  p2[6] = 1;
  p2[8] = 1;
  p2[15] = 1;
  // A three-cycle needs two swaps, so the determinant is +1.
  EXPECT_EQ(p2.LUDecompose(piv), 1.0f);

  tagTMATRIX flat;  // scaled by 0 along y: singular
  flat[5] = 0;
  tagTMATRIX out;
  out[0] = 42;
  // On a singular matrix GetInverse returns false and leaves out untouched, so out[0] keeps 42.
  EXPECT_FALSE(flat.GetInverse(out));
  EXPECT_EQ(out[0], 42.0f);
}

TEST(Matrix, InverseTimesMatrixIsIdentity) {
  // The fixed seed keeps the 200 random trials the same on every run.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> angle(-3.1f, 3.1f), coord(-500, 500), scale(0.2f, 5.0f);
  for (int trial = 0; trial < 200; ++trial) {
    tagTMATRIX m, step;
    m.SetRotateX(angle(rng));
    step.SetRotateY(angle(rng));
    // Each trial composes rotations about x, y and a random axis, scales of 0.2 to 5 per axis, and
    // a translation of up to 500 per coordinate.
    m.Multiply(step);
    TVECTOR axis(coord(rng), coord(rng), coord(rng));
    axis.Normalize();
    step.SetRotate(axis, angle(rng));
    m.Multiply(step);
    step.SetIdentity();
    step[0] = scale(rng);
    step[5] = scale(rng);
    step[10] = scale(rng);
    m.Multiply(step);
    step.SetTranslate(TVECTOR(coord(rng), coord(rng), coord(rng)));
    m.Multiply(step);

    tagTMATRIX inv;
    ASSERT_TRUE(m.GetInverse(inv));
    tagTMATRIX prod = m;
    // m times its inverse should be the identity; i % 5 == 0 picks the diagonal indices 0, 5, 10
    // and 15.
    prod.Multiply(inv);
    // The translation row carries coordinates of hundreds of millimetres,
    // so its float error is larger.
    for (int i = 0; i < 16; ++i)
      ASSERT_NEAR(prod[i], (i % 5 == 0) ? 1.0f : 0.0f, i >= 12 ? 2e-3f : 2e-4f) << trial << " " << i;
    TVECTOR p(coord(rng), coord(rng), coord(rng));
    // A round trip through m and its inverse returns the point within 2e-2.
    TVECTOR back = inv.Transform(m.Transform(p));
    ASSERT_NEAR(back.x, p.x, 2e-2f);
    ASSERT_NEAR(back.y, p.y, 2e-2f);
    ASSERT_NEAR(back.z, p.z, 2e-2f);
  }
}

TEST(Box, InitAndExtend) {
  tagBOX3D b;
  // Init sets min to +1e30 and max to -1e30 and clears valid, so the first Extend sets both
  // bounds.
  b.Init(1e30f);
  EXPECT_EQ(b.valid, 0);
  EXPECT_EQ(b.min[0], 1e30f);
  EXPECT_EQ(b.max[2], -1e30f);
  b.Extend(TVECTOR(1, -2, 3));
  EXPECT_EQ(b.valid, 1);
  b.Extend(TVECTOR(-1, 5, 0));
  EXPECT_TRUE(b.Min().IsIdentical(TVECTOR(-1, -2, 0)));
  EXPECT_TRUE(b.Max().IsIdentical(TVECTOR(1, 5, 3)));
}

TEST(LoopNormal, SquaresAndDegenerateCorners) {
  const TVECTOR square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const TVECTOR reversed[] = {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
  const TVECTOR repeated[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const TVECTOR line[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  TVECTOR n;
  // Counter-clockwise order gives +z and reversed order gives -z. A repeated corner still yields
  // +z within tolerance. Collinear points give the zero vector.
  CalcLoopNormal(n, square, 4);
  EXPECT_TRUE(n.IsIdentical(TVECTOR(0, 0, 1)));
  CalcLoopNormal(n, reversed, 4);
  EXPECT_TRUE(n.IsIdentical(TVECTOR(0, 0, -1)));
  CalcLoopNormal(n, repeated, 5);
  EXPECT_TRUE(n == TVECTOR(0, 0, 1));
  CalcLoopNormal(n, line, 3);
  EXPECT_TRUE(n.IsIdentical(TVECTOR()));
}

TEST(Intersections, Lines) {
  TVECTOR out;
  // Each line is given by two points on it. Parallel lines and skew lines (1 apart in z) both
  // return false.
  EXPECT_FALSE(IntersectLines({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 1, 0}, out));  // parallel
  ASSERT_TRUE(IntersectLines({0, 2, 0}, {3, 2, 0}, {1, -1, 0}, {1, 7, 0}, out));  // cross at (1, 2, 0)
  EXPECT_TRUE(out == TVECTOR(1, 2, 0));
  EXPECT_FALSE(IntersectLines({0, 2, 0}, {3, 2, 0}, {1, -1, 1}, {1, 7, 1}, out));  // skew, 1 apart in z
  ASSERT_TRUE(IntersectLines({0, 0, 0}, {1, 1, 1}, {2, 0, 2}, {2, 4, 2}, out));    // oblique lines in 3D
  EXPECT_TRUE(out == TVECTOR(2, 2, 2));
}

TEST(Intersections, LinePlane) {
  TVECTOR out;
  // The line x=1, y=1 meets the plane through (0,0,2) perpendicular to z at (1,1,2). A line lying
  // in z=5 runs parallel to that plane and finds no point.
  ASSERT_TRUE(IntersectLinePlane({1, 1, 5}, {1, 1, 4}, {0, 0, 2}, {0, 0, 3}, out));
  EXPECT_TRUE(out == TVECTOR(1, 1, 2));
  EXPECT_FALSE(IntersectLinePlane({0, 0, 5}, {1, 0, 5}, {0, 0, 2}, {0, 0, 1}, out));
}

TEST(PointInConvexLoop, CornersEdgesInsideOutside) {
  const TVECTOR sq[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  const struct {
    TVECTOR p;
    int result;
  } cases[] = {
      {{0, 0, 0}, 7}, {{2, 2, 0}, 7}, {{1, 0, 0}, 1},  {{2, 1, 0}, 1},  {{1, 1, 0}, 1},
      {{3, 1, 0}, 0}, {{-1, -1, 0}, 0}, {{3, 0, 0}, 0}, {{1, 1.5f, 0}, 1}, {{0, 1e-6f, 0}, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPointInConvexLoop(c.p, sq, 4), c.result) << c.p.x << "," << c.p.y;
}
