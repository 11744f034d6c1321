#pragma once
// The Preference dialog (unit and undo limit), the view's Options dialog
// (drawing method and four colours) and the colour button that both use
// to show and choose a colour. The dialogs edit their own members only:
// the caller fills them before the modal run and reads them after OK.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <array>

#include "platform/Types.h"

// A push button showing a colour swatch; a click opens the colour chooser
// with the owner's sixteen custom colours. The owner may set `color`
// directly: the next Refresh shows it.
class CColorButton : public wxButton {
 public:
  CColorButton(wxWindow* parent, int id, COLORREF color, COLORREF* customColors);
  // The chooser; TRUE with the new colour (and custom colours) after OK.
  BOOL ChooseColor();
  void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
  COLORREF color;
  COLORREF* customColors;

 private:
  void UpdateSwatch();
  COLORREF m_swatchColor = 0;  // the colour the swatch shows
};

class CPrefDlg : public wxDialog {
 public:
  explicit CPrefDlg(wxWindow* parent = nullptr);
  bool TransferDataToWindow() override;

  int unit = 1;  // 1 millimetres, 0 inches
  int maxUndoCount = 5;

  wxChoice* GetUnitList() const { return m_unitList; }
  wxTextCtrl* GetUndoField() const { return m_undoField; }

 private:
  void OnUnitChanged(wxCommandEvent& event);
  void OnOK(wxCommandEvent& event);

  wxChoice* m_unitList;
  wxTextCtrl* m_undoField;
};

class CViewOptionDlg : public wxDialog {
 public:
  explicit CViewOptionDlg(wxWindow* parent = nullptr);
  bool TransferDataToWindow() override;

  void SetCustomColors(const COLORREF colors[16]);
  void GetCustomColors(COLORREF colors[16]) const;

  BOOL openGLAvailable = TRUE;
  BOOL direct3DAvailable = TRUE;
  int drawingMethod = 1;
  COLORREF faceColor = 0xFFFFFF;
  COLORREF foreColor = 0xFFFFFF;
  COLORREF backColor = 0xFFFFFF;
  COLORREF backColor1 = 0xFFFFFF;
  COLORREF customColors[16] = {};

  wxChoice* GetMethodList() const { return m_methodList; }
  CColorButton* GetButton(int id) const;

 private:
  void OnMethodChanged(wxCommandEvent& event);
  void OnColorButton(wxCommandEvent& event);
  COLORREF* MemberOf(int id);

  wxChoice* m_methodList;
  std::array<CColorButton*, 4> m_buttons{};
};

// The About box: version, legal notice and, with Pelorix, the kit's notice.
class CAboutDlg : public wxDialog {
 public:
  explicit CAboutDlg(wxWindow* parent);
};
