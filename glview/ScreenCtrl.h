#pragma once
// Screen controllers own the screens of one view: they create them, give
// them default cameras from the scene's box, lay them out in the window,
// keep them projected, draw their titles and axis triads, and tell which
// screen lies under the cursor. CGLViewScreenCtrl has one perspective
// screen; CGLViewMultiScreenCtrl the quad view of four screens
// (perspective, top, front, side) divided by a movable cross of splitters,
// or one of them alone, with the three orthographic views kept in step.

#include <memory>
#include <vector>

#include "glview/Screen.h"
#include "glview/ViewHost.h"

class IGLViewVertexBufferCtrl;

// Layouts of the quad view.
constexpr int GLVL_QUAD = -1;  // all four screens; 0..3: that screen alone

class IGLViewScreenCtrl {
 public:
  virtual ~IGLViewScreenCtrl() = default;

  virtual BOOL Init(CDC* dc, int engineType, IGLViewDrawEngine* engine) = 0;
  // Stores the rectangle and gives the screens their default cameras.
  virtual BOOL Layout(const RECT32& rect, const TVECTOR& min, const TVECTOR& max) = 0;
  virtual void GetViewParams(tagGLVIEW_VIEW_PARAM& out) const = 0;
  virtual void SetViewParams(CDC* dc, const tagGLVIEW_VIEW_PARAM& params) = 0;
  virtual void SetRect(const RECT32& rect) = 0;
  virtual void SetEngine(CDC* dc, int engineType, IGLViewDrawEngine* engine) = 0;
  virtual int GetCount() const = 0;
  virtual IGLViewScreen* GetScreen(int index) const = 0;
  virtual IGLViewScreen* GetActiveScreen() const = 0;
  virtual void SetActiveScreen(IGLViewScreen* screen) = 0;
  virtual IGLViewScreen* ScreenAtPoint(const POINT32& point) const = 0;
  virtual void UpdateProjection(IGLViewVertexBufferCtrl* buffers, BOOL force) = 0;
  virtual void DrawOverlays(IGLViewDrawEngine2D* engine2D, CDC* dc, void* unused) = 0;
  virtual void ZoomAll(IGLViewVertexBufferCtrl* buffers, const POINT32* margin) = 0;
  virtual void NotifyScreens(int value) = 0;
  // Mouse messages of the window; the quad view moves its splitters.
  virtual BOOL OnSetCursor(const POINT32& point, IGLViewHost* view) = 0;
  virtual void OnLButtonDown(const POINT32& point, IGLViewHost* view) = 0;
  // TRUE when a splitter moved: the window redraws.
  virtual BOOL OnLButtonUp(const POINT32& point, IGLViewHost* view) = 0;
  // FALSE while a splitter is dragged (the move is taken).
  virtual BOOL OnMouseMove(const POINT32& point, UINT keyFlags, IGLViewHost* view) = 0;
  // The drawing thread whose frames read the screens; every change of
  // screens or layout stops its frame first. Screens made later get it too.
  virtual void SetDrawThread(CDrawThreadCtrl* thread) = 0;
};

class CGLViewBaseScreenCtrl : public IGLViewScreenCtrl {
 public:
  CGLViewBaseScreenCtrl() = default;
  ~CGLViewBaseScreenCtrl() override;
  CGLViewBaseScreenCtrl(const CGLViewBaseScreenCtrl&) = delete;
  CGLViewBaseScreenCtrl& operator=(const CGLViewBaseScreenCtrl&) = delete;

  BOOL Init(CDC* dc, int engineType, IGLViewDrawEngine* engine) override;
  void GetViewParams(tagGLVIEW_VIEW_PARAM& out) const override { out = m_params; }
  void SetViewParams(CDC* dc, const tagGLVIEW_VIEW_PARAM& params) override;
  void SetEngine(CDC* dc, int engineType, IGLViewDrawEngine* engine) override;
  int GetCount() const override { return static_cast<int>(m_screens.size()); }
  IGLViewScreen* GetScreen(int index) const override;
  IGLViewScreen* GetActiveScreen() const override { return m_active; }
  void SetActiveScreen(IGLViewScreen* screen) override;
  IGLViewScreen* ScreenAtPoint(const POINT32& point) const override;
  void UpdateProjection(IGLViewVertexBufferCtrl* buffers, BOOL force) override;
  void DrawOverlays(IGLViewDrawEngine2D* engine2D, CDC* dc, void* unused) override;
  void ZoomAll(IGLViewVertexBufferCtrl* buffers, const POINT32* margin) override;
  void NotifyScreens(int value) override {}
  BOOL OnSetCursor(const POINT32& point, IGLViewHost* view) override { return FALSE; }
  void OnLButtonDown(const POINT32& point, IGLViewHost* view) override {}
  BOOL OnLButtonUp(const POINT32& point, IGLViewHost* view) override { return FALSE; }
  BOOL OnMouseMove(const POINT32& point, UINT keyFlags, IGLViewHost* view) override { return TRUE; }
  void SetDrawThread(CDrawThreadCtrl* thread) override;

  virtual IGLViewScreen* CreateScreen();
  virtual void AddScreen(int engineType) = 0;
  virtual void ApplyViewParams(CDC* dc, IGLViewDrawEngine* engine, tagGLVIEW_VIEW_PARAM& params);
  virtual void ReleaseViewParams(IGLViewDrawEngine* engine, tagGLVIEW_VIEW_PARAM& params);

  const RECT32& GetRect() const { return m_rect; }

  // The default camera for the scene box seen in `rect`; a screen's fit
  // takes its distance from it too.
  static tagGLVIEW_CAMERA DefaultCamera(const RECT32& rect, const TVECTOR& min, const TVECTOR& max,
                                        int perspective);

 protected:
  // Appends a screen the controller owns from now on.
  void Append(IGLViewScreen* screen);
  // Stops a frame that may be reading the screens.
  void StopDrawing() const;

  std::vector<std::unique_ptr<IGLViewScreen>> m_screens;
  RECT32 m_rect;
  IGLViewScreen* m_active = nullptr;
  IGLViewDrawEngine* m_engine = nullptr;
  tagGLVIEW_VIEW_PARAM m_params;
  CDrawThreadCtrl* m_thread = nullptr;
};

// One perspective screen.
class CGLViewScreenCtrl : public CGLViewBaseScreenCtrl {
 public:
  BOOL Layout(const RECT32& rect, const TVECTOR& min, const TVECTOR& max) override;
  void SetRect(const RECT32& rect) override;
  void AddScreen(int engineType) override;
};

// The quad view.
class CGLViewMultiScreenCtrl : public CGLViewBaseScreenCtrl {
 public:
  // Screens by index.
  enum : int { kPerspective = 0, kTop = 1, kFront = 2, kSide = 3 };
  // Splitter hit-test results and drag kinds.
  enum : int { kNone = 0, kHorizontal = 1, kVertical = 2, kBoth = 3 };

  BOOL Layout(const RECT32& rect, const TVECTOR& min, const TVECTOR& max) override;
  void SetRect(const RECT32& rect) override;
  void DrawOverlays(IGLViewDrawEngine2D* engine2D, CDC* dc, void* unused) override;
  BOOL OnSetCursor(const POINT32& point, IGLViewHost* view) override;
  void OnLButtonDown(const POINT32& point, IGLViewHost* view) override;
  BOOL OnLButtonUp(const POINT32& point, IGLViewHost* view) override;
  BOOL OnMouseMove(const POINT32& point, UINT keyFlags, IGLViewHost* view) override;
  void AddScreen(int engineType) override;

  int GetLayout() const { return m_layout; }
  void SetLayout(int layout);
  // Keeps the top, front and side views in step after `source` changed
  // (NULL: match their sizes).
  void SyncOrthoViews(IGLViewScreen* source);
  BOOL IsSplitModified() const { return m_splitModified; }
  void GetSplit(float out[2]) const {
    out[0] = m_splitX;
    out[1] = m_splitY;
  }
  void SetSplit(float x, float y);

  // The viewport of screen `index` in the four-screen layout of `rect`.
  RECT32 Quadrant(const RECT32& rect, int index) const;
  // The crossing of the splitters (rounded, unlike the quadrants).
  POINT32 SplitterPoint() const;
  // Which splitter lies under the point (kNone..kBoth); kNone unless all
  // four screens are shown.
  int HitTest(const POINT32& point) const;
  int GetDragKind() const { return m_dragKind; }

 private:
  // Draws the splitter lines of a drag at `point` with an inverting pen.
  void DrawDragFeedback(CDC* dc, const POINT32& point, COLORREF color) const;

  float m_splitX = 0.5f;
  float m_splitY = 0.5f;
  int m_layout = GLVL_QUAD;
  int m_dragKind = kNone;
  BOOL m_splitModified = FALSE;
  POINT32 m_press;
  std::unique_ptr<POINT32> m_last;
};
