#pragma once
// Screens: the viewports of a view. A screen is a rectangle of the window
// with its own camera (a transform of the engine's kind), a render mode, a
// title and an axis triad. The screen controller owns and lays out the
// screens; the engines draw every visible screen into its rectangle; the
// tool modes turn, pan and zoom a screen's camera through it.
//
// A screen without area (a splitter dragged to the window's edge) is not
// drawn, picked or zoomed.

#include <cstdint>
#include <memory>

#include "glview/DrawEngine.h"
#include "glview/Transform.h"

class CDrawThreadCtrl;
class IGLViewVertexBufferCtrl;

// Render modes of a screen.
enum : int {
  GLVS_POINTS = 0,
  GLVS_WIRE = 1,
  GLVS_HIDDENLINE = 2,
  GLVS_SHADED = 3,
};

// Engine types, which decide the class of a screen's transform.
enum : int {
  GLVE_SOFTWARE = 0,
  GLVE_OPENGL = 1,
};

// Where a screen's axis triad stands.
enum : int {
  GLVT_NONE = 0,
  GLVT_CORNER = 1,  // lower left corner of the screen
  // any other value: at the triad position
};

constexpr int GLVIEW_TITLE_SIZE = 32;  // with the NUL

struct tagGLVIEW_SCREEN_PARAM {
  int32_t triadPlacement = GLVT_CORNER;
  TVECTOR triadPosition;
  char title[GLVIEW_TITLE_SIZE] = {};

  // Copies a title, cut to 31 bytes, always NUL-terminated.
  void SetTitle(const char* text);
};

// Text colour, background colour and transparency of a screen title.
struct tagGLVIEW_TITLE_COLORS {
  int32_t text;
  int32_t background;
  int32_t transparent;
};

// The view parameters of a screen controller: axis colours, the fonts of
// titles and triads, and the title colours.
struct tagGLVIEW_VIEW_PARAM {
  COLORREF axisColor[3] = {0x0000FF, 0x00FF00, 0xFF0000};  // X red, Y green, Z blue
  tagGLVIEW_FONT_REQUEST titleFontRequest;
  tagGLVIEW_FONT_INFO titleFont;
  int32_t titleFontAttributes[4] = {0x0000FF, 0x0000FF, 14, 1};
  tagGLVIEW_FONT_REQUEST axisFontRequest;
  tagGLVIEW_FONT_INFO axisFont;
  int32_t axisFontAttributes[4] = {0, 0x00FFFF, 0, 0};
  tagGLVIEW_TITLE_COLORS activeTitle = {0, 0x00FFFF, 0};
  tagGLVIEW_TITLE_COLORS inactiveTitle = {0, 0xC0C0C0, 0};
};

// Horizontal pixels per inch of a device context (96 without one).
int GLViewPixelsPerInchX(CDC* dc);

class IGLViewScreen {
 public:
  virtual ~IGLViewScreen() = default;

  virtual void Init(int index, int engineType) = 0;
  virtual void SetCamera(const tagGLVIEW_CAMERA& camera, float ax, float ay, float az) = 0;
  virtual void SetEngineType(int type) = 0;
  // NULL when the engine type has no transform; such a screen is not drawn.
  virtual C3DTransform* GetTransform() const = 0;
  virtual int GetIndex() const = 0;
  virtual BOOL IsActive() const = 0;
  virtual void SetActive(BOOL on) = 0;
  virtual BOOL IsVisible() const = 0;
  virtual void SetVisible(BOOL on) = 0;
  virtual void GetDrawParams(tagGLVIEW_SCREEN_PARAM& out) const = 0;
  virtual void SetDrawParams(const tagGLVIEW_SCREEN_PARAM& params) = 0;
  virtual int GetRenderMode() const = 0;
  virtual void SetRenderMode(int mode) = 0;
  virtual BOOL PixelDeltaToWorld(const POINT32& from, const POINT32& to, TVECTOR& out) const = 0;
  virtual void TranslateByDrag(const POINT32& from, const POINT32& to) = 0;
  virtual const TVECTOR* GetTranslation() const = 0;
  virtual void SetTranslation(const TVECTOR& v) = 0;
  virtual void TranslateViewByDrag(const POINT32& from, const POINT32& to) = 0;
  virtual void GetAngles(float out[3]) const = 0;
  virtual void SetAngles(const float degrees[3]) = 0;
  virtual void RotateX(float degrees) = 0;
  virtual void RotateY(float degrees) = 0;
  virtual void RotateZ(float degrees) = 0;
  virtual void ZoomByDrag(const POINT32& from, const POINT32& to) = 0;
  virtual void ZoomToRect(const RECT32& rect, const POINT32* margin) = 0;
  virtual int GetProjectionKind() const = 0;
  virtual void SetProjectionKind(int perspective) = 0;
  virtual void GetModelView(float out[16]) const = 0;
  virtual void SetModelView(const float m[16]) = 0;
  virtual void GetProjection(float out[16]) const = 0;
  virtual void SetProjection(const float m[16]) = 0;
  virtual void GetState(tagGLVIEW_TRANSFORM_STATE& out) const = 0;
  virtual void SetState(const tagGLVIEW_TRANSFORM_STATE& state) = 0;
  // Right and bottom inclusive.
  virtual const RECT32* GetViewportRect() const = 0;
  virtual void SetViewportRect(const RECT32& rect) = 0;
  virtual void Clip(IGLViewDrawEngine2D* engine2D, BOOL on) = 0;
  virtual void DrawOverlay(IGLViewDrawEngine2D* engine2D, CDC* dc, const tagGLVIEW_VIEW_PARAM* params) = 0;
  // Makes the whole scene fill the screen, `margin` pixels left free.
  virtual void ZoomAll(IGLViewVertexBufferCtrl* buffers, const POINT32* margin) = 0;
  virtual void Notify(int value) = 0;
  // The drawing thread whose frames read this screen; a change of the
  // camera, viewport, visibility or render mode stops its frame first.
  virtual void SetDrawThread(CDrawThreadCtrl* thread) = 0;

  // Nothing to draw, pick or zoom: no transform, or a viewport without area.
  BOOL IsEmpty() const;
};

class CGLViewScreen : public IGLViewScreen {
 public:
  CGLViewScreen() = default;
  ~CGLViewScreen() override = default;
  CGLViewScreen(const CGLViewScreen&) = delete;
  CGLViewScreen& operator=(const CGLViewScreen&) = delete;

  void Init(int index, int engineType) override;
  void SetCamera(const tagGLVIEW_CAMERA& camera, float ax, float ay, float az) override;
  void SetEngineType(int type) override;
  C3DTransform* GetTransform() const override { return m_transform.get(); }
  int GetIndex() const override { return m_index; }
  BOOL IsActive() const override { return m_active; }
  void SetActive(BOOL on) override { m_active = on ? TRUE : FALSE; }
  BOOL IsVisible() const override { return m_visible; }
  void SetVisible(BOOL on) override {
    StopDrawing();
    m_visible = on ? TRUE : FALSE;
  }
  void GetDrawParams(tagGLVIEW_SCREEN_PARAM& out) const override { out = m_params; }
  void SetDrawParams(const tagGLVIEW_SCREEN_PARAM& params) override;
  int GetRenderMode() const override { return m_renderMode; }
  void SetRenderMode(int mode) override {
    StopDrawing();
    m_renderMode = mode;
  }
  BOOL PixelDeltaToWorld(const POINT32& from, const POINT32& to, TVECTOR& out) const override;
  void TranslateByDrag(const POINT32& from, const POINT32& to) override;
  const TVECTOR* GetTranslation() const override;
  void SetTranslation(const TVECTOR& v) override;
  void TranslateViewByDrag(const POINT32& from, const POINT32& to) override;
  void GetAngles(float out[3]) const override;
  void SetAngles(const float degrees[3]) override;
  void RotateX(float degrees) override { RotateBy(0, degrees); }
  void RotateY(float degrees) override { RotateBy(1, degrees); }
  void RotateZ(float degrees) override { RotateBy(2, degrees); }
  void ZoomByDrag(const POINT32& from, const POINT32& to) override;
  void ZoomToRect(const RECT32& rect, const POINT32* margin) override;
  int GetProjectionKind() const override;
  void SetProjectionKind(int perspective) override;
  void GetModelView(float out[16]) const override;
  void SetModelView(const float m[16]) override;
  void GetProjection(float out[16]) const override;
  void SetProjection(const float m[16]) override;
  void GetState(tagGLVIEW_TRANSFORM_STATE& out) const override;
  void SetState(const tagGLVIEW_TRANSFORM_STATE& state) override;
  const RECT32* GetViewportRect() const override;
  void SetViewportRect(const RECT32& rect) override;
  void Clip(IGLViewDrawEngine2D* engine2D, BOOL on) override;
  void DrawOverlay(IGLViewDrawEngine2D* engine2D, CDC* dc, const tagGLVIEW_VIEW_PARAM* params) override;
  void ZoomAll(IGLViewVertexBufferCtrl* buffers, const POINT32* margin) override;
  void Notify(int value) override {}
  void SetDrawThread(CDrawThreadCtrl* thread) override { m_thread = thread; }

  virtual void DrawTitle(IGLViewDrawEngine2D* engine2D, CDC* dc, const tagGLVIEW_VIEW_PARAM* params);
  virtual void DrawAxisTriad(IGLViewDrawEngine2D* engine2D, CDC* dc, const tagGLVIEW_VIEW_PARAM* params);

 private:
  void RotateBy(int axis, float degrees);
  void StopDrawing() const;

  CDrawThreadCtrl* m_thread = nullptr;
  int m_index = 0;
  std::unique_ptr<C3DTransform> m_transform;
  BOOL m_active = FALSE;
  BOOL m_visible = TRUE;
  int m_renderMode = GLVS_WIRE;
  tagGLVIEW_SCREEN_PARAM m_params;
};

class IGLViewScreenCtrl;

// Walks the screens of a controller, hidden ones included.
class CGLViewScreenIterator {
 public:
  explicit CGLViewScreenIterator(IGLViewScreenCtrl* ctrl) : m_ctrl(ctrl) {}
  virtual ~CGLViewScreenIterator() = default;

  void Reset() { m_index = 0; }
  BOOL HasNext() const;
  IGLViewScreen* Next();

 private:
  IGLViewScreenCtrl* m_ctrl;
  int m_index = 0;
};
