#pragma once
// The toolkit's printout of a 3D view: one page, drawn by the view's
// printing hooks with the software engine at the printer's resolution into
// the view's print area, then handed to the printer's (or the preview's)
// device context. A page that cannot be drawn for lack of memory is not
// handed on; the user is told once per printout, after the framework's
// printing or painting of the page is over.

#include <wx/print.h>

#include "glview/3DGLView.h"

class CGLViewPrintout : public wxPrintout {
 public:
  CGLViewPrintout(C3DGLView* view, const wxString& title = wxT("Zelvane"));

  void OnBeginPrinting() override;
  void OnEndPrinting() override;
  bool OnPrintPage(int page) override;
  bool HasPage(int page) override { return page == 1; }
  void GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) override;

  // The last page as drawn, in printer pixels.
  const CRasterSurface& GetPage() const { return m_page; }
  // A page could not be drawn.
  bool HasFailed() const { return m_failed; }

 private:
  // Tells the user (once) that the page could not be printed; false.
  bool Fail();

  C3DGLView* m_view;
  CRasterSurface m_page;
  CDC m_pageDC;
  bool m_failed = false;
};
