/*
 * Builds a one-row bar of three read-only text fields and a unit label, then keeps them current
 * from vectors. The constructor makes each field through Field, labelled with the text the
 * resource gives for that control id. SetInfo writes the formatted texts and the unit, and
 * GetField reads them back by the same control ids.
 */
#include "ShapeInfoBar.h"

#include <wx/sizer.h>

#include "WxSupport.h"
#include "editor/core/BarTexts.h"
#include "editor/res/Resources.h"

namespace {

wxTextCtrl* Field(wxWindow* parent, wxSizer* row, UINT id) {
  const std::string label = EditorRes::DialogLabelFor(IDD_SHAPE_INFO, id);
  row->Add(new wxStaticText(parent, wxID_ANY, Wx(label)), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  auto* t = new wxTextCtrl(parent, static_cast<int>(id), wxString(), wxDefaultPosition,
                           wxSize(parent->FromDIP(170), -1), wxTE_READONLY);
  row->Add(t, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  return t;
}

}  // namespace

CObjInfoDlgBar::CObjInfoDlgBar(wxWindow* parent) : wxPanel(parent, WxId(ID_VIEW_SHAPE_INFO)) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  m_cursor = Field(this, row, IDC_INFO_CURSOR);
  m_centre = Field(this, row, IDC_INFO_CENTER);
  m_size = Field(this, row, IDC_INFO_SIZE);
  // Starts with the unit text for metric = 1 until the first SetInfo passes the metric in force.
  m_unit = new wxStaticText(this, IDC_UNIT, Wx(UnitText(1)));
  row->Add(m_unit, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(row, 0, wxEXPAND | wxTOP | wxBOTTOM, 3);
  SetSizerAndFit(outer);
}

void CObjInfoDlgBar::SetInfo(const TVECTOR* cursor, const TVECTOR* centre, const TVECTOR* size, int metric) {
  auto set = [](wxTextCtrl* t, const std::string& s) {
    // Compared first so an unchanged field is not rewritten; ChangeValue, unlike SetValue, sends
    // no text-change event.
    if (t->GetValue() != Wx(s)) t->ChangeValue(Wx(s));
  };
  set(m_cursor, ShapeInfoText(cursor, metric));
  set(m_centre, ShapeInfoText(centre, metric));
  set(m_size, ShapeInfoText(size, metric));
  m_unit->SetLabel(Wx(UnitText(metric)));
}

wxString CObjInfoDlgBar::GetField(int id) const {
  if (id == IDC_INFO_CURSOR) return m_cursor->GetValue();
  if (id == IDC_INFO_CENTER) return m_centre->GetValue();
  if (id == IDC_INFO_SIZE) return m_size->GetValue();
  if (id == IDC_UNIT) return m_unit->GetLabel();
  return wxString();
}
