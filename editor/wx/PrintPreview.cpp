#include "PrintPreview.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include "WxSupport.h"
#include "ZelvaneView.h"
#include "editor/res/ResourceIds.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

CViewPrintout::CViewPrintout(CZelvaneView* view) : wxPrintout(WxString(AFX_IDS_APP_TITLE)), m_view(view) {}

void CViewPrintout::GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) {
  *minPage = *maxPage = *selFrom = *selTo = 1;
}

bool CViewPrintout::OnPrintPage(int) {
  wxDC* dc = GetDC();
  if (dc == nullptr || m_view == nullptr) return false;
  // The page is drawn at a resolution the page can carry, at most about
  // 150 pixels per inch of paper, and scaled onto the device.
  int pageW = 0, pageH = 0;
  GetPageSizeMM(&pageW, &pageH);
  const int width = std::max(64, std::min(pageW * 150 / 25, 2400));
  const int height = std::max(64, std::min(pageH * 150 / 25, 2400));
  const int margin = width / 20;
  CRasterSurface page(width, height);
  CDC pageDC(&page);
  pageDC.FillSolidRect(0, 0, width, height, 0xFFFFFF);
  const RECT32 area{margin, margin, width - margin - 1, height - margin - 1};
  if (!m_view->DrawPage(&pageDC, area)) return false;
  wxImage image(width, height, false);
  unsigned char* out = image.GetData();
  for (int y = 0; y < height; ++y) {
    const COLORREF* row = page.GetRow(y);
    for (int x = 0; x < width; ++x) {
      *out++ = static_cast<unsigned char>(row[x] & 0xFF);
      *out++ = static_cast<unsigned char>((row[x] >> 8) & 0xFF);
      *out++ = static_cast<unsigned char>((row[x] >> 16) & 0xFF);
    }
  }
  FitThisSizeToPage(wxSize(width, height));
  dc->DrawBitmap(wxBitmap(image), 0, 0);
  return true;
}

CMyPreviewView::CMyPreviewView(wxPrintPreview* preview, wxWindow* parent)
    : wxPreviewFrame(preview, parent, WxString(AFX_IDS_APP_TITLE), wxDefaultPosition, wxSize(900, 700)) {}

void CMyPreviewView::CreateControlBar() {
  // Print, zoom and Close; the page buttons make no sense for one page.
  m_controlBar = new wxPreviewControlBar(m_printPreview, wxPREVIEW_PRINT | wxPREVIEW_ZOOM, this);
  m_controlBar->CreateButtons();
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
    wxPostEvent(parent, cmd);
  }
}

bool ShowPrintPreview(CZelvaneView* view, wxWindow* parent) {
  auto* preview = new wxPrintPreview(new CViewPrintout(view), new CViewPrintout(view));
  if (!preview->IsOk()) {
    delete preview;
    AfxMessageBox(LoadString(AFX_IDP_COMMAND_FAILURE));
    return false;
  }
  auto* frame = new CMyPreviewView(preview, parent);
  frame->Centre();
  frame->Initialize();
  frame->Show();
  return true;
}
