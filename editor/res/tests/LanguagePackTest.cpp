/*
 * Checks the language packs the build produces and the rules for taking them in. A pack must hold
 * every built-in text with the same format markers as the English text, carry the version entry
 * and decode without fault; any failure leaves the current texts in force. The catalogue parser
 * and checks are run against doctored copies of a real catalogue. The pack path is chosen from the
 * executable path and ZV_LANG. The fixture resets the string table before and after each test, so
 * each test starts in English and crafted packs are written to a temporary folder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include <functional>

#include "LanguagePack.h"
#include "TestSupport.h"

using namespace EditorRes;

namespace {

// The languages with both a catalogue in the source tree and a built pack; the first test checks
// each one.
const char* const kLanguages[] = {"de", "fr", "it", "ja", "zh_CN"};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Replaces the checksum at the end so that only the fault under test is left.
std::vector<uint8_t> Resealed(std::vector<uint8_t> pack) {
  // Computes a CRC-32 over all but the last four bytes and stores it there low byte first. A CRC
  // of 0x11223344 becomes the bytes 44 33 22 11. The pack must hold at least four bytes.
  uint32_t crc = Crc32(std::span<const uint8_t>(pack).first(pack.size() - 4));
  for (int i = 0; i < 4; ++i) pack[pack.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return pack;
}

// Writes the value low byte first over four existing bytes, so at + 4 must not pass the end.
void PutU32(std::vector<uint8_t>& p, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

class LanguagePacks : public ::testing::Test {
 protected:
  // ResetStringTable drops any pack an earlier test loaded, so LoadString starts out giving the
  // English texts registered by InitResources.
  void SetUp() override {
    ASSERT_TRUE(InitResources());
    ResetStringTable();
    dir = restest::MakeTempDir();
  }
  // Resetting here as well keeps a pack loaded by this test from reaching tests of other suites.
  void TearDown() override {
    ResetStringTable();
    restest::RemoveTree(dir);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir + "/" + name;
    restest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }
  // Parse errors are reported as a test failure, but the entries are still returned so the
  // caller's checks can run.
  std::vector<CatalogueEntry> Catalogue(const std::string& lang) {
    std::vector<std::string> errors;
    auto entries =
        ParseCatalogue(restest::ReadFile(restest::SourceDir() + "/editor/res/lang/" + lang + ".txt"), errors);
    EXPECT_TRUE(errors.empty()) << lang << ": " << (errors.empty() ? "" : errors[0]);
    return entries;
  }
  std::string dir;
};

}  // namespace

// Each built pack holds every text, translated from its catalogue, and the
// catalogue passes every check the build makes (markers, line breaks,
// accelerators, mnemonics, nothing left in English).
TEST_F(LanguagePacks, EveryPackIsCompleteAndMatchesItsCatalogue) {
  // The built-in table is the reference. A pack must have as many entries as it has and contain
  // each of its ids, so the two key sets are equal.
  const auto builtIn = GetBuiltInStrings();
  for (const char* lang : kLanguages) {
    SCOPED_TRACE(lang);
    auto entries = Catalogue(lang);
    auto problems = CheckCatalogue(entries);
    // gtest streams the message only when the check fails, so problems[0] is read only when there
    // is one.
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems[0];

    std::map<UINT, std::string> pack;
    ASSERT_TRUE(DecodePack(Bytes(restest::ReadFile(restest::BinDir() + "/lang/" + lang + ".lang")), pack));
    // A pack built from an older catalogue differs from the texts the current catalogue gives.
    EXPECT_EQ(pack, PackTexts(entries)) << "the pack is older than its catalogue";
    ASSERT_EQ(pack.size(), builtIn.size());
    for (const auto& s : builtIn) {
      ASSERT_TRUE(pack.count(s.id)) << CatalogueKeyName(s.id);
      EXPECT_TRUE(SameFormatMarkers(s.text, pack[s.id])) << CatalogueKeyName(s.id);
    }
    // The version entry must read "#0". The wrong-version test shows that "#1", or no entry at
    // all, makes a pack WrongVersion.
    EXPECT_EQ(pack[IDS_RESOURCE_ID], "Zelvane Resource #0");
  }
}

TEST_F(LanguagePacks, AMatchingPackReplacesEveryKindOfText) {
  // One check for each kind of text: plain strings, command prompts and tips, menus, dialog titles
  // and items, and formatted strings.
  ASSERT_EQ(UseLanguagePack(restest::BinDir() + "/lang/de"), PackStatus::Used);  // .../lang/de.lang
  EXPECT_EQ(LoadString(IDS_CANCEL), "Abbrechen");
  EXPECT_EQ(CommandTip(ID_FILE_NEW), "Neu");
  EXPECT_EQ(CommandPrompt(ID_FILE_NEW), "Ein neues Dokument anlegen");
  EXPECT_EQ(LoadMenu(IDR_MAINFRAME)[0].text, "&Datei");
  EXPECT_EQ(DialogTitle(IDD_PREFERENCE), "Einstellungen");
  EXPECT_EQ(DialogItemText(IDD_CUT_LINE, IDCANCEL), "Beenden");  // through the panel's shared text
  EXPECT_EQ(DialogTitle(IDD_COORDINATES), "Koordinaten und Abstände");
  EXPECT_EQ(FormatStringId(IDS_FW_FILE_NOTFOUND, {"a.stl"}), "a.stl wurde nicht gefunden.");
  // Texts that are the same everywhere, and the executable's own table.
  EXPECT_EQ(LoadString(IDS_UNIT_MM), "mm");
  // LoadBuiltInString reads the English table whatever pack is in force.
  EXPECT_EQ(LoadBuiltInString(IDS_CANCEL), "Cancel");
  // Another language replaces the first one whole.
  ASSERT_EQ(LoadLanguagePack(restest::BinDir() + "/lang/ja.lang"), PackStatus::Used);
  EXPECT_EQ(LoadString(IDS_CANCEL), "キャンセル");
}

// The file readers' counts stand where one and many read alike, in every
// language that has a plural: "1 facets were left out" is read nowhere.
TEST_F(LanguagePacks, TheReadersCountsReadRightForOne) {
  const struct {
    const char* language;  // "": English
    UINT id;
    const char* text;
  } rows[] = {
      {"", IDS_FACETS_DEGENERATE,
       "Facets of a.stl left out because their corners lie on fewer than three distinct points: 1."},
      {"de", IDS_FACETS_DEGENERATE,
       "Ausgelassene Facetten von a.stl, deren Ecken auf weniger als drei verschiedenen Punkten liegen: 1."},
      {"fr", IDS_FACETS_DEGENERATE,
       "Facettes de a.stl omises parce que leurs sommets se trouvent sur moins de trois points distincts : 1."},
      {"it", IDS_FACETS_DEGENERATE,
       "Faccette di a.stl tralasciate perché i loro vertici si trovano su meno di tre punti distinti: 1."},
      {"", IDS_ZVX_CUT_SHORT,
       "a.stl ends before the objects its header counts (1) and may be incomplete. Whole objects read before its "
       "end: 1."},
      {"de", IDS_ZVX_CUT_SHORT,
       "Die Datei a.stl endet vor den Objekten, die ihr Kopf zählt (1), und ist womöglich unvollständig. Vor ihrem "
       "Ende gelesene vollständige Objekte: 1."},
      {"fr", IDS_ZVX_CUT_SHORT,
       "Le fichier a.stl se termine avant les objets que compte son en-tête (1) et est peut-être incomplet. Objets "
       "complets lus avant sa fin : 1."},
      {"it", IDS_ZVX_CUT_SHORT,
       "Il file a.stl termina prima degli oggetti contati nella sua intestazione (1) e potrebbe essere incompleto. "
       "Oggetti completi letti prima della sua fine: 1."},
      {"", IDS_DXF_FACES_NOT_READ,
       "Faces of a.stl that were not read: 1. In blocks after the first: 1; in polyface or polygon meshes: 1."},
      {"de", IDS_DXF_FACES_NOT_READ,
       "Nicht gelesene Flächen von a.stl: 1. In Blöcken nach dem ersten: 1; in Polyflächen- oder Polygonnetzen: 1."},
      {"fr", IDS_DXF_FACES_NOT_READ,
       "Faces de a.stl qui n'ont pas été lues : 1. Dans des blocs après le premier : 1 ; dans des maillages polyface "
       "ou polygonaux : 1."},
      {"it", IDS_DXF_FACES_NOT_READ,
       "Facce di a.stl che non sono state lette: 1. In blocchi dopo il primo: 1; in mesh polyface o poligonali: 1."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.language) + " " + CatalogueKeyName(r.id));
    // Each row starts from English, so an English row never reads the previous row's pack.
    ResetStringTable();
    if (*r.language != 0)
      ASSERT_EQ(LoadLanguagePack(restest::BinDir() + "/lang/" + r.language + ".lang"), PackStatus::Used);
    // The file name comes first and each count is 1, so a text that only reads right for plural
    // counts would show here.
    EXPECT_EQ(FormatStringId(r.id, {"a.stl", "1", "1", "1"}), r.text);
  }
}

TEST_F(LanguagePacks, APackOfAnotherVersionIsNotUsed) {
  // French is loaded first so that each refusal can be seen to leave it in force.
  ASSERT_EQ(LoadLanguagePack(restest::BinDir() + "/lang/fr.lang"), PackStatus::Used);
  // Only the version entry is changed below, so the refusals come from it alone.
  auto texts = PackTexts({});
  texts[IDS_CANCEL] = "Abbrechen";
  texts[IDS_RESOURCE_ID] = "Zelvane Resource #1";
  EXPECT_EQ(LoadLanguagePack(Write("other.lang", EncodePack(texts))), PackStatus::WrongVersion);
  texts.erase(IDS_RESOURCE_ID);
  EXPECT_EQ(LoadLanguagePack(Write("none.lang", EncodePack(texts))), PackStatus::WrongVersion);
  // The pack in force stays as it was.
  EXPECT_EQ(LoadString(IDS_CANCEL), "Annuler");
}

TEST_F(LanguagePacks, DamagedPacksAreRefused) {
  // Three texts: the version entry, a plain text and one with a %1 marker.
  std::map<UINT, std::string> texts{{IDS_RESOURCE_ID, "Zelvane Resource #0"}, {IDS_CANCEL, "Abbrechen"},
                                    {IDS_FW_FILE_NOTFOUND, "%1 fehlt."}};
  const std::vector<uint8_t> good = EncodePack(texts);
  std::map<UINT, std::string> out;
  ASSERT_TRUE(DecodePack(good, out));
  EXPECT_EQ(out, texts);

  // Every shorter file, and every single flipped byte.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(DecodePack(std::span<const uint8_t>(good).first(n), out)) << "cut at " << n;
  for (size_t i = 0; i < good.size(); ++i) {
    auto bad = good;
    // Flipping bit 5 of one byte at a time must be caught by the checksum.
    bad[i] ^= 0x20;
    EXPECT_FALSE(DecodePack(bad, out)) << "byte " << i;
  }
  // A failed decode leaves the map empty, even though it held the three texts from the good decode
  // above.
  EXPECT_TRUE(out.empty());

  // Faults of the structure behind a correct checksum.
  const size_t count = 12, first = 16;  // offsets: entry count, first entry
  // Each fault is resealed, so only the structural checks can catch it. Raising the first key to
  // 0x7FFFFFFF breaks ascending key order, and the extra byte goes just before the checksum.
  const std::pair<const char*, std::function<void(std::vector<uint8_t>&)>> faults[] = {
      {"magic", [](auto& p) { p[1] = 'X'; }},
      {"version", [](auto& p) { PutU32(p, 8, 2); }},
      {"count larger", [&](auto& p) { PutU32(p, count, 4); }},
      {"count smaller", [&](auto& p) { PutU32(p, count, 2); }},
      {"huge count", [&](auto& p) { PutU32(p, count, 0xFFFFFFFF); }},
      {"length past the end", [&](auto& p) { PutU32(p, first + 4, 5000); }},
      {"keys out of order", [&](auto& p) { PutU32(p, first, 0x7FFFFFFF); }},
      {"invalid UTF-8", [&](auto& p) { p[first + 8] = 0xC0; }},
      {"NUL in a text", [&](auto& p) { p[first + 8] = 0; }},
      {"bytes after the entries", [](auto& p) { p.insert(p.end() - 4, 0x20); }},
  };
  for (const auto& [what, damage] : faults) {
    auto bad = good;
    damage(bad);
    EXPECT_FALSE(DecodePack(Resealed(bad), out)) << what;
    // LoadLanguagePack reports any decode failure as Bad.
    EXPECT_EQ(LoadLanguagePack(Write("bad.lang", Resealed(bad))), PackStatus::Bad) << what;
  }
  // An empty file or a folder is Bad, while a missing file is None. None of them replaces the
  // English texts.
  EXPECT_EQ(LoadLanguagePack(Write("empty.lang", {})), PackStatus::Bad);
  EXPECT_EQ(LoadLanguagePack(dir), PackStatus::Bad);  // a folder
  EXPECT_EQ(LoadLanguagePack(dir + "/missing.lang"), PackStatus::None);
  EXPECT_EQ(LoadString(IDS_CANCEL), "Cancel");
}

// A translated text reaches FormatString and printf: its markers must be
// those of the English text, or the pack is not used.
TEST_F(LanguagePacks, APackWhoseMarkersDifferIsRefused) {
  auto texts = PackTexts({});
  texts[IDS_CANCEL] = "Abbrechen";
  // Markers may change order, as long as the set stays that of the English text.
  texts[IDS_REDUCED_FROM_TO] = "Von %1 auf %2 reduziert.";  // order may change...
  // Ids this build lacks do not make the pack Bad; they are skipped, so HasString stays false for
  // them.
  texts[4242424] = "a text this build does not know";     // ...and unknown texts are skipped,
  texts[124] = "Die Daten sind nicht korrekt";            // as those of earlier builds are
  ASSERT_EQ(LoadLanguagePack(Write("ok.lang", EncodePack(texts))), PackStatus::Used);
  EXPECT_EQ(LoadString(IDS_CANCEL), "Abbrechen");
  EXPECT_FALSE(HasString(4242424));
  EXPECT_FALSE(HasString(124));
  // The wrong cases must start from English, so each refusal shows as "Cancel" below.
  ResetStringTable();

  // A marker dropped, markers added, and printf markers of another type or number than the English
  // text has.
  const std::pair<UINT, const char*> wrong[] = {
      {IDS_REDUCED_FROM_TO, "Von %1 reduziert."},
      {IDS_ALIGN_NEXT, "%1 %2 %3"},
      {DialogTextKey(IDD_MOVE_OBJECT, IDC_VALUE_GROUP), "Objektmitte(%d)"},
      {DialogTextKey(IDD_PAGE_SETUP, IDC_PAGE_POSITION_GROUP), "Position(%s%s)"},
  };
  for (const auto& [key, text] : wrong) {
    auto bad = PackTexts({});
    bad[IDS_CANCEL] = "Abbrechen";
    bad[key] = text;
    // One bad text refuses the whole pack, so even the good IDS_CANCEL translation is not used.
    EXPECT_EQ(LoadLanguagePack(Write("wrong.lang", EncodePack(bad))), PackStatus::Bad) << text;
    EXPECT_EQ(LoadString(IDS_CANCEL), "Cancel");
  }
}

// The checks of the build, each caught on a copy of a good catalogue.
TEST_F(LanguagePacks, CatalogueChecksFindEachFault) {
  const std::string good = restest::ReadFile(restest::SourceDir() + "/editor/res/lang/de.txt");
  // Finds the line framed by newlines, so it must be neither first nor last, and swaps in `with`.
  // An empty `with` leaves a blank line in its place.
  auto replaced = [&](const std::string& line, const std::string& with) {
    size_t at = good.find("\n" + line + "\n");
    EXPECT_NE(at, std::string::npos) << line;
    return good.substr(0, at + 1) + with + good.substr(at + 1 + line.size());
  };
  struct Case {
    std::string line, with, problem;
  };
  // Each case names a substring that some reported problem must contain.
  const Case cases[] = {
      {"110 = Abbrechen", "", "missing 110"},
      {"110 = Abbrechen", "110 = Cancel", "left in English"},
      {"110 = Abbrechen", "110 == Abbrechen", "not the English text"},
      {"150 = Die Anzahl der Polygone wurde von %1 auf %2 reduziert.", "150 = Von %1 auf %1 reduziert.",
       "format markers"},
      {"D131:1027 = Koordinaten der Objektmitte(%s)", "D131:1027 = Koordinaten der Objektmitte(%d)",
       "format markers"},
      {"57600 = Ein neues Dokument anlegen\\nNeu", "57600 = Ein neues Dokument anlegen (Neu)", "line breaks"},
      {"M128:57600 = &Neu\\tCtrl+N", "M128:57600 = &Neu\\tStrg+N", "accelerator"},
      {"M128:57600 = &Neu\\tCtrl+N", "M128:57600 = Neu\\tCtrl+N", "mnemonics"},
      {"903 = DXF-Dateien (*.dxf)|*.dxf|", "903 = DXF-Dateien (*.dxf)|*.DXF|", "patterns"},
      {"128 = Zelvane\\n\\nZelvane\\nZelvane-Dateien (*.zvx)\\n.zvx\\nZelvane.Document\\nZelvane-Dokument",
       "128 = Zelvane\\n\\nZelvane\\nZelvane-Dateien (*.zvx)\\n.zvx\\nZelvane.Dokument\\nZelvane-Dokument",
       "field 5"},
      {"110 = Abbrechen", "110 = Abbrechen\n156 = Millimeter", "same in every language"},
      {"110 = Abbrechen", "110 = Abbrechen\n4242 = Unbekannt", "no such text"},
      {"110 = Abbrechen", "110 = Ab\\brechen", "escape"},
      {"110 = Abbrechen", "110 = Abbrechen\n110 = Abbrechen", "twice"},
      {"110 = Abbrechen", "110 Abbrechen", "\" = \""},
      {"110 = Abbrechen", "X110 = Abbrechen", "bad key"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> problems;
    auto entries = ParseCatalogue(replaced(c.line, c.with), problems);
    // The checks run only on a catalogue that parsed. A case passes when either the parser or the
    // checks report its substring.
    if (problems.empty()) problems = CheckCatalogue(entries);
    bool found = false;
    for (const auto& p : problems) found |= p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << c.with << " -> " << (problems.empty() ? "no problem found" : problems[0]);
  }
}

TEST_F(LanguagePacks, CatalogueKeysReadBackAsWritten) {
  for (const auto& s : GetBuiltInStrings()) {
    UINT key = 0;
    // Every built-in key must survive printing with CatalogueKeyName and parsing back.
    ASSERT_TRUE(ParseCatalogueKey(CatalogueKeyName(s.id), key)) << CatalogueKeyName(s.id);
    EXPECT_EQ(key, s.id);
  }
  UINT key;
  // P0 is kPopupKey itself, and popups start at + 1. P256 would give 0xFF00 + 256 = 0x10000, past
  // the 16 bits of an item. Dialogs must be numbered below 4096.
  for (const char* bad : {"", "M", "M128", "M128:", "D4096:1", "M128:P0", "M128:P256", "12x", "99999999999", "-1"})
    EXPECT_FALSE(ParseCatalogueKey(bad, key)) << bad;
  // The template is a catalogue of every translatable text, in English.
  std::vector<std::string> errors;
  // The template parses cleanly. Being all English, every problem the checks find is "left in
  // English", and there must be at least one.
  auto entries = ParseCatalogue(CatalogueTemplate(), errors);
  EXPECT_TRUE(errors.empty());
  auto problems = CheckCatalogue(entries);
  ASSERT_FALSE(problems.empty());
  for (const auto& p : problems) EXPECT_NE(p.find("left in English"), std::string::npos) << p;
}

TEST_F(LanguagePacks, ALanguageNamedInTheEnvironmentChoosesTheBuiltPack) {
  struct Case {
    const char* language;
    std::string path;
  };
  // No language or an empty one gives the pack beside the executable, while "en" gives no pack at
  // all. Names with "..", "/" or a ".lang" suffix also fall back to the pack beside the
  // executable, never to a path built from them.
  for (const Case& c : {Case{nullptr, "/opt/z/bin/zelvane.lang"}, Case{"", "/opt/z/bin/zelvane.lang"},
                        Case{"de", "/opt/z/bin/lang/de.lang"}, Case{"zh_CN", "/opt/z/bin/lang/zh_CN.lang"},
                        Case{"en", ""},  // English whatever lies beside the editor
                        Case{"../../etc/x", "/opt/z/bin/zelvane.lang"}, Case{"de/../it", "/opt/z/bin/zelvane.lang"},
                        Case{"de.lang", "/opt/z/bin/zelvane.lang"}}) {
    EXPECT_EQ(ChosenLanguagePackPath("/opt/z/bin/zelvane", c.language), c.path) << (c.language ? c.language : "(none)");
  }
  // Started directly with ZV_LANG, the editor takes the pack of that name.
  std::string exe = dir + "/zelvane";
  // Italian lies beside the executable and German in lang/, so the text loaded shows which file
  // ZV_LANG chose.
  restest::WriteFile(exe + ".lang", restest::ReadFile(restest::BinDir() + "/lang/it.lang"));
  std::filesystem::create_directories(dir + "/lang");
  restest::WriteFile(dir + "/lang/de.lang", restest::ReadFile(restest::BinDir() + "/lang/de.lang"));
  ::setenv("ZV_LANG", "de", 1);
  EXPECT_EQ(UseLanguagePack(exe), PackStatus::Used);
  EXPECT_EQ(LoadString(IDS_CANCEL), "Abbrechen");
  ::setenv("ZV_LANG", "en", 1);
  // With "en" the Italian pack beside the executable is ignored and nothing is loaded.
  EXPECT_EQ(UseLanguagePack(exe), PackStatus::None);
  ::unsetenv("ZV_LANG");
  ResetStringTable();
}

TEST_F(LanguagePacks, ThePackIsNamedLikeTheExecutable) {
  // The pack path is the executable path with ".lang" appended.
  EXPECT_EQ(LanguagePackPath("/opt/zelvane/bin/zelvane"), "/opt/zelvane/bin/zelvane.lang");
  std::string exe = dir + "/zelvane";
  // With no pack beside the executable the result is None; once one is written, it is Used.
  EXPECT_EQ(UseLanguagePack(exe), PackStatus::None);
  restest::WriteFile(exe + ".lang", restest::ReadFile(restest::BinDir() + "/lang/it.lang"));
  EXPECT_EQ(UseLanguagePack(exe), PackStatus::Used);
  EXPECT_EQ(LoadString(IDS_CANCEL), "Annulla");
}
