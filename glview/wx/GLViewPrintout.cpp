#include "glview/wx/GLViewPrintout.h"

#include "glview/wx/GLViewCanvas.h"

#include <wx/app.h>
#include <wx/dc.h>
#include <wx/image.h>

#include <algorithm>
#include <string>

#include "platform/Messages.h"
#include "platform/StringTable.h"

CGLViewPrintout::CGLViewPrintout(C3DGLView* view, const wxString& title) : wxPrintout(title), m_view(view) {
  m_pageDC.SetPrinting(TRUE);
}

void CGLViewPrintout::GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) {
  *minPage = *maxPage = *selFrom = *selTo = 1;
}

void CGLViewPrintout::OnBeginPrinting() {
  wxPrintout::OnBeginPrinting();
  int ppiX = 0, ppiY = 0;
  GetPPIPrinter(&ppiX, &ppiY);
  if (ppiX <= 0 || ppiY <= 0) ppiX = ppiY = 96;
  // A preview shows the page smaller than the printer would print it: it
  // is drawn at the size it is shown, so that its lines stay whole.
  int pageW = 0, pageH = 0, dcW = 0, dcH = 0;
  GetPageSizePixels(&pageW, &pageH);
  if (IsPreview() && GetDC() != nullptr) GetDC()->GetSize(&dcW, &dcH);
  if (pageW > 0 && pageH > 0 && dcW > 0 && dcH > 0 && dcW < pageW) {
    ppiX = std::max(1, static_cast<int>(int64_t{ppiX} * dcW / pageW));
    ppiY = std::max(1, static_cast<int>(int64_t{ppiY} * dcH / pageH));
  }
  // The page in printer pixels, as far as the print area reaches.
  const RECT32& area = m_view != nullptr ? m_view->GetPrintRect() : RECT32{};
  const int w = static_cast<int>(std::max<int64_t>(0, int64_t{area.right} * ppiX / 1440 + 1));
  const int h = static_cast<int>(std::max<int64_t>(0, int64_t{area.bottom} * ppiY / 1440 + 1));
  if (!m_page.Create(w, h, ppiX, ppiY)) m_page.Create(0, 0, ppiX, ppiY);
  m_pageDC.AttachSurface(&m_page);
  if (m_view != nullptr) m_view->OnBeginPrinting(&m_pageDC);
}

void CGLViewPrintout::OnEndPrinting() {
  if (m_view != nullptr) m_view->OnEndPrinting(&m_pageDC);
  wxPrintout::OnEndPrinting();
}

bool CGLViewPrintout::OnPrintPage(int page) {
  wxDC* dc = GetDC();
  if (dc == nullptr || m_view == nullptr || page != 1) return false;
  // The page has at least one pixel: empty, it could not be had.
  if (m_page.IsEmpty()) return Fail();
  m_page.Fill(0xFFFFFF);
  m_view->OnDraw(&m_pageDC);
  if (m_view->HasDrawFailed()) return Fail();
  // Printer pixels onto the device context, whatever its own size (a
  // preview is smaller than the page).
  int pageW = 0, pageH = 0, dcW = 0, dcH = 0;
  GetPageSizePixels(&pageW, &pageH);
  dc->GetSize(&dcW, &dcH);
  int ppiX = 0, ppiY = 0;
  GetPPIPrinter(&ppiX, &ppiY);
  // The picture's pixels are printer pixels scaled by its own resolution.
  const double sx = ppiX > 0 ? static_cast<double>(ppiX) / m_page.GetDpiX() : 1.0;
  const double sy = ppiY > 0 ? static_cast<double>(ppiY) / m_page.GetDpiY() : 1.0;
  if (pageW > 0 && pageH > 0 && dcW > 0 && dcH > 0)
    dc->SetUserScale(sx * dcW / pageW, sy * dcH / pageH);
  dc->DrawBitmap(wxBitmap(GLViewPictureImage(m_page)), 0, 0);
  return true;
}

bool CGLViewPrintout::Fail() {
  // A preview draws its page again on every zoom: one message is enough.
  if (m_failed) return false;
  m_failed = true;
  auto tell = [text = LoadString(IDS_PRINT_NO_MEMORY)] {
    GetMessageSink().Show(text, std::string(), MB_OK | MB_ICONERROR);
  };
  if (wxTheApp != nullptr) {
    wxTheApp->CallAfter(tell);
  } else {
    tell();
  }
  return false;
}
