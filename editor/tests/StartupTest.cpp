// The start-up in its fixed order against a recording shell, with Pelorix
// present, missing or incomplete, language packs of this and of another
// version, and the player's settings.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/testsupport/TestPreferences.h"
#include "editor/core/AppCore.h"
#include "editor/res/LanguagePack.h"
#include "editor/res/ResourceIds.h"
#include "platform/StringTable.h"

namespace fs = std::filesystem;

namespace {

// Logs every shell call as a short string, so a test can check the order of the start-up steps and
// what each step saw.
class CRecordingShell : public IAppShell {
 public:
  explicit CRecordingShell(CZelvaneAppCore& app) : m_app(app) {}
  void LoadRecentFiles(int count) override { m_calls.push_back("recent " + std::to_string(count)); }
  bool CreateDocTemplate() override {
    // By now Pelorix is bound or not, the language chosen and the
    // preferences loaded.
    m_calls.push_back("template unit=" + std::to_string(m_app.m_preference.unit));
    return true;
  }
  void RegisterFileType() override { m_calls.push_back("filetype"); }
  bool ProcessShellCommand(const std::string& file) override {
    m_calls.push_back("open " + file);
    // m_open stands for whether the command line could be processed; false makes InitInstance
    // fail.
    return m_open;
  }
  void ShowMainWindow() override { m_calls.push_back("show"); }

  CZelvaneAppCore& m_app;
  std::vector<std::string> m_calls;
  bool m_open = true;
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's and creates a unique folder. The executable path points into it, so
    // anything looked for beside the executable, Pelorix or a language pack, is found only if a
    // test puts it there.
    char tmpl[] = "/tmp/zvstartXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    m_env.exePath = m_dir + "/zelvane";
    m_env.profile = &m_profile;
    m_env.machine = TestEnvironment();
    // The string table is reset before and after each test, so a language pack used by one test
    // cannot change the texts another one reads.
    ResetStringTable();
  }
  void TearDown() override {
    ResetStringTable();
    fs::remove_all(m_dir);
  }
  // Without a shell given, a local one is used and destroyed on return, so its calls cannot be
  // checked.
  BOOL Start(CZelvaneAppCore& app, const std::vector<std::string>& args, CRecordingShell* shell = nullptr) {
    CRecordingShell own(app);
    BOOL ok = app.InitInstance(m_env, args, shell ? *shell : own);
    return ok;
  }

  std::string m_dir;
  CMemoryProfileStore m_profile;
  tagSTARTUP_ENV m_env;
};

// A file carrying a version record, as the player program would.
void WriteVersionedFile(const std::string& path, uint16_t major, uint16_t minor) {
  // A 12-byte marker, the whole array with its terminating zero, then eight bytes: major and
  // minor, low byte first, and four zero bytes, then "Player" and one zero byte.
  std::ofstream out(path, std::ios::binary);
  const char marker[12] = "\x7fZVVERSION\x01";
  out.write(marker, 12);
  const unsigned char parts[8] = {static_cast<unsigned char>(major), static_cast<unsigned char>(major >> 8),
                                  static_cast<unsigned char>(minor), static_cast<unsigned char>(minor >> 8), 0, 0, 0, 0};
  out.write(reinterpret_cast<const char*>(parts), 8);
  out.write("Player\0", 7);
}

}  // namespace

TEST_F(StartupTest, StepsRunInTheirOrderAndAPlainStartShowsTheSplash) {
  // Measure 0 in the profile reappears as unit=0 in the template step, which proves the
  // preferences were read before it.
  m_profile.WriteProfileInt("Preference", "Measure", 0);
  CZelvaneAppCore app;
  CRecordingShell shell(app);
  ASSERT_TRUE(app.InitInstance(m_env, {}, shell));
  // Without a file argument the shell is still asked to process a command line, with an empty
  // name.
  EXPECT_EQ(shell.m_calls, (std::vector<std::string>{"recent 10", "template unit=0", "filetype", "open ", "show"}));
  EXPECT_TRUE(app.m_bSplash);
  EXPECT_EQ(app.m_strDefExt, ".zvx");
  EXPECT_EQ(m_profile.GetProfileString("Folder", "Path", ""), m_env.exePath);

  // The preferences are saved at exit.
  app.m_preference.maxUndoCount = 17;
  // ExitInstance writes the preferences back, so the 17 set just before reaches the profile.
  app.ExitInstance();
  EXPECT_EQ(m_profile.GetProfileInt("Preference", "MaxUndoCount", 0), 17);
}

TEST_F(StartupTest, AFileOnTheCommandLineIsOpenedWithoutSplash) {
  CZelvaneAppCore app;
  CRecordingShell shell(app);
  // Flags are skipped when looking for the file; after "--" the next argument counts as a file
  // even if it begins with a dash.
  ASSERT_TRUE(app.InitInstance(m_env, {"--some-flag", "/data/part.stl"}, shell));
  EXPECT_FALSE(app.m_bSplash);
  EXPECT_EQ(shell.m_calls[3], "open /data/part.stl");
  EXPECT_EQ(CZelvaneAppCore::FileArgument({"--", "-dash.stl"}), "-dash.stl");

  // A command line that cannot be processed ends the start-up before the
  // window shows.
  CZelvaneAppCore failing;
  CRecordingShell refusing(failing);
  refusing.m_open = false;
  // The open step's failure makes InitInstance return false; the open is the last call recorded,
  // so the window is never shown.
  EXPECT_FALSE(failing.InitInstance(m_env, {"/missing.zvx"}, refusing));
  EXPECT_EQ(refusing.m_calls.back(), "open /missing.zvx");
}

TEST_F(StartupTest, PelorixMissingOrIncompleteLeavesNoXvlAnywhere) {
  // Three ways to have no usable Pelorix: none beside the executable, the fake library missing an
  // export, and a path to a file that does not exist. Each must leave the interface unbound.
  for (const std::string& lib : {std::string(), std::string(ZV_FAKE_PELORIX_PATH), m_dir + "/nothing.so"}) {
    SCOPED_TRACE(lib);
    m_env.pelorixPath = lib;  // empty: beside the executable, where there is none
    CZelvaneAppCore app;
    ASSERT_TRUE(Start(app, {}));
    EXPECT_EQ(app.m_pPelorixIf, nullptr);
    // With no interface bound, the open filter offers no xv3 type and the about box uses the plain
    // template with no kit notice.
    EXPECT_EQ(OpenFileFilter(app.m_pPelorixIf != nullptr).find("xv3"), std::string::npos);
    tagABOUT_TEXTS about = MakeAboutTexts(app.m_pPelorixIf.get(), m_env.exePath);
    EXPECT_EQ(about.templateId, IDD_ABOUTBOX);
    EXPECT_TRUE(about.kitNotice.empty());
    EXPECT_EQ(about.version.rfind("Zelvane Ver. ", 0), 0u) << about.version;
  }
}

TEST_F(StartupTest, PelorixBesideTheExecutableIsBound) {
  // The real library copied beside the executable under this name, with pelorixPath left empty, is
  // found and bound.
  fs::copy_file(ZV_PELORIX_PATH, m_dir + "/libpelorix.so");
  CZelvaneAppCore app;
  ASSERT_TRUE(Start(app, {}));
  ASSERT_NE(app.m_pPelorixIf, nullptr);
  EXPECT_NE(OpenFileFilter(true).find("XVL3 Files (*.xv3)|*.xv3|"), std::string::npos);
  tagABOUT_TEXTS about = MakeAboutTexts(app.m_pPelorixIf.get(), m_env.exePath);
  EXPECT_EQ(about.templateId, IDD_ABOUTBOX_XVL);
  EXPECT_FALSE(about.kitNotice.empty());
  // ExitInstance releases the interface.
  app.ExitInstance();
  EXPECT_EQ(app.m_pPelorixIf, nullptr);
}

TEST_F(StartupTest, OnlyAPackOfThisVersionChangesTheLanguage) {
  EditorRes::InitResources();
  // The built-in text, read before any pack exists, to compare against after a refused pack.
  const std::string english = LoadString(AFX_IDS_IDLEMESSAGE);
  // Each pack holds the IDS_RESOURCE_ID string, which is compared with the built-in one, and a
  // replacement idle message.
  auto writePack = [&](const std::string& id108) {
    std::map<UINT, std::string> texts = {{IDS_RESOURCE_ID, id108}, {AFX_IDS_IDLEMESSAGE, "Bereit"}};
    std::vector<uint8_t> bytes = EditorRes::EncodePack(texts);
    std::ofstream(EditorRes::LanguagePackPath(m_env.exePath), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  // An id string that differs from the built-in one is refused as WrongVersion, and the built-in
  // texts stay.
  writePack("Zelvane Resource #1");
  {
    CZelvaneAppCore app;
    ASSERT_TRUE(Start(app, {}));
    EXPECT_EQ(app.m_packStatus, EditorRes::PackStatus::WrongVersion);
    EXPECT_EQ(LoadString(AFX_IDS_IDLEMESSAGE), english);
  }
  // With the built-in id string the pack is used and its idle message replaces the built-in one.
  writePack(LoadBuiltInString(IDS_RESOURCE_ID));
  CZelvaneAppCore app;
  ASSERT_TRUE(Start(app, {}));
  EXPECT_EQ(app.m_packStatus, EditorRes::PackStatus::Used);
  EXPECT_EQ(LoadString(AFX_IDS_IDLEMESSAGE), "Bereit");
}

TEST_F(StartupTest, PlayerLookupReadsMachineThenUserSettings) {
  const std::string player = m_dir + "/player";
  struct Case {
    const char* program;  // the one registered
    bool machine;
    uint16_t major, minor;
    BOOL useBin3D;
  };
  // Where the one program is registered, the version its file carries, and the useBin3D value
  // FindPlayer should then give.
  const Case cases[] = {
      {"Skorvan Player 4", true, 1, 1, FALSE},
      {"Skorvan Player 4", false, 1, 2, TRUE},
      {"Skorvan Player 4", true, 2, 0, TRUE},
      {"Skorvan Player", false, 1, 0, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.major) + "." + std::to_string(c.minor));
    WriteVersionedFile(player, c.major, c.minor);
    std::vector<std::string> opened;
    // Logs every settings store asked for and returns one only for the registered program in its
    // scope; that store names the versioned file.
    SettingsOpener open = [&](const std::string& program, bool machine) -> std::unique_ptr<IProfileStore> {
      opened.push_back(program + (machine ? " machine" : " user"));
      if (program != c.program || machine != c.machine) return nullptr;
      auto store = std::make_unique<CMemoryProfileStore>();
      store->WriteProfileString("Folder", "Path", player);
      return store;
    };
    tagPLAYER_INFO info;
    // Starting from the opposite value shows that FindPlayer sets useBin3D itself.
    info.useBin3D = !c.useBin3D;
    FindPlayer(info, open);
    EXPECT_EQ(info.path, player);
    EXPECT_EQ(info.useBin3D, c.useBin3D);
    // Whatever is registered, the first store asked for is the machine settings of "Skorvan Player
    // 4".
    EXPECT_EQ(opened.front(), "Skorvan Player 4 machine");
  }
  // Nothing registered: no player, and the hand-over format stays.
  tagPLAYER_INFO none;
  none.useBin3D = FALSE;
  // With nothing registered the path stays empty and the useBin3D value given in is kept.
  FindPlayer(none, [](const std::string&, bool) { return nullptr; });
  EXPECT_TRUE(none.path.empty());
  EXPECT_FALSE(none.useBin3D);
}

// Only the last path component is examined. A dot in a folder name, or one that starts the file
// name, is no extension, so ".htb" is appended there.
TEST(HelpBook, OnlyTheFinalExtensionIsReplaced) {
  EXPECT_EQ(HelpBookPath("/opt/exe.tools/zelvane"), "/opt/exe.tools/zelvane.htb");
  EXPECT_EQ(HelpBookPath("/opt/exe/zelvane.exe"), "/opt/exe/zelvane.htb");
  EXPECT_EQ(HelpBookPath("/home/u/.local/bin/zelvane"), "/home/u/.local/bin/zelvane.htb");
  EXPECT_EQ(HelpBookPath("/bin/.zelvane"), "/bin/.zelvane.htb");
}

TEST(AboutBox, VersionLineHasTwoPartsWhenTheLowWordIsZero) {
  // Each 32-bit value gives two parts, high word first: 0x00010002 gives 1.2 and 0x00030004 gives
  // 3.4. A zero second value leaves the line with two parts.
  EXPECT_EQ(FormatVersionLine("Zelvane", 0x00010002, 0x00030004), "Zelvane Ver. 1.2.3.4");
  EXPECT_EQ(FormatVersionLine("Zelvane", 0x00020005, 0), "Zelvane Ver. 2.5");
}
