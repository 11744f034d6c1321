#pragma once
// A number field that accepts arithmetic: the text is evaluated as an
// expression ("=2*(3+4)" is 14), checked against an optional range and
// shown back with a fixed number of decimals.

#include <wx/textctrl.h>

#include <optional>
#include <string>

#include "platform/Types.h"

class CEvalEdit : public wxTextCtrl {
 public:
  CEvalEdit(wxWindow* parent, int id);

  // Evaluates the text. On success the value is checked against the range,
  // stored in `result` and shown again; FALSE, with result and text left
  // as they were, for a text that is no expression or a value out of range
  // (the range message is shown) or too large to hold (a message too).
  BOOL Evaluate(double* result);
  // Shows `value` with the field's decimals (never "-0.0").
  void SetValue(double value);
  using wxTextCtrl::SetValue;
  // TRUE without a range; else shows the range message for a value
  // outside it and gives FALSE.
  BOOL CheckRange(double value);
  void SetRange(double minimum, double maximum);
  void SetDecimals(int decimals) { m_decimals = decimals; }
  int GetDecimals() const { return m_decimals; }
  // TRUE while the text is the one SetValue showed: the field then stands
  // for the exact value it was given, not for its rounded text.
  BOOL IsUnchanged() const { return GetValue() == m_shown; }
  // Why the last evaluation failed ("" when it succeeded).
  const std::string& GetErrorText() const { return m_error; }

 private:
  void OnSetFocus(wxFocusEvent& event);

  std::string m_error;
  wxString m_shown;
  int m_decimals = 0;
  std::optional<double> m_min, m_max;
};
