/*
 * Turns the view's mouse, key, focus and cursor calls into the editor's view modes, and draws each
 * mode's overlays. SetMode picks the persistent mode (m_mode) and resets all per-mode state; held
 * keys and hovering can lay a temporary mode (m_tempMode) over it, and most calls act on
 * GetEffectiveMode. A left press runs PressAction and records the mode it ran in m_gestureMode;
 * OnMouseMove runs MoveAction; EndDrag runs ReleaseAction. Pointers into display buffers (hovered
 * buffer, picked facet, point pair) must be dropped through OnBuffersRebuilt. Model edits go
 * through Reported, and drawing is stopped before the model or the screens change.
 */
#include "ViewModeCtrl.h"

#include <algorithm>
#include <cmath>

#include "Overlays.h"
#include "SetPatch.h"
#include "ViewStatSaver.h"
#include "base/Progress.h"
#include "document/Aligner.h"
#include "document/CutPlane.h"
#include "document/EditOperations.h"
#include "document/ZelvaneDoc.h"
#include "glview/DrawEngine.h"
#include "glview/ScreenCtrl.h"
#include "glview/VertexBufferCtrl.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace {

// Pairs a view mode with the menu command that selects it.
struct ModeCommand {
  int mode;
  UINT command;
};
// CommandToMode searches this table from the front, so the first entry wins for a command; a
// command not listed maps to VM_NONE.
constexpr ModeCommand kModeCommands[] = {
    {VM_SELECT_OBJECT, ID_MODE_SELECT_OBJECT}, {VM_SELECT_RECT, ID_MODE_SELECT_RECT},
    {VM_SELECT_POLYGON, ID_MODE_SELECT_POLYGON}, {VM_ROTATE, ID_MODE_ROTATE},
    {VM_MOVE, ID_MODE_MOVE}, {VM_ENLARGE, ID_MODE_ENLARGE},
    {VM_UNISCALE, ID_MODE_UNISCALE}, {VM_MOVE_AREA, ID_MODE_MOVE_AREA},
    {VM_ALIGN, ID_MODE_ALIGN}, {VM_REVERSE, ID_MODE_REVERSE},
    {VM_ROTATE_EYE, ID_MODE_ROTATE_EYE}, {VM_MOVE_EYE, ID_MODE_MOVE_EYE},
    {VM_ZOOM, ID_MODE_ZOOM}, {VM_COORDINATES, ID_MODE_COORDINATES},
    {VM_VERTEX_INFO, ID_MODE_VERTEX_INFO}, {VM_MOVE_CUT, ID_CUT_MOVE},
    {VM_ROTATE_CUT, ID_CUT_ROTATE}, {VM_PATCH_RANGE, ID_MODE_PATCH_RANGE},
};

// Pairs a view mode with its pointer cursor resource.
struct ModeCursor {
  int mode;
  UINT cursor;
};
// Modes missing here, other than VM_ALIGN, get the arrow cursor in ViewModeCursor.
constexpr ModeCursor kModeCursors[] = {
    {VM_ROTATE, IDCUR_ROTATE},     {VM_MOVE, IDCUR_MOVE},          {VM_ENLARGE, IDCUR_ENLARGE},
    {VM_UNISCALE, IDCUR_UNISCALE}, {VM_REVERSE, IDCUR_REVERSE},    {VM_ROTATE_EYE, IDCUR_ROTATE_EYE},
    {VM_MOVE_EYE, IDCUR_MOVE_EYE}, {VM_ZOOM, IDCUR_ZOOM},          {VM_MOVE_CUT, IDCUR_CUT_MOVE},
    {VM_ROTATE_CUT, IDCUR_CUT_ROTATE},
};
// The align cursors by (object, point) of the next reference point.
constexpr UINT kAlignCursors[2][3] = {{IDCUR_ALIGN_1_1, IDCUR_ALIGN_1_2, IDCUR_ALIGN_1_3},
                                      {IDCUR_ALIGN_2_1, IDCUR_ALIGN_2_2, IDCUR_ALIGN_2_3}};

// The hidden items that the context menu gains while Space is down.
constexpr UINT kHiddenItems[] = {ID_EDIT_UNDO_DEFORM, ID_MODE_VERTEX_INFO, ID_VIEW_OBJECT_INFO,
                                 ID_VIEW_EDGE_LINES,  ID_VIEW_DIVIDE_LINES, ID_EDIT_TRIANGLE_MESH,
                                 ID_EDIT_TEST,        ID_IMPORT_POINT_CLOUD, ID_EDIT_REPOLYGONIZE};

// Eye rotation per pixel of drag: a 20-pixel drag turns the eye by 10 degrees.
constexpr float kEyeDegreesPerPixel = 0.5f;
// Per-step scale factors of ScaleStep; 0.95 × 1.0526316 ≈ 1.0000000, so a shrink step followed by
// a grow step gives back the size almost exactly.
constexpr float kShrink = 0.95f;
constexpr float kGrow = 1.0526316f;
// COLORREF stores 0x00BBGGRR, so 0x0000FF is pure red and 0x00FFFF is yellow.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kYellow = 0x00FFFF;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;

// Modes whose drag edits the model from the undo cell or edit operation
// that their press made.
bool IsEditGesture(int mode) { return mode >= VM_ROTATE && mode <= VM_MOVE_AREA; }

// Exact pixel equality; a release at the press pixel counts as a click rather than a drag.
bool SamePoint(const POINT32& a, const POINT32& b) { return a.x == b.x && a.y == b.y; }

// The argument is clamped to 1..4 and the string at IDS_ORDINAL_1ST plus n-1 is loaded, so 0 gives
// the first string and 7 gives the fourth.
std::string Ordinal(int n) { return LoadString(IDS_ORDINAL_1ST + static_cast<UINT>(std::clamp(n, 1, 4) - 1)); }

// Projects a world point to a screen pixel, using a default-constructed matrix as the model
// transform.
POINT32 PixelOf(const TVECTOR& world, const C3DTransform& t) {
  POINT32 p;
  t.ProjectPoint(world, tagTMATRIX(), p);
  return p;
}

}  // namespace

// Align mode picks a cursor from a 2×3 table: object 1 selects the second row and any other value
// selects the first; point 0..2 selects the column and anything else selects column 0. For
// example, (1, 2) gives IDCUR_ALIGN_2_3 and (5, 9) gives IDCUR_ALIGN_1_1.
UINT ViewModeCursor(int mode, int alignObject, int alignPoint) {
  if (mode == VM_ALIGN) {
    const int o = alignObject == 1 ? 1 : 0;
    const int p = alignPoint >= 0 && alignPoint <= 2 ? alignPoint : 0;
    return kAlignCursors[o][p];
  }
  for (const ModeCursor& c : kModeCursors)
    if (c.mode == mode) return c.cursor;
  return CViewModeCtrl::kCursorArrow;
}

CViewModeCtrl::CViewModeCtrl(IViewModeHost* view) : m_view(view) {}

CViewModeCtrl::~CViewModeCtrl() {
  // The view is going: its screens come back without a redraw.
  if (m_statSaver) m_statSaver->Quiet();
}

// Runs the body through CallReportingErrors and returns its result. A std::exception that escapes
// has its text shown in a message box and gives false, so callers treat false as an edit that did
// not take place.
template <class F>
bool CViewModeCtrl::Reported(F body) {
  try {
    return CallReportingErrors(body);
  } catch (const std::exception& e) {
    AfxMessageBox(e.what(), MB_OK | MB_ICONERROR);
  }
  return false;
}

// ---------------------------------------------------------------------------
// Helpers

CZelvaneDoc* CViewModeCtrl::Doc() const { return m_view->GetDocument(); }

// FALSE when there is no document, as well as when the document has no objects.
BOOL CViewModeCtrl::HasObjects() const { return Doc() != nullptr && Doc()->HasObjects(); }

// The screen containing the pixel, or null when there is no screen control or no screen there.
IGLViewScreen* CViewModeCtrl::ScreenAt(const POINT32& point) const {
  IGLViewScreenCtrl* screens = m_view->GetScreenCtrl();
  return screens != nullptr ? screens->ScreenAtPoint(point) : nullptr;
}

IGLViewScreen* CViewModeCtrl::ActiveScreen() const {
  IGLViewScreenCtrl* screens = m_view->GetScreenCtrl();
  return screens != nullptr ? screens->GetActiveScreen() : nullptr;
}

// Does nothing when no screen is under the pixel or that screen is already active; otherwise
// drawing is stopped before the switch.
void CViewModeCtrl::ActivateScreen(const POINT32& point) {
  IGLViewScreen* s = ScreenAt(point);
  if (s == nullptr || s == ActiveScreen()) return;
  m_view->StopDrawing();
  m_view->GetScreenCtrl()->SetActiveScreen(s);
}

// Broadcasts the hint to every view of the document, with no sending view; a no-op when there is
// no document.
void CViewModeCtrl::Hint(uint32_t hint) const {
  if (Doc() != nullptr) Doc()->UpdateAllViews(nullptr, hint);
}

// *buffer is cleared first so that it is null on every early return. Empty screens, a missing
// screen and a missing buffer control all give null; the pick distance is discarded.
CGLViewVertex* CViewModeCtrl::PickVertexOn(IGLViewScreen* screen, const POINT32& point,
                                           IGLViewVertexBuffer** buffer) const {
  if (buffer != nullptr) *buffer = nullptr;
  IGLViewVertexBufferCtrl* buffers = m_view->GetVertexBufferCtrl();
  if (screen == nullptr || screen->IsEmpty() || buffers == nullptr) return nullptr;
  int distance = 0;
  return buffers->PickVertex(*screen->GetTransform(), screen->GetIndex(), point, distance, buffer, FALSE);
}

// Facet counterpart of PickVertexOn, with the same clearing of *buffer and the same null cases.
CGLViewIndex* CViewModeCtrl::PickFacetOn(IGLViewScreen* screen, const POINT32& point,
                                         IGLViewVertexBuffer** buffer) const {
  if (buffer != nullptr) *buffer = nullptr;
  IGLViewVertexBufferCtrl* buffers = m_view->GetVertexBufferCtrl();
  if (screen == nullptr || screen->IsEmpty() || buffers == nullptr) return nullptr;
  return buffers->PickFacet(*screen->GetTransform(), screen->GetIndex(), point, buffer, FALSE);
}

// The last pixel OnMouseMove stored, else the fallback. Callers pass the press point, so the first
// move of a drag is measured from where the button went down.
POINT32 CViewModeCtrl::LastMove(const POINT32& fallback) const { return m_lastMove ? *m_lastMove : fallback; }

// ---------------------------------------------------------------------------
// Modes

int CViewModeCtrl::CommandToMode(UINT command) {
  // Linear search; VM_NONE when no entry matches.
  for (const ModeCommand& m : kModeCommands)
    if (m.command == command) return m.mode;
  return VM_NONE;
}

// An unknown command gives VM_NONE, which IsModeEnabled refuses, so SetMode falls back to
// VM_ROTATE_EYE.
void CViewModeCtrl::OnModeCommand(UINT command) { SetMode(CommandToMode(command)); }

void CViewModeCtrl::GetModeCommandState(UINT command, BOOL& enable, BOOL& check) const {
  const int mode = CommandToMode(command);
  enable = IsModeEnabled(mode);
  // Only a known mode that equals the effective mode is checked.
  check = mode != VM_NONE && mode == GetEffectiveMode();
}

BOOL CViewModeCtrl::IsModeEnabled(int mode) const {
  // The model is null when there is no document; each case below checks it before use.
  C3DObjManager* model = Doc() != nullptr ? Doc()->GetModel() : nullptr;
  switch (mode) {
    case VM_SELECT_OBJECT:
    case VM_MOVE_EYE:
    case VM_MOVE_CUT:
    case VM_ROTATE_CUT:
      return HasObjects();
    case VM_MOVE_AREA:
      return model != nullptr && model->IsAnyAreaSelected();
    case VM_ALIGN:
      return model != nullptr && model->GetObjCount() > 1;
    case VM_ROTATE_EYE: {
      if (!HasObjects()) return FALSE;
      POINT32 p;
      // Rotate-eye is enabled when the pointer position is unknown, lies outside every screen, or
      // lies over screen 0; over any other screen it is off, because a drag there pans instead
      // (TempModeOnDrag).
      IGLViewScreen* s = m_view->GetPointerPosition(p) ? ScreenAt(p) : nullptr;
      return s == nullptr || s->GetIndex() == 0;
    }
    case VM_ZOOM: {
      if (!HasObjects()) return FALSE;
      // Shift is a modifier of these modes, not the zoom key.
      static constexpr int kShiftModes[] = {VM_SELECT_OBJECT, VM_SELECT_RECT, VM_SELECT_POLYGON, VM_ROTATE,
                                            VM_MOVE, VM_MOVE_AREA, VM_ROTATE_CUT};
      // Zoom is refused only while Shift is held in one of the listed modes.
      return !(m_heldKey == HK_SHIFT && std::find(std::begin(kShiftModes), std::end(kShiftModes), m_mode) !=
                                            std::end(kShiftModes));
    }
    case VM_SELECT_RECT:
    case VM_SELECT_POLYGON:
    case VM_ROTATE:
    case VM_MOVE:
    case VM_ENLARGE:
    case VM_UNISCALE:
    case VM_REVERSE:
    case VM_COORDINATES:
    case VM_VERTEX_INFO:
    case VM_PATCH_RANGE:
      // These modes act on the selection, so they need at least one selected object.
      return model != nullptr && model->IsAnyObjSelected();
    default:
      return FALSE;
  }
}

// The ranges depend on the order of the VM_ values: select-object through reverse, coordinates,
// and move-cut through patch-range. In these modes a right click leaves the mode instead of
// opening the context menu.
BOOL CViewModeCtrl::IsPickingMode() const {
  const int m = GetEffectiveMode();
  return (m >= VM_SELECT_OBJECT && m <= VM_REVERSE) || m == VM_COORDINATES ||
         (m >= VM_MOVE_CUT && m <= VM_PATCH_RANGE);
}

void CViewModeCtrl::RestoreSavedMode() {
  // m_savedMode is cleared only after SetMode has read it.
  SetMode(m_savedMode);
  m_savedMode = VM_NONE;
}

void CViewModeCtrl::LeaveCutPlane() {
  m_view->DeleteCutPlane();
  // Contours are deleted only when both a document and a model exist; a full redraw follows either
  // way.
  if (Doc() != nullptr && Doc()->GetModel() != nullptr) Doc()->GetModel()->DeleteContours();
  Hint(HINT_REDRAW);
}

// Every per-mode state object is dropped first, before the early return for an unchanged mode.
// Calling SetMode with the current mode therefore still discards an open patch pick, a polygon, a
// transformer and the status saver.
void CViewModeCtrl::SetMode(int mode) {
  m_tempMode = VM_NONE;
  m_lastMove.reset();
  m_hoverBuffer = nullptr;
  m_transformer.reset();
  m_polygon.reset();
  m_polygonFixed = -1;
  m_setPatch.reset();
  // A disabled mode becomes VM_ROTATE_EYE, even when rotate-eye itself is disabled.
  if (!IsModeEnabled(mode)) mode = VM_ROTATE_EYE;
  m_statSaver.reset();

  // The transformer is centred on the selection centre when the document can give one. Without a
  // centre, rotation steps are skipped until a click in place sets the centre from the 3D cursor
  // (ReleaseAction).
  if (mode == VM_ROTATE || mode == VM_ENLARGE || mode == VM_UNISCALE || mode == VM_ROTATE_CUT) {
    m_transformer = std::make_unique<CTransformer>();
    TVECTOR centre;
    if (Doc() != nullptr && Doc()->GetSelectionCenter(centre)) m_transformer->SetCentre(&centre);
  }

  // Coordinates mode is a toggle. Choosing it again returns to the previous mode by recursion
  // (m_mode is still VM_COORDINATES then, so the recursion takes the other branch) and closes the
  // coordinate bar.
  if (mode == VM_COORDINATES) {
    if (m_view->IsCutPanelOpen()) {
      m_view->CloseCutPanel();
      LeaveCutPlane();
    }
    if (m_mode == VM_COORDINATES) {
      SetMode(m_previousMode);
      m_view->CloseCoordBar();
    } else {
      m_previousMode = m_mode;
      m_mode = VM_COORDINATES;
      m_view->OpenCoordBar();
      m_view->FocusMainFrame();
    }
  } else {
    // Selecting the current mode stops here, with the per-mode state already reset above.
    if (mode == m_mode) return;
    // The mode to come back to is the one from before the cut plane's
    // modes: a cut plane started again while rotating the old one keeps it.
    if (mode == VM_MOVE_CUT && m_mode != VM_ROTATE_CUT) m_savedMode = m_mode;
    // m_previousMode is what Escape, the align confirmation and the patch export return to.
    m_previousMode = m_mode;
    m_mode = mode;
    // The cut panel closes when leaving the cut-plane modes, but the plane itself is removed only
    // when the mode being left was one of them.
    if (m_view->IsCutPanelOpen() && mode != VM_MOVE_CUT && mode != VM_ROTATE_CUT) {
      m_view->CloseCutPanel();
      if (m_previousMode == VM_MOVE_CUT || m_previousMode == VM_ROTATE_CUT) LeaveCutPlane();
    }
    if (m_view->IsCoordBarOpen()) m_view->CloseCoordBar();
    // Any pending align picks are discarded on every real mode change.
    if (Doc() != nullptr && Doc()->GetModel() != nullptr) Doc()->GetModel()->ResetAlign();
    m_view->LockStatusText(FALSE);
    if (mode == VM_ALIGN || mode == VM_PATCH_RANGE) m_view->UpdateCursor();
  }

  // Align zooms to show all objects. Patch range saves the view state with a CViewStatSaver. The
  // selection modes and coordinates keep m_pointPair; every other mode drops it.
  switch (mode) {
    case VM_ALIGN:
      m_view->ZoomAll();
      Hint(HINT_REDRAW);
      break;
    case VM_PATCH_RANGE:
      m_statSaver = std::make_unique<CViewStatSaver>(m_view, 1, 3);
      break;
    case VM_SELECT_RECT:
    case VM_SELECT_POLYGON:
    case VM_COORDINATES:
      break;
    default:
      m_pointPair.reset();
      break;
  }
  // Overlays are redrawn for every mode change, including the coordinates toggle.
  Hint(HINT_OVERLAY);
}

// ---------------------------------------------------------------------------
// Temporary modes of held keys

void CViewModeCtrl::TempModeOnPress() {
  // Does nothing while a temporary mode is already set. The table is indexed by m_heldKey, so the
  // held-key values must run 0..3 in the order of this table.
  if (m_tempMode != VM_NONE) return;
  static constexpr int kHeldModes[] = {VM_NONE, VM_ROTATE_EYE, VM_MOVE_EYE, VM_ZOOM};
  const int mode = kHeldModes[m_heldKey];
  if (mode != VM_NONE && IsModeEnabled(mode)) m_tempMode = mode;
}

// A held key's mode wins whenever it is enabled; if it is disabled, the temporary mode is left
// unchanged.
void CViewModeCtrl::TempModeOnDrag() {
  static constexpr int kHeldModes[] = {VM_NONE, VM_ROTATE_EYE, VM_MOVE_EYE, VM_ZOOM};
  const int mode = kHeldModes[m_heldKey];
  if (mode != VM_NONE) {
    if (IsModeEnabled(mode)) m_tempMode = mode;
    return;
  }
  // A drag of the eye on a top, front or side view pans it.
  IGLViewScreen* active = ActiveScreen();
  // Dragging in rotate-eye mode on any screen other than 0 turns the drag into a pan.
  if (GetEffectiveMode() == VM_ROTATE_EYE && active != nullptr && active->GetIndex() != 0) m_tempMode = VM_MOVE_EYE;
}

// Works only in the persistent rotate-eye mode. It uses the screen under the point, else the
// active screen, and leaves the temporary mode unchanged when neither exists.
void CViewModeCtrl::TempModeOnHover(const std::optional<POINT32>& point) {
  if (m_mode != VM_ROTATE_EYE) return;
  IGLViewScreen* s = point ? ScreenAt(*point) : nullptr;
  if (s == nullptr) s = ActiveScreen();
  if (s != nullptr) m_tempMode = s->GetIndex() != 0 ? VM_MOVE_EYE : VM_NONE;
}

// ---------------------------------------------------------------------------
// Mouse

void CViewModeCtrl::OnLButtonDown(UINT flags, const POINT32& point) {
  // Input is ignored while the view is busy or a progress run is active.
  if (m_view->IsBusy() || g_bInProgress) return;
  // The base view activates the screen under the pointer, which a frame
  // on the drawing thread reads.
  if (ScreenAt(point) != ActiveScreen()) m_view->StopDrawing();
  // The base view handles the press first; then the mouse is captured and the press is recorded
  // for LastMove and click detection.
  m_view->BaseLButtonDown(flags, point);
  m_view->CaptureMouse();
  m_leftButton = TRUE;
  m_pressPoint = point;
  m_gestureMode = VM_NONE;
  TempModeOnPress();
  const int mode = GetEffectiveMode();
  // A disabled mode leaves m_gestureMode at VM_NONE, so EndDrag will not run an edit release for
  // this press.
  if (!IsModeEnabled(mode)) return;
  m_gestureMode = mode;
  PressAction(mode, flags, point);
}

// During a drag, the 3D cursor follows the active screen, not the screen under the pointer. It is
// redrawn at once only when no button is down or there is nothing to draw; during a drag, EndDrag
// redraws it.
void CViewModeCtrl::MoveCursorOnScreen(const POINT32& point, bool& redraw) {
  C3DCursor* cursor = m_view->GetCursor3D();
  if (cursor == nullptr) return;
  IGLViewScreen* s = m_leftButton ? ActiveScreen() : ScreenAt(point);
  if (s != nullptr && !s->IsEmpty()) cursor->MoveOnScreen(point, s->GetIndex(), *s->GetTransform(), false);
  redraw = !m_leftButton || !HasObjects();
}

void CViewModeCtrl::OnMouseMove(UINT flags, const POINT32& point) {
  if (m_view->IsBusy() || g_bInProgress) return;
  // The button came up where no release reached the view: the drag ends
  // where it was last seen.
  if (m_leftButton && (flags & kMouseLeft) == 0) EndDrag(flags, LastMove(m_pressPoint), true);
  // When the base view consumes the move, nothing else runs and m_lastMove is not updated.
  if (!m_view->BaseMouseMove(flags, point)) return;
  // The first move after m_lastMove was reset always counts as a move.
  const bool moved = !m_lastMove || !SamePoint(*m_lastMove, point);
  bool redrawCursor = false;
  if (moved) MoveCursorOnScreen(point, redrawCursor);
  if (m_leftButton)
    TempModeOnDrag();
  else
    TempModeOnHover(point);
  if (HasObjects() && moved) {
    const int mode = GetEffectiveMode();
    // During a drag the action runs even for a disabled mode, because each case checks
    // m_gestureMode or m_leftButton itself; hover actions run only for enabled modes.
    if (m_leftButton || IsModeEnabled(mode)) MoveAction(mode, flags, point);
  }
  if (redrawCursor) m_view->DrawCursorOverlays();
  // Stored last, so that MoveAction's LastMove gives the previous pixel and every delta runs from
  // the previous point to the current one.
  m_lastMove = point;
}

void CViewModeCtrl::OnLButtonUp(UINT flags, const POINT32& point) {
  // While busy, the button is marked up without running EndDrag, so no release action runs.
  if (m_view->IsBusy() || g_bInProgress) {
    m_leftButton = FALSE;
    return;
  }
  EndDrag(flags, point, false);
}

void CViewModeCtrl::OnCaptureLost() {
  // A message box of the gesture itself takes the capture: the gesture
  // goes on; only a drag still under way ends here.
  if (!m_leftButton) return;
  EndDrag(0, LastMove(m_pressPoint), true);
}

// BaseLButtonUp always runs first and reports whether a screen split was dragged. A normal release
// when the view no longer holds the capture, and a lost capture with no button down, both end
// here.
void CViewModeCtrl::EndDrag(UINT flags, const POINT32& point, bool captureLost) {
  const BOOL wasHeld = m_leftButton;
  m_leftButton = FALSE;
  const BOOL split = m_view->BaseLButtonUp(flags, point);
  if (!captureLost && !m_view->HoldsCapture()) return;
  if (!wasHeld && captureLost) return;
  const int gesture = m_gestureMode;
  m_gestureMode = VM_NONE;
  // A click in place (not a lost capture) also places the 3D cursor at the click on the screen
  // under it.
  if (!captureLost && SamePoint(point, m_pressPoint)) {
    IGLViewScreen* s = ScreenAt(point);
    if (C3DCursor* cursor = m_view->GetCursor3D(); cursor != nullptr && s != nullptr && !s->IsEmpty())
      cursor->MoveOnScreen(point, s->GetIndex(), *s->GetTransform(), true);
  }
  // The 3D cursor moved without being drawn while the button was down:
  // it is drawn afresh, whatever the mode's release draws.
  if (m_view->GetCursor3D() != nullptr) Hint(HINT_OVERLAY);
  // A split drag stores the new split and redraws; no mode release runs.
  if (split) {
    m_view->StoreSplit();
    Hint(HINT_REDRAW);
    m_view->ReleaseMouse();
    return;
  }
  const int mode = GetEffectiveMode();
  // The release is chosen by the mode the press ran, so a key pressed mid-drag cannot redirect an
  // edit that is already under way.
  if (IsEditGesture(gesture)) {
    // The edit that the press began ends, whatever mode a held key brought.
    ReleaseAction(gesture, flags, point);
  } else if (!IsModeEnabled(mode)) {
    Hint(HINT_OVERLAY);
  } else if (IsEditGesture(mode)) {
    // Its press never ran: nothing was recorded, nothing may change.
    Hint(HINT_REDRAW);
  } else {
    ReleaseAction(mode, flags, point);
  }
  m_view->ReleaseMouse();
}

// Only polygon selection uses double clicks; the capture is released before the polygon is closed.
void CViewModeCtrl::OnLButtonDblClk(UINT flags, const POINT32& point) {
  if (m_view->IsBusy() || g_bInProgress) return;
  if (GetEffectiveMode() != VM_SELECT_POLYGON) return;
  m_view->ReleaseMouse();
  FinishPolygon(flags);
}

// A right press only activates the screen under it.
void CViewModeCtrl::OnRButtonDown(UINT flags, const POINT32& point) { ActivateScreen(point); }

void CViewModeCtrl::OnContextMenu(const POINT32& point) {
  // A right click in a picking mode leaves it for rotate-eye; in the two area-selection modes it
  // first clears the area selection.
  if (IsPickingMode()) {
    const int mode = GetEffectiveMode();
    if ((mode == VM_SELECT_RECT || mode == VM_SELECT_POLYGON) && Doc() != nullptr && Doc()->GetModel() != nullptr) {
      m_view->StopDrawing();
      Doc()->GetModel()->SelectEntireArea(FALSE);
    }
    SetMode(VM_ROTATE_EYE);
    return;
  }
  // The items come from the first popup of the menu resource; an empty resource shows nothing.
  std::vector<EditorRes::MenuItem> menu = EditorRes::LoadMenu(IDR_CONTEXT_MENU);
  if (menu.empty()) return;
  std::vector<EditorRes::MenuItem> items = std::move(menu.front().children);
  // With Space down, the hidden commands are appended after a separator, each with its command
  // tip.
  if (m_view->IsKeyDown(kKeySpace)) {
    items.push_back({EditorRes::MenuKind::Separator, 0, {}, {}});
    for (UINT id : kHiddenItems) items.push_back({EditorRes::MenuKind::Command, id, EditorRes::CommandTip(id), {}});
  }
  m_view->ShowContextMenu(items, point);
}

// The 3D cursor goes back to its anchor only when the pointer has really left the client area;
// overlays are redrawn either way.
void CViewModeCtrl::OnMouseLeave() {
  C3DCursor* cursor = m_view->GetCursor3D();
  if (cursor == nullptr) return;
  if (!m_view->IsPointerOverClient()) {
    cursor->ReturnToAnchor();
    // The pointer may come back where it left: that is a move again.
    if (!m_leftButton) m_lastMove.reset();
  }
  m_view->DrawCursorOverlays();
}

// Drops every pointer into the display buffers; the patch picker keeps only its world positions.
void CViewModeCtrl::OnBuffersRebuilt() {
  m_pointPair.reset();
  m_pickedFacet = nullptr;
  m_hoverBuffer = nullptr;
  if (m_setPatch) m_setPatch->ForgetVertices();
}

// ---------------------------------------------------------------------------
// Mode actions

void CViewModeCtrl::PressAction(int mode, UINT flags, const POINT32& point) {
  // Doc() is non-null here, because every mode that IsModeEnabled accepts needs a document.
  C3DObjManager* model = Doc()->GetModel();
  const bool shift = (flags & kMouseShift) != 0;
  switch (mode) {
    case VM_SELECT_OBJECT:
    case VM_ALIGN:
    case VM_MOVE_CUT:
    case VM_ROTATE_CUT:
      if (HasObjects()) ActivateScreen(point);
      break;
    case VM_SELECT_RECT:
      ActivateScreen(point);
      // The band starts as a zero-size rectangle at the press point; MoveAction widens it.
      m_rubberRect = std::make_unique<RECT32>(RECT32{point.x, point.y, point.x, point.y});
      // Without Shift the area selection is cleared first; with Shift the band adds to it.
      if (!shift) {
        m_view->StopDrawing();
        model->SelectEntireArea(FALSE);
      }
      break;
    // m_polygonFixed is the index of the last fixed corner, or -1 before the first; a trailing
    // entry beyond it is the floating point that follows the pointer. For example, press at A
    // gives [A] with fixed 0; a move adds B as [A,B]; the next press fixes B (fixed 1).
    case VM_SELECT_POLYGON:
      if (!m_polygon) {
        m_polygon = std::make_unique<std::vector<POINT32>>();
        m_polygonFixed = -1;
        ActivateScreen(point);
        if (!shift) {
          m_view->StopDrawing();
          model->SelectEntireArea(FALSE);
        }
      }
      if (m_polygonFixed == -1) {
        m_polygon->push_back(point);
        m_polygonFixed = 0;
      } else if (static_cast<int>(m_polygon->size()) == m_polygonFixed + 2) {
        ++m_polygonFixed;
      }
      break;
    case VM_ROTATE:
    case VM_MOVE:
    case VM_ENLARGE:
    case VM_UNISCALE:
      // The placement is recorded for undo before the drag. If recording fails, the gesture is
      // cancelled, so neither moves nor the release edit run.
      if (!Reported([&] { Doc()->RecordReplaceMat(); })) {
        m_gestureMode = VM_NONE;
        break;
      }
      ActivateScreen(point);
      break;
    case VM_MOVE_AREA:
      if (!HasObjects()) break;
      ActivateScreen(point);
      // Drawing stays off for the whole drag: only display vertices move
      // until the release moves the mesh.
      if (!Reported([&] { m_areaMove = std::make_unique<CDocEditIf>(Doc()); })) m_gestureMode = VM_NONE;
      break;
    case VM_ROTATE_EYE:
    case VM_MOVE_EYE:
    case VM_ZOOM:
      ActivateScreen(point);
      break;
    case VM_COORDINATES:
      PairPress(point);
      break;
    case VM_PATCH_RANGE:
      PatchPress(point);
      break;
    default:
      break;
  }
}

// Deltas run from the previous move (or the press) to this point, on the active screen.
void CViewModeCtrl::MoveAction(int mode, UINT flags, const POINT32& point) {
  IGLViewScreen* active = ActiveScreen();
  const POINT32 last = LastMove(m_pressPoint);
  switch (mode) {
    case VM_SELECT_OBJECT: {
      IGLViewVertexBuffer* buffer = nullptr;
      // Hovering records which object lies under the pointer, so that DrawPicks can box it.
      PickFacetOn(ScreenAt(point), point, &buffer);
      m_hoverBuffer = buffer;
      Hint(HINT_OVERLAY);
      break;
    }
    case VM_SELECT_RECT:
      // The band is kept normalised, with left ≤ right and top ≤ bottom, whichever way the drag
      // goes.
      if (m_leftButton && m_rubberRect) {
        *m_rubberRect = RECT32{std::min(m_pressPoint.x, point.x), std::min(m_pressPoint.y, point.y),
                               std::max(m_pressPoint.x, point.x), std::max(m_pressPoint.y, point.y)};
        Hint(HINT_OVERLAY);
      }
      break;
    case VM_SELECT_POLYGON:
      if (m_polygon) {
        // The first move after a fixed corner appends the floating point; later moves only move
        // it.
        if (static_cast<int>(m_polygon->size()) == m_polygonFixed + 1)
          m_polygon->push_back(point);
        else
          m_polygon->back() = point;
        Hint(HINT_OVERLAY);
      }
      break;
    case VM_ROTATE: {
      // Runs on hover too, so the transformer overlays follow the 3D cursor before any drag.
      UpdateTransformer();
      float angle, previous;
      if (!m_leftButton || m_gestureMode != VM_ROTATE || !DragAngle(point, IsShiftHeld(), angle)) break;
      TVECTOR centre;
      // Only the change since the last move is applied: from 30° to 45°, the objects turn by 15°.
      // Steps within tolerance, or with no stored value or no centre, are not applied, but the
      // angle is still stored.
      if (m_transformer->GetValue(previous) && IsBeyondTol(angle - previous) && m_transformer->GetCentre(centre))
        RotateObjects(angle - previous, centre);
      m_transformer->SetValue(angle);
      break;
    }
    case VM_MOVE: {
      TVECTOR delta;
      if (m_leftButton && m_gestureMode == VM_MOVE && active != nullptr &&
          active->PixelDeltaToWorld(last, point, delta))
        TranslateObjects(delta);
      break;
    }
    case VM_ENLARGE:
    case VM_UNISCALE:
      // The transformer is updated on hover as well; scaling happens only in a drag begun in this
      // same mode.
      UpdateTransformer();
      if (m_leftButton && m_gestureMode == mode) ScaleStep(mode == VM_UNISCALE);
      break;
    case VM_MOVE_AREA: {
      TVECTOR delta;
      // Only display vertices move during the drag; the mesh moves once, at release.
      if (!m_leftButton || !m_areaMove || active == nullptr || !active->PixelDeltaToWorld(last, point, delta)) break;
      m_view->StopDrawing();
      m_view->MoveSelectedVertices(delta);
      Hint(HINT_DRAFT | HINT_RECOMPILE);
      break;
    }
    // The pair is rebuilt on each move, holding only the vertex under the pointer as the current
    // point.
    case VM_ALIGN: {
      CGLViewVertex* v = PickVertexOn(ScreenAt(point), point, nullptr);
      m_pointPair = std::make_unique<tagPOINT_PAIR>();
      if (v != nullptr) m_pointPair->current = *v->GetTransformed();
      Hint(HINT_OVERLAY);
      break;
    }
    case VM_REVERSE: {
      IGLViewVertexBuffer* buffer = nullptr;
      CGLViewIndex* facet = PickFacetOn(ScreenAt(point), point, &buffer);
      const bool changed = facet != m_pickedFacet;
      m_pickedFacet = facet;
      m_hoverBuffer = buffer;
      // Redraws while a facet is under the pointer, and once more when the pointer leaves one, so
      // the highlight is erased.
      if (facet != nullptr || changed) Hint(HINT_OVERLAY);
      break;
    }
    case VM_ROTATE_EYE:
      // Dragging 20 pixels right (last.x − point.x = −20) turns the eye by −10° about Z; with the
      // middle button, the same drag turns it about Y instead.
      if (!m_leftButton || active == nullptr) break;
      m_view->StopDrawing();
      if ((flags & kMouseMiddle) != 0) {
        active->RotateY(static_cast<float>(last.x - point.x) * kEyeDegreesPerPixel);
      } else {
        active->RotateX(static_cast<float>(last.y - point.y) * kEyeDegreesPerPixel);
        active->RotateZ(static_cast<float>(last.x - point.x) * kEyeDegreesPerPixel);
      }
      Hint(HINT_DRAFT | HINT_REDRAW);
      break;
    case VM_MOVE_EYE:
    case VM_ZOOM:
      if (!m_leftButton || active == nullptr) break;
      m_view->StopDrawing();
      // Ctrl or the pan mode moves the eye; zoom changes the scale, both from the last pixel to
      // the current one.
      if (mode == VM_MOVE_EYE)
        active->TranslateByDrag(last, point);
      else
        active->ZoomByDrag(last, point);
      // The top, front and side views pan and zoom together.
      if (auto* quad = dynamic_cast<CGLViewMultiScreenCtrl*>(m_view->GetScreenCtrl());
          quad != nullptr && active->GetIndex() != 0)
        quad->SyncOrthoViews(active);
      Hint(HINT_DRAFT | HINT_REDRAW);
      break;
    case VM_COORDINATES:
      PairHover(point);
      break;
    case VM_MOVE_CUT: {
      // The plane moves by the world delta of each move and is projected again on every visible
      // screen.
      CObjCutPlane* plane = m_view->GetCutPlane();
      TVECTOR delta;
      if (!m_leftButton || plane == nullptr || active == nullptr || !active->PixelDeltaToWorld(last, point, delta))
        break;
      plane->Translate(delta);
      plane->UpdateTransform();
      ProjectCutPlane();
      Hint(HINT_OVERLAY);
      break;
    }
    case VM_ROTATE_CUT: {
      // Same stepping as object rotation, but snapping reads the Shift key state directly.
      UpdateTransformer();
      CObjCutPlane* plane = m_view->GetCutPlane();
      float angle, previous;
      if (!m_leftButton || plane == nullptr || !DragAngle(point, m_view->IsKeyDown(kKeyShift), angle)) break;
      TVECTOR centre;
      if (m_transformer->GetValue(previous) && IsBeyondTol(angle - previous) && m_transformer->GetCentre(centre))
        RotateCutPlane(angle - previous, centre);
      m_transformer->SetValue(angle);
      Hint(HINT_OVERLAY);
      break;
    }
    case VM_PATCH_RANGE:
      PatchHover(point);
      break;
    default:
      break;
  }
}

void CViewModeCtrl::ReleaseAction(int mode, UINT flags, const POINT32& point) {
  // Tells a click at the press pixel apart from a drag.
  const bool atPress = SamePoint(point, m_pressPoint);
  switch (mode) {
    case VM_SELECT_OBJECT:
      SelectObjectAt(flags, point);
      break;
    case VM_SELECT_RECT:
      if (m_rubberRect) {
        const RECT32 r = *m_rubberRect;
        // The band is selected as a four-corner polygon on the active screen.
        SelectInPolygon({{r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}},
                        (flags & kMouseShift) != 0);
        m_rubberRect.reset();
        Hint(HINT_OVERLAY);
      }
      break;
    case VM_ROTATE:
    case VM_ENLARGE:
    case VM_UNISCALE:
      // With no transformer there is nothing to finish. A click in place sets the centre to the 3D
      // cursor. A drag resets the transformer but keeps the centre, so the next drag measures from
      // a new start.
      if (!m_transformer) {
        Hint(HINT_REDRAW);
      } else if (atPress) {
        if (C3DCursor* cursor = m_view->GetCursor3D()) m_transformer->SetCentre(cursor->GetPosition());
        Hint(HINT_OVERLAY);
      } else {
        ResetTransformerKeepCentre();
        Hint(HINT_REDRAW);
      }
      break;
    case VM_MOVE:
      // The placement was already changed by each move; the release only marks the document as
      // changed.
      Doc()->SetModifiedFlag(TRUE);
      Hint(HINT_REDRAW);
      break;
    case VM_MOVE_AREA: {
      if (!m_areaMove) break;
      IGLViewScreen* active = ActiveScreen();
      TVECTOR delta(0, 0, 0);
      // The whole move is measured from press to release. If the conversion fails,
      // MoveSelectedArea still runs, with a zero delta.
      if (active == nullptr || !active->PixelDeltaToWorld(m_pressPoint, point, delta)) delta = TVECTOR(0, 0, 0);
      Reported([&] { m_areaMove->MoveSelectedArea(delta); });
      m_areaMove.reset();
      break;
    }
    case VM_ALIGN:
      AlignStep(point);
      break;
    case VM_REVERSE: {
      IGLViewVertexBuffer* buffer = nullptr;
      // The facet is picked again at the release point; the hover pick is cleared before the
      // orientation changes.
      CGLViewIndex* facet = PickFacetOn(ScreenAt(point), point, &buffer);
      if (facet != nullptr) {
        m_pickedFacet = nullptr;
        Reported([&] { CDocEditIf(Doc()).ReverseOrientation(facet, TRUE, buffer); });
      }
      break;
    }
    case VM_ROTATE_EYE:
    case VM_MOVE_EYE:
    case VM_ZOOM:
      Hint(HINT_REDRAW);
      break;
    case VM_MOVE_CUT:
      // The plane's moves during the drag are committed once, at release.
      if (CObjCutPlane* plane = m_view->GetCutPlane()) plane->Commit();
      Hint(HINT_OVERLAY);
      break;
    case VM_ROTATE_CUT:
      // A click in place keeps the transformer's start; only a drag resets it.
      if (!atPress && m_transformer) {
        ResetTransformerKeepCentre();
        Hint(HINT_OVERLAY);
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Selection

void CViewModeCtrl::SelectInPolygon(const std::vector<POINT32>& points, BOOL add) {
  // The screen the drag began on, wherever the band's corners lie.
  IGLViewScreen* s = ActiveScreen();
  // Needs a non-empty active screen, a buffer control and at least one point; the flag after the
  // point count is TRUE unless adding.
  IGLViewVertexBufferCtrl* buffers = m_view->GetVertexBufferCtrl();
  if (s == nullptr || s->IsEmpty() || buffers == nullptr || points.empty()) return;
  m_view->StopDrawing();
  // Only the selected objects have vertex areas.
  buffers->SelectInPolygon(*s->GetTransform(), s->GetIndex(), points.data(), static_cast<int>(points.size()), TRUE,
                           add ? FALSE : TRUE, TRUE);
  // The document takes over the vertex selection the buffers now hold.
  Doc()->SyncVertexSelection();
}

// Without a polygon there is nothing to close.
void CViewModeCtrl::FinishPolygon(UINT flags) {
  if (!m_polygon) return;
  // The floating point goes.
  if (static_cast<int>(m_polygon->size()) > m_polygonFixed + 1)
    m_polygon->resize(static_cast<size_t>(m_polygonFixed + 1));
  // Fewer than three fixed corners leave the polygon open and nothing selected. For example, with
  // fixed 1 there are two corners, so the call returns.
  if (m_polygonFixed + 1 <= 2) return;
  SelectInPolygon(*m_polygon, (flags & kMouseShift) != 0);
  Hint(HINT_OVERLAY);
  m_polygon.reset();
  m_polygonFixed = -1;
}

// The object under the pointer is selected first. Without Shift it becomes current, every object
// is deselected, and it is selected again, so it ends up as the only selection; with Shift the
// earlier selection stays.
void CViewModeCtrl::SelectObjectAt(UINT flags, const POINT32& point) {
  C3DObjManager* model = Doc()->GetModel();
  IGLViewVertexBuffer* buffer = nullptr;
  PickFacetOn(ScreenAt(point), point, &buffer);
  m_view->StopDrawing();
  model->SelectObjByBuffer(buffer, TRUE);
  if ((flags & kMouseShift) == 0) {
    // A click beside every object keeps the current object.
    if (buffer != nullptr) model->SetCurrentObjByBuffer(buffer);
    model->SelectAllObjs(FALSE);
    if (buffer != nullptr && !m_view->IsGlobalCoordinates()) {
      // The local axes follow the new current object, as one undo step.
      Reported([&] {
        CDocModelMatIf placement(Doc(), FALSE);
        placement.SetGlobalCoordinates();
        placement.SetLocalCoordinates(model->GetCurrentObj());
      });
      // The placement redrew the views.
      m_view->StopDrawing();
    }
    model->SelectObjByBuffer(buffer, TRUE);
  }
  m_hoverBuffer = buffer;
  Hint(HINT_OBJLIST);
  m_view->SendCommand(ID_VIEW_SELECTION_CHANGED);
}

// ---------------------------------------------------------------------------
// Transforms

void CViewModeCtrl::UpdateTransformer() {
  // The start is taken from the 3D cursor once, when the transformer has none; the current point
  // follows the cursor on every call. Overlays are drawn here only while no button is down.
  C3DCursor* cursor = m_view->GetCursor3D();
  if (!m_transformer || cursor == nullptr) return;
  const TVECTOR position = *cursor->GetPosition();
  TVECTOR start;
  if (!m_transformer->GetStart(start)) m_transformer->SetStart(position);
  m_transformer->SetCurrent(&position);
  if (!m_leftButton) m_view->DrawTransformerOverlays();
}

// Callers check m_transformer first; the centre survives Reset.
void CViewModeCtrl::ResetTransformerKeepCentre() {
  TVECTOR centre;
  const BOOL hasCentre = m_transformer->GetCentre(centre);
  m_transformer->Reset();
  if (hasCentre) m_transformer->SetCentre(&centre);
}

// The angle is measured in pixels at the centre, between the start point and the pointer. Example:
// start 10 px right of the centre (u=(10,0)), pointer 10 px below (v=(0,10)): cosine 0 gives 90,
// and turn = 10·10 − 0 = 100 > 0 flips it to −90.
BOOL CViewModeCtrl::DragAngle(const POINT32& point, BOOL snap, float& angle) const {
  IGLViewScreen* s = ActiveScreen();
  if (!m_transformer || s == nullptr || s->IsEmpty()) return FALSE;
  TVECTOR start;
  POINT32 c, st;
  if (!m_transformer->GetStart(start) || !m_transformer->CentrePixel(*s->GetTransform(), c) ||
      !m_transformer->StartPixel(*s->GetTransform(), st))
    return FALSE;
  const double ux = static_cast<double>(st.x) - c.x, uy = static_cast<double>(st.y) - c.y;
  const double vx = static_cast<double>(point.x) - c.x, vy = static_cast<double>(point.y) - c.y;
  const double lengths = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
  // A pointer on the centre or a start at the centre gives cosine 1, so the angle is 0.
  const double cosine = IsZeroTol(lengths) ? 1.0 : (ux * vx + uy * vy) / lengths;
  double a;
  // Cosine at 1 within tolerance gives 0; near −1 gives 180; otherwise, away from zero, acos is
  // used, and near zero gives 90.
  if ((cosine > 1 && IsBeyondTol(cosine - 1)) || IsEqualTol(cosine, 1)) {
    a = 0;
  } else if (IsBeyondTol(cosine)) {
    a = cosine > -1 && IsBeyondTol(cosine + 1) ? std::acos(cosine) * kRadToDegF : 180;
  } else {
    a = 90;
  }
  const double turn = vy * ux - vx * uy;
  if (turn > 0 && IsBeyondTol(turn)) a = -a;
  // Snapping truncates toward zero to a multiple of 45: 100 becomes 90 and −50 becomes −45.
  if (snap) a = static_cast<double>(static_cast<int>(a) / 45 * 45);
  angle = static_cast<float>(a);
  return TRUE;
}

// The top, front and side screens (1, 2, 3) rotate about world Z, Y (with the angle negated) and
// X. Any other screen rotates about its viewing axis. Each call records through its own placement
// interface.
void CViewModeCtrl::RotateObjects(float degrees, const TVECTOR& centre) {
  IGLViewScreen* s = ActiveScreen();
  if (s == nullptr) return;
  m_view->StopDrawing();
  Reported([&] {
    CDocModelMatIf placement(Doc(), TRUE);
    switch (s->GetIndex()) {
      case 1:
        placement.RotateZ(degrees, centre);
        break;
      case 2:
        placement.RotateY(-degrees, centre);
        break;
      case 3:
        placement.RotateX(degrees, centre);
        break;
      default: {
        // About the viewing axis: into the camera's frame, about its Z, back.
        float a[3];
        s->GetAngles(a);
        tagTMATRIX m, step;
        // Translate the centre to the origin, undo the camera angles in Z, Y, X order, turn about
        // Z, redo X, Y, Z, then translate back; the matrix order must mirror exactly or the axis
        // drifts.
        m.SetTranslate(TVECTOR(-centre.x, -centre.y, -centre.z));
        auto rotate = [&](void (tagTMATRIX::*set)(float), float deg) {
          (step.*set)(deg * kDegToRadF);
          m.Multiply(step);
        };
        rotate(&tagTMATRIX::SetRotateZ, -a[2]);
        rotate(&tagTMATRIX::SetRotateY, -a[1]);
        rotate(&tagTMATRIX::SetRotateX, -a[0]);
        rotate(&tagTMATRIX::SetRotateZ, degrees);
        rotate(&tagTMATRIX::SetRotateX, a[0]);
        rotate(&tagTMATRIX::SetRotateY, a[1]);
        rotate(&tagTMATRIX::SetRotateZ, a[2]);
        step.SetTranslate(centre);
        m.Multiply(step);
        placement.MultiplyMatrix(m.m);
        break;
      }
    }
  });
}

// Same axis choice as RotateObjects, done as successive plane rotations about the centre, then
// projected onto every screen.
void CViewModeCtrl::RotateCutPlane(float degrees, const TVECTOR& centre) {
  IGLViewScreen* s = ActiveScreen();
  CObjCutPlane* plane = m_view->GetCutPlane();
  if (s == nullptr || plane == nullptr) return;
  switch (s->GetIndex()) {
    case 1:
      plane->RotateZ(degrees, centre);
      break;
    case 2:
      plane->RotateY(-degrees, centre);
      break;
    case 3:
      plane->RotateX(degrees, centre);
      break;
    default: {
      float a[3];
      s->GetAngles(a);
      plane->RotateZ(-a[2], centre);
      plane->RotateY(-a[1], centre);
      plane->RotateX(-a[0], centre);
      plane->RotateZ(degrees, centre);
      plane->RotateX(a[0], centre);
      plane->RotateY(a[1], centre);
      plane->RotateZ(a[2], centre);
      break;
    }
  }
  plane->UpdateTransform();
  ProjectCutPlane();
}

// w is the world vector from the start pixel to the current pixel. Each axis compares it with the
// previous vector: growing gives kGrow, shrinking gives kShrink, and no change within tolerance
// gives 1. The first call only stores the vector.
void CViewModeCtrl::ScaleStep(BOOL uniform) {
  IGLViewScreen* s = ActiveScreen();
  POINT32 from, to;
  TVECTOR w, previous, centre;
  if (!m_transformer || s == nullptr || s->IsEmpty() || !m_transformer->StartPixel(*s->GetTransform(), from) ||
      !m_transformer->CurrentPixel(*s->GetTransform(), to) || !s->PixelDeltaToWorld(from, to, w))
    return;
  if (m_transformer->GetVector(previous) && m_transformer->GetCentre(centre)) {
    const float d[3] = {w.x - previous.x, w.y - previous.y, w.z - previous.z};
    float factor[3];
    // Example: previous (2,0,0), now (3,0,0) gives factors (1.0526, 1, 1); uniform copies X's
    // factor to all three. Each move scales by at most about 5%, however far it went.
    for (int k = 0; k < 3; ++k) factor[k] = !IsBeyondTol(d[k]) ? 1.0f : d[k] < 0 ? kShrink : kGrow;
    if (uniform) factor[1] = factor[2] = factor[0];
    // When all factors are 1, nothing is recorded or changed.
    if (factor[0] != 1.0f || factor[1] != 1.0f || factor[2] != 1.0f) {
      m_view->StopDrawing();
      Reported([&] { CDocModelMatIf(Doc(), TRUE).Scale(factor, centre); });
    }
  }
  m_transformer->SetVector(w);
}

void CViewModeCtrl::TranslateObjects(const TVECTOR& v) {
  m_view->StopDrawing();
  // Each move records through its own placement interface, inside the undo cell that the press
  // recorded.
  Reported([&] { CDocModelMatIf(Doc(), TRUE).Translate(v); });
}

// ---------------------------------------------------------------------------
// Align, coordinates, patches, cut plane

void CViewModeCtrl::AlignStep(const POINT32& point) {
  // Vertices are picked on the active screen; a pick beside every vertex, or a point that the
  // aligner refuses, changes nothing.
  CZelvaneDoc* doc = Doc();
  C3DObjManager* model = doc->GetModel();
  IGLViewVertexBuffer* buffer = nullptr;
  CGLViewVertex* vertex = PickVertexOn(ActiveScreen(), point, &buffer);
  if (vertex == nullptr || buffer == nullptr) return;
  m_view->StopDrawing();
  model->SelectObjByBuffer(buffer, TRUE);
  int step = 0, next = 0;
  if (!model->AddAlignPoint(buffer, vertex, step, next)) return;
  Hint(HINT_REDRAW);
  // A step of −1 means the final point was supplied, so the objects are aligned with view drawing
  // off.
  if (step == -1) {
    CObjAligner saved(model);
    model->SaveAlignState(saved);
    doc->EnableViewDraw(FALSE);
    BOOL aligned = FALSE;
    // If the align throws, drawing is re-enabled and the picks are kept as they are.
    if (!Reported([&] { aligned = CDocModelMatIf(doc, FALSE).AlignObjects(); })) {
      doc->EnableViewDraw(TRUE);
      return;
    }
    if (!aligned) {
      // Nothing moved and nothing was recorded: the sixth point is asked
      // for again, and no earlier edit is taken back.
      model->RestoreAlignState(saved);
      model->StepBackAlignPoint();
      doc->EnableViewDraw(TRUE);
      Hint(HINT_REDRAW);
      m_view->UpdateCursor();
      return;
    }
    model->ResetAlign();
    doc->EnableViewDraw(TRUE);
    m_view->ZoomAll();
    Hint(HINT_REDRAW);
    // Yes keeps the result and returns to the previous mode. No undoes the align, discards its
    // redo, restores the picks and steps back one point, so that last point is asked for again.
    if (AfxMessageBox(IDS_OK_QUESTION, MB_YESNO | MB_ICONQUESTION) == IDYES) {
      SetMode(m_previousMode);
    } else {
      doc->EnableViewDraw(FALSE);
      Reported([&] {
        doc->GetUndoMgr().Undo();
        doc->GetUndoMgr().DiscardRedo();
      });
      model->RestoreAlignState(saved);
      model->StepBackAlignPoint();
      doc->EnableViewDraw(TRUE);
      m_view->ZoomAll();
      Hint(HINT_REDRAW);
    }
  }
  m_view->UpdateCursor();
}

// The first click sets the first point and the second click sets the second. A click after a
// complete pair, or a click beside every vertex, starts a new pair, which the clicked vertex (if
// any) opens as its first point.
void CViewModeCtrl::PairPress(const POINT32& point) {
  IGLViewScreen* s = ScreenAt(point);
  if (!HasObjects() || s == nullptr) return;
  ActivateScreen(point);
  CGLViewVertex* v = PickVertexOn(s, point, nullptr);
  if (!m_pointPair)
    m_pointPair = std::make_unique<tagPOINT_PAIR>();
  else if (m_pointPair->second || v == nullptr)
    *m_pointPair = tagPOINT_PAIR();
  if (v != nullptr) {
    const TVECTOR p = *v->GetTransformed();
    m_pointPair->current = p;
    if (!m_pointPair->first)
      m_pointPair->first = p;
    else
      m_pointPair->second = p;
  }
  if (m_pointPair->first) m_view->ShowCoordinate(IViewModeHost::COORD_FIRST, *m_pointPair->first);
  if (m_pointPair->second) m_view->ShowCoordinate(IViewModeHost::COORD_SECOND, *m_pointPair->second);
}

// The current point follows the pointer. While only the first point exists, the second coordinate
// field previews the hovered vertex.
void CViewModeCtrl::PairHover(const POINT32& point) {
  if (!m_pointPair) m_pointPair = std::make_unique<tagPOINT_PAIR>();
  CGLViewVertex* v = PickVertexOn(ScreenAt(point), point, nullptr);
  m_pointPair->current.reset();
  if (v != nullptr) m_pointPair->current = *v->GetTransformed();
  Hint(HINT_OVERLAY);
  if (v == nullptr) return;
  m_view->ShowCoordinate(IViewModeHost::COORD_CURRENT, *m_pointPair->current);
  if (m_pointPair->first && !m_pointPair->second)
    m_view->ShowCoordinate(IViewModeHost::COORD_SECOND, *m_pointPair->current);
}

// The screen is activated only while no picker exists. A vertex that is already a corner of the
// open patch is ignored without a message.
void CViewModeCtrl::PatchPress(const POINT32& point) {
  if (!m_setPatch) ActivateScreen(point);
  CGLViewVertex* v = PickVertexOn(ScreenAt(point), point, nullptr);
  if (v == nullptr || (m_setPatch && m_setPatch->Contains(v))) return;
  if (!m_setPatch) {
    m_setPatch = std::make_unique<CSetPatch>();
    m_setPatch->CreatePatchArray();
  }
  const int added = m_setPatch->AddCorner(v);
  // A refused corner is reported; the picker keeps its state.
  if (added == CSetPatch::ADD_REFUSED) {
    AfxMessageBox(IDS_PATCH_CORNERS_UNUSABLE, MB_OK | MB_ICONINFORMATION);
    return;
  }
  // After a completed patch, declining to continue exports the records and ends the mode. The
  // picker is checked again after the command, because other code runs during it.
  if (added == CSetPatch::ADD_COMPLETE &&
      AfxMessageBox(IDS_CONTINUE_RANGE, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    // The export reads the records while it runs.
    m_setPatch->ClearCornerLists();
    m_view->SendCommand(ID_EXPORT_IGES);
    if (m_setPatch) m_setPatch->ReleasePatchArray();
    SetMode(m_previousMode);
    return;
  }
  // The picked vertex becomes the hover, so the rubber band starts from it.
  m_setPatch->SetHover(v);
  m_view->UpdateCursor();
}

void CViewModeCtrl::PatchHover(const POINT32& point) {
  // Hovering creates the picker with an empty record array, so a press usually finds one already.
  if (!m_setPatch) {
    m_setPatch = std::make_unique<CSetPatch>();
    m_setPatch->CreatePatchArray();
  }
  CGLViewVertex* v = PickVertexOn(ScreenAt(point), point, nullptr);
  // Corners of the open patch are never taken as the hover; the previous hover stays.
  if (v != nullptr && !m_setPatch->Contains(v)) m_setPatch->SetHover(v);
  Hint(HINT_OVERLAY);
}

// Projects the plane and its pixel points on every visible, non-empty screen, so all screens show
// it after a change.
void CViewModeCtrl::ProjectCutPlane() {
  CObjCutPlane* plane = m_view->GetCutPlane();
  IGLViewScreenCtrl* screens = m_view->GetScreenCtrl();
  if (plane == nullptr || screens == nullptr) return;
  for (int i = 0; i < screens->GetCount(); ++i) {
    IGLViewScreen* s = screens->GetScreen(i);
    if (s == nullptr || !s->IsVisible() || s->IsEmpty()) continue;
    plane->Project(s->GetIndex(), *s->GetTransform());
    plane->ComputePixelPoints(s->GetIndex(), *s->GetTransform());
  }
}

// ---------------------------------------------------------------------------
// Keys

BOOL CViewModeCtrl::OnKeyDown(UINT key, BOOL repeat) {
  // Only the first press of a key sets the held key, and any other key clears it to HK_NONE;
  // auto-repeats leave it unchanged.
  if (!repeat) {
    m_heldKey = key == kKeyShift ? HK_SHIFT : key == kKeyCtrl ? HK_CTRL : key == kKeySpace ? HK_SPACE : HK_NONE;
    m_view->UpdateCursor();
  }
  if (key >= kKeyLeft && key <= kKeyDown) return ArrowKey(key, repeat);
  return FALSE;
}

BOOL CViewModeCtrl::ArrowKey(UINT key, BOOL repeat) {
  const int mode = GetEffectiveMode();
  // Arrows act only in enabled rotate, move and area-move modes; otherwise the key is not handled.
  if ((mode != VM_ROTATE && mode != VM_MOVE && mode != VM_MOVE_AREA) || !IsModeEnabled(mode)) return FALSE;
  CZelvaneDoc* doc = Doc();
  const bool shift = m_view->IsKeyDown(kKeyShift);
  if (mode == VM_ROTATE) {
    // The first press records one undo cell for the press and its repeats; a failed record
    // consumes the key without moving anything.
    if (!repeat && !Reported([&] { doc->RecordReplaceMat(); })) return TRUE;
    // Left and Down turn by +1°, Right and Up by −1°; Shift makes the step 45°.
    const float angle = (key == kKeyLeft || key == kKeyDown ? 1.0f : -1.0f) * (shift ? 45.0f : 1.0f);
    TVECTOR centre;
    if (doc->GetSelectionCenter(centre)) RotateObjects(angle, centre);
    m_objectsMovedByKeys = TRUE;
    return TRUE;
  }
  // One pixel per press, or ten with Shift, converted to world units on the active screen.
  const int scale = shift ? 10 : 1;
  const POINT32 step = key == kKeyLeft ? POINT32{-scale, 0}
                       : key == kKeyUp ? POINT32{0, -scale}
                       : key == kKeyRight ? POINT32{scale, 0}
                                          : POINT32{0, scale};
  IGLViewScreen* active = ActiveScreen();
  TVECTOR delta;
  // The key counts as handled even when no delta can be made.
  if (active == nullptr || !active->PixelDeltaToWorld(POINT32{0, 0}, step, delta)) return TRUE;
  if (mode == VM_MOVE) {
    // One undo cell for a key held down and its repeats.
    if (!repeat && !Reported([&] { doc->RecordReplaceMat(); })) return TRUE;
    TranslateObjects(delta);
    m_objectsMovedByKeys = TRUE;
  } else {
    // Each press is an area move of its own, with its own undo cell.
    Reported([&] { CDocEditIf(doc).MoveSelectedArea(delta); });
    m_areaMovedByKeys = TRUE;
  }
  return TRUE;
}

BOOL CViewModeCtrl::OnKeyUp(UINT key) {
  switch (key) {
    case kKeyShift:
    case kKeyCtrl:
    case kKeySpace: {
      // Releasing a modifier clears both the held key and the temporary mode, then works out the
      // temporary mode again.
      m_heldKey = HK_NONE;
      m_tempMode = VM_NONE;
      // The key's mode goes as a move would take it again: in a drag from
      // the screen dragged on, else from the screen under the pointer.
      if (m_leftButton) {
        TempModeOnDrag();
      } else {
        POINT32 p;
        TempModeOnHover(m_view->GetPointerPosition(p) ? std::optional<POINT32>(p) : std::nullopt);
      }
      m_view->UpdateCursor();
      return FALSE;
    }
    case kKeyEscape:
      // Escape takes back the last align pick, or leaves the mode when there is none; in patch
      // range it steps back the picker, or leaves when nothing is left to step back.
      if (m_mode == VM_ALIGN) {
        C3DObjManager* model = Doc()->GetModel();
        if (model == nullptr || !model->StepBackAlignPoint()) SetMode(m_previousMode);
      } else if (m_mode == VM_PATCH_RANGE) {
        if (!m_setPatch || !m_setPatch->StepBack()) {
          m_view->LockStatusText(FALSE);
          SetMode(m_previousMode);
        }
      } else {
        return FALSE;
      }
      Hint(HINT_OVERLAY);
      m_view->UpdateCursor();
      return TRUE;
    case kKeyLeft:
    case kKeyUp:
    case kKeyRight:
    case kKeyDown:
      // One redraw when the arrow keys are released, rather than one per repeat; an area move
      // reports a model change instead.
      if (m_objectsMovedByKeys) {
        m_objectsMovedByKeys = FALSE;
        Hint(HINT_REDRAW);
      } else if (m_areaMovedByKeys) {
        m_areaMovedByKeys = FALSE;
        Hint(HINT_MODEL_CHANGED);
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// ---------------------------------------------------------------------------
// Cursor and prompts

BOOL CViewModeCtrl::OnSetCursor(const POINT32& point, BOOL inClient) {
  // The wait cursor is shown while busy, even outside the client area.
  if (m_view->IsBusy()) {
    m_view->SetModeCursor(kCursorWait);
    return TRUE;
  }
  if (!inClient) return FALSE;
  if (m_view->BaseSetCursor(point)) return TRUE;
  UINT cursor = 0;
  // Held keys show the cursor of the mode they would bring, if that mode is enabled; Space falls
  // back to the arrow.
  if (m_heldKey == HK_SPACE)
    cursor = IsModeEnabled(VM_ROTATE_EYE) ? IDCUR_ROTATE_EYE : kCursorArrow;
  else if (m_heldKey == HK_CTRL && IsModeEnabled(VM_MOVE_EYE))
    cursor = IDCUR_MOVE_EYE;
  else if (m_heldKey == HK_SHIFT && IsModeEnabled(VM_ZOOM))
    cursor = IDCUR_ZOOM;
  if (cursor == 0) {
    const CObjAligner* aligner = Doc() != nullptr && Doc()->GetModel() != nullptr ? Doc()->GetModel()->GetAligner()
                                                                                  : nullptr;
    // With no objects the arrow is shown; otherwise the effective mode's cursor, with the align
    // step and point choosing the align cursor.
    cursor = HasObjects() ? ViewModeCursor(GetEffectiveMode(), aligner ? aligner->GetStep() : 0,
                                           aligner ? aligner->GetPoint() : 0)
                          : kCursorArrow;
  }
  m_view->SetModeCursor(cursor);
  ShowPrompt();
  return TRUE;
}

void CViewModeCtrl::OnSetFocus(const POINT32& point, BOOL inClient) {
  // A gained focus works out the hover mode again, unless a drag is under way.
  if (!m_leftButton && inClient) TempModeOnHover(point);
  m_view->UpdateCursor();
}

// Align: step 1 asks for the second object, and a point count p > 0 asks for point p+1; step 0
// with point 0 shows the first prompt. Patch: with 3 open corners, the fourth is asked for. Both
// lock the status text.
void CViewModeCtrl::ShowPrompt() {
  if (m_mode == VM_ALIGN) {
    const CObjAligner* aligner = Doc()->GetModel() != nullptr ? Doc()->GetModel()->GetAligner() : nullptr;
    const int object = aligner != nullptr && aligner->GetStep() == 1 ? 2 : 1;
    const int point = aligner != nullptr && aligner->GetPoint() > 0 ? aligner->GetPoint() + 1 : 1;
    m_view->LockStatusText(TRUE);
    m_view->SetStatusText(object == 1 && point == 1
                              ? LoadString(IDS_ALIGN_FIRST)
                              : FormatStringId(IDS_ALIGN_NEXT, {Ordinal(object), Ordinal(point)}));
  } else if (m_mode == VM_PATCH_RANGE) {
    const int corner = (m_setPatch ? m_setPatch->GetOpenCornerCount() : 0) + 1;
    m_view->LockStatusText(TRUE);
    m_view->SetStatusText(FormatStringId(IDS_PATCH_CORNER, {Ordinal(corner)}));
  }
}

// ---------------------------------------------------------------------------
// Overlays

void CViewModeCtrl::DrawBands(IGLViewDrawEngine2D* engine2D) const {
  // Nothing is drawn without a band or a non-empty polygon.
  if (!m_rubberRect && !(m_polygon && !m_polygon->empty())) return;
  CScopedPen pen(engine2D, 0, kRed);
  CScopedBrush brush(engine2D, FALSE, 0);
  // NOT-XOR drawing lets the same band drawn twice erase itself; the previous draw mode is put
  // back afterwards.
  const int previous = engine2D->SetDrawMode(GLVDM_NOTXORPEN);
  if (m_rubberRect) engine2D->DrawRectangle(*m_rubberRect);
  if (m_polygon && !m_polygon->empty()) engine2D->DrawPolygon(m_polygon->data(), static_cast<int>(m_polygon->size()));
  engine2D->SetDrawMode(previous);
}

// The picker draws with this screen's index and transform; empty screens are skipped.
void CViewModeCtrl::DrawPatch(IGLViewDrawEngine2D* engine2D, IGLViewScreen* screen) const {
  if (m_setPatch && screen != nullptr && !screen->IsEmpty())
    m_setPatch->Draw(engine2D, screen->GetIndex(), *screen->GetTransform());
}

// The hovered facet is filled in a shade computed from its normal and the view direction. The
// point pair and the marker are skipped while the button is down.
void CViewModeCtrl::DrawPicks(IGLViewDrawEngine2D* engine2D, IGLViewScreen* screen) const {
  if (screen == nullptr || screen->IsEmpty()) return;
  const C3DTransform& t = *screen->GetTransform();
  const int index = screen->GetIndex();
  const tagGLVIEW_LIGHT_INFO* lights = m_view->GetLightInfo();
  TVECTOR normal;
  if (m_hoverBuffer != nullptr && m_pickedFacet != nullptr && lights != nullptr &&
      m_pickedFacet->GetTransformedNormal(normal)) {
    const tagGLVIEW_CAMERA& camera = t.GetCamera();
    const TVECTOR view = (camera.target - camera.eye).Normalized();
    // Shaded here, not through the polygon, which a frame may be shading.
    const COLORREF fill = CGLViewIndex::ShadeColor(normal, view, *m_hoverBuffer->GetMaterialPtr(), *lights);
    CScopedPen pen(engine2D, 1, kYellow);
    CScopedBrush brush(engine2D, TRUE, fill);
    m_pickedFacet->Draw(engine2D, index);
  }
  if (m_leftButton) return;
  if (m_pointPair) {
    const tagPOINT_PAIR& pair = *m_pointPair;
    // The line ends at the second point once it exists, else at the hovered vertex.
    const std::optional<TVECTOR>& end = pair.second ? pair.second : pair.current;
    if (pair.first && end) {
      CScopedPen pen(engine2D, 2, kRed);
      engine2D->DrawLineBetween(PixelOf(*pair.first, t), PixelOf(*end, t));
    }
    if (pair.current) {
      const POINT32 p = PixelOf(*pair.current, t);
      // The marker is a triangle pointing at the vertex: a black outline two pixels wide, then a
      // red fill with a white border.
      const POINT32 mark[3] = {{p.x, p.y}, {p.x + 20, p.y - 10}, {p.x + 10, p.y - 20}};
      {
        CScopedPen pen(engine2D, 2, kBlack);
        CScopedBrush brush(engine2D, FALSE, 0);
        engine2D->DrawPolygon(mark, 3);
      }
      CScopedPen pen(engine2D, 1, kWhite);
      CScopedBrush brush(engine2D, TRUE, kRed);
      engine2D->DrawPolygon(mark, 3);
    }
  }
  // The box of the hovered object is drawn in every mode that sets m_hoverBuffer.
  if (m_hoverBuffer != nullptr && Doc()->GetModel() != nullptr)
    Doc()->GetModel()->DrawObjectBox(engine2D, m_hoverBuffer, index);
}

// The plane is projected for this screen just before drawing, so it matches the screen's current
// transform.
void CViewModeCtrl::DrawCutPlane(IGLViewDrawEngine2D* engine2D, IGLViewScreen* screen) const {
  CObjCutPlane* plane = m_view->GetCutPlane();
  if (plane == nullptr || screen == nullptr || screen->IsEmpty()) return;
  plane->Project(screen->GetIndex(), *screen->GetTransform());
  plane->ComputePixelPoints(screen->GetIndex(), *screen->GetTransform());
  plane->Draw(engine2D, screen->GetIndex());
}
