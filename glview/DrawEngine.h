#pragma once
// The interfaces of the draw engines: the 3D engine that renders the
// screens of a view, and the 2D engine that draws overlays in client pixels
// through it. The draw modes, mark parameters and font records live here
// too. The engines themselves are built elsewhere; this header names only
// data and interfaces, so the scene data stays free of any windowing or GL
// dependency.

#include <cstdint>
#include <vector>

#include "glview/GLViewDefs.h"

class CDC;                      // a device context of the raster layer
class CFont;                    // a font object of the raster layer
class CDrawThreadCtrl;          // the drawing-thread controller
class IGLViewHost;              // the window that shows the frames
class IGLViewScreen;
class IGLViewScreenCtrl;
class IGLViewVertexBufferCtrl;

// ---- Draw modes -----------------------------------------------------------

// The sixteen logical mixes of pen and destination. Values outside 0..15
// behave as GLVDM_COPY.
enum : int {
  GLVDM_BLACK = 0,
  GLVDM_WHITE = 1,
  GLVDM_COPY = 2,
  GLVDM_NOTCOPYPEN = 3,
  GLVDM_NOP = 4,
  GLVDM_NOT = 5,
  GLVDM_MASKPEN = 6,
  GLVDM_NOTMASKPEN = 7,
  GLVDM_MERGEPEN = 8,
  GLVDM_NOTMERGEPEN = 9,
  GLVDM_XORPEN = 10,
  GLVDM_NOTXORPEN = 11,
  GLVDM_MASKPENNOT = 12,
  GLVDM_MASKNOTPEN = 13,
  GLVDM_MERGEPENNOT = 14,
  GLVDM_MERGENOTPEN = 15,
};

// How each engine realises a draw mode: the raster mix code (1..16, the
// classic R2_ numbering) and the GL logic op (0 when the logic op is to be
// disabled).
struct tagGLVIEW_DRAWMODE_INFO {
  int32_t mode;
  int32_t rasterMix;
  uint32_t glLogicOp;
};

// The mode itself for 0..15, GLVDM_COPY for every other value.
int GLViewNormalizeDrawMode(int mode);
const tagGLVIEW_DRAWMODE_INFO& GLViewDrawModeInfo(int mode);
// The mode applied to one pixel value, bit by bit.
uint32_t GLViewApplyDrawMode(int mode, uint32_t pen, uint32_t destination);

// ---- Mark parameters and fonts ----------------------------------------------

struct tagGLVIEW_MARK_PARAMS {
  COLORREF color = 0x0000FF;  // red
  int32_t drawMode = GLVDM_COPY;
  int32_t pointSize = 3;      // pixels
  int32_t lineWidth = 1;      // pixels
};

constexpr int GLVIEW_FACE_NAME_SIZE = 32;  // with the NUL
constexpr uint32_t GLVIEW_NO_FONT_LISTS = 1281;  // GL_INVALID_ENUM: no glyph display lists
constexpr int32_t GLVIEW_FONT_WEIGHT_BOLD = 700;
constexpr int32_t GLVIEW_FONT_WEIGHT_DEFAULT = 0;

struct tagGLVIEW_FONT_REQUEST {
  int32_t height = 100;  // tenths of a point
  int32_t bold = 0;
  int32_t italic = 0;
  uint8_t charSet = 0;
  char faceName[GLVIEW_FACE_NAME_SIZE] = "System";

  int32_t GetWeight() const { return bold ? GLVIEW_FONT_WEIGHT_BOLD : GLVIEW_FONT_WEIGHT_DEFAULT; }
  // Copies a face name, cut to 31 bytes, always NUL-terminated.
  void SetFaceName(const char* name);
};

// The request an engine works from: a copy of the caller's, or the default
// (10-point "System") for a null request.
tagGLVIEW_FONT_REQUEST GLViewResolveFontRequest(const tagGLVIEW_FONT_REQUEST* request);

// A font of the raster layer for the request (resolved into `resolved`),
// sized in points for the device context's resolution; NULL when it cannot
// be made. The caller owns it.
CFont* GLViewCreatePointFont(CDC* dc, const tagGLVIEW_FONT_REQUEST* request, tagGLVIEW_FONT_REQUEST& resolved);

struct tagGLVIEW_FONT_INFO {
  tagGLVIEW_FONT_REQUEST request;
  CFont* font = nullptr;                      // owned until DeleteFont
  uint32_t listBase = GLVIEW_NO_FONT_LISTS;   // first of 128 glyph lists (GL engine)
};

// Pens and brushes are small records the 2D engine fills and reads back.
struct tagGLVIEW_PEN {
  int32_t width = 1;
  COLORREF color = 0;
};
struct tagGLVIEW_BRUSH {
  int32_t solid = 0;  // 0: hollow, shapes are outlined only
  COLORREF color = 0;
};

// Text attributes of a 2D engine, in their classic order.
enum : int {
  GLVTA_TEXT_COLOR = 0,
  GLVTA_BK_COLOR = 1,
  GLVTA_ALIGN = 2,
  GLVTA_BK_MODE = 3,
};
constexpr int32_t GLVIEW_BK_TRANSPARENT = 1;
constexpr int32_t GLVIEW_BK_OPAQUE = 2;

// ---- 3D engine --------------------------------------------------------------

class IGLViewDrawEngine {
 public:
  virtual ~IGLViewDrawEngine() = default;

  virtual BOOL Init(CDC* dc) = 0;
  virtual int GetBlend() const = 0;
  virtual void SetBlend(int blend) = 0;
  virtual CDC* GetDC() const = 0;
  virtual const RECT32& GetViewportRect() const = 0;
  virtual void SetViewport(const RECT32& rect) = 0;
  virtual void SetClip(const RECT32* rect) = 0;
  // point x buffer matrix, then the screen's world -> normalized -> pixel.
  virtual BOOL ProjectPoint(const TVECTOR& point, const tagTMATRIX& matrix, IGLViewScreen* screen, POINT32& out) = 0;
  virtual BOOL Compile(IGLViewVertexBufferCtrl* buffers) = 0;
  virtual BOOL StartDraw(CDrawThreadCtrl* thread) = 0;
  virtual BOOL Present(CDC* dc, IGLViewHost* view, IGLViewVertexBufferCtrl* buffers, IGLViewScreenCtrl* screens,
                       const tagGLVIEW_LIGHT_INFO* lights, const RECT32* rect) = 0;
  virtual int GetDrawMode() const = 0;
  // Returns the mode that was in force.
  virtual int SetDrawMode(int mode) = 0;
  virtual BOOL CreateFont(CDC* dc, const tagGLVIEW_FONT_REQUEST* request, tagGLVIEW_FONT_INFO& info) = 0;
  virtual void DeleteFont(tagGLVIEW_FONT_INFO& info) = 0;
  // The current frame as an in-memory BMP file; returns its size in bytes.
  virtual uint32_t ReadImage(CDC* dc, std::vector<BYTE>& bmp) = 0;
  // Releases a vertex buffer's display list (a no-op for engines without
  // lists). Buffers never release lists themselves, so headless code never
  // reaches the GL.
  virtual void ReleaseDisplayList(int list) = 0;
};

// ---- 2D engine --------------------------------------------------------------

class IGLViewDrawEngine2D {
 public:
  virtual ~IGLViewDrawEngine2D() = default;

  virtual int GetDrawMode() const = 0;
  virtual int SetDrawMode(int mode) = 0;
  virtual void SetClip(const RECT32* rect) = 0;
  virtual void DrawPointAt(const POINT32& p, COLORREF color, int size) = 0;
  virtual void DrawPoint(int x, int y, COLORREF color, int size) = 0;
  virtual BOOL CreatePen(int width, COLORREF color, tagGLVIEW_PEN& pen) = 0;
  virtual void DeletePen(tagGLVIEW_PEN& pen) = 0;
  virtual void SelectPen(const tagGLVIEW_PEN& pen, tagGLVIEW_PEN* previous) = 0;
  virtual BOOL CreateBrush(BOOL solid, COLORREF color, tagGLVIEW_BRUSH& brush) = 0;
  virtual void DeleteBrush(tagGLVIEW_BRUSH& brush) = 0;
  virtual void SelectBrush(const tagGLVIEW_BRUSH& brush, tagGLVIEW_BRUSH* previous) = 0;
  virtual void DrawLineBetween(const POINT32& a, const POINT32& b) = 0;
  virtual void DrawLine(int x1, int y1, int x2, int y2) = 0;
  virtual void DrawRectangle(const RECT32& rect) = 0;
  virtual void DrawEllipse(const RECT32& rect) = 0;
  virtual void DrawPolygon(const POINT32* points, int count) = 0;
  virtual BOOL CreateFont(CDC* dc, const tagGLVIEW_FONT_REQUEST* request, tagGLVIEW_FONT_INFO& info) = 0;
  virtual void DeleteFont(tagGLVIEW_FONT_INFO& info) = 0;
  virtual void SelectFont(const tagGLVIEW_FONT_INFO* info) = 0;
  virtual void GetTextAttributes(int32_t attributes[4]) const = 0;
  virtual void SetTextAttributes(const int32_t attributes[4], int32_t previous[4]) = 0;
  virtual void DrawText(int x, int y, const char* text, const int32_t attributes[4], int32_t previous[4]) = 0;
};

// Creates a pen and selects it for the length of a scope, then puts the
// previous pen back and deletes this one.
class CScopedPen {
 public:
  CScopedPen(IGLViewDrawEngine2D* engine, int width, COLORREF color) : m_engine(engine) {
    m_ok = engine->CreatePen(width, color, m_pen) != FALSE;
    if (m_ok) engine->SelectPen(m_pen, &m_previous);
  }
  ~CScopedPen() {
    if (!m_ok) return;
    m_engine->SelectPen(m_previous, nullptr);
    m_engine->DeletePen(m_pen);
  }
  CScopedPen(const CScopedPen&) = delete;
  CScopedPen& operator=(const CScopedPen&) = delete;

 private:
  IGLViewDrawEngine2D* m_engine;
  tagGLVIEW_PEN m_pen, m_previous;
  bool m_ok = false;
};

// The same for a brush; an empty (hollow) brush by default, so that shapes
// are outlined only.
class CScopedBrush {
 public:
  explicit CScopedBrush(IGLViewDrawEngine2D* engine, BOOL solid = FALSE, COLORREF color = 0) : m_engine(engine) {
    m_ok = engine->CreateBrush(solid, color, m_brush) != FALSE;
    if (m_ok) engine->SelectBrush(m_brush, &m_previous);
  }
  ~CScopedBrush() {
    if (!m_ok) return;
    m_engine->SelectBrush(m_previous, nullptr);
    m_engine->DeleteBrush(m_brush);
  }
  CScopedBrush(const CScopedBrush&) = delete;
  CScopedBrush& operator=(const CScopedBrush&) = delete;

 private:
  IGLViewDrawEngine2D* m_engine;
  tagGLVIEW_BRUSH m_brush, m_previous;
  bool m_ok = false;
};

// ---- Shared state of the engines --------------------------------------------

// The state every 3D engine keeps: device context, viewport (right and
// bottom inclusive) with its size rectangle, blend flag and draw mode.
class CGLViewBaseDrawEngine : public IGLViewDrawEngine {
 public:
  int GetBlend() const override { return m_blend; }
  void SetBlend(int blend) override { m_blend = blend; }
  CDC* GetDC() const override { return m_dc; }
  const RECT32& GetViewportRect() const override { return m_viewport; }
  void SetViewport(const RECT32& rect) override;
  const RECT32& GetSizeRect() const { return m_size; }
  int GetDrawMode() const override { return m_drawMode; }
  int SetDrawMode(int mode) override {
    int old = m_drawMode;
    m_drawMode = GLViewNormalizeDrawMode(mode);
    return old;
  }

 protected:
  CDC* m_dc = nullptr;
  RECT32 m_viewport;
  RECT32 m_size;
  int m_blend = 1;
  int m_drawMode = GLVDM_COPY;
};

// The state every 2D engine keeps: its 3D engine and the text attributes.
// The forwarding operations are shared; drawing is the engine's own.
class CGLViewBaseDrawEngine2D : public IGLViewDrawEngine2D {
 public:
  explicit CGLViewBaseDrawEngine2D(IGLViewDrawEngine* engine) : m_engine(engine) {}

  int GetDrawMode() const override { return m_engine->GetDrawMode(); }
  // Stores the mode in the 3D engine and applies it; returns the previous one.
  int SetDrawMode(int mode) override {
    int old = m_engine->SetDrawMode(mode);
    ApplyDrawMode(m_engine->GetDrawMode());
    return old;
  }
  void SetClip(const RECT32* rect) override { m_engine->SetClip(rect); }
  void DrawPointAt(const POINT32& p, COLORREF color, int size) override { DrawPoint(p.x, p.y, color, size); }
  void DrawLineBetween(const POINT32& a, const POINT32& b) override { DrawLine(a.x, a.y, b.x, b.y); }
  BOOL CreateFont(CDC* dc, const tagGLVIEW_FONT_REQUEST* request, tagGLVIEW_FONT_INFO& info) override {
    return m_engine->CreateFont(dc, request, info);
  }
  void DeleteFont(tagGLVIEW_FONT_INFO& info) override { m_engine->DeleteFont(info); }
  void GetTextAttributes(int32_t attributes[4]) const override;
  void SetTextAttributes(const int32_t attributes[4], int32_t previous[4]) override;
  // Sets the given attributes first (returning the previous ones), then
  // draws with the current alignment.
  void DrawText(int x, int y, const char* text, const int32_t attributes[4], int32_t previous[4]) override;

  IGLViewDrawEngine* GetEngine() const { return m_engine; }

 protected:
  virtual void ApplyDrawMode(int mode) = 0;
  virtual void DrawTextNow(int x, int y, const char* text) = 0;

  IGLViewDrawEngine* m_engine;
  int32_t m_text[4] = {0, 0xA0A0A0, 0, GLVIEW_BK_TRANSPARENT};
};
