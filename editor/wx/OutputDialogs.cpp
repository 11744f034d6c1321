/*
 * Builds the curved-surface dialog and the file-format option dialogs in code with sizers, taking
 * every text from the dialog resources by template id and control id. Each option dialog keeps its
 * values in public fields. TransferDataToWindow puts them into the controls, and
 * TransferDataFromWindow or a radio or choice handler writes them back, so several fields already
 * change on a click, before OK. The curved-surface dialog keeps its shape in m_shape and asks its
 * owner for the preview and the figures. It folds its information area away by shrinking the
 * window down to a separator line.
 */
#include "OutputDialogs.h"

#include <wx/sizer.h>
#include <wx/statbox.h>

#include "WxSupport.h"
#include "editor/res/Resources.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"

namespace {

// Consecutive caption ids from IDC_LABEL_FIRST: L1 titles the group boxes and starts the slider
// row, and L2 and L3 stand on either side of the slider.
constexpr UINT L1 = IDC_LABEL_FIRST, L2 = L1 + 1, L3 = L1 + 2;

wxString Title(UINT templateId) { return Wx(EditorRes::DialogTitle(templateId)); }

// A group box holding a radio group laid out in a column.
wxStaticBoxSizer* RadioBox(wxWindow* parent, const wxString& caption, CRadioGroup& group, UINT templateId,
                           const std::vector<UINT>& ids) {
  // The buttons are created as children of the box's static box, as wxStaticBoxSizer expects, and
  // are stacked in the group's own order with a 4-pixel border.
  auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, caption);
  group.Create(box->GetStaticBox(), templateId, ids);
  for (size_t i = 0; i < group.Count(); ++i) box->Add(group.Button(i), 0, wxALL, 4);
  return box;
}

}  // namespace

// ---------------------------------------------------------------------------

CCurvedSurfDlg::CCurvedSurfDlg(int shape, ICurvedSurfaceOwner* owner, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, Title(IDD_CURVED_SURFACE)), m_owner(owner), m_shape(shape) {
  const UINT T = IDD_CURVED_SURFACE;
  auto* body = new wxBoxSizer(wxVERTICAL);
  auto* shapeRow = new wxBoxSizer(wxHORIZONTAL);
  shapeRow->Add(new wxStaticText(this, wxID_ANY, DlgText(T, L1)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  shapeRow->Add(new wxStaticText(this, wxID_ANY, DlgText(T, L2)), 0, wxALIGN_CENTER_VERTICAL);
  // The slider only has the ten positions 0 to 9. The shape is mapped to a position by
  // CurvedSliderPos and back by CurvedShapeFromSlider, so the slider's value is never the shape
  // itself.
  m_slider = new wxSlider(this, IDC_CURVED_SLIDER, 0, 0, 9, wxDefaultPosition, wxSize(FromDIP(180), -1),
                          wxSL_HORIZONTAL | wxSL_AUTOTICKS);
  m_slider->SetTickFreq(1);
  shapeRow->Add(m_slider, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  shapeRow->Add(new wxStaticText(this, wxID_ANY, DlgText(T, L3)), 0, wxALIGN_CENTER_VERTICAL);
  body->Add(shapeRow, 0, wxEXPAND);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* preview = new wxButton(this, IDC_CURVED_PREVIEW, DlgText(T, IDC_CURVED_PREVIEW));
  // The label comes from the string table, not the dialog template, because OnInfoButton swaps it
  // between the show and hide texts.
  m_infoButton = new wxButton(this, IDC_CURVED_INFO_BUTTON, WxString(IDS_SHOW_INFORMATION));
  buttons->Add(preview, 0, wxRIGHT, 6);
  buttons->Add(m_infoButton, 0, wxRIGHT, 6);
  buttons->AddStretchSpacer();
  auto* ok = new wxButton(this, wxID_OK, DlgText(T, IDOK));
  ok->SetDefault();
  buttons->Add(ok, 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, DlgText(T, IDCANCEL)), 0);
  body->Add(buttons, 0, wxEXPAND | wxTOP, 10);

  // The bottom of this line is where the window ends while folded (see Fold).
  m_line = new wxStaticLine(this, IDC_CURVED_INFO_LINE);
  body->Add(m_line, 0, wxEXPAND | wxTOP, 10);
  auto* grid = new wxFlexGridSizer(2, wxSize(12, 6));
  // Each row is a caption and a value text whose window id is the control id. The value is
  // right-aligned with a fixed width and no auto-resize, so changing figures never relayout the
  // dialog. It reads "0" until the first update.
  auto addInfo = [&](UINT control) {
    grid->Add(new wxStaticText(this, wxID_ANY, DlgLabel(T, control)), 0, wxALIGN_CENTER_VERTICAL);
    auto* value = new wxStaticText(this, static_cast<int>(control), "0", wxDefaultPosition, wxSize(FromDIP(90), -1),
                                   wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    grid->Add(value, 0, wxALIGN_CENTER_VERTICAL);
    return value;
  };
  m_points = addInfo(IDC_CURVED_POINTS);
  m_exportKB = addInfo(IDC_CURVED_EXPORT_KB);
  m_previewKB = addInfo(IDC_CURVED_PREVIEW_KB);
  // The whole grid is kept so that Fold can hide and show it through the dialog's sizer in one
  // call.
  m_infoArea = grid;
  body->Add(grid, 0, wxTOP, 8);

  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(body, 1, wxEXPAND | wxALL, 10);
  // Fits the window with the information area shown, and Fold takes that size as the full one.
  SetSizerAndFit(outer);
  Bind(wxEVT_INIT_DIALOG, &CCurvedSurfDlg::OnInitDialog, this);
  m_slider->Bind(wxEVT_SLIDER, &CCurvedSurfDlg::OnSlider, this);
  preview->Bind(wxEVT_BUTTON, &CCurvedSurfDlg::OnPreview, this);
  m_infoButton->Bind(wxEVT_BUTTON, &CCurvedSurfDlg::OnInfoButton, this);
}

// The dialog always opens folded with the show label, and the figures stay untouched until the
// area is opened. The clamp keeps a shape whose mapped position falls outside 0 to 9 at the
// nearest end of the slider.
void CCurvedSurfDlg::OnInitDialog(wxInitDialogEvent&) {
  m_infoShown = false;
  Fold(true);
  m_slider->SetValue(std::clamp(CurvedSliderPos(m_shape), 0, 9));
  m_infoButton->SetLabel(WxString(IDS_SHOW_INFORMATION));
}

// Fold(true) must only run while unfolded, since it records the current size as the full one.
// OnInitDialog and the alternation kept by OnInfoButton hold to this. The minimum size is reset
// first, or the one set by SetSizerAndFit would stop the shrink. Only the client height changes:
// with the line at y 120 and 2 pixels high, and FromDIP(4) being 4, the client becomes 126 high.
// Unfolding restores the saved size and lays out again.
void CCurvedSurfDlg::Fold(bool fold) {
  if (fold) {
    m_fullSize = GetSize();
    GetSizer()->Show(m_infoArea, false, true);
    // The window ends just below the line above the information area.
    const int bottom = m_line->GetPosition().y + m_line->GetSize().GetHeight() + FromDIP(4);
    const wxSize client = GetClientSize();
    SetMinSize(wxDefaultSize);
    SetClientSize(client.GetWidth(), bottom);
  } else {
    GetSizer()->Show(m_infoArea, true, true);
    SetSize(m_fullSize);
    Layout();
  }
}

// Any control id other than the points and export ids gives the preview figure.
wxString CCurvedSurfDlg::GetInfoText(UINT control) const {
  const wxStaticText* t = control == IDC_CURVED_POINTS      ? m_points
                          : control == IDC_CURVED_EXPORT_KB ? m_exportKB
                                                            : m_previewKB;
  return t->GetLabel();
}

// The shape follows the slider at once, and the figures are only fetched while the area is shown.
void CCurvedSurfDlg::OnSlider(wxCommandEvent&) {
  m_shape = CurvedShapeFromSlider(m_slider->GetValue());
  UpdateInformation();
}

// Without an owner the button does nothing.
void CCurvedSurfDlg::OnPreview(wxCommandEvent&) {
  if (m_owner != nullptr) m_owner->PreviewCurvedSurfaces(m_shape);
}

// The figures are refreshed after unfolding, because they were not kept current while the area was
// hidden.
void CCurvedSurfDlg::OnInfoButton(wxCommandEvent&) {
  m_infoShown = !m_infoShown;
  Fold(!m_infoShown);
  m_infoButton->SetLabel(WxString(m_infoShown ? IDS_HIDE_INFORMATION : IDS_SHOW_INFORMATION));
  UpdateInformation();
}

// The owner fills in all three figures for the current shape. The byte counts are shown in whole
// kilobytes, rounded down by the integer division: 1536 bytes shows as "1", and 1023 as "0".
void CCurvedSurfDlg::UpdateInformation() {
  if (!m_infoShown || m_owner == nullptr) return;
  int points = 0;
  int64_t exportBytes = 0, previewBytes = 0;
  m_owner->GetCurvedSurfaceInfo(m_shape, points, exportBytes, previewBytes);
  m_points->SetLabel(wxString::Format("%d", points));
  m_exportKB->SetLabel(wxString::Format("%lld", static_cast<long long>(exportBytes / 1024)));
  m_previewKB->SetLabel(wxString::Format("%lld", static_cast<long long>(previewBytes / 1024)));
}

// ---------------------------------------------------------------------------

CContourOptionDlg::CContourOptionDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, Title(IDD_CONTOUR_OPTION)) {
  // The box of the separator group is kept so it can be greyed out together with its radios. Only
  // the type radios are bound, so a separator click reaches the field on OK or on the next type
  // click.
  const UINT T = IDD_CONTOUR_OPTION;
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  body->Add(RadioBox(this, DlgText(T, L1), m_type, T, {IDC_CONTOUR_2D, IDC_CONTOUR_3D, IDC_CONTOUR_POINTS}), 1,
            wxEXPAND | wxRIGHT, 8);
  wxStaticBoxSizer* sep =
      RadioBox(this, DlgText(T, IDC_SEPARATOR_GROUP), m_separator, T, {IDC_SEP_COMMA, IDC_SEP_SPACE, IDC_SEP_TAB});
  m_separatorBox = sep->GetStaticBox();
  body->Add(sep, 1, wxEXPAND);
  SetSizerAndFit(WithOkCancel(body, this, T));
  for (size_t i = 0; i < m_type.Count(); ++i) m_type.Button(i)->Bind(wxEVT_RADIOBUTTON, &CContourOptionDlg::OnType, this);
}

// A separator only applies to point text, file type 2.
void CContourOptionDlg::EnableSeparator() {
  m_separatorBox->Enable(contourFileType == 2);
  m_separator.Enable(contourFileType == 2);
}

bool CContourOptionDlg::TransferDataToWindow() {
  m_type.SetChecked(ChoiceRadioIndex(contourFileType));
  m_separator.SetChecked(ChoiceRadioIndex(separator));
  // Runs after loading so the separator group matches the loaded type.
  EnableSeparator();
  return true;
}

bool CContourOptionDlg::TransferDataFromWindow() {
  // GetChecked below 0 means no button is checked, and then the field keeps its value.
  if (const int t = m_type.GetChecked(); t >= 0) contourFileType = t;
  if (const int s = m_separator.GetChecked(); s >= 0) separator = s;
  EnableSeparator();
  return true;
}

// Writes both fields on every type click, so the separator group is enabled or greyed out at once.
void CContourOptionDlg::OnType(wxCommandEvent&) { TransferDataFromWindow(); }

// ---------------------------------------------------------------------------

CQmxOptionDlg::CQmxOptionDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, Title(IDD_QMX_OPTION)) {
  auto* body = new wxBoxSizer(wxVERTICAL);
  m_excludeEmpty = new wxCheckBox(this, IDC_QMX_EXCLUDE_EMPTY, DlgText(IDD_QMX_OPTION, IDC_QMX_EXCLUDE_EMPTY));
  m_triangulate = new wxCheckBox(this, IDC_QMX_TRIANGULATE, DlgText(IDD_QMX_OPTION, IDC_QMX_TRIANGULATE));
  body->Add(m_excludeEmpty, 0, wxBOTTOM, 6);
  body->Add(m_triangulate, 0);
  SetSizerAndFit(WithOkCancel(body, this, IDD_QMX_OPTION));
}

bool CQmxOptionDlg::TransferDataToWindow() {
  // Any nonzero BOOL checks the box, and reading back always stores TRUE or FALSE.
  m_triangulate->SetValue(triangulate != FALSE);
  m_excludeEmpty->SetValue(excludeEmpty != FALSE);
  return true;
}

bool CQmxOptionDlg::TransferDataFromWindow() {
  triangulate = m_triangulate->GetValue() ? TRUE : FALSE;
  excludeEmpty = m_excludeEmpty->GetValue() ? TRUE : FALSE;
  return true;
}

// ---------------------------------------------------------------------------

CQmjOptionDlg::CQmjOptionDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, Title(IDD_QMJ_OPTION)) {
  const UINT T = IDD_QMJ_OPTION;
  auto* body = new wxBoxSizer(wxVERTICAL);
  // The check boxes reuse the control ids of the Tolvarex file dialog, with the texts of this
  // template.
  body->Add(RadioBox(this, DlgText(T, L1), m_choice, T, {IDC_QMJ_SCAN, IDC_QMJ_MESH}), 0, wxEXPAND | wxBOTTOM, 8);
  m_excludeEmpty = new wxCheckBox(this, IDC_QMX_EXCLUDE_EMPTY, DlgText(T, IDC_QMX_EXCLUDE_EMPTY));
  m_triangulate = new wxCheckBox(this, IDC_QMX_TRIANGULATE, DlgText(T, IDC_QMX_TRIANGULATE));
  body->Add(m_excludeEmpty, 0, wxBOTTOM, 6);
  body->Add(m_triangulate, 0);
  SetSizerAndFit(WithOkCancel(body, this, T));
  Bind(wxEVT_INIT_DIALOG, &CQmjOptionDlg::OnInitDialog, this);
  for (size_t i = 0; i < m_choice.Count(); ++i) m_choice.Button(i)->Bind(wxEVT_RADIOBUTTON, &CQmjOptionDlg::OnChoice, this);
}

// This runs before the default handler, which the Skip lets through to load the controls. Because
// of that, a choice forced to scan data here is what the radios then show. Button 1 is the polygon
// mesh.
void CQmjOptionDlg::OnInitDialog(wxInitDialogEvent& event) {
  m_choice.Button(1)->Enable(meshAvailable != FALSE);
  if (!meshAvailable) choice = 0;
  event.Skip();  // the data are loaded
}

// Both check boxes only apply to scan data, choice 0.
void CQmjOptionDlg::EnableChecks() {
  m_excludeEmpty->Enable(choice == 0);
  m_triangulate->Enable(choice == 0);
}

bool CQmjOptionDlg::TransferDataToWindow() {
  // Any choice other than 0 or 1, such as the initial -1, leaves no button checked.
  m_choice.SetChecked(choice == 0 || choice == 1 ? choice : -1);
  m_excludeEmpty->SetValue(excludeEmpty != FALSE);
  m_triangulate->SetValue(triangulate != FALSE);
  EnableChecks();
  return true;
}

bool CQmjOptionDlg::TransferDataFromWindow() {
  // The choice is taken as GetChecked gives it, -1 when no button is checked, and then both check
  // boxes are greyed out.
  choice = m_choice.GetChecked();
  excludeEmpty = m_excludeEmpty->GetValue() ? TRUE : FALSE;
  triangulate = m_triangulate->GetValue() ? TRUE : FALSE;
  EnableChecks();
  return true;
}

// Writes every field on each radio click so the check boxes follow the choice at once.
void CQmjOptionDlg::OnChoice(wxCommandEvent&) { TransferDataFromWindow(); }

// ---------------------------------------------------------------------------

CPGOptionDlg::CPGOptionDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, Title(IDD_PG_OPTION)) {
  const UINT T = IDD_PG_OPTION;
  auto* body = new wxBoxSizer(wxVERTICAL);
  // Each radio's handler stores its own index, 0 comma, 1 space or 2 tab, so the field already
  // holds the answer and TransferDataFromWindow has nothing to read.
  body->Add(RadioBox(this, DlgText(T, L1), m_radios, T, {IDC_SEP_COMMA, IDC_SEP_SPACE, IDC_SEP_TAB}), 0, wxEXPAND);
  SetSizerAndFit(WithOkCancel(body, this, T));
  for (size_t i = 0; i < m_radios.Count(); ++i)
    m_radios.Button(i)->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { separator = static_cast<int>(i); });
}

bool CPGOptionDlg::TransferDataToWindow() {
  // A separator outside 0 to 2 checks no button.
  m_radios.SetChecked(separator >= 0 && separator <= 2 ? separator : -1);
  return true;
}

// ---------------------------------------------------------------------------

CStlOptionDlg::CStlOptionDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, Title(IDD_STL_OPTION)) {
  const UINT T = IDD_STL_OPTION;
  auto* body = new wxBoxSizer(wxVERTICAL);
  body->Add(RadioBox(this, DlgText(T, L1), m_radios, T, {IDC_STL_TEXT, IDC_STL_BINARY}), 0, wxEXPAND);
  SetSizerAndFit(WithOkCancel(body, this, T));
  for (size_t i = 0; i < m_radios.Count(); ++i)
    m_radios.Button(i)->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { stlType = static_cast<int>(i); });
}

bool CStlOptionDlg::TransferDataToWindow() {
  // Any stlType other than 0 shows the second button.
  m_radios.SetChecked(stlType == 0 ? 0 : 1);
  return true;
}

// ---------------------------------------------------------------------------

CXVLExpOptDlg::CXVLExpOptDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, Title(IDD_XVL_EXPORT)) {
  const UINT T = IDD_XVL_EXPORT;
  auto* body = new wxBoxSizer(wxVERTICAL);
  m_curved = new wxCheckBox(this, IDC_XVL_CURVED, DlgText(T, IDC_XVL_CURVED));
  body->Add(m_curved, 0, wxBOTTOM, 6);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  m_reduce = new wxCheckBox(this, IDC_XVL_REDUCE, DlgText(T, IDC_XVL_REDUCE));
  m_percent = new wxTextCtrl(this, IDC_XVL_PERCENT, wxString(), wxDefaultPosition, wxSize(FromDIP(60), -1));
  row->Add(m_reduce, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  row->Add(m_percent, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  row->Add(new wxStaticText(this, wxID_ANY, DlgLabel(T, IDC_XVL_PERCENT)), 0, wxALIGN_CENTER_VERTICAL);
  body->Add(row, 0);
  SetSizerAndFit(WithOkCancel(body, this, T));
  Bind(wxEVT_INIT_DIALOG, &CXVLExpOptDlg::OnInitDialog, this);
  // The percent field is greyed out or enabled as soon as the reduce box is clicked.
  m_reduce->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_percent->Enable(m_reduce->GetValue()); });
}

// Skip only lets the default loading run after this handler returns, so the field's state is taken
// from the reduce value, not from the box.
void CXVLExpOptDlg::OnInitDialog(wxInitDialogEvent& event) {
  event.Skip();  // the data are loaded
  m_percent->Enable(reduce != FALSE);
}

bool CXVLExpOptDlg::TransferDataToWindow() {
  m_curved->SetValue(curved != FALSE);
  m_reduce->SetValue(reduce != FALSE);
  // ChangeValue sets the text without sending a text event.
  m_percent->ChangeValue(wxString::Format("%d", percent));
  return true;
}

bool CXVLExpOptDlg::TransferDataFromWindow() {
  int p = 0;
  // The percent is checked whether or not the field is enabled. Text that does not parse gets the
  // integer message, and a parsed number outside the range gets the range message with 1 and 100:
  // "abc" gives the first and "150" the second. The focus is only moved to an enabled field, since
  // a greyed-out one cannot take it.
  if (!ParseIntC(Std(m_percent->GetValue()), p) || p < 1 || p > 100) {
    AfxMessageBox(!ParseIntC(Std(m_percent->GetValue()), p)
                      ? LoadString(AFX_IDP_PARSE_INT)
                      : FormatStringId(AFX_IDP_PARSE_INT_RANGE, {"1", "100"}),
                  MB_OK | MB_ICONWARNING);
    if (m_percent->IsEnabled()) {
      m_percent->SetFocus();
      m_percent->SelectAll();
    }
    return false;
  }
  // The fields are written only once the percent passed, so a refused OK changes none of them.
  curved = m_curved->GetValue() ? TRUE : FALSE;
  reduce = m_reduce->GetValue() ? TRUE : FALSE;
  percent = p;
  return true;
}

// ---------------------------------------------------------------------------

CXVLImpOptDlg::CXVLImpOptDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, Title(IDD_XVL_IMPORT)) {
  const UINT T = IDD_XVL_IMPORT;
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 8));
  // Each list's window id is its control id, and all three lists share OnSelect.
  auto add = [&](UINT control) {
    grid->Add(new wxStaticText(this, wxID_ANY, DlgLabel(T, control)), 0, wxALIGN_CENTER_VERTICAL);
    auto* list = new wxChoice(this, static_cast<int>(control));
    grid->Add(list, 1, wxEXPAND);
    list->Bind(wxEVT_CHOICE, &CXVLImpOptDlg::OnSelect, this);
    return list;
  };
  m_divide = add(IDC_XVL_DIVIDE);
  m_tessellate = add(IDC_XVL_TESSELLATE);
  m_tolerance = add(IDC_XVL_TOLERANCE);
  grid->AddGrowableCol(1);
  // The item vectors are kept as members so that a list index can be turned back into its value in
  // OnSelect.
  m_divideItems = XvlDivideItems();
  m_tessellateItems = XvlTessellateItems();
  m_toleranceItems = XvlToleranceItems();
  // Each list gets its items' texts in vector order, so a list index is also the index into the
  // matching vector.
  for (auto [list, items] : {std::pair{m_divide, &m_divideItems}, std::pair{m_tessellate, &m_tessellateItems},
                             std::pair{m_tolerance, &m_toleranceItems}})
    for (const auto& item : *items) list->Append(Wx(item.text));
  SetSizerAndFit(WithOkCancel(grid, this, T));
}

// Any id other than the divide and tessellate ids gives the tolerance list.
wxChoice* CXVLImpOptDlg::GetList(UINT control) const {
  return control == IDC_XVL_DIVIDE ? m_divide : control == IDC_XVL_TESSELLATE ? m_tessellate : m_tolerance;
}

bool CXVLImpOptDlg::TransferDataToWindow() {
  m_divide->SetSelection(FindItemIndex(m_divideItems, divide));
  m_tessellate->SetSelection(FindItemIndex(m_tessellateItems, tessellate));
  m_tolerance->SetSelection(FindToleranceIndex(m_toleranceItems, tolerance));
  return true;
}

// A pick writes its field at once. An event with no selection, or from something other than a
// list, changes nothing. A tolerance item's value passes through ToleranceValue before it is
// stored.
void CXVLImpOptDlg::OnSelect(wxCommandEvent& event) {
  auto* list = dynamic_cast<wxChoice*>(event.GetEventObject());
  if (list == nullptr || list->GetSelection() == wxNOT_FOUND) return;
  const auto index = static_cast<size_t>(list->GetSelection());
  if (list == m_divide)
    divide = m_divideItems[index].value;
  else if (list == m_tessellate)
    tessellate = m_tessellateItems[index].value;
  else
    tolerance = ToleranceValue(m_toleranceItems[index].value);
}
