// Curved surfaces over a body's polygons.
//
// Every edge of the cage becomes a cubic curve through its two end points,
// bent by the normals there (the curve leaves each end tangent to the plane
// of its normal). A triangle becomes a cubic triangular patch and a quad a
// bicubic patch (a Coons patch) bounded by these curves; a face with more
// corners becomes a fan of triangular patches around a centre point. So the
// surface passes through every corner, and two faces that share an edge share
// its curve exactly. Points along an edge are always computed from its lower
// numbered end, so both faces produce the same bits there and the
// tessellation has no cracks.
#include <algorithm>
#include <cmath>

#include "KernelInternal.h"

namespace {

// A corner of a patch: its identity (a point of the body, or a face centre
// numbered after the points), position and normal.
struct PatchNode {
  int64_t id;
  ltVec3 p;
  ltVec3 n;
};

// The inner control point next to `a` on the curve from `a` to `b`.
ltVec3 Inner(const PatchNode& a, const PatchNode& b) {
  double w = Dot(b.p - a.p, a.n);
  return (a.p * 2.0 + b.p - a.n * w) * (1.0 / 3.0);
}

ltVec3 Cubic(const ltVec3* c, double t) {
  double s = 1.0 - t;
  return c[0] * (s * s * s) + c[1] * (3 * s * s * t) + c[2] * (3 * s * t * t) + c[3] * (t * t * t);
}

// Point k of n along the curve from `a` to `b`, computed the same way from
// either end.
ltVec3 EdgePoint(const PatchNode& a, const PatchNode& b, int k, int n) {
  if (k == 0) return a.p;
  if (k == n) return b.p;
  const bool flip = b.id < a.id;
  const PatchNode& lo = flip ? b : a;
  const PatchNode& hi = flip ? a : b;
  const ltVec3 c[4] = {lo.p, Inner(lo, hi), Inner(hi, lo), hi.p};
  return Cubic(c, static_cast<double>(flip ? n - k : k) / n);
}

double SecondDiff(const ltVec3& a, const ltVec3& b, const ltVec3& c) { return Length(a - b * 2.0 + c); }

// ---- Triangular patch -----------------------------------------------------

struct TriPatch {
  PatchNode v[3];
  ltVec3 b[10];  // b300 b030 b003 b210 b120 b021 b012 b102 b201 b111

  explicit TriPatch(const PatchNode& a, const PatchNode& bb, const PatchNode& c) : v{a, bb, c} {
    b[0] = a.p, b[1] = bb.p, b[2] = c.p;
    b[3] = Inner(a, bb), b[4] = Inner(bb, a);
    b[5] = Inner(bb, c), b[6] = Inner(c, bb);
    b[7] = Inner(c, a), b[8] = Inner(a, c);
    ltVec3 e = (b[3] + b[4] + b[5] + b[6] + b[7] + b[8]) * (1.0 / 6.0);
    ltVec3 vv = (a.p + bb.p + c.p) * (1.0 / 3.0);
    b[9] = e + (e - vv) * 0.5;
  }

  // Barycentric weights u (first corner), v, w.
  ltVec3 Eval(double u, double v1, double w) const {
    return b[0] * (u * u * u) + b[1] * (v1 * v1 * v1) + b[2] * (w * w * w) + b[3] * (3 * u * u * v1) +
           b[4] * (3 * u * v1 * v1) + b[5] * (3 * v1 * v1 * w) + b[6] * (3 * v1 * w * w) + b[7] * (3 * u * w * w) +
           b[8] * (3 * u * u * w) + b[9] * (6 * u * v1 * w);
  }

  // The net as b[i][j][k] with i + j + k = 3.
  ltVec3 Net(int i, int j, int k) const {
    static const int index[4][4] = {{2, 6, 5, 1}, {7, 9, 4, -1}, {8, 3, -1, -1}, {0, -1, -1, -1}};
    (void)k;
    return b[index[i][j]];
  }

  double CurvatureBound() const {
    double m = 0;
    // Second differences along the three edge directions.
    for (int i = 0; i <= 1; ++i) {
      for (int j = 0; j <= 1 - i; ++j) {
        int k = 1 - i - j;
        m = std::max(m, SecondDiff(Net(i + 2, j, k), Net(i + 1, j + 1, k), Net(i, j + 2, k)));
        m = std::max(m, SecondDiff(Net(i, j + 2, k), Net(i, j + 1, k + 1), Net(i, j, k + 2)));
        m = std::max(m, SecondDiff(Net(i, j, k + 2), Net(i + 1, j, k + 1), Net(i + 2, j, k)));
      }
    }
    // 6 from the degree, 3 to cover mixed directions.
    return 18.0 * m;
  }

  // Rows r = 0..n from the first corner towards the third, columns towards
  // the second; the edges come from EdgePoint.
  void Tessellate(int n, ltPolygonSet& out) const {
    std::vector<int32_t> row0, row1;
    auto point = [&](int r, int c) -> ltVec3 {
      if (r == 0) return EdgePoint(v[0], v[1], c, n);
      if (c == 0) return EdgePoint(v[0], v[2], r, n);
      if (r + c == n) return EdgePoint(v[1], v[2], r, n);
      double u = static_cast<double>(n - r - c) / n, vv = static_cast<double>(c) / n, w = static_cast<double>(r) / n;
      return Eval(u, vv, w);
    };
    auto makeRow = [&](int r, std::vector<int32_t>& row) {
      row.clear();
      for (int c = 0; c <= n - r; ++c) {
        row.push_back(static_cast<int32_t>(out.vertices.size()));
        out.vertices.push_back(point(r, c));
      }
    };
    makeRow(0, row0);
    for (int r = 0; r < n; ++r) {
      makeRow(r + 1, row1);
      for (int c = 0; c < n - r; ++c) {
        out.faceIndices.insert(out.faceIndices.end(), {row0[c], row0[c + 1], row1[c], ltPolygonSet::kFaceEnd});
        if (c + 1 < n - r)
          out.faceIndices.insert(out.faceIndices.end(), {row0[c + 1], row1[c + 1], row1[c], ltPolygonSet::kFaceEnd});
      }
      std::swap(row0, row1);
    }
  }
};

// ---- Quadrilateral patch --------------------------------------------------

struct QuadPatch {
  PatchNode v[4];  // corners in face order: (0,0) (1,0) (1,1) (0,1)
  ltVec3 b[4][4];  // b[i][j]: i along the first edge, j along the last

  explicit QuadPatch(const PatchNode& a, const PatchNode& bb, const PatchNode& c, const PatchNode& d) : v{a, bb, c, d} {
    b[0][0] = a.p, b[3][0] = bb.p, b[3][3] = c.p, b[0][3] = d.p;
    b[1][0] = Inner(a, bb), b[2][0] = Inner(bb, a);
    b[3][1] = Inner(bb, c), b[3][2] = Inner(c, bb);
    b[1][3] = Inner(d, c), b[2][3] = Inner(c, d);
    b[0][1] = Inner(a, d), b[0][2] = Inner(d, a);
    // The bilinearly blended Coons patch of the four boundary curves.
    for (int i = 1; i <= 2; ++i) {
      for (int j = 1; j <= 2; ++j) {
        double s = i / 3.0, t = j / 3.0;
        ltVec3 ruledV = b[i][0] * (1 - t) + b[i][3] * t;
        ltVec3 ruledU = b[0][j] * (1 - s) + b[3][j] * s;
        ltVec3 bilinear =
            b[0][0] * ((1 - s) * (1 - t)) + b[3][0] * (s * (1 - t)) + b[0][3] * ((1 - s) * t) + b[3][3] * (s * t);
        b[i][j] = ruledV + ruledU - bilinear;
      }
    }
  }

  ltVec3 Eval(double s, double t) const {
    const double bs[4] = {(1 - s) * (1 - s) * (1 - s), 3 * s * (1 - s) * (1 - s), 3 * s * s * (1 - s), s * s * s};
    const double bt[4] = {(1 - t) * (1 - t) * (1 - t), 3 * t * (1 - t) * (1 - t), 3 * t * t * (1 - t), t * t * t};
    ltVec3 p;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) p += b[i][j] * (bs[i] * bt[j]);
    return p;
  }

  double CurvatureBound() const {
    double uu = 0, vv = 0, uv = 0;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 2; ++j) {
        uu = std::max(uu, SecondDiff(b[j][i], b[j + 1][i], b[j + 2][i]));
        vv = std::max(vv, SecondDiff(b[i][j], b[i][j + 1], b[i][j + 2]));
      }
    }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) uv = std::max(uv, Length(b[i + 1][j + 1] - b[i + 1][j] - b[i][j + 1] + b[i][j]));
    return 6 * uu + 6 * vv + 18 * uv;
  }

  void Tessellate(int n, ltPolygonSet& out) const {
    const int32_t base = static_cast<int32_t>(out.vertices.size());
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i) {
        ltVec3 p;
        if (j == 0)
          p = EdgePoint(v[0], v[1], i, n);
        else if (i == n)
          p = EdgePoint(v[1], v[2], j, n);
        else if (j == n)
          p = EdgePoint(v[3], v[2], i, n);
        else if (i == 0)
          p = EdgePoint(v[0], v[3], j, n);
        else
          p = Eval(static_cast<double>(i) / n, static_cast<double>(j) / n);
        out.vertices.push_back(p);
      }
    }
    auto at = [&](int i, int j) { return base + j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        out.faceIndices.insert(out.faceIndices.end(),
                               {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), ltPolygonSet::kFaceEnd});
  }
};

// ---- Faces of a body --------------------------------------------------------

ltVec3 FaceNormal(const ltBody& body, const ltFace& f) {
  // Newell's sum: twice the area vector, also for faces that are not flat.
  ltVec3 n;
  for (int32_t i = 0; i < f.count; ++i) {
    const ltVec3& a = body.points[static_cast<size_t>(body.corners[static_cast<size_t>(f.first + i)])];
    const ltVec3& b = body.points[static_cast<size_t>(body.corners[static_cast<size_t>(f.first + (i + 1) % f.count)])];
    n += Cross(a, b);
  }
  return n;
}

PatchNode CornerNode(const ltBody& body, const ltBodySurface& s, const ltFace& f, int32_t i) {
  int32_t c = body.corners[static_cast<size_t>(f.first + i)];
  return {c, body.points[static_cast<size_t>(c)], s.normals[static_cast<size_t>(c)]};
}

// The centre of a face with more than four corners.
PatchNode CentreNode(const ltBody& body, const ltBodySurface& s, int32_t face) {
  const ltFace& f = body.faces[static_cast<size_t>(face)];
  ltVec3 v, e;
  for (int32_t i = 0; i < f.count; ++i) {
    PatchNode a = CornerNode(body, s, f, i), b = CornerNode(body, s, f, (i + 1) % f.count);
    v += a.p;
    e += Inner(a, b) + Inner(b, a);
  }
  v = v * (1.0 / f.count);
  e = e * (1.0 / (2.0 * f.count));
  return {static_cast<int64_t>(body.points.size()) + face, e + (e - v) * 0.5, Normalized(FaceNormal(body, f))};
}

// Calls `tri` or `quad` for each patch of a face.
template <typename TriFn, typename QuadFn>
void ForEachPatch(const ltBody& body, const ltBodySurface& s, int32_t face, TriFn tri, QuadFn quad) {
  const ltFace& f = body.faces[static_cast<size_t>(face)];
  if (f.count == 3) {
    tri(TriPatch(CornerNode(body, s, f, 0), CornerNode(body, s, f, 1), CornerNode(body, s, f, 2)));
  } else if (f.count == 4) {
    quad(QuadPatch(CornerNode(body, s, f, 0), CornerNode(body, s, f, 1), CornerNode(body, s, f, 2),
                   CornerNode(body, s, f, 3)));
  } else {
    PatchNode centre = CentreNode(body, s, face);
    for (int32_t i = 0; i < f.count; ++i)
      tri(TriPatch(centre, CornerNode(body, s, f, i), CornerNode(body, s, f, (i + 1) % f.count)));
  }
}

void CheckTessellationArguments(int mode, int divide, double tolerance) {
  if (mode < ltTessQuick || mode > ltTessAnalytic) throw ltErrInvalid("unknown tessellation mode");
  if (divide < 1) throw ltErrInvalid("the division count must be at least 1");
  if (!(tolerance >= 0) || !std::isfinite(tolerance)) throw ltErrInvalid("the tolerance must be 0 or more");
}

}  // namespace

void ComputeVertexNormals(const ltBody& body, double size, ltBodySurface& surface) {
  std::vector<ltVec3> sum(body.points.size());
  std::vector<ltVec3> fallback(body.points.size());
  // Areas below this count as none: a rounding error of the body's size.
  const double tiny = size * size * 1e-24;
  for (const ltFace& f : body.faces) {
    ltVec3 n = FaceNormal(body, f);
    bool usable = Length(n) > tiny;
    for (int32_t i = 0; i < f.count; ++i) {
      auto c = static_cast<size_t>(body.corners[static_cast<size_t>(f.first + i)]);
      sum[c] += n;
      if (usable && fallback[c] == ltVec3{}) fallback[c] = n;
    }
  }
  surface.normals.resize(body.points.size());
  for (size_t i = 0; i < sum.size(); ++i) {
    ltVec3 n = Normalized(sum[i]);
    // Faces that cancel out (a fold): take the first face's own direction.
    if (n == ltVec3{}) n = Normalized(fallback[i]);
    surface.normals[i] = n;
  }
  surface.patchesReady = false;
}

void BuildPatches(const ltBody& body, ltBodySurface& surface) {
  double bound = 0;
  for (int32_t face = 0; face < body.FaceCount(); ++face) {
    ForEachPatch(
        body, surface, face, [&](const TriPatch& p) { bound = std::max(bound, p.CurvatureBound()); },
        [&](const QuadPatch& p) { bound = std::max(bound, p.CurvatureBound()); });
  }
  surface.curvatureBound = bound;
  surface.patchesReady = true;
}

void ltConvertToCurved(ltScene& scene, ltBody& body) {
  ltRequireModule("surface");
  scene.RequireEditing();
  body.Validate();
  // A curve can be shared by two patches, not more.
  std::vector<std::pair<int32_t, int32_t>> edges;
  edges.reserve(body.corners.size());
  for (const ltFace& f : body.faces) {
    for (int32_t i = 0; i < f.count; ++i) {
      int32_t a = body.corners[static_cast<size_t>(f.first + i)];
      int32_t b = body.corners[static_cast<size_t>(f.first + (i + 1) % f.count)];
      edges.emplace_back(std::min(a, b), std::max(a, b));
    }
  }
  std::sort(edges.begin(), edges.end());
  for (size_t i = 2; i < edges.size(); ++i)
    if (edges[i] == edges[i - 2]) throw ltErrInvalid("an edge is shared by more than two faces");
  body.SetForm(0);
}

int ltSegmentsFor(const ltBody& body, int mode, int divide, double tolerance) {
  CheckTessellationArguments(mode, divide, tolerance);
  int n = std::min(divide, ltMaxSegments);
  const ltBodySurface* s = body.Surface();
  if (mode != ltTessQuick && tolerance > 0 && s && s->patchesReady) {
    // A piece of width 1/n strays at most bound / (8 n^2) from its chord.
    double need = std::ceil(std::sqrt(s->curvatureBound / (8.0 * tolerance)));
    if (need > n) n = need >= ltMaxSegments ? ltMaxSegments : static_cast<int>(need);
  }
  return n;
}

void ltTessellateFace(const ltBody& body, int32_t face, int mode, int divide, double tolerance, bool polygonForm,
                      ltPolygonSet& out) {
  CheckTessellationArguments(mode, divide, tolerance);
  if (!body.FaceHasSurface(face)) throw ltErrInvalid("the face has no surface to tessellate");
  const ltFace& f = body.faces[static_cast<size_t>(face)];
  if (polygonForm || !body.IsCurved()) {
    for (int32_t i = 0; i < f.count; ++i) {
      out.faceIndices.push_back(static_cast<int32_t>(out.vertices.size()));
      out.vertices.push_back(body.points[static_cast<size_t>(body.corners[static_cast<size_t>(f.first + i)])]);
    }
    out.faceIndices.push_back(ltPolygonSet::kFaceEnd);
    return;
  }
  const int n = ltSegmentsFor(body, mode, divide, tolerance);
  ForEachPatch(
      body, *body.Surface(), face, [&](const TriPatch& p) { p.Tessellate(n, out); },
      [&](const QuadPatch& p) { p.Tessellate(n, out); });
}
