#pragma once
// The editor view: the document's objects in one or four viewports, kept
// in step with the document through the update hints. It is the base 3D
// view of the rendering library in the toolkit's GL canvas, and draws with
// the OpenGL or the software engine as the drawing method says (switched
// at run time). Mouse, keys and cursor go to the tool modes. The model's
// overlays are drawn over every frame, the 3D cursor and the transformer's
// guide line on the window's picture, all on the user-interface thread.

#include <type_traits>  // before wx/weakref.h, which uses std::is_base_of

#include <wx/cursor.h>
#include <wx/weakref.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "CoordBar.h"
#include "document/DocCore.h"
#include "editor/core/Overlays.h"
#include "editor/core/ViewModeCtrl.h"
#include "glview/3DGLView.h"
#include "glview/wx/GLViewCanvas.h"

class CGLViewMultiScreenCtrl;
class CObjCutPlane;
class CViewCommands;
class CZelvaneDoc;
class wxImage;

class CZelvaneView : public CGLViewCanvas, public C3DGLView, public IDocObserver, public IViewModeHost {
 public:
  CZelvaneView(wxWindow* parent, CZelvaneDoc* doc);
  ~CZelvaneView() override;

  CZelvaneDoc* GetDocument() const override { return m_doc; }
  // The quad view's screens; NULL without a device.
  CGLViewMultiScreenCtrl* GetScreenCtrl() const override;
  // The tool modes; NULL before the first update.
  CViewModeCtrl* GetModes() const { return m_modes.get(); }

  // IDocObserver
  void OnUpdate(IDocObserver* sender, uint32_t hint, const CObjectArray* objects) override;
  void EnableDraw(BOOL enable) override;
  void SetBusy(BOOL busy) override;
  void OnModifiedChanged(BOOL modified) override;
  BOOL ReleaseDisplay(const CObjectArray& objects) override;

  // The base view's own operations and handlers.
  void OnUpdate(void* sender, uint32_t hint, void* object) override;
  void OnInitialUpdate() override;
  int OnCreate(IGLViewWindow* window, BOOL openGLReady) override;
  void OnDestroy() override;
  void GetBackColors(COLORREF& top, COLORREF& bottom) const override;
  void DrawOverlay(IGLViewDrawEngine2D* engine2D) override;
  IGLViewDevice* CreateDevice() override;
  void ResetView() override;
  void CreateVertexBuffers(IGLViewVertexBufferCtrl* buffers) override;
  void GetDrawEngineType(int& type) override { type = m_drawingMethod; }
  void OnDraw(CDC* dc) override;
  void OnDrawComplete(BOOL completed, const tagDRAWTHREAD_PARAMS& params) override;
  void OnDrawFailed(const tagDRAWTHREAD_PARAMS& params) override;
  void UpdateAllViews(uint32_t hint) override;
  BOOL DrawOverPicture(CDC* dc) override;
  BOOL OnSetCursor(const POINT32& point) override;
  void OnLButtonDown(UINT flags, const POINT32& point) override;
  void OnLButtonUp(UINT flags, const POINT32& point) override;
  void OnLButtonDblClk(UINT flags, const POINT32& point) override;
  void OnRButtonDown(UINT flags, const POINT32& point) override;
  void OnMouseMove(UINT flags, const POINT32& point) override;
  void OnMouseLeave() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnKeyUp(UINT key, UINT repeat, UINT flags) override;

  // Both the toolkit's window and the view have these.
  void CaptureMouse() override { C3DGLView::CaptureMouse(); }
  void ReleaseMouse() override { C3DGLView::ReleaseMouse(); }
  using C3DGLView::SetCursor;
  using CGLViewCanvas::SetCursor;
  using C3DGLView::IsOpenGLReady;
  using C3DGLView::GetPicture;

  // 0 software, 1 OpenGL; an engine-changed hint puts a change into effect.
  int GetDrawingMethod() const { return m_drawingMethod; }
  void SetDrawingMethod(int method) { m_drawingMethod = method; }
  // Starts a new frame at the next paint.
  void Redraw();

  // Screen layout (-1 all four, 0..3 one); the render mode of a screen.
  void SetScreenMode(int mode);
  int GetRenderMode(int screen) const { return m_renderMode[static_cast<size_t>(screen)]; }
  // Takes every screen's render mode into the view's record.
  void StoreRenderModes();
  // The 3D cursor placed anew in the middle of the scene.
  void PrepareCursor();
  // After the selection or visibility changed: materials, transparency
  // order, shape information, a new frame.
  void RefreshSelection();

  // The commands of the File, Edit, View and Select menus and the panels.
  CViewCommands* GetCommands() const { return m_commands.get(); }
  // The view's choices that commands toggle and dialogs remember.
  void SetGlobalCoordinates(BOOL global) { m_globalCoordinates = global; }
  BOOL GetShowEdgeLines() const { return m_showEdgeLines; }
  void SetShowEdgeLines(BOOL show) { m_showEdgeLines = show; }
  BOOL GetShowDivideLines() const { return m_showDivideLines; }
  void SetShowDivideLines(BOOL show) { m_showDivideLines = show; }
  BOOL GetFillCutPlane() const { return m_fillCutPlane; }
  void SetFillCutPlane(BOOL fill) { m_fillCutPlane = fill; }
  BOOL GetMoveToPosition() const { return m_moveToPosition; }
  void SetMoveToPosition(BOOL absolute) { m_moveToPosition = absolute; }
  BOOL GetKeepRatio() const { return m_keepRatio; }
  void SetKeepRatio(BOOL keep) { m_keepRatio = keep; }
  // The tool mode (0 before the first update).
  int GetMode() const { return m_modes ? m_modes->GetMode() : 0; }
  // A new cut plane for the cut tools.
  void SetCutPlane(std::unique_ptr<CObjCutPlane> plane);
  // The object under the cursor or last picked; none after an edit that
  // may have taken it.
  void SetHoverBuffer(IGLViewVertexBuffer* buffer) {
    if (m_modes) m_modes->SetHoverBuffer(buffer);
  }
  CDispCoordDlgBar* GetCoordBar() const { return m_coordBar.get(); }
  void SetCoordBar(CDispCoordDlgBar* bar) { m_coordBar = bar; }
  C3DCursor* GetCursor3D() const override { return m_cursor.get(); }
  // The font of the model's overlays; NULL before the initial update.
  const tagGLVIEW_FONT_INFO* GetOverlayFont() const { return m_overlayFont; }
  // New frames shown in the window.
  int GetPresentedFrames() const { return m_presented; }
  // The picture the window shows now, overlays included.
  bool GetPicture(wxImage& image) const;

  // IViewModeHost
  IGLViewVertexBufferCtrl* GetVertexBufferCtrl() const override;
  const tagGLVIEW_LIGHT_INFO* GetLightInfo() const override;
  void StopDrawing() override;
  void MoveSelectedVertices(const TVECTOR& by) override;
  void ZoomAll() override;
  BOOL IsBusy() const override { return m_busy; }
  BOOL IsGlobalCoordinates() const override { return m_globalCoordinates; }
  void DrawCursorOverlays() override;
  void DrawTransformerOverlays() override;
  void StoreSplit() override;
  void BaseLButtonDown(UINT flags, const POINT32& point) override;
  BOOL BaseLButtonUp(UINT flags, const POINT32& point) override;
  BOOL BaseMouseMove(UINT flags, const POINT32& point) override;
  BOOL BaseSetCursor(const POINT32& point) override;
  void SetModeCursor(UINT cursorId) override;
  void UpdateCursor() override;
  BOOL HoldsCapture() const override { return HasCapture(); }
  BOOL IsKeyDown(UINT key) const override;
  BOOL GetPointerPosition(POINT32& out) const override;
  BOOL IsPointerOverClient() const override;
  void SendCommand(UINT id) override;
  void ShowContextMenu(const std::vector<EditorRes::MenuItem>& items, const POINT32& at) override;
  void LockStatusText(BOOL lock) override;
  void SetStatusText(const std::string& text) override;
  void FocusMainFrame() override;
  BOOL IsCoordBarOpen() const override { return m_coordBar.get() != nullptr; }
  void OpenCoordBar() override;
  void CloseCoordBar() override;
  void ShowCoordinate(int field, const TVECTOR& point) override;
  BOOL IsCutPanelOpen() const override;
  void CloseCutPanel() override;
  CObjCutPlane* GetCutPlane() const override { return m_cutPlane.get(); }
  void DeleteCutPlane() override;

 private:
  // The status bar says "Please wait" while the display of a change is made
  // and drawn, and lets it go once the frame is there (or failed).
  void HoldBusyText();
  void ReleaseBusyText();
  // The last frame drawn on the user-interface thread kept it long.
  bool m_slowFrame = false;
  void OrderForTransparency();
  void ReturnHeapOfLargerModel();
  BOOL LeftButtonHeld() const { return m_modes && m_modes->IsLeftButtonHeld(); }
  // Runs `draw` for every visible screen with `dc` clipped to its
  // viewport, one pixel wider and higher.
  void DrawOnScreens(CDC* dc, const std::function<void(int, IGLViewScreen*)>& draw);
  // The 3D cursor and the guide line on every visible screen of the
  // picture; `erasePrevious` first removes the ones drawn last.
  void DrawCursorOnScreens(CDC* dc, bool erasePrevious);
  void DrawTransformerOnScreens(CDC* dc, bool erasePrevious);
  // Feedback on the window's picture, shown at once.
  void DrawFeedback(const std::function<void(CDC*)>& draw);

  void OnContextMenu(wxContextMenuEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnKillFocus(wxFocusEvent& event);
  void OnSetFocus(wxFocusEvent& event);
  void OnPrint(wxCommandEvent& event);
  void OnModeCommand(wxCommandEvent& event);
  void OnUpdateModeCommand(wxUpdateUIEvent& event);

  CZelvaneDoc* m_doc;
  int m_drawingMethod = 0;
  BOOL m_busy = FALSE;
  BOOL m_showEdgeLines = FALSE;
  BOOL m_showDivideLines = FALSE;
  BOOL m_globalCoordinates = TRUE;
  BOOL m_fillCutPlane = FALSE;
  BOOL m_moveToPosition = TRUE;
  BOOL m_keepRatio = TRUE;
  std::array<int, 4> m_renderMode = {1, 1, 1, 1};
  float m_split[2] = {0.5f, 0.5f};
  // The bar deletes itself when its window goes; the weak reference then
  // reads null, never a dangling pointer.
  wxWeakRef<CDispCoordDlgBar> m_coordBar;
  std::unique_ptr<C3DCursor> m_cursor;
  std::unique_ptr<CViewModeCtrl> m_modes;
  // The largest display (vertices and polygons) since the heap last went
  // back to the system.
  int64_t m_displayHigh = 0;
  std::unique_ptr<CObjCutPlane> m_cutPlane;
  // The cross of the 3D cursor and the guide line are on the window's
  // picture now.
  bool m_cursorShown = false;
  bool m_transformerShown = false;
  // Keys held down, to tell a first press from its repeats.
  std::set<UINT> m_keysDown;
  std::map<UINT, wxCursor> m_cursors;
  int m_presented = 0;
  // Owned by the device, which keeps it across engine changes.
  tagGLVIEW_FONT_INFO* m_overlayFont = nullptr;
  std::unique_ptr<CViewCommands> m_commands;
};
