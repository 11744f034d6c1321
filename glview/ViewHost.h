#pragma once
// What the rendering library asks of the window that shows it: colours,
// vertex marks and overlays for a frame, the drag state, and the mouse and
// cursor for the splitters. The window's view implements it; tests use
// the defaults. It is called on the user-interface thread only.

#include "glview/DrawEngine.h"

struct tagDRAWTHREAD_PARAMS;

// Cursor ids (the classic system cursor numbers).
constexpr int GLVIEW_CURSOR_ARROW = 32512;
constexpr int GLVIEW_CURSOR_APPSTARTING = 32650;  // arrow with hourglass: a frame is drawing
constexpr int GLVIEW_CURSOR_SIZEWE = 32644;
constexpr int GLVIEW_CURSOR_SIZENS = 32645;
constexpr int GLVIEW_CURSOR_SIZEALL = 32646;

class IGLViewHost {
 public:
  virtual ~IGLViewHost() = default;

  // Background at the top and at the bottom of every frame.
  virtual void GetBackColors(COLORREF& top, COLORREF& bottom) const {
    top = 0xA0A0A0;
    bottom = 0xF0F0F0;
  }
  // Pixels left free around the scene by a zoom to fit.
  virtual void GetMargin(int& x, int& y) const { x = y = 10; }
  // TRUE: selected vertices and their edges are marked with `params`.
  virtual BOOL GetMarkParams(tagGLVIEW_MARK_PARAMS& params) { return TRUE; }
  // The window's own overlays, drawn over every presented frame.
  virtual void DrawOverlay(IGLViewDrawEngine2D* engine2D) {}
  // A drag is under way: frames are drafts (no marks, sampled geometry).
  virtual BOOL IsDrafting() const { return FALSE; }
  // A frame is complete and may be presented; called on the user-interface
  // thread (for a threaded frame, when its completion comes through).
  virtual void OnDrawComplete(BOOL completed, const tagDRAWTHREAD_PARAMS& params) {}
  // A frame could not be drawn for lack of memory and is not shown; called
  // on the user-interface thread. The last frame shown stays.
  virtual void OnDrawFailed(const tagDRAWTHREAD_PARAMS& params) {}

  virtual void CaptureMouse() {}
  virtual void ReleaseMouse() {}
  virtual void SetCursor(int cursorId) {}
  // A device context on the picture the window shows, for feedback drawn
  // with self-undoing mixes; NULL when there is none. Released (and the
  // window refreshed) by ReleaseFeedbackDC.
  virtual CDC* GetFeedbackDC() { return nullptr; }
  virtual void ReleaseFeedbackDC(CDC* dc) {}
  // A device context with the window's resolution, for making fonts; NULL:
  // the default resolution.
  virtual CDC* GetReferenceDC() { return nullptr; }
  // Shows the OpenGL frame just drawn (a double-buffered window swaps).
  virtual void SwapBuffers() {}
};
