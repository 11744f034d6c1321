#pragma once
// The editor view: the document's objects in one or four viewports, kept
// in step with the document through the update hints, with the 3D cursor
// and the model's overlays drawn over every screen on the user-interface
// thread.

#include <type_traits>  // before wx/weakref.h, which uses std::is_base_of

#include <wx/weakref.h>
#include <wx/window.h>

#include <wx/cursor.h>

#include <array>
#include <map>
#include <memory>
#include <set>

#include "CoordBar.h"
#include "ViewDevice.h"
#include "document/DocCore.h"
#include "editor/core/Overlays.h"
#include "editor/core/ViewModeCtrl.h"

class CObjCutPlane;
class CZelvaneDoc;
class wxImage;

class CZelvaneView : public wxWindow, public IGLViewHost, public IDocObserver, public IViewModeHost {
 public:
  CZelvaneView(wxWindow* parent, CZelvaneDoc* doc);
  ~CZelvaneView() override;

  CZelvaneDoc* GetDocument() const override { return m_doc; }
  CViewDevice* GetDevice() const { return m_device.get(); }
  CGLViewMultiScreenCtrl* GetScreenCtrl() const override { return m_device ? m_device->GetScreenCtrl() : nullptr; }
  // The tool modes; NULL before the first update.
  CViewModeCtrl* GetModes() const { return m_modes.get(); }

  // IDocObserver
  void OnUpdate(IDocObserver* sender, uint32_t hint, const CObjectArray* objects) override;
  void EnableDraw(BOOL enable) override;
  void SetBusy(BOOL busy) override;
  void OnModifiedChanged(BOOL modified) override;

  // IGLViewHost
  void GetBackColors(COLORREF& top, COLORREF& bottom) const override;
  void GetMargin(int& x, int& y) const override { x = y = 10; }
  void DrawOverlay(IGLViewDrawEngine2D* engine2D) override;
  BOOL IsDrafting() const override { return m_draft; }
  void OnDrawComplete(BOOL completed, const tagDRAWTHREAD_PARAMS& params) override;
  void CaptureMouse() override;
  void ReleaseMouse() override;
  void SetCursor(int cursorId) override;
  CDC* GetFeedbackDC() override;
  void ReleaseFeedbackDC(CDC* dc) override;

  BOOL IsDrawEnabled() const { return m_drawEnabled; }
  int GetDrawEngineType() const { return m_device ? m_device->GetEngineType() : 0; }
  void OnInitialUpdate();
  void ResetView();
  // Starts a new frame (after the next idle moment).
  void Redraw();

  // Screen layout (-1 all four, 0..3 one) and render mode of every screen.
  void SetScreenMode(int mode);
  void SetRenderMode(int mode);
  int GetRenderMode(int screen) const { return m_renderMode[static_cast<size_t>(screen)]; }
  CDispCoordDlgBar* GetCoordBar() const { return m_coordBar.get(); }
  void SetCoordBar(CDispCoordDlgBar* bar) { m_coordBar = bar; }
  C3DCursor* GetCursor3D() const override { return m_cursor.get(); }
  int GetPresentedFrames() const { return m_device ? m_device->Presented() : 0; }
  // The picture the window shows now, overlays included.
  bool GetPicture(wxImage& image) const;

  // Printing: the printed page is drawn without overlays.
  BOOL DrawPage(CDC* dc, const RECT32& rect);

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
  BOOL IsCutPanelOpen() const override { return FALSE; }
  void CloseCutPanel() override {}
  CObjCutPlane* GetCutPlane() const override { return m_cutPlane.get(); }
  void DeleteCutPlane() override;

 private:
  void BaseOnUpdate(uint32_t hint);
  BOOL CreateVertexBuffers();
  void OrderForTransparency();
  void PrepareCursor();
  // `draw` (device context of the picture, screen index, transform) on
  // every visible screen, clipped to it.
  template <class F>
  void OnEveryScreen(F draw);
  void DrawCursorOnScreens(bool erasePrevious);
  void DrawTransformerOnScreens(bool erasePrevious);
  // The last frame shown again with fresh overlays, after the present
  // handler (as a paint of the window would be).
  void Represent();
  void RepresentNow();
  // A draft frame (during a drag), drawn and shown at once.
  void DrawDraft();
  BOOL LeftButtonHeld() const { return m_modes && m_modes->IsLeftButtonHeld(); }

  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnMouse(wxMouseEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnKey(wxKeyEvent& event);
  void OnKillFocus(wxFocusEvent& event);
  void OnSetCursorEvent(wxSetCursorEvent& event);
  void OnCommand(wxCommandEvent& event);
  void OnUpdateCommand(wxUpdateUIEvent& event);
  void OnModeCommand(wxCommandEvent& event);
  void OnUpdateModeCommand(wxUpdateUIEvent& event);

  CZelvaneDoc* m_doc;
  std::unique_ptr<CViewDevice> m_device;
  int m_drawingMethod = 0;
  BOOL m_printing = FALSE;
  BOOL m_busy = FALSE;
  BOOL m_showEdgeLines = FALSE;
  BOOL m_showDivideLines = FALSE;
  BOOL m_globalCoordinates = TRUE;
  BOOL m_fillCutPlane = FALSE;
  BOOL m_moveToPosition = TRUE;
  BOOL m_keepRatio = TRUE;
  std::array<int, 4> m_renderMode = {1, 1, 1, 1};
  float m_splitX = 0.5f, m_splitY = 0.5f;
  // The bar deletes itself when its window goes; the weak reference then
  // reads null, never a dangling pointer.
  wxWeakRef<CDispCoordDlgBar> m_coordBar;
  std::unique_ptr<C3DCursor> m_cursor;
  std::unique_ptr<CViewModeCtrl> m_modes;
  std::unique_ptr<CObjCutPlane> m_cutPlane;
  BOOL m_drawEnabled = TRUE;
  BOOL m_draft = FALSE;
  bool m_redrawPending = false;
  bool m_representPending = false;
  // A frame was started and is not shown yet.
  bool m_framePending = false;
  bool m_cursorShown = false;
  bool m_transformerShown = false;
  // Keys held down, to tell a first press from its repeats.
  std::set<int> m_keysDown;
  std::map<UINT, wxCursor> m_cursors;
  int m_cursorScreen = -1;
  int m_overlayFont = 0;
};
