#pragma once
// The OpenGL draw engine: draws the screens with fixed-function OpenGL 1.1
// on the user-interface thread, into whatever GL context is current (the
// window's, or an off-screen one). Polylines and polygons are compiled
// into one display list per vertex buffer; points and line pairs, which
// change during interaction, are drawn from vertex arrays every frame.
//
// A frame is drawn in Present. The rendered scene is read back before
// anything else is drawn over it and kept, so a repaint that needs no new
// frame (fresh overlays, an uncovered window) copies it back instead of
// drawing the scene again; the finished picture with marks and overlays is
// read back into the target's picture before the buffers are swapped.
//
// A display list is recorded again only when what it holds changed: each
// list is known by a digest of its buffer's primitives and positions, a
// buffer whose digest is that of its list keeps it, and the lists of
// buffers that go are kept until the next compile, so that a buffer built
// again with the same geometry takes its old list over.
//
// No header of GL is needed to use the engine.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "glview/DrawEngine.h"
#include "glview/DrawThread.h"
#include "glview/ScreenCtrl.h"
#include "glview/VertexBufferCtrl.h"
#include "platform/raster/DC.h"

class CGLViewOpenGLDrawEngine : public CGLViewBaseDrawEngine {
 public:
  CGLViewOpenGLDrawEngine();
  ~CGLViewOpenGLDrawEngine() override;
  CGLViewOpenGLDrawEngine(const CGLViewOpenGLDrawEngine&) = delete;
  CGLViewOpenGLDrawEngine& operator=(const CGLViewOpenGLDrawEngine&) = delete;

  // Needs a current GL context.
  BOOL Init(CDC* dc) override;
  void SetBlend(int blend) override;
  // A rectangle other than the whole viewport scissors to it (its right
  // column and bottom row left out, as the software engine clips).
  void SetClip(const RECT32* rect) override;
  BOOL ProjectPoint(const TVECTOR& point, const tagTMATRIX& matrix, IGLViewScreen* screen, POINT32& out) override;
  BOOL Compile(IGLViewVertexBufferCtrl* buffers) override;
  BOOL StartDraw(CDrawThreadCtrl* thread) override;
  BOOL Present(CDC* dc, IGLViewHost* view, IGLViewVertexBufferCtrl* buffers, IGLViewScreenCtrl* screens,
               const tagGLVIEW_LIGHT_INFO* lights, const RECT32* rect) override;
  BOOL CreateFont(CDC* dc, const tagGLVIEW_FONT_REQUEST* request, tagGLVIEW_FONT_INFO& info) override;
  void DeleteFont(tagGLVIEW_FONT_INFO& info) override;
  // The last presented picture (kept, so never read after a swap).
  uint32_t ReadImage(CDC* dc, std::vector<BYTE>& bmp) override;
  void ReleaseDisplayList(int list) override;

  // Draws nothing: the frame is drawn by Present. Reports completion.
  virtual BOOL RenderScreens(CDrawThreadCtrl* thread);
  virtual void DrawBackground(const RECT32& rect, COLORREF top, COLORREF bottom);
  virtual void DrawBufferMarks(IGLViewVertexBuffer* buffer, IGLViewScreen* screen,
                               const tagGLVIEW_MARK_PARAMS& params);

  // The rendered scene of the last frame, before marks and overlays.
  const CRasterSurface& GetSceneImage() const { return m_scene; }
  // The last presented picture with marks and overlays.
  const CRasterSurface& GetFrontImage() const { return m_front; }
  // How many frames drew the scene (not counting repaints from the kept
  // scene).
  int GetRenderCount() const { return m_renders; }
  // How many display lists Compile recorded (not counting lists kept).
  int GetRecordedListCount() const { return m_listsRecorded; }
  // The most display lists alive at once when Compile had recorded one.
  int GetMostListsAlive() const { return m_mostListsAlive; }
  // Whether the driver offers the swap-hint extension (its address is not
  // called).
  bool HasSwapHint() const { return m_swapHint != nullptr; }

 private:
  // Draws background and every visible screen into the GL buffer.
  void RenderScene(IGLViewHost* view, IGLViewVertexBufferCtrl* buffers, IGLViewScreenCtrl* screens,
                   const tagGLVIEW_LIGHT_INFO* lights);
  void DrawScreenBuffers(IGLViewHost* view, IGLViewVertexBufferCtrl* buffers, IGLViewScreen* screen);
  void DrawBuffer(IGLViewVertexBuffer* buffer, IGLViewScreen* screen);
  // Sets the GL viewport to a screen's rectangle.
  void ScreenViewport(const RECT32& rect);
  // Height of the whole picture in pixels.
  int PictureHeight() const { return m_viewport.bottom - m_viewport.top + 1; }
  int PictureWidth() const { return m_viewport.right - m_viewport.left + 1; }

  using Digest = std::array<uint64_t, 2>;
  // What a buffer's display list holds, as a digest.
  static Digest ListDigest(IGLViewVertexBuffer* buffer);
  // Deletes the lists kept from buffers that went.
  void DropSpareLists();

  std::map<int, Digest> m_listDigests;             // every list Compile recorded
  std::vector<std::pair<Digest, int>> m_spareLists;  // released, kept for the next compile
  void* m_swapHint = nullptr;  // the swap-hint entry point when offered
  bool m_newFrame = true;      // StartDraw asked for a new frame
  int m_renders = 0;
  int m_listsRecorded = 0;
  int m_mostListsAlive = 0;
  CRasterSurface m_scene;      // the scene of the last frame
  CRasterSurface m_front;      // the last presented picture
};

// The 2D engine of the OpenGL engine: overlays in client pixels (y down)
// with a temporary orthographic projection, raster mixes as logic ops.
// Building it saves the matrices and viewport, destroying restores them.
class CGLViewOpenGLDrawEngine2D : public CGLViewBaseDrawEngine2D {
 public:
  explicit CGLViewOpenGLDrawEngine2D(IGLViewDrawEngine* engine);
  ~CGLViewOpenGLDrawEngine2D() override;
  CGLViewOpenGLDrawEngine2D(const CGLViewOpenGLDrawEngine2D&) = delete;
  CGLViewOpenGLDrawEngine2D& operator=(const CGLViewOpenGLDrawEngine2D&) = delete;

  void DrawPoint(int x, int y, COLORREF color, int size) override;
  BOOL CreatePen(int width, COLORREF color, tagGLVIEW_PEN& pen) override;
  void DeletePen(tagGLVIEW_PEN&) override {}
  void SelectPen(const tagGLVIEW_PEN& pen, tagGLVIEW_PEN* previous) override;
  BOOL CreateBrush(BOOL solid, COLORREF color, tagGLVIEW_BRUSH& brush) override;
  void DeleteBrush(tagGLVIEW_BRUSH&) override {}
  void SelectBrush(const tagGLVIEW_BRUSH& brush, tagGLVIEW_BRUSH* previous) override;
  void DrawLine(int x1, int y1, int x2, int y2) override;
  void DrawRectangle(const RECT32& rect) override;
  void DrawEllipse(const RECT32& rect) override;
  void DrawPolygon(const POINT32* points, int count) override;
  void SelectFont(const tagGLVIEW_FONT_INFO* info) override;

 protected:
  void ApplyDrawMode(int mode) override;
  void DrawTextNow(int x, int y, const char* text) override;

 private:
  void UsePen() const;
  void UseBrush() const;

  tagGLVIEW_PEN m_pen{1, 0xFFFFFF};
  tagGLVIEW_BRUSH m_brush{0, 0xFFFFFF};
  const tagGLVIEW_FONT_INFO* m_font = nullptr;
  double m_modelView[16];
  double m_projection[16];
  int m_savedViewport[4];
  int m_height;  // of the picture, pixels
};

// Copies a picture into the GL buffer at the window's lower left corner
// (rows flipped: the picture's top row goes to the top), leaving every GL
// state as it was.
void GLViewDrawPicture(const CRasterSurface& picture);
// Reads the GL buffer's width x height block at its lower left corner into
// the picture, top row first (the picture is made that size).
BOOL GLViewReadPicture(int width, int height, CRasterSurface& picture);
