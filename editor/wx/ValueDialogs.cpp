/*
 * Provides dialogs that edit a three-component value (move, move area, rotate, scale) and a dialog
 * that edits a single number. CInput3DValDlg owns three CEvalEdit fields and the value m_value.
 * TransferDataToWindow shows each component multiplied by ShownPerHeld, and TransferDataFromWindow
 * stores each edited field multiplied by HeldPerShown. Subclasses supply the captions, unit
 * factors and StoreParams. When a field loses focus, its edit is saved and reloaded after the
 * focus has moved; FlushFieldEdit forces that save first where a handler reads the values.
 */
#include "ValueDialogs.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>

#include <cctype>
#include <cmath>

#include "DialogSupport.h"
#include "WxSupport.h"
#include "editor/core/BarTexts.h"
#include "editor/res/Resources.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"

namespace {

// Index 0 is x, 1 is y, any other index z.
double& Component(tagTVECTOR<double>& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
double Component(const tagTVECTOR<double>& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// What the framework's plain number exchange accepts: one decimal number
// with blanks around it, nothing else (no expression, no "inf", no hex).
bool ParsePlainNumber(const std::string& text, double& value) {
  // A first pass rejects any character other than digits, blanks, signs, the point and e/E, so the
  // letters of hex or "inf" fail before any conversion.
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) || std::isspace(static_cast<unsigned char>(c))) continue;
    if (c != '.' && c != '+' && c != '-' && c != 'e' && c != 'E') return false;
  }
  const char* begin = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  const char* end = nullptr;
  const double v = StrToDoubleC(begin, &end);
  // Nothing converted, as for an all-blank text, means no number.
  if (end == begin) return false;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  // Anything left after the trailing blanks refuses the text: for "1.5 2", end stops after "1.5",
  // the blank is skipped and '2' remains. The result must also be finite.
  if (*end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

CInput3DValDlg::CInput3DValDlg(UINT templateId, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, Wx(EditorRes::DialogTitle(templateId))), m_templateId(templateId) {
  m_group = new wxStaticBoxSizer(wxVERTICAL, this, wxString());
  for (int i = 0; i < 3; ++i) {
    // Field ids run from IDC_VALUE_X to IDC_VALUE_X + 2, the same ids CreateFieldGroup uses to
    // look up the labels. The fields are children of the group's static box.
    m_fields[static_cast<size_t>(i)] = new CEvalEdit(m_group->GetStaticBox(), IDC_VALUE_X + i);
    m_fields[static_cast<size_t>(i)]->Bind(wxEVT_KILL_FOCUS, &CInput3DValDlg::OnFieldKillFocus, this);
  }
}

// Called by each subclass constructor: puts the three labelled fields into the group, captions it
// and returns it for the subclass's layout.
wxSizer* CInput3DValDlg::CreateFieldGroup(const wxString& caption) {
  m_group->GetStaticBox()->SetLabel(caption);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  for (int i = 0; i < 3; ++i) {
    grid->Add(new wxStaticText(m_group->GetStaticBox(), wxID_ANY, DlgLabel(m_templateId, IDC_VALUE_X + i)), 0,
              wxALIGN_CENTER_VERTICAL);
    grid->Add(m_fields[static_cast<size_t>(i)], 1, wxEXPAND);
  }
  grid->AddGrowableCol(1);
  m_group->Add(grid, 1, wxEXPAND | wxALL, 6);
  return m_group;
}

// StoreParams lets each subclass keep its own copy of the parameters; CScaleObjDlg's version also
// sets its scale field's decimals.
void CInput3DValDlg::SetParams(const tagINPUT3DVAL_PARAM& param) {
  m_value = param.value;
  for (CEvalEdit* f : m_fields) f->SetDecimals(param.decimals);
  StoreParams(param);
  SetRange(param.minValue, param.maxValue);
}

void CInput3DValDlg::SetRange(double minimum, double maximum) {
  for (CEvalEdit* f : m_fields) f->SetRange(minimum, maximum);
  m_min = minimum;
  m_max = maximum;
}

bool CInput3DValDlg::TransferDataToWindow() {
  for (int i = 0; i < 3; ++i)
    m_fields[static_cast<size_t>(i)]->SetValue(Component(static_cast<const tagTVECTOR<double>&>(m_value), i) * ShownPerHeld());
  return true;
}

bool CInput3DValDlg::TransferDataFromWindow() {
  // Cleared so that a kill-focus save already queued does not run again after this one.
  m_savePending = false;
  for (int i = 0; i < 3; ++i) {
    // A field left as it was shown keeps its exact value: OK without a
    // change must not move anything by the rounding of the text.
    CEvalEdit* f = m_fields[static_cast<size_t>(i)];
    double v = 0;
    // A field that fails to evaluate keeps its component as it was. Example: in inches (metric 0),
    // a typed 2 stores 2 × 25.4 = 50.8.
    if (!f->IsUnchanged() && f->Evaluate(&v)) Component(m_value, i) = v * HeldPerShown();
  }
  return true;
}

void CInput3DValDlg::SaveAndReload() {
  TransferDataFromWindow();
  TransferDataToWindow();
}

void CInput3DValDlg::OnFieldKillFocus(wxFocusEvent& event) {
  // Skip lets the field handle its own loss of focus as well.
  event.Skip();
  // After the focus has moved; a button that reads the values saves first
  // (FlushFieldEdit), and a dialog that has ended is left alone.
  m_savePending = true;
  CallAfter([this] {
    // m_savePending is false here when FlushFieldEdit or TransferDataFromWindow has already saved
    // in between.
    if (m_savePending && IsShown()) SaveAndReload();
    m_savePending = false;
  });
}

void CInput3DValDlg::FlushFieldEdit() {
  if (m_savePending) SaveAndReload();
}

// ---------------------------------------------------------------------------

CTransObjDlg::CTransObjDlg(wxWindow* parent) : CInput3DValDlg(IDD_MOVE_OBJECT, parent) {
  // Defaults in force until SetTransParams: one decimal, absolute mode, metric units.
  m_param.decimals = 1;
  m_param.absolute = 1;
  m_param.metric = 1;
  auto* body = new wxBoxSizer(wxVERTICAL);
  body->Add(CreateFieldGroup(wxString()), 0, wxEXPAND);
  m_absolute = new wxRadioButton(this, IDC_MOVE_ABSOLUTE, DlgText(IDD_MOVE_OBJECT, IDC_MOVE_ABSOLUTE),
                                 wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_relative = new wxRadioButton(this, IDC_MOVE_RELATIVE, DlgText(IDD_MOVE_OBJECT, IDC_MOVE_RELATIVE));
  body->Add(m_absolute, 0, wxTOP, 8);
  body->Add(m_relative, 0, wxTOP, 4);
  SetSizerAndFit(WithOkCancel(body, this, IDD_MOVE_OBJECT));
  Bind(wxEVT_INIT_DIALOG, &CTransObjDlg::OnInitDialog, this);
  m_absolute->Bind(wxEVT_RADIOBUTTON, &CTransObjDlg::OnRadio, this);
  m_relative->Bind(wxEVT_RADIOBUTTON, &CTransObjDlg::OnRadio, this);
}

void CTransObjDlg::StoreParams(const tagINPUT3DVAL_PARAM& param) {
  // Only the base part of m_param is overwritten; absolute and metric are set by SetTransParams
  // right after.
  static_cast<tagINPUT3DVAL_PARAM&>(m_param) = param;
}

void CTransObjDlg::SetTransParams(const tagTRANSOBJ_PARAM& param) {
  SetParams(param);
  m_param.absolute = param.absolute;
  m_param.metric = param.metric;
}

double CTransObjDlg::ShownPerHeld() const { return m_param.metric ? 1.0 : kInchPerMillimetre; }
double CTransObjDlg::HeldPerShown() const { return m_param.metric ? 1.0 : 25.4; }

void CTransObjDlg::OnInitDialog(wxInitDialogEvent& event) {
  // In relative mode the fields start at zero, since the entry is an offset from param.value.
  m_value = m_param.absolute ? m_param.value : tagTVECTOR<double>(0, 0, 0);
  (m_param.absolute ? m_absolute : m_relative)->SetValue(true);
  m_group->GetStaticBox()->SetLabel(UnitCaption(IDD_MOVE_OBJECT, IDC_VALUE_GROUP, m_param.metric));
  Layout();
  GetSizer()->SetSizeHints(this);
  event.Skip();  // the fields are loaded
}

void CTransObjDlg::OnRadio(wxCommandEvent& event) {
  const bool toAbsolute = event.GetId() == IDC_MOVE_ABSOLUTE;
  // A click on the mode already in force changes nothing.
  if (toAbsolute == (m_param.absolute != 0)) return;
  // The typed fields are saved first, then converted. Example: at param.value (10, 0, 0), an
  // absolute x of 15 becomes a relative 5, and back again.
  TransferDataFromWindow();
  if (toAbsolute)
    m_value += m_param.value;
  else
    m_value -= m_param.value;
  TransferDataToWindow();
  m_param.absolute = toAbsolute ? 1 : 0;
}

// ---------------------------------------------------------------------------

CTransAreaDlg::CTransAreaDlg(wxWindow* parent) : CInput3DValDlg(IDD_MOVE_AREA, parent) {
  m_param.decimals = 1;
  auto* body = new wxBoxSizer(wxVERTICAL);
  // Captioned for metric units here; SetMetric relabels the group when the caller's units differ.
  body->Add(CreateFieldGroup(UnitCaption(IDD_MOVE_AREA, IDC_VALUE_GROUP, TRUE)), 0, wxEXPAND);
  SetSizerAndFit(WithOkCancel(body, this, IDD_MOVE_AREA));
}

void CTransAreaDlg::StoreParams(const tagINPUT3DVAL_PARAM& param) {
  static_cast<tagINPUT3DVAL_PARAM&>(m_param) = param;
}

void CTransAreaDlg::SetMetric(int metric) {
  m_param.metric = metric;
  m_group->GetStaticBox()->SetLabel(UnitCaption(IDD_MOVE_AREA, IDC_VALUE_GROUP, metric));
  // Refits the dialog to the width of the new caption.
  GetSizer()->SetSizeHints(this);
}

double CTransAreaDlg::ShownPerHeld() const { return m_param.metric ? 1.0 : kInchPerMillimetre; }
double CTransAreaDlg::HeldPerShown() const { return m_param.metric ? 1.0 : 25.4; }

// ---------------------------------------------------------------------------

CRotateObjDlg::CRotateObjDlg(wxWindow* parent) : CInput3DValDlg(IDD_ROTATE_OBJECT, parent) {
  m_param.decimals = 1;
  // The axes picture beside the angles.
  const wxBitmap axes = ResourceStripImage(IDB_ROTATE_AXES);
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  auto* pictures = new wxBoxSizer(wxVERTICAL);
  // The same axes image is shown twice, under two control ids.
  for (UINT id : {IDC_ROTATE_IMAGE1, IDC_ROTATE_IMAGE2})
    pictures->Add(new wxStaticBitmap(this, static_cast<int>(id), axes), 0, wxALL, 4);
  body->Add(pictures, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  body->Add(CreateFieldGroup(DlgText(IDD_ROTATE_OBJECT, IDC_LABEL_FIRST + 3)), 1, wxEXPAND);
  SetSizerAndFit(WithOkCancel(body, this, IDD_ROTATE_OBJECT));
}

void CRotateObjDlg::StoreParams(const tagINPUT3DVAL_PARAM& param) { m_param = param; }

// ---------------------------------------------------------------------------

CScaleObjDlg::CScaleObjDlg(wxWindow* parent) : CInput3DValDlg(IDD_SCALE_OBJECT, parent) {
  // Keep-ratio is on by default until SetScaleParams.
  m_param.keepRatio = 1;
  auto* body = new wxBoxSizer(wxVERTICAL);
  body->Add(CreateFieldGroup(DlgText(IDD_SCALE_OBJECT, IDC_LABEL_FIRST + 3)), 0, wxEXPAND);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, DlgLabel(IDD_SCALE_OBJECT, IDC_SCALE_VALUE)), 0,
           wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  m_scale = new CEvalEdit(this, IDC_SCALE_VALUE);
  row->Add(m_scale, 1, wxEXPAND);
  body->Add(row, 0, wxEXPAND | wxTOP, 8);
  m_keepBox = new wxCheckBox(this, IDC_KEEP_RATIO, DlgText(IDD_SCALE_OBJECT, IDC_KEEP_RATIO));
  body->Add(m_keepBox, 0, wxTOP, 8);
  SetSizerAndFit(WithOkCancel(body, this, IDD_SCALE_OBJECT));
  m_scale->Bind(wxEVT_KILL_FOCUS, &CScaleObjDlg::OnFieldKillFocus, this);
  Bind(wxEVT_INIT_DIALOG, &CScaleObjDlg::OnInitDialog, this);
  m_keepBox->Bind(wxEVT_CHECKBOX, &CScaleObjDlg::OnKeepRatio, this);
}

void CScaleObjDlg::StoreParams(const tagINPUT3DVAL_PARAM& param) {
  static_cast<tagINPUT3DVAL_PARAM&>(m_param) = param;
  m_scale->SetDecimals(param.decimals);
}

void CScaleObjDlg::SetScaleParams(const tagSCALEOBJ_PARAM& param) {
  SetParams(param);
  m_param.keepRatio = param.keepRatio;
  // m_keepRatio is the live state the check box toggles; m_param.keepRatio keeps what was passed
  // in.
  m_keepRatio = param.keepRatio;
}

void CScaleObjDlg::SetRange(double minimum, double maximum) {
  CInput3DValDlg::SetRange(minimum, maximum);
  // The single scale field gets the same range as the three components.
  m_scale->SetRange(minimum, maximum);
}

void CScaleObjDlg::OnInitDialog(wxInitDialogEvent& event) {
  m_keepBox->SetValue(m_keepRatio != 0);
  event.Skip();
}

bool CScaleObjDlg::TransferDataToWindow() {
  CInput3DValDlg::TransferDataToWindow();
  // With the ratio kept, the scale field shows x, which OnKeepRatio makes equal to y and z.
  if (m_keepRatio) m_scale->SetValue(m_value.x);
  EnableFields();
  return true;
}

bool CScaleObjDlg::TransferDataFromWindow() {
  // The base pass runs first. With the ratio kept, a changed scale value then overwrites all three
  // components, e.g. a scale of 2 gives (2, 2, 2).
  CInput3DValDlg::TransferDataFromWindow();
  if (m_keepRatio) {
    double v = 0;
    if (!m_scale->IsUnchanged() && m_scale->Evaluate(&v)) m_value = tagTVECTOR<double>(v, v, v);
  }
  EnableFields();
  return true;
}

void CScaleObjDlg::EnableFields() {
  // Exactly one entry mode is editable: either the single scale field or the three components.
  m_scale->Enable(m_keepRatio != 0);
  for (CEvalEdit* f : m_fields) f->Enable(m_keepRatio == 0);
}

void CScaleObjDlg::OnKeepRatio(wxCommandEvent&) {
  // Pending edits are saved before the mode flips, so a value just typed is not lost.
  FlushFieldEdit();
  m_keepRatio = m_keepRatio ? 0 : 1;
  if (m_keepRatio) m_value.y = m_value.z = m_value.x;
  TransferDataToWindow();
}

// ---------------------------------------------------------------------------

CInputValDlg::CInputValDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, Wx(EditorRes::DialogTitle(IDD_COORDINATE_ENTRY))) {
  auto* body = new wxBoxSizer(wxVERTICAL);
  m_prompt = new wxStaticText(this, IDC_INPUT_PROMPT, wxString());
  body->Add(m_prompt, 0, wxEXPAND | wxBOTTOM, 8);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  m_field = new CEvalEdit(this, IDC_INPUT_VALUE);
  m_unit = new wxStaticText(this, IDC_UNIT, wxString());
  row->Add(m_field, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  row->Add(m_unit, 0, wxALIGN_CENTER_VERTICAL);
  body->Add(row, 0, wxEXPAND);
  SetSizer(WithOkCancel(body, this, IDD_COORDINATE_ENTRY));
  Bind(wxEVT_INIT_DIALOG, &CInputValDlg::OnInitDialog, this);
}

void CInputValDlg::OnInitDialog(wxInitDialogEvent& event) {
  m_field->SetDecimals(decimals);
  // The range is applied only when both minimum and maximum are non-null.
  if (minimum && maximum) m_field->SetRange(*minimum, *maximum);
  event.Skip();  // the fields are loaded
  // Deferred until after the init event has loaded the field, so the whole loaded text is selected
  // for overtyping.
  CallAfter([this] {
    m_field->SetFocus();
    m_field->SelectAll();
  });
}

bool CInputValDlg::Show(bool show) {
  // The prompt and the unit decide the size. The dialog is loaded only
  // once it is on the screen, and a window that grows then keeps its
  // corner where it was placed: sized here, it opens centred on its
  // parent like the other dialogs.
  if (show && !IsShown()) ShowTexts();
  return wxDialog::Show(show);
}

void CInputValDlg::ShowTexts() {
  m_prompt->SetLabel(Wx(prompt));
  m_unit->SetLabel(Wx(unit));
  GetSizer()->SetSizeHints(this);
}

bool CInputValDlg::TransferDataToWindow() {
  // The texts are set again here, since they may have changed between Show and the load.
  ShowTexts();
  m_field->SetValue(value);
  return true;
}

bool CInputValDlg::TransferDataFromWindow() {
  double plain = 0;
  // The strict check comes first. A text it refuses gets a warning, returns false so the dialog
  // stays open, and is left selected for correction.
  if (!ParsePlainNumber(Std(m_field->GetValue()), plain)) {
    AfxMessageBox(LoadString(IDS_FW_PARSE_REAL), MB_OK | MB_ICONWARNING);
    m_field->SetFocus();
    m_field->SelectAll();
    return false;
  }
  value = plain;
  double evaluated = 0;
  // The plain number's value is taken first; when the field's own evaluation succeeds, its result
  // replaces it.
  if (m_field->Evaluate(&evaluated)) value = evaluated;
  return true;
}
