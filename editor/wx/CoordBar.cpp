/*
 * Builds and updates the coordinates window as a four-column grid: a header row, then rows for the
 * first, second and current points and their difference, each with x, y and z fields, and a last
 * row with the length and the unit. Fields are kept in a map by control id, and every setter
 * stores its point and relabels that row's three fields. Setting the second point or the unit also
 * recomputes the difference and length. Closing posts the coordinates-mode command to the owner,
 * then destroys the window.
 */
#include "CoordBar.h"

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "WxSupport.h"
#include "editor/core/BarTexts.h"
#include "editor/res/Resources.h"

CDispCoordDlgBar::CDispCoordDlgBar(wxWindow* owner, int x, int y, int metric)
    : wxDialog(owner, wxID_ANY, Wx(EditorRes::DialogTitle(IDD_COORDINATES)), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT),
      m_owner(owner),
      m_metric(metric) {
  // Four columns: a row label, then x, y and z.
  auto* grid = new wxFlexGridSizer(4, wxSize(8, 4));
  auto label = [&](const wxString& text) { grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL); };
  auto field = [&](int id) {
    auto* t = new wxStaticText(this, id, "", wxDefaultPosition, wxSize(FromDIP(80), -1), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    m_fields[id] = t;
    grid->Add(t, 0, wxEXPAND);
  };
  // Empty top-left cell above the row labels, so the x, y and z headings sit over their columns.
  label("");
  for (UINT l : {UINT(IDC_LABEL_FIRST), UINT(IDC_LABEL_FIRST + 1), UINT(IDC_LABEL_FIRST + 2)})
    label(Wx(EditorRes::DialogItemText(IDD_COORDINATES, l)));
  const int rows[4][3] = {{IDC_COORD1_X, IDC_COORD1_Y, IDC_COORD1_Z},
                          {IDC_COORD2_X, IDC_COORD2_Y, IDC_COORD2_Z},
                          {IDC_CURRENT_X, IDC_CURRENT_Y, IDC_CURRENT_Z},
                          {IDC_DIFF_X, IDC_DIFF_Y, IDC_DIFF_Z}};
  for (const auto& row : rows) {
    label(Wx(EditorRes::DialogLabelFor(IDD_COORDINATES, static_cast<UINT>(row[0]))));
    for (int id : row) field(id);
  }
  // The last row holds only three cells: its label, the length, and the unit beside it.
  label(Wx(EditorRes::DialogLabelFor(IDD_COORDINATES, IDC_COORD_LENGTH)));
  field(IDC_COORD_LENGTH);
  field(IDC_UNIT);
  // The unit reads as text beside the length, so it is left-aligned unlike the right-aligned
  // numbers.
  m_fields[IDC_UNIT]->SetWindowStyle(wxALIGN_LEFT);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(grid, 0, wxALL, 8);
  SetSizerAndFit(outer);
  // No point is set yet, so this only fills in the unit label.
  SetUnit(metric);
  Bind(wxEVT_CLOSE_WINDOW, &CDispCoordDlgBar::OnClose, this);
  // Inside the screen, flush with its edge when asked to stick out, frame
  // and all (matched again once the window manager has framed it).
  m_frame.PlaceWithin(wxPoint(x, y), wxDisplay(0u).GetGeometry());
  Show();
}

// The y and z fields are taken as the two ids after the x id.
void CDispCoordDlgBar::ShowPoint(const std::optional<TVECTOR>& p, int idX) {
  // An unset point leaves its fields as they are, empty from construction.
  if (!p) return;
  m_fields[idX]->SetLabel(Wx(CoordText(p->x, m_metric, m_divisor)));
  m_fields[idX + 1]->SetLabel(Wx(CoordText(p->y, m_metric, m_divisor)));
  m_fields[idX + 2]->SetLabel(Wx(CoordText(p->z, m_metric, m_divisor)));
}

void CDispCoordDlgBar::ShowDistance() {
  // The difference and length need both picked points.
  if (!m_point1 || !m_point2) return;
  const tagCOORD_DISTANCE d = CoordDistance(*m_point1, *m_point2);
  ShowPoint(d.diff, IDC_DIFF_X);
  m_fields[IDC_COORD_LENGTH]->SetLabel(Wx(CoordText(d.length, m_metric, m_divisor)));
}

void CDispCoordDlgBar::SetCurrentPoint(const TVECTOR& p) {
  m_current = p;
  ShowPoint(m_current, IDC_CURRENT_X);
}

void CDispCoordDlgBar::SetPoint1(const TVECTOR& p) {
  m_point1 = p;
  ShowPoint(m_point1, IDC_COORD1_X);
}

void CDispCoordDlgBar::SetPoint2(const TVECTOR& p) {
  m_point2 = p;
  ShowPoint(m_point2, IDC_COORD2_X);
  ShowDistance();
}

void CDispCoordDlgBar::SetUnit(int metric) {
  m_metric = metric;
  ShowPoint(m_current, IDC_CURRENT_X);
  ShowPoint(m_point1, IDC_COORD1_X);
  ShowPoint(m_point2, IDC_COORD2_X);
  ShowDistance();
  m_fields[IDC_UNIT]->SetLabel(Wx(UnitText(metric)));
}

wxString CDispCoordDlgBar::GetField(int id) const {
  auto it = m_fields.find(id);
  // An id without a field gives an empty string.
  return it == m_fields.end() ? wxString() : it->second->GetLabel();
}

void CDispCoordDlgBar::OnClose(wxCloseEvent&) {
  // The view leaves the coordinates mode; the window then goes.
  if (m_owner != nullptr) {
    wxCommandEvent cmd(wxEVT_MENU, WxId(ID_MODE_COORDINATES));
    wxPostEvent(m_owner, cmd);
  }
  Destroy();
}
