/*
 * Runs one view's software drawing path. The constructor connects the picture DC to the engine,
 * screens and buffers, and makes the shared drawing thread post its tasks to the wx event queue.
 * Resize replaces the picture and viewport, and lays the screens out on first use through
 * ResetScreens, which fits cameras and lights to the scene box. Draw gives frame parameters to the
 * drawing thread and starts the engine; Present puts a frame into the picture. Methods that
 * replace the picture, cameras or viewport stop the running frame first.
 */
#include "ViewDevice.h"

#include <wx/app.h>

CViewDevice::CViewDevice(IGLViewHost* host) : m_host(host) {
  m_engine.Init(&m_pictureDC);
  m_screens.Init(&m_pictureDC, GLVE_SOFTWARE, &m_engine);
  m_buffers.SetDrawEngine(&m_engine);
  // Completed frames come back to the user-interface thread through its
  // event queue.
  GLViewDrawThread().SetPoster([](std::function<void()> task) {
    // When no application object exists, the task is dropped and never runs.
    if (wxTheApp != nullptr) wxTheApp->CallAfter(std::move(task));
  });
  // These placeholder lights cover the ±500 cube; ResetScreens recomputes them from the real scene
  // box.
  m_lights = GLViewDefaultLights(TVECTOR(-500, -500, -500), TVECTOR(500, 500, 500));
}

CViewDevice::~CViewDevice() { StopDrawing(); }

void CViewDevice::StopDrawing() { GLViewDrawThread().Stop(); }

void CViewDevice::SceneBox(TVECTOR& min, TVECTOR& max) {
  min = TVECTOR(-500, -500, -500);
  max = TVECTOR(500, 500, 500);
  // A scene with no world box from the buffers falls back to the same ±500 cube.
  if (!m_buffers.GetWorldBox(min, max)) {
    min = TVECTOR(-500, -500, -500);
    max = TVECTOR(500, 500, 500);
    return;
  }
  // A flat scene still gets depth for its cameras.
  float* lo[3] = {&min.x, &min.y, &min.z};
  float* hi[3] = {&max.x, &max.y, &max.z};
  // Each flat axis is widened by one unit on both sides; for example, x from 3 to 3 becomes 2 to
  // 4.
  for (int k = 0; k < 3; ++k)
    if (IsEqualTol(*lo[k], *hi[k])) *lo[k] -= 1, *hi[k] += 1;
}

void CViewDevice::Resize(int width, int height) {
  StopDrawing();
  // The clamp keeps the rect 0..width-1 from inverting; a 0×0 client gets a 1×1 picture.
  width = std::max(width, 1);
  height = std::max(height, 1);
  // An unchanged size after layout returns here without recreating the surface, although the frame
  // has already been stopped.
  if (width == m_width && height == m_height && m_laidOut) return;
  m_width = width;
  m_height = height;
  m_picture.Create(width, height);
  m_pictureDC.AttachSurface(&m_picture);
  const RECT32 rect = {0, 0, width - 1, height - 1};
  m_engine.SetViewport(rect);
  // The first real size lays the screens out from scratch, so ResetScreens must see the m_width
  // and m_height stored above.
  if (!m_laidOut) {
    ResetScreens();
    return;
  }
  m_screens.SetRect(rect);
  m_screens.UpdateProjection(&m_buffers, TRUE);
}

void CViewDevice::ResetScreens() {
  StopDrawing();
  // With no size yet, m_laidOut stays false, so the first Resize still lays out.
  if (m_width <= 0 || m_height <= 0) return;
  const RECT32 rect = {0, 0, m_width - 1, m_height - 1};
  TVECTOR min, max;
  SceneBox(min, max);
  m_lights = GLViewDefaultLights(min, max);
  m_screens.Layout(rect, min, max);
  m_screens.UpdateProjection(&m_buffers, TRUE);
  POINT32 margin = {10, 10};
  // Fits every screen with a 10-pixel margin.
  m_screens.ZoomAll(&m_buffers, &margin);
  m_laidOut = true;
}

tagDRAWTHREAD_PARAMS CViewDevice::FrameParams(CDC* dc) {
  tagDRAWTHREAD_PARAMS p;
  p.view = m_host;
  p.dc = dc;
  p.blend = m_engine.GetBlend();
  p.buffers = &m_buffers;
  p.screens = &m_screens;
  p.lights = &m_lights;
  m_host->GetBackColors(p.backTop, p.backBottom);
  return p;
}

BOOL CViewDevice::Draw(bool draft) {
  if (m_width <= 0 || m_height <= 0) return FALSE;
  tagDRAWTHREAD_PARAMS p = FrameParams(&m_pictureDC);
  p.useThread = !draft;
  p.draft = draft;
  GLViewDrawThread().SetParams(p);
  // The projection is rebuilt in full only when the buffers report a changed transform.
  m_screens.UpdateProjection(&m_buffers, m_buffers.TransformChanged());
  return m_engine.StartDraw(&GLViewDrawThread());
}

void CViewDevice::Present(const tagDRAWTHREAD_PARAMS& params) {
  ++m_presented;
  m_engine.Present(params.dc, m_host, &m_buffers, &m_screens, &m_lights, nullptr);
}

void CViewDevice::PresentAgain() {
  if (m_width <= 0 || m_height <= 0) return;
  Present(FrameParams(&m_pictureDC));
}

BOOL CViewDevice::DrawPage(CDC* dc, const RECT32& rect) {
  StopDrawing();
  // The window rect is saved before the viewport switches to the page, so it can be restored
  // below.
  const RECT32 window = {0, 0, m_width - 1, m_height - 1};
  dc->SetPrinting(TRUE);
  m_engine.SetViewport(rect);
  m_screens.SetRect(rect);
  m_screens.UpdateProjection(&m_buffers, TRUE);
  tagDRAWTHREAD_PARAMS p = FrameParams(dc);
  p.printing = TRUE;
  GLViewDrawThread().SetParams(p);
  const BOOL ok = m_engine.StartDraw(&GLViewDrawThread());
  // Back to the window.
  m_engine.SetViewport(window);
  m_screens.SetRect(window);
  m_screens.UpdateProjection(&m_buffers, TRUE);
  return ok;
}
