#pragma once
// The value-entry dialogs of the edit commands. The three-value dialogs
// (move object, move area, rotate, enlarge/reduce) share CInput3DValDlg:
// X, Y and Z fields that take expressions, one range and one number of
// decimals for all three. CInputValDlg asks for one plain number.
//
// The dialogs edit their own members only: the caller fills them before
// ShowModal and reads them after OK.

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <array>
#include <optional>
#include <string>

#include "EvalEdit.h"
#include "base/Geometry.h"

struct tagINPUT3DVAL_PARAM {
  tagTVECTOR<double> value;
  int decimals = 0;
  double minValue = 0, maxValue = 0;
};

struct tagSCALEOBJ_PARAM : tagINPUT3DVAL_PARAM {
  int keepRatio = 1;
};

struct tagTRANSAREA_PARAM : tagINPUT3DVAL_PARAM {
  int metric = 1;
};

struct tagTRANSOBJ_PARAM : tagINPUT3DVAL_PARAM {
  int absolute = 1;
  int metric = 1;
};

// The largest float, the range of the fields that take any length.
constexpr double kLargestFloat = 3.4028234663852886e38;

class CInput3DValDlg : public wxDialog {
 public:
  CInput3DValDlg(UINT templateId, wxWindow* parent);

  // Copies the values, gives all fields the decimals, keeps the record and
  // sets the range.
  void SetParams(const tagINPUT3DVAL_PARAM& param);
  virtual const tagINPUT3DVAL_PARAM& GetParams() const = 0;
  virtual void StoreParams(const tagINPUT3DVAL_PARAM& param) = 0;
  virtual void SetRange(double minimum, double maximum);

  // Loading shows the values; saving evaluates each field, and a value is
  // replaced only by a field that evaluates. Saving never refuses: OK
  // closes the dialog with the values that evaluated last.
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  const tagTVECTOR<double>& GetValue() const { return m_value; }
  CEvalEdit* GetField(int axis) const { return m_fields[static_cast<size_t>(axis)]; }

 protected:
  // The factor from held values to shown ones (and back): inches for
  // lengths held in millimetres.
  virtual double ShownPerHeld() const { return 1.0; }
  virtual double HeldPerShown() const { return 1.0; }
  // A group box of the template's caption with the three labelled fields.
  wxSizer* CreateFieldGroup(const wxString& caption);
  // Saves the fields now when a field left since the last save.
  void FlushFieldEdit();
  // Save, then load: an expression is replaced by its value and a field
  // that does not evaluate shows its value again.
  void SaveAndReload();

  UINT m_templateId;
  tagTVECTOR<double> m_value;
  std::optional<double> m_min, m_max;
  std::array<CEvalEdit*, 3> m_fields{};
  wxStaticBoxSizer* m_group = nullptr;
  void OnFieldKillFocus(wxFocusEvent& event);

 private:
  bool m_savePending = false;
};

// "Move Object": the object's centre as a point, or a movement.
class CTransObjDlg : public CInput3DValDlg {
 public:
  explicit CTransObjDlg(wxWindow* parent);
  const tagINPUT3DVAL_PARAM& GetParams() const override { return m_param; }
  void StoreParams(const tagINPUT3DVAL_PARAM& param) override;
  void SetTransParams(const tagTRANSOBJ_PARAM& param);
  // After OK: whether the values are a point (1) or a movement (0).
  int GetAbsolute() const { return m_param.absolute; }

 protected:
  double ShownPerHeld() const override;
  double HeldPerShown() const override;

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnRadio(wxCommandEvent& event);

  tagTRANSOBJ_PARAM m_param;
  wxRadioButton* m_absolute;
  wxRadioButton* m_relative;
};

// "Move selected area": a movement.
class CTransAreaDlg : public CInput3DValDlg {
 public:
  explicit CTransAreaDlg(wxWindow* parent);
  const tagINPUT3DVAL_PARAM& GetParams() const override { return m_param; }
  void StoreParams(const tagINPUT3DVAL_PARAM& param) override;
  void SetMetric(int metric);

 protected:
  double ShownPerHeld() const override;
  double HeldPerShown() const override;

 private:
  tagTRANSAREA_PARAM m_param;
};

// "Object Rotation": three angles in degrees.
class CRotateObjDlg : public CInput3DValDlg {
 public:
  explicit CRotateObjDlg(wxWindow* parent);
  const tagINPUT3DVAL_PARAM& GetParams() const override { return m_param; }
  void StoreParams(const tagINPUT3DVAL_PARAM& param) override;

 private:
  tagINPUT3DVAL_PARAM m_param;
};

// "Enlarge/Reduce Object": three percentages, or one for all three while
// the ratio is kept.
class CScaleObjDlg : public CInput3DValDlg {
 public:
  explicit CScaleObjDlg(wxWindow* parent);
  const tagINPUT3DVAL_PARAM& GetParams() const override { return m_param; }
  void StoreParams(const tagINPUT3DVAL_PARAM& param) override;
  void SetScaleParams(const tagSCALEOBJ_PARAM& param);
  void SetRange(double minimum, double maximum) override;
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  int GetKeepRatio() const { return m_keepRatio; }
  CEvalEdit* GetScaleField() const { return m_scale; }
  wxCheckBox* GetKeepRatioBox() const { return m_keepBox; }

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnKeepRatio(wxCommandEvent& event);
  void EnableFields();

  tagSCALEOBJ_PARAM m_param;
  int m_keepRatio = 1;
  CEvalEdit* m_scale;
  wxCheckBox* m_keepBox;
};

// "Coordinate Entry": one plain number with a prompt and a unit.
class CInputValDlg : public wxDialog {
 public:
  explicit CInputValDlg(wxWindow* parent);
  // Loading shows prompt, unit and value; saving takes only a plain
  // decimal number ("Please enter a number." and the dialog stays open
  // for anything else).
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  // Sized to its texts before it is shown.
  bool Show(bool show = true) override;
  CEvalEdit* GetField() const { return m_field; }

  int decimals = 1;
  std::optional<double> minimum, maximum;
  std::string prompt;
  std::string unit;
  double value = 0;

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void ShowTexts();

  CEvalEdit* m_field;
  wxStaticText* m_prompt;
  wxStaticText* m_unit;
};
