#pragma once
// The dialogs asked before curved surfaces go to IGES and before cut lines
// are written, and the six option dialogs of the file formats.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <vector>

#include "DialogSupport.h"
#include "editor/core/DialogRules.h"
#include "platform/Types.h"

// What the curved-surface dialog asks of the view that opened it.
class ICurvedSurfaceOwner {
 public:
  virtual ~ICurvedSurfaceOwner() = default;
  // Shows the surfaces of the picked patches at this shape value.
  virtual void PreviewCurvedSurfaces(int shape) = 0;
  // Control points and the bytes the surfaces need for the export and for
  // the preview at this shape value.
  virtual void GetCurvedSurfaceInfo(int shape, int& controlPoints, int64_t& exportBytes, int64_t& previewBytes) = 0;
};

// "Curved Surface": the shape value (divisions per patch) by slider, with
// a preview and an information area that folds away.
class CCurvedSurfDlg : public wxDialog {
 public:
  CCurvedSurfDlg(int shape, ICurvedSurfaceOwner* owner, wxWindow* parent);
  bool TransferDataToWindow() override { return true; }
  bool TransferDataFromWindow() override { return true; }

  int GetShape() const { return m_shape; }
  bool IsInformationShown() const { return m_infoShown; }
  wxSlider* GetSlider() const { return m_slider; }
  wxButton* GetInfoButton() const { return m_infoButton; }
  wxString GetInfoText(UINT control) const;

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnSlider(wxCommandEvent& event);
  void OnPreview(wxCommandEvent& event);
  void OnInfoButton(wxCommandEvent& event);
  void Fold(bool fold);
  void UpdateInformation();

  wxSize m_fullSize;
  bool m_infoShown = false;
  wxSlider* m_slider;
  ICurvedSurfaceOwner* m_owner;
  int m_shape;
  wxButton* m_infoButton;
  wxStaticLine* m_line;
  wxSizer* m_infoArea;
  wxStaticText* m_points;
  wxStaticText* m_exportKB;
  wxStaticText* m_previewKB;
};

// "Cut Line Output Settings": 2D or 3D polyline DXF, or point text with
// its separator.
class CContourOptionDlg : public wxDialog {
 public:
  explicit CContourOptionDlg(wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  CRadioGroup& GetTypeRadios() { return m_type; }
  CRadioGroup& GetSeparatorRadios() { return m_separator; }

  int contourFileType = 0;  // 0 2D DXF, 1 3D DXF, 2 point text
  int separator = 0;        // 0 comma, 1 space, 2 tab

 private:
  void OnType(wxCommandEvent& event);
  void EnableSeparator();

  CRadioGroup m_type;
  CRadioGroup m_separator;
  wxStaticBox* m_separatorBox = nullptr;
};

// "Tolvarex File": the scanner data options.
class CQmxOptionDlg : public wxDialog {
 public:
  explicit CQmxOptionDlg(wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  BOOL triangulate = FALSE;
  BOOL excludeEmpty = FALSE;

 private:
  wxCheckBox* m_triangulate;
  wxCheckBox* m_excludeEmpty;
};

// "Tolvarex Project File": the scan data or the embedded mesh.
class CQmjOptionDlg : public wxDialog {
 public:
  explicit CQmjOptionDlg(wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  CRadioGroup& GetChoiceRadios() { return m_choice; }
  wxCheckBox* GetExcludeBox() const { return m_excludeEmpty; }
  wxCheckBox* GetTriangulateBox() const { return m_triangulate; }

  int choice = -1;  // 0 scan data, 1 polygon mesh
  BOOL excludeEmpty = FALSE;
  BOOL triangulate = FALSE;
  BOOL meshAvailable = TRUE;

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnChoice(wxCommandEvent& event);
  void EnableChecks();

  CRadioGroup m_choice;
  wxCheckBox* m_excludeEmpty;
  wxCheckBox* m_triangulate;
};

// "Separator": the separator of point-cloud text.
class CPGOptionDlg : public wxDialog {
 public:
  explicit CPGOptionDlg(wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override { return true; }
  CRadioGroup& GetRadios() { return m_radios; }
  int separator = 0;

 private:
  CRadioGroup m_radios;
};

// "File Format": text or binary STL.
class CStlOptionDlg : public wxDialog {
 public:
  explicit CStlOptionDlg(wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override { return true; }
  CRadioGroup& GetRadios() { return m_radios; }
  int stlType = 0;

 private:
  CRadioGroup m_radios;
};

// "XVL Property" of the export: curved surfaces, reduction and its percent.
class CXVLExpOptDlg : public wxDialog {
 public:
  explicit CXVLExpOptDlg(wxWindow* parent);
  bool TransferDataToWindow() override;
  // The percent must be an integer from 1 to 100, also while the field is
  // greyed out; else the dialog stays open with the range message.
  bool TransferDataFromWindow() override;
  wxCheckBox* GetReduceBox() const { return m_reduce; }
  wxTextCtrl* GetPercentField() const { return m_percent; }

  BOOL curved = FALSE;
  BOOL reduce = FALSE;
  int percent = 0;

 private:
  void OnInitDialog(wxInitDialogEvent& event);

  wxCheckBox* m_curved;
  wxCheckBox* m_reduce;
  wxTextCtrl* m_percent;
};

// "XVL Property" of the import: division, tessellation and tolerance
// chosen from lists; a value that is not in a list stays as it is unless
// the user picks an item.
class CXVLImpOptDlg : public wxDialog {
 public:
  explicit CXVLImpOptDlg(wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override { return true; }
  wxChoice* GetList(UINT control) const;

  int divide = 0;
  int tessellate = 0;
  double tolerance = 0;

 private:
  void OnSelect(wxCommandEvent& event);

  std::vector<tagOPTION_ITEM> m_divideItems, m_tessellateItems, m_toleranceItems;
  wxChoice* m_divide;
  wxChoice* m_tessellate;
  wxChoice* m_tolerance;
};
