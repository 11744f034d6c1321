#include "DialogSupport.h"

#include <wx/button.h>
#include <wx/image.h>

#include "WxSupport.h"
#include "editor/core/BarTexts.h"
#include "editor/res/Resources.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

wxString DlgText(UINT dialog, UINT item) { return Wx(EditorRes::DialogItemText(dialog, item)); }

wxString DlgLabel(UINT dialog, UINT control) { return Wx(EditorRes::DialogLabelFor(dialog, control)); }

wxString UnitCaption(UINT dialog, UINT item, BOOL metric) {
  std::string text = EditorRes::DialogItemText(dialog, item);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, UnitText(metric ? 1 : 0));
  return Wx(text);
}

wxSizer* OkCancelRow(wxDialog* dialog, UINT templateId) {
  auto* row = new wxStdDialogButtonSizer;
  auto* ok = new wxButton(dialog, wxID_OK, DlgText(templateId, 1));
  ok->SetDefault();
  row->AddButton(ok);
  row->AddButton(new wxButton(dialog, wxID_CANCEL, DlgText(templateId, 2)));
  row->Realize();
  return row;
}

wxSizer* WithOkCancel(wxSizer* body, wxDialog* dialog, UINT templateId) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(body, 1, wxEXPAND | wxALL, 10);
  outer->Add(OkCancelRow(dialog, templateId), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  return outer;
}

void CRadioGroup::Create(wxWindow* parent, UINT templateId, const std::vector<UINT>& ids) {
  for (size_t i = 0; i < ids.size(); ++i)
    m_buttons.push_back(new wxRadioButton(parent, static_cast<int>(ids[i]), DlgText(templateId, ids[i]),
                                          wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0));
  m_none = new wxRadioButton(parent, wxID_ANY, wxString());
  m_none->Hide();
}

void CRadioGroup::SetChecked(int index) {
  if (index >= 0 && static_cast<size_t>(index) < m_buttons.size())
    m_buttons[static_cast<size_t>(index)]->SetValue(true);
  else
    m_none->SetValue(true);
}

int CRadioGroup::GetChecked() const {
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i]->GetValue()) return static_cast<int>(i);
  return -1;
}

void CRadioGroup::Enable(bool enable) {
  for (wxRadioButton* b : m_buttons) b->Enable(enable);
}

wxBitmap ResourceStripImage(UINT bitmapId) {
  const EditorRes::BitmapRes* res = EditorRes::FindBitmap(bitmapId);
  if (res == nullptr) return wxBitmap();
  wxImage strip;
  const wxString path = Wx(EditorRes::BitmapPath(bitmapId));
  if (!wxFileExists(path) || !strip.LoadFile(path, wxBITMAP_TYPE_PNG)) return wxBitmap();
  const int w = std::min(res->imageWidth, strip.GetWidth());
  return wxBitmap(strip.GetSubImage(wxRect(0, 0, w, strip.GetHeight())));
}

std::unique_ptr<wxMessageDialog> CreateMessageDialog(wxWindow* parent, const std::string& text,
                                                     const std::string& title, UINT type) {
  long style = wxCENTRE;
  switch (type & 0xF) {
    case MB_OKCANCEL: style |= wxOK | wxCANCEL; break;
    case MB_YESNOCANCEL: style |= wxYES_NO | wxCANCEL; break;
    case MB_YESNO: style |= wxYES_NO; break;
    default: style |= wxOK; break;
  }
  switch (type & 0xF0) {
    case MB_ICONERROR: style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONWARNING: style |= wxICON_WARNING; break;
    default: style |= wxICON_INFORMATION; break;
  }
  auto box = std::make_unique<wxMessageDialog>(parent, Wx(text),
                                               Wx(title.empty() ? LoadString(AFX_IDS_APP_TITLE) : title), style);
  const wxString ok = WxString(IDS_FW_OK), yes = WxString(IDS_FW_YES), no = WxString(IDS_FW_NO),
                 cancel = WxString(IDS_CANCEL);
  switch (type & 0xF) {
    case MB_OKCANCEL: box->SetOKCancelLabels(ok, cancel); break;
    case MB_YESNOCANCEL: box->SetYesNoCancelLabels(yes, no, cancel); break;
    case MB_YESNO: box->SetYesNoLabels(yes, no); break;
    default: box->SetOKLabel(ok); break;
  }
  return box;
}
