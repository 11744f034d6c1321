// The view's edit, view and select commands, the cut-plane panels and the
// hidden commands; the file commands are in ViewFileCommands.cpp.

#include "ViewCommands.h"

#include <wx/utils.h>

#include "App.h"
#include "EditDialogs.h"
#include "MainFrame.h"
#include "PageSetDlg.h"
#include "PrefDialogs.h"
#include "ValueDialogs.h"
#include "WxSupport.h"
#include "ZelvaneView.h"
#include "base/OutsideExchange.h"
#include "document/CutPlane.h"
#include "document/EditOperations.h"
#include "document/ZelvaneDoc.h"
#include "editor/core/DialogRules.h"
#include "editor/core/ViewModeCtrl.h"
#include "editor/res/Resources.h"
#include "glview/Screen.h"
#include "mesh/3DObject.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"

namespace {

// Values within the tolerance of 0 become 0.
float Snap(double v) { return IsZeroTol(v) ? 0.0f : static_cast<float>(v); }
// Each component goes through the float Snap above, so a double within the zero tolerance becomes
// exactly 0 in the float vector instead of a tiny non-zero value.
TVECTOR Snap(const tagTVECTOR<double>& v) { return TVECTOR(Snap(v.x), Snap(v.y), Snap(v.z)); }

}  // namespace

// ---------------------------------------------------------------------------

CViewCommands::CViewCommands(CZelvaneView* view) : m_view(view), m_doc(view->GetDocument()) {
  // Every rule's id is bound to OnCommand. OnUpdate is bound only when the rule has an enable rule
  // or a check rule, so a rule with EnableRule::NoHandler and CheckRule::None gets no update-UI
  // handler from here.
  for (const tagCOMMAND_RULE& rule : ViewCommandRules()) {
    m_view->Bind(wxEVT_MENU, &CViewCommands::OnCommand, this, WxId(rule.id));
    if (rule.enable != EnableRule::NoHandler || rule.check != CheckRule::None)
      m_view->Bind(wxEVT_UPDATE_UI, &CViewCommands::OnUpdate, this, WxId(rule.id));
  }
}

// The handlers stay bound: the view goes right after its commands, and
// unbinding while the view handles its own destruction upsets the
// toolkit's handler table.
CViewCommands::~CViewCommands() { CloseCutPanel(); }

// These helpers read the document and view on each call and keep no copies, so they follow any
// change to the document's model or preferences.
C3DObjManager* CViewCommands::Model() const { return m_doc->GetModel(); }
tagPREFERENCE& CViewCommands::Prefs() const { return m_doc->GetPreferences(); }
wxWindow* CViewCommands::MainWindow() const { return wxGetTopLevelParent(m_view); }
void CViewCommands::Hint(uint32_t hint) { m_doc->UpdateAllViews(nullptr, hint); }

// The state is rebuilt on every call, so OnUpdate and OnCommand always judge a command against the
// view as it is at that moment. Without a screen control, layout and activeRenderMode keep their
// defaults. With a screen control but no active screen, activeRenderMode is -1.
tagCOMMAND_STATE CViewCommands::GetState() const {
  tagCOMMAND_STATE s;
  FillDocumentState(*m_doc, s);
  s.cutPlane = m_view->GetCutPlane() != nullptr;
  if (CGLViewMultiScreenCtrl* screens = m_view->GetScreenCtrl()) {
    s.layout = screens->GetLayout();
    IGLViewScreen* active = screens->GetActiveScreen();
    s.activeRenderMode = active != nullptr ? active->GetRenderMode() : -1;
  }
  s.global = m_view->IsGlobalCoordinates();
  CMainFrame* frame = wxGetApp().GetMainFrame();
  s.objectListVisible = frame != nullptr && frame->IsObjectListVisible();
  s.edgeLines = m_view->GetShowEdgeLines();
  s.divideLines = m_view->GetShowDivideLines();
  return s;
}

void CViewCommands::OnUpdate(wxUpdateUIEvent& event) {
  // An id without a rule is skipped, so other handlers for the same event can still handle it.
  const tagCOMMAND_RULE* rule = FindCommandRule(CmdId(event.GetId()));
  if (rule == nullptr) {
    event.Skip();
    return;
  }
  const tagCOMMAND_STATE state = GetState();
  event.Enable(IsCommandEnabled(*rule, state));
  // Only rules with a check rule touch the check mark; the others leave it as it is.
  if (rule->check != CheckRule::None) event.Check(IsCommandChecked(*rule, state));
}

void CViewCommands::OnCommand(wxCommandEvent& event) {
  const UINT id = CmdId(event.GetId());
  const tagCOMMAND_RULE* rule = FindCommandRule(id);
  if (rule == nullptr) {
    event.Skip();
    return;
  }
  // A command whose rule says no (sent by a key or another window while
  // its menu item is greyed) does nothing.
  if (!IsCommandEnabled(*rule, GetState())) return;
  Run(id);
}

// Run dispatches one command id. It is also called from inside itself for
// ID_VIEW_SELECTION_CHANGED. Any id not listed goes to RunFileCommand.
void CViewCommands::Run(UINT id) {
  switch (id) {
    case ID_EDIT_UNDO:
      if (m_doc->GetUndoMgr().CanUndo()) {
        // The hover buffer is set from an object's render buffer (see SelectNeighbour). It is
        // dropped before the undo manager changes the objects.
        m_view->SetHoverBuffer(nullptr);
        Reported([&] { m_doc->GetUndoMgr().Undo(); });
      }
      break;
    case ID_EDIT_REDO:
      if (m_doc->GetUndoMgr().CanRedo()) {
        m_view->SetHoverBuffer(nullptr);
        Reported([&] { m_doc->GetUndoMgr().Redo(); });
      }
      break;
    case ID_EDIT_CLEAR:
      Erase();
      break;
    case ID_EDIT_MOVE_OBJECT:
      MoveObject();
      break;
    case ID_EDIT_ROTATE_OBJECT:
      RotateObject();
      break;
    case ID_EDIT_SCALE_OBJECT:
      ScaleObject();
      break;
    case ID_EDIT_LEVEL_X:
    case ID_EDIT_LEVEL_Y:
    case ID_EDIT_LEVEL_Z:
      // The offset from ID_EDIT_LEVEL_X gives axis 0, 1 or 2, so the three ids must be consecutive
      // in X, Y, Z order. SetLevelled indexes a three-entry table with it.
      SetLevelled(static_cast<int>(id - ID_EDIT_LEVEL_X));
      break;
    case ID_EDIT_MOVE_AREA:
      MoveArea();
      break;
    case ID_EDIT_SMOOTHING:
      Reported([&] {
        // A hint goes out only when Smooth returns false; on true, no hint is sent from here.
        if (!CDocEditIf(m_doc).Smooth()) Hint(HINT_MODEL_CHANGED);
      });
      break;
    case ID_EDIT_REDUCE_POLYGONS:
      ReducePolygons();
      break;
    case ID_EDIT_PARTING_LINE:
      Reported([&] { CDocEditIf(m_doc).ExtractPartingLine(); });
      break;
    case ID_EDIT_CUT_SURFACE:
      // TRUE opens the panel for a cut surface and FALSE opens it for exporting a cut line. The
      // flag only reaches the panel's Create.
      StartCutPlane(TRUE);
      break;
    case ID_EXPORT_CUT_LINE_PANEL:
      StartCutPlane(FALSE);
      break;
    case ID_EDIT_REPOLYGONIZE:
      Repolygonize();
      break;
    case ID_VIEW_FIT:
      m_view->ZoomAll();
      Hint(HINT_REDRAW);
      break;
    case ID_VIEW_ORIGINAL:
      Hint(HINT_INIT_VIEW);
      break;
    case ID_VIEW_PERSPECTIVE:
    case ID_VIEW_TOP:
    case ID_VIEW_FRONT:
    case ID_VIEW_SIDE:
      // The offset gives 0 to 3 for perspective, top, front and side, and ID_VIEW_SHARED passes
      // -1. The ids must stay consecutive in this order.
      SetLayout(static_cast<int>(id - ID_VIEW_PERSPECTIVE));
      break;
    case ID_VIEW_SHARED:
      SetLayout(-1);
      break;
    case ID_VIEW_GLOBAL:
    case ID_VIEW_LOCAL:
      SetCoordinates(id == ID_VIEW_GLOBAL);
      break;
    case ID_VIEW_POINT_CLOUD:
    case ID_VIEW_WIRE_FRAME:
    case ID_VIEW_HIDE_LINES:
    case ID_VIEW_RENDERING:
      // As with the layouts, the four render ids map to modes 0 to 3 by their offset from
      // ID_VIEW_POINT_CLOUD.
      SetRenderMode(static_cast<int>(id - ID_VIEW_POINT_CLOUD));
      break;
    case ID_VIEW_OBJECT_LIST:
      if (CMainFrame* frame = wxGetApp().GetMainFrame()) frame->ShowObjectList(!frame->IsObjectListVisible());
      break;
    case ID_VIEW_OPTIONS:
      ViewOptions();
      break;
    case ID_FILE_PAGE_SETUP:
      PageSetup();
      break;
    case ID_SELECT_ALL:
      StopDrawing();
      // StopDrawing comes before each selection change, as in SelectNeighbour, where the frame
      // being drawn reads the selection.
      Model()->SelectAllObjs(TRUE);
      Hint(HINT_MODEL_CHANGED);
      break;
    case ID_SELECT_ENTIRE_AREA:
      StopDrawing();
      Model()->SelectEntireArea(TRUE);
      Hint(HINT_MODEL_CHANGED);
      break;
    case ID_SELECT_INVERT:
      StopDrawing();
      Model()->InvertSelection();
      Hint(HINT_OBJLIST);
      // The inverted selection first refreshes the object list. It then goes through the same path
      // as any other selection change, which ends in RefreshSelection.
      Run(ID_VIEW_SELECTION_CHANGED);
      break;
    case ID_SELECT_PREV:
    case ID_SELECT_NEXT:
      SelectNeighbour(id == ID_SELECT_NEXT);
      break;
    case ID_CUT_RESET:
      // A new plane is built from the current world box; a redraw is sent only if that succeeds.
      if (CreateCutPlane()) Hint(HINT_REDRAW);
      break;
    case ID_CUT_FILL:
      m_view->SetFillCutPlane(!m_view->GetFillCutPlane());
      break;
    case ID_CUT_PREVIEW:
      if (CObjCutPlane* plane = m_view->GetCutPlane()) Reported([&] { CDocEditIf(m_doc).PreviewCut(*plane); });
      break;
    case ID_CUT_RUN:
      if (CObjCutPlane* plane = m_view->GetCutPlane()) {
        // failed becomes false only when CutByPlane returns inside the lambda. The saved mode is
        // therefore restored only after a completed cut.
        bool failed = true;
        Reported([&] {
          CDocEditIf(m_doc).CutByPlane(*plane, m_view->GetFillCutPlane());
          failed = false;
        });
        if (failed) break;
        // Leaving the cut modes closes the panel and drops the plane.
        if (CViewModeCtrl* modes = m_view->GetModes()) modes->RestoreSavedMode();
      }
      break;
    case ID_CUT_CLOSED:
      CutPanelClosed();
      break;
    case ID_UNIT_CHANGED:
      // The shape info at the 3D cursor and the coordinate bar are both refreshed, so they show
      // values in the new unit.
      if (C3DCursor* cursor = m_view->GetCursor3D())
        m_doc->UpdateShapeInfo(cursor->GetPosition(), wxGetApp().GetMainFrame());
      if (CDispCoordDlgBar* bar = m_view->GetCoordBar()) bar->SetUnit(Prefs().unit);
      break;
    case ID_VIEW_SELECTION_CHANGED:
      m_view->RefreshSelection();
      break;
    case ID_EDIT_UNDO_DEFORM:
      Reported([&] { CDocModelMatIf(m_doc, FALSE).UndoDeform(); });
      break;
    case ID_VIEW_OBJECT_INFO:
      ShowObjectInfo();
      break;
    case ID_VIEW_EDGE_LINES:
      m_view->SetShowEdgeLines(!m_view->GetShowEdgeLines());
      Hint(HINT_OVERLAY);
      break;
    case ID_VIEW_DIVIDE_LINES:
      m_view->SetShowDivideLines(!m_view->GetShowDivideLines());
      Hint(HINT_OVERLAY);
      break;
    case ID_EDIT_TRIANGLE_MESH: {
      // Same pattern as the cut: the model-changed hint is sent only when MakeTriangleMesh
      // returned.
      bool failed = true;
      Reported([&] {
        CDocEditIf(m_doc).MakeTriangleMesh(FALSE);
        failed = false;
      });
      if (!failed) Hint(HINT_MODEL_CHANGED);
      break;
    }
    case ID_EDIT_TEST:
      Reported([&] { CDocEditIf(m_doc).RunTest(0); });
      // The zoom and redraw run whatever the test did.
      m_view->ZoomAll();
      Hint(HINT_REDRAW);
      break;
    default:
      RunFileCommand(id);
      break;
  }
}

// ---------------------------------------------------------------------------
// Edit commands

void CViewCommands::StopDrawing() {
  if (m_view != nullptr) m_view->StopDrawing();
}

// centre is reset to the origin first. Callers ignore the return value, so when GetSelectionCenter
// fails they work around (0, 0, 0).
BOOL CViewCommands::SelectionCentre(TVECTOR& centre) const {
  centre = TVECTOR(0, 0, 0);
  return Model()->GetSelectionCenter(Model()->GetCurrentObj(), centre);
}

void CViewCommands::Erase() {
  Reported([&] {
    BOOL erased = FALSE;
    // A selected area is erased first. Objects are erased only when no area was erased.
    CDocEditIf(m_doc).EraseSelectedArea(&erased);
    if (!erased) CDocEditIf(m_doc).EraseObjects(TRUE);
  });
  m_view->SetHoverBuffer(nullptr);
}

void CViewCommands::MoveObject() {
  TVECTOR centre;
  SelectionCentre(centre);
  CTransObjDlg dialog(MainWindow());
  tagTRANSOBJ_PARAM p;
  // The fields are always pre-filled with the selection's centre, in both point and movement mode.
  p.value = tagTVECTOR<double>(centre.x, centre.y, centre.z);
  p.decimals = 3;
  p.minValue = -kLargestFloat;
  p.maxValue = kLargestFloat;
  p.absolute = m_view->GetMoveToPosition();
  p.metric = Prefs().unit;
  dialog.SetTransParams(p);
  if (dialog.ShowModal() != wxID_OK) return;
  // The chosen mode is remembered on the view, so the next Move Object opens in the same mode.
  m_view->SetMoveToPosition(dialog.GetAbsolute());
  TVECTOR move = Snap(dialog.GetValue());
  // In point mode the entered point minus the centre gives the movement. For example, centre (10,
  // 0, 5) and point (12, 0, 5) give (2, 0, 0). In movement mode the values are used as they are.
  if (dialog.GetAbsolute()) move = move - centre;
  Reported([&] { CDocModelMatIf(m_doc, FALSE).Translate(move); });
}

void CViewCommands::RotateObject() {
  CRotateObjDlg dialog(MainWindow());
  tagINPUT3DVAL_PARAM p;
  p.decimals = 1;
  // Each angle is limited to one full turn either way.
  p.minValue = -360;
  p.maxValue = 360;
  dialog.SetParams(p);
  if (dialog.ShowModal() != wxID_OK) return;
  const TVECTOR angles = Snap(dialog.GetValue());
  TVECTOR centre;
  SelectionCentre(centre);
  // All three rotations go into one edit, about the same centre, in X, Y, Z order. Rotations do
  // not commute, so changing the order changes the result for combined angles.
  Reported([&] {
    CDocModelMatIf edit(m_doc, FALSE);
    edit.RotateX(angles.x, centre);
    edit.RotateY(angles.y, centre);
    edit.RotateZ(angles.z, centre);
  });
}

void CViewCommands::ScaleObject() {
  CScaleObjDlg dialog(MainWindow());
  tagSCALEOBJ_PARAM p;
  p.value = tagTVECTOR<double>(100, 100, 100);
  p.decimals = 3;
  p.minValue = -kLargestFloat;
  p.maxValue = kLargestFloat;
  p.keepRatio = m_view->GetKeepRatio();
  dialog.SetScaleParams(p);
  if (dialog.ShowModal() != wxID_OK) return;
  m_view->SetKeepRatio(dialog.GetKeepRatio());
  const TVECTOR v = Snap(dialog.GetValue());
  // Percentages become factors, so 150 gives 1.5 and 100 leaves an axis unchanged. The range
  // allows negative percentages, which pass through as negative factors.
  const float factors[3] = {v.x * 0.01f, v.y * 0.01f, v.z * 0.01f};
  TVECTOR centre;
  SelectionCentre(centre);
  Reported([&] { CDocModelMatIf(m_doc, FALSE).Scale(factors, centre); });
}

void CViewCommands::SetLevelled(int axis) {
  static const char* const kAxes[] = {"X", "Y", "Z"};
  CInputValDlg dialog(MainWindow());
  // axis must be 0, 1 or 2 to index kAxes; Run derives it from the three consecutive level ids.
  dialog.prompt = FormatStringId(IDS_LEVEL_PROMPT, {kAxes[axis]});
  dialog.unit = LoadString(Prefs().unit ? IDS_UNIT_MM : IDS_UNIT_INCH);
  dialog.value = 0;
  dialog.decimals = 3;
  if (dialog.ShowModal() != wxID_OK) return;
  float value = static_cast<float>(dialog.value);
  // A unit of 0 means inches (see the label above), so the value is converted to millimetres. For
  // example, 2 becomes 50.8.
  if (!Prefs().unit) value *= 25.4f;
  Reported([&] {
    // Only the chosen axis gets a pointer; the other two are passed as null.
    CDocEditIf(m_doc).SetLeveledCoordinates(axis == 0 ? &value : nullptr, axis == 1 ? &value : nullptr,
                                            axis == 2 ? &value : nullptr);
  });
}

void CViewCommands::MoveArea() {
  CTransAreaDlg dialog(MainWindow());
  tagTRANSAREA_PARAM p;
  p.decimals = 3;
  p.minValue = -kLargestFloat;
  p.maxValue = kLargestFloat;
  dialog.SetParams(p);
  // The unit is given separately from the shared parameters, so the dialog converts between shown
  // and held values for this dialog.
  dialog.SetMetric(Prefs().unit);
  if (dialog.ShowModal() != wxID_OK) return;
  const TVECTOR move = Snap(dialog.GetValue());
  Reported([&] { CDocEditIf(m_doc).MoveSelectedArea(move); });
}

void CViewCommands::ReducePolygons() {
  const int before = Model()->GetFacetCount(FALSE);
  CReducePolygonDlg dialog(before, MainWindow());
  // The percentage and parameter are kept on this object between calls. They are updated only when
  // OK is pressed, so a cancel keeps the previous choice.
  dialog.percent = m_reducePercent;
  dialog.parameter = m_reduceParameter;
  if (dialog.ShowModal() != wxID_OK) return;
  m_reducePercent = dialog.percent;
  m_reduceParameter = dialog.parameter;
  BOOL ok = FALSE;
  Reported([&] { ok = CDocEditIf(m_doc).ReducePolygons(m_reducePercent, m_reduceParameter); });
  // On failure only a model-changed hint is sent and no report is shown.
  if (!ok) {
    Hint(HINT_MODEL_CHANGED);
    return;
  }
  // The facet count is taken again after the reduction, so the report compares the counts before
  // and after.
  const int after = Model()->GetFacetCount(FALSE);
  // The main window is raised before the message box.
  if (wxWindow* main = MainWindow()) main->Raise();
  AfxMessageBox(ReductionReport(before, after), MB_OK | MB_ICONINFORMATION);
}

void CViewCommands::Repolygonize() {
  CPt2MeshOptDlg dialog(MainWindow());
  // Like the reduction settings, the four meshing options are remembered between calls and stored
  // only after OK.
  dialog.orientation = m_pt2MeshOrientation;
  dialog.makeSolid = m_pt2MeshSolid;
  dialog.gapSize = m_pt2MeshGap;
  dialog.detail = m_pt2MeshDetail;
  if (dialog.ShowModal() != wxID_OK) return;
  m_pt2MeshOrientation = dialog.orientation;
  m_pt2MeshSolid = dialog.makeSolid;
  m_pt2MeshGap = dialog.gapSize;
  m_pt2MeshDetail = dialog.detail;
  const tagPOLYMESH_OPTION option{m_pt2MeshOrientation, m_pt2MeshSolid, m_pt2MeshGap, m_pt2MeshDetail};
  Reported([&] { CDocEditIf(m_doc).Repolygonize(&option); });
}

// ---------------------------------------------------------------------------
// View commands

void CViewCommands::SetLayout(int layout) {
  m_view->SetScreenMode(layout);
  Hint(HINT_REDRAW);
}

void CViewCommands::SetCoordinates(BOOL global) {
  // Switching to the system already in use does nothing. SelectNeighbour relies on this.
  if (global == m_view->IsGlobalCoordinates()) return;
  Reported([&] {
    CDocModelMatIf edit(m_doc, FALSE);
    // The global system is always accepted. The local one is taken only when SetLocalCoordinates
    // returns true for the current object.
    if (global) {
      edit.SetGlobalCoordinates();
      m_view->SetGlobalCoordinates(TRUE);
    } else if (edit.SetLocalCoordinates(Model()->GetCurrentObj())) {
      // A frame that cannot be inverted leaves the global system on.
      m_view->SetGlobalCoordinates(FALSE);
    }
  });
  // The zoom and redraw run even when the switch to local was refused.
  m_view->ZoomAll();
  Hint(HINT_REDRAW);
}

void CViewCommands::SetRenderMode(int mode) {
  CGLViewMultiScreenCtrl* screens = m_view->GetScreenCtrl();
  IGLViewScreen* active = screens != nullptr ? screens->GetActiveScreen() : nullptr;
  // Only the active screen changes, and only when its mode differs. The modes are stored in every
  // case.
  if (active != nullptr && active->GetRenderMode() != mode) {
    m_view->StopDrawing();
    active->SetRenderMode(mode);
    Hint(HINT_REDRAW);
  }
  m_view->StoreRenderModes();
}

void CViewCommands::ViewOptions() {
  tagPREFERENCE& prefs = Prefs();
  CViewOptionDlg dialog(MainWindow());
  dialog.drawingMethod = m_view->GetDrawingMethod();
  dialog.openGLAvailable = m_view->IsOpenGLReady();
  // Direct3D is always offered as unavailable here.
  dialog.direct3DAvailable = FALSE;
  dialog.foreColor = m_doc->GetForeColor();
  dialog.faceColor = m_doc->GetFaceColor();
  dialog.backColor = m_doc->GetBackTop();
  dialog.backColor1 = m_doc->GetBackBottom();
  dialog.SetCustomColors(prefs.customColors);
  if (dialog.ShowModal() != wxID_OK) return;
  // The drawing method and its preference change only when a different method was chosen. That
  // case sends HINT_ENGINE_CHANGED instead of a plain redraw.
  const BOOL methodChanged = dialog.drawingMethod != m_view->GetDrawingMethod();
  if (methodChanged) {
    m_view->SetDrawingMethod(dialog.drawingMethod);
    prefs.drawingMethod = dialog.drawingMethod;
  }
  // The colours change materials that a frame reads.
  StopDrawing();
  m_doc->SetForeColor(dialog.foreColor);
  m_doc->SetFaceColor(dialog.faceColor);
  m_doc->SetBackColors(dialog.backColor, dialog.backColor1);
  // The custom colours are copied back into the preferences even when the method did not change.
  dialog.GetCustomColors(prefs.customColors);
  Hint(methodChanged ? HINT_ENGINE_CHANGED : HINT_REDRAW);
}

void CViewCommands::PageSetup() {
  CPageSetDlg dialog(MainWindow());
  const RECT32 area = m_view->GetPrintRect();
  dialog.printArea = area;
  dialog.metric = Prefs().unit;
  // The view's shape is the area's; a view without width or height leaves
  // the area's own.
  const wxSize client = m_view->GetClientSize();
  // The aspect is taken from the view's client size. When that has no width or height, the print
  // area's own width and height are used instead.
  if (!dialog.SetAspect(client.GetWidth(), client.GetHeight()))
    dialog.SetAspect(area.right - area.left, area.bottom - area.top);
  const int result = dialog.ShowModal();
  // Any result but cancel, including PAGESETUP_PREVIEW, stores the area on the view and in the
  // preferences.
  if (result == wxID_CANCEL) return;
  m_view->SetPrintRect(dialog.printArea);
  Prefs().printArea = dialog.printArea;
  if (result == PAGESETUP_PREVIEW) {
    if (wxWindow* main = MainWindow()) {
      // Preview is requested by sending the print-preview menu command to the main window's event
      // handler, as a menu selection would.
      wxCommandEvent preview(wxEVT_MENU, WxId(ID_FILE_PRINT_PREVIEW));
      preview.SetEventObject(main);
      main->GetEventHandler()->ProcessEvent(preview);
    }
  }
}

// ---------------------------------------------------------------------------
// Select commands

void CViewCommands::SelectNeighbour(BOOL next) {
  // The frame being drawn reads the selection.
  StopDrawing();
  C3DObject* current = Model()->GetCurrentObj();
  // With no current object, the first object is the starting point.
  if (current == nullptr) current = Model()->GetObjAt(0);
  Model()->SelectAllObjs(FALSE);
  C3DObject* obj = next ? Model()->SelectNextObj(current) : Model()->SelectPrevObj(current);
  if (obj == nullptr) return;
  Model()->SetCurrentObj(obj);
  // SetCoordinates returns at once when the system does not change. Switching to global first
  // makes the switch back to local rebuild the frame for the new current object.
  if (!m_view->IsGlobalCoordinates()) {
    // The local system follows the new current object.
    SetCoordinates(TRUE);
    SetCoordinates(FALSE);
  }
  // The new object's render buffer becomes the hover buffer, so it is highlighted.
  m_view->SetHoverBuffer(obj->GetRenderBuffer());
  Hint(HINT_OBJLIST);
  Run(ID_VIEW_SELECTION_CHANGED);
}

void CViewCommands::ShowObjectInfo() {
  const std::string text =
      FormatStringId(IDS_OBJECT_INFO, {FormatC("%d", Model()->GetVertexCount(FALSE)),
                                       FormatC("%d", Model()->GetFacetCount(FALSE)),
                                       FormatC("%d", Model()->GetVertexCount(TRUE)),
                                       FormatC("%d", Model()->GetFacetCount(TRUE))});
  AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// ---------------------------------------------------------------------------
// Cut plane

BOOL CViewCommands::CreateCutPlane() {
  wxBusyCursor wait;
  TVECTOR min, max;
  IGLViewVertexBufferCtrl* buffers = m_view->GetVertexBufferCtrl();
  // The plane needs the vertex buffers' world box. Without buffers or a box, no plane is made and
  // the old plane stays on the view.
  if (buffers == nullptr || !buffers->GetWorldBox(min, max)) return FALSE;
  m_view->StopDrawing();
  auto plane = std::make_unique<CObjCutPlane>();
  if (!plane->Create(min, max)) return FALSE;
  plane->UpdateTransform();  // its section with the frame, shown at once
  // The view takes ownership of the plane; the unique_ptr is moved in.
  m_view->SetCutPlane(std::move(plane));
  return TRUE;
}

void CViewCommands::StartCutPlane(BOOL cutPlane) {
  // The mode and the panel are set up only once a plane exists.
  if (!CreateCutPlane()) return;
  Hint(HINT_MODEL_CHANGED);
  if (CViewModeCtrl* modes = m_view->GetModes()) modes->SetMode(VM_MOVE_CUT);
  // Any earlier panel is destroyed before the new one is made, so at most one panel is open.
  CloseCutPanel();
  const wxPoint at = wxGetMousePosition();
  auto* panel = new CSetCutPlaneDlg;
  // The panel opens at the mouse position with the view's current fill setting. When Create fails
  // it is deleted here and m_cutPanel stays null.
  if (!panel->Create(cutPlane, m_view, at.x, at.y, m_view->GetFillCutPlane())) {
    delete panel;
    return;
  }
  m_cutPanel = panel;
}

void CViewCommands::CloseCutPanel() {
  if (m_cutPanel == nullptr) return;
  // m_cutPanel is cleared after Destroy, so a second call (for example from the destructor) does
  // nothing.
  m_cutPanel->Destroy();
  m_cutPanel = nullptr;
}

void CViewCommands::CutPanelClosed() {
  // The panel goes first, then drawing is stopped before the plane and contours are deleted. After
  // that comes a redraw and the return to the saved mode.
  CloseCutPanel();
  StopDrawing();
  m_view->DeleteCutPlane();
  Model()->DeleteContours();
  Hint(HINT_REDRAW);
  if (CViewModeCtrl* modes = m_view->GetModes()) modes->RestoreSavedMode();
}
