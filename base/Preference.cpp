/*
 * Reads and writes the user's preferences as keys of one profile section (kSection). The
 * environment supplies two defaults: whether the locale measures in metric, and the default
 * printer's page. Load reads every key with a fallback and repairs incomplete or malformed values.
 * Save writes every field back, except a null print area. Binary values are packed as 32-bit
 * little-endian words so the stored bytes do not depend on the machine.
 */
#include "Preference.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>

#include "platform/Numbers.h"

namespace {

// The binary values hold 32-bit little-endian words.
uint32_t GetLE32(const uint8_t* p) {
  // Only the top byte is widened before its shift by 24, because that shift could reach the sign
  // bit of a promoted int; for example, bytes 01 02 03 04 give 0x04030201.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutLE32(uint8_t* p, uint32_t v) {
  // Writes the low byte first, so GetLE32 reads back the same value.
  for (int b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
}

}  // namespace

// Metric unless the locale's measurement byte is 2 (US), and also metric when the locale cannot be
// opened or the platform lacks the query.
bool SystemUsesMetric() {
#ifdef _NL_MEASUREMENT_MEASUREMENT
  // The measurement category of the user's locale: 1 metric, 2 US.
  locale_t loc = newlocale(LC_MEASUREMENT_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return true;
  const char* m = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, loc);
  bool metric = !(m && m[0] == 2);
  freelocale(loc);
  return metric;
#else
  return true;
#endif
}

PreferenceEnvironment PreferenceEnvironment::System() {
  PreferenceEnvironment env;
  env.isMetric = SystemUsesMetric;
  // The system environment has no default printer page, so Load then leaves printArea unchanged
  // when none is stored.
  env.defaultPrinterPage = [] { return std::optional<PrinterPageInfo>(); };
  return env;
}

tagPREFERENCE::tagPREFERENCE(const PreferenceEnvironment& env) {
  // Unit 1 is metric and 0 is not; an environment without isMetric counts as metric.
  unit = (env.isMetric ? env.isMetric() : true) ? 1 : 0;
}

void tagPREFERENCE::Load(IProfileStore& store, const PreferenceEnvironment& env) {
  const std::string s = kSection;
  bool metric = env.isMetric ? env.isMetric() : true;
  // A stored Measure wins over the locale, which only gives the default.
  unit = store.GetProfileInt(s, "Measure", metric ? 1 : 0);
  excludeEmpty = store.GetProfileInt(s, "QMXExceptZ0", 0);
  triangulate = store.GetProfileInt(s, "QMXMesh", 0);
  screenMode = store.GetProfileInt(s, "ScreenMode", -1);
  drawingMethod = store.GetProfileInt(s, "GL", 1);
  foreColor = static_cast<COLORREF>(store.GetProfileInt(s, "DefForeColor", 0x000000));
  faceColor = static_cast<COLORREF>(store.GetProfileInt(s, "DefFaceColor", 0xFF8000));
  backColor = static_cast<COLORREF>(store.GetProfileInt(s, "DefBackColor", static_cast<int>(kDefaultBackColor)));
  int back1 = store.GetProfileInt(s, "DefBackColor1", -1);
  if (back1 == -1) {
    // Without the second colour the pair is incomplete: both go back to the
    // defaults.
    backColor = kDefaultBackColor;
    backColor1 = kDefaultBackColor1;
  } else {
    backColor1 = static_cast<COLORREF>(back1);
  }
  stlType = store.GetProfileInt(s, "STLType", 0);
  separator = store.GetProfileInt(s, "PGDelimiter", 0);
  contourFileType = store.GetProfileInt(s, "ContourFileType", 0);

  std::vector<uint8_t> bin;
  // A value of any other length is discarded whole, and every custom colour becomes 0xFFFFFF.
  if (store.GetProfileBinary(s, "CustomColors", bin) && bin.size() == sizeof(customColors)) {
    for (int i = 0; i < 16; ++i) customColors[i] = GetLE32(bin.data() + 4 * i);
  } else {
    std::fill(std::begin(customColors), std::end(customColors), 0xFFFFFFu);
  }

  bin.clear();
  // Four signed words in the order left, top, right, bottom, as Save writes them.
  if (store.GetProfileBinary(s, "PrintArea", bin) && bin.size() == 16) {
    const uint8_t* p = bin.data();
    printArea = RECT32{static_cast<int32_t>(GetLE32(p)), static_cast<int32_t>(GetLE32(p + 4)),
                       static_cast<int32_t>(GetLE32(p + 8)), static_cast<int32_t>(GetLE32(p + 12))};
  } else {
    std::optional<PrinterPageInfo> page = env.defaultPrinterPage ? env.defaultPrinterPage() : std::nullopt;
    // A zero or negative resolution is skipped, since it would be the divisor.
    if (page && page->logPixelsX > 0 && page->logPixelsY > 0) {
      // Page size in twips (1440 per inch): 4800 pixels at 600 dpi gives 11520, so the area runs
      // from 720 to 10800 with half-inch margins.
      int width = MulDiv(page->horzRes, 1440, page->logPixelsX);
      int height = MulDiv(page->vertRes, 1440, page->logPixelsY);
      printArea = RECT32{720, 720, width - 720, height - 720};
    }
  }

  // A stored count outside the limits is pulled to the nearest one.
  maxUndoCount = std::clamp(store.GetProfileInt(s, "MaxUndoCount", 5), kMinUndoCount, kMaxUndoCount);

  std::string xvl = store.GetProfileString(s, "XVLImpOpt", std::string());
  int divide = 0, tessellate = 0;
  double tolerance = 0.0;
  // All three fields must parse, as in "4,1,0.5"; otherwise all three take the defaults.
  if (!xvl.empty() && ScanC(xvl.c_str(), "%d,%d,%lf", &divide, &tessellate, &tolerance) == 3) {
    xvlImport = tagXVL_READ_OPTION{divide, tessellate, tolerance};
  } else {
    xvlImport = tagXVL_READ_OPTION{4, 1, 0.0};
  }
}

void tagPREFERENCE::Save(IProfileStore& store) const {
  const std::string s = kSection;
  store.WriteProfileInt(s, "Measure", unit);
  store.WriteProfileInt(s, "QMXExceptZ0", excludeEmpty);
  store.WriteProfileInt(s, "QMXMesh", triangulate);
  store.WriteProfileInt(s, "ScreenMode", screenMode);
  store.WriteProfileInt(s, "GL", drawingMethod);
  store.WriteProfileInt(s, "DefForeColor", static_cast<int>(foreColor));
  store.WriteProfileInt(s, "DefFaceColor", static_cast<int>(faceColor));
  store.WriteProfileInt(s, "DefBackColor", static_cast<int>(backColor));
  store.WriteProfileInt(s, "DefBackColor1", static_cast<int>(backColor1));
  store.WriteProfileInt(s, "STLType", stlType);
  store.WriteProfileInt(s, "PGDelimiter", separator);
  store.WriteProfileInt(s, "ContourFileType", contourFileType);

  uint8_t colors[64];
  for (int i = 0; i < 16; ++i) PutLE32(colors + 4 * i, customColors[i]);
  store.WriteProfileBinary(s, "CustomColors", colors, sizeof colors);

  // A null area is not written, so the next Load falls back to the printer page.
  if (!printArea.IsNull()) {
    uint8_t area[16];
    const int32_t v[4] = {printArea.left, printArea.top, printArea.right, printArea.bottom};
    for (int i = 0; i < 4; ++i) PutLE32(area + 4 * i, static_cast<uint32_t>(v[i]));
    store.WriteProfileBinary(s, "PrintArea", area, sizeof area);
  }

  store.WriteProfileInt(s, "MaxUndoCount", maxUndoCount);
  // With %f the tolerance keeps six decimals when read back.
  store.WriteProfileString(s, "XVLImpOpt",
                           FormatC("%d,%d,%f", xvlImport.divide, xvlImport.tessellate, xvlImport.tolerance));
}
