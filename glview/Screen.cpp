/*
 * Implements a screen as a C3DTransform of the engine's kind, plus a render mode, title and triad
 * settings. Each call here that changes the camera, viewport, projection, visibility or render
 * mode first stops the drawing thread's frame through StopDrawing, then forwards to the transform.
 * ZoomAll combines the vertex buffers' world, pixel, normalized and view boxes with helpers in the
 * anonymous namespace to choose a pan, a field of view and orthographic extents. DrawOverlay draws
 * the title and then the axis triad through the 2D engine. The iterator walks a controller's
 * screens by index.
 */
#include "glview/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "glview/DrawThread.h"
#include "glview/ScreenCtrl.h"
#include "glview/VertexBufferCtrl.h"
#include "platform/Numbers.h"
#include "platform/raster/DC.h"

namespace {

constexpr float kMinFov = 0.0017453294f;  // 0.1 degrees
constexpr float kMaxFov = 3.1241395f;     // 179 degrees

// Extents of width w and height h around the middle of the current ones.
void SetOrthoSize(tagGLVIEW_CAMERA& c, double w, double h) {
  // The centre is kept and only the size changes: with left -1, right 3 and w 2, the centre is 1,
  // so the new left is 0 and the new right is 2. Top lies above bottom, because top is the centre
  // plus half the height.
  double cx = (static_cast<double>(c.orthoLeft) + c.orthoRight) / 2;
  double cy = (static_cast<double>(c.orthoTop) + c.orthoBottom) / 2;
  c.orthoLeft = static_cast<float>(cx - w / 2);
  c.orthoRight = static_cast<float>(cx + w / 2);
  c.orthoTop = static_cast<float>(cy + h / 2);
  c.orthoBottom = static_cast<float>(cy - h / 2);
}

// Computed in double so that the difference of two floats is not rounded again; the result is
// negative when left exceeds right.
double OrthoWidth(const tagGLVIEW_CAMERA& c) { return static_cast<double>(c.orthoRight) - c.orthoLeft; }
double OrthoHeight(const tagGLVIEW_CAMERA& c) { return static_cast<double>(c.orthoTop) - c.orthoBottom; }

// The pixel of the view-space corner that keeps `margin` free on the
// viewport `r`, for a picture whose width / height is `ratio`.
POINT32 MarginCorner(const RECT32& r, double aspect, double ratio, const POINT32& margin) {
  // When the viewport is wider than the picture, the picture fills the height, so margin.y sets
  // the offset and x follows it through the aspect. With aspect 2, ratio 1 and margin (10,10), the
  // corner is (left+20, top+10).
  if (aspect > ratio)
    return {r.left + GLViewSaturateToInt(aspect * margin.y), r.top + margin.y};
  return {r.left + margin.x, r.top + GLViewSaturateToInt(margin.x / aspect)};
}

// The field of view that shows four view-space points (largest y,
// smallest y, largest x, smallest x) seen from the eye.
float FovOf(const TVECTOR& eye, const TVECTOR p[4], double aspect) {
  // d is the distance along view z from the eye to a point, positive in front of it. Each angle is
  // twice the atan2 of the half-extent over that distance. For example, y 1 at distance 10 gives
  // about 0.1993 rad. The x extents are divided by the aspect so that they compare as vertical
  // angles.
  auto d = [&](const TVECTOR& q) { return static_cast<double>(eye.z) - q.z; };
  double a[4] = {
      2 * std::atan2(static_cast<double>(p[0].y) - eye.y, d(p[0])),
      2 * std::atan2(std::fabs(static_cast<double>(p[1].y) - eye.y), d(p[1])),
      2 * std::atan2((static_cast<double>(p[2].x) - eye.x) / aspect, d(p[2])),
      2 * std::atan2(std::fabs(static_cast<double>(p[3].x) - eye.x) / aspect, d(p[3])),
  };
  double fov = *std::max_element(a, a + 4);
  // A scene partly behind the eye cannot be fitted by the angle alone; the
  // angle stays a usable one.
  if (std::isnan(fov)) return kMinFov;
  // The largest of the four angles is clamped to the range 0.1 to 179 degrees; a point scene that
  // needs 0 rad therefore gets kMinFov.
  return static_cast<float>(std::clamp(fov, static_cast<double>(kMinFov), static_cast<double>(kMaxFov)));
}

// A camera laid out for another scene (the empty one before the first
// import, or a model since cut down or grown) may stand so far off that no
// allowed angle fills the screen with the scene, or so near that the
// clipping planes cut it. Such a camera is set back along its own line of
// sight at the distance a new layout gives, keeping its turn.
void FitCameraDistance(C3DTransform& t, IGLViewVertexBufferCtrl* buffers) {
  TVECTOR min, max;
  // Nothing changes without a world box, or when the box's half-diagonal is within tolerance, as
  // it is for a single point.
  if (!buffers->GetWorldBox(min, max)) return;
  const double radius = static_cast<double>((max - min).Length()) / 2;
  if (!IsBeyondTol(radius)) return;
  const tagGLVIEW_CAMERA& c = t.GetCamera();
  // The box centre is taken into view space, where the camera looks down negative z, so depth is
  // -z. The sphere of that radius is clipped when it crosses the near or far plane.
  const TVECTOR centre = t.GetModelView().Transform((min + max) * 0.5f);
  const double depth = -static_cast<double>(centre.z);
  const bool clipped = depth - radius < c.nearZ || depth + radius > c.farZ;
  // This test applies only in perspective: the angle the sphere subtends from the eye falls below
  // the smallest allowed field of view.
  const bool tooSmall = c.perspective && 2 * std::atan2(radius, static_cast<double>(centre.Length())) < kMinFov;
  if (!clipped && !tooSmall) return;
  tagGLVIEW_TRANSFORM_STATE s;
  t.GetState(s);
  // The new eye lies along the saved eye-to-target direction. A zero direction gives no line of
  // sight to move along, so the camera stays. For example, a layout distance of 50 with back
  // (0,0,1) puts the eye at the target plus (0,0,50).
  const TVECTOR back = (s.savedEye - s.savedTarget).Normalized();
  if (!IsBeyondTol(back.Length())) return;
  const tagGLVIEW_CAMERA layout = CGLViewBaseScreenCtrl::DefaultCamera(c.viewport, min, max, c.perspective);
  tagGLVIEW_CAMERA home = c;
  home.target = layout.target;
  home.eye = layout.target + back * (layout.eye - layout.target).Length();
  home.up = s.savedUp;
  home.nearZ = layout.nearZ;
  home.farZ = layout.farZ;
  t.SetCamera(home, s.angles.x, s.angles.y, s.angles.z);
}

}  // namespace

int GLViewPixelsPerInchX(CDC* dc) { return dc != nullptr ? dc->GetDeviceCaps(LOGPIXELSX) : RASTER_DEFAULT_DPI; }

// The whole buffer is cleared and at most size-1 bytes are copied, so the last byte stays NUL. A
// 40-character text keeps its first 31 bytes, and a null text leaves an empty title.
void tagGLVIEW_SCREEN_PARAM::SetTitle(const char* text) {
  std::memset(title, 0, sizeof title);
  if (text != nullptr) std::strncpy(title, text, sizeof title - 1);
}

BOOL IGLViewScreen::IsEmpty() const {
  const C3DTransform* t = GetTransform();
  return t == nullptr || t->IsViewportEmpty();
}

// ---- CGLViewScreen --------------------------------------------------------------

void CGLViewScreen::StopDrawing() const {
  // Does nothing before SetDrawThread. Otherwise it returns only once the worker has ended, so no
  // frame reads the transform while the caller changes it.
  if (m_thread != nullptr) m_thread->Stop();
}

// Resets the index, the active flag, the render mode and the parameters. Visibility and the
// drawing thread keep their values.
void CGLViewScreen::Init(int index, int engineType) {
  m_index = index;
  m_active = FALSE;
  m_renderMode = GLVS_WIRE;
  m_params = tagGLVIEW_SCREEN_PARAM();
  SetEngineType(engineType);
}

// An unknown type leaves t empty, so the screen loses its transform and is not drawn. The old
// transform is replaced only after the running frame has stopped.
void CGLViewScreen::SetEngineType(int type) {
  StopDrawing();
  std::unique_ptr<C3DTransform> t;
  if (type == GLVE_SOFTWARE) {
    t = std::make_unique<C3DSoftTransform>();
  } else if (type == GLVE_OPENGL) {
    t = std::make_unique<C3DOpenGLTransform>();
  }
  // The new transform takes over the whole state, so the view looks the
  // same after an engine change.
  if (t && m_transform) t->CopyFrom(*m_transform);
  m_transform = std::move(t);
}

// Viewport right and bottom are inclusive, hence the +1. The orthographic extents are widened or
// heightened to the viewport's shape. For example, a 200x100 viewport (f 2) with 4x4 extents has
// w/h 1 ≤ 2, so the extents become 8x4. A zero height takes the w/f branch, and extents of zero
// size in both directions stay as they are.
void CGLViewScreen::SetCamera(const tagGLVIEW_CAMERA& camera, float ax, float ay, float az) {
  StopDrawing();
  if (!m_transform) return;
  tagGLVIEW_CAMERA c = camera;
  // Fit the orthographic extents to the viewport's shape.
  double vw = static_cast<double>(c.viewport.right) - c.viewport.left + 1;
  double vh = static_cast<double>(c.viewport.bottom) - c.viewport.top + 1;
  double w = OrthoWidth(c), h = OrthoHeight(c);
  if (vw > 0 && vh > 0 && (w != 0 || h != 0)) {
    double f = vw / vh;
    if (h != 0 && w / h <= f) {
      SetOrthoSize(c, h * f, h);
    } else {
      SetOrthoSize(c, w, w / f);
    }
  }
  m_transform->SetCamera(c, ax, ay, az);
}

void CGLViewScreen::SetDrawParams(const tagGLVIEW_SCREEN_PARAM& params) {
  m_params = params;
  // Forces a terminator so a caller's title without one stays within the buffer when drawn.
  m_params.title[sizeof m_params.title - 1] = '\0';
}

BOOL CGLViewScreen::PixelDeltaToWorld(const POINT32& from, const POINT32& to, TVECTOR& out) const {
  // Cleared first, so without a transform the caller gets FALSE together with a default vector.
  out = {};
  return m_transform ? m_transform->PixelDeltaToWorld(from, to, out) : FALSE;
}

void CGLViewScreen::TranslateByDrag(const POINT32& from, const POINT32& to) {
  StopDrawing();
  if (m_transform) m_transform->TranslateByDrag(from, to);
}

const TVECTOR* CGLViewScreen::GetTranslation() const {
  static const TVECTOR kNone;
  return m_transform ? &m_transform->GetTranslation() : &kNone;
}

void CGLViewScreen::SetTranslation(const TVECTOR& v) {
  StopDrawing();
  if (m_transform) m_transform->SetTranslation(v);
}

void CGLViewScreen::TranslateViewByDrag(const POINT32& from, const POINT32& to) {
  StopDrawing();
  if (m_transform) m_transform->TranslateViewByDrag(from, to);
}

void CGLViewScreen::GetAngles(float out[3]) const {
  TVECTOR a = m_transform ? m_transform->GetAngles() : TVECTOR();
  out[0] = a.x, out[1] = a.y, out[2] = a.z;
}

void CGLViewScreen::SetAngles(const float degrees[3]) {
  StopDrawing();
  if (!m_transform) return;
  m_transform->SetAngles({degrees[0], degrees[1], degrees[2]});
  m_transform->Update();
}

// Axis 0 adds to x, 1 to y and any other value to z. The sum is in degrees and is not wrapped.
void CGLViewScreen::RotateBy(int axis, float degrees) {
  StopDrawing();
  if (!m_transform) return;
  TVECTOR a = m_transform->GetAngles();
  (axis == 0 ? a.x : axis == 1 ? a.y : a.z) += degrees;
  m_transform->SetAngles(a);
  m_transform->Update();
}

void CGLViewScreen::ZoomByDrag(const POINT32& from, const POINT32& to) {
  StopDrawing();
  if (m_transform) m_transform->ZoomByDrag(from, to);
}

void CGLViewScreen::ZoomToRect(const RECT32& rect, const POINT32* margin) {
  StopDrawing();
  if (m_transform) m_transform->ZoomToRect(rect, margin);
}

// Returns 0 without a transform.
int CGLViewScreen::GetProjectionKind() const { return m_transform ? m_transform->GetCamera().perspective : 0; }

void CGLViewScreen::SetProjectionKind(int perspective) {
  StopDrawing();
  if (!m_transform) return;
  // The flag is written straight into the camera, so the matrices are rebuilt for the projection
  // to follow it.
  m_transform->GetCamera().perspective = perspective;
  m_transform->RebuildMatrices();
}

void CGLViewScreen::GetModelView(float out[16]) const {
  tagTMATRIX m = m_transform ? m_transform->GetModelView() : tagTMATRIX();
  std::memcpy(out, m.m, sizeof m.m);
}

// Copies the 16 floats unchanged into the matrix, in the order the caller gives them.
void CGLViewScreen::SetModelView(const float m[16]) {
  StopDrawing();
  if (!m_transform) return;
  tagTMATRIX t;
  std::memcpy(t.m, m, sizeof t.m);
  m_transform->SetModelView(t);
}

void CGLViewScreen::GetProjection(float out[16]) const {
  tagTMATRIX m = m_transform ? m_transform->GetProjection() : tagTMATRIX();
  std::memcpy(out, m.m, sizeof m.m);
}

void CGLViewScreen::SetProjection(const float m[16]) {
  StopDrawing();
  if (!m_transform) return;
  tagTMATRIX t;
  std::memcpy(t.m, m, sizeof t.m);
  m_transform->SetProjection(t);
}

void CGLViewScreen::GetState(tagGLVIEW_TRANSFORM_STATE& out) const {
  if (m_transform) {
    m_transform->GetState(out);
  } else {
    out = tagGLVIEW_TRANSFORM_STATE{};
  }
}

void CGLViewScreen::SetState(const tagGLVIEW_TRANSFORM_STATE& state) {
  StopDrawing();
  if (m_transform) m_transform->SetState(state);
}

const RECT32* CGLViewScreen::GetViewportRect() const {
  static const RECT32 kNone;
  return m_transform ? &m_transform->GetCamera().viewport : &kNone;
}

void CGLViewScreen::SetViewportRect(const RECT32& r) {
  StopDrawing();
  if (!m_transform) return;
  C3DTransform& t = *m_transform;
  tagGLVIEW_CAMERA& c = t.GetCamera();
  // Sizes are computed in int64 so the subtraction cannot overflow. A zero height gives aspect 0,
  // and the extents are left unscaled.
  const int64_t rw = static_cast<int64_t>(r.right) - r.left, rh = static_cast<int64_t>(r.bottom) - r.top;
  c.aspect = rh == 0 ? 0.0f : static_cast<float>(static_cast<double>(rw) / static_cast<double>(rh));
  t.RebuildMatrices();
  // Compares against the old viewport, which is why c.viewport is assigned only afterwards. For
  // example, going from 100x100 with 4x4 extents to 200x50 gives aspect 4. The width step makes
  // the extents 16x4, and the height step keeps them 16x4 because 16/4 is 4. The picture thus
  // keeps its vertical scale.
  if (rw != 0 && rh != 0) {
    // Keep the orthographic picture at its scale.
    const int64_t cw = static_cast<int64_t>(c.viewport.right) - c.viewport.left;
    const int64_t ch = static_cast<int64_t>(c.viewport.bottom) - c.viewport.top;
    if (rw != cw) SetOrthoSize(c, OrthoHeight(c) * c.aspect, OrthoHeight(c));
    if (rh != ch) SetOrthoSize(c, OrthoWidth(c), OrthoWidth(c) / c.aspect);
    t.RebuildMatrices();
  }
  c.viewport = r;
  t.SetViewportChanged(1);
}

void CGLViewScreen::Clip(IGLViewDrawEngine2D* engine2D, BOOL on) {
  // Passing null turns clipping off.
  engine2D->SetClip(on ? GetViewportRect() : nullptr);
}

void CGLViewScreen::DrawOverlay(IGLViewDrawEngine2D* engine2D, CDC* dc, const tagGLVIEW_VIEW_PARAM* params) {
  // The triad is drawn after the title, so where they overlap the triad lies on top.
  DrawTitle(engine2D, dc, params);
  DrawAxisTriad(engine2D, dc, params);
}

void CGLViewScreen::ZoomAll(IGLViewVertexBufferCtrl* buffers, const POINT32* margin) {
  StopDrawing();
  // Past this check the transform exists. Any early return further down leaves the pan reset and
  // the steps before it in place.
  if (buffers == nullptr || IsEmpty()) return;
  C3DTransform& t = *m_transform;
  // Reset the pan.
  t.SetTranslation({});
  t.SetCameraOffset({});
  t.GetCamera().target = t.GetSavedTarget();
  t.Update();
  FitCameraDistance(t, buffers);
  const RECT32 vp = t.GetCamera().viewport;

  // In perspective the scene's projected pixel box is dragged so that its centre meets the
  // viewport's centre. Midpoints are taken in int64 to avoid overflow, and a box without area ends
  // the zoom.
  if (t.GetCamera().perspective) {
    POINT32 a, b;
    if (!buffers->GetPixelBox(t, m_index, a, b)) return;
    RECT32 box = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (box.right <= box.left || box.bottom <= box.top) return;
    POINT32 boxCentre = {static_cast<int32_t>((static_cast<int64_t>(box.left) + box.right) / 2),
                         static_cast<int32_t>((static_cast<int64_t>(box.top) + box.bottom) / 2)};
    POINT32 vpCentre = {static_cast<int32_t>((static_cast<int64_t>(vp.left) + vp.right) / 2),
                        static_cast<int32_t>((static_cast<int64_t>(vp.top) + vp.bottom) / 2)};
    t.TranslateByDrag(boxCentre, vpCentre);
  }

  // The four extreme points go into view space together with the eye, and the first field of view
  // is fitted to them without any margin.
  TVECTOR nMin, nMax, xMin, xMax, yMin, yMax;
  if (!buffers->GetNormalizedBox(t, m_index, nMin, nMax, &xMin, &xMax, &yMin, &yMax)) return;
  const tagTMATRIX& mv = t.GetModelView();
  const TVECTOR eye = mv.Transform(t.GetCamera().eye);
  TVECTOR extreme[4] = {mv.Transform(yMax), mv.Transform(yMin), mv.Transform(xMax), mv.Transform(xMin)};
  const double aspect = t.GetCamera().aspect;
  float fov = FovOf(eye, extreme, aspect);

  TVECTOR vMin, vMax;
  if (!buffers->GetViewBox(t, vMin, vMax)) return;
  // The view box is widened or heightened to the viewport's ratio A. With A 2, a 4x4 box becomes
  // 8x4; a 10x2 box has w/h 5 > 2 and becomes 10x5.
  const double A = static_cast<double>(vp.right - vp.left) / static_cast<double>(vp.bottom - vp.top);
  double w = static_cast<double>(vMax.x) - vMin.x, h = static_cast<double>(vMax.y) - vMin.y;
  if (h == 0 || w / h > A) {
    h = w / A;
  } else {
    w = h * A;
  }
  const double cx = (static_cast<double>(vMin.x) + vMax.x) / 2, cy = (static_cast<double>(vMin.y) + vMax.y) / 2;
  // A scene without extent (one point) keeps the extents it had.
  const bool extentsUsable = IsBeyondTol(w) && IsBeyondTol(h);
  // Writes the extents only when both sizes exceed the tolerance, then rebuilds the matrices so
  // later pixel conversions use them.
  auto storeExtents = [&](double left, double right, double top, double bottom) {
    if (!extentsUsable) return;
    tagGLVIEW_CAMERA& c = t.GetCamera();
    c.orthoLeft = static_cast<float>(left);
    c.orthoRight = static_cast<float>(right);
    c.orthoTop = static_cast<float>(top);
    c.orthoBottom = static_cast<float>(bottom);
    t.RebuildMatrices();
  };
  // The field of view is set and rebuilt before the extents, because PixelDeltaToView below
  // depends on the current matrices.
  t.GetCamera().fov = fov;
  t.RebuildMatrices();
  storeExtents(cx - w / 2, cx + w / 2, cy + h / 2, cy - h / 2);

  // Leave the margin free: move the extreme points outward by the margin's
  // size in view units and fit again; grow the extents likewise.
  const POINT32 m = margin ? *margin : POINT32{0, 0};
  // R is the picture's width over height in view space. v is the view-space offset between the
  // margin corner and the viewport's top-left.
  const double R = (static_cast<double>(extreme[2].x) - extreme[3].x) / (static_cast<double>(extreme[0].y) - extreme[1].y);
  TVECTOR v;
  if (!t.PixelDeltaToView(MarginCorner(vp, A, R, m), {vp.left, vp.top}, v)) return;
  TVECTOR moved[4] = {extreme[0], extreme[1], extreme[2], extreme[3]};
  moved[0].y += v.y;
  moved[1].y -= v.y;
  moved[2].x -= v.x;
  moved[3].x += v.x;
  fov = FovOf(eye, moved, aspect);

  const tagGLVIEW_CAMERA& c = t.GetCamera();
  // The viewport is shrunk by the margin on every side. The extents grow only when this inner
  // rectangle has area and the extents have height; otherwise they keep their unmargined values.
  const RECT32 inner = {vp.left + m.x, vp.top + m.y, vp.right - m.x, vp.bottom - m.y};
  double extW = OrthoWidth(c), extH = OrthoHeight(c);
  double left = c.orthoLeft, right = c.orthoRight, top = c.orthoTop, bottom = c.orthoBottom;
  if (inner.right > inner.left && inner.bottom > inner.top && extH != 0) {
    const double innerA = static_cast<double>(inner.right - inner.left) / (inner.bottom - inner.top);
    TVECTOR g;
    if (t.PixelDeltaToView(MarginCorner(inner, innerA, extW / extH, m), {inner.left, inner.top}, g)) {
      left += g.x, right -= g.x, top += g.y, bottom -= g.y;
    }
  }
  t.GetCamera().fov = fov;
  t.RebuildMatrices();
  storeExtents(left, right, top, bottom);
}

void CGLViewScreen::DrawTitle(IGLViewDrawEngine2D* engine2D, CDC* dc, const tagGLVIEW_VIEW_PARAM* params) {
  // Nothing is drawn without view parameters or with an empty title. The font is selected only
  // when one is present.
  if (params == nullptr || m_params.title[0] == '\0') return;
  if (params->titleFont.font != nullptr) engine2D->SelectFont(&params->titleFont);
  int32_t saved[4];
  engine2D->GetTextAttributes(saved);
  const tagGLVIEW_TITLE_COLORS& colors = m_active ? params->activeTitle : params->inactiveTitle;
  // The title's own colours and transparency are used, while the current alignment is kept. The
  // saved attributes are restored after drawing.
  const int32_t attributes[4] = {colors.text, colors.background, saved[GLVTA_ALIGN],
                                 colors.transparent ? GLVIEW_BK_TRANSPARENT : GLVIEW_BK_OPAQUE};
  // Pads the title with a space on each side; it is drawn at the viewport's top-left pixel.
  const std::string text = std::string(" ") + m_params.title + " ";
  const RECT32* vp = GetViewportRect();
  engine2D->DrawText(vp->left, vp->top, text.c_str(), attributes, nullptr);
  engine2D->SetTextAttributes(saved, nullptr);
}

void CGLViewScreen::DrawAxisTriad(IGLViewDrawEngine2D* engine2D, CDC* dc, const tagGLVIEW_VIEW_PARAM* params) {
  if (params == nullptr || !m_transform || m_params.triadPlacement == GLVT_NONE) return;
  const C3DTransform& t = *m_transform;
  const int g = GLViewPixelsPerInchX(dc);
  // Millimetres become pixels as g*10/254 per millimetre. At 96 pixels per inch, the offset is
  // 768*10/254 ≈ 30.2 and the arm is about 18.9.
  const int offset = MulDiv(8 * g, 10, 254);  // 8 mm
  const int arm = MulDiv(5 * g, 10, 254);     // 5 mm
  const RECT32* vp = GetViewportRect();
  const bool corner = m_params.triadPlacement == GLVT_CORNER;
  const TVECTOR origin = corner ? TVECTOR() : m_params.triadPosition;
  const tagTMATRIX identity;

  POINT32 o;
  t.ProjectPoint(origin, identity, o);
  int64_t shiftX = 0, shiftY = 0;
  // In the corner, every projected point is shifted by the same amount that carries the origin's
  // pixel to offset pixels in from the left and bottom edges. At the triad position there is no
  // shift.
  if (corner) {
    shiftX = static_cast<int64_t>(vp->left) + offset - o.x;
    shiftY = static_cast<int64_t>(vp->bottom) - offset - o.y;
    o = {vp->left + offset, vp->bottom - offset};
  }
  if (params->axisFont.font != nullptr) engine2D->SelectFont(&params->axisFont);
  // Each arm points where a step along its axis projects. A camera close to
  // the origin would see a long step end behind the eye and the arm turned
  // round, so the step stays short against the eye's distance.
  float step = 200.0f;
  if (t.GetCamera().perspective) {
    const tagTMATRIX& mv = t.GetModelView();
    const double distance = (mv.Transform(t.GetCamera().eye) - mv.Transform(origin)).Length();
    // In perspective, an eye 500 units away gives a step of 50; the step is never larger than 200.
    if (distance > 0 && distance / 10 < step) step = static_cast<float>(distance / 10);
  }
  static const char* const kLetters[3] = {"X", "Y", "Z"};
  for (int k = 0; k < 3; ++k) {
    TVECTOR axis;
    (k == 0 ? axis.x : k == 1 ? axis.y : axis.z) = 1;
    // An axis along the line of sight is left out. Its end pixel, rounded,
    // may still lie a pixel off the origin's, so the direction decides.
    const TVECTOR seen = t.GetModelView().TransformVector(axis);
    if (!(std::hypot(seen.x, seen.y) > 1e-4)) continue;
    POINT32 e;
    t.ProjectPoint(origin + axis * step, identity, e);
    // The arm keeps only the direction of the projected step; its tip is arm pixels from o,
    // truncated. The letter is drawn before the line, so a failed pen still leaves the letter.
    const double dx = static_cast<double>(e.x + shiftX) - o.x, dy = static_cast<double>(e.y + shiftY) - o.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length - EPS > EPS)) continue;
    const POINT32 tip = {GLViewSaturateToInt(o.x + std::trunc(dx * arm / length)),
                         GLViewSaturateToInt(o.y + std::trunc(dy * arm / length))};
    const COLORREF color = params->axisColor[k];
    int32_t previous[4];
    engine2D->GetTextAttributes(previous);
    const int32_t attributes[4] = {static_cast<int32_t>(color), previous[GLVTA_BK_COLOR], 14, GLVIEW_BK_TRANSPARENT};
    engine2D->DrawText(tip.x, tip.y, kLetters[k], attributes, nullptr);
    engine2D->SetTextAttributes(previous, nullptr);
    tagGLVIEW_PEN pen, old;
    // The previous pen is selected back before the new one is deleted.
    if (!engine2D->CreatePen(1, color, pen)) continue;
    engine2D->SelectPen(pen, &old);
    engine2D->DrawLine(o.x, o.y, tip.x, tip.y);
    engine2D->SelectPen(old, nullptr);
    engine2D->DeletePen(pen);
  }
}

// ---- CGLViewScreenIterator ---------------------------------------------------------

BOOL CGLViewScreenIterator::HasNext() const { return m_ctrl != nullptr && m_index < m_ctrl->GetCount(); }

// Post-increments the index, so successive calls return screens 0, 1, 2 and so on.
IGLViewScreen* CGLViewScreenIterator::Next() { return m_ctrl->GetScreen(m_index++); }
