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
// A polygon buffer's drawing sends no more than its picture needs, from
// lists recorded for the render modes the screens show (worked out on the
// cores, see ListGeometry.h): wire frames draw each side once as a line,
// hidden-line and shaded screens draw the triangles as strips beside the
// quadrilaterals, points draw each vertex once. A kind of list that no
// screen showed when the buffer was compiled is recorded when a screen
// first needs it. Every kind is recorded in pieces of a bounded size, each
// a list of its own, and drawn piece by piece; between pieces the window
// of a running progress is kept painted (CProgress::KeepRunningAliveNow),
// a frame drawn so far kept aside meanwhile, since the window shows its
// picture through the same GL buffer.
//
// A display list is recorded again only when what it holds changed: each
// buffer's lists are known by a digest of its primitives and positions, a
// buffer whose digest is that of its lists keeps them, and the lists of
// buffers that go are kept until the next compile, so that a buffer built
// again with the same geometry takes its old lists over. Lists that no
// buffer takes over are deleted before anything new is recorded, so that
// a buffer's old and new lists never take memory together.
//
// No header of GL is needed to use the engine.

#include <array>
#include <cstdint>
#include <functional>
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
  // How many buffers Compile recorded lists for (not counting lists kept,
  // nor kinds recorded when a frame first needed them).
  int GetRecordedListCount() const { return m_listsRecorded; }
  // The most buffers' lists alive at once when Compile had recorded one.
  int GetMostListsAlive() const { return m_mostListsAlive; }
  // The render modes (bit 1 << GLVS_...) the screens show: which kinds of
  // list Compile records. Frames keep it up to date.
  void SetRenderModes(unsigned modes) { m_modes = modes; }
  unsigned GetRenderModes() const { return m_modes; }
  // The render modes (as above) of the screens that show something: what
  // a compile records and a frame draws from.
  static unsigned ShownRenderModes(IGLViewScreenCtrl* screens);
  // Records each polygon buffer as its triangles and quadrilaterals, as a
  // list of polygons drawn in outline for wire frames (as when the memory
  // to work out sides and strips cannot be had); the lists are recorded
  // anew. For comparing pictures with those of polygon lists.
  void SetPolygonLists(bool on);
  // How often at most a frame keeps the window painted (100 ms).
  void SetFrameKeepAlivePeriod(int64_t milliseconds) { m_alivePeriod = milliseconds; }
  // The GL lists recorded for a buffer's list (its pieces of each kind,
  // its own), for tests: 0 when the list is not one of this engine's.
  int CountLists(int list) const;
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

  // The lists holding one kind of a buffer's drawing in pieces, in order.
  struct tagPIECES {
    std::vector<unsigned> lists;
    bool recorded = false;
  };
  // Everything recorded for one buffer, known by the buffer's list: that
  // list holds a polyline buffer's lines (and nothing for polygons).
  struct tagBUFFER_LISTS {
    Digest digest{};
    tagPIECES faces;             // strips, lone triangles, quadrilaterals
    tagPIECES edges;             // each side once
    bool wireFromFaces = false;  // wire frames draw the faces' outlines (no side list)
  };
  // The kinds of list (GLVLG_...) the render modes draw from.
  unsigned KindsFor(unsigned modes) const;
  // Records what of `kinds` the buffer's lists lack.
  void RecordKinds(IGLViewVertexBuffer* buffer, tagBUFFER_LISTS& lists, unsigned kinds);
  // Records one list a piece, piece i sending items [ends[i - 1], ends[i])
  // (from 0 for the first) through `emit`.
  void RecordPieces(tagPIECES& pieces, const std::vector<size_t>& ends, const std::function<void(size_t, size_t)>& emit);
  // Records the next piece (a list of its own) through `emit`; false when
  // GL has no list left.
  bool RecordPiece(tagPIECES& pieces, const std::function<void()>& emit);
  // Opens the next piece's list for recording; false (nothing opened) when
  // GL has no list left.
  static bool OpenPiece(tagPIECES& pieces);
  // Records the polygons as they are (no sides nor strips to be had).
  void RecordPolygons(IGLViewVertexBuffer* buffer, tagBUFFER_LISTS& lists);
  void DeletePieces(tagPIECES& pieces);
  void DeleteLists(int list);
  // Records the kinds the visible screens draw from that visible buffers
  // lack.
  void RecordMissingKinds(IGLViewVertexBufferCtrl* buffers, IGLViewScreenCtrl* screens);
  void CallPieces(const tagPIECES& pieces);
  // Between pieces of a frame: keeps the window of a running progress
  // painted, the frame drawn so far kept aside meanwhile.
  void KeepFrameAlive();

  std::map<int, tagBUFFER_LISTS> m_lists;  // by the buffer's list
  std::vector<int> m_spareLists;           // released, kept for the next compile
  unsigned m_modes = 1u << GLVS_WIRE;      // wire frames until told
  bool m_polygonLists = false;
  void* m_swapHint = nullptr;  // the swap-hint entry point when offered
  bool m_newFrame = true;      // StartDraw asked for a new frame
  bool m_framing = false;      // a frame is being drawn
  int64_t m_lastAlive = 0;     // when a frame last kept the window painted
  int64_t m_alivePeriod;
  int m_renders = 0;
  int m_listsRecorded = 0;
  int m_mostListsAlive = 0;
  CRasterSurface m_scene;      // the scene of the last frame
  CRasterSurface m_front;      // the last presented picture
  CRasterSurface m_partial;    // a frame drawn so far, while the window is painted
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
