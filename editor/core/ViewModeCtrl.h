#pragma once
// The tool modes of the editor view: one mode at a time decides what a
// left drag, a click, a double click, the arrow keys and Escape do, which
// cursor and status prompt are shown, and which interactive overlay
// objects exist (transformer, rubber bands, point pair, patch picking).
// Held keys stand in for a mode while they are down: Space rotates the
// camera, Ctrl pans, Shift zooms.
//
// The controller knows no toolkit. It reaches its view through
// IViewModeHost; the view's mouse, key, cursor and context-menu handlers
// call the On... operations below, and its overlay drawing calls the
// Draw... ones.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "editor/res/Resources.h"
#include "platform/Types.h"

class C3DCursor;
class C3DTransform;
class CDocEditIf;
class CGLViewIndex;
class CGLViewVertex;
class CObjCutPlane;
class CSetPatch;
class CTransformer;
class CViewStatSaver;
class CZelvaneDoc;
class IGLViewDrawEngine2D;
class IGLViewScreen;
class IGLViewScreenCtrl;
class IGLViewVertexBuffer;
class IGLViewVertexBufferCtrl;
struct tagGLVIEW_LIGHT_INFO;

// The tool modes.
enum VIEWMODE : int {
  VM_NONE = 0,
  VM_SELECT_OBJECT = 1,
  VM_SELECT_RECT = 2,
  VM_SELECT_POLYGON = 3,
  VM_ROTATE = 4,
  VM_MOVE = 5,
  VM_ENLARGE = 6,
  VM_UNISCALE = 7,
  VM_MOVE_AREA = 8,
  VM_ALIGN = 9,
  VM_REVERSE = 10,
  VM_ROTATE_EYE = 11,  // the default mode
  VM_MOVE_EYE = 12,
  VM_ZOOM = 15,
  VM_COORDINATES = 16,
  VM_VERTEX_INFO = 17,
  VM_MOVE_CUT = 18,
  VM_ROTATE_CUT = 19,
  VM_PATCH_RANGE = 20,
};

// The key held down (the first press of it, not its repeats).
enum HELDKEY : int { HK_NONE = 0, HK_SPACE = 1, HK_CTRL = 2, HK_SHIFT = 3 };

// What the controller asks of its view.
class IViewModeHost {
 public:
  virtual ~IViewModeHost() = default;

  // ---- Document and scene ----
  virtual CZelvaneDoc* GetDocument() const = 0;
  // NULL while the view has no drawing device.
  virtual IGLViewScreenCtrl* GetScreenCtrl() const = 0;
  virtual IGLViewVertexBufferCtrl* GetVertexBufferCtrl() const = 0;
  virtual const tagGLVIEW_LIGHT_INFO* GetLightInfo() const = 0;
  // Stops a frame on the drawing thread; called before anything it reads
  // changes (cameras, buffer matrices, display vertices, flags).
  virtual void StopDrawing() = 0;
  // Moves every selected display vertex by `by` (world) and reprojects it.
  virtual void MoveSelectedVertices(const TVECTOR& by) = 0;
  // Fits the scene into every screen.
  virtual void ZoomAll() = 0;

  // ---- The view's own state ----
  virtual BOOL IsBusy() const = 0;
  virtual BOOL IsGlobalCoordinates() const = 0;
  // The 3D cursor; NULL before the view's first update.
  virtual C3DCursor* GetCursor3D() const = 0;
  // Draws the 3D cursor again on every screen (removing the previous one).
  virtual void DrawCursorOverlays() = 0;
  // Draws the transformer's guide line on every screen at once.
  virtual void DrawTransformerOverlays() = 0;
  // The quad view's split moved: the view keeps the new position.
  virtual void StoreSplit() = 0;

  // ---- The base view's handling of the mouse (splitters, screens) ----
  virtual void BaseLButtonDown(UINT flags, const POINT32& point) = 0;
  // TRUE when a splitter was moved.
  virtual BOOL BaseLButtonUp(UINT flags, const POINT32& point) = 0;
  // FALSE when the move belongs to a splitter drag.
  virtual BOOL BaseMouseMove(UINT flags, const POINT32& point) = 0;
  // TRUE when the base view chose the cursor (splitters, frame drawing).
  virtual BOOL BaseSetCursor(const POINT32& point) = 0;

  // ---- Window ----
  virtual void SetModeCursor(UINT cursorId) = 0;
  // Asks the window to choose its cursor again (OnSetCursor).
  virtual void UpdateCursor() = 0;
  virtual void CaptureMouse() = 0;
  virtual void ReleaseMouse() = 0;
  virtual BOOL HoldsCapture() const = 0;
  // The key is down now (Shift, Space).
  virtual BOOL IsKeyDown(UINT key) const = 0;
  // The pointer in client coordinates; FALSE when unknown.
  virtual BOOL GetPointerPosition(POINT32& out) const = 0;
  // The pointer is over the client area and no other window covers it.
  virtual BOOL IsPointerOverClient() const = 0;
  // Runs a command of the view at once.
  virtual void SendCommand(UINT id) = 0;
  // Tracks a popup menu at a client point with the main window as owner.
  virtual void ShowContextMenu(const std::vector<EditorRes::MenuItem>& items, const POINT32& at) = 0;

  // ---- Main frame ----
  virtual void LockStatusText(BOOL lock) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void FocusMainFrame() = 0;

  // ---- Coordinates and distances bar ----
  enum COORD_FIELD : int { COORD_CURRENT = 0, COORD_FIRST = 1, COORD_SECOND = 2 };
  virtual BOOL IsCoordBarOpen() const = 0;
  // At the pointer, in the unit of the preferences.
  virtual void OpenCoordBar() = 0;
  virtual void CloseCoordBar() = 0;
  virtual void ShowCoordinate(int field, const TVECTOR& point) = 0;

  // ---- Cut plane and its panel ----
  virtual BOOL IsCutPanelOpen() const = 0;
  virtual void CloseCutPanel() = 0;
  virtual CObjCutPlane* GetCutPlane() const = 0;
  virtual void DeleteCutPlane() = 0;
};

// The point pair of the coordinates mode (and the hovered vertex of the
// align mode), as world positions.
struct tagPOINT_PAIR {
  std::optional<TVECTOR> first, second, current;
};

class CViewModeCtrl {
 public:
  // Key and button state passed with mouse messages.
  static constexpr UINT kMouseLeft = 0x0001;
  static constexpr UINT kMouseRight = 0x0002;
  static constexpr UINT kMouseShift = 0x0004;
  static constexpr UINT kMouseCtrl = 0x0008;
  static constexpr UINT kMouseMiddle = 0x0010;
  // Virtual-key codes of the keys the modes read.
  static constexpr UINT kKeyShift = 0x10;
  static constexpr UINT kKeyCtrl = 0x11;
  static constexpr UINT kKeyEscape = 0x1B;
  static constexpr UINT kKeySpace = 0x20;
  static constexpr UINT kKeyLeft = 0x25;
  static constexpr UINT kKeyUp = 0x26;
  static constexpr UINT kKeyRight = 0x27;
  static constexpr UINT kKeyDown = 0x28;
  // The system's cursors beside the resource cursors of the modes.
  static constexpr UINT kCursorArrow = 32512;
  static constexpr UINT kCursorWait = 32514;

  explicit CViewModeCtrl(IViewModeHost* view);
  ~CViewModeCtrl();
  CViewModeCtrl(const CViewModeCtrl&) = delete;
  CViewModeCtrl& operator=(const CViewModeCtrl&) = delete;

  // ---- Modes ----
  // The mode of a command (6000 to 6016, 32929, 32930), else 0.
  static int CommandToMode(UINT command);
  void SetMode(int mode);
  BOOL IsModeEnabled(int mode) const;
  // The effective mode picks something on the screens.
  BOOL IsPickingMode() const;
  void RestoreSavedMode();
  int GetMode() const { return m_mode; }
  int GetTempMode() const { return m_tempMode; }
  int GetEffectiveMode() const { return m_tempMode != VM_NONE ? m_tempMode : m_mode; }
  int GetPreviousMode() const { return m_previousMode; }
  int GetSavedMode() const { return m_savedMode; }
  // The mode commands and their menu state.
  void OnModeCommand(UINT command);
  void GetModeCommandState(UINT command, BOOL& enable, BOOL& check) const;

  // ---- Mouse and keys (the view's handlers) ----
  void OnLButtonDown(UINT flags, const POINT32& point);
  void OnLButtonUp(UINT flags, const POINT32& point);
  void OnMouseMove(UINT flags, const POINT32& point);
  void OnLButtonDblClk(UINT flags, const POINT32& point);
  void OnRButtonDown(UINT flags, const POINT32& point);
  void OnContextMenu(const POINT32& point);
  void OnMouseLeave();
  // The window lost the mouse capture: a drag under way ends as if the
  // button came up where the pointer was last seen.
  void OnCaptureLost();
  // `repeat`: an auto-repeat of a key that is down. TRUE: consumed.
  BOOL OnKeyDown(UINT key, BOOL repeat);
  BOOL OnKeyUp(UINT key);
  // TRUE when a cursor was set; `inClient`: the pointer is over the client
  // area.
  BOOL OnSetCursor(const POINT32& point, BOOL inClient);
  // The view has the keyboard again (after a menu, a dialog): the pointer
  // may have moved where the view did not see it, so the temporary mode
  // follows the screen under it (`inClient`), as a move would.
  void OnSetFocus(const POINT32& point, BOOL inClient);

  // The view's display buffers were rebuilt (hints 0, 1, 7, 8 and 9):
  // picks that point into them go.
  void OnBuffersRebuilt();

  // ---- Overlays (the view's overlay drawing) ----
  // The rubber rectangle and the selection polygon, over the whole window.
  void DrawBands(IGLViewDrawEngine2D* engine2D) const;
  // The patch picking on one screen.
  void DrawPatch(IGLViewDrawEngine2D* engine2D, IGLViewScreen* screen) const;
  // The picked facet of the reverse mode and the point pair on one screen.
  void DrawPicks(IGLViewDrawEngine2D* engine2D, IGLViewScreen* screen) const;
  // The cut plane on one screen.
  void DrawCutPlane(IGLViewDrawEngine2D* engine2D, IGLViewScreen* screen) const;

  // ---- State the view reads ----
  BOOL IsLeftButtonHeld() const { return m_leftButton; }
  int GetHeldKey() const { return m_heldKey; }
  CTransformer* GetTransformer() const { return m_transformer.get(); }
  CSetPatch* GetSetPatch() const { return m_setPatch.get(); }
  CViewStatSaver* GetStatSaver() const { return m_statSaver.get(); }
  const tagPOINT_PAIR* GetPointPair() const { return m_pointPair.get(); }
  const std::vector<POINT32>* GetPolygon() const { return m_polygon.get(); }
  const RECT32* GetRubberRect() const { return m_rubberRect.get(); }
  // The buffer of the object under the cursor or last picked.
  IGLViewVertexBuffer* GetHoverBuffer() const { return m_hoverBuffer; }
  void SetHoverBuffer(IGLViewVertexBuffer* buffer) { m_hoverBuffer = buffer; }
  CGLViewIndex* GetPickedFacet() const { return m_pickedFacet; }
  BOOL IsAreaMoveRunning() const { return m_areaMove != nullptr; }

 private:
  // ---- Mode actions ----
  void PressAction(int mode, UINT flags, const POINT32& point);
  void MoveAction(int mode, UINT flags, const POINT32& point);
  void ReleaseAction(int mode, UINT flags, const POINT32& point);
  // Ends the drag that a press started: the release steps at `point`.
  // `captureLost`: the window lost the capture (or the release never came).
  void EndDrag(UINT flags, const POINT32& point, bool captureLost);

  void TempModeOnPress();
  void TempModeOnDrag();
  // Mode 11 over a top, front or side screen pans: the screen under
  // `point`, or the active one where there is none (or no point).
  void TempModeOnHover(const std::optional<POINT32>& point);

  // ---- Helpers ----
  CZelvaneDoc* Doc() const;
  BOOL HasObjects() const;
  IGLViewScreen* ScreenAt(const POINT32& point) const;
  IGLViewScreen* ActiveScreen() const;
  void ActivateScreen(const POINT32& point);
  void Hint(uint32_t hint) const;
  CGLViewVertex* PickVertexOn(IGLViewScreen* screen, const POINT32& point, IGLViewVertexBuffer** buffer) const;
  CGLViewIndex* PickFacetOn(IGLViewScreen* screen, const POINT32& point, IGLViewVertexBuffer** buffer) const;
  BOOL IsShiftHeld() const { return m_heldKey == HK_SHIFT; }
  POINT32 LastMove(const POINT32& fallback) const;
  void MoveCursorOnScreen(const POINT32& point, bool& redraw);

  void UpdateTransformer();
  // The angle of the pointer about the transformer's centre, as the drag
  // rotates by it; FALSE without centre or start.
  BOOL DragAngle(const POINT32& point, BOOL snap, float& angle) const;
  void RotateObjects(float degrees, const TVECTOR& centre);
  void RotateCutPlane(float degrees, const TVECTOR& centre);
  void ScaleStep(BOOL uniform);
  void ResetTransformerKeepCentre();
  void TranslateObjects(const TVECTOR& v);

  void SelectInPolygon(const std::vector<POINT32>& points, BOOL add);
  void FinishPolygon(UINT flags);
  void SelectObjectAt(UINT flags, const POINT32& point);
  void AlignStep(const POINT32& point);
  void PatchPress(const POINT32& point);
  void PatchHover(const POINT32& point);
  void PairPress(const POINT32& point);
  void PairHover(const POINT32& point);
  void ProjectCutPlane();
  void LeaveCutPlane();
  void ShowPrompt();
  BOOL ArrowKey(UINT key, BOOL repeat);

  // Runs `body`; an exception is shown to the user and ends the gesture.
  template <class F>
  bool Reported(F body);

  IViewModeHost* m_view;
  int m_mode = VM_ROTATE_EYE;
  int m_tempMode = VM_NONE;
  int m_previousMode = VM_ROTATE_EYE;
  int m_savedMode = VM_ROTATE_EYE;

  BOOL m_leftButton = FALSE;
  int m_heldKey = HK_NONE;
  // The mode whose press started the drag under way (0: none): the edits
  // of the drag belong to it, whatever mode a held key brings in between.
  int m_gestureMode = VM_NONE;
  POINT32 m_pressPoint{0, 0};
  std::optional<POINT32> m_lastMove;
  BOOL m_objectsMovedByKeys = FALSE;
  BOOL m_areaMovedByKeys = FALSE;

  std::unique_ptr<CTransformer> m_transformer;
  std::unique_ptr<RECT32> m_rubberRect;
  std::unique_ptr<std::vector<POINT32>> m_polygon;
  int m_polygonFixed = -1;  // count of fixed points - 1 (-1 before the first press)
  std::unique_ptr<tagPOINT_PAIR> m_pointPair;
  std::unique_ptr<CSetPatch> m_setPatch;
  std::unique_ptr<CViewStatSaver> m_statSaver;
  std::unique_ptr<CDocEditIf> m_areaMove;
  IGLViewVertexBuffer* m_hoverBuffer = nullptr;
  CGLViewIndex* m_pickedFacet = nullptr;
};

// The cursor a mode shows over a document with objects (without a held
// key); the align mode's depends on the next reference point.
UINT ViewModeCursor(int mode, int alignObject, int alignPoint);
