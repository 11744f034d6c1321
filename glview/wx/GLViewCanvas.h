#pragma once
// The toolkit's side of a 3D view: a GL canvas that is the window of a
// C3DGLView. It chooses the pixel format (falling back to what the display
// offers), owns the GL context and makes it current once the window is
// shown, and turns the toolkit's paint, size, mouse, key, cursor and timer
// events into the view's handlers. Frames of the drawing thread come back
// through the application's event queue.
//
// The view must outlive the canvas, or say it goes first with DetachView.
// A canvas that is itself the view (a derived class that is also the
// C3DGLView) is made without one and attaches itself once it is whole.

#include <wx/glcanvas.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <functional>
#include <map>

#include <memory>

#include "glview/3DGLView.h"

// A picture of the raster layer as the toolkit's image (RGB).
wxImage GLViewPictureImage(const CRasterSurface& picture);

class CGLViewCanvas : public wxGLCanvas {
 public:
  CGLViewCanvas(wxWindow* parent, C3DGLView* view, wxWindowID id = wxID_ANY,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
  ~CGLViewCanvas() override;

  C3DGLView* GetView() const { return m_view; }
  // Gives a canvas made without a view its view: the view's window is
  // created now (and told at once when the context is already usable).
  void AttachView(C3DGLView* view);
  // The view is being destroyed before the window: no handler of it is
  // called from now on.
  void DetachView();
  // The pixel format in use: depth bits, and whether it is double-buffered.
  int GetDepthBits() const { return m_depthBits; }
  bool IsDoubleBuffered() const { return m_doubleBuffered; }
  bool HasContext() const { return m_context != nullptr; }
  const wxGLContext* GetContext() const { return m_context.get(); }
  // The context is current and the view knows OpenGL is ready.
  bool IsOpenGLReady() const { return m_current; }
  // The window as the view sees it.
  IGLViewWindow* GetViewWindow() { return &m_port; }

  // Makes the drawing thread's completions run on the application's event
  // loop (done by every canvas for its view's controller).
  static void InstallCompletionPoster(CDrawThreadCtrl& thread);

 protected:
  // The toolkit's cursor for a cursor id of the view (GLVIEW_CURSOR_...);
  // the null cursor for 0 and unknown ids. A derived canvas adds its own.
  virtual wxCursor CursorFor(int cursorId) const;

 private:
  struct Format {
    wxGLAttributes attributes;
    int depthBits = 0;
    bool doubleBuffered = true;
  };
  // The window as the view sees it, kept apart from the toolkit's own
  // operations of the same names.
  class Port : public IGLViewWindow {
   public:
    explicit Port(CGLViewCanvas* canvas) : m_canvas(canvas) {}
    SIZE32 GetClientSize() const override;
    int GetPixelsPerInch() const override;
    void Invalidate() override;
    BOOL MakeCurrent() override;
    void SwapBuffers() override;
    void ShowPicture(const CRasterSurface& picture) override;
    void PostTask(std::function<void()> task) override;
    BOOL SetTimer(int id, int milliseconds) override;
    void KillTimer(int id) override;
    BOOL IsCursorOverClient() const override;
    void SetCursor(int cursorId) override;
    void UpdateCursor() override;
    void PaintPending() override;
    void SetBusy(BOOL busy) override;
    void CaptureMouse() override;
    void ReleaseMouse() override;
    BOOL GetPrinterPageTwips(SIZE32& page) const override;
    void OnViewGone() override;
    BOOL RenewContext() override;

   private:
    CGLViewCanvas* m_canvas;
  };

  CGLViewCanvas(wxWindow* parent, C3DGLView* view, Format format, wxWindowID id, const wxPoint& pos,
                const wxSize& size, long style);
  static Format ChooseFormat();

  void OnPaintEvent(wxPaintEvent& event);
  void OnSizeEvent(wxSizeEvent& event);
  void OnEraseBackground(wxEraseEvent&) {}
  void OnMouseEvent(wxMouseEvent& event);
  void OnKeyEvent(wxKeyEvent& event);
  void OnSetCursorEvent(wxSetCursorEvent& event);
  void OnTimerEvent(wxTimerEvent& event);
  void OnDestroyEvent(wxWindowDestroyEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent&) {}
  // Makes the context current when the window can take it; tells the view
  // the first time it succeeds.
  bool TryMakeCurrent();
  // Copies the picture to the window through GL (context current).
  void DrawPictureGL(const CRasterSurface& picture);
  // Copies the picture to the window with the toolkit (no GL).
  void PaintPicture(wxDC& dc, const CRasterSurface& picture);
  // Draws the view's frame just after the paint that asked for it.
  void QueueFrame();

  C3DGLView* m_view;
  Port m_port{this};
  std::unique_ptr<wxGLContext> m_context;
  bool m_current = false;
  int m_depthBits = 0;
  bool m_doubleBuffered = true;
  std::map<int, std::unique_ptr<wxTimer>> m_timers;
  wxDC* m_paintDC = nullptr;  // while a paint event is handled
  int m_shown = 0;  // pictures shown or frames swapped (paints check it)
  bool m_frameQueued = false;  // a frame waits to be drawn after a paint
  std::shared_ptr<bool> m_alive;  // tasks posted to the event loop check it
};
