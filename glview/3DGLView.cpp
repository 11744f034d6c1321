#include "glview/3DGLView.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "base/Progress.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace {

constexpr char kCaption[] = "3DGLView";

// Keeps the window painted while display work runs: shows nothing, takes
// no input.
class CPaintingSink : public CNullProgressSink {
 public:
  explicit CPaintingSink(IGLViewWindow* window) : m_window(window) {}
  void KeepAlive(bool) override { m_window->PaintPending(); }

 private:
  IGLViewWindow* m_window;
};

}  // namespace

C3DGLView::C3DGLView() : m_thread(&GLViewDrawThread()) {}

C3DGLView::~C3DGLView() {
  // A frame must not outlive what it reads, nor its completion the view.
  m_thread->Stop();
  MakeCurrent();
  m_device.reset();
  if (m_window != nullptr) m_window->OnViewGone();
}

// ---- The window's life ----------------------------------------------------------------

int C3DGLView::OnCreate(IGLViewWindow* window, BOOL openGLReady) {
  m_window = window;
  m_openGLReady = openGLReady;
  SIZE32 page;
  if (window != nullptr && window->GetPrinterPageTwips(page)) {
    m_printRect.right = page.cx;
    m_printRect.bottom = page.cy;
  }
  SyncPicture();
  return 0;
}

void C3DGLView::OnOpenGLReady() {
  if (m_openGLReady) return;
  m_openGLReady = TRUE;
  // The view drew with the software engine for want of a context.
  if (m_device && m_device->GetDrawEngineType() != GetEffectiveEngineType()) OnUpdate(nullptr, GLVH_ENGINE_CHANGED, nullptr);
}

void C3DGLView::OnDestroy() {
  m_thread->Stop();
  if (m_window != nullptr && m_mouseTracking) m_window->KillTimer(GLVIEW_LEAVE_TIMER_ID);
  m_mouseTracking = FALSE;
  m_leaveTimerResting = FALSE;
  MakeCurrent();
  m_device.reset();
  m_window = nullptr;
  m_openGLReady = FALSE;
}

void C3DGLView::OnSize(UINT type, int cx, int cy) {
  SyncPicture();
  if (type == SIZE_MINIMIZED || cx <= 0 || cy <= 0) return;
  // The print area keeps its width and takes the window's shape.
  const int64_t width = int64_t{m_printRect.right} - m_printRect.left;
  const double height = static_cast<double>(width) * cy / cx;
  m_printRect.bottom = static_cast<int32_t>(m_printRect.top + std::floor(height + 0.5));
}

void C3DGLView::SyncPicture() {
  if (m_window == nullptr) return;
  const SIZE32 size = m_window->GetClientSize();
  const int w = std::max(0, size.cx), h = std::max(0, size.cy);
  const int dpi = m_window->GetPixelsPerInch();
  if (m_picture.GetWidth() != w || m_picture.GetHeight() != h || m_picture.GetDpiX() != dpi) {
    if (!m_picture.Create(w, h, dpi, dpi)) m_picture.Create(0, 0, dpi, dpi);
  }
  m_clientDC.AttachSurface(&m_picture);
  m_feedbackDC.AttachSurface(&m_picture);
}

RECT32 C3DGLView::ClientRect() const {
  const SIZE32 size = m_window != nullptr ? m_window->GetClientSize() : SIZE32{};
  return {0, 0, size.cx - 1, size.cy - 1};
}

void C3DGLView::MakeCurrent() {
  if (m_window != nullptr && m_openGLReady) m_window->MakeCurrent();
}

BOOL C3DGLView::RenewDrawingContext() {
  if (!m_device || m_window == nullptr || !m_openGLReady || m_device->GetDrawEngineType() != GLVE_OPENGL) return FALSE;
  m_thread->Stop();
  MakeCurrent();
  // What the engine made goes while its context is current: the software
  // engine in its place holds nothing of GL.
  const BOOL renewed = m_device->SelectDrawEngine(GLVE_SOFTWARE, &m_clientDC) && m_window->RenewContext();
  if (!SelectWindowEngine(GetEffectiveEngineType())) {
    FailUpdate(IDS_CANNOT_SELECT_ENGINE);
    return FALSE;
  }
  m_dirty = TRUE;
  Repaint();
  return renewed;
}

void C3DGLView::Repaint() {
  m_presentDue = TRUE;
  if (m_window != nullptr) m_window->Invalidate();
}

void C3DGLView::KeepingPainted(const std::function<void()>& work) {
  if (m_window == nullptr || CProgress::Running() != nullptr) {
    work();
    return;
  }
  CPaintingSink sink(m_window);
  CProgress painted(&sink);
  painted.Begin(std::string(), 0, 1, 1, 1, FALSE);
  work();
}

int C3DGLView::GetEffectiveEngineType() {
  int type = GLVE_SOFTWARE;
  GetDrawEngineType(type);
  // Without a usable GL context the window would stay blank: draw in
  // software until the context comes.
  if (type == GLVE_OPENGL && !m_openGLReady) type = GLVE_SOFTWARE;
  return type;
}

// ---- Painting ----------------------------------------------------------------------------

void C3DGLView::OnPaint() {
  if (m_window == nullptr) return;
  SyncPicture();
  OnDraw(&m_clientDC);
}

RECT32 C3DGLView::TargetRect(CDC* dc) const {
  if (!dc->IsPrinting()) return ClientRect();
  const int64_t dx = dc->GetDeviceCaps(LOGPIXELSX), dy = dc->GetDeviceCaps(LOGPIXELSY);
  return {static_cast<int32_t>(m_printRect.left * dx / 1440), static_cast<int32_t>(m_printRect.top * dy / 1440),
          static_cast<int32_t>(m_printRect.right * dx / 1440), static_cast<int32_t>(m_printRect.bottom * dy / 1440)};
}

BOOL C3DGLView::IsInlineFrameDue() {
  if (!m_device || m_window == nullptr || m_printing || m_inFrame || g_bInProgress > 0 || !IsDrawEnabled()) return FALSE;
  if (m_device->GetDrawEngineType() != GLVE_OPENGL) return FALSE;
  const RECT32* viewport = m_device->GetViewportRect();
  return m_dirty || viewport == nullptr || !(*viewport == ClientRect());
}

void C3DGLView::OnDraw(CDC* dc) {
  if (!m_device || dc == nullptr) return;
  const BOOL printing = dc->IsPrinting();
  // The screen waits while pages are drawn with the software engine.
  if (!printing && m_printing) return;
  const RECT32 target = TargetRect(dc);
  // While an operation runs under a progress, the model and the buffers
  // may be half made: a repaint shows the last picture as it was, and a
  // frame waits for the operation's end. So does a repaint while a frame
  // is drawn on this thread.
  if (!printing && m_window != nullptr && (m_inFrame || (g_bInProgress > 0 && !m_picture.IsEmpty()))) {
    if (m_picture.IsEmpty()) return;
    MakeCurrent();
    m_window->ShowPicture(m_picture);
    return;
  }
  const RECT32* viewport = m_device->GetViewportRect();
  if (viewport == nullptr || !(*viewport == target)) {
    m_device->SetViewport(target);
    m_dirty = TRUE;
  }
  MakeCurrent();
  if (m_dirty && IsDrawEnabled()) {
    m_dirty = FALSE;
    DrawFrame(dc);
  } else if (m_presentEnabled) {
    // Nothing shown changed since the last present (a window over this
    // one went, the toolkit laid the window out again): the picture is
    // shown as it is, without the marks of a large selection drawn again.
    if (!printing && !m_presentDue && dc == &m_clientDC && !m_picture.IsEmpty() && m_window != nullptr) {
      m_window->ShowPicture(m_picture);
      return;
    }
    m_presentDue = FALSE;
    // The OpenGL engine draws its scene again when the window's size
    // changed: that may run out of memory too. Told once for the frame.
    try {
      m_device->Present(dc, this, nullptr);
    } catch (const std::bad_alloc&) {
      PresentFailed(dc);
      return;
    } catch (const CMemoryException&) {
      PresentFailed(dc);
      return;
    }
    if (dc == &m_clientDC && m_device->GetDrawEngineType() != GLVE_OPENGL && m_window != nullptr) {
      DrawOverPicture(&m_feedbackDC);
      m_window->ShowPicture(m_picture);
    }
  }
}

void C3DGLView::PresentFailed(CDC* dc) {
  // The next repaint tries again.
  m_presentDue = TRUE;
  if (m_drawFailed) return;
  tagDRAWTHREAD_PARAMS p;
  p.view = this;
  p.dc = dc;
  p.printing = dc->IsPrinting();
  OnDrawFailed(p);
}

void C3DGLView::DrawFrame(CDC* dc) {
  tagDRAWTHREAD_PARAMS p;
  GetBackColors(p.backTop, p.backBottom);
  const int type = m_device->GetDrawEngineType();
  p.view = this;
  p.dc = dc;
  p.printing = dc->IsPrinting();
  p.draft = m_draft;
  p.useThread = type == GLVE_SOFTWARE && !p.printing && !m_draft;
  p.blend = m_device->GetBlend();
  p.buffers = m_device->GetVertexBufferCtrl();
  p.screens = m_device->GetScreenCtrl();
  p.lights = m_device->GetLightInfo();
  m_drawing = TRUE;
  m_drawFailed = FALSE;
  m_thread->SetParams(p);
  if (p.useThread && m_window != nullptr) m_window->UpdateCursor();
  BOOL drawn = FALSE;
  auto draw = [&] {
    try {
      drawn = m_device->Draw(m_thread);
    } catch (const std::bad_alloc&) {
      OnDrawFailed(p);
    } catch (const CMemoryException&) {
      OnDrawFailed(p);
    }
  };
  if (p.useThread || p.printing) {
    draw();
  } else {
    // Drawn here to its end: the window is painted between its pieces.
    struct tagIN_FRAME {
      BOOL& on;
      ~tagIN_FRAME() { on = FALSE; }
    } inFrame{m_inFrame};
    m_inFrame = TRUE;
    KeepingPainted(draw);
  }
  // A page is drawn inline: not drawn is not printed, for whatever reason.
  if (p.printing && !drawn) m_drawFailed = TRUE;
}

void C3DGLView::OnDrawFailed(const tagDRAWTHREAD_PARAMS& params) {
  m_drawing = FALSE;
  m_drawFailed = TRUE;
  if (m_window != nullptr) m_window->UpdateCursor();
  if (params.printing) {
    m_dirty = TRUE;
    return;
  }
  // Told after the paint that failed, and once for failures in a row
  // while the message is still on its way or up.
  if (m_failureTold) return;
  m_failureTold = true;
  auto tell = [this] {
    GetMessageSink().Show(LoadString(IDS_DRAW_NO_MEMORY), kCaption, MB_OK | MB_ICONERROR);
    m_failureTold = false;
  };
  if (m_window != nullptr) {
    m_window->PostTask(tell);
  } else {
    tell();
  }
}

void C3DGLView::OnDrawComplete(BOOL completed, const tagDRAWTHREAD_PARAMS& params) {
  if (completed && m_device) {
    if (params.printing) {
      m_device->Present(params.dc, this, nullptr);
    } else {
      SyncPicture();
      MakeCurrent();
      m_presentDue = FALSE;
      m_device->Present(&m_clientDC, this, nullptr);
      if (m_device->GetDrawEngineType() != GLVE_OPENGL && m_window != nullptr) {
        DrawOverPicture(&m_feedbackDC);
        m_window->ShowPicture(m_picture);
      }
    }
  }
  m_drawing = FALSE;
  if (m_window != nullptr) m_window->UpdateCursor();
}

// ---- Update hints ------------------------------------------------------------------------

void C3DGLView::SwitchDraw(BOOL on) {
  EnableDraw(on);
  m_presentEnabled = on;
}

void C3DGLView::RebuildBuffers() {
  IGLViewVertexBufferCtrl* buffers = m_device->GetVertexBufferCtrl();
  if (buffers == nullptr) return;
  buffers->RemoveBuffer(nullptr);
  CreateVertexBuffers(buffers);
}

BOOL C3DGLView::SelectWindowEngine(int type) {
  if (m_device->SelectDrawEngine(type, &m_clientDC)) return TRUE;
  if (type != GLVE_OPENGL || !m_device->SelectDrawEngine(GLVE_SOFTWARE, &m_clientDC)) return FALSE;
  TellLater(IDS_CANNOT_SELECT_ENGINE);
  return TRUE;
}

void C3DGLView::TellLater(UINT stringId) {
  auto tell = [stringId] { GetMessageSink().Show(LoadString(stringId), kCaption, MB_OK | MB_ICONERROR); };
  if (m_window != nullptr) {
    m_window->PostTask(tell);
  } else {
    tell();
  }
}

void C3DGLView::FailUpdate(UINT stringId) {
  GetMessageSink().Show(LoadString(stringId), kCaption, MB_OK | MB_ICONERROR);
  m_thread->Stop();
  MakeCurrent();
  m_device.reset();
}

void C3DGLView::OnUpdate(void* sender, uint32_t hint, void* object) {
  m_draft = (hint >> 16) != 0 ? TRUE : FALSE;
  const bool busy = !m_draft && m_window != nullptr;
  if (busy) m_window->SetBusy(TRUE);
  MakeCurrent();
  // Building the display anew takes as long as reading a large file: the
  // buffers and their compiling show one progress, so that nothing says
  // "Ready" while the screens stay blank.
  std::optional<CProgress> build;
  const uint32_t code = hint & 0xFFFF;
  struct BuildScope {
    CProgress*& slot;
    ~BuildScope() { slot = nullptr; }
  } buildScope{m_build};
  if (code == GLVH_INIT_VIEW || code == GLVH_MODEL_CHANGED) m_build = &build.emplace();
  try {
    switch (hint & 0xFFFF) {
      case GLVH_INIT_VIEW: {
        m_thread->Stop();
        SwitchDraw(FALSE);
        if (!m_device) {
          m_device.reset(CreateDevice());
          if (auto* base = dynamic_cast<CGLViewBaseDevice*>(m_device.get())) base->SetDrawThread(m_thread);
          if (!m_device || !m_device->Initialize(this, &m_clientDC)) {
            FailUpdate(IDS_CANNOT_INIT_DEVICE);
            break;
          }
          if (!SelectWindowEngine(GetEffectiveEngineType())) {
            FailUpdate(IDS_CANNOT_SELECT_ENGINE);
            break;
          }
        }
        RebuildBuffers();
        KeepingPainted([this] { m_device->Compile(); });
        m_device->Resize(ClientRect());
        SwitchDraw(TRUE);
        ResetView();
        m_dirty = TRUE;
        Repaint();
        break;
      }
      case GLVH_MODEL_CHANGED:
        if (m_device) {
          m_thread->Stop();
          SwitchDraw(FALSE);
          RebuildBuffers();
          SwitchDraw(TRUE);
        }
        [[fallthrough]];
      case GLVH_ENGINE_CHANGED:
        if (m_device) {
          SwitchDraw(FALSE);
          const int type = GetEffectiveEngineType();
          if (m_device->GetDrawEngineType() != type) {
            m_thread->Stop();
            if (!SelectWindowEngine(type)) {
              FailUpdate(IDS_CANNOT_SELECT_ENGINE);
              break;
            }
          }
          SwitchDraw(TRUE);
        }
        [[fallthrough]];
      case GLVH_RECOMPILE:
        if (m_device) {
          SwitchDraw(FALSE);
          KeepingPainted([this] { m_device->Compile(); });
          SwitchDraw(TRUE);
        }
        m_dirty = TRUE;
        Repaint();
        break;
      case GLVH_REDRAW:
        m_dirty = TRUE;
        Repaint();
        break;
      case GLVH_OVERLAY:
        Repaint();
        break;
      default:
        break;
    }
  } catch (const CException& e) {
    e.ReportError();
  }
  if (busy) m_window->SetBusy(FALSE);
}

void C3DGLView::OnInitialUpdate() {
  m_mouseHandled = TRUE;
  OnUpdate(nullptr, GLVH_INIT_VIEW, nullptr);
}

void C3DGLView::UpdateAllViews(uint32_t hint) { OnUpdate(nullptr, hint, nullptr); }

// ---- The view's own operations -------------------------------------------------------------

void C3DGLView::GetBackColors(COLORREF& top, COLORREF& bottom) const {
  top = 0xA0A0A0;
  bottom = 0xF0F0F0;
}

void C3DGLView::GetMargin(int& x, int& y) const { x = y = 10; }

BOOL C3DGLView::GetMarkParams(tagGLVIEW_MARK_PARAMS&) { return TRUE; }

void C3DGLView::DrawOverlay(IGLViewDrawEngine2D*) {}

IGLViewDevice* C3DGLView::CreateDevice() { return new CGLViewDevice; }

void C3DGLView::ResetView() {
  if (m_device) m_device->ZoomAll(nullptr);
}

void C3DGLView::CreateVertexBuffers(IGLViewVertexBufferCtrl*) {}

void C3DGLView::GetDrawEngineType(int&) {}

// ---- Cursor and mouse ---------------------------------------------------------------------

BOOL C3DGLView::OnSetCursor(const POINT32& point) {
  if (!m_device) return FALSE;
  if (m_device->GetScreenCtrl() != nullptr && m_device->GetScreenCtrl()->OnSetCursor(point, this)) return TRUE;
  // A frame dropped before its end never completes: only one that can
  // still be shown keeps the busy cursor.
  if (m_drawing && m_thread->IsPending()) {
    SetCursor(GLVIEW_CURSOR_APPSTARTING);
    return TRUE;
  }
  return FALSE;
}

void C3DGLView::OnLButtonDown(UINT, const POINT32& point) {
  if (!m_device) return;
  if (!m_downPoint) m_downPoint = std::make_unique<POINT32>();
  *m_downPoint = point;
  if (m_device->GetScreenCtrl() != nullptr) m_device->GetScreenCtrl()->OnLButtonDown(point, this);
}

void C3DGLView::OnLButtonUp(UINT, const POINT32& point) {
  if (!m_device || m_device->GetScreenCtrl() == nullptr) return;
  if (m_device->GetScreenCtrl()->OnLButtonUp(point, this)) {
    UpdateAllViews(GLVH_REDRAW);
    if (m_window != nullptr) m_window->UpdateCursor();
  }
}

void C3DGLView::OnMouseMove(UINT flags, const POINT32& point) {
  m_mouseLeft = FALSE;
  m_movedSinceTick = TRUE;
  WakeLeaveTimer();
  if (!m_mouseTracking && m_window != nullptr) {
    if (m_window->SetTimer(GLVIEW_LEAVE_TIMER_ID, GLVIEW_LEAVE_TIMER_MS)) {
      m_mouseTracking = TRUE;
    } else {
      GetMessageSink().Show("TrackMouseEvent Failed", "Mouse Leave", MB_OK);
    }
  }
  if (m_device && m_device->GetScreenCtrl() != nullptr)
    m_mouseHandled = m_device->GetScreenCtrl()->OnMouseMove(point, flags, this);
}

void C3DGLView::OnTimer(int id) {
  if (id != GLVIEW_LEAVE_TIMER_ID || m_window == nullptr) return;
  if (m_window->IsCursorOverClient()) {
    // A whole period without a move: the pointer rests, and the timer with
    // it, so that an idle editor does no work.
    if (!m_movedSinceTick) {
      m_window->KillTimer(GLVIEW_LEAVE_TIMER_ID);
      m_leaveTimerResting = TRUE;
    }
    m_movedSinceTick = FALSE;
    return;
  }
  m_window->KillTimer(GLVIEW_LEAVE_TIMER_ID);
  m_window->PostTask([this] { OnMouseLeave(); });
}

void C3DGLView::WakeLeaveTimer() {
  if (!m_mouseTracking || !m_leaveTimerResting || m_window == nullptr) return;
  m_leaveTimerResting = FALSE;
  if (!m_window->SetTimer(GLVIEW_LEAVE_TIMER_ID, GLVIEW_LEAVE_TIMER_MS)) {
    m_mouseTracking = FALSE;
    GetMessageSink().Show("TrackMouseEvent Failed", "Mouse Leave", MB_OK);
  }
}

void C3DGLView::OnMouseLeave() {
  m_mouseTracking = FALSE;
  m_leaveTimerResting = FALSE;
  m_mouseLeft = TRUE;
}

POINT32* C3DGLView::GetSecondPoint() {
  if (!m_secondPoint) m_secondPoint = std::make_unique<POINT32>();
  return m_secondPoint.get();
}

void C3DGLView::CaptureMouse() {
  if (m_window != nullptr) m_window->CaptureMouse();
}

void C3DGLView::ReleaseMouse() {
  if (m_window != nullptr) m_window->ReleaseMouse();
}

void C3DGLView::SetCursor(int cursorId) {
  if (m_window != nullptr) m_window->SetCursor(cursorId);
}

CDC* C3DGLView::GetFeedbackDC() {
  if (m_window == nullptr) return nullptr;
  SyncPicture();
  return &m_feedbackDC;
}

void C3DGLView::ReleaseFeedbackDC(CDC*) {
  if (m_window == nullptr) return;
  MakeCurrent();
  m_window->ShowPicture(m_picture);
}

void C3DGLView::SwapBuffers() {
  if (m_window == nullptr) return;
  // The OpenGL engine has put the finished frame into the picture; marks
  // drawn over it there are shown with it, in place of the plain frame.
  if (DrawOverPicture(&m_feedbackDC)) {
    m_window->ShowPicture(m_picture);
  } else {
    m_window->SwapBuffers();
  }
}

// ---- Printing ----------------------------------------------------------------------------

void C3DGLView::OnBeginPrinting(CDC* dc) {
  MakeCurrent();
  if (m_device) m_device->SelectDrawEngine(GLVE_SOFTWARE, dc);
  m_dirty = TRUE;
  m_printing = TRUE;
}

void C3DGLView::OnEndPrinting(CDC*) {
  MakeCurrent();
  // The engine of the pages is gone whatever happens. Without even the
  // software engine the window draws nothing, but keeps its device (and
  // the buffers the document's objects point at) until an engine can be
  // had.
  if (m_device && !SelectWindowEngine(GetEffectiveEngineType())) TellLater(IDS_CANNOT_SELECT_ENGINE);
  m_dirty = TRUE;
  m_printing = FALSE;
  Repaint();
}
