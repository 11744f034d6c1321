#pragma once
// Printing the viewports: a printout that draws one page with the software
// engine, and the print preview, whose bar offers Print, Page Setup, the
// zoom and Close.

#include <wx/print.h>

class CZelvaneView;

class CViewPrintout : public wxPrintout {
 public:
  explicit CViewPrintout(CZelvaneView* view);
  bool OnPrintPage(int page) override;
  bool HasPage(int page) override { return page == 1; }
  void GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) override;

 private:
  CZelvaneView* m_view;
};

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
