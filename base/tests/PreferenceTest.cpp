/*
 * Checks how tagPREFERENCE loads and saves its settings through a profile store: first-start
 * defaults, a full round trip, fallbacks for missing or malformed entries, a print area taken from
 * the default printer, locale-independent number text and a real wxFileConfig file. Each test
 * builds the preference from a PreferenceEnvironment, calls Load with a store and an environment,
 * and may then Save into the same store. The in-memory store records the keys written in m_writes,
 * so the tests can check the order of the writes as well as their values.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include <clocale>

#include "base/Preference.h"
#include "platform/ConfigProfileStore.h"
#include "platform/testsupport/CommaLocale.h"

namespace {

// The lambdas capture metric and page by value, so the environment returned keeps its answers
// after this call ends.
PreferenceEnvironment Env(bool metric, std::optional<PrinterPageInfo> page = std::nullopt) {
  PreferenceEnvironment env;
  env.isMetric = [metric] { return metric; };
  env.defaultPrinterPage = [page] { return page; };
  return env;
}

}  // namespace

TEST(Preference, FirstStartDefaults) {
  CMemoryProfileStore store;
  tagPREFERENCE p(Env(true));
  EXPECT_EQ(p.drawingMethod, 0);  // constructor default, before loading
  // With an empty store Load supplies its defaults: the metric environment gives unit 1, and the
  // non-metric one below gives 0.
  p.Load(store, Env(true));
  EXPECT_EQ(p.unit, 1);
  EXPECT_EQ(p.excludeEmpty, 0);
  EXPECT_EQ(p.triangulate, 0);
  EXPECT_EQ(p.screenMode, -1);
  EXPECT_EQ(p.drawingMethod, 1);
  EXPECT_EQ(p.foreColor, 0x000000u);
  EXPECT_EQ(p.faceColor, 0xFF8000u);
  EXPECT_EQ(p.backColor, 0xA0A0A0u);
  EXPECT_EQ(p.backColor1, 0xF0F0F0u);
  EXPECT_EQ(p.stlType, 0);
  EXPECT_EQ(p.separator, 0);
  EXPECT_EQ(p.contourFileType, 0);
  for (COLORREF c : p.customColors) EXPECT_EQ(c, 0xFFFFFFu);
  EXPECT_TRUE(p.printArea.IsNull());
  EXPECT_EQ(p.maxUndoCount, 5);
  EXPECT_EQ(p.xvlImport.divide, 4);
  EXPECT_EQ(p.xvlImport.tessellate, 1);
  EXPECT_EQ(p.xvlImport.tolerance, 0.0);

  p.Save(store);
  EXPECT_EQ(store.GetProfileInt("Preference", "Measure", -1), 1);
  // No printer and nothing stored: the print area is not written.
  EXPECT_FALSE(store.Has("Preference", "PrintArea"));
  // Save writes its keys in exactly this order; PrintArea is left out because neither a printer
  // page nor a stored area gave one.
  const std::vector<std::string> order = {
      "Preference/Measure",      "Preference/QMXExceptZ0",   "Preference/QMXMesh",      "Preference/ScreenMode",
      "Preference/GL",           "Preference/DefForeColor",  "Preference/DefFaceColor", "Preference/DefBackColor",
      "Preference/DefBackColor1", "Preference/STLType",      "Preference/PGDelimiter",  "Preference/ContourFileType",
      "Preference/CustomColors", "Preference/MaxUndoCount",  "Preference/XVLImpOpt"};
  EXPECT_EQ(store.m_writes, order);

  CMemoryProfileStore us;
  tagPREFERENCE q(Env(false));
  q.Load(us, Env(false));
  EXPECT_EQ(q.unit, 0);
}

TEST(Preference, RoundTripOfEveryValue) {
  CMemoryProfileStore store;
  tagPREFERENCE p(Env(true));
  p.Load(store, Env(true));
  p.unit = 0;
  p.excludeEmpty = TRUE;
  p.triangulate = TRUE;
  p.screenMode = 2;
  p.drawingMethod = 0;
  p.foreColor = 0x123456;
  p.faceColor = 0x00FF00;
  p.backColor = 0x010203;
  p.backColor1 = 0x040506;
  p.stlType = 1;
  p.separator = 2;
  p.contourFileType = 1;
  for (int i = 0; i < 16; ++i) p.customColors[i] = static_cast<COLORREF>(0x010101 * i);
  p.printArea = RECT32{720, 720, 11000, 15000};
  p.maxUndoCount = 12;
  p.xvlImport = tagXVL_READ_OPTION{2, 0, 0.5};
  p.Save(store);
  // The XVL options are saved as text with the divide, tessellate and tolerance fields separated
  // by commas, and the tolerance printed to six decimals.
  EXPECT_EQ(store.GetProfileString("Preference", "XVLImpOpt", ""), "2,0,0.500000");

  tagPREFERENCE r(Env(true));
  r.Load(store, Env(true));
  EXPECT_EQ(r.unit, 0);
  EXPECT_EQ(r.excludeEmpty, TRUE);
  EXPECT_EQ(r.triangulate, TRUE);
  EXPECT_EQ(r.screenMode, 2);
  EXPECT_EQ(r.drawingMethod, 0);
  EXPECT_EQ(r.foreColor, 0x123456u);
  EXPECT_EQ(r.faceColor, 0x00FF00u);
  EXPECT_EQ(r.backColor, 0x010203u);
  EXPECT_EQ(r.backColor1, 0x040506u);
  EXPECT_EQ(r.stlType, 1);
  EXPECT_EQ(r.separator, 2);
  EXPECT_EQ(r.contourFileType, 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.customColors[i], static_cast<COLORREF>(0x010101 * i));
  EXPECT_EQ(r.printArea, (RECT32{720, 720, 11000, 15000}));
  EXPECT_EQ(r.maxUndoCount, 12);
  EXPECT_EQ(r.xvlImport.divide, 2);
  EXPECT_EQ(r.xvlImport.tessellate, 0);
  EXPECT_EQ(r.xvlImport.tolerance, 0.5);
}

TEST(Preference, Fallbacks) {
  {  // the first background colour alone is ignored
    CMemoryProfileStore store;
    // DefBackColor is stored without DefBackColor1, and Load then keeps the defaults for both
    // background colours.
    store.WriteProfileInt("Preference", "DefBackColor", 0x112233);
    tagPREFERENCE p(Env(true));
    p.Load(store, Env(true));
    EXPECT_EQ(p.backColor, 0xA0A0A0u);
    EXPECT_EQ(p.backColor1, 0xF0F0F0u);
  }
  {  // custom colours of the wrong size: all white
    CMemoryProfileStore store;
    // Sixty bytes do not match the sixteen custom colours, so every colour falls back to white; a
    // fifteen-byte PrintArea is likewise rejected and left null.
    std::vector<uint8_t> sixty(60, 0);
    store.WriteProfileBinary("Preference", "CustomColors", sixty.data(), sixty.size());
    std::vector<uint8_t> fifteen(15, 1);
    store.WriteProfileBinary("Preference", "PrintArea", fifteen.data(), fifteen.size());
    tagPREFERENCE p(Env(true));
    p.Load(store, Env(true));
    for (COLORREF c : p.customColors) EXPECT_EQ(c, 0xFFFFFFu);
    EXPECT_TRUE(p.printArea.IsNull());
  }
  {  // unparsable XVL options; undo limits out of range are clamped
    // Each of these texts fails to give three fields, so all three XVL options keep their
    // defaults.
    for (const char* text : {"", "garbage", "1,2", "a,b,c"}) {
      CMemoryProfileStore store;
      store.WriteProfileString("Preference", "XVLImpOpt", text);
      store.WriteProfileInt("Preference", "MaxUndoCount", 0);
      tagPREFERENCE p(Env(true));
      p.Load(store, Env(true));
      EXPECT_EQ(p.xvlImport.divide, 4) << text;
      EXPECT_EQ(p.xvlImport.tessellate, 1) << text;
      EXPECT_EQ(p.xvlImport.tolerance, 0.0) << text;
      EXPECT_EQ(p.maxUndoCount, 1);
    }
    CMemoryProfileStore store;
    // An undo limit above the range is clamped to 32767, just as 0 above is raised to 1.
    store.WriteProfileInt("Preference", "MaxUndoCount", 99999);
    tagPREFERENCE p(Env(true));
    p.Load(store, Env(true));
    EXPECT_EQ(p.maxUndoCount, 32767);
  }
}

TEST(Preference, PrintAreaFromTheDefaultPrinter) {
  CMemoryProfileStore store;
  tagPREFERENCE p(Env(true));
  // A4 at 600 dpi: 4960 x 7016 pixels.
  p.Load(store, Env(true, PrinterPageInfo{4960, 7016, 600, 600}));
  EXPECT_EQ(p.printArea, (RECT32{720, 720, 11904 - 720, 16838 - 720}));
  p.Save(store);
  EXPECT_TRUE(store.Has("Preference", "PrintArea"));
}

TEST(Preference, NumbersInTextIgnoreTheLocale) {
  CCommaLocale comma;
  // A decimal-comma locale makes a locale-dependent formatter write 0,250000, so without such a
  // locale this test proves nothing and is skipped.
  if (!comma.ok()) GTEST_SKIP() << "no decimal-comma locale installed";
  CMemoryProfileStore store;
  tagPREFERENCE p(Env(true));
  p.Load(store, Env(true));
  p.xvlImport = tagXVL_READ_OPTION{8, 2, 0.25};
  p.Save(store);
  EXPECT_EQ(store.GetProfileString("Preference", "XVLImpOpt", ""), "8,2,0.250000");
  tagPREFERENCE r(Env(true));
  r.Load(store, Env(true));
  EXPECT_EQ(r.xvlImport.tolerance, 0.25);
}

TEST(Preference, ThroughTheConfigFile) {
  wxInitializer init;
  ASSERT_TRUE(init.IsOk());
  char tmpl[] = "/tmp/zvprefXXXXXX";
  // mkstemp creates a file with a unique name; its descriptor is closed at once because
  // wxFileConfig opens the file by name.
  int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ::close(fd);
  {
    // The scope ends with cfg destroyed, which writes the file, before a second wxFileConfig reads
    // it back.
    wxFileConfig cfg(wxEmptyString, wxEmptyString, tmpl, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    CConfigProfileStore store(&cfg);
    tagPREFERENCE p(Env(true));
    p.Load(store, Env(true));
    p.faceColor = 0x0000FF;
    p.customColors[3] = 0xABCDEF;
    p.xvlImport = tagXVL_READ_OPTION{16, 4, 1.5};
    p.Save(store);
  }
  wxFileConfig cfg(wxEmptyString, wxEmptyString, tmpl, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
  CConfigProfileStore store(&cfg);
  tagPREFERENCE r(Env(true));
  r.Load(store, Env(true));
  EXPECT_EQ(r.faceColor, 0x0000FFu);
  EXPECT_EQ(r.customColors[3], 0xABCDEFu);
  EXPECT_EQ(r.xvlImport.divide, 16);
  EXPECT_EQ(r.xvlImport.tolerance, 1.5);
  ::unlink(tmpl);
}
