#pragma once
// The print preview of the viewports: its bar offers Print, Page Setup,
// the zoom and Close. The page is the view's print area drawn by the
// software engine (the view's printout).

#include <wx/print.h>

class CZelvaneView;

class CMyPreviewView : public wxPreviewFrame {
 public:
  CMyPreviewView(wxPrintPreview* preview, wxWindow* parent);
  void CreateControlBar() override;

 private:
  void OnPageSetup(wxCommandEvent& event);
};

// Opens the preview of the view's page; FALSE (with "Command failed.")
// when it cannot start.
bool ShowPrintPreview(CZelvaneView* view, wxWindow* parent);
