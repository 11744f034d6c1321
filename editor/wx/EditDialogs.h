#pragma once
// The dialogs of the polygon edits: the reduction target, the options of
// Repolygonize, and the modeless panel of the cut-plane and cut-line tools.

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "DialogSupport.h"
#include "WindowFrame.h"
#include "platform/Types.h"

// "Reduce Polygons": the percentage of facets to keep, by slider, by
// percent or by target count.
class CReducePolygonDlg : public wxDialog {
 public:
  CReducePolygonDlg(int polygonCount, wxWindow* parent);
  // Loading shows percent and target; saving takes the percent (an integer
  // from 1 to 99) and the target (an integer), else the dialog stays open
  // with the framework's message.
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  int GetPolygonCount() const { return m_count; }
  int GetTarget() const { return m_target; }
  wxSlider* GetSlider() const { return m_slider; }
  wxTextCtrl* GetPercentField() const { return m_percentField; }
  wxTextCtrl* GetTargetField() const { return m_targetField; }

  float parameter = 150.0f;  // passed through to the reduction
  int percent = 80;

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnSlider(wxCommandEvent& event);
  void OnPercentKillFocus(wxFocusEvent& event);
  void OnTargetKillFocus(wxFocusEvent& event);
  void ShowPercent();
  void ShowTarget();

  int m_count;
  int m_target;
  wxSlider* m_slider;
  wxTextCtrl* m_percentField;
  wxStaticText* m_countText;
  wxTextCtrl* m_targetField;
};

// "Polygonization Options": solid or not with its orientation, gap size
// and detail. The values are those of the outside library's option record.
class CPt2MeshOptDlg : public wxDialog {
 public:
  explicit CPt2MeshOptDlg(wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  wxCheckBox* GetSolidBox() const { return m_solid; }
  wxSlider* GetGapSlider() const { return m_gap; }
  wxSlider* GetDetailSlider() const { return m_detail; }
  CRadioGroup& GetOrientation() { return m_orientationRadios; }

  BOOL makeSolid = FALSE;
  int orientation = 48;
  int gapSize = 8;
  int detail = 5;

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnSlider(wxCommandEvent& event);
  void OnSolid(wxCommandEvent& event);
  void OnOrientation(wxCommandEvent& event);

  wxCheckBox* m_solid;
  wxStaticBox* m_orientationBox;
  CRadioGroup m_orientationRadios;
  wxSlider* m_gap;
  wxSlider* m_detail;
};

// The modeless panel of the cut-plane ("Cut at plane") and cut-line ("Cut
// Line") tools. Its buttons send their commands to the view that owns it;
// Exit sends the command that ends the tool.
class CSetCutPlaneDlg : public wxDialog {
 public:
  CSetCutPlaneDlg() = default;
  // Creates the panel of the cut plane (`cutPlane`) or of the cut lines at
  // (x, y) on the screen, pulled back inside it, and shows it with Move
  // chosen. FALSE when it cannot be made.
  BOOL Create(BOOL cutPlane, wxWindow* owner, int x, int y, BOOL fill);

  BOOL IsCutPlanePanel() const { return m_cutPlane; }
  wxToggleButton* GetMoveButton() const { return m_move; }
  wxToggleButton* GetRotateButton() const { return m_rotate; }
  wxCheckBox* GetFillBox() const { return m_fill; }

 private:
  void OnToolButton(wxCommandEvent& event);
  void OnCommandButton(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void Post(UINT command);

  wxWindow* m_owner = nullptr;
  BOOL m_cutPlane = FALSE;
  wxToggleButton* m_move = nullptr;
  wxToggleButton* m_rotate = nullptr;
  wxCheckBox* m_fill = nullptr;
  CWindowFrame m_frame{this};
};
