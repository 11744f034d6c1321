#include "glview/ViewIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "glview/DrawEngine.h"
#include "glview/Transform.h"
#include "platform/Exceptions.h"
#include "platform/raster/DC.h"

namespace {

// The tolerance words of the picking code: a equals b when |a - b| is not
// beyond the tolerance; a exceeds b when a - b - EPS > EPS.
bool Eq(double a, double b) { return IsEqualTol(a, b); }
bool Gt(double a, double b) { return a - b - EPS > EPS; }
bool GtEq(double a, double b) { return Gt(a, b) || Eq(a, b); }
bool StrictlyBetween(double v, double a, double b) { return (Gt(v, a) && Gt(b, v)) || (Gt(v, b) && Gt(a, v)); }

// The corner points of one stage (positions, transformed or normalized),
// gathered once; polygons of up to eight corners need no heap.
class CornerPoints {
 public:
  template <class Get>
  CornerPoints(const CGLViewIndex& polygon, Get get) : m_n(polygon.GetCount()) {
    if (m_n > kInline) CallOrThrowMemory([&] { m_heap.resize(static_cast<size_t>(m_n)); });
    m_p = m_n > kInline ? m_heap.data() : m_inline;
    for (int i = 0; i < m_n; ++i) m_p[i] = get(polygon.GetVertex(i));
  }
  int Count() const { return m_n; }
  const TVECTOR* Data() const { return m_p; }
  const TVECTOR& operator[](int i) const { return m_p[i]; }

 private:
  static constexpr int kInline = 8;
  int m_n;
  TVECTOR m_inline[kInline];
  std::vector<TVECTOR> m_heap;
  TVECTOR* m_p;
};

CornerPoints Normalized(const CGLViewIndex& polygon, int screen) {
  return CornerPoints(polygon, [screen](const CGLViewVertex* v) { return *v->GetNormalized(screen); });
}

BOOL PolygonNormal(const TVECTOR* p, int n, TVECTOR& out) {
  if (n < 3) return FALSE;
  if (n == 3) {
    // A triangle whose edges are all well beyond the tolerance: every
    // corner's cross product has the same direction, so the loop normal is
    // the unit cross product of two edges (shaded frames take one per
    // triangle, which the general loop makes seven square roots).
    const double a[3] = {static_cast<double>(p[1].x) - p[0].x, static_cast<double>(p[1].y) - p[0].y,
                         static_cast<double>(p[1].z) - p[0].z};
    const double b[3] = {static_cast<double>(p[2].x) - p[1].x, static_cast<double>(p[2].y) - p[1].y,
                         static_cast<double>(p[2].z) - p[1].z};
    const double c[3] = {static_cast<double>(p[0].x) - p[2].x, static_cast<double>(p[0].y) - p[2].y,
                         static_cast<double>(p[0].z) - p[2].z};
    const double la = a[0] * a[0] + a[1] * a[1] + a[2] * a[2], lb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2],
                 lc = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    const double x[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double lx = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
    constexpr double kEdge = 1e-3 * 1e-3;  // squared lengths
    // Well away from degenerate: the smallest corner angle's sine above 1e-3.
    if (la > kEdge && lb > kEdge && lc > kEdge && lx > 1e-6 * la * lb && lx > 1e-6 * lb * lc && lx > 1e-6 * lc * la) {
      const double l = std::sqrt(lx);
      out = {static_cast<float>(x[0] / l), static_cast<float>(x[1] / l), static_cast<float>(x[2] / l)};
      return TRUE;
    }
  }
  CalcLoopNormal(out, p, n);
  return TRUE;
}

tagBOX3D BoxOf(const TVECTOR* p, int n) {
  tagBOX3D box;
  for (int i = 0; i < n; ++i) box.Extend(p[i]);
  return box;
}

// A point well outside the polygon's x-y extent can neither be inside nor on
// an edge or a corner. The margin covers the tolerance of the corner test
// and the slack of the on-edge test, which grows with the edge length.
double ExtentMargin(float minX, float maxX, float minY, float maxY, float minZ, float maxZ) {
  double extent = (static_cast<double>(maxX) - minX) + (static_cast<double>(maxY) - minY) +
                  (static_cast<double>(maxZ) - minZ);
  return 1e-4 * (1 + extent);
}

bool OutsideExtent(float minX, float maxX, float minY, float maxY, float minZ, float maxZ, const TVECTOR& p) {
  double m = ExtentMargin(minX, maxX, minY, maxY, minZ, maxZ);
  return p.x < minX - m || p.x > maxX + m || p.y < minY - m || p.y > maxY + m;
}

// P strictly inside the edge W-V (in three dimensions, within tolerance).
bool OnEdge(const TVECTOR& w, const TVECTOR& v, const TVECTOR& p) {
  TVECTOR e = (v - w).Normalized(), d = (p - w).Normalized();
  if (!(e == d)) return false;
  if (!(e.Cross(d).IsZero() || e.Angle(d) == 0)) return false;
  if (!Gt((v - w).Length(), (p - w).Length())) return false;
  TVECTOR a = (w - p).Normalized(), b = (v - p).Normalized();
  return a.Dot(b) < -EPS - EPS && a.Cross(b).IsZero();
}

// Crossings of the ray from P towards +x with the edge W-V (N the corner
// after V): an edge spanning P's y, or a pass through the corner V.
int CrossesRayX(const TVECTOR& w, const TVECTOR& v, const TVECTOR& next, const TVECTOR& p) {
  if (Eq(w.y, v.y)) return 0;
  double xi = (static_cast<double>(v.x) - w.x) * (static_cast<double>(p.y) - w.y) / (static_cast<double>(v.y) - w.y) + w.x;
  if (StrictlyBetween(p.y, w.y, v.y) && GtEq(xi, p.x)) return 1;
  if (Eq(v.y, p.y) && GtEq(v.x, p.x) && StrictlyBetween(p.y, w.y, next.y)) return 1;
  return 0;
}

// The same count along +y, used when the +x ray runs along an edge.
bool OddAlongY(const TVECTOR* v, int n, const TVECTOR& p) {
  bool odd = false;
  for (int i = 0; i < n; ++i) {
    const TVECTOR& w = v[(i + n - 1) % n];
    const TVECTOR& c = v[i];
    const TVECTOR& next = v[(i + 1) % n];
    if (Eq(w.x, c.x)) continue;
    if (StrictlyBetween(p.x, w.x, c.x)) {
      double yi = (static_cast<double>(p.x) - w.x) * (static_cast<double>(c.y) - w.y) / (static_cast<double>(c.x) - w.x) +
                  w.y - p.y;
      if (GtEq(yi, 0)) {
        odd = !odd;
        continue;
      }
    }
    if (Eq(c.x, p.x) && GtEq(c.y, p.y) && StrictlyBetween(p.x, next.x, w.x)) odd = !odd;
  }
  return odd;
}

void PlaneDepth(const TVECTOR* v, int n, const TVECTOR& p, float& depth) {
  TVECTOR nrm = (v[1] - v[0]).Normalized().Cross((v[2] - v[0]).Normalized()).Normalized();
  if (IsBeyondTol(nrm.z)) {
    double vn = static_cast<double>(v[0].x) * nrm.x + static_cast<double>(v[0].y) * nrm.y +
                static_cast<double>(v[0].z) * nrm.z;
    double pn = static_cast<double>(p.x) * nrm.x + static_cast<double>(p.y) * nrm.y + static_cast<double>(p.z) * nrm.z;
    depth = static_cast<float>((vn - pn) / nrm.z + p.z);
    return;
  }
  // Seen edge-on the plane has no depth at a point; its nearest corner
  // stands in.
  depth = v[0].z;
  for (int i = 1; i < n; ++i) depth = std::min(depth, v[i].z);
}

// Callers rule out points clearly away from the polygon's extent first.
int ContainsPointIn(const TVECTOR* v, int n, const TVECTOR& p, float* depth) {
  if (n < 3) return 0;
  int crossings = 0;
  bool alongEdge = false;
  bool inside = false;
  for (int i = 0; i < n && !inside; ++i) {
    const TVECTOR& w = v[(i + n - 1) % n];
    const TVECTOR& c = v[i];
    if (Eq(p.x, c.x) && Eq(p.y, c.y)) return 7;
    if (p == w || p == c || OnEdge(w, c, p)) {
      inside = true;
      break;
    }
    crossings += CrossesRayX(w, c, v[(i + 1) % n], p);
    // A ray running along a horizontal edge makes the count meaningless;
    // the scan goes on only to find corners and edges.
    if (Eq(w.y, c.y) && Eq(w.y, p.y) && Gt(w.x, p.x) && Gt(c.x, p.x)) alongEdge = true;
  }
  if (!inside) inside = alongEdge ? OddAlongY(v, n, p) : (crossings % 2) == 1;
  if (!inside) return 0;
  if (depth != nullptr) PlaneDepth(v, n, p, *depth);
  return 1;
}

// x^e; whole exponents (the usual shininess) by repeated squaring, which
// agrees with pow to the last bits and costs a few multiplications.
double Power(double x, float e) {
  if (e >= 0 && e <= 1024 && e == std::floor(e)) {
    double r = 1, b = x;
    for (unsigned k = static_cast<unsigned>(e); k != 0; k >>= 1, b *= b)
      if (k & 1) r *= b;
    return r;
  }
  return std::pow(x, static_cast<double>(e));
}

bool Opposite(double a, double b) { return (a < -EPS - EPS && b > EPS + EPS) || (a > EPS + EPS && b < -EPS - EPS); }

// Orientation of p against the line a-b in x and y.
double Orient(const TVECTOR& p, const TVECTOR& a, const TVECTOR& b) {
  return static_cast<double>(a.x) * b.y + static_cast<double>(p.x) * (static_cast<double>(a.y) - b.y) +
         static_cast<double>(p.y) * (static_cast<double>(b.x) - a.x) - static_cast<double>(a.y) * b.x;
}

// Where edges of the two polygons cross in x and y, which one is nearer.
int EdgeCrossingOrder(const CornerPoints& a, const CornerPoints& b) {
  for (int i = 0; i < a.Count(); ++i) {
    const TVECTOR& ap = a[(i + a.Count() - 1) % a.Count()];
    const TVECTOR& ac = a[i];
    for (int j = 0; j < b.Count(); ++j) {
      const TVECTOR& bp = b[(j + b.Count() - 1) % b.Count()];
      const TVECTOR& bc = b[j];
      double oBc = Orient(bc, ac, ap), oBp = Orient(bp, ac, ap);
      if (!Opposite(oBc, oBp)) continue;
      double oAc = Orient(ac, bc, bp), oAp = Orient(ap, bc, bp);
      if (!Opposite(oAc, oAp)) continue;
      double zA = (oAp * ac.z - oAc * ap.z) / (oAp - oAc);
      double zB = (oBp * bc.z - oBc * bp.z) / (oBp - oBc);
      if (!Eq(zA, zB)) return zA > zB ? 1 : -1;
    }
  }
  return 0;
}

// Which side of A's plane the corners of B lie on, seen from the viewer
// (who looks towards +z in normalized coordinates): 1 when all of B lies in
// front of the plane (A behind B), -1 when all lies behind, 0 otherwise.
int PlaneSide(const CornerPoints& a, const CornerPoints& b) {
  TVECTOR n = (a[1] - a[0]).Normalized().Cross((a[2] - a[1]).Normalized()).Normalized();
  if (!IsBeyondTol(n.z)) return 0;  // seen edge-on: no front and back
  if (n.z > 0) n = -n;              // make the normal face the viewer
  bool front = false, back = false;
  for (int i = 0; i < b.Count(); ++i) {
    double s = (b[i] - a[0]).Dot(n);
    if (!IsBeyondTol(s)) continue;
    (s > 0 ? front : back) = true;
  }
  if (front == back) return 0;
  return front ? 1 : -1;
}

}  // namespace

// ---- CGLViewIndex -------------------------------------------------------------

CGLViewIndex::Rare& CGLViewIndex::RareRecord() {
  if (!m_rare) m_rare = Allocate<Rare>();
  return *m_rare;
}

void CGLViewIndex::MakeRoom(int n) {
  if (n <= kInlineCorners) return;
  if (n > kMaxCorners) AfxThrowMemoryException();
  const size_t more = static_cast<size_t>(n - kInlineCorners);
  if (m_rare && m_rare->more.size() >= more) return;
  Rare& rare = RareRecord();
  CallOrThrowMemory([&] { rare.more.resize(more, nullptr); });
}

void CGLViewIndex::SetCount(int n) {
  n = std::max(n, 0);
  MakeRoom(n);
  m_count = static_cast<uint32_t>(n);
  GLViewStampDisplayGeneration();
}

void CGLViewIndex::AddVertex(CGLViewVertex* v) {
  const int n = GetCount();
  MakeRoom(n + 1);
  Slot(n) = v;
  m_count = static_cast<uint32_t>(n + 1);
  GLViewStampDisplayGeneration();
}

BOOL CGLViewIndex::ComputeNormal(TVECTOR& out) const {
  CornerPoints p(*this, [](const CGLViewVertex* v) {
    const TVECTOR* q = v->GetPosition();
    return q ? *q : TVECTOR();
  });
  return PolygonNormal(p.Data(), p.Count(), out);
}

BOOL CGLViewIndex::ComputeTransformedNormal(TVECTOR& out) {
  if (!GetTransformedNormal(out)) return FALSE;
  m_normal = out;
  return TRUE;
}

BOOL CGLViewIndex::GetTransformedNormal(TVECTOR& out) const {
  CornerPoints p(*this, [](const CGLViewVertex* v) { return *v->GetTransformed(); });
  return PolygonNormal(p.Data(), p.Count(), out);
}

BOOL CGLViewIndex::ComputeNormalizedNormal(TVECTOR& out, int screen) const {
  CornerPoints p = Normalized(*this, screen);
  return PolygonNormal(p.Data(), p.Count(), out);
}

void CGLViewIndex::PrepareScan(int screen) {
  ComputeBox(screen);
  BuildScanList(screen);
  TVECTOR n;
  ComputeTransformedNormal(n);
}

void CGLViewIndex::ComputeBox(int screen) {
  Rare& rare = RareRecord();
  if (!rare.box) rare.box = Allocate<tagBOX3D>();
  CornerPoints p = Normalized(*this, screen);
  *rare.box = BoxOf(p.Data(), p.Count());
}

void CGLViewIndex::BuildScanList(int screen) {
  Rare& rare = RareRecord();
  if (!rare.scan) {
    rare.scan = Allocate<TGrowArray<CGLViewVertex*>>();
  } else {
    rare.scan->RemoveAll();
  }
  TGrowArray<CGLViewVertex*>& scan = *rare.scan;
  int n = GetCount();
  if (n == 0) return;
  int top = 0;
  for (int i = 1; i < n; ++i)
    if (GetVertex(i)->GetNormalized(screen)->y > GetVertex(top)->GetNormalized(screen)->y) top = i;
  for (int i = 0; i <= n; ++i) scan.SetAt(i, GetVertex((top + i) % n));
  scan.SetCount(n + 1);
}

COLORREF CGLViewIndex::ComputeColor(const TVECTOR& view, const tagGLVIEW_MATERIAL& material,
                                    const tagGLVIEW_LIGHT_INFO& lights) {
  m_color = ShadeColor(m_normal, view, material, lights);
  return m_color;
}

COLORREF CGLViewIndex::ShadeColor(const TVECTOR& n, const TVECTOR& view, const tagGLVIEW_MATERIAL& material,
                                  const tagGLVIEW_LIGHT_INFO& lights) {
  int sum[3] = {0, 0, 0};
  for (const tagGLVIEW_LIGHT& light : lights.lights) {
    if (!light.enabled) continue;
    TVECTOR l(light.direction[0], light.direction[1], light.direction[2]);
    double ln = l.Dot(n);
    double diffuse = std::max(0.0, -ln);
    double specular = 2 * ln * n.Dot(view) - l.Dot(view);
    specular = specular > 0 ? Power(specular, material.shininess) : 0.0;
    for (int k = 0; k < 3; ++k) {
      double value = light.ambient[k] + light.diffuse[k] * material.diffuse[k] * diffuse +
                     light.specular[k] * material.specular[k] * specular;
      double scaled = value * 255;
      int byte = scaled < 0 ? 0 : scaled > 254.5 ? 255 : static_cast<int>(scaled + 0.5);
      sum[k] = std::min(255, sum[k] + byte);
    }
  }
  return RGB(sum[0], sum[1], sum[2]);
}

void CGLViewIndex::Transform(const tagTMATRIX& matrix) {
  for (int i = 0; i < GetCount(); ++i) GetVertex(i)->Transform(matrix);
}

void CGLViewIndex::ProjectNormalized(const C3DTransform& transform, int screen) {
  for (int i = 0; i < GetCount(); ++i) GetVertex(i)->ProjectNormalized(transform, screen);
}

void CGLViewIndex::ProjectPixel(const C3DTransform& transform, int screen) {
  for (int i = 0; i < GetCount(); ++i) GetVertex(i)->ProjectPixel(transform, screen);
}

namespace {

// Bounds of a polygon's normalized corners, read in place (this runs for
// every polygon of a pick).
struct CornerBounds {
  float minX, maxX, minY, maxY, minZ, maxZ;
  CornerBounds(const CGLViewIndex& polygon, int n, int screen) {
    const TVECTOR* c = polygon.GetVertex(0)->GetNormalized(screen);
    minX = maxX = c->x;
    minY = maxY = c->y;
    minZ = maxZ = c->z;
    for (int i = 1; i < n; ++i) {
      c = polygon.GetVertex(i)->GetNormalized(screen);
      minX = std::min(minX, c->x), maxX = std::max(maxX, c->x);
      minY = std::min(minY, c->y), maxY = std::max(maxY, c->y);
      minZ = std::min(minZ, c->z), maxZ = std::max(maxZ, c->z);
    }
  }
};

}  // namespace

bool CGLViewIndex::IsClearlyAway(const TVECTOR& p, int screen) const {
  int n = GetCount();
  if (n < 3) return true;
  const CornerBounds b(*this, n, screen);
  return OutsideExtent(b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ, p);
}

bool CGLViewIndex::IsDrawable(int screen) const {
  for (int i = 0; i < GetCount(); ++i)
    if (!GetVertex(i)->IsDrawable(screen)) return false;
  return true;
}

void CGLViewIndex::GetPickExtent(int screen, float extent[4]) const {
  int n = GetCount();
  const auto empty = [extent] {
    extent[0] = extent[2] = std::numeric_limits<float>::infinity();
    extent[1] = extent[3] = -std::numeric_limits<float>::infinity();
  };
  if (n < 3) return empty();
  const CornerBounds b(*this, n, screen);
  // A corner the engines do not draw (behind the eye, or beyond the near
  // or far plane) leaves the polygon out of picks: its normalized point
  // is no place on the screen.
  if (!(b.minZ >= -1 && b.maxZ <= 1)) return empty();
  const float minX = b.minX, maxX = b.maxX, minY = b.minY, maxY = b.maxY, minZ = b.minZ, maxZ = b.maxZ;
  // The margin of ExtentMargin, in float and padded so that rounding can
  // only widen the rectangle: 0.1 % of the margin covers the float error of
  // the margin, a millionth of the coordinate that of the sum.
  float m = 1e-4f * (1 + (maxX - minX) + (maxY - minY) + (maxZ - minZ)) * 1.001f;
  extent[0] = minX - (m + std::fabs(minX) * 1e-6f);
  extent[1] = maxX + (m + std::fabs(maxX) * 1e-6f);
  extent[2] = minY - (m + std::fabs(minY) * 1e-6f);
  extent[3] = maxY + (m + std::fabs(maxY) * 1e-6f);
}

int CGLViewIndex::ContainsPoint(const TVECTOR& p, float* depth, int screen) const {
  if (IsClearlyAway(p, screen)) return 0;
  CornerPoints v = Normalized(*this, screen);
  return ContainsPointIn(v.Data(), v.Count(), p, depth);
}

BOOL CGLViewIndex::DepthAt(const TVECTOR& p, float& depth, int screen) const {
  CornerPoints v = Normalized(*this, screen);
  if (v.Count() < 3) return FALSE;
  PlaneDepth(v.Data(), v.Count(), p, depth);
  return TRUE;
}

int CGLViewIndex::CompareDepth(const CGLViewIndex& other, int screen) const {
  CornerPoints a = Normalized(*this, screen), b = Normalized(other, screen);
  if (a.Count() < 3 || b.Count() < 3) return 0;
  tagBOX3D ba = BoxOf(a.Data(), a.Count()), bb = BoxOf(b.Data(), b.Count());
  if (bb.max[2] < ba.min[2]) return 1;
  if (ba.max[2] < bb.min[2]) return -1;
  bool overlap = ba.min[0] <= bb.max[0] && bb.min[0] <= ba.max[0] && ba.min[1] <= bb.max[1] && bb.min[1] <= ba.max[1];
  if (overlap) {
    for (int i = 0; i < a.Count(); ++i) {
      float depth;
      if (!OutsideExtent(bb.min[0], bb.max[0], bb.min[1], bb.max[1], bb.min[2], bb.max[2], a[i]) &&
          ContainsPointIn(b.Data(), b.Count(), a[i], &depth) == 1 && !Eq(a[i].z, depth))
        return a[i].z > depth ? 1 : -1;
    }
    if (int order = EdgeCrossingOrder(a, b)) return order;
  }
  // B wholly in front of or behind A's plane decides; else A against B's.
  if (int side = PlaneSide(a, b)) return side;
  return -PlaneSide(b, a);
}

void CGLViewIndex::DrawGdi(CDC* dc, int screen) const {
  int n = GetCount();
  if (dc == nullptr || n <= 0) return;
  // Triangles and quadrilaterals (all the system builds) need no allocation.
  POINT32 local[4];
  std::vector<POINT32> more;
  POINT32* points = local;
  if (n > 4) {
    more.resize(static_cast<size_t>(n));
    points = more.data();
  }
  for (int i = 0; i < n; ++i) points[i] = *GetVertex(i)->GetPixel(screen);
  dc->Polygon(points, n);
}

void CGLViewIndex::Draw(IGLViewDrawEngine2D* engine2D, int screen) const {
  int n = GetCount();
  std::vector<POINT32> points(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) points[i] = *GetVertex(i)->GetPixel(screen);
  engine2D->DrawPolygon(points.data(), n);
}

void CGLViewIndex::MoveFrom(CGLViewIndex& other) {
  for (int k = 0; k < kInlineCorners; ++k) m_corners[k] = other.m_corners[k];
  m_count = other.m_count;
  m_rare = std::move(other.m_rare);
  m_flags = other.m_flags;
  m_userData = other.m_userData;
  m_color = other.m_color;
  m_alpha = other.m_alpha;
  m_normal = other.m_normal;
  other.m_count = 0;
  GLViewStampDisplayGeneration();
}

// ---- Arrays -------------------------------------------------------------------

void CGLViewIndexArray::SetSize(int n) {
  n = std::max(n, 0);
  if (n == m_count) return;
  // Moving cannot fail: nothing is left half done when memory runs out.
  TGLViewBlock<CGLViewIndex> items = TGLViewBlock<CGLViewIndex>::Made(static_cast<size_t>(n));
  const int kept = std::min(n, m_count);
  for (int i = 0; i < kept; ++i) items[static_cast<size_t>(i)].MoveFrom(m_items[static_cast<size_t>(i)]);
  m_items = std::move(items);
  m_count = n;
}

BOOL CGLViewIndexArray::MakeAll(int n, const tagGLVIEW_SLICE_WORK& work) {
  n = std::max(n, 0);
  // The array holds the new block from here on, so that the fill can reach
  // its own slice through GetAt; every polygon is constructed by the time
  // MakeAll returns or throws.
  m_items = TGLViewBlock<CGLViewIndex>();
  m_count = 0;
  m_items = TGLViewBlock<CGLViewIndex>::Raw(static_cast<size_t>(n));
  m_count = n;
  const bool completed = GLViewMakeSlices(m_items, work, [](CGLViewIndex* p, int) { new (p) CGLViewIndex(); });
  GLViewStampDisplayGeneration();
  return completed ? TRUE : FALSE;
}

int CGLViewIndexPtrArray::Remove(CGLViewIndex* p) {
  for (int i = 0; i < m_list.GetSize(); ++i) {
    if (m_list.GetAt(i) == p) {
      m_list.RemoveAt(i);
      return i;
    }
  }
  return -1;
}
