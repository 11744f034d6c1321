#pragma once
// The software draw engine: draws the scene without graphics hardware into
// off-screen surfaces. Frames are rendered on the drawing thread into the
// render surface; when a frame completes, the user-interface thread swaps
// it in as the shown picture, and every present copies the shown picture
// to the front surface, draws the vertex marks and overlays there and
// copies it to the target. A repaint while a frame renders therefore shows
// the last complete frame, and the worker and the window never share a
// surface. Frames for a printer render into a DIB surface and go to the
// page from there.

#include <memory>

#include "glview/DrawEngine.h"
#include "glview/DrawThread.h"
#include "glview/ScreenCtrl.h"
#include "glview/VirtualDC.h"
#include "glview/soft/SoftDrawers.h"

class CGLViewSoftDrawEngine : public CGLViewBaseDrawEngine {
 public:
  CGLViewSoftDrawEngine() = default;
  ~CGLViewSoftDrawEngine() override;
  CGLViewSoftDrawEngine(const CGLViewSoftDrawEngine&) = delete;
  CGLViewSoftDrawEngine& operator=(const CGLViewSoftDrawEngine&) = delete;

  BOOL Init(CDC* dc) override;
  // Clips the device context in use (the one given to Init).
  void SetClip(const RECT32* rect) override;
  BOOL ProjectPoint(const TVECTOR& point, const tagTMATRIX& matrix, IGLViewScreen* screen, POINT32& out) override;
  BOOL Compile(IGLViewVertexBufferCtrl*) override { return TRUE; }
  BOOL StartDraw(CDrawThreadCtrl* thread) override;
  BOOL Present(CDC* dc, IGLViewHost* view, IGLViewVertexBufferCtrl* buffers, IGLViewScreenCtrl* screens,
               const tagGLVIEW_LIGHT_INFO* lights, const RECT32* rect) override;
  BOOL CreateFont(CDC* dc, const tagGLVIEW_FONT_REQUEST* request, tagGLVIEW_FONT_INFO& info) override;
  void DeleteFont(tagGLVIEW_FONT_INFO& info) override;
  uint32_t ReadImage(CDC* dc, std::vector<BYTE>& bmp) override;
  void ReleaseDisplayList(int) override {}

  // Renders every visible screen into the render surface; TRUE when the
  // frame was aborted. The body that runs on the drawing thread.
  virtual BOOL RenderScreens(CDrawThreadCtrl* thread);
  // One colour, or a vertical gradient from the top colour to the bottom
  // colour in rows one pixel high.
  virtual void DrawBackground(const RECT32& rect, COLORREF top, COLORREF bottom);
  // The selected vertices of a buffer, and the edges between two of them.
  virtual void DrawBufferMarks(IGLViewVertexBuffer* buffer, IGLViewScreen* screen,
                               const tagGLVIEW_MARK_PARAMS& params);

  // The surface frames are rendered into (the page's DIB when printing).
  CVirtualDC* GetRenderSurface() const { return m_render.get(); }
  // The last complete frame.
  CVirtualDC* GetShownSurface() const { return m_printing ? m_render.get() : m_shown.get(); }
  // The last presented picture with its overlays.
  CVirtualDC* GetFrontSurface() const { return m_front.get(); }

 private:
  // Makes the surfaces for the frame's device context and the viewport.
  BOOL PrepareSurfaces(CDC* target);
  // Renders one screen; FALSE when aborted.
  BOOL RenderScreen(CDrawThreadCtrl* thread, IGLViewScreen* screen);
  // The completed frame becomes the shown one (user-interface thread).
  void FrameCompleted();

  std::unique_ptr<CVirtualDC> m_render;  // drawn by the drawing thread while a frame runs
  std::unique_ptr<CVirtualDC> m_shown;   // the last complete frame
  std::unique_ptr<CVirtualDC> m_front;   // the shown frame with marks and overlays
  CDC* m_current = nullptr;              // where a present draws its marks and overlays
  bool m_printing = false;
};

// The 2D engine of the software engine: draws on one device context
// (the render surface for marks of a frame, the front surface for
// overlays).
class CGLViewSoftDrawEngine2D : public CGLViewBaseDrawEngine2D {
 public:
  CGLViewSoftDrawEngine2D(IGLViewDrawEngine* engine, CDC* dc, bool applyMode = true);

  void DrawPoint(int x, int y, COLORREF color, int size) override;
  BOOL CreatePen(int width, COLORREF color, tagGLVIEW_PEN& pen) override;
  void DeletePen(tagGLVIEW_PEN& pen) override {}
  void SelectPen(const tagGLVIEW_PEN& pen, tagGLVIEW_PEN* previous) override;
  BOOL CreateBrush(BOOL solid, COLORREF color, tagGLVIEW_BRUSH& brush) override;
  void DeleteBrush(tagGLVIEW_BRUSH& brush) override {}
  void SelectBrush(const tagGLVIEW_BRUSH& brush, tagGLVIEW_BRUSH* previous) override;
  void DrawLine(int x1, int y1, int x2, int y2) override;
  void DrawRectangle(const RECT32& rect) override;
  void DrawEllipse(const RECT32& rect) override;
  void DrawPolygon(const POINT32* points, int count) override;
  void SelectFont(const tagGLVIEW_FONT_INFO* info) override;
  void SetTextAttributes(const int32_t attributes[4], int32_t previous[4]) override;
  void SetClip(const RECT32* rect) override;

  CDC* GetDC() const { return m_dc; }

 protected:
  void ApplyDrawMode(int mode) override;
  void DrawTextNow(int x, int y, const char* text) override;

 private:
  CDC* m_dc;
};
