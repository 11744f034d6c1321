#pragma once
// The application's printer as the page setup sees it: the printable part
// of its page in twips. Until the user picks one in the printer setup it
// is the system's default printer (through the print system's default
// destination and its default paper with the margins it cannot print).

#include <wx/cmndata.h>

#include <functional>
#include <optional>
#include <utility>

#include "platform/Types.h"

class wxWindow;

class CAppPrinter {
 public:
  using Paper = std::optional<std::pair<int, int>>;  // printable width and height in twips

  static CAppPrinter& Get();

  // The printable size of the printer's page; FALSE, leaving the sizes as
  // they were, when there is no printer.
  BOOL GetPaperSize(int& width, int& height);
  // The toolkit's page setup, prefilled with the printer's data; on OK its
  // choice becomes the application's printer. TRUE on OK.
  BOOL Setup(wxWindow* parent);
  wxPrintData& GetPrintData() { return m_printData; }

  // For tests: where the default printer comes from, and what the setup
  // chooses (nullptr: the real ones).
  void SetDefaultForTesting(std::function<Paper()> lookup);
  void SetSetupForTesting(std::function<Paper(wxWindow*)> setup);

 private:
  Paper m_paper;
  bool m_looked = false;
  wxPrintData m_printData;
  std::function<Paper()> m_lookup;
  std::function<Paper(wxWindow*)> m_setup;
};

// The default destination of the print system and its default paper, less
// the margins, in twips; nothing when there is no printer.
CAppPrinter::Paper DefaultPrinterPaper();
