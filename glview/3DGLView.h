#pragma once
// The base 3D view: hosts the rendering library in a window. It owns the
// drawing device, turns the document's update hints into device work,
// draws frames through the drawing thread, presents them, passes mouse
// input to the screen controller (splitters, screen activation), notices
// the cursor leaving the window, and prints through the software engine.
// The editor's view derives from it and overrides its own virtual
// operations to supply the device, the buffers, colours and overlays.
//
// The view itself knows no toolkit: its window (a GL canvas of the
// toolkit, or a test's stand-in) is reached through IGLViewWindow, and the
// window calls the On... handlers below. Everything runs on the
// user-interface thread; a software frame's completion is queued back to
// it by the drawing thread.
//
// What the window shows is kept as a picture of our own: software frames
// are presented into it, OpenGL frames are read back into it before the
// buffers are swapped. Self-undoing feedback (rubber bands, splitter
// lines) is drawn on that picture through GetFeedbackDC and shown again,
// for both engines.

#include <functional>
#include <memory>

#include "glview/Device.h"

class CProgress;
#include "glview/ViewHost.h"
#include "platform/raster/DC.h"

// Key and button state passed with mouse messages.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

// The update hints the view acts on (the document's codes); the high
// word flags a draft (drawing during a drag).
enum : uint32_t {
  GLVH_INIT_VIEW = 0,
  GLVH_MODEL_CHANGED = 1,
  GLVH_ENGINE_CHANGED = 2,
  GLVH_RECOMPILE = 3,
  GLVH_REDRAW = 4,
  GLVH_OVERLAY = 5,
};
constexpr uint32_t GLVH_DRAFT = 0x10000;

// Size kinds of OnSize.
constexpr UINT SIZE_RESTORED = 0;
constexpr UINT SIZE_MINIMIZED = 1;

// The timer that watches for the cursor leaving the window.
constexpr int GLVIEW_LEAVE_TIMER_ID = 2;
constexpr int GLVIEW_LEAVE_TIMER_MS = 100;

// What the view asks of its window. Implemented by the toolkit's GL
// canvas; tests implement it over an off-screen GL context.
class IGLViewWindow {
 public:
  virtual ~IGLViewWindow() = default;

  // Size of the client area in pixels.
  virtual SIZE32 GetClientSize() const = 0;
  // Pixels per inch of the display.
  virtual int GetPixelsPerInch() const { return 96; }
  // Asks for a repaint; the background is never erased first.
  virtual void Invalidate() = 0;
  // Makes the window's GL context current on this thread; FALSE when the
  // window has no usable context.
  virtual BOOL MakeCurrent() = 0;
  // Shows the GL frame just drawn.
  virtual void SwapBuffers() = 0;
  // Shows the picture now: through GL when the context is usable, else by
  // a repaint that copies it.
  virtual void ShowPicture(const CRasterSurface& picture) = 0;
  // Runs a task later on the user-interface thread, unless the window is
  // gone by then.
  virtual void PostTask(std::function<void()> task) = 0;
  // A window timer that calls C3DGLView::OnTimer(id); FALSE when it cannot
  // be started.
  virtual BOOL SetTimer(int id, int milliseconds) = 0;
  virtual void KillTimer(int id) = 0;
  // The cursor is over the client area and the window under it is this
  // one.
  virtual BOOL IsCursorOverClient() const = 0;
  // GLVIEW_CURSOR_... ids; 0 is the window's default cursor.
  virtual void SetCursor(int cursorId) = 0;
  // Asks the window to choose its cursor again (C3DGLView::OnSetCursor).
  virtual void UpdateCursor() {}
  // Paints what waits to be painted, of this window and the others, and
  // nothing else (no input, no timers): the view keeps them painted while
  // long display work runs on this thread.
  virtual void PaintPending() {}
  // The busy cursor on or off (an update hint at work).
  virtual void SetBusy(BOOL busy) {}
  virtual void CaptureMouse() = 0;
  virtual void ReleaseMouse() = 0;
  // The default printer's page in twips; FALSE without a printer.
  virtual BOOL GetPrinterPageTwips(SIZE32& page) const { return FALSE; }
  // The view is being destroyed: the window must not call it again.
  virtual void OnViewGone() {}
  // Lets the window's GL context go and makes a new one current in its
  // place: what the driver keeps for a context goes back with the old
  // one. The view has deleted what it made in the old context. FALSE when
  // no new one could be had: the old one stays current.
  virtual BOOL RenewContext() { return FALSE; }
};

class C3DGLView : public IGLViewHost {
 public:
  C3DGLView();
  ~C3DGLView() override;
  C3DGLView(const C3DGLView&) = delete;
  C3DGLView& operator=(const C3DGLView&) = delete;

  // ---- The window's life and messages ----
  // The window exists; `openGLReady` when its GL context was created and
  // made current. Returns 0 (also when OpenGL could not be set up).
  virtual int OnCreate(IGLViewWindow* window, BOOL openGLReady);
  // The window's GL context became usable after creation (it can be made
  // current only once the window is shown). A view that fell back to the
  // software engine for want of it switches to the engine it asks for.
  virtual void OnOpenGLReady();
  // Stops the drawing thread, deletes the device; the window goes.
  virtual void OnDestroy();
  virtual void OnSize(UINT type, int cx, int cy);
  // The window's paint: renders or presents on the window's picture.
  virtual void OnPaint();
  virtual void OnDraw(CDC* dc);
  // One update hint: low word the code (0 init, 1 model changed, 2 engine
  // changed, 3 recompile, 4 redraw, 5 overlay), high word the draft flag.
  virtual void OnUpdate(void* sender, uint32_t hint, void* object);
  virtual void OnInitialUpdate();
  // TRUE when the view chose the cursor (through the window's SetCursor).
  virtual BOOL OnSetCursor(const POINT32& point);
  virtual void OnLButtonDown(UINT flags, const POINT32& point);
  virtual void OnLButtonUp(UINT flags, const POINT32& point);
  virtual void OnMouseMove(UINT flags, const POINT32& point);
  virtual void OnLButtonDblClk(UINT flags, const POINT32& point) {}
  virtual void OnRButtonDown(UINT flags, const POINT32& point) {}
  virtual void OnRButtonUp(UINT flags, const POINT32& point) {}
  virtual void OnMButtonDown(UINT flags, const POINT32& point) {}
  virtual void OnMButtonUp(UINT flags, const POINT32& point) {}
  // Wheel turned by `delta` (120 per notch); TRUE when taken.
  virtual BOOL OnMouseWheel(UINT flags, int delta, const POINT32& point) { return FALSE; }
  // Classic virtual-key codes.
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags) {}
  virtual void OnKeyUp(UINT key, UINT repeat, UINT flags) {}
  virtual void OnMouseLeave();
  // The window saw the pointer leave, a button or the wheel: the leave
  // timer, resting while the pointer rests inside, looks again.
  void WakeLeaveTimer();
  // The window timer `id` fired.
  virtual void OnTimer(int id);
  // Printing: the software engine draws the pages on `dc`. When the
  // view's own engine cannot be had again at the end, the window draws with
  // the software engine (as after an engine change that fails) and the
  // user is told.
  virtual void OnBeginPrinting(CDC* dc);
  virtual void OnEndPrinting(CDC* dc);

  // ---- The view's own operations ----
  virtual BOOL IsDrawEnabled() const { return m_drawEnabled; }
  virtual void EnableDraw(BOOL enable) { m_drawEnabled = enable; }
  void GetBackColors(COLORREF& top, COLORREF& bottom) const override;
  void GetMargin(int& x, int& y) const override;
  BOOL GetMarkParams(tagGLVIEW_MARK_PARAMS& params) override;
  void DrawOverlay(IGLViewDrawEngine2D* engine2D) override;
  // A single-screen device.
  virtual IGLViewDevice* CreateDevice();
  // Fits the scene into every screen.
  virtual void ResetView();
  virtual void CreateVertexBuffers(IGLViewVertexBufferCtrl* buffers);
  // Leaves `type` as the caller set it (callers pass GLVE_SOFTWARE).
  virtual void GetDrawEngineType(int& type);
  void OnDrawComplete(BOOL completed, const tagDRAWTHREAD_PARAMS& params) override;
  // The frame could not be drawn for lack of memory. On the window: the
  // last picture stays, the user is told once the paint is over, and the
  // view draws again at the next change. A page is left to its printout
  // (HasDrawFailed) and drawn afresh at the next try.
  void OnDrawFailed(const tagDRAWTHREAD_PARAMS& params) override;
  // Sends a hint to every view of the document (default: this one).
  virtual void UpdateAllViews(uint32_t hint);
  // Marks the window keeps on its picture: drawn over every frame presented
  // in the window, after the frame's overlays and before the picture is
  // shown, with mixes that undo themselves, so that feedback drawn later on
  // the same picture can move them. TRUE when it drew.
  virtual BOOL DrawOverPicture(CDC* dc) { return FALSE; }

  // ---- IGLViewHost ----
  BOOL IsDrafting() const override { return m_draft; }
  void CaptureMouse() override;
  void ReleaseMouse() override;
  void SetCursor(int cursorId) override;
  CDC* GetFeedbackDC() override;
  void ReleaseFeedbackDC(CDC* dc) override;
  CDC* GetReferenceDC() override { return &m_clientDC; }
  void SwapBuffers() override;

  // ---- State ----
  IGLViewDevice* GetDevice() const { return m_device.get(); }
  IGLViewWindow* GetWindow() const { return m_window; }
  BOOL IsOpenGLReady() const { return m_openGLReady; }
  BOOL IsDirty() const { return m_dirty; }
  void SetDirty() { m_dirty = TRUE; }
  BOOL IsPresentEnabled() const { return m_presentEnabled; }
  BOOL IsDrawing() const { return m_drawing; }
  BOOL IsPrinting() const { return m_printing; }
  // The last frame started (on the window or a page) could not be drawn.
  BOOL HasDrawFailed() const { return m_drawFailed; }
  // The next paint of the window draws a frame on this thread (with the
  // OpenGL engine), which takes as long as the scene needs. A toolkit that
  // paints nothing else while one paint runs draws it after the paint.
  BOOL IsInlineFrameDue();
  // A frame is being drawn on this thread: a paint meanwhile shows the
  // last picture.
  BOOL IsInFrame() const { return m_inFrame; }
  BOOL IsMouseTracking() const { return m_mouseTracking; }
  BOOL IsMouseLeft() const { return m_mouseLeft; }
  BOOL IsMouseHandled() const { return m_mouseHandled; }
  // Print area in twips (left, top, right, bottom).
  const RECT32& GetPrintRect() const { return m_printRect; }
  void SetPrintRect(const RECT32& rect) { m_printRect = rect; }
  // The last left-button-down point; NULL before the first press.
  const POINT32* GetLButtonDownPoint() const { return m_downPoint.get(); }
  // A second point for the derived view's drags, allocated on first use.
  POINT32* GetSecondPoint();
  // What the window shows.
  const CRasterSurface& GetPicture() const { return m_picture; }
  // The engine the view draws with: the one it asks for, or the software
  // engine while OpenGL is not ready.
  int GetEffectiveEngineType();
  // The drawing thread used (the process's own unless set before the
  // first update).
  CDrawThreadCtrl& GetDrawThread() const { return *m_thread; }
  void SetDrawThread(CDrawThreadCtrl* thread) { m_thread = thread; }

 protected:
  // Drawing and presenting on or off together.
  void SwitchDraw(BOOL on);
  // Deletes the buffers and lets CreateVertexBuffers build them again.
  void RebuildBuffers();
  // While the display is built anew (the buffers, then their compiling):
  // the progress that shows it, for CreateVertexBuffers to begin when it
  // has something to build; nullptr otherwise.
  CProgress* GetBuildProgress() const { return m_build; }
  // Starts a frame on the device with the view's parameters.
  void DrawFrame(CDC* dc);
  // Showing the last frame ran out of memory: told unless the frame itself
  // failed (and was told) already.
  void PresentFailed(CDC* dc);
  // The client rectangle, right and bottom inclusive.
  RECT32 ClientRect() const;
  // Shows a failure of the update, deletes the device.
  void FailUpdate(UINT stringId);
  // Selects the engine `type` on the window; when that is the OpenGL
  // engine and it cannot be had, the software engine, which needs no
  // context, and the user is told once the update is over. FALSE when no
  // engine could be had.
  BOOL SelectWindowEngine(int type);
  // Shows the text in the view's failure box after the current message.
  void TellLater(UINT stringId);
  // The window's picture has the client size and the device context
  // draws on it.
  void SyncPicture();
  // Makes the GL context current when the view has one.
  void MakeCurrent();
  // Asks the window for a repaint that presents the picture anew: a new
  // frame when the view is dirty, else the last scene with the marks and
  // overlays as they are now. A repaint the view did not ask for (the
  // toolkit lost the window's pixels) shows the last picture as it is.
  void Repaint();
  // Draws on with a new GL context of the window: the driver's storage
  // for the old one (the scenes it queued while large models were drawn,
  // its compiled drawing code) goes back with it. What the engine made is
  // made again, so this is for a view with little or nothing to show.
  // FALSE when the view does not draw with OpenGL, or no new context
  // could be had (the view then draws on in the old one).
  BOOL RenewDrawingContext();
  // Runs display work (a compile, a frame on this thread) with the window
  // kept painted between its pieces: under a progress that shows nothing
  // and lets only painting through, where no progress runs already.
  void KeepingPainted(const std::function<void()>& work);
  // The target rectangle of a paint on `dc`.
  RECT32 TargetRect(CDC* dc) const;

 private:
  IGLViewWindow* m_window = nullptr;
  BOOL m_openGLReady = FALSE;
  BOOL m_dirty = TRUE;
  RECT32 m_printRect;
  std::unique_ptr<POINT32> m_downPoint;
  std::unique_ptr<POINT32> m_secondPoint;
  BOOL m_mouseHandled = TRUE;
  BOOL m_draft = FALSE;
  BOOL m_drawEnabled = TRUE;
  BOOL m_presentEnabled = TRUE;
  BOOL m_presentDue = TRUE;  // something shown over the scene changed since the last present
  BOOL m_drawing = FALSE;
  BOOL m_printing = FALSE;
  BOOL m_drawFailed = FALSE;
  BOOL m_inFrame = FALSE;         // a frame is drawn on this thread
  bool m_failureTold = false;     // a message about a failed frame is on its way or showing
  BOOL m_mouseTracking = FALSE;
  BOOL m_mouseLeft = FALSE;
  // The leave timer stops while the pointer rests inside the window (the
  // pointer moves, or the window is told, before it can be elsewhere).
  BOOL m_leaveTimerResting = FALSE;
  BOOL m_movedSinceTick = FALSE;
  CRasterSurface m_picture;       // what the window shows
  CDC m_clientDC;                 // the persistent client device context, on the picture
  CDC m_feedbackDC;               // the same picture, for self-undoing feedback
  std::unique_ptr<IGLViewDevice> m_device;
  CDrawThreadCtrl* m_thread;
  CProgress* m_build = nullptr;
};
