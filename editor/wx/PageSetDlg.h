#pragma once
// "Page Setup": the print area, the rectangle of the page that the
// viewports are printed into, typed in millimetres or inches or dragged on
// a picture of the page. It keeps the view's width-to-height ratio and
// stays on the printable part of the printer's page. Ends with OK, Cancel
// or PAGESETUP_PREVIEW (the print preview is wanted next).

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <array>

#include "EvalEdit.h"
#include "editor/core/PrintArea.h"

constexpr int PAGESETUP_PREVIEW = 3;

class CPageSetDlg : public wxDialog {
 public:
  explicit CPageSetDlg(wxWindow* parent);

  // The caller sets these before ShowModal: the area in twips, the unit
  // (nonzero: millimetres) and the view's client size as the ratio (a side
  // of 0 is refused and the ratio stays as it was).
  RECT32 printArea{};
  BOOL metric = TRUE;
  BOOL SetAspect(int width, int height) { return m_calc.SetAspect(width, height); }

  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  const CPrintAreaCalc& GetCalc() const { return m_calc; }
  CEvalEdit* GetField(UINT control) const;
  wxString GetStaticText(UINT control) const;
  wxPanel* GetPicture() const { return m_picture; }
  int GetDecimals() const { return m_decimals; }
  // The tip the picture shows at a point of the picture.
  wxString TipAt(const wxPoint& point) const;

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnFieldKillFocus(wxFocusEvent& event);
  void OnPrinterSetup(wxCommandEvent& event);
  void OnPreview(wxCommandEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void ReadPaper();
  // Takes every field that evaluates into the area and clamps it; returns
  // the first field whose text is no number (nullptr: none). Without a
  // paper the area stays as it is.
  CEvalEdit* SaveFields();
  // Saves and reloads after a field lost the focus, its side leading.
  void SaveLeftField();
  void SetUnitCaptions();
  void UpdatePicture();
  void EndDrag();
  wxPoint ConfinePoint(const wxPoint& p) const;

  int m_decimals = 1;
  CPrintAreaCalc m_calc;
  int m_clampMode = CLAMP_NONE;
  int m_dragMode = DRAG_NONE;
  wxPoint m_lastMouse;
  std::array<CEvalEdit*, 4> m_fields{};
  std::array<wxStaticText*, 4> m_statics{};  // right, bottom, paper width, paper length
  wxStaticBox* m_positionBox = nullptr;
  wxStaticBox* m_paperBox = nullptr;
  wxPanel* m_picture = nullptr;
  int m_pendingField = 0;  // the field left whose save waits; 0 none
};
