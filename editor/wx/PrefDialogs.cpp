/*
 * Builds the Preference, view Options and About dialogs and the colour button used on the Options
 * dialog. Each dialog copies its public members into its controls in TransferDataToWindow and
 * writes a control's value back into its member as soon as the control changes, so the caller
 * reads the members once the modal run ends. The undo count is the one value that waits for OK and
 * must pass a check first. The colour button keeps a bitmap swatch, redrawn only when `color`
 * differs from the colour last drawn, and reaches the dialog's sixteen custom colours through a
 * pointer.
 */
#include "PrefDialogs.h"

#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cstring>

#include "App.h"
#include "DialogSupport.h"
#include "WxSupport.h"
#include "editor/core/AppCore.h"
#include "editor/core/DialogLogic.h"
#include "editor/res/Resources.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"

namespace {

// COLORREF keeps red in the low byte, then green, then blue: 0x0000FF is pure red and 0xFF0000
// pure blue.
wxColour ToColour(COLORREF c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// The reverse of ToColour; any alpha in the toolkit colour is dropped.
COLORREF FromColour(const wxColour& c) {
  return static_cast<COLORREF>(c.Red()) | (static_cast<COLORREF>(c.Green()) << 8) |
         (static_cast<COLORREF>(c.Blue()) << 16);
}

}  // namespace

// ---------------------------------------------------------------------------

CColorButton::CColorButton(wxWindow* parent, int id, COLORREF c, COLORREF* custom)
    : wxButton(parent, id, wxString()),
      color(c),
      customColors(custom) {
  // Draws the starting colour, so m_swatchColor matches color and Refresh does no extra work until
  // color changes.
  UpdateSwatch();
}

void CColorButton::UpdateSwatch() {
  // The swatch fills the button but for its frame, outlined in the
  // button text's colour.
  const int w = FromDIP(44), h = FromDIP(14);
  // The size is in device-independent pixels: 44 by 14 at normal scale, 88 by 28 at double scale.
  wxBitmap swatch(w, h);
  {
    // The inner scope closes the memory DC before SetBitmap, so the bitmap is no longer selected
    // into a DC when the button takes it.
    wxMemoryDC dc(swatch);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)));
    dc.SetBrush(wxBrush(ToColour(color)));
    dc.DrawRectangle(0, 0, w, h);
  }
  m_swatchColor = color;  // first: setting the picture may refresh
  SetBitmap(swatch);
}

// TransferDataToWindow and OnColorButton change color and then call this, which redraws the swatch
// only when it is stale.
void CColorButton::Refresh(bool eraseBackground, const wxRect* rect) {
  // The toolkit's button shows a picture, not what is drawn on it: a new
  // colour needs a new swatch.
  if (color != m_swatchColor) UpdateSwatch();
  wxButton::Refresh(eraseBackground, rect);
}

// customColors must point at sixteen COLORREFs, which go into the chooser and come back from it. A
// cancelled chooser changes neither color nor the custom colours.
BOOL CColorButton::ChooseColor() {
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(ToColour(color));
  for (int i = 0; i < 16; ++i) data.SetCustomColour(i, ToColour(customColors[i]));
  wxColourDialog dialog(GetParent(), &data);
  if (dialog.ShowModal() != wxID_OK) return FALSE;
  const wxColourData& result = dialog.GetColourData();
  color = FromColour(result.GetColour());
  // A custom slot that the chooser reports as not valid keeps its old value.
  for (int i = 0; i < 16; ++i)
    if (result.GetCustomColour(i).IsOk()) customColors[i] = FromColour(result.GetCustomColour(i));
  UpdateSwatch();
  return TRUE;
}

// ---------------------------------------------------------------------------

CPrefDlg::CPrefDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, Wx(EditorRes::DialogTitle(IDD_PREFERENCE))) {
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 8));
  grid->Add(new wxStaticText(this, wxID_ANY, Wx(EditorRes::DialogLabelFor(IDD_PREFERENCE, IDC_PREF_UNIT))), 0,
            wxALIGN_CENTER_VERTICAL);
  m_unitList = new wxChoice(this, IDC_PREF_UNIT);
  grid->Add(m_unitList, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, Wx(EditorRes::DialogLabelFor(IDD_PREFERENCE, IDC_PREF_UNDO_COUNT))), 0,
            wxALIGN_CENTER_VERTICAL);
  m_undoField = new wxTextCtrl(this, IDC_PREF_UNDO_COUNT);
  grid->Add(m_undoField, 1, wxEXPAND);
  // Only the control column widens when the dialog grows.
  grid->AddGrowableCol(1);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(grid, 1, wxEXPAND | wxALL, 12);
  outer->Add(OkCancelRow(this, IDD_PREFERENCE), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  SetSizerAndFit(outer);
  m_unitList->Bind(wxEVT_CHOICE, &CPrefDlg::OnUnitChanged, this);
  // OK is handled here so that a bad undo count can keep the dialog open.
  Bind(wxEVT_BUTTON, &CPrefDlg::OnOK, this, wxID_OK);
}

bool CPrefDlg::TransferDataToWindow() {
  m_unitList->Clear();
  m_unitList->Append(WxString(IDS_UNIT_MM));
  m_unitList->Append(WxString(IDS_UNIT_INCH));
  // The list shows millimetres first, and unit is 1 for millimetres: a nonzero unit selects row 0
  // and zero selects row 1.
  m_unitList->SetSelection(unit != 0 ? 0 : 1);
  m_undoField->ChangeValue(wxString::Format("%d", maxUndoCount));
  return true;
}

void CPrefDlg::OnUnitChanged(wxCommandEvent&) {
  const int sel = m_unitList->GetSelection();
  // Row 0 maps back to 1 (millimetres) and row 1 to 0. With no selection, unit stays as it was.
  if (sel != wxNOT_FOUND) unit = sel == 0 ? 1 : 0;
}

void CPrefDlg::OnOK(wxCommandEvent& event) {
  int value = 0;
  // maxUndoCount changes only when ParseUndoCount accepts the text.
  if (ParseUndoCount(Std(m_undoField->GetValue()), value)) {
    maxUndoCount = value;
    event.Skip();  // the toolkit's OK ends the dialog
    return;
  }
  // The event is not skipped, so the dialog stays open. The field is reset to the last accepted
  // count and selected for retyping.
  AfxMessageBox(UndoCountRangeMessage(), MB_OK);
  m_undoField->ChangeValue(wxString::Format("%d", maxUndoCount));
  m_undoField->SetFocus();
  m_undoField->SelectAll();
  m_undoField->ShowPosition(0);
}

// ---------------------------------------------------------------------------

CViewOptionDlg::CViewOptionDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, Wx(EditorRes::DialogTitle(IDD_VIEW_OPTIONS))) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(new wxStaticText(this, wxID_ANY, Wx(EditorRes::DialogLabelFor(IDD_VIEW_OPTIONS, IDC_OPT_METHOD))), 0,
           wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  m_methodList = new wxChoice(this, IDC_OPT_METHOD);
  top->Add(m_methodList, 1, wxEXPAND);
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, Wx(EditorRes::DialogItemText(IDD_VIEW_OPTIONS, IDC_LABEL_FIRST + 1)));
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  // The order of the four buttons. MemberOf maps each of these ids to its member, so an id added
  // here needs a case there too.
  const int ids[4] = {IDC_OPT_WIRE_COLOR, IDC_OPT_FACE_COLOR, IDC_OPT_BACK_TOP, IDC_OPT_BACK_BOTTOM};
  for (int i = 0; i < 4; ++i) {
    grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY,
                               Wx(EditorRes::DialogLabelFor(IDD_VIEW_OPTIONS, static_cast<UINT>(ids[i])))),
              0, wxALIGN_CENTER_VERTICAL);
    // Each button starts at colour 0 and points at this dialog's customColors.
    // TransferDataToWindow gives it the real colour.
    m_buttons[static_cast<size_t>(i)] = new CColorButton(box->GetStaticBox(), ids[i], 0, customColors);
    grid->Add(m_buttons[static_cast<size_t>(i)], 0);
    m_buttons[static_cast<size_t>(i)]->Bind(wxEVT_BUTTON, &CViewOptionDlg::OnColorButton, this);
  }
  box->Add(grid, 0, wxALL, 6);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(top, 0, wxEXPAND | wxALL, 12);
  outer->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
  outer->Add(OkCancelRow(this, IDD_VIEW_OPTIONS), 0, wxEXPAND | wxALL, 12);
  SetSizerAndFit(outer);
  m_methodList->Bind(wxEVT_CHOICE, &CViewOptionDlg::OnMethodChanged, this);
}

// Maps a button id to the member it edits, for example IDC_OPT_BACK_TOP to backColor. Any other id
// gives nullptr.
COLORREF* CViewOptionDlg::MemberOf(int id) {
  switch (id) {
    case IDC_OPT_WIRE_COLOR: return &foreColor;
    case IDC_OPT_FACE_COLOR: return &faceColor;
    case IDC_OPT_BACK_TOP: return &backColor;
    case IDC_OPT_BACK_BOTTOM: return &backColor1;
  }
  return nullptr;
}

CColorButton* CViewOptionDlg::GetButton(int id) const {
  for (CColorButton* b : m_buttons)
    if (b != nullptr && b->GetId() == id) return b;
  return nullptr;
}

bool CViewOptionDlg::TransferDataToWindow() {
  // MethodList returns the methods to offer, the row to select, whether the list is enabled and
  // the method to keep, which replaces drawingMethod.
  const tagMETHOD_LIST list = MethodList(openGLAvailable, direct3DAvailable, drawingMethod);
  drawingMethod = list.method;
  m_methodList->Clear();
  // Method m is shown with string IDS_METHOD_SOFTWARE + m, so the method strings must have
  // consecutive ids.
  for (int m : list.methods) m_methodList->Append(WxString(IDS_METHOD_SOFTWARE + static_cast<UINT>(m)));
  m_methodList->SetSelection(list.selection);
  m_methodList->Enable(list.enabled);
  // Colours are loaded here rather than in the constructor because the caller sets the members
  // after construction.
  for (CColorButton* b : m_buttons) {
    b->color = *MemberOf(b->GetId());
    b->customColors = customColors;
    b->Refresh();
  }
  return true;
}

void CViewOptionDlg::OnMethodChanged(wxCommandEvent&) {
  const wxString text = m_methodList->GetStringSelection();
  // The method is found by matching the selected text against the three method strings, not by the
  // row number, because the list may hold fewer than three methods.
  for (int m = 0; m < 3; ++m)
    if (text == WxString(IDS_METHOD_SOFTWARE + static_cast<UINT>(m))) drawingMethod = m;
}

void CViewOptionDlg::OnColorButton(wxCommandEvent& event) {
  CColorButton* b = GetButton(event.GetId());
  if (b == nullptr || !b->ChooseColor()) return;
  *MemberOf(b->GetId()) = b->color;
  b->Refresh();
  // Update repaints the button at once instead of waiting for the event loop.
  b->Update();
}

// Copies exactly sixteen entries in each direction.
void CViewOptionDlg::SetCustomColors(const COLORREF colors[16]) { std::memcpy(customColors, colors, sizeof customColors); }

void CViewOptionDlg::GetCustomColors(COLORREF colors[16]) const { std::memcpy(colors, customColors, sizeof customColors); }

// ---------------------------------------------------------------------------

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, wxString()) {
  CZelvaneApp& app = wxGetApp();
  const tagABOUT_TEXTS texts = MakeAboutTexts(app.GetPelorix(), app.GetExePath());
  SetTitle(Wx(EditorRes::DialogTitle(texts.templateId)));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, IDC_ABOUT_VERSION, Wx(texts.version)), 0, wxALL, 10);
  sizer->Add(new wxStaticText(this, IDC_ABOUT_COPYRIGHT, Wx(texts.copyright)), 0, wxLEFT | wxRIGHT, 10);
  // Only the IDD_ABOUTBOX_XVL template gets the kit notice, wrapped at 420 device-independent
  // pixels.
  if (texts.templateId == IDD_ABOUTBOX_XVL) {
    auto* notice = new wxStaticText(this, IDC_ABOUT_KIT_NOTICE, Wx(texts.kitNotice));
    notice->Wrap(FromDIP(420));
    sizer->Add(notice, 0, wxALL, 10);
  }
  auto* ok = new wxButton(this, wxID_OK, Wx(EditorRes::DialogItemText(texts.templateId, IDOK)));
  ok->SetDefault();
  sizer->Add(ok, 0, wxALIGN_RIGHT | wxALL, 10);
  SetSizerAndFit(sizer);
  CentreOnParent();
}
