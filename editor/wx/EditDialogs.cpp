/*
 * Builds three dialogs in code, with labels and titles taken from dialog templates. The reduction
 * dialog keeps its slider, percent and target in step through the Reduce* helpers. The
 * polygonization dialog converts slider positions and radio choices into the option values through
 * their own helpers. The cut panel is modeless and posts menu commands to the window that owns it.
 */
#include "EditDialogs.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include "WxSupport.h"
#include "editor/core/DialogRules.h"
#include "editor/res/Resources.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"

namespace {

wxStaticText* Label(wxWindow* parent, UINT templateId, UINT control) {
  return new wxStaticText(parent, wxID_ANY, DlgLabel(templateId, control));
}

// The integer of a field as the system reads a dialog item: 0 for a text
// that is not one.
int FieldInt(const wxTextCtrl* field) {
  int v = 0;
  return ParseIntC(Std(field->GetValue()), v) ? v : 0;
}

// The framework's integer exchange: FALSE, with its message and the field
// focused, for a text that is not an integer or lies outside the range.
bool ExchangeInt(wxTextCtrl* field, int& value, const int* minimum = nullptr, const int* maximum = nullptr) {
  int v = 0;
  std::string message;
  if (!ParseIntC(Std(field->GetValue()), v))
    message = LoadString(AFX_IDP_PARSE_INT);
  else if (minimum != nullptr && maximum != nullptr && (v < *minimum || v > *maximum))
    message = FormatStringId(AFX_IDP_PARSE_INT_RANGE, {FormatC("%d", *minimum), FormatC("%d", *maximum)});
  if (!message.empty()) {
    AfxMessageBox(message, MB_OK | MB_ICONWARNING);
    field->SetFocus();
    field->SelectAll();
    return false;
  }
  value = v;
  return true;
}

wxBitmap IconBitmap(UINT id) {
  wxImage image;
  const wxString path = Wx(EditorRes::IconPath(id, 16));
  // Loads the 16-pixel PNG. A file that is missing or unreadable gives an empty bitmap.
  if (!wxFileExists(path) || !image.LoadFile(path, wxBITMAP_TYPE_PNG)) return wxBitmap();
  return wxBitmap(image);
}

}  // namespace

// ---------------------------------------------------------------------------

CReducePolygonDlg::CReducePolygonDlg(int polygonCount, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, Wx(EditorRes::DialogTitle(IDD_REDUCE_POLYGONS))),
      m_count(polygonCount),
      m_target(ReduceTarget(80, polygonCount)) {
  // The target starts from 80, matching the default percent. OnInitDialog recomputes it once the
  // caller may have set percent. The slider runs over positions 0 to 10, which ReduceSliderPos
  // maps from percents.
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 8));
  grid->Add(Label(this, IDD_REDUCE_POLYGONS, IDC_REDUCE_COUNT), 0, wxALIGN_CENTER_VERTICAL);
  m_countText = new wxStaticText(this, IDC_REDUCE_COUNT, wxString());
  grid->Add(m_countText, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(Label(this, IDD_REDUCE_POLYGONS, IDC_REDUCE_PERCENT), 0, wxALIGN_CENTER_VERTICAL);
  auto* rate = new wxBoxSizer(wxHORIZONTAL);
  m_slider = new wxSlider(this, IDC_REDUCE_SLIDER, 0, 0, 10, wxDefaultPosition, wxSize(FromDIP(160), -1),
                          wxSL_HORIZONTAL | wxSL_AUTOTICKS);
  m_slider->SetTickFreq(1);
  m_percentField = new wxTextCtrl(this, IDC_REDUCE_PERCENT, wxString(), wxDefaultPosition, wxSize(FromDIP(60), -1));
  rate->Add(m_slider, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  rate->Add(m_percentField, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(rate, 1, wxEXPAND);
  grid->Add(Label(this, IDD_REDUCE_POLYGONS, IDC_REDUCE_TARGET), 0, wxALIGN_CENTER_VERTICAL);
  m_targetField = new wxTextCtrl(this, IDC_REDUCE_TARGET, wxString(), wxDefaultPosition, wxSize(FromDIP(100), -1));
  grid->Add(m_targetField, 0);
  grid->AddGrowableCol(1);
  SetSizerAndFit(WithOkCancel(grid, this, IDD_REDUCE_POLYGONS));
  Bind(wxEVT_INIT_DIALOG, &CReducePolygonDlg::OnInitDialog, this);
  m_slider->Bind(wxEVT_SLIDER, &CReducePolygonDlg::OnSlider, this);
  // Focus-loss handlers rather than text events, so values are recomputed only when the user
  // leaves a field, not on every keystroke.
  m_percentField->Bind(wxEVT_KILL_FOCUS, &CReducePolygonDlg::OnPercentKillFocus, this);
  m_targetField->Bind(wxEVT_KILL_FOCUS, &CReducePolygonDlg::OnTargetKillFocus, this);
}

// Recomputes the target from the percent the caller set after construction. The event is not
// skipped, so the transfer runs only through the call below.
void CReducePolygonDlg::OnInitDialog(wxInitDialogEvent&) {
  m_target = ReduceTarget(percent, m_count);
  m_slider->SetValue(ReduceSliderPos(percent));
  m_countText->SetLabel(wxString::Format("%d", m_count));
  TransferDataToWindow();
  // The size hints are set after the fields are filled.
  GetSizer()->SetSizeHints(this);
}

// ChangeValue sends no text event, so showing a value never feeds back into the handlers.
void CReducePolygonDlg::ShowPercent() { m_percentField->ChangeValue(wxString::Format("%d", percent)); }
void CReducePolygonDlg::ShowTarget() { m_targetField->ChangeValue(wxString::Format("%d", m_target)); }

bool CReducePolygonDlg::TransferDataToWindow() {
  ShowPercent();
  ShowTarget();
  return true;
}

// The percent is checked first. If it fails, the target is not checked. The percent is stored
// before the target is checked, so a bad target still leaves the new percent stored.
bool CReducePolygonDlg::TransferDataFromWindow() {
  static const int kMin = 1, kMax = 99;
  int p = percent, t = m_target;
  if (!ExchangeInt(m_percentField, p, &kMin, &kMax)) return false;
  percent = p;
  if (!ExchangeInt(m_targetField, t)) return false;
  m_target = t;
  return true;
}

void CReducePolygonDlg::OnSlider(wxCommandEvent&) {
  percent = ReducePercentFromSlider(m_slider->GetValue());
  m_target = ReduceTarget(percent, m_count);
  ShowPercent();
  ShowTarget();
}

void CReducePolygonDlg::OnPercentKillFocus(wxFocusEvent& event) {
  event.Skip();
  const int p = FieldInt(m_percentField);
  // An unchanged percent does nothing, so passing through the field keeps a target the user typed.
  if (p == percent) return;
  // Text that is not a number gives 0 here. The OK check still rejects that text.
  percent = p;
  m_target = ReduceTarget(percent, m_count);
  m_slider->SetValue(ReduceSliderPos(percent));
  ShowTarget();
}

void CReducePolygonDlg::OnTargetKillFocus(wxFocusEvent& event) {
  event.Skip();
  const int t = FieldInt(m_targetField);
  // Without facets a target gives no percent; the percent stays.
  if (t != m_target) {
    m_target = t;
    // Writes percent through its reference argument.
    ReducePercentFromTarget(m_target, m_count, percent);
  }
  // Runs even when the target is unchanged, so the slider and percent are shown fresh again.
  m_slider->SetValue(ReduceSliderPos(percent));
  ShowPercent();
}

// ---------------------------------------------------------------------------

CPt2MeshOptDlg::CPt2MeshOptDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, Wx(EditorRes::DialogTitle(IDD_PT2MESH_OPTION))) {
  const UINT T = IDD_PT2MESH_OPTION;
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  body->Add(new wxStaticBitmap(this, IDC_PT2MESH_IMAGE, ResourceStripImage(IDB_PT2MESH)), 0, wxRIGHT, 10);
  auto* right = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 8));
  grid->Add(Label(this, T, IDC_PT2MESH_GAP), 0, wxALIGN_CENTER_VERTICAL);
  // Sliders hold positions (2 to 5 for gap, 0 to 9 for detail), not option values. The helpers
  // convert between the two.
  m_gap = new wxSlider(this, IDC_PT2MESH_GAP, 2, 2, 5, wxDefaultPosition, wxSize(FromDIP(140), -1),
                       wxSL_HORIZONTAL | wxSL_AUTOTICKS);
  m_gap->SetTickFreq(1);
  grid->Add(m_gap, 1, wxEXPAND);
  grid->Add(Label(this, T, IDC_PT2MESH_DETAIL), 0, wxALIGN_CENTER_VERTICAL);
  m_detail = new wxSlider(this, IDC_PT2MESH_DETAIL, 0, 0, 9, wxDefaultPosition, wxSize(FromDIP(140), -1),
                          wxSL_HORIZONTAL | wxSL_AUTOTICKS);
  m_detail->SetTickFreq(1);
  grid->Add(m_detail, 1, wxEXPAND);
  grid->AddGrowableCol(1);
  right->Add(grid, 0, wxEXPAND);
  m_solid = new wxCheckBox(this, IDC_PT2MESH_SOLID, DlgText(T, IDC_PT2MESH_SOLID));
  right->Add(m_solid, 0, wxTOP, 10);
  auto* group = new wxStaticBoxSizer(wxHORIZONTAL, this, DlgText(T, IDC_PT2MESH_ORIENTATION));
  m_orientationBox = group->GetStaticBox();
  // The radio buttons are children of the group's box, so enabling the box and the buttons
  // together greys out the whole group.
  m_orientationRadios.Create(m_orientationBox, T, {IDC_PT2MESH_X, IDC_PT2MESH_Y, IDC_PT2MESH_Z});
  for (size_t i = 0; i < m_orientationRadios.Count(); ++i) {
    group->Add(m_orientationRadios.Button(i), 0, wxALL, 4);
    m_orientationRadios.Button(i)->Bind(wxEVT_RADIOBUTTON, &CPt2MeshOptDlg::OnOrientation, this);
  }
  right->Add(group, 0, wxEXPAND | wxTOP, 6);
  body->Add(right, 1, wxEXPAND);
  SetSizerAndFit(WithOkCancel(body, this, T));
  Bind(wxEVT_INIT_DIALOG, &CPt2MeshOptDlg::OnInitDialog, this);
  m_gap->Bind(wxEVT_SLIDER, &CPt2MeshOptDlg::OnSlider, this);
  m_detail->Bind(wxEVT_SLIDER, &CPt2MeshOptDlg::OnSlider, this);
  m_solid->Bind(wxEVT_CHECKBOX, &CPt2MeshOptDlg::OnSolid, this);
}

void CPt2MeshOptDlg::OnInitDialog(wxInitDialogEvent& event) {
  event.Skip();  // the data are loaded
  // TransferDataToWindow does not touch the sliders, so they are set here.
  m_gap->SetValue(GapSliderPos(gapSize));
  // A detail that is not in the table leaves the slider at its start and
  // the value as it is until the slider moves.
  m_detail->SetValue(std::max(DetailSliderPos(detail), 0));
}

bool CPt2MeshOptDlg::TransferDataToWindow() {
  m_solid->SetValue(makeSolid != FALSE);
  m_orientationRadios.SetChecked(OrientationRadioIndex(orientation));
  // Orientation applies only to a solid, so its group is enabled only when the box is checked.
  m_orientationBox->Enable(makeSolid != FALSE);
  m_orientationRadios.Enable(makeSolid != FALSE);
  return true;
}

// Only the check box is read. The sliders and radios store their values as they change, so there
// is nothing more to read at OK.
bool CPt2MeshOptDlg::TransferDataFromWindow() {
  makeSolid = m_solid->GetValue() ? TRUE : FALSE;
  m_orientationBox->Enable(makeSolid != FALSE);
  m_orientationRadios.Enable(makeSolid != FALSE);
  return true;
}

// One handler serves both sliders and tells them apart by id.
void CPt2MeshOptDlg::OnSlider(wxCommandEvent& event) {
  if (event.GetId() == IDC_PT2MESH_GAP)
    gapSize = GapFromSlider(m_gap->GetValue());
  else
    detail = DetailFromSlider(m_detail->GetValue());
}

void CPt2MeshOptDlg::OnSolid(wxCommandEvent&) { TransferDataFromWindow(); }

void CPt2MeshOptDlg::OnOrientation(wxCommandEvent& event) {
  // The index is the id's offset from X. This needs the X, Y and Z ids to be consecutive.
  orientation = OrientationFromRadio(event.GetId() - IDC_PT2MESH_X);
  TransferDataFromWindow();
}

// ---------------------------------------------------------------------------

BOOL CSetCutPlaneDlg::Create(BOOL cutPlane, wxWindow* owner, int x, int y, BOOL fill) {
  // The template picks the title and labels for the plane panel or the line panel.
  const UINT T = cutPlane ? IDD_CUT_PLANE : IDD_CUT_LINE;
  if (!wxDialog::Create(owner, wxID_ANY, Wx(EditorRes::DialogTitle(T)), wxDefaultPosition, wxDefaultSize,
                        wxCAPTION | wxCLOSE_BOX))
    return FALSE;
  m_owner = owner;
  m_cutPlane = cutPlane;
  auto* body = new wxBoxSizer(wxVERTICAL);
  auto* tools = new wxBoxSizer(wxHORIZONTAL);
  m_move = new wxToggleButton(this, WxId(ID_CUT_MOVE), DlgText(T, ID_CUT_MOVE));
  m_rotate = new wxToggleButton(this, WxId(ID_CUT_ROTATE), DlgText(T, ID_CUT_ROTATE));
  m_move->SetBitmap(IconBitmap(IDI_CUT_MOVE));
  m_rotate->SetBitmap(IconBitmap(IDI_CUT_ROTATE));
  tools->Add(m_move, 1, wxEXPAND | wxRIGHT, 4);
  tools->Add(m_rotate, 1, wxEXPAND);
  body->Add(tools, 0, wxEXPAND);
  auto add = [&](UINT id, int wxid) {
    auto* b = new wxButton(this, wxid, DlgText(T, id));
    body->Add(b, 0, wxEXPAND | wxTOP, 6);
    b->Bind(wxEVT_BUTTON, &CSetCutPlaneDlg::OnCommandButton, this);
  };
  add(ID_CUT_RESET, ID_CUT_RESET);
  // Only the plane panel has the fill box. On the line panel m_fill stays null.
  if (cutPlane) {
    m_fill = new wxCheckBox(this, WxId(ID_CUT_FILL), DlgText(T, ID_CUT_FILL));
    m_fill->SetValue(fill != FALSE);
    body->Add(m_fill, 0, wxTOP, 8);
    m_fill->Bind(wxEVT_CHECKBOX, &CSetCutPlaneDlg::OnCommandButton, this);
  }
  add(ID_CUT_PREVIEW, WxId(ID_CUT_PREVIEW));
  if (cutPlane)
    add(ID_CUT_RUN, WxId(ID_CUT_RUN));
  else
    add(ID_EXPORT_CUT_LINE, ID_EXPORT_CUT_LINE);
  // OnExit does not skip the event, so the toolkit's own cancel handling does not run for this
  // button.
  auto* exit = new wxButton(this, wxID_CANCEL, DlgText(T, IDCANCEL));
  body->Add(exit, 0, wxEXPAND | wxTOP, 12);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(body, 1, wxEXPAND | wxALL, 8);
  SetSizerAndFit(outer);
  // Its buttons alone leave the panel narrower than its title.
  WidenForTitle(this);
  m_move->Bind(wxEVT_TOGGLEBUTTON, &CSetCutPlaneDlg::OnToolButton, this);
  m_rotate->Bind(wxEVT_TOGGLEBUTTON, &CSetCutPlaneDlg::OnToolButton, this);
  exit->Bind(wxEVT_BUTTON, &CSetCutPlaneDlg::OnExit, this);
  Bind(wxEVT_CLOSE_WINDOW, &CSetCutPlaneDlg::OnClose, this);

  // At the asked place, pulled back so that all of it is on the screen,
  // frame and all: again once the window manager has framed it, which a
  // busy machine does late.
  m_frame.PlaceWithin(wxPoint(x, y), wxRect(wxGetDisplaySize()));
  Show();
  // The toggles are set after Show, with Move chosen.
  m_move->SetValue(true);
  m_rotate->SetValue(false);
  return TRUE;
}

// Posting delivers the command after the current event has finished. Without an owner nothing is
// sent.
void CSetCutPlaneDlg::Post(UINT command) {
  if (m_owner == nullptr) return;
  wxCommandEvent event(wxEVT_MENU, WxId(command));
  event.SetEventObject(m_owner);
  wxPostEvent(m_owner, event);
}

void CSetCutPlaneDlg::OnToolButton(wxCommandEvent& event) {
  // Push buttons that act as one radio group.
  const bool move = event.GetId() == WxId(ID_CUT_MOVE);
  m_move->SetValue(move);
  m_rotate->SetValue(!move);
  // The tool command is sent even when that tool is already chosen.
  Post(move ? ID_CUT_MOVE : ID_CUT_ROTATE);
}

void CSetCutPlaneDlg::OnCommandButton(wxCommandEvent& event) { Post(CmdId(event.GetId())); }

void CSetCutPlaneDlg::OnExit(wxCommandEvent&) {
  Post(ID_CUT_CLOSED);
  Hide();
}

void CSetCutPlaneDlg::OnClose(wxCloseEvent& event) {
  // A close that cannot be vetoed goes on to the default handling, which destroys the panel.
  if (!event.CanVeto()) {
    event.Skip();
    return;
  }
  // The title bar's close box ends the tool as Exit does; the view
  // destroys the panel.
  Post(ID_CUT_CLOSED);
  Hide();
  event.Veto();
}
