/*
 * Keeps one camera's matrices and converts points between world, view, normalized and pixel
 * coordinates. SetCamera, SetState and the zoom and pan methods change camera fields, then
 * RebuildMatrices asks the subclass's LookAt, Perspective and Ortho for new matrices, checks them
 * and their inverses, and commits all four plus the double composites together. The conversions
 * read only those matrices and the viewport, so they see a camera change only after a successful
 * rebuild. Two subclasses build the matrices, one in float and one in double rounded once.
 * GLViewProjectRanges splits large projection batches over worker threads.
 */
#include "glview/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Parallel.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kMinFov = 0.0017453294f;  // 0.1 degrees
constexpr float kMaxFov = 3.1241395f;     // 179 degrees
// Normalized coordinates are kept finite even for points in the eye plane.
constexpr double kMaxNormalized = 1e30;

// Row vector times row-major matrix: out[j] sums in[i] * m[i*4+j], matching the p' = p x M
// convention of the matrices.
void Mul4(const double in[4], const double m[16], double out[4]) {
  for (int j = 0; j < 4; ++j) out[j] = in[0] * m[j] + in[1] * m[4 + j] + in[2] * m[8 + j] + in[3] * m[12 + j];
}

// Widens the float matrix first so the product is accumulated in double.
void Mul4(const double in[4], const tagTMATRIX& m, double out[4]) {
  double d[16];
  for (int i = 0; i < 16; ++i) d[i] = m.m[i];
  Mul4(in, d, out);
}

// a x b for row-vector matrices, in double.
void MulMat(const tagTMATRIX& a, const tagTMATRIX& b, double out[16]) {
  // Entry (i, j) is row i of a times column j of b; products are summed in double before storing.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += static_cast<double>(a.m[i * 4 + k]) * b.m[k * 4 + j];
      out[i * 4 + j] = s;
    }
}

// NaN becomes 0 and infinities or huge values are clamped to plus or minus kMaxNormalized, so
// callers always get a finite float.
float ClampFinite(double v) {
  if (std::isnan(v)) return 0.0f;
  return static_cast<float>(std::clamp(v, -kMaxNormalized, kMaxNormalized));
}

// Homogeneous divide that never divides by zero.
void Divide(const double c[4], TVECTOR& out, float* w) {
  // The caller gets the true clip w, including 0; only the divisor is replaced by the smallest
  // positive normal double, and the resulting huge quotients are then clamped by ClampFinite.
  double cw = c[3];
  if (w != nullptr) *w = static_cast<float>(cw);
  if (cw == 0) cw = std::numeric_limits<double>::min();
  out = {ClampFinite(c[0] / cw), ClampFinite(c[1] / cw), ClampFinite(c[2] / cw)};
}

// A NaN or infinity in any of the 16 entries makes RebuildMatrices keep the previous view.
bool IsFinite(const tagTMATRIX& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

// Inclusive edges: left 0 and right 639 give a width of 640.
int32_t ViewportWidth(const RECT32& r) { return r.right - r.left + 1; }
int32_t ViewportHeight(const RECT32& r) { return r.bottom - r.top + 1; }

// Angles arrive in degrees; the three axis rotations are combined by Multiply in X, Y, Z order.
tagTMATRIX RotationFromAngles(const TVECTOR& degrees) {
  tagTMATRIX r, ry, rz;
  r.SetRotateX(degrees.x * kDegToRadF);
  ry.SetRotateY(degrees.y * kDegToRadF);
  rz.SetRotateZ(degrees.z * kDegToRadF);
  r.Multiply(ry);
  r.Multiply(rz);
  return r;
}

// Limits are checked in degrees, and NaN falls to the minimum; an in-range value is returned as
// given, in radians.
float ClampFov(double fov) {
  double degrees = fov * 57.29577951308232;
  if (std::isnan(degrees) || degrees < 0.1) return kMinFov;
  if (degrees > 179.0) return kMaxFov;
  return static_cast<float>(fov);
}

}  // namespace

namespace {
// Below this many points the threads cost more than they save: a call of
// a few milliseconds waits on its slowest helper, and the drawing that
// reads the points then finds them in other cores' caches.
int g_parallelProjection = 1 << 17;
// Size of each parallel range; the last range takes the remainder.
constexpr int kProjectionRange = 1 << 14;
}  // namespace

// Example with the threshold lowered to 1 and count 40000: ranges = 39999 / 16384 + 1 = 3,
// covering [0,16384), [16384,32768) and [32768,40000). With the default threshold of 131072,
// smaller arrays run as one call on this thread.
void GLViewProjectRanges(int count, const std::function<void(int first, int last)>& project) {
  if (count <= 0) return;
  const int threads = count >= g_parallelProjection ? WorkerThreadCount() : 1;
  if (threads <= 1) {
    project(0, count);
    return;
  }
  const int ranges = (count - 1) / kProjectionRange + 1;
  ParallelFor(ranges, threads, [&](int k) {
    const int first = k * kProjectionRange;
    project(first, count - first > kProjectionRange ? first + kProjectionRange : count);
  });
}

// Values below 1 are raised to 1, so any non-empty array then qualifies for threads.
int GLViewSetParallelProjection(int points) {
  const int old = g_parallelProjection;
  g_parallelProjection = std::max(points, 1);
  return old;
}

// Truncation is toward zero (3.9 gives 3, -3.9 gives -3); the comparisons come first because
// converting an out-of-range double to int is undefined.
int32_t GLViewSaturateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);  // truncation toward zero
}

// The composites are built from the default matrices; RebuildMatrices does nothing until SetCamera
// or SetState sets the camera.
C3DTransform::C3DTransform() {
  m_camera.viewport = {0, 0, 640, 480};
  m_camera.perspective = 1;
  m_camera.fov = 95.0f * kDegToRadF;
  RebuildComposites();
}

// The assignment is the protected defaulted copy, so every member, cached matrices included, is
// taken over.
void C3DTransform::CopyFrom(const C3DTransform& other) {
  if (&other != this) *this = other;
}

// A viewport whose right equals its left, or whose bottom equals its top, also counts as empty
// here.
bool C3DTransform::IsViewportEmpty() const {
  const RECT32& r = m_camera.viewport;
  return r.right <= r.left || r.bottom <= r.top;
}

// World to clip is modelview then projection; clip to world undoes them in reverse order, inverse
// projection first.
void C3DTransform::RebuildComposites() {
  MulMat(m_modelView, m_projection, m_worldToClip);
  MulMat(m_invProjection, m_invModelView, m_clipToWorld);
}

// Only the forward composite changes meaning here; the inverse matrices and clip-to-world keep
// their old values.
void C3DTransform::SetModelView(const tagTMATRIX& m) {
  m_modelView = m;
  RebuildComposites();
}

void C3DTransform::SetProjection(const tagTMATRIX& m) {
  m_projection = m;
  RebuildComposites();
}

// Rotates the eye offset about the current target, and rotates the saved up rather than the
// current one, so repeated calls do not accumulate rotation.
void C3DTransform::ApplyRotation(const TVECTOR& eye) {
  tagTMATRIX r = RotationFromAngles(m_angles);
  m_camera.eye = m_camera.target + r.TransformVector(eye - m_camera.target);
  m_camera.up = r.TransformVector(m_savedUp);
}

// Offset and view translation are reset, so the new camera is the saved reference. m_cameraSet
// must be set before RebuildMatrices, which returns early otherwise.
void C3DTransform::SetCamera(const tagGLVIEW_CAMERA& camera, float ax, float ay, float az) {
  m_camera = camera;
  m_savedTarget = camera.target;
  m_savedEye = camera.eye;
  m_savedUp = camera.up;
  m_angles = {ax, ay, az};
  m_cameraOffset = {};
  m_translation = {};
  ApplyRotation(camera.eye);
  m_cameraSet = 1;
  RebuildMatrices();
}

// The target is not recomputed here; TranslateByDrag sets it to saved target plus offset before
// calling.
void C3DTransform::Update() {
  ApplyRotation(m_savedEye + m_cameraOffset);
  RebuildMatrices();
}

// The matrix builders are virtual, so this picks the software or GL utility form.
// m_projectionChanged is raised only when a new set is committed.
void C3DTransform::RebuildMatrices() {
  if (!m_cameraSet) return;
  // Everything is built aside and committed only when all four matrices are
  // sound, so a degenerate camera keeps the previous view whole.
  tagTMATRIX mv, proj, invMv, invProj;
  if (!LookAt(mv, m_camera)) return;
  if (!(m_camera.perspective ? Perspective(proj, m_camera) : Ortho(proj, m_camera))) return;
  if (!IsFinite(mv) || !IsFinite(proj)) return;
  if (!mv.GetInverse(invMv) || !proj.GetInverse(invProj)) return;
  if (!IsFinite(invMv) || !IsFinite(invProj)) return;
  m_modelView = mv;
  m_projection = proj;
  m_invModelView = invMv;
  m_invProjection = invProj;
  RebuildComposites();
  m_projectionChanged = 1;
}

// Copies fields one by one; the double composites are not part of the saved state.
void C3DTransform::GetState(tagGLVIEW_TRANSFORM_STATE& state) const {
  state.savedTarget = m_savedTarget;
  state.savedEye = m_savedEye;
  state.savedUp = m_savedUp;
  state.angles = m_angles;
  state.cameraOffset = m_cameraOffset;
  state.translation = m_translation;
  state.camera = m_camera;
}

// The viewport belongs to this screen and is kept, while the rest comes from the state.
void C3DTransform::SetState(const tagGLVIEW_TRANSFORM_STATE& state) {
  RECT32 viewport = m_camera.viewport;
  m_savedTarget = state.savedTarget;
  m_savedEye = state.savedEye;
  m_savedUp = state.savedUp;
  m_angles = state.angles;
  m_cameraOffset = state.cameraOffset;
  m_translation = state.translation;
  m_camera = state.camera;
  m_camera.viewport = viewport;
  if (!IsViewportEmpty()) {
    // Keep the orthographic height and fit the width to this viewport.
    tagGLVIEW_CAMERA& c = m_camera;
    // Example: ortho box left -5, right 5, top 5, bottom -5 on an 800 by 400 viewport gives ratio
    // 2 and halfWidth 10 * 2 / 2 = 10, so left becomes -10 and right 10, with top and bottom
    // unchanged.
    double ratio = static_cast<double>(ViewportWidth(viewport)) / ViewportHeight(viewport);
    double halfWidth = (static_cast<double>(c.orthoTop) - c.orthoBottom) * ratio / 2;
    double cx = (static_cast<double>(c.orthoLeft) + c.orthoRight) / 2;
    double cy = (static_cast<double>(c.orthoTop) + c.orthoBottom) / 2;
    double halfHeight = (static_cast<double>(c.orthoTop) - c.orthoBottom) / 2;
    c.orthoLeft = static_cast<float>(cx - halfWidth);
    c.orthoRight = static_cast<float>(cx + halfWidth);
    c.orthoTop = static_cast<float>(cy + halfHeight);
    c.orthoBottom = static_cast<float>(cy - halfHeight);
  }
  // The camera is marked set only by SetCamera; this rebuild changes nothing before that.
  RebuildMatrices();
}

// ---- Conversions ------------------------------------------------------------

void C3DTransform::WorldToNormalized(const TVECTOR& p, TVECTOR& out, float* w) const {
  // Uses the double composite, so the modelview and projection products are not rounded to float
  // in between.
  const double in[4] = {p.x, p.y, p.z, 1.0};
  double c[4];
  Mul4(in, m_worldToClip, c);
  Divide(c, out, w);
}

// Takes a point already in view space and applies only the projection.
void C3DTransform::ViewToNormalized(const TVECTOR& p, TVECTOR& out, float* w) const {
  const double in[4] = {p.x, p.y, p.z, 1.0};
  double c[4];
  Mul4(in, m_projection, c);
  Divide(c, out, w);
}

// Multiplying by w rebuilds clip coordinates, so the matching w must come from a forward
// conversion of a point at that depth; no divide follows.
void C3DTransform::NormalizedToWorld(const TVECTOR& n, float w, TVECTOR& out) const {
  const double in[4] = {static_cast<double>(n.x) * w, static_cast<double>(n.y) * w, static_cast<double>(n.z) * w, w};
  double c[4];
  Mul4(in, m_clipToWorld, c);
  out = {ClampFinite(c[0]), ClampFinite(c[1]), ClampFinite(c[2])};
}

// The same reconstruction as NormalizedToWorld, undoing only the projection.
void C3DTransform::NormalizedToView(const TVECTOR& n, float w, TVECTOR& out) const {
  const double in[4] = {static_cast<double>(n.x) * w, static_cast<double>(n.y) * w, static_cast<double>(n.z) * w, w};
  double c[4];
  Mul4(in, m_invProjection, c);
  out = {ClampFinite(c[0]), ClampFinite(c[1]), ClampFinite(c[2])};
}

// For viewport 0 to 639, n.x of -1, 0 and 1 give pixels 0, 320 and 640. Y is flipped, so n.y of 1
// is the top row.
void C3DTransform::NormalizedToPixel(const TVECTOR& n, POINT32& out) const {
  const RECT32& r = m_camera.viewport;
  out.x = GLViewSaturateToInt(static_cast<double>(ViewportWidth(r)) * (n.x + 1.0) / 2 + r.left);
  out.y = GLViewSaturateToInt((1.0 - n.y) * ViewportHeight(r) / 2 + r.top);
}

// Inverse of NormalizedToPixel, with z passed through; on an empty viewport out is (0, 0, z) and
// the result is FALSE.
BOOL C3DTransform::PixelToNormalized(const POINT32& p, float z, TVECTOR& out) const {
  out = {0, 0, z};
  if (IsViewportEmpty()) return FALSE;
  const RECT32& r = m_camera.viewport;
  out.x = static_cast<float>(2.0 * (static_cast<double>(p.x) - r.left) / ViewportWidth(r) - 1.0);
  out.y = static_cast<float>(-(2.0 * (static_cast<double>(p.y) - r.top) / ViewportHeight(r) - 1.0));
  return TRUE;
}

// Example: a 640-wide viewport and delta.x of 32 give dx = 64 / 640 = 0.1. Dy is negated because
// pixel y grows downward.
BOOL C3DTransform::PixelToNormalizedDelta(const POINT32& delta, float& dx, float& dy) const {
  dx = dy = 0;
  if (IsViewportEmpty()) return FALSE;
  dx = static_cast<float>(2.0 * delta.x / ViewportWidth(m_camera.viewport));
  dy = static_cast<float>(-2.0 * delta.y / ViewportHeight(m_camera.viewport));
  return TRUE;
}

// Both pixels are placed at the target's depth and w, so the difference is a world motion in the
// plane through the target parallel to the screen.
BOOL C3DTransform::PixelDeltaToWorld(const POINT32& from, const POINT32& to, TVECTOR& out) const {
  out = {};
  if (IsViewportEmpty()) return FALSE;
  TVECTOR target, nFrom, nTo, wFrom, wTo;
  float w = 1;
  WorldToNormalized(m_camera.target, target, &w);
  PixelToNormalized(from, target.z, nFrom);
  PixelToNormalized(to, target.z, nTo);
  NormalizedToWorld(nFrom, w, wFrom);
  NormalizedToWorld(nTo, w, wTo);
  out = wTo - wFrom;
  return TRUE;
}

// As PixelDeltaToWorld, but in view space; the target goes through the modelview, view translation
// included, before projection.
BOOL C3DTransform::PixelsToView(const POINT32& from, const POINT32& to, TVECTOR& vFrom, TVECTOR& vTo) const {
  if (IsViewportEmpty()) return FALSE;
  TVECTOR target, nFrom, nTo;
  float w = 1;
  ViewToNormalized(m_modelView.Transform(m_camera.target), target, &w);
  PixelToNormalized(from, target.z, nFrom);
  PixelToNormalized(to, target.z, nTo);
  NormalizedToView(nFrom, w, vFrom);
  NormalizedToView(nTo, w, vTo);
  return TRUE;
}

// The difference of the two view-space points; out is zero when the viewport is empty.
BOOL C3DTransform::PixelDeltaToView(const POINT32& from, const POINT32& to, TVECTOR& out) const {
  out = {};
  TVECTOR vFrom, vTo;
  if (!PixelsToView(from, to, vFrom, vTo)) return FALSE;
  out = vTo - vFrom;
  return TRUE;
}

// The matrix is applied to the point before the camera, so the point's own placement goes through
// the same path as world points.
void C3DTransform::ProjectPoint(const TVECTOR& point, const tagTMATRIX& matrix, POINT32& out) const {
  TVECTOR n;
  WorldToNormalized(matrix.Transform(point), n);
  NormalizedToPixel(n, out);
}

// The same formula as NormalizedToPixel without saturation or truncation, so sub-pixel shifts
// survive for ZoomToRect.
void C3DTransform::ViewToPixelExact(const TVECTOR& v, double& x, double& y) const {
  TVECTOR n;
  ViewToNormalized(v, n);
  const RECT32& r = m_camera.viewport;
  x = static_cast<double>(ViewportWidth(r)) * (n.x + 1.0) / 2 + r.left;
  y = (1.0 - n.y) * ViewportHeight(r) / 2 + r.top;
}

// ---- Moving and zooming -----------------------------------------------------

void C3DTransform::TranslateByDrag(const POINT32& from, const POINT32& to) {
  // Subtracting the world motion moves the camera against the drag, so the picture follows the
  // pointer.
  TVECTOR delta;
  if (!PixelDeltaToWorld(from, to, delta)) return;
  m_cameraOffset -= delta;
  m_camera.target = m_savedTarget + m_cameraOffset;
  Update();
}

// The translation is read by LookAt, so only a rebuild makes it take effect.
void C3DTransform::SetTranslation(const TVECTOR& v) {
  m_translation = v;
  RebuildMatrices();
}

// Added, not subtracted, because this translation acts on the picture after the look-at matrix, in
// view units.
void C3DTransform::TranslateViewByDrag(const POINT32& from, const POINT32& to) {
  TVECTOR delta;
  if (!PixelDeltaToView(from, to, delta)) return;
  m_translation += delta;
  RebuildMatrices();
}

// Both points go through the full modelview, so the result is their depth difference along the
// view axis.
double C3DTransform::ViewingDistance() const {
  TVECTOR eye = m_modelView.Transform(m_camera.eye);
  TVECTOR target = m_modelView.Transform(m_camera.target);
  return static_cast<double>(eye.z) - target.z;
}

void C3DTransform::ApplyZoom(double halfAngle, double orthoHeight) {
  // The perspective change is committed before the orthographic extents are touched, so it holds
  // even when the orthographic part returns early.
  m_camera.fov = ClampFov(2 * halfAngle);
  RebuildMatrices();
  // An orthographic picture never turns over or collapses: a zoom that
  // would leave no positive height keeps the extents.
  tagGLVIEW_CAMERA& c = m_camera;
  double oldHeight = static_cast<double>(c.orthoTop) - c.orthoBottom;
  if (!std::isfinite(orthoHeight) || !(orthoHeight > 0) || !IsBeyondTol(orthoHeight) || !IsBeyondTol(oldHeight))
    return;
  // The width is scaled by the same ratio as the height about the centre. Example: extents -5 to 5
  // both ways and orthoHeight 5 give halfWidth 5 * 10 / 10 / 2 = 2.5.
  double halfWidth = orthoHeight * (static_cast<double>(c.orthoRight) - c.orthoLeft) / oldHeight / 2;
  double cx = (static_cast<double>(c.orthoLeft) + c.orthoRight) / 2;
  double cy = (static_cast<double>(c.orthoTop) + c.orthoBottom) / 2;
  c.orthoLeft = static_cast<float>(cx - halfWidth);
  c.orthoRight = static_cast<float>(cx + halfWidth);
  c.orthoTop = static_cast<float>(cy + orthoHeight / 2);
  c.orthoBottom = static_cast<float>(cy - orthoHeight / 2);
  RebuildMatrices();
}

// With d the viewing distance, the visible half height at the target is d * tan(fov / 2); dragging
// by dy view units shrinks it by dy. Example: d 10, fov 90 degrees, dy 2 give atan(8 / 10), about
// 38.7 degrees, so fov becomes about 77.3. The orthographic height also loses dy.
void C3DTransform::ZoomByDrag(const POINT32& from, const POINT32& to) {
  TVECTOR vFrom, vTo;
  if (!m_cameraSet || !PixelsToView(from, to, vFrom, vTo)) return;
  double d = ViewingDistance();
  double dy = static_cast<double>(vTo.y) - vFrom.y;
  double height = static_cast<double>(m_camera.orthoTop) - m_camera.orthoBottom;
  ApplyZoom(std::atan2(d * std::tan(m_camera.fov / 2.0) - dy, d), height - dy);
}

// Divides the visible half height and the orthographic height by factor. Example: d 10, fov 90
// degrees and factor 2 give atan(0.5), about 26.6 degrees, so fov becomes about 53.1. Non-finite
// or non-positive factors are ignored.
void C3DTransform::ZoomBy(float factor) {
  if (IsViewportEmpty() || !m_cameraSet || !std::isfinite(factor) || !(factor > 0)) return;
  double d = ViewingDistance();
  double height = static_cast<double>(m_camera.orthoTop) - m_camera.orthoBottom;
  ApplyZoom(std::atan2(d * std::tan(m_camera.fov / 2.0) / factor, d), height / factor);
}

// Swapping the edges lets the rectangle be dragged in any direction; a rectangle of zero width or
// height is ignored.
void C3DTransform::ZoomToRect(const RECT32& rectIn, const POINT32* margin) {
  RECT32 rect = rectIn;
  if (rect.left > rect.right) std::swap(rect.left, rect.right);
  if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
  if (rect.left == rect.right || rect.top == rect.bottom) return;
  if (IsViewportEmpty() || !m_cameraSet) return;

  RECT32 dest = m_camera.viewport;
  if (margin != nullptr) {
    dest.left += margin->x;
    dest.right -= margin->x;
    dest.top += margin->y;
    dest.bottom -= margin->y;
  }
  // Destination size uses inclusive edges, as the viewport does; a margin larger than half the
  // viewport leaves nothing and returns.
  double destWidth = static_cast<double>(dest.right) - dest.left + 1;
  double destHeight = static_cast<double>(dest.bottom) - dest.top + 1;
  if (destWidth <= 0 || destHeight <= 0) return;

  // The rectangle was drawn on the picture with the view translation in
  // force; find where its centre lies once the translation is gone.
  TVECTOR targetView = m_modelView.Transform(m_camera.target);
  double x1, y1, x0, y0;
  ViewToPixelExact(targetView, x1, y1);
  ViewToPixelExact(targetView - m_translation, x0, y0);
  // x1 - x0 and y1 - y0 are the pixel shift the view translation causes at the target; removing it
  // places the rectangle's centre in the picture without translation.
  POINT32 centre = {GLViewSaturateToInt((static_cast<double>(rect.left) + rect.right) / 2 - (x1 - x0)),
                    GLViewSaturateToInt((static_cast<double>(rect.top) + rect.bottom) / 2 - (y1 - y0))};
  m_translation = {};
  RebuildMatrices();

  POINT32 destCentre = {GLViewSaturateToInt((static_cast<double>(dest.left) + dest.right) / 2),
                        GLViewSaturateToInt((static_cast<double>(dest.top) + dest.bottom) / 2)};
  // Pans the rectangle's centre onto the destination centre, then zooms by the tighter of the two
  // ratios so the whole rectangle fits. Example: viewport 640 by 480, rectangle 160 by 120, factor
  // min(4, 4) = 4.
  TranslateByDrag(centre, destCentre);
  double factor = std::min(destWidth / (static_cast<double>(rect.right) - rect.left),
                           destHeight / (static_cast<double>(rect.bottom) - rect.top));
  ZoomBy(static_cast<float>(factor));
}

// ---- Software form ----------------------------------------------------------

BOOL C3DSoftTransform::LookAt(tagTMATRIX& out, const tagGLVIEW_CAMERA& c) const {
  // z is the backward axis from target to eye. Coinciding eye and target give FALSE, and
  // RebuildMatrices keeps the old view.
  TVECTOR z = c.eye - c.target;
  if (!IsBeyondTol(z.Length())) return FALSE;
  z.Normalize();
  // Removes the part of up along z. When up is parallel to the view direction, world Y and then
  // world Z are tried instead.
  TVECTOR y = c.up - z * c.up.Dot(z);
  if (y.IsZero()) y = TVECTOR(0, 1, 0) - z * z.y;
  if (y.IsZero()) y = TVECTOR(0, 0, 1) - z * z.z;
  if (y.IsZero()) return FALSE;
  y.Normalize();
  TVECTOR x = y.Cross(z);
  tagTMATRIX m;
  // Row-vector layout: the camera axes form the columns, and the last row holds minus each axis
  // dotted with the eye.
  m.m[0] = x.x, m.m[1] = y.x, m.m[2] = z.x, m.m[3] = 0;
  m.m[4] = x.y, m.m[5] = y.y, m.m[6] = z.y, m.m[7] = 0;
  m.m[8] = x.z, m.m[9] = y.z, m.m[10] = z.z, m.m[11] = 0;
  m.m[12] = -x.Dot(c.eye), m.m[13] = -y.Dot(c.eye), m.m[14] = -z.Dot(c.eye), m.m[15] = 1;
  tagTMATRIX t;
  // Multiplying after the look-at matrix makes the view translation act on a point last, in view
  // units.
  t.SetTranslate(GetTranslation());
  m.Multiply(t);
  out = m;
  return TRUE;
}

namespace {

// A perspective frustum needs distinct planes, a field of view with a
// finite slope and a viewport with area.
bool PerspectiveUsable(const tagGLVIEW_CAMERA& c, double tanHalf) {
  // Tolerance tests guard the divisions by near minus far, aspect and tanHalf in both perspective
  // builders.
  return !IsEqualTol(c.nearZ, c.farZ) && std::isfinite(c.aspect) && IsBeyondTol(c.aspect) &&
         std::isfinite(tanHalf) && IsBeyondTol(tanHalf);
}

bool OrthoUsable(const tagGLVIEW_CAMERA& c) {
  return !IsEqualTol(c.orthoLeft, c.orthoRight) && !IsEqualTol(c.orthoTop, c.orthoBottom) &&
         !IsEqualTol(c.nearZ, c.farZ);
}

}  // namespace

// Only the entries below are non-zero: the matrix is zeroed first. m[11] of -1 copies -z into w,
// which gives the perspective divide.
BOOL C3DSoftTransform::Perspective(tagTMATRIX& out, const tagGLVIEW_CAMERA& c) const {
  float tanHalf = std::tan(c.fov / 2);
  if (!PerspectiveUsable(c, tanHalf)) return FALSE;
  float f = 1 / tanHalf, n = c.nearZ, F = c.farZ;
  tagTMATRIX m;
  for (float& v : m.m) v = 0;
  m.m[0] = f / c.aspect;
  m.m[5] = f;
  m.m[10] = (F + n) / (n - F);
  m.m[11] = -1;
  m.m[14] = 2 * F * n / (n - F);
  out = m;
  return TRUE;
}

// Writes the scale and offset entries only; the rest come from a default tagTMATRIX.
BOOL C3DSoftTransform::Ortho(tagTMATRIX& out, const tagGLVIEW_CAMERA& c) const {
  if (!OrthoUsable(c)) return FALSE;
  float l = c.orthoLeft, r = c.orthoRight, t = c.orthoTop, b = c.orthoBottom, n = c.nearZ, F = c.farZ;
  tagTMATRIX m;
  m.m[0] = 2 / (r - l);
  m.m[5] = 2 / (t - b);
  m.m[10] = -2 / (F - n);
  m.m[12] = -(r + l) / (r - l);
  m.m[13] = -(t + b) / (t - b);
  m.m[14] = -(F + n) / (F - n);
  out = m;
  return TRUE;
}

// ---- GL utility form ----------------------------------------------------------

namespace {

struct Vec3d {
  double x, y, z;
  Vec3d operator-(const Vec3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
  double Dot(const Vec3d& o) const { return x * o.x + y * o.y + z * o.z; }
  Vec3d Cross(const Vec3d& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  // As the utility library does: a zero vector stays zero.
  void Normalize() {
    // Length in double; the early return avoids a division by zero.
    double l = std::sqrt(Dot(*this));
    if (l == 0) return;
    x /= l, y /= l, z /= l;
  }
};

Vec3d ToD(const TVECTOR& v) { return {v.x, v.y, v.z}; }

void ToFloat(const double d[16], tagTMATRIX& out) {
  for (int i = 0; i < 16; ++i) out.m[i] = static_cast<float>(d[i]);
}

}  // namespace

// Unlike the software form, no up fallback exists: when up is parallel to the view direction, s
// stays zero and the matrix has zero columns.
BOOL C3DOpenGLTransform::LookAt(tagTMATRIX& out, const tagGLVIEW_CAMERA& c) const {
  if (!IsBeyondTol((c.eye - c.target).Length())) return FALSE;
  Vec3d eye = ToD(c.eye);
  Vec3d f = ToD(c.target) - eye;
  f.Normalize();
  Vec3d s = f.Cross(ToD(c.up));
  s.Normalize();
  Vec3d u = s.Cross(f);
  // The view translation comes first on the stack, so it acts last on a
  // point: M = lookAt x translate(t) for row vectors.
  const TVECTOR& t = GetTranslation();
  const double m[16] = {s.x, u.x, -f.x, 0,  //
                        s.y, u.y, -f.y, 0,  //
                        s.z, u.z, -f.z, 0,  //
                        -s.Dot(eye) + t.x, -u.Dot(eye) + t.y, f.Dot(eye) + t.z, 1};
  ToFloat(m, out);
  return TRUE;
}

BOOL C3DOpenGLTransform::Perspective(tagTMATRIX& out, const tagGLVIEW_CAMERA& c) const {
  // The field of view reaches the utility library in degrees.
  double degrees = static_cast<double>(c.fov) * kRadToDegF;
  // Half the field of view back in radians for the sine and cosine.
  double radians = degrees / 2 * kPi / 180;
  double sine = std::sin(radians);
  // A zero sine would make the cotangent divide by zero.
  if (sine == 0 || !PerspectiveUsable(c, std::tan(radians))) return FALSE;
  double cotangent = std::cos(radians) / sine;
  double n = c.nearZ, F = c.farZ, deltaZ = F - n;
  double m[16] = {};
  m[0] = cotangent / c.aspect;
  m[5] = cotangent;
  // deltaZ is non-zero here because PerspectiveUsable rejected coinciding near and far.
  m[10] = -(F + n) / deltaZ;
  m[11] = -1;
  m[14] = -2 * n * F / deltaZ;
  ToFloat(m, out);
  return TRUE;
}

// The array starts zeroed and m[15] is set explicitly, so nothing depends on the default
// tagTMATRIX.
BOOL C3DOpenGLTransform::Ortho(tagTMATRIX& out, const tagGLVIEW_CAMERA& c) const {
  if (!OrthoUsable(c)) return FALSE;
  double l = c.orthoLeft, r = c.orthoRight, t = c.orthoTop, b = c.orthoBottom, n = c.nearZ, F = c.farZ;
  double m[16] = {};
  m[0] = 2 / (r - l);
  m[5] = 2 / (t - b);
  m[10] = -2 / (F - n);
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[14] = -(F + n) / (F - n);
  m[15] = 1;
  ToFloat(m, out);
  return TRUE;
}
