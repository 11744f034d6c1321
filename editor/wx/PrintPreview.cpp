/*
 * Opens a print preview frame for the view and changes its control bar: the page buttons are left
 * out, and a Page Setup button is added. That button closes the preview and asks the main window
 * to open the page setup. The two printouts handed to wxPrintPreview both draw the same view, one
 * for the preview and one for printing.
 */
#include "PrintPreview.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "WxSupport.h"
#include "ZelvaneView.h"
#include "editor/res/ResourceIds.h"
#include "glview/wx/GLViewPrintout.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

CMyPreviewView::CMyPreviewView(wxPrintPreview* preview, wxWindow* parent)
    : wxPreviewFrame(preview, parent, WxString(AFX_IDS_APP_TITLE), wxDefaultPosition, wxSize(900, 700)) {}

void CMyPreviewView::CreateControlBar() {
  // Print, zoom and Close; the page buttons make no sense for one page.
  m_controlBar = new wxPreviewControlBar(m_printPreview, wxPREVIEW_PRINT | wxPREVIEW_ZOOM, this);
  m_controlBar->CreateButtons();
  // The button is inserted at position 1 of the bar's sizer, just after the first button that
  // CreateButtons made.
  auto* setup = new wxButton(m_controlBar, WxId(ID_FILE_PAGE_SETUP), WxString(IDS_PAGE_SETUP_BUTTON));
  if (wxSizer* sizer = m_controlBar->GetSizer()) {
    sizer->Insert(1, setup, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Layout();
  }
  setup->Bind(wxEVT_BUTTON, &CMyPreviewView::OnPageSetup, this);
}

void CMyPreviewView::OnPageSetup(wxCommandEvent&) {
  // The preview goes first, then the main window opens the page setup.
  wxWindow* parent = GetParent();
  Close(true);
  if (parent != nullptr) {
    wxCommandEvent cmd(wxEVT_MENU, WxId(ID_FILE_PAGE_SETUP));
    // Posting, not sending, lets the page setup run after this handler and the closing have
    // returned.
    wxPostEvent(parent, cmd);
  }
}

bool ShowPrintPreview(CZelvaneView* view, wxWindow* parent) {
  // wxPrintPreview owns both printouts: the first is drawn in the preview and the second is used
  // when Print is pressed.
  auto* preview = new wxPrintPreview(new CGLViewPrintout(view, WxString(AFX_IDS_APP_TITLE)),
                                     new CGLViewPrintout(view, WxString(AFX_IDS_APP_TITLE)));
  if (!preview->IsOk()) {
    delete preview;
    AfxMessageBox(LoadString(AFX_IDP_COMMAND_FAILURE));
    return false;
  }
  // The frame takes ownership of the preview, and Initialize must run before Show.
  auto* frame = new CMyPreviewView(preview, parent);
  frame->Centre();
  frame->Initialize();
  frame->Show();
  return true;
}
