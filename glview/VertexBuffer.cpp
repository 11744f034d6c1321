/*
 * Builds, holds and queries the display geometry of one scene buffer: vertices and polygons made
 * by Create, SetVertex and SetIndex, by the threaded Build, or generated as arcs, spheres and
 * arrow lines. The model matrix is applied lazily: SetMatrix and Forget set m_changed, and
 * TransformIfChanged applies it to every vertex only when the buffer is visible. Project then
 * fills each screen's normalized and pixel coordinates, and a screen bit in m_stale forces one
 * full projection after the buffer is shown again. The box, pick and lasso queries read those
 * transformed, normalized and pixel values, so they first make sure the transform and projection
 * are current. The pick cache is keyed on the display generation that Build stamps.
 */
#include "glview/VertexBuffer.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <new>

#include "platform/Exceptions.h"

namespace {

// Generated geometry beyond this many points means a step far too small
// for any drawing; such a request is ignored rather than exhausting memory.
constexpr double kMaxGeneratedPoints = 1e7;

// Rotation about the line through `centre` by the matrix r.
TVECTOR RotateAbout(const TVECTOR& p, const TVECTOR& centre, const tagTMATRIX& r) {
  // The matrix acts on the offset from `centre`, so `centre` itself stays fixed.
  return centre + r.TransformVector(p - centre);
}

// The rotation that takes +Z onto the direction n; the axis is left as it
// is when n is (anti)parallel to Z.
tagTMATRIX RotationFromZ(const TVECTOR& n) {
  // The axis is perpendicular to both Z and n in the XY plane, so rotating about it by the angle
  // between them turns +Z onto n.
  TVECTOR axis(-n.y, n.x, 0);
  axis.Normalize();
  float degrees = n.Angle(TVECTOR(0, 0, 1));
  tagTMATRIX r;
  r.SetRotate(axis, degrees * kDegToRadF);
  return r;
}

// Works for any point type with x, y and z members that compare against TVECTOR's.
template <class Point>
void Widen(const Point& p, TVECTOR& min, TVECTOR& max) {
  if (p.x < min.x) min.x = p.x;
  if (p.y < min.y) min.y = p.y;
  if (p.z < min.z) min.z = p.z;
  if (p.x > max.x) max.x = p.x;
  if (p.y > max.y) max.y = p.y;
  if (p.z > max.z) max.z = p.z;
}

// The box over every vertex's point as given by `get`; FALSE when the box
// must start here and there is no vertex.
template <class Get>
BOOL BoxOver(IGLViewVertexArray* vertices, TVECTOR& min, TVECTOR& max, BOOL first, Get get) {
  // A null array counts as empty. With `first` FALSE and no vertices the box is left unchanged and
  // TRUE is returned.
  int n = vertices ? vertices->GetCount() : 0;
  if (first) {
    if (n == 0) return FALSE;
    min = max = get(vertices->GetAt(0));
  }
  for (int i = first ? 1 : 0; i < n; ++i) Widen(get(vertices->GetAt(i)), min, max);
  return TRUE;
}

// Nearer than the best depth by more than float rounding; equal depths
// (a shared edge or corner) are left to the polygons' depth order.
double DepthSlack(float depth) { return 4 * FLT_EPSILON * std::max(1.0f, std::fabs(depth)); }

// Point-in-lasso in whole pixels: on a lasso point, or an odd count of
// crossings of the ray to the right.
bool InLasso(const POINT32* lasso, int n, int64_t x, int64_t y) {
  // A lasso point itself counts as inside before any crossing is counted.
  for (int i = 0; i < n; ++i)
    if (lasso[i].x == x && lasso[i].y == y) return true;
  bool odd = false;
  for (int i = 0; i < n; ++i) {
    const POINT32& p0 = lasso[(i + n - 1) % n];
    const POINT32& p1 = lasso[i];
    const POINT32& p2 = lasso[(i + 1) % n];
    // The edge p0-p1 counts only when y lies strictly between its ends, so horizontal edges and
    // edges that merely touch y never toggle here.
    bool spans = (y > p0.y && y < p1.y) || (y < p0.y && y > p1.y);
    if (spans) {
      // The product can exceed 64 bits for large pixel values, so it is formed in 128 bits. The
      // integer division truncates. Example: for the square (0,0),(10,0),(10,10),(0,10) and the
      // point (5,5), only the edge at x = 10 lies to the right, giving one toggle, so the point is
      // inside.
      __int128 xAt = static_cast<__int128>(p0.x) +
                     static_cast<__int128>(y - p0.y) * (static_cast<int64_t>(p1.x) - p0.x) /
                         (static_cast<int64_t>(p1.y) - p0.y);
      if (x < xAt) odd = !odd;
    } else if (y == p1.y && p1.x >= x && ((y > p0.y && y < p2.y) || (y < p0.y && y > p2.y))) {
      odd = !odd;
    }
  }
  return odd;
}

struct PixelD {
  double x, y;
};

// Distance from p to the edge a-b when p lies inside the circle whose
// diameter is the edge (the angle at p exceeds 90 degrees); negative when
// the edge is no candidate.
double EdgeDistance(const PixelD& a, const PixelD& b, const PixelD& p) {
  // Both vectors are normalized, so `lengths` is about 1 unless p sits on a or b. Then c becomes
  // 1, the angle 0, and the edge is rejected.
  TVECTORD u(a.x - p.x, a.y - p.y, 0), w(b.x - p.x, b.y - p.y, 0);
  u.Normalize();
  w.Normalize();
  double lengths = u.Length() * w.Length();
  double c = IsBeyondTol(lengths) ? u.Dot(w) / lengths : 1.0;
  double angle;
  if (IsEqualTol(c, 1)) {
    angle = 0;
  } else if (IsEqualTol(c, 0)) {
    angle = 90;
  } else if (IsEqualTol(c, -1)) {
    angle = 180;
  } else {
    angle = std::acos(std::clamp(c, -1.0, 1.0)) * 57.29577951308232;
  }
  // The angle at p must exceed 90 degrees by more than twice EPS. Example: a=(0,0), b=(10,0),
  // p=(5,1) gives an angle near 157 degrees and a distance of 1, while p=(5,10) gives about 53
  // degrees and is rejected.
  if (!(angle - 90 - EPS > EPS)) return -1;
  TVECTORD e(b.x - a.x, b.y - a.y, 0);
  e.Normalize();
  TVECTORD ap(p.x - a.x, p.y - a.y, 0);
  // t is the length along the edge to the foot of the perpendicular from p. f runs from p to that
  // foot.
  double t = e.Dot(ap);
  TVECTORD f(a.x + t * e.x - p.x, a.y + t * e.y - p.y, 0);
  return f.Length();
}

}  // namespace

std::vector<TVECTOR> GLViewArcPoints(const tagGLVIEW_CIRCLE& circle) {
  std::vector<TVECTOR> points;
  // The signs of sweep and step are dropped. A step that is zero, negative or NaN, an infinite
  // sweep, or too many points each yield no points.
  double sweep = std::fabs(circle.sweep), step = std::fabs(circle.step);
  if (!(step > 0) || !std::isfinite(sweep) || sweep / step > kMaxGeneratedPoints) return points;
  const TVECTOR& c = circle.center;
  float r = (circle.start - c).Length();
  auto at = [&](double degrees) {
    float a = static_cast<float>(degrees) * kDegToRadF;
    return c + TVECTOR(r * std::cos(a), r * std::sin(a), 0);
  };
  // Points lie in the XY plane at angles 0, step, 2*step and so on up to sweep. A sweep that is
  // not a whole number of steps gets its end point added. Example: sweep 100 and step 30 give 0,
  // 30, 60, 90 and 100, while sweep 90 gives 0 to 90 with nothing added.
  for (int k = 0; k * step <= sweep; ++k) points.push_back(at(k * step));
  if (std::fmod(sweep, step) != 0) points.push_back(at(sweep));

  tagTMATRIX toAxis = RotationFromZ(circle.axis);
  for (TVECTOR& p : points) p = RotateAbout(p, c, toAxis);

  // Turn the arc about its axis so that it starts at the start point.
  TVECTOR u = points.front() - c, v = circle.start - c;
  // The first point starts on +X about the centre. This rotation, about the normal of u and v,
  // brings it onto the direction of `start`, and the rest of the arc follows.
  TVECTOR axis = u.Cross(v).Normalized();
  tagTMATRIX toStart;
  toStart.SetRotate(axis, u.Angle(v) * kDegToRadF);
  for (TVECTOR& p : points) p = RotateAbout(p, c, toStart);
  return points;
}

CGLViewVertexBuffer::CGLViewVertexBuffer() = default;
CGLViewVertexBuffer::~CGLViewVertexBuffer() = default;

IGLViewVertexArray* CGLViewVertexBuffer::NewVertexArray() const {
  return Allocate<CGLViewVertexArray>().release();
}

IGLViewVertexArray* CGLViewMultiVertexBuffer::NewVertexArray() const {
  return Allocate<CGLViewMultiVertexArray>().release();
}

void CGLViewVertexBuffer::Create(int type, int vertexCount, int polygonCount) {
  // Forget runs first, so if an allocation below throws, the buffer is left empty rather than half
  // old and half new.
  Forget(type);
  std::unique_ptr<IGLViewVertexArray> vertices(NewVertexArray());
  vertices->SetSize(vertexCount);
  // The vertices are stored before the polygons are allocated, so a throw there leaves vertices
  // present and polygons NULL.
  m_vertices = std::move(vertices);
  std::unique_ptr<CGLViewIndexArray> polygons = Allocate<CGLViewIndexArray>();
  polygons->SetSize(polygonCount);
  m_polygons = std::move(polygons);
}

void CGLViewVertexBuffer::Forget(int type) {
  m_type = type;
  m_pickCache = PickCache();
  // BuildIndices fills this list from the polygons, so it is dropped first.
  m_polygonList.reset();  // it pointed into the old polygons
  m_vertices.reset();
  m_polygons.reset();
  m_matrix.SetIdentity();
  m_inverse.SetIdentity();
  // Forces the next TransformIfChanged to transform the new vertices.
  m_changed = 1;
}

BOOL CGLViewVertexBuffer::Build(int type, int vertexCount, int polygonCount, IGLViewBufferSource& source,
                                int threads) {
  Forget(type);
  vertexCount = std::max(vertexCount, 0);
  polygonCount = std::max(polygonCount, 0);
  // Each array is kept only once it exists whole: a failed one stays NULL,
  // as after a failed Create.
  std::unique_ptr<IGLViewVertexArray> vertices(NewVertexArray());
  std::unique_ptr<CGLViewIndexArray> polygons = Allocate<CGLViewIndexArray>();
  // The reference stays valid after `vertices` is moved into m_vertices, because the move passes
  // on the pointer, not the array. The fill lambdas rely on this.
  IGLViewVertexArray& va = *vertices;

  tagGLVIEW_SLICE_WORK work;
  work.threads = threads;
  work.progress = [&](int done) { return source.Progress(done) != FALSE; };
  // Each call fills the half-open range [first, last). The vertex gets a pointer into the
  // coordinate array, so the position must be written before Make.
  work.fill = [&](int first, int last) {
    int count = 0;
    TVECTOR* positions = va.GetCoordinates(count);
    for (int i = first; i < last; ++i) {
      CGLViewVertex* v = va.GetAt(i);
      TVECTOR p;
      void* userData = nullptr;
      BOOL selected = FALSE;
      source.GetVertex(i, v, p, userData, selected);
      positions[i] = p;
      v->Make(&positions[i], this, userData, selected, i);
    }
  };
  bool completed = va.MakeAll(vertexCount, work) != FALSE;
  m_vertices = std::move(vertices);
  // When stopped during the vertex pass, the polygon array is still sized but left with no polygon
  // made, matching the header's promise.
  if (!completed) {
    polygons->SetSize(polygonCount);
    m_polygons = std::move(polygons);
    // Stamping the generation invalidates every PickExtents cache keyed on the old one.
    GLViewStampDisplayGeneration();
    return FALSE;
  }

  // Polygon progress continues after the vertex count, so Progress sees a single running total.
  work.progress = [&](int done) { return source.Progress(vertexCount + done) != FALSE; };
  work.fill = [&](int first, int last) {
    for (int j = first; j < last; ++j) {
      int corners[CGLViewIndex::kInlineCorners];
      int closed = 0;
      void* userData = nullptr;
      const int n = source.GetPolygon(j, corners, closed, userData);
      // A corner count that is negative or above the inline capacity leaves the polygon unmade, as
      // does any corner out of range below.
      if (n < 0 || n > CGLViewIndex::kInlineCorners) continue;
      CGLViewVertex* made[CGLViewIndex::kInlineCorners];
      bool valid = true;
      for (int k = 0; k < n; ++k) {
        if (corners[k] < 0 || corners[k] >= vertexCount) {
          valid = false;
          break;
        }
        made[k] = va.GetAt(corners[k]);
      }
      if (valid) polygons->GetAt(j)->Make(made, n, closed, userData);
    }
  };
  completed = polygons->MakeAll(polygonCount, work) != FALSE;
  m_polygons = std::move(polygons);
  GLViewStampDisplayGeneration();
  return completed ? TRUE : FALSE;
}

void CGLViewVertexBuffer::BuildIndices() {
  // Both arrays must exist; either can be NULL after a failed Create or Build.
  if (!m_vertices || !m_polygons) return;  // a failed Create is never drawn
  int n = m_vertices->GetCount();
  if (m_polygons->GetCount() == 0) {
    if (m_type == GLVB_LINES || m_type == GLVB_LINES2) {
      // Without explicit polygons, line types pair consecutive vertices. For example, 5 vertices
      // give segments 0-1 and 2-3, and vertex 4 is unused.
      m_polygons->SetSize(n / 2);
      for (int k = 0; k < n / 2; ++k) {
        CGLViewIndex* p = m_polygons->GetAt(k);
        p->SetCount(2);
        p->SetVertex(0, m_vertices->GetAt(2 * k));
        p->SetVertex(1, m_vertices->GetAt(2 * k + 1));
      }
    } else if ((m_type == GLVB_POLYLINES || m_type == GLVB_POLYLINES2) && n > 0) {
      m_polygons->SetSize(1);
      CGLViewIndex* p = m_polygons->GetAt(0);
      p->SetCount(n);
      for (int i = 0; i < n; ++i) p->SetVertex(i, m_vertices->GetAt(i));
    }
  }
  // Each vertex's tag becomes its index in the array.
  for (int i = 0; i < n; ++i) m_vertices->GetAt(i)->SetTag(i);
  if (!m_polygonList) m_polygonList = Allocate<CGLViewIndexPtrArray>();
  m_polygonList->RemoveAll();
  m_polygonList->Reserve(m_polygons->GetCount());
  for (int i = 0; i < m_polygons->GetCount(); ++i) m_polygonList->Add(m_polygons->GetAt(i));
}

CGLViewVertex* CGLViewVertexBuffer::SetVertex(int i, const TVECTOR& p, void* userData) {
  // An out-of-range index or a missing array returns NULL and changes nothing.
  if (!m_vertices || i < 0 || i >= m_vertices->GetCount()) return nullptr;
  m_vertices->SetAt(i, p);
  CGLViewVertex* v = m_vertices->GetAt(i);
  v->SetOwner(this);
  v->SetUserData(userData);
  return v;
}

void CGLViewVertexBuffer::SetVertexMark(int i, const tagGLVIEW_VERTEX_MARK& mark) {
  if (m_vertices && i >= 0 && i < m_vertices->GetCount()) m_vertices->GetAt(i)->SetMark(mark);
}

CGLViewIndex* CGLViewVertexBuffer::SetIndex(int i, const int* vertices, int count, int closed, void* userData) {
  // Every check happens before the polygon is touched, so a rejected call leaves the old polygon
  // as it was.
  if (!m_polygons || !m_vertices || i < 0 || i >= m_polygons->GetCount() || count < 0) return nullptr;
  // Corner numbers are checked too: a bad one would point outside the array.
  for (int j = 0; j < count; ++j)
    if (vertices[j] < 0 || vertices[j] >= m_vertices->GetCount()) return nullptr;
  CGLViewIndex* p = m_polygons->GetAt(i);
  p->SetCount(count);
  for (int j = 0; j < count; ++j) p->SetVertex(j, m_vertices->GetAt(vertices[j]));
  p->SetFlags(closed);
  p->SetUserData(userData);
  return p;
}

void CGLViewVertexBuffer::SetPoints(const std::vector<TVECTOR>& points) {
  // Replaces all vertices with the points and makes no polygons. The line types get their segments
  // later, from BuildIndices.
  Create(m_type, static_cast<int>(points.size()), 0);
  for (size_t i = 0; i < points.size(); ++i) SetVertex(static_cast<int>(i), points[i], nullptr);
}

// Replaces the contents with the arc's points rather than appending to them.
void CGLViewVertexBuffer::AddCircle(const tagGLVIEW_CIRCLE& circle) { SetPoints(GLViewArcPoints(circle)); }

void CGLViewVertexBuffer::AddSphere(const tagGLVIEW_SPHERE& s) {
  double lon = s.lonStep;
  if (!(lon > 0) || !(s.latStep > 0) || 360.0 / lon > kMaxGeneratedPoints) return;
  const TVECTOR& c = s.center;
  std::vector<TVECTOR> meridian =
      GLViewArcPoints({c, TVECTOR(c.x, c.y, c.z + s.radius), TVECTOR(1, 0, 0), 180.0f, s.latStep});
  const int w = static_cast<int>(meridian.size());
  if (w == 0) return;

  std::vector<TVECTOR> points;
  // One meridian per lon degrees, including a shorter last one when 360 is not a whole number of
  // steps. For example, lon = 7 makes 52 meridians, of which 51 are joined.
  for (int k = 0; k * lon < 360.0; ++k) {
    tagTMATRIX r;
    r.SetRotateZ(static_cast<float>(k * lon) * kDegToRadF);
    for (const TVECTOR& p : meridian) points.push_back(RotateAbout(p, c, r));
  }

  TVECTOR a = s.axis.Normalized();
  TVECTOR axis(-a.y, a.x, 0);
  tagTMATRIX orient;
  // orient is set only when the axis is off Z; otherwise it stays as constructed.
  if (!axis.IsZero()) orient = RotationFromZ(a);

  // Only whole steps of 360 degrees take part: a last, shorter longitude
  // is generated but joined by no polygon.
  const int longitudes = -static_cast<int>(-360.0f / s.lonStep);
  // Each strip has a top triangle, w-3 quads and a bottom triangle. For example, latStep 45 gives
  // w = 5 and 4 polygons per strip.
  const int perLongitude = w >= 3 ? w - 1 : 0;
  Create(GLVB_SURFACE, static_cast<int>(points.size()), longitudes * perLongitude);
  for (size_t i = 0; i < points.size(); ++i) SetVertex(static_cast<int>(i), RotateAbout(points[i], c, orient), nullptr);
  if (perLongitude == 0) return;

  int polygon = 0;
  for (int k = 0; k < longitudes; ++k) {
    // The last whole strip wraps around to meridian 0.
    int K = (k + 1) % longitudes;
    const int top[3] = {w * k, w * k + 1, w * K + 1};
    SetIndex(polygon++, top, 3, 1, nullptr);
    for (int l = 1; l <= w - 3; ++l) {
      const int quad[4] = {w * k + l, w * k + l + 1, w * K + l + 1, w * K + l};
      SetIndex(polygon++, quad, 4, 1, nullptr);
    }
    // Vertex w*(k+1)-1 is the bottom pole of meridian k; the other two corners are the latitude
    // above it on meridians k and K.
    const int bottom[3] = {w * (k + 1) - 2, w * (k + 1) - 1, w * (K + 1) - 2};
    SetIndex(polygon++, bottom, 3, 1, nullptr);
  }
}

void CGLViewVertexBuffer::AddArrowLines(const tagGLVIEW_ARROWS& arrows) {
  std::vector<TVECTOR> points;
  for (const tagGLVIEW_ARROW& arrow : arrows.arrows) {
    float h = arrow.headAngle / 2 * kDegToRadF;
    TVECTOR axis = arrow.axis.Normalized();
    // The head line runs from p toward q, turned by the angle about the arrow's axis and cut to
    // headLength. When p equals q the head collapses to a zero-length line at q.
    auto head = [&](const TVECTOR& p, const TVECTOR& q, float angle) {
      if (p == q) return q;
      tagTMATRIX r;
      r.SetRotate(axis, angle);
      return p + r.TransformVector(q - p).Normalized() * arrow.headLength;
    };
    // Points are pushed in start/end pairs, so BuildIndices can split them into segments for the
    // line types.
    points.push_back(arrow.start);
    points.push_back(arrow.end);
    if (arrow.flags & GLVA_HEAD_START) {
      for (float angle : {h, -h}) {
        points.push_back(arrow.start);
        points.push_back(head(arrow.start, arrow.end, angle));
      }
    }
    if (arrow.flags & GLVA_HEAD_END) {
      for (float angle : {h, -h}) {
        points.push_back(arrow.end);
        points.push_back(head(arrow.end, arrow.start, angle));
      }
    }
  }
  SetPoints(points);
}

void CGLViewVertexBuffer::SetMatrix(const tagTMATRIX& m) {
  m_matrix = m;
  // The inverse is computed and stored now; m_changed makes the vertices follow the new matrix at
  // the next TransformIfChanged.
  m.GetInverse(m_inverse);  // callers never pass a singular matrix
  m_changed = 1;
}

void CGLViewVertexBuffer::GetColor(COLORREF& color, DWORD& extra) const {
  color = RGB(FloatToChannel(m_material.color[0]), FloatToChannel(m_material.color[1]),
              FloatToChannel(m_material.color[2]));
  // The fourth float's bits are copied unchanged, so SetColor followed by GetColor returns the
  // same DWORD.
  extra = std::bit_cast<DWORD>(m_material.color[3]);
}

void CGLViewVertexBuffer::SetColor(COLORREF color, DWORD extra) {
  m_material.color[0] = ChannelToFloat(GetRValue(color));
  m_material.color[1] = ChannelToFloat(GetGValue(color));
  m_material.color[2] = ChannelToFloat(GetBValue(color));
  m_material.color[3] = std::bit_cast<float>(extra);
}

BOOL CGLViewVertexBuffer::TransformIfChanged() {
  // A hidden buffer keeps m_changed set until it is shown and transformed.
  if (!IsVisible() || !m_changed || !m_vertices) return FALSE;
  m_changed = 0;
  m_vertices->TransformAll(m_matrix);
  return TRUE;
}

void CGLViewVertexBuffer::SetVisible(BOOL on) {
  // While hidden the buffer followed no camera: every screen projects it
  // afresh before it is drawn or picked there.
  if (on && !IsVisible()) m_stale = ~uint32_t{0};
  SetFlag(VBF_VISIBLE, on);
}

BOOL CGLViewVertexBuffer::Project(const C3DTransform& transform, int screen, BOOL force) {
  if (!IsVisible()) return FALSE;
  // Only screens 0 to 31 have a stale bit. The bit is cleared here, so only the first Project
  // after showing the buffer is forced.
  if (IsStale(screen)) {
    force = TRUE;
    m_stale &= ~(uint32_t{1} << screen);
  }
  if (m_vertices && (force || transform.GetProjectionChanged())) {
    m_vertices->ProjectAll(transform, screen);  // normalized points and pixels in one pass
    return TRUE;
  }
  // Without force or a projection change, the pixels are redone only if the viewport changed. TRUE
  // is returned whenever the buffer is visible, even if nothing was projected.
  ProjectPixelAll(transform, screen, force);
  return TRUE;
}

void CGLViewVertexBuffer::ProjectNormalizedAll(const C3DTransform& transform, int screen, BOOL force) {
  if (IsVisible() && m_vertices && (force || transform.GetProjectionChanged()))
    m_vertices->ProjectNormalizedAll(transform, screen);
}

void CGLViewVertexBuffer::ProjectPixelAll(const C3DTransform& transform, int screen, BOOL force) {
  if (IsVisible() && m_vertices && (force || transform.GetProjectionChanged() || transform.GetViewportChanged()))
    m_vertices->ProjectPixelAll(transform, screen);
}

// ---- Boxes --------------------------------------------------------------------

BOOL CGLViewVertexBuffer::GetLocalBox(TVECTOR& min, TVECTOR& max, BOOL first) {
  if (!TakesPartInBoxes()) return FALSE;
  return BoxOver(m_vertices.get(), min, max, first, [](const CGLViewVertex* v) {
    const TVECTOR* p = v->GetPosition();
    // A vertex without a position counts as the origin.
    return p ? *p : TVECTOR();
  });
}

BOOL CGLViewVertexBuffer::GetWorldBox(TVECTOR& min, TVECTOR& max, BOOL first) {
  if (!TakesPartInBoxes()) return FALSE;
  TransformIfChanged();
  return BoxOver(m_vertices.get(), min, max, first, [](const CGLViewVertex* v) { return *v->GetTransformed(); });
}

BOOL CGLViewVertexBuffer::GetViewBox(const C3DTransform& transform, TVECTOR& min, TVECTOR& max, BOOL first) {
  if (!TakesPartInBoxes()) return FALSE;
  TransformIfChanged();
  const tagTMATRIX& mv = transform.GetModelView();
  return BoxOver(m_vertices.get(), min, max, first,
                 [&mv](const CGLViewVertex* v) { return mv.Transform(*v->GetTransformed()); });
}

BOOL CGLViewVertexBuffer::GetNormalizedBox(const C3DTransform& transform, int screen, TVECTOR& min, TVECTOR& max,
                                           TVECTOR* xMin, TVECTOR* xMax, TVECTOR* yMin, TVECTOR* yMax,
                                           BOOL first) {
  if (!TakesPartInBoxes()) return FALSE;
  TransformIfChanged();
  // Brings a buffer that was shown again up to the current camera before its normalized points are
  // read.
  if (IsStale(screen)) Project(transform, screen, FALSE);
  if (transform.GetProjectionChanged()) ProjectNormalizedAll(transform, screen, FALSE);
  int n = m_vertices ? m_vertices->GetCount() : 0;
  if (first) {
    if (n == 0) return FALSE;
    min = max = *m_vertices->GetAt(0)->GetNormalized(screen);
    for (TVECTOR* out : {xMin, xMax, yMin, yMax})
      if (out) *out = *m_vertices->GetAt(0)->GetTransformed();
  }
  for (int i = first ? 1 : 0; i < n; ++i) {
    const CGLViewVertex* v = m_vertices->GetAt(i);
    const TVECTOR& p = *v->GetNormalized(screen);
    // Each extreme keeps the world position of the vertex that last moved it.
    if (p.x < min.x && xMin) *xMin = *v->GetTransformed();
    if (p.x > max.x && xMax) *xMax = *v->GetTransformed();
    if (p.y < min.y && yMin) *yMin = *v->GetTransformed();
    if (p.y > max.y && yMax) *yMax = *v->GetTransformed();
    Widen(p, min, max);
  }
  return TRUE;
}

BOOL CGLViewVertexBuffer::GetPixelBox(const C3DTransform& transform, int screen, POINT32& min, POINT32& max,
                                      BOOL first) {
  if (!TakesPartInBoxes()) return FALSE;
  TransformIfChanged();
  if (IsStale(screen)) Project(transform, screen, FALSE);
  // A projection change needs both normalized and pixel points, while a viewport change alone
  // needs only the pixels.
  if (transform.GetProjectionChanged()) {
    ProjectNormalizedAll(transform, screen, FALSE);
    ProjectPixelAll(transform, screen, FALSE);
  } else if (transform.GetViewportChanged()) {
    ProjectPixelAll(transform, screen, FALSE);
  }
  int n = m_vertices ? m_vertices->GetCount() : 0;
  if (first) {
    if (n == 0) return FALSE;
    min = max = *m_vertices->GetAt(0)->GetPixel(screen);
  }
  for (int i = first ? 1 : 0; i < n; ++i) {
    const POINT32& p = *m_vertices->GetAt(i)->GetPixel(screen);
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
  }
  return TRUE;
}

// ---- Picking ------------------------------------------------------------------

CGLViewVertex* CGLViewVertexBuffer::PickVertex(int screen, const POINT32& point, int& distance) {
  distance = GLVIEW_NO_DISTANCE;
  CGLViewVertex* best = nullptr;
  int n = m_vertices ? m_vertices->GetCount() : 0;
  for (int i = 0; i < n; ++i) {
    CGLViewVertex* v = m_vertices->GetAt(i);
    // Vertices not drawn on this screen cannot be picked.
    if (!v->IsDrawable(screen)) continue;
    const POINT32& p = *v->GetPixel(screen);
    double dx = static_cast<double>(p.x) - point.x, dy = static_cast<double>(p.y) - point.y;
    int d = GLViewSaturateToInt(std::sqrt(dx * dx + dy * dy));
    // The strict comparison keeps the first of equally near vertices. With no drawable vertex,
    // distance stays GLVIEW_NO_DISTANCE and NULL is returned.
    if (d < distance) {
      distance = d;
      best = v;
    }
  }
  return best;
}

BOOL CGLViewVertexBuffer::PickEdge(int screen, const POINT32& point, CGLViewVertex*& from, CGLViewVertex*& to,
                                   int& distance) {
  distance = GLVIEW_NO_DISTANCE;
  from = to = nullptr;
  double best = -1;
  int polygons = m_polygons ? m_polygons->GetCount() : 0;
  const PixelD p = {static_cast<double>(point.x), static_cast<double>(point.y)};
  for (int k = 0; k < polygons; ++k) {
    const CGLViewIndex* polygon = m_polygons->GetAt(k);
    int n = polygon->GetCount();
    // A closed polygon also has the edge from its last corner back to corner 0.
    int edges = polygon->IsClosed() ? n : n - 1;
    if (n < 2) continue;
    for (int j = 0; j < edges; ++j) {
      CGLViewVertex* a = polygon->GetVertex(j);
      CGLViewVertex* b = polygon->GetVertex((j + 1) % n);
      if (!a->IsDrawable(screen) || !b->IsDrawable(screen)) continue;
      const POINT32& pa = *a->GetPixel(screen);
      const POINT32& pb = *b->GetPixel(screen);
      double d = EdgeDistance({double(pa.x), double(pa.y)}, {double(pb.x), double(pb.y)}, p);
      // Only edges onto which the point projects between the ends compete, and the smallest
      // perpendicular distance wins.
      if (d >= 0 && (best < 0 || d < best)) {
        best = d;
        from = a;
        to = b;
      }
    }
  }
  if (best < 0) return FALSE;
  distance = GLViewSaturateToInt(best);
  return TRUE;
}

const float* CGLViewVertexBuffer::PickExtents(int screen) {
  // Requires m_polygons; PickFacet checks for it before calling.
  int n = m_polygons->GetCount();
  uint64_t generation = GLViewDisplayGeneration();
  PickCache& c = m_pickCache;
  // The cache is reused only for the same screen, the same display generation and the same polygon
  // count.
  if (c.valid && c.screen == screen && c.generation == generation && c.extents.size() == 4 * static_cast<size_t>(n))
    return c.extents.data();
  c.valid = false;
  try {
    c.extents.resize(4 * static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    c.extents.clear();
    return nullptr;  // pick without the cache
  }
  for (int i = 0; i < n; ++i) m_polygons->GetAt(i)->GetPickExtent(screen, &c.extents[4 * static_cast<size_t>(i)]);
  c.screen = screen;
  c.generation = generation;
  c.valid = true;
  return c.extents.data();
}

CGLViewIndex* CGLViewVertexBuffer::PickFacet(const C3DTransform& transform, int screen, const POINT32& point,
                                             CGLViewIndex* best) {
  if (m_type != GLVB_POLYGONS || !m_polygons || m_polygons->GetCount() == 0) return nullptr;
  TVECTOR q;
  // The pick pixel is taken to normalized coordinates at depth 0; only x and y are tested against
  // the extents.
  if (!transform.PixelToNormalized(point, 0, q)) return nullptr;
  // The polygon nearest at the pick point wins; where two are equally near
  // there (a shared edge or corner), their depth order decides.
  float bestDepth = 0;
  // `best` can come from another buffer's PickFacet, so picks chain across buffers. If its depth
  // here cannot be had, ties go to CompareDepth.
  bool haveDepth = best != nullptr && best->DepthAt(q, bestDepth, screen);
  const float* extents = PickExtents(screen);
  for (int i = 0; i < m_polygons->GetCount(); ++i) {
    CGLViewIndex* polygon = m_polygons->GetAt(i);
    if (extents != nullptr) {
      // Polygons not drawn whole have no extent.
      const float* e = extents + 4 * static_cast<size_t>(i);
      if (q.x < e[0] || q.x > e[1] || q.y < e[2] || q.y > e[3]) continue;
    } else if (!polygon->IsDrawable(screen)) {
      continue;
    }
    float depth = 0;
    int hit = polygon->ContainsPoint(q, &depth, screen);
    if (hit == 0) continue;
    // For a hit value of 7 the depth is taken from DepthAt instead of from ContainsPoint.
    if (hit == 7) polygon->DepthAt(q, depth, screen);
    bool take;
    if (best == nullptr) {
      take = true;
    } else if (haveDepth && std::fabs(depth - bestDepth) > DepthSlack(bestDepth)) {
      take = depth < bestDepth;
    } else {
      take = best->CompareDepth(*polygon, screen) == 1;
    }
    if (take) {
      best = polygon;
      bestDepth = depth;
      haveDepth = true;
    }
  }
  return best;
}

void CGLViewVertexBuffer::SelectInPolygon(int screen, const POINT32* lasso, int count, BOOL value, BOOL setOutside) {
  // A missing array, a null lasso or an empty lasso changes no selection.
  if (!m_vertices || lasso == nullptr || count <= 0) return;
  for (int i = 0; i < m_vertices->GetCount(); ++i) {
    CGLViewVertex* v = m_vertices->GetAt(i);
    const POINT32& p = *v->GetPixel(screen);
    // A vertex the engines do not draw is outside whatever its pixel says.
    if (v->IsDrawable(screen) && InLasso(lasso, count, p.x, p.y)) {
      v->SetSelected(value);
    } else if (setOutside) {
      v->SetSelected(!value);
    }
  }
}
