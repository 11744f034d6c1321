#pragma once
// The toolkit's printout of a 3D view: one page, drawn by the view's
// printing hooks with the software engine at the printer's resolution into
// the view's print area, then handed to the printer's (or the preview's)
// device context.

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

 private:
  C3DGLView* m_view;
  CRasterSurface m_page;
  CDC m_pageDC;
};
