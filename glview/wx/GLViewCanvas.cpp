/*
 * Connects a C3DGLView to a GL-capable toolkit window. The constructor picks the pixel format,
 * makes the context and binds the events. Events reach the view's handlers as classic virtual-key
 * and MK_ codes. The nested Port gives the view its window: size, timers, cursor, capture, posted
 * tasks and picture display. The shared m_alive flag lets tasks queued with CallAfter notice that
 * the canvas is gone. m_shown counts pictures shown, so a paint can tell whether the view drew
 * anything. TryMakeCurrent tells the view OnOpenGLReady the first time the context becomes
 * current.
 */
#include "glview/wx/GLViewCanvas.h"

#include <wx/app.h>
#include <wx/cmndata.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/paper.h>
#include <wx/utils.h>

#include <GL/gl.h>

#include "glview/gl/OpenGLDrawEngine.h"

namespace {

// The toolkit's key codes as classic virtual-key codes.
UINT VirtualKey(int code) {
  // Letters are upper case as virtual keys: 'q' (0x71) becomes 'Q' (0x51).
  if (code >= 'a' && code <= 'z') return static_cast<UINT>(code - 'a' + 'A');
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return static_cast<UINT>(code);
  // Function keys run on from 0x70, so WXK_F3 gives 0x72.
  if (code >= WXK_F1 && code <= WXK_F24) return static_cast<UINT>(0x70 + (code - WXK_F1));
  // Keypad digits run on from 0x60, so WXK_NUMPAD5 gives 0x65.
  if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) return static_cast<UINT>(0x60 + (code - WXK_NUMPAD0));
  switch (code) {
    case WXK_BACK: return 0x08;
    case WXK_TAB: return 0x09;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return 0x0D;
    case WXK_SHIFT: return 0x10;
    case WXK_CONTROL: return 0x11;
    case WXK_ALT: return 0x12;
    case WXK_ESCAPE: return 0x1B;
    case WXK_SPACE: return 0x20;
    case WXK_PAGEUP: return 0x21;
    case WXK_PAGEDOWN: return 0x22;
    case WXK_END: return 0x23;
    case WXK_HOME: return 0x24;
    case WXK_LEFT: return 0x25;
    case WXK_UP: return 0x26;
    case WXK_RIGHT: return 0x27;
    case WXK_DOWN: return 0x28;
    case WXK_INSERT: return 0x2D;
    case WXK_DELETE: return 0x2E;
    case WXK_NUMPAD_MULTIPLY: return 0x6A;
    case WXK_NUMPAD_ADD: return 0x6B;
    case WXK_NUMPAD_SUBTRACT: return 0x6D;
    case WXK_NUMPAD_DECIMAL: return 0x6E;
    case WXK_NUMPAD_DIVIDE: return 0x6F;
    // Other codes from 1 to 255 pass through unchanged; anything else is 0, which OnKeyEvent
    // drops.
    default: return code > 0 && code < 256 ? static_cast<UINT>(code) : 0;
  }
}

// Alt is not part of the mask: only buttons, Shift and Control are.
UINT KeyFlags(const wxMouseState& state) {
  UINT flags = 0;
  if (state.LeftIsDown()) flags |= MK_LBUTTON;
  if (state.RightIsDown()) flags |= MK_RBUTTON;
  if (state.MiddleIsDown()) flags |= MK_MBUTTON;
  if (state.ShiftDown()) flags |= MK_SHIFT;
  if (state.ControlDown()) flags |= MK_CONTROL;
  return flags;
}

}  // namespace

// ---- Creation ---------------------------------------------------------------------------

CGLViewCanvas::Format CGLViewCanvas::ChooseFormat() {
  // Double-buffered RGBA with 24 colour bits and the deepest depth buffer
  // the display offers; single-buffered when nothing double-buffered is.
  struct Try {
    int depth;
    bool doubleBuffered;
  };
  // The first display-supported entry wins. A display with a 24-bit depth buffer but no 32-bit one
  // ends on the second try, {24, true}.
  for (Try t : {Try{32, true}, Try{24, true}, Try{16, true}, Try{24, false}, Try{16, false}}) {
    Format f;
    f.attributes.PlatformDefaults().RGBA().MinRGBA(8, 8, 8, 0).Depth(t.depth);
    if (t.doubleBuffered) f.attributes.DoubleBuffer();
    f.attributes.EndList();
    if (wxGLCanvas::IsDisplaySupported(f.attributes)) {
      f.depthBits = t.depth;
      f.doubleBuffered = t.doubleBuffered;
      return f;
    }
  }
  // With no match the platform defaults are used, and the Format defaults report depth 0 and
  // double buffering.
  Format f;
  f.attributes.PlatformDefaults().Defaults().EndList();
  return f;
}

CGLViewCanvas::CGLViewCanvas(wxWindow* parent, C3DGLView* view, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long style)
    : CGLViewCanvas(parent, view, ChooseFormat(), id, pos, size, style) {}

// Taking the format as an argument lets one ChooseFormat result feed both the base class and the
// depth and buffering fields.
CGLViewCanvas::CGLViewCanvas(wxWindow* parent, C3DGLView* view, Format format, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxGLCanvas(parent, format.attributes, id, pos, size, style | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_view(view),
      m_depthBits(format.depthBits),
      m_doubleBuffered(format.doubleBuffered),
      m_alive(std::make_shared<bool>(true)) {
  // Paint background style, together with the empty erase handler, keeps the toolkit from clearing
  // the window before each paint.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // A context that cannot be made leaves the view with the software engine.
  m_context = std::make_unique<wxGLContext>(this);
  // With no context, TryMakeCurrent always fails and pictures reach the window through
  // PaintPicture in paint events.
  if (!m_context->IsOK()) m_context.reset();

  Bind(wxEVT_PAINT, &CGLViewCanvas::OnPaintEvent, this);
  Bind(wxEVT_SIZE, &CGLViewCanvas::OnSizeEvent, this);
  Bind(wxEVT_ERASE_BACKGROUND, &CGLViewCanvas::OnEraseBackground, this);
  for (const wxEventTypeTag<wxMouseEvent>& type :
       {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MIDDLE_DOWN,
        wxEVT_MIDDLE_UP, wxEVT_MOTION, wxEVT_MOUSEWHEEL})
    Bind(type, &CGLViewCanvas::OnMouseEvent, this);
  Bind(wxEVT_LEAVE_WINDOW, &CGLViewCanvas::OnMouseEvent, this);
  Bind(wxEVT_KEY_DOWN, &CGLViewCanvas::OnKeyEvent, this);
  Bind(wxEVT_KEY_UP, &CGLViewCanvas::OnKeyEvent, this);
  Bind(wxEVT_SET_CURSOR, &CGLViewCanvas::OnSetCursorEvent, this);
  Bind(wxEVT_TIMER, &CGLViewCanvas::OnTimerEvent, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CGLViewCanvas::OnCaptureLost, this);
  Bind(wxEVT_DESTROY, &CGLViewCanvas::OnDestroyEvent, this);

  if (m_view != nullptr) {
    InstallCompletionPoster(m_view->GetDrawThread());
    // The context can be made current only once the window is shown.
    m_view->OnCreate(&m_port, FALSE);
  }
}

// m_alive is cleared first so that tasks already queued through CallAfter return without touching
// this object.
CGLViewCanvas::~CGLViewCanvas() {
  *m_alive = false;
  // The toolkit's window sends its destroy event from its own destructor
  // when the window is deleted without Destroy: this part is gone by then.
  Unbind(wxEVT_DESTROY, &CGLViewCanvas::OnDestroyEvent, this);
  // Timers are stopped so that none fires at a canvas being torn down.
  for (auto& t : m_timers) t.second->Stop();
  // The view is told only if OnDestroyEvent or DetachView has not already let it go.
  if (m_view != nullptr) m_view->OnDestroy();
  m_view = nullptr;
  m_context.reset();
}

// Only the canvas's own destroy event is acted on; other event objects are ignored.
void CGLViewCanvas::OnDestroyEvent(wxWindowDestroyEvent& event) {
  // While the window still exists, the view lets go of its device (and the
  // GL lists with it).
  if (event.GetEventObject() == this && m_view != nullptr) {
    *m_alive = false;
    m_view->OnDestroy();
    m_view = nullptr;
  }
  // Skipped so that other handlers of the destroy event still see it.
  event.Skip();
}

void CGLViewCanvas::DetachView() { m_view = nullptr; }

void CGLViewCanvas::AttachView(C3DGLView* view) {
  // A canvas that already has a view keeps it: DetachView must come first to replace one.
  if (m_view != nullptr || view == nullptr) return;
  m_view = view;
  InstallCompletionPoster(m_view->GetDrawThread());
  m_view->OnCreate(&m_port, FALSE);
  // TryMakeCurrent reports readiness only once, so a view attached after the context became
  // current is told here.
  if (m_current) m_view->OnOpenGLReady();
}

void CGLViewCanvas::InstallCompletionPoster(CDrawThreadCtrl& thread) {
  // The poster captures nothing of the canvas, so it stays usable however long the drawing thread
  // keeps it.
  thread.SetPoster([](std::function<void()> task) {
    // Queued from the drawing thread; the application outlives every view.
    if (wxTheApp != nullptr) wxTheApp->CallAfter(std::move(task));
  });
}

bool CGLViewCanvas::TryMakeCurrent() {
  // Fails before the window is shown or when no context could be made.
  if (!m_context || !IsShownOnScreen()) return false;
  if (!SetCurrent(*m_context)) return false;
  if (!m_current) {
    m_current = true;
    if (m_view != nullptr) m_view->OnOpenGLReady();
  }
  return true;
}

// ---- Painting ------------------------------------------------------------------------------

void CGLViewCanvas::OnPaintEvent(wxPaintEvent&) {
  // The paint DC is created on every paint, even when nothing is drawn, as the toolkit requires of
  // a paint handler.
  wxPaintDC dc(this);
  if (m_view == nullptr) return;
  TryMakeCurrent();
  // While set, Port::ShowPicture can paint through this DC when GL is unusable.
  m_paintDC = &dc;
  // Compared after the view's paint to see whether anything new reached the window.
  const int shown = m_shown;
  // A frame drawn with GL on this thread takes as long as the scene needs,
  // and while one paint runs the toolkit paints nothing else of the
  // window (its bars, the status text): the frame is drawn just after the
  // paint, which shows the last picture.
  if (m_current && m_view->IsInlineFrameDue()) {
    QueueFrame();
  } else {
    m_view->OnPaint();
  }
  // Nothing new (a frame renders on the drawing thread, or the view has no
  // device yet): the window shows the last picture.
  if (m_shown == shown && m_view != nullptr) m_port.ShowPicture(m_view->GetPicture());
  m_paintDC = nullptr;
}

void CGLViewCanvas::QueueFrame() {
  // Paints arriving before the queued frame runs share that one frame.
  if (m_frameQueued) return;
  m_frameQueued = true;
  // The task holds only a weak reference and returns once the canvas is destroyed or its flag
  // cleared.
  std::weak_ptr<bool> alive = m_alive;
  CallAfter([this, alive] {
    const std::shared_ptr<bool> a = alive.lock();
    if (!a || !*a) return;
    // Cleared before drawing, so a paint raised during the frame can queue the next one.
    m_frameQueued = false;
    if (m_view != nullptr && TryMakeCurrent()) m_view->OnPaint();
  });
}

// The m_shown count is left to the callers.
void CGLViewCanvas::DrawPictureGL(const CRasterSurface& picture) {
  GLViewDrawPicture(picture);
  if (m_doubleBuffered) {
    wxGLCanvas::SwapBuffers();
  } else {
    glFlush();
  }
}

// A COLORREF holds red in its low byte, so 0x503010 yields R 0x10, G 0x30, B 0x50. The image is
// made uncleared because every pixel is written; an empty picture gives an invalid image.
wxImage GLViewPictureImage(const CRasterSurface& picture) {
  const int w = picture.GetWidth(), h = picture.GetHeight();
  if (w <= 0 || h <= 0) return wxImage();
  wxImage image(w, h, false);
  unsigned char* rgb = image.GetData();
  for (int y = 0; y < h; ++y) {
    const COLORREF* row = picture.GetRow(y);
    for (int x = 0; x < w; ++x, rgb += 3) {
      rgb[0] = static_cast<unsigned char>(GetRValue(row[x]));
      rgb[1] = static_cast<unsigned char>(GetGValue(row[x]));
      rgb[2] = static_cast<unsigned char>(GetBValue(row[x]));
    }
  }
  return image;
}

void CGLViewCanvas::PaintPicture(wxDC& dc, const CRasterSurface& picture) {
  // An empty picture draws nothing, so no bitmap is built from an invalid image.
  if (picture.IsEmpty()) return;
  dc.DrawBitmap(wxBitmap(GLViewPictureImage(picture)), 0, 0);
}

void CGLViewCanvas::OnSizeEvent(wxSizeEvent& event) {
  // Skipped so that the GL canvas's own size handling still runs.
  event.Skip();
  if (m_view == nullptr) return;
  const wxSize size = GetClientSize();
  m_view->OnSize(SIZE_RESTORED, size.x, size.y);
  // The view is always told SIZE_RESTORED, then the whole window is repainted.
  Refresh(false);
}

// ---- Input -----------------------------------------------------------------------------

void CGLViewCanvas::OnMouseEvent(wxMouseEvent& event) {
  event.Skip();
  if (m_view == nullptr) return;
  const POINT32 p = {event.GetX(), event.GetY()};
  const UINT flags = KeyFlags(event);
  const wxEventType type = event.GetEventType();
  // Whatever may take the pointer elsewhere without a move here (a menu,
  // a window that comes up over it) ends the leave timer's rest.
  if (type != wxEVT_MOTION) m_view->WakeLeaveTimer();
  // Leaving only wakes the timer; the view has no handler for it here.
  if (type == wxEVT_LEAVE_WINDOW) return;
  // A button press takes the keyboard focus, so later key events reach this window.
  if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN) SetFocus();
  if (type == wxEVT_LEFT_DOWN) {
    m_view->OnLButtonDown(flags, p);
  } else if (type == wxEVT_LEFT_UP) {
    m_view->OnLButtonUp(flags, p);
  } else if (type == wxEVT_LEFT_DCLICK) {
    m_view->OnLButtonDblClk(flags, p);
  } else if (type == wxEVT_RIGHT_DOWN) {
    m_view->OnRButtonDown(flags, p);
  } else if (type == wxEVT_RIGHT_UP) {
    m_view->OnRButtonUp(flags, p);
  } else if (type == wxEVT_MIDDLE_DOWN) {
    m_view->OnMButtonDown(flags, p);
  } else if (type == wxEVT_MIDDLE_UP) {
    m_view->OnMButtonUp(flags, p);
  } else if (type == wxEVT_MOTION) {
    m_view->OnMouseMove(flags, p);
    m_port.UpdateCursor();
  } else if (type == wxEVT_MOUSEWHEEL) {
    // Rotation is scaled to 120 per notch: 240 over a delta of 120 stays 240, and 1 over a delta
    // of 1 becomes 120. A zero delta gives 0 rather than a division.
    const int delta = event.GetWheelDelta() > 0 ? event.GetWheelRotation() * 120 / event.GetWheelDelta() : 0;
    m_view->OnMouseWheel(flags, delta, p);
  }
}

void CGLViewCanvas::OnKeyEvent(wxKeyEvent& event) {
  event.Skip();
  if (m_view == nullptr) return;
  m_view->WakeLeaveTimer();
  const UINT key = VirtualKey(event.GetKeyCode());
  // Keys with no virtual-key code never reach the view.
  if (key == 0) return;
  UINT flags = 0;
  if (event.ShiftDown()) flags |= MK_SHIFT;
  if (event.ControlDown()) flags |= MK_CONTROL;
  if (event.GetEventType() == wxEVT_KEY_DOWN) {
    // The repeat count is always 1.
    m_view->OnKeyDown(key, 1, flags);
  } else {
    m_view->OnKeyUp(key, 1, flags);
  }
}

void CGLViewCanvas::OnSetCursorEvent(wxSetCursorEvent& event) {
  // When the view claims the cursor, the one it set through Port::SetCursor is handed to the
  // toolkit; otherwise the default handling runs.
  if (m_view != nullptr && m_view->OnSetCursor({event.GetX(), event.GetY()})) {
    event.SetCursor(GetCursor());
    return;
  }
  event.Skip();
}

wxCursor CGLViewCanvas::CursorFor(int cursorId) const {
  switch (cursorId) {
    case GLVIEW_CURSOR_ARROW: return wxCursor(wxCURSOR_ARROW);
    case GLVIEW_CURSOR_APPSTARTING: return wxCursor(wxCURSOR_ARROWWAIT);
    case GLVIEW_CURSOR_SIZEWE: return wxCursor(wxCURSOR_SIZEWE);
    case GLVIEW_CURSOR_SIZENS: return wxCursor(wxCURSOR_SIZENS);
    case GLVIEW_CURSOR_SIZEALL: return wxCursor(wxCURSOR_SIZING);
    default: return wxNullCursor;
  }
}

void CGLViewCanvas::OnTimerEvent(wxTimerEvent& event) {
  // Timer ids are those the view passed to Port::SetTimer.
  if (m_view != nullptr) m_view->OnTimer(event.GetId());
}

// ---- The window as the view sees it -----------------------------------------------------

SIZE32 CGLViewCanvas::Port::GetClientSize() const {
  // The base-class call is qualified because Port has its own GetClientSize. Negative sizes are
  // reported as 0.
  const wxSize size = m_canvas->wxWindow::GetClientSize();
  return {std::max(0, size.x), std::max(0, size.y)};
}

int CGLViewCanvas::Port::GetPixelsPerInch() const {
  const wxSize ppi = wxGetDisplayPPI();
  // Only the horizontal display resolution is used, with 96 when the display reports none.
  return ppi.x > 0 ? ppi.x : 96;
}

void CGLViewCanvas::Port::Invalidate() { m_canvas->Refresh(false); }

BOOL CGLViewCanvas::Port::MakeCurrent() { return m_canvas->TryMakeCurrent() ? TRUE : FALSE; }

void CGLViewCanvas::Port::SwapBuffers() {
  // Nothing is swapped before the context has been current.
  if (!m_canvas->m_current) return;
  if (m_canvas->m_doubleBuffered) {
    m_canvas->wxGLCanvas::SwapBuffers();
  } else {
    glFlush();
  }
  // The count tells the paint under way that a frame reached the window, so the last picture is
  // not drawn over it.
  ++m_canvas->m_shown;
}

void CGLViewCanvas::Port::ShowPicture(const CRasterSurface& picture) {
  // GL comes first, then the DC of a paint in progress; otherwise a repaint is asked for, and that
  // paint shows the picture.
  if (m_canvas->TryMakeCurrent()) {
    m_canvas->DrawPictureGL(picture);
    ++m_canvas->m_shown;
  } else if (m_canvas->m_paintDC != nullptr) {
    m_canvas->PaintPicture(*m_canvas->m_paintDC, picture);
    ++m_canvas->m_shown;
  } else {
    // Without GL a window is drawn only from its paint event.
    m_canvas->Refresh(false);
  }
}

void CGLViewCanvas::Port::PostTask(std::function<void()> task) {
  std::weak_ptr<bool> alive = m_canvas->m_alive;
  CGLViewCanvas* canvas = m_canvas;
  canvas->CallAfter([alive, canvas, task = std::move(task)] {
    const std::shared_ptr<bool> a = alive.lock();
    // Tasks are dropped once the canvas is gone or its view detached.
    if (a && *a && canvas->m_view != nullptr) task();
  });
}

BOOL CGLViewCanvas::Port::SetTimer(int id, int milliseconds) {
  // operator[] adds an entry for a new id; each id's timer is made once and restarted on later
  // calls.
  std::unique_ptr<wxTimer>& timer = m_canvas->m_timers[id];
  if (!timer) timer = std::make_unique<wxTimer>(m_canvas, id);
  return timer->Start(milliseconds) ? TRUE : FALSE;
}

void CGLViewCanvas::Port::KillTimer(int id) {
  auto it = m_canvas->m_timers.find(id);
  // Unknown ids are ignored, and a stopped timer stays in the map for reuse.
  if (it != m_canvas->m_timers.end()) it->second->Stop();
}

BOOL CGLViewCanvas::Port::IsCursorOverClient() const {
  const wxPoint screen = wxGetMousePosition();
  const wxPoint client = m_canvas->ScreenToClient(screen);
  const wxSize size = m_canvas->wxWindow::GetClientSize();
  if (client.x < 0 || client.y < 0 || client.x >= size.x || client.y >= size.y) return FALSE;
  // A point inside the client rectangle still counts as outside when another window lies over it.
  return wxFindWindowAtPoint(screen) == m_canvas ? TRUE : FALSE;
}

void CGLViewCanvas::Port::SetCursor(int cursorId) { m_canvas->wxWindow::SetCursor(m_canvas->CursorFor(cursorId)); }

void CGLViewCanvas::Port::UpdateCursor() {
  if (m_canvas->m_view == nullptr) return;
  const wxPoint p = m_canvas->ScreenToClient(wxGetMousePosition());
  // When the view sets no cursor, the window goes back to its default one.
  if (!m_canvas->m_view->OnSetCursor({p.x, p.y})) m_canvas->wxWindow::SetCursor(wxNullCursor);
}

void CGLViewCanvas::Port::PaintPending() {
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  // Nothing is yielded inside a yield already running; only UI-category events such as paints are
  // processed.
  if (loop != nullptr && !loop->IsYielding()) loop->YieldFor(wxEVT_CATEGORY_UI);
}

void CGLViewCanvas::Port::SetBusy(BOOL busy) {
  if (busy) {
    wxBeginBusyCursor();
  } else if (wxIsBusy()) {
    wxEndBusyCursor();
  }
}

void CGLViewCanvas::Port::CaptureMouse() {
  // Capture is taken only when not already held, and released only when held.
  if (!m_canvas->HasCapture()) m_canvas->wxWindow::CaptureMouse();
}

void CGLViewCanvas::Port::ReleaseMouse() {
  if (m_canvas->HasCapture()) m_canvas->wxWindow::ReleaseMouse();
}

BOOL CGLViewCanvas::Port::GetPrinterPageTwips(SIZE32& page) const {
  if (wxThePrintPaperDatabase == nullptr) return FALSE;
  // Default print data is used, not any setup the user chose.
  const wxPrintData data;
  // Print data that names no paper gets A4, as the toolkit's own preview
  // does.
  const wxPaperSize paper = data.GetPaperId() != wxPAPER_NONE ? data.GetPaperId() : wxPAPER_A4;
  const wxSize tenthsOfMm = wxThePrintPaperDatabase->GetSize(paper);
  if (tenthsOfMm.x <= 0 || tenthsOfMm.y <= 0) return FALSE;
  // Tenths of a millimetre to twips: 254 tenths make 1440 twips. A4's 2100 x 2970 gives 11905 x
  // 16837, computed in 64 bits.
  page = {static_cast<int32_t>(tenthsOfMm.x * 1440LL / 254), static_cast<int32_t>(tenthsOfMm.y * 1440LL / 254)};
  return TRUE;
}

// The view is going: no handler of it is called from now on.
void CGLViewCanvas::Port::OnViewGone() { m_canvas->m_view = nullptr; }

BOOL CGLViewCanvas::Port::RenewContext() {
  CGLViewCanvas* c = m_canvas;
  // Only a context that exists and has been current is replaced.
  if (!c->m_context || !c->m_current) return FALSE;
  // Made before the old one goes: when none can be had, the old one stays.
  auto context = std::make_unique<wxGLContext>(c);
  if (!context->IsOK() || !c->SetCurrent(*context)) {
    // The old context is made current again, so drawing continues with it.
    c->SetCurrent(*c->m_context);
    return FALSE;
  }
  // The old context is destroyed only once the new one is current.
  c->m_context = std::move(context);
  return TRUE;
}
