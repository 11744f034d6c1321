#include "EvalEdit.h"

#include "WxSupport.h"
#include "editor/core/EvalExpr.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

CEvalEdit::CEvalEdit(wxWindow* parent, int id) : wxTextCtrl(parent, id) {
  Bind(wxEVT_SET_FOCUS, &CEvalEdit::OnSetFocus, this);
}

BOOL CEvalEdit::Evaluate(double* result) {
  const tagEVAL_RESULT r = EvaluateExpression(Std(GetValue()).c_str());
  m_error = r.error;
  if (!r.ok) {
    // Too large to hold: said, unlike a plain typing error, since the text
    // looks like a number. With a range it is outside it.
    if (r.error == "not a finite number") {
      if (m_min && m_max)
        AfxMessageBox(RangeMessage(*m_min, *m_max), MB_OK | MB_ICONWARNING);
      else
        AfxMessageBox(LoadString(IDS_FW_PARSE_REAL), MB_OK | MB_ICONWARNING);
    }
    return FALSE;
  }
  if (!CheckRange(r.value)) return FALSE;
  *result = r.value;
  SetValue(r.value);
  return TRUE;
}

void CEvalEdit::SetValue(double value) {
  m_shown = Wx(FormatFieldValue(value, m_decimals));
  ChangeValue(m_shown);
}

BOOL CEvalEdit::CheckRange(double value) {
  if (!m_min || !m_max) return TRUE;
  if (value >= *m_min && value <= *m_max) return TRUE;
  AfxMessageBox(RangeMessage(*m_min, *m_max), MB_OK | MB_ICONWARNING);
  return FALSE;
}

void CEvalEdit::SetRange(double minimum, double maximum) {
  m_min = minimum;
  m_max = maximum;
}

void CEvalEdit::OnSetFocus(wxFocusEvent& event) {
  event.Skip();
  // After the toolkit has placed the caret.
  CallAfter([this] {
    SelectAll();
    ShowPosition(0);
  });
}
