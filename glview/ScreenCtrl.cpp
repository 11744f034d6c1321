/*
 * Implements the screen controllers declared in ScreenCtrl.h. The base class owns the screens
 * through unique_ptr, tracks the active screen, and holds the draw engine, the view parameters
 * whose fonts it creates and deletes, and the drawing thread. Methods that move, relayout or
 * reproject screens first stop that thread's frame. CGLViewScreenCtrl drives one screen.
 * CGLViewMultiScreenCtrl lays four screens out around a splitter crossing set by two fractions,
 * moves that crossing with press, move and release handlers, and copies extents and pans between
 * the top, front and side views.
 */
#include "glview/ScreenCtrl.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "glview/DrawThread.h"
#include "glview/VertexBufferCtrl.h"
#include "platform/Exceptions.h"
#include "platform/StringTable.h"
#include "platform/raster/DC.h"

namespace {

// The quad view's screens: title, projection and camera angles.
struct QuadRow {
  UINT title;  // in the string table: the language's own
  int perspective;
  float angles[3];
};
// Indexed by screen index, so row i matches the kPerspective..kSide enum. Only row 0 uses
// perspective; its three angles are passed after the camera to SetCamera.
constexpr QuadRow kQuad[4] = {
    {IDS_SCREEN_PERSPECTIVE, 1, {60, 0, -30}},
    {IDS_SCREEN_TOP, 0, {0, 0, 0}},
    {IDS_SCREEN_FRONT, 0, {90, 0, 0}},
    {IDS_SCREEN_SIDE, 0, {90, 0, 90}},
};

// HitTest compares with <=, so the grab band is 11 pixels wide: a splitter at x = 200 is caught
// from 195 to 205.
constexpr int kSplitterSlack = 5;  // pixels either side of a splitter that grab it

// Left and top inside, right and bottom outside.
bool PtInRect(const RECT32& r, const POINT32& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Width (right - left) or height (top - bottom) of a screen's orthographic
// extents.
double OrthoExtent(const C3DTransform* t, bool width) {
  const tagGLVIEW_CAMERA& c = t->GetCamera();
  return width ? static_cast<double>(c.orthoRight) - c.orthoLeft : static_cast<double>(c.orthoTop) - c.orthoBottom;
}

// Sets the width or height around the current middle and rebuilds.
void SetOrthoExtent(C3DTransform* t, bool width, double size) {
  tagGLVIEW_CAMERA& c = t->GetCamera();
  if (width) {
    // Keeps the middle and puts half the size on each side: left -2, right 6 and size 4 give a
    // middle of 2, so left becomes 0 and right 4. Top stays the larger value.
    double cx = (static_cast<double>(c.orthoLeft) + c.orthoRight) / 2;
    c.orthoLeft = static_cast<float>(cx - size / 2);
    c.orthoRight = static_cast<float>(cx + size / 2);
  } else {
    double cy = (static_cast<double>(c.orthoTop) + c.orthoBottom) / 2;
    c.orthoTop = static_cast<float>(cy + size / 2);
    c.orthoBottom = static_cast<float>(cy - size / 2);
  }
  t->RebuildMatrices();
}

}  // namespace

// ---- CGLViewBaseScreenCtrl --------------------------------------------------------

CGLViewBaseScreenCtrl::~CGLViewBaseScreenCtrl() {
  // Fonts can only be deleted through the engine that made them, so nothing is released once the
  // engine is gone.
  if (m_engine != nullptr) ReleaseViewParams(m_engine, m_params);
}

// Turns the standard allocation failure into the framework's memory exception; Init catches that
// as a CException.
IGLViewScreen* CGLViewBaseScreenCtrl::CreateScreen() {
  try {
    return new CGLViewScreen;
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
}

void CGLViewBaseScreenCtrl::SetDrawThread(CDrawThreadCtrl* thread) {
  // The old thread's frame is stopped before the controller and every screen switch to the new
  // thread.
  StopDrawing();
  m_thread = thread;
  for (auto& s : m_screens) s->SetDrawThread(thread);
}

void CGLViewBaseScreenCtrl::StopDrawing() const {
  if (m_thread != nullptr) m_thread->Stop();
}

void CGLViewBaseScreenCtrl::Append(IGLViewScreen* screen) {
  // Ownership passes on entry: if the vector cannot grow, the screen is deleted before the
  // exception leaves, so callers must not touch it after a throw.
  screen->SetDrawThread(m_thread);
  try {
    m_screens.emplace_back(screen);
  } catch (const std::bad_alloc&) {
    delete screen;
    AfxThrowMemoryException();
  }
}

BOOL CGLViewBaseScreenCtrl::Init(CDC* dc, int engineType, IGLViewDrawEngine* engine) {
  // Fonts held for the current engine are deleted before the params are reset at the next step,
  // which would otherwise lose their handles.
  if (m_engine != nullptr) ReleaseViewParams(m_engine, m_params);
  try {
    AddScreen(engineType);
  } catch (const CException& e) {
    e.ReportError();
    return FALSE;
  }
  // Fonts are then created from the default requests of this fresh record.
  m_params = tagGLVIEW_VIEW_PARAM();
  SetEngine(dc, engineType, engine);
  return TRUE;
}

void CGLViewBaseScreenCtrl::SetViewParams(CDC* dc, const tagGLVIEW_VIEW_PARAM& params) {
  // The fonts in force are ours to release; the caller's record names
  // fonts it does not own (or ours, released here).
  if (m_engine != nullptr) ReleaseViewParams(m_engine, m_params);
  m_params = params;
  // The copied handles are cleared so that ApplyViewParams, which releases first, cannot delete
  // fonts the caller still owns; fresh fonts are made from the copied requests.
  m_params.titleFont.font = nullptr;
  m_params.axisFont.font = nullptr;
  if (m_engine != nullptr) ApplyViewParams(dc, m_engine, m_params);
}

void CGLViewBaseScreenCtrl::SetEngine(CDC* dc, int engineType, IGLViewDrawEngine* engine) {
  StopDrawing();
  // A null engine only deletes the current fonts and detaches; the screens keep their engine type.
  if (engine == nullptr) {
    if (m_engine != nullptr) ReleaseViewParams(m_engine, m_params);
    m_engine = nullptr;
    return;
  }
  m_engine = engine;
  // ApplyViewParams deletes any fonts still in m_params through the engine passed here, then
  // creates new ones.
  ApplyViewParams(dc, engine, m_params);
  for (auto& s : m_screens) s->SetEngineType(engineType);
}

void CGLViewBaseScreenCtrl::ApplyViewParams(CDC* dc, IGLViewDrawEngine* engine, tagGLVIEW_VIEW_PARAM& params) {
  // Releasing first lets this be called again without leaking the previous fonts.
  ReleaseViewParams(engine, params);
  // A font that cannot be made stays NULL; text then uses whatever font the
  // engine has selected.
  if (!engine->CreateFont(dc, &params.titleFontRequest, params.titleFont)) params.titleFont.font = nullptr;
  if (!engine->CreateFont(dc, &params.axisFontRequest, params.axisFont)) params.axisFont.font = nullptr;
}

void CGLViewBaseScreenCtrl::ReleaseViewParams(IGLViewDrawEngine* engine, tagGLVIEW_VIEW_PARAM& params) {
  for (tagGLVIEW_FONT_INFO* f : {&params.titleFont, &params.axisFont}) {
    // Null handles are skipped and each deleted one is nulled, so a second release does nothing.
    if (f->font == nullptr) continue;
    engine->DeleteFont(*f);
    f->font = nullptr;
  }
}

IGLViewScreen* CGLViewBaseScreenCtrl::GetScreen(int index) const {
  // Out-of-range indexes such as -1 or GetCount() give nullptr.
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_screens[static_cast<size_t>(index)].get();
}

void CGLViewBaseScreenCtrl::SetActiveScreen(IGLViewScreen* screen) {
  bool ours = false;
  for (auto& s : m_screens) {
    // Every screen is told whether it is the chosen one. A pointer the controller does not own
    // clears all the flags but leaves m_active unchanged.
    s->SetActive(s.get() == screen);
    ours = ours || s.get() == screen;
  }
  if (ours) m_active = screen;
}

IGLViewScreen* CGLViewBaseScreenCtrl::ScreenAtPoint(const POINT32& point) const {
  // The first visible screen in vector order wins; because PtInRect is half-open, a pixel on a
  // shared edge belongs to only one screen.
  for (auto& s : m_screens)
    if (s->IsVisible() && PtInRect(*s->GetViewportRect(), point)) return s.get();
  return nullptr;
}

void CGLViewBaseScreenCtrl::UpdateProjection(IGLViewVertexBufferCtrl* buffers, BOOL force) {
  StopDrawing();
  for (auto& s : m_screens) {
    // A screen without area keeps its flags and is projected once it has
    // area again.
    if (!s->IsVisible() || s->IsEmpty()) continue;
    C3DTransform* t = s->GetTransform();
    buffers->Project(*t, s->GetIndex(), force);
    // The change flags are cleared only for projected screens, so hidden or empty ones are still
    // flagged when they come back.
    t->SetProjectionChanged(0);
    t->SetViewportChanged(0);
  }
}

void CGLViewBaseScreenCtrl::DrawOverlays(IGLViewDrawEngine2D* engine2D, CDC* dc, void*) {
  for (auto& s : m_screens) {
    if (!s->IsVisible() || s->IsEmpty()) continue;
    // Clipping to the screen is switched on and off around each overlay so that one screen's title
    // cannot spill into another.
    s->Clip(engine2D, TRUE);
    s->DrawOverlay(engine2D, dc, &m_params);
    s->Clip(engine2D, FALSE);
  }
}

void CGLViewBaseScreenCtrl::ZoomAll(IGLViewVertexBufferCtrl* buffers, const POINT32* margin) {
  StopDrawing();
  for (auto& s : m_screens)
    if (s->IsVisible()) s->ZoomAll(buffers, margin);
}

tagGLVIEW_CAMERA CGLViewBaseScreenCtrl::DefaultCamera(const RECT32& rect, const TVECTOR& min, const TVECTOR& max,
                                                      int perspective) {
  tagGLVIEW_CAMERA c{};
  // Example: a box from (0,0,0) to (2,2,0) gives target (1,1,0) and eye z ≈ 14.14 (5 × √8). That
  // makes farZ ≈ 28.28, nearZ ≈ 2.83, fov = 2·atan2(1, 14.14) ≈ 0.141 rad, and ortho extents of
  // left 0, right 2, top 2, bottom 0.
  c.target = (min + max) * 0.5f;
  c.eye = c.target + TVECTOR(0, 0, 5 * (max - min).Length());
  c.up = {0, 1, 0};
  c.perspective = perspective;
  float d = (c.eye - c.target).Length();
  c.farZ = 2 * d;
  c.nearZ = 0.1f * c.farZ;
  c.fov = static_cast<float>(2 * std::atan2(std::fabs(static_cast<double>(max.y) - c.target.y),
                                            std::fabs(static_cast<double>(c.eye.z) - c.target.z)));
  c.viewport = rect;
  // The subtraction is done in 64 bits so that extreme coordinates cannot overflow. A zero height
  // gives aspect 0, and 800×600 gives 1.333.
  const int64_t h = static_cast<int64_t>(rect.bottom) - rect.top;
  c.aspect = h == 0 ? 0.0f : static_cast<float>(static_cast<double>(static_cast<int64_t>(rect.right) - rect.left) / h);
  c.orthoLeft = min.x;
  c.orthoRight = max.x;
  c.orthoTop = max.y;
  c.orthoBottom = min.y;
  return c;
}

// ---- CGLViewScreenCtrl ------------------------------------------------------------

void CGLViewScreenCtrl::AddScreen(int engineType) {
  IGLViewScreen* s = CreateScreen();
  // Index 0 and projection kind 1 match row 0 of kQuad, which Layout uses for this screen's
  // camera.
  s->Init(0, engineType);
  s->SetProjectionKind(1);
  Append(s);
  SetActiveScreen(s);
}

BOOL CGLViewScreenCtrl::Layout(const RECT32& rect, const TVECTOR& min, const TVECTOR& max) {
  StopDrawing();
  m_rect = rect;
  // The rectangle is stored even when there is no screen to place.
  if (m_screens.empty()) return FALSE;
  const QuadRow& row = kQuad[0];
  m_screens[0]->SetCamera(DefaultCamera(rect, min, max, 1), row.angles[0], row.angles[1], row.angles[2]);
  return TRUE;
}

void CGLViewScreenCtrl::SetRect(const RECT32& rect) {
  StopDrawing();
  m_rect = rect;
  if (!m_screens.empty()) m_screens[0]->SetViewportRect(rect);
}

// ---- CGLViewMultiScreenCtrl ---------------------------------------------------------

void CGLViewMultiScreenCtrl::AddScreen(int engineType) {
  // Screens are appended in index order, so m_screens[i] has GetIndex() == i. SetLayout and
  // SyncOrthoViews index the vector by that rule.
  for (int i = 0; i < 4; ++i) {
    IGLViewScreen* s = CreateScreen();
    s->Init(i, engineType);
    tagGLVIEW_SCREEN_PARAM p;
    s->GetDrawParams(p);
    p.SetTitle(LoadString(kQuad[i].title).c_str());
    s->SetDrawParams(p);
    s->SetProjectionKind(kQuad[i].perspective);
    Append(s);
  }
  // The perspective screen starts as the active one.
  SetActiveScreen(m_screens[0].get());
}

RECT32 CGLViewMultiScreenCtrl::Quadrant(const RECT32& r, int index) const {
  // The splits are truncated. For r = {0,0,801,601} with both fractions at 0.5, sx = trunc(400.5)
  // = 400 and sy = 300, so top is {0,0,400,300} and perspective is {401,0,801,300}.
  const int32_t sx = r.left + static_cast<int32_t>(std::trunc((static_cast<double>(r.right) - r.left) * m_splitX));
  const int32_t sy = r.top + static_cast<int32_t>(std::trunc((static_cast<double>(r.bottom) - r.top) * m_splitY));
  // The border column and row belong to the top and left quadrants; the
  // others start one further unless that would leave the rectangle.
  const int32_t sx1 = sx + 1 < r.right ? sx + 1 : sx;
  // With a fraction of 1.0, sy equals r.bottom, so sy1 stays at sy rather than passing the edge.
  const int32_t sy1 = sy + 1 < r.bottom ? sy + 1 : sy;
  // Quadrant placement: top at top-left, perspective at top-right, front at bottom-left, and any
  // other index at bottom-right.
  switch (index) {
    case kTop: return {r.left, r.top, sx, sy};
    case kPerspective: return {sx1, r.top, r.right, sy};
    case kFront: return {r.left, sy1, sx, r.bottom};
    default: return {sx1, sy1, r.right, r.bottom};
  }
}

POINT32 CGLViewMultiScreenCtrl::SplitterPoint() const {
  const RECT32& r = m_rect;
  // Rounded rather than truncated: the 801-wide example gives 401 here against 400 for the
  // quadrant border.
  return {r.left + static_cast<int32_t>(std::trunc((static_cast<double>(r.right) - r.left) * m_splitX + 0.5)),
          r.top + static_cast<int32_t>(std::trunc((static_cast<double>(r.bottom) - r.top) * m_splitY + 0.5))};
}

void CGLViewMultiScreenCtrl::SetLayout(int layout) {
  StopDrawing();
  m_layout = layout;
  // The value is stored even when it is out of range, in which case no screen changes.
  if (layout == GLVL_QUAD) {
    for (auto& s : m_screens) {
      s->SetVisible(TRUE);
      s->SetViewportRect(Quadrant(m_rect, s->GetIndex()));
    }
  } else if (layout >= 0 && layout < GetCount()) {
    for (auto& s : m_screens) s->SetVisible(s->GetIndex() == layout);
    // Indexing by layout relies on the vector order set in AddScreen.
    IGLViewScreen* alone = m_screens[static_cast<size_t>(layout)].get();
    alone->SetViewportRect(m_rect);
    SetActiveScreen(alone);
  }
}

void CGLViewMultiScreenCtrl::SetRect(const RECT32& rect) {
  StopDrawing();
  m_rect = rect;
  // In the quad layout every screen is placed, visible or not; otherwise only the first visible
  // screen gets the whole rectangle.
  if (m_layout == GLVL_QUAD) {
    for (auto& s : m_screens) s->SetViewportRect(Quadrant(rect, s->GetIndex()));
    return;
  }
  for (auto& s : m_screens) {
    if (!s->IsVisible()) continue;
    s->SetViewportRect(rect);
    return;
  }
}

BOOL CGLViewMultiScreenCtrl::Layout(const RECT32& rect, const TVECTOR& min, const TVECTOR& max) {
  StopDrawing();
  m_rect = rect;
  // Viewports are rebuilt first so that each DefaultCamera sees its own screen's shape. Hidden
  // screens get cameras from the viewport they last had.
  SetLayout(m_layout);
  for (auto& s : m_screens) {
    // The mask keeps the row lookup inside the four entries.
    const QuadRow& row = kQuad[s->GetIndex() & 3];
    // Each screen sees the scene with its own viewport's shape.
    s->SetCamera(DefaultCamera(*s->GetViewportRect(), min, max, row.perspective), row.angles[0], row.angles[1],
                 row.angles[2]);
  }
  return TRUE;
}

void CGLViewMultiScreenCtrl::SetSplit(float x, float y) {
  StopDrawing();
  m_splitX = x;
  m_splitY = y;
  // The fractions are not clamped; SetRect then replaces the screens with them.
  m_splitModified = TRUE;
  SetRect(m_rect);
}

int CGLViewMultiScreenCtrl::HitTest(const POINT32& point) const {
  if (m_layout != GLVL_QUAD) return kNone;
  const POINT32 s = SplitterPoint();
  // The differences are taken in 64 bits so that distant points cannot overflow.
  const bool nearX = std::abs(static_cast<int64_t>(point.x) - s.x) <= kSplitterSlack;
  const bool nearY = std::abs(static_cast<int64_t>(point.y) - s.y) <= kSplitterSlack;
  // Example: with the crossing at (400,300), the point (403,250) is near only in x, which gives
  // kVertical; (403,298) gives kBoth.
  if (nearX && nearY) return kBoth;
  if (nearX) return kVertical;
  if (nearY) return kHorizontal;
  return kNone;
}

BOOL CGLViewMultiScreenCtrl::OnSetCursor(const POINT32& point, IGLViewHost* view) {
  if (m_layout != GLVL_QUAD) return FALSE;
  const int h = HitTest(point), d = m_dragKind;
  int cursor;
  // An ongoing drag also picks the cursor, so it stays a sizing cursor when the mouse leaves the
  // band. kBoth ranks above kVertical, which ranks above kHorizontal.
  if (h == kBoth || d == kBoth) {
    cursor = GLVIEW_CURSOR_SIZEALL;
  } else if (h == kVertical || d == kVertical) {
    cursor = GLVIEW_CURSOR_SIZEWE;
  } else if (h == kHorizontal || d == kHorizontal) {
    cursor = GLVIEW_CURSOR_SIZENS;
  } else {
    // FALSE leaves the cursor to the window.
    return FALSE;
  }
  if (view != nullptr) view->SetCursor(cursor);
  return TRUE;
}

void CGLViewMultiScreenCtrl::OnLButtonDown(const POINT32& point, IGLViewHost* view) {
  // m_press is the drag origin; m_last, allocated at the first press, is where feedback was last
  // drawn. OnMouseMove ignores moves until it exists.
  m_press = point;
  if (!m_last) m_last = std::make_unique<POINT32>();
  *m_last = point;
  if (IGLViewScreen* s = ScreenAtPoint(point)) SetActiveScreen(s);
  // The mouse is captured only when a splitter was hit, so moves and the release outside the
  // window still arrive.
  m_dragKind = HitTest(point);
  if (m_dragKind != kNone && view != nullptr) view->CaptureMouse();
  m_splitModified = FALSE;
}

void CGLViewMultiScreenCtrl::DrawDragFeedback(CDC* dc, const POINT32& point, COLORREF color) const {
  const RECT32& r = m_rect;
  const POINT32 s = SplitterPoint();
  // The dragged splitter follows the mouse's offset from the press and is clamped to the
  // rectangle.
  const int32_t x = static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(s.x) + point.x - m_press.x, r.left, r.right));
  const int32_t y = static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(s.y) + point.y - m_press.y, r.top, r.bottom));
  // R2_NOT inverts pixels, so drawing the same lines twice restores them. The mix, pen and current
  // position are put back afterwards.
  const int oldMix = dc->SetROP2(R2_NOT);
  const CPen oldPen = dc->SelectObject(CPen(PS_SOLID, 0, color));
  const POINT32 oldPosition = dc->GetCurrentPosition();
  auto line = [dc](int x1, int y1, int x2, int y2) {
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
  };
  if (m_dragKind == kHorizontal) line(r.left, y, r.right + 1, y);
  if (m_dragKind == kVertical) line(x, r.top, x, r.bottom + 1);
  if (m_dragKind == kBoth) {
    // Two pieces each, leaving out the crossing so that it is inverted
    // once (by the vertical line).
    line(x, r.top, x, r.bottom + 1);
    line(r.left, y, x, y);
    // The horizontal piece restarts at x + 1 so the crossing pixel is not inverted a second time.
    line(x + 1, y, r.right + 1, y);
  }
  dc->MoveTo(oldPosition);
  dc->SelectObject(oldPen);
  dc->SetROP2(oldMix);
}

BOOL CGLViewMultiScreenCtrl::OnMouseMove(const POINT32& point, UINT, IGLViewHost* view) {
  // TRUE when no drag is running lets the window handle the move itself.
  if (m_dragKind == kNone || !m_last) return TRUE;
  if (CDC* dc = view != nullptr ? view->GetFeedbackDC() : nullptr) {
    COLORREF top, bottom;
    view->GetBackColors(top, bottom);
    DrawDragFeedback(dc, *m_last, top);  // drawn again, it is gone
    DrawDragFeedback(dc, point, top);
    view->ReleaseFeedbackDC(dc);
  }
  *m_last = point;
  // FALSE marks the move as taken by the splitter drag.
  return FALSE;
}

BOOL CGLViewMultiScreenCtrl::OnLButtonUp(const POINT32& point, IGLViewHost* view) {
  BOOL moved = FALSE;
  if (m_dragKind != kNone) {
    POINT32 s = SplitterPoint();
    // Example: crossing (400,300), kVertical, press at (402,250), release at (452,260) give x =
    // 450 and y = 300. In {0,0,800,600} that sets splitX = 0.5625 and leaves splitY at 0.5.
    int64_t x = s.x, y = s.y;
    if (m_dragKind == kVertical || m_dragKind == kBoth) x += static_cast<int64_t>(point.x) - m_press.x;
    if (m_dragKind == kHorizontal || m_dragKind == kBoth) y += static_cast<int64_t>(point.y) - m_press.y;
    x = std::clamp<int64_t>(x, m_rect.left, m_rect.right);
    y = std::clamp<int64_t>(y, m_rect.top, m_rect.bottom);
    // The rectangle starts at the origin, so its right and bottom are its
    // size; a rectangle without size keeps the fraction it had.
    if (m_rect.right != 0) m_splitX = static_cast<float>(x) / static_cast<float>(m_rect.right);
    if (m_rect.bottom != 0) m_splitY = static_cast<float>(y) / static_cast<float>(m_rect.bottom);
    m_splitModified = TRUE;
    // The quadrants are recomputed from the new fractions before the drag ends and the capture is
    // released.
    SetRect(m_rect);
    m_dragKind = kNone;
    if (view != nullptr) view->ReleaseMouse();
    moved = TRUE;
  }
  // m_last follows the mouse even without a drag.
  if (m_last) *m_last = point;
  return moved;
}

void CGLViewMultiScreenCtrl::DrawOverlays(IGLViewDrawEngine2D* engine2D, CDC* dc, void* unused) {
  CGLViewBaseScreenCtrl::DrawOverlays(engine2D, dc, unused);
  // The splitter cross is drawn only in the quad layout, on top of the screens' overlays, with an
  // inverting mode.
  if (m_layout != GLVL_QUAD) return;
  const RECT32& r = m_rect;
  const POINT32 s = SplitterPoint();
  int oldMode = engine2D->SetDrawMode(GLVDM_NOT);
  tagGLVIEW_PEN pen, old;
  // If no pen can be made no lines are drawn, but the draw mode is still restored.
  if (engine2D->CreatePen(1, 0, pen)) {
    engine2D->SelectPen(pen, &old);
    engine2D->DrawLine(s.x, r.top, s.x, r.bottom + 1);
    // The crossing pixel belongs to the vertical line only, so it is
    // inverted once.
    engine2D->DrawLine(r.left, s.y, s.x, s.y);
    engine2D->DrawLine(s.x + 1, s.y, r.right, s.y);
    engine2D->SelectPen(old, nullptr);
    engine2D->DeletePen(pen);
  }
  engine2D->SetDrawMode(oldMode);
}

void CGLViewMultiScreenCtrl::SyncOrthoViews(IGLViewScreen* source) {
  StopDrawing();
  // At least four screens are needed, and all three orthographic transforms must exist.
  if (GetCount() < 4) return;
  C3DTransform* top = m_screens[kTop]->GetTransform();
  C3DTransform* front = m_screens[kFront]->GetTransform();
  C3DTransform* side = m_screens[kSide]->GetTransform();
  if (top == nullptr || front == nullptr || side == nullptr) return;

  auto width = [](C3DTransform* t) { return OrthoExtent(t, true); };
  auto height = [](C3DTransform* t) { return OrthoExtent(t, false); };
  auto setWidth = [](C3DTransform* t, double w) { SetOrthoExtent(t, true, w); };
  auto setHeight = [](C3DTransform* t, double h) { SetOrthoExtent(t, false, h); };
  // The other extent follows from the viewport's shape (nothing for a
  // viewport without area).
  auto heightFromAspect = [&](C3DTransform* t) {
    const RECT32& v = t->GetCamera().viewport;
    if (v.right == v.left || v.bottom == v.top) return;
    // Example: a front width of 10 in a 400×300 viewport gives a height of 7.5.
    setHeight(t, width(t) * (static_cast<double>(v.bottom) - v.top) / (static_cast<double>(v.right) - v.left));
  };
  auto widthFromAspect = [&](C3DTransform* t) {
    const RECT32& v = t->GetCamera().viewport;
    if (v.right == v.left || v.bottom == v.top) return;
    setWidth(t, height(t) * (static_cast<double>(v.right) - v.left) / (static_cast<double>(v.bottom) - v.top));
  };
  // Copies one component of the pan and one of the view translation.
  auto follow = [](C3DTransform* t, int offsetAxis, float offset, int translationAxis, float translation) {
    TVECTOR o = t->GetCameraOffset();
    (offsetAxis == 0 ? o.x : offsetAxis == 1 ? o.y : o.z) = offset;
    t->SetCameraOffset(o);
    // The target is rebuilt from the saved target plus the new offset, and updated before the
    // translation is read and changed.
    t->GetCamera().target = t->GetSavedTarget() + o;
    t->Update();
    TVECTOR v = t->GetTranslation();
    (translationAxis == 0 ? v.x : v.y) = translation;
    t->SetTranslation(v);
  };

  const IGLViewScreen* const topScreen = m_screens[kTop].get();
  const IGLViewScreen* const frontScreen = m_screens[kFront].get();
  const IGLViewScreen* const sideScreen = m_screens[kSide].get();
  if (source == topScreen) {
    // Front shares top's width and x pan. Side shares front's new height, and side's y pan and x
    // translation follow top's y values.
    setWidth(front, width(top));
    heightFromAspect(front);
    follow(front, 0, top->GetCameraOffset().x, 0, top->GetTranslation().x);
    setHeight(side, height(front));
    widthFromAspect(side);
    follow(side, 1, top->GetCameraOffset().y, 0, top->GetTranslation().y);
  } else if (source == frontScreen) {
    // Top takes front's width and x pan; side takes front's height, with its z pan and y
    // translation following front's.
    setWidth(top, width(front));
    heightFromAspect(top);
    follow(top, 0, front->GetCameraOffset().x, 0, front->GetTranslation().x);
    setHeight(side, height(front));
    widthFromAspect(side);
    follow(side, 2, front->GetCameraOffset().z, 1, front->GetTranslation().y);
  } else if (source == sideScreen) {
    // Front takes side's height, then top follows front's new width, with its y pan from side's y
    // offset and its y translation from side's x translation.
    setHeight(front, height(side));
    widthFromAspect(front);
    follow(front, 2, side->GetCameraOffset().z, 1, side->GetTranslation().y);
    setWidth(top, width(front));
    heightFromAspect(top);
    follow(top, 1, side->GetCameraOffset().y, 1, side->GetTranslation().x);
  } else if (source == nullptr) {
    // Without a source the views are only enlarged to match. With top at 10 and front at 8, front
    // widens to 10 and takes its height from its viewport shape.
    const double wt = width(top), wf = width(front);
    if (!IsEqualTol(wt, wf)) {
      C3DTransform* smaller = wt > wf ? front : top;
      setWidth(smaller, std::max(wt, wf));
      heightFromAspect(smaller);
    }
    const double hf = height(front), hs = height(side);
    if (hs > hf && !IsEqualTol(hs, hf)) {
      setHeight(front, hs);
      widthFromAspect(front);
      // After front grows, running again with front as the source carries its sizes to top and
      // side; that call cannot recurse further.
      SyncOrthoViews(m_screens[kFront].get());
    } else if (hf > hs && !IsEqualTol(hs, hf)) {
      setHeight(side, hf);
      widthFromAspect(side);
    }
  }
}
