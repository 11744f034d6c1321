/*
 * Finds the printable size of the page in twips, either from the print system's default
 * destination or from the toolkit's page setup dialog. One shared CAppPrinter looks up the default
 * once, on the first GetPaperSize, and caches the answer. Setup replaces both the cached paper and
 * the print data that prefill its next run. Test hooks can replace either source.
 */
#include "Printer.h"

#include <cups/cups.h>
#include <wx/printdlg.h>

#include "editor/core/PrintArea.h"

namespace {

// Hundredths of millimetres in twips.
int HmmToTwips(int hmm) { return static_cast<int>(MulDiv64(hmm, 1440, 2540)); }
// Returns 0 when UnitToTwips refuses the value. A zero side then makes Setup store no paper.
int MmToTwips(double mm) {
  int twips = 0;
  return UnitToTwips(mm, TRUE, twips) ? twips : 0;
}

}  // namespace

CAppPrinter::Paper DefaultPrinterPaper() {
  // With a null name, the print system returns its default destination.
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (dest == nullptr) return std::nullopt;
  CAppPrinter::Paper paper;
  if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    cups_size_t size{};
    // Sizes and margins are in hundredths of a millimetre. Subtracting the margins leaves the
    // printable part: 21000 across (210 mm) becomes 21000 × 1440 / 2540, about 11906 twips.
    if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size)) {
      const int w = HmmToTwips(size.width - size.left - size.right);
      const int h = HmmToTwips(size.length - size.top - size.bottom);
      // A paper with no printable area counts as no printer.
      if (w > 0 && h > 0) paper = std::make_pair(w, h);
    }
    cupsFreeDestInfo(info);
  }
  cupsFreeDests(1, dest);
  return paper;
}

CAppPrinter& CAppPrinter::Get() {
  // A function-local static: one instance, made on first use.
  static CAppPrinter printer;
  return printer;
}

void CAppPrinter::SetDefaultForTesting(std::function<Paper()> lookup) {
  m_lookup = std::move(lookup);
  // Clearing m_looked makes the next GetPaperSize call the new lookup.
  m_looked = false;
  m_paper.reset();
}

void CAppPrinter::SetSetupForTesting(std::function<Paper(wxWindow*)> setup) { m_setup = std::move(setup); }

BOOL CAppPrinter::GetPaperSize(int& width, int& height) {
  // The lookup runs once, and a failed lookup is cached too. Until Setup or SetDefaultForTesting,
  // later calls return FALSE without asking again.
  if (!m_looked) {
    m_paper = m_lookup ? m_lookup() : DefaultPrinterPaper();
    m_looked = true;
  }
  if (!m_paper) return FALSE;
  width = m_paper->first;
  height = m_paper->second;
  return TRUE;
}

BOOL CAppPrinter::Setup(wxWindow* parent) {
  // When the test hook is set, it replaces the dialog. An empty result counts as Cancel and leaves
  // the cached paper unchanged.
  if (m_setup) {
    Paper chosen = m_setup(parent);
    if (!chosen) return FALSE;
    m_paper = chosen;
    m_looked = true;
    return TRUE;
  }
  wxPageSetupDialogData data(m_printData);
  wxPageSetupDialog dialog(parent, &data);
  if (dialog.ShowModal() != wxID_OK) return FALSE;
  const wxPageSetupDialogData& result = dialog.GetPageSetupDialogData();
  m_printData = result.GetPrintData();
  wxSize size = result.GetPaperSize();  // millimetres, portrait
  // In landscape the portrait sides swap: 210 by 297 becomes 297 by 210.
  if (m_printData.GetOrientation() == wxLANDSCAPE) size = wxSize(size.GetHeight(), size.GetWidth());
  const wxPoint topLeft = result.GetMarginTopLeft(), bottomRight = result.GetMarginBottomRight();
  const int w = MmToTwips(size.GetWidth() - topLeft.x - bottomRight.x);
  const int h = MmToTwips(size.GetHeight() - topLeft.y - bottomRight.y);
  // Margins that leave nothing store no paper, yet the call still returns TRUE because the user
  // pressed OK.
  m_paper = w > 0 && h > 0 ? Paper(std::make_pair(w, h)) : Paper();
  m_looked = true;
  return TRUE;
}
