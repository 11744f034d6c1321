/*
 * Edits the print area, printArea in twips, through four expression fields and a picture of the
 * paper in which the area can be dragged. The calculator m_calc does the paper layout, clamping,
 * hit tests and drag arithmetic. TransferDataToWindow shows printArea in the fields, in the
 * computed right and bottom texts and in the paper texts, and repaints. Leaving a field
 * (deferred), Printer Setup, OK and Preview store the fields through SaveFields, which clamps the
 * area to the paper. Drags change printArea directly. ReadPaper has to run before any transfer,
 * since whether there is a paper decides what is enabled and saved.
 */
#include "PageSetDlg.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "DialogSupport.h"
#include "Printer.h"
#include "WxSupport.h"
#include "editor/core/EvalExpr.h"
#include "editor/res/Resources.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"

namespace {

constexpr UINT T = IDD_PAGE_SETUP;
// Pixels the paper's shadow reaches beyond the paper's picture.
constexpr int kShadow = 5;

// Right and bottom are exclusive: {10, 20, 110, 70} becomes a rectangle at (10, 20) that is 100 by
// 50.
wxRect ToWx(const RECT32& r) { return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The bounds are symmetric, so a width taken as a 64-bit difference fits back into 32 bits. With
// right 2e9 and left -2e9, the 4e9 difference is held at 2147483647.
int32_t Hold(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -INT32_MAX, INT32_MAX));
}

}  // namespace

CPageSetDlg::CPageSetDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, Wx(EditorRes::DialogTitle(T))) {
  auto* left = new wxBoxSizer(wxVERTICAL);

  auto* position = new wxStaticBoxSizer(wxVERTICAL, this, wxString());
  m_positionBox = position->GetStaticBox();
  auto* grid = new wxFlexGridSizer(3, wxSize(8, 6));
  const UINT fieldIds[4] = {IDC_PAGE_LEFT, IDC_PAGE_TOP, IDC_PAGE_WIDTH, IDC_PAGE_HEIGHT};
  for (int i = 0; i < 4; ++i) {
    // The fields are children of the position box, and each one is saved when it loses the focus.
    m_fields[static_cast<size_t>(i)] = new CEvalEdit(m_positionBox, static_cast<int>(fieldIds[i]));
    m_fields[static_cast<size_t>(i)]->SetMinSize(wxSize(FromDIP(80), -1));
    m_fields[static_cast<size_t>(i)]->Bind(wxEVT_KILL_FOCUS, &CPageSetDlg::OnFieldKillFocus, this);
  }
  auto valueText = [&](wxWindow* parent, UINT id) {
    return new wxStaticText(parent, static_cast<int>(id), wxString(), wxDefaultPosition, wxSize(FromDIP(80), -1),
                            wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
  };
  m_statics[0] = valueText(m_positionBox, IDC_PAGE_RIGHT);
  m_statics[1] = valueText(m_positionBox, IDC_PAGE_BOTTOM);
  // The three columns are a caption, an x value and a y value: rows of left and top, width and
  // height, and the computed right and bottom.
  grid->Add(new wxStaticText(m_positionBox, wxID_ANY, DlgLabel(T, IDC_PAGE_LEFT)), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_fields[0], 1, wxEXPAND);
  grid->Add(m_fields[1], 1, wxEXPAND);
  grid->Add(new wxStaticText(m_positionBox, wxID_ANY, DlgLabel(T, IDC_PAGE_WIDTH)), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_fields[2], 1, wxEXPAND);
  grid->Add(m_fields[3], 1, wxEXPAND);
  grid->Add(new wxStaticText(m_positionBox, wxID_ANY, DlgLabel(T, IDC_PAGE_RIGHT)), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_statics[0], 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
  grid->Add(m_statics[1], 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
  grid->AddGrowableCol(1);
  grid->AddGrowableCol(2);
  position->Add(grid, 1, wxEXPAND | wxALL, 6);
  left->Add(position, 0, wxEXPAND);

  auto* paper = new wxStaticBoxSizer(wxVERTICAL, this, wxString());
  m_paperBox = paper->GetStaticBox();
  auto* paperGrid = new wxFlexGridSizer(2, wxSize(8, 6));
  m_statics[2] = valueText(m_paperBox, IDC_PAGE_PAPER_WIDTH);
  m_statics[3] = valueText(m_paperBox, IDC_PAGE_PAPER_LENGTH);
  paperGrid->Add(new wxStaticText(m_paperBox, wxID_ANY, DlgLabel(T, IDC_PAGE_PAPER_WIDTH)), 0, wxALIGN_CENTER_VERTICAL);
  paperGrid->Add(m_statics[2], 1, wxEXPAND);
  paperGrid->Add(new wxStaticText(m_paperBox, wxID_ANY, DlgLabel(T, IDC_PAGE_PAPER_LENGTH)), 0, wxALIGN_CENTER_VERTICAL);
  paperGrid->Add(m_statics[3], 1, wxEXPAND);
  paperGrid->AddGrowableCol(1);
  paper->Add(paperGrid, 1, wxEXPAND | wxALL, 6);
  left->Add(paper, 0, wxEXPAND | wxTOP, 8);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* setup = new wxButton(this, IDC_PAGE_PRINTER_SETUP, DlgText(T, IDC_PAGE_PRINTER_SETUP));
  auto* preview = new wxButton(this, IDC_PAGE_PREVIEW, DlgText(T, IDC_PAGE_PREVIEW));
  buttons->Add(setup, 0, wxRIGHT, 6);
  buttons->Add(preview, 0);
  left->Add(buttons, 0, wxTOP, 10);
  left->AddStretchSpacer();
  left->Add(OkCancelRow(this, T), 0, wxEXPAND | wxTOP, 10);

  // The picture of the page: its frame with 5 pixels beyond it to the
  // lower right for the paper's shadow.
  m_picture = new wxPanel(this, IDC_PAGE_FRAME, wxDefaultPosition,
                          wxSize(FromDIP(200) + kShadow, FromDIP(260) + kShadow), wxBORDER_NONE);
  // A paint-only background, so that the buffered paint in OnPaint is not preceded by an erase.
  m_picture->SetBackgroundStyle(wxBG_STYLE_PAINT);

  auto* body = new wxBoxSizer(wxHORIZONTAL);
  body->Add(left, 0, wxEXPAND | wxRIGHT, 12);
  body->Add(m_picture, 0, wxALIGN_TOP);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(body, 1, wxEXPAND | wxALL, 10);
  SetSizerAndFit(outer);

  Bind(wxEVT_INIT_DIALOG, &CPageSetDlg::OnInitDialog, this);
  setup->Bind(wxEVT_BUTTON, &CPageSetDlg::OnPrinterSetup, this);
  preview->Bind(wxEVT_BUTTON, &CPageSetDlg::OnPreview, this);
  m_picture->Bind(wxEVT_PAINT, &CPageSetDlg::OnPaint, this);
  m_picture->Bind(wxEVT_LEFT_DOWN, &CPageSetDlg::OnMouse, this);
  m_picture->Bind(wxEVT_LEFT_UP, &CPageSetDlg::OnMouse, this);
  m_picture->Bind(wxEVT_MOTION, &CPageSetDlg::OnMouse, this);
  m_picture->Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPageSetDlg::OnCaptureLost, this);
}

// Looks a field up by its window id, and gives null for an id that is not one of the four fields.
CEvalEdit* CPageSetDlg::GetField(UINT control) const {
  for (CEvalEdit* f : m_fields)
    if (static_cast<UINT>(f->GetId()) == control) return f;
  return nullptr;
}

// Gives an empty string for an id that is not one of the four value texts.
wxString CPageSetDlg::GetStaticText(UINT control) const {
  for (wxStaticText* s : m_statics)
    if (static_cast<UINT>(s->GetId()) == control) return s->GetLabel();
  return wxString();
}

void CPageSetDlg::OnInitDialog(wxInitDialogEvent& event) {
  // One decimal for metric units and two otherwise, for the fields and the computed texts alike.
  m_decimals = metric ? 1 : 2;
  for (CEvalEdit* f : m_fields) f->SetDecimals(m_decimals);
  SetUnitCaptions();
  // The paper is read before Skip lets the default handler load the fields, because the loading
  // depends on whether there is a paper.
  ReadPaper();
  m_clampMode = CLAMP_NONE;
  m_dragMode = DRAG_NONE;
  event.Skip();  // the fields are loaded
}

void CPageSetDlg::SetUnitCaptions() {
  m_positionBox->SetLabel(UnitCaption(T, IDC_PAGE_POSITION_GROUP, metric));
  m_paperBox->SetLabel(UnitCaption(T, IDC_PAGE_PAPER_GROUP, metric));
}

void CPageSetDlg::ReadPaper() {
  int w = 0, h = 0;
  // Without a printer nothing is divided by the paper: the area stays as
  // it is and no picture is drawn.
  if (!CAppPrinter::Get().GetPaperSize(w, h)) w = h = 0;
  // A failed read gives a 0 by 0 paper, which is what HasPaper reports as none.
  m_calc.SetPaper(w, h);
  // Nor is any typed value taken: the fields only show the area.
  for (CEvalEdit* f : m_fields) f->Enable(m_calc.HasPaper());
  const wxSize size = m_picture->GetClientSize();
  // The paper is laid out in the panel minus the shadow's strip: a 205 by 265 client gives {0, 0,
  // 200, 260}.
  m_calc.Layout(RECT32{0, 0, size.GetWidth() - kShadow, size.GetHeight() - kShadow});
}

bool CPageSetDlg::TransferDataToWindow() {
  const RECT32& a = printArea;
  m_fields[0]->SetValue(TwipsToUnit(a.left, metric));
  m_fields[1]->SetValue(TwipsToUnit(a.top, metric));
  // Width and height are taken as 64-bit differences and held to 32 bits before conversion.
  m_fields[2]->SetValue(TwipsToUnit(Hold(int64_t{a.right} - a.left), metric));
  m_fields[3]->SetValue(TwipsToUnit(Hold(int64_t{a.bottom} - a.top), metric));
  // Right and bottom are only shown, formatted with the same decimals as the fields.
  auto shown = [&](int twips) { return Wx(FormatC("%.*f", m_decimals, TwipsToUnit(twips, metric))); };
  m_statics[0]->SetLabel(shown(a.right));
  m_statics[1]->SetLabel(shown(a.bottom));
  if (m_calc.HasPaper()) {
    m_statics[2]->SetLabel(shown(m_calc.PaperWidth()));
    m_statics[3]->SetLabel(shown(m_calc.PaperHeight()));
  } else {
    m_statics[2]->SetLabel(wxString());
    m_statics[3]->SetLabel(wxString());
  }
  UpdatePicture();
  return true;
}

bool CPageSetDlg::TransferDataFromWindow() {
  // A click on OK takes the focus from the field it was typed in: that
  // field is saved as leaving it saves, before the rest.
  SaveLeftField();
  // SaveFields gives the first field whose text does not evaluate, or null.
  CEvalEdit* bad = SaveFields();
  if (bad == nullptr) return true;
  // OK and Preview do not pass over a field that holds no number.
  AfxMessageBox(LoadString(IDS_FW_PARSE_REAL), MB_OK | MB_ICONWARNING);
  bad->SetFocus();
  bad->SelectAll();
  return false;
}

CEvalEdit* CPageSetDlg::SaveFields() {
  // Without a paper nothing can be kept on it: the area stays as it is.
  if (!m_calc.HasPaper()) return nullptr;
  CEvalEdit* bad = nullptr;
  // The current area is the starting point, in 64-bit so that left plus width cannot overflow
  // before Hold.
  int64_t left = printArea.left, top = printArea.top;
  int64_t width = int64_t{printArea.right} - printArea.left, height = int64_t{printArea.bottom} - printArea.top;
  // A field left as it was shown keeps its exact twips; a size must be
  // positive, since nothing else keeps a ratio.
  auto typed = [&](int index, int64_t& value, bool positive) {
    CEvalEdit* f = m_fields[static_cast<size_t>(index)];
    if (f->IsUnchanged()) return;
    // A text that does not evaluate marks its field. Only the first such field is kept, and the
    // old value stays.
    if (!EvaluateExpression(Std(f->GetValue()).c_str()).ok) {
      if (bad == nullptr) bad = f;
      return;
    }
    double v = 0;
    int twips = 0;
    // A value that evaluates but cannot be converted to twips, or a size of 0 or less, is dropped
    // and the old value kept without a message.
    if (f->Evaluate(&v) && UnitToTwips(v, metric, twips) && (!positive || twips > 0)) value = twips;
  };
  typed(0, left, false);
  typed(1, top, false);
  typed(2, width, true);
  typed(3, height, true);
  // The rectangle is rebuilt from the edge and size and clamped to the paper. The clamp mode says
  // which side follows when it has to shrink.
  printArea = m_calc.ClampArea(RECT32{Hold(left), Hold(top), Hold(left + width), Hold(top + height)}, m_clampMode);
  UpdatePicture();
  return bad;
}

void CPageSetDlg::OnFieldKillFocus(wxFocusEvent& event) {
  // Skip lets the field handle its own loss of focus.
  event.Skip();
  m_pendingField = event.GetId();
  // After the focus has moved; OK and Preview save it first themselves.
  CallAfter([this] {
    if (IsShown()) SaveLeftField();
  });
}

void CPageSetDlg::SaveLeftField() {
  // Cleared before saving, so OK calling this again right after a deferred save does nothing.
  if (m_pendingField == 0) return;
  const int id = m_pendingField;
  m_pendingField = 0;
  // The field left leads: the other side follows the ratio.
  m_clampMode = id == IDC_PAGE_LEFT || id == IDC_PAGE_WIDTH ? CLAMP_WIDTH : CLAMP_HEIGHT;
  // A field that holds no number keeps what was typed, for OK to tell.
  std::array<wxString, 4> typed;
  // TransferDataToWindow rewrites all four fields, so the typed texts are kept to restore those
  // that do not evaluate.
  for (size_t i = 0; i < m_fields.size(); ++i) typed[i] = m_fields[i]->GetValue();
  SaveFields();
  TransferDataToWindow();
  for (size_t i = 0; i < m_fields.size(); ++i)
    if (!EvaluateExpression(Std(typed[i]).c_str()).ok) m_fields[i]->ChangeValue(typed[i]);
  // The mode only applies to this save, so later saves clamp without a leading side.
  m_clampMode = CLAMP_NONE;
}

void CPageSetDlg::OnPrinterSetup(wxCommandEvent&) {
  // A pending field is stored against the old paper before the paper can change.
  SaveLeftField();
  // If the printer setup is cancelled, nothing else changes.
  if (!CAppPrinter::Get().Setup(this)) return;
  ReadPaper();
  m_clampMode = CLAMP_NONE;
  // The area is clamped to the new paper with no leading side and shown again.
  SaveFields();
  TransferDataToWindow();
}

void CPageSetDlg::OnPreview(wxCommandEvent&) {
  // Ends with its own code so the caller can tell Preview from OK, after the same checks OK makes.
  if (!Validate() || !TransferDataFromWindow()) return;
  EndModal(PAGESETUP_PREVIEW);
}

// ---------------------------------------------------------------------------
// The picture

void CPageSetDlg::UpdatePicture() {
  // Null while the constructor has not yet made the picture. No erase, since OnPaint fills every
  // pixel.
  if (m_picture != nullptr) m_picture->Refresh(false);
}

wxString CPageSetDlg::TipAt(const wxPoint& point) const {
  const int hit = m_calc.HitTest(printArea, POINT32{point.x, point.y});
  if (hit == DRAG_MOVE) return WxString(IDS_TIP_MOVE_AREA);
  if (hit != DRAG_NONE) return WxString(IDS_TIP_RESIZE_AREA);
  return wxString();
}

void CPageSetDlg::OnPaint(wxPaintEvent&) {
  wxBufferedPaintDC dc(m_picture);
  const wxSize size = m_picture->GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  // The whole panel is filled first, including the shadow strip.
  dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
  if (!m_calc.HasPaper()) {
    // Nothing to place the area on.
    const wxString text = WxString(IDS_NO_PRINTER);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    const wxSize extent = dc.GetTextExtent(text);
    // Centred, but held at 0 when the text is wider or taller than the panel.
    dc.DrawText(text, std::max(0, (size.GetWidth() - extent.GetWidth()) / 2),
                std::max(0, (size.GetHeight() - extent.GetHeight()) / 2));
    return;
  }
  dc.SetBrush(wxBrush(wxColour(128, 128, 128)));
  dc.DrawRectangle(ToWx(m_calc.Shadow()));
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(ToWx(m_calc.Picture()));
  const RECT32 a = m_calc.AreaPicture(printArea);
  dc.SetBrush(wxBrush(wxColour(192, 192, 192)));
  dc.DrawRectangle(ToWx(a));
  // The cross ends at right - 1 and bottom - 1 because the rectangle's right and bottom are
  // exclusive.
  dc.DrawLine(a.left, a.top, a.right - 1, a.bottom - 1);
  dc.DrawLine(a.right - 1, a.top, a.left, a.bottom - 1);
  dc.SetBrush(*wxBLACK_BRUSH);
  // A black handle at each corner, where HitTest offers a resize.
  for (int corner : {DRAG_TOP_LEFT, DRAG_TOP_RIGHT, DRAG_BOTTOM_LEFT, DRAG_BOTTOM_RIGHT})
    dc.DrawRectangle(ToWx(m_calc.Handle(printArea, corner)));
}

wxPoint CPageSetDlg::ConfinePoint(const wxPoint& p) const {
  // The mouse is held to the paper (moving) or to the paper and the
  // handles' reach (resizing).
  RECT32 r = m_calc.Picture();
  // Resizing may go 5 pixels past the paper on each side. With the paper at {0, 0, 200, 260}, x is
  // held to -5 to 204.
  if (m_dragMode != DRAG_MOVE) r = RECT32{r.left - 5, r.top - 5, r.right + 5, r.bottom + 5};
  // The max keeps the upper bound at or above the lower one, as std::clamp needs, even for an
  // empty rectangle.
  return wxPoint(std::clamp(p.x, r.left, std::max(r.left, r.right - 1)),
                 std::clamp(p.y, r.top, std::max(r.top, r.bottom - 1)));
}

void CPageSetDlg::OnMouse(wxMouseEvent& event) {
  const wxEventType t = event.GetEventType();
  const wxPoint p = event.GetPosition();
  if (t == wxEVT_LEFT_DOWN) {
    // A press that hits neither the area nor a handle starts no drag.
    m_dragMode = m_calc.HitTest(printArea, POINT32{p.x, p.y});
    if (m_dragMode == DRAG_NONE) return;
    // The capture keeps the drag's moves and release coming while the mouse is outside the panel.
    if (!m_picture->HasCapture()) m_picture->CaptureMouse();
    m_lastMouse = ConfinePoint(p);
    return;
  }
  if (t == wxEVT_LEFT_UP) {
    EndDrag();
    return;
  }
  if (m_dragMode != DRAG_NONE && event.LeftIsDown()) {
    const wxPoint q = ConfinePoint(p);
    // The step is taken between confined points, so movement past the limit is lost. The area
    // follows again once the pointer comes back inside.
    printArea = m_calc.Drag(printArea, m_dragMode, q.x - m_lastMouse.x, q.y - m_lastMouse.y);
    m_lastMouse = q;
    // The fields and the picture are refreshed on every step of the drag.
    TransferDataToWindow();
    return;
  }
  // Hovering: the cursor and the tip of what a press would take hold of.
  const int hit = m_calc.HitTest(printArea, POINT32{p.x, p.y});
  const wxStockCursor cursor = hit == DRAG_MOVE                                        ? wxCURSOR_SIZING
                               : hit == DRAG_TOP_LEFT || hit == DRAG_BOTTOM_RIGHT ? wxCURSOR_SIZENWSE
                               : hit == DRAG_TOP_RIGHT || hit == DRAG_BOTTOM_LEFT ? wxCURSOR_SIZENESW
                                                                                  : wxCURSOR_ARROW;
  m_picture->SetCursor(wxCursor(cursor));
  const wxString tip = TipAt(p);
  // The tip is only replaced when it changes, so a steady hover does not reset it.
  if (m_picture->GetToolTipText() != tip) {
    if (tip.empty())
      m_picture->UnsetToolTip();
    else
      m_picture->SetToolTip(tip);
  }
}

void CPageSetDlg::EndDrag() {
  m_dragMode = DRAG_NONE;
  if (m_picture->HasCapture()) m_picture->ReleaseMouse();
}

// The capture is already gone, so only the drag is ended, without a release.
void CPageSetDlg::OnCaptureLost(wxMouseCaptureLostEvent&) { m_dragMode = DRAG_NONE; }
