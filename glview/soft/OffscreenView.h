#pragma once
// A window without a window: the scene's buffers, the screens (one, or the
// quad view), the software engine and a drawing thread, presenting into a
// picture of its own. Used by the tests, the render tool and the
// benchmarks to draw frames the way a view does: stop, update the
// projections, render (inline or on the worker), present on completion.

#include <memory>

#include "glview/DrawThread.h"
#include "glview/ScreenCtrl.h"
#include "glview/VertexBufferCtrl.h"
#include "glview/ViewHost.h"
#include "glview/soft/SoftDrawEngine.h"

class CGLViewOffscreen : public IGLViewHost {
 public:
  explicit CGLViewOffscreen(bool quad) {
    if (quad) {
      m_buffers = std::make_unique<CGLViewMultiVertexBufferCtrl>();
      m_screens = std::make_unique<CGLViewMultiScreenCtrl>();
    } else {
      m_buffers = std::make_unique<CGLViewVertexBufferCtrl>();
      m_screens = std::make_unique<CGLViewScreenCtrl>();
    }
    m_engine.Init(&m_windowDC);
    m_screens->Init(&m_windowDC, GLVE_SOFTWARE, &m_engine);
  }
  ~CGLViewOffscreen() override {
    m_thread.Stop();
    m_screens.reset();  // releases its fonts through the engine
  }
  CGLViewOffscreen(const CGLViewOffscreen&) = delete;
  CGLViewOffscreen& operator=(const CGLViewOffscreen&) = delete;

  IGLViewVertexBufferCtrl& Buffers() { return *m_buffers; }
  IGLViewScreenCtrl& Screens() { return *m_screens; }
  CGLViewSoftDrawEngine& Engine() { return m_engine; }
  CDrawThreadCtrl& Thread() { return m_thread; }
  // What the window shows.
  CRasterSurface& Picture() { return m_picture; }
  CDC& WindowDC() { return m_windowDC; }
  const tagGLVIEW_LIGHT_INFO& Lights() const { return m_lights; }

  // A client area of width x height: new viewport, default cameras and
  // lights for the scene's box, and the scene fitted into every screen.
  void Resize(int width, int height) {
    m_thread.Stop();
    m_picture.Create(width, height);
    m_windowDC.AttachSurface(&m_picture);
    const RECT32 rect = {0, 0, width - 1, height - 1};
    m_engine.SetViewport(rect);
    TVECTOR min(-500, -500, -500), max(500, 500, 500);
    if (m_buffers->GetWorldBox(min, max)) {
      for (int k = 0; k < 3; ++k) {
        float& lo = k == 0 ? min.x : k == 1 ? min.y : min.z;
        float& hi = k == 0 ? max.x : k == 1 ? max.y : max.z;
        if (IsEqualTol(lo, hi)) lo -= 500, hi += 500;
      }
    }
    m_lights = GLViewDefaultLights(min, max);
    m_screens->Layout(rect, min, max);
    m_screens->UpdateProjection(m_buffers.get(), TRUE);
    POINT32 margin = {10, 10};
    m_screens->ZoomAll(m_buffers.get(), &margin);
  }

  void SetRenderMode(int mode) {
    for (int i = 0; i < m_screens->GetCount(); ++i) m_screens->GetScreen(i)->SetRenderMode(mode);
  }

  // Starts a frame; an inline one (not threaded, or a draft) is presented
  // before this returns, a threaded one once its completion is dispatched.
  BOOL Draw(bool threaded = false, bool draft = false) {
    m_drafting = draft;
    tagDRAWTHREAD_PARAMS p;
    p.view = this;
    p.dc = &m_windowDC;
    p.useThread = threaded && !draft;
    p.draft = draft;
    p.blend = m_engine.GetBlend();
    p.buffers = m_buffers.get();
    p.screens = m_screens.get();
    p.lights = &m_lights;
    GetBackColors(p.backTop, p.backBottom);
    m_thread.SetParams(p);
    if (!draft) m_screens->UpdateProjection(m_buffers.get(), m_buffers->TransformChanged());
    return m_engine.StartDraw(&m_thread);
  }

  void SetBackColors(COLORREF top, COLORREF bottom) { m_top = top, m_bottom = bottom; }
  void SetMarks(BOOL on) { m_marks = on; }
  int Presented() const { return m_presented; }

  // IGLViewHost
  void GetBackColors(COLORREF& top, COLORREF& bottom) const override { top = m_top, bottom = m_bottom; }
  BOOL GetMarkParams(tagGLVIEW_MARK_PARAMS&) override { return m_marks; }
  BOOL IsDrafting() const override { return m_drafting; }
  void OnDrawComplete(BOOL completed, const tagDRAWTHREAD_PARAMS& params) override {
    if (!completed) return;
    ++m_presented;
    m_engine.Present(params.dc, this, m_buffers.get(), m_screens.get(), &m_lights, nullptr);
  }

 private:
  CRasterSurface m_picture;
  CDC m_windowDC;
  CGLViewSoftDrawEngine m_engine;
  std::unique_ptr<IGLViewVertexBufferCtrl> m_buffers;
  std::unique_ptr<IGLViewScreenCtrl> m_screens;
  CDrawThreadCtrl m_thread;
  tagGLVIEW_LIGHT_INFO m_lights;
  COLORREF m_top = 0xA0A0A0, m_bottom = 0xF0F0F0;
  BOOL m_marks = TRUE;
  bool m_drafting = false;
  int m_presented = 0;
};
