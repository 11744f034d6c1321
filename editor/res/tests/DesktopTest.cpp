// The desktop files as outside programs read them: desktop-file-validate,
// xmllint, update-mime-database, and gio starting the entry.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "DesktopFiles.h"
#include "Resources.h"
#include "TestSupport.h"

using namespace EditorRes;
namespace fs = std::filesystem;

namespace {

class DesktopFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitResources());
    SetResourceDir(restest::BinDir() + "/res");
    dir = restest::MakeTempDir();
  }
  void TearDown() override { restest::RemoveTree(dir); }
  std::string dir;
};

// A folder name with every character that needs care in an Exec value.
const char kAwkward[] = "my tools/\"quoted\" $HOME `tick` back\\slash";

}  // namespace

TEST_F(DesktopFiles, ShippedFilesAreValid) {
  const std::string src = restest::SourceDir() + "/editor/res/desktop/";
  std::string out;
  EXPECT_EQ(restest::RunProgram({"desktop-file-validate", src + kDesktopFileName}, &out), 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(restest::RunProgram({"xmllint", "--noout", src + kMimeFileName}, &out), 0) << out;
  // What the program builds in is what the tree ships.
  EXPECT_EQ(restest::ReadFile(src + kDesktopFileName), DesktopEntryTemplate());
  EXPECT_EQ(restest::ReadFile(src + kMimeFileName), MimeInfoXml());
}

TEST_F(DesktopFiles, PerUserCopiesWorkWithTheDesktopsOwnTools) {
  const std::string data = dir + "/share";
  const std::string exeDir = dir + "/" + kAwkward;
  const std::string exe = exeDir + "/zelvane";
  fs::create_directories(exeDir);
  // A stand-in for the editor that notes the file it was started with.
  restest::WriteFile(exe, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + dir + "/started-with\"\n");
  ::chmod(exe.c_str(), 0755);

  DesktopInstall result = InstallDesktopFiles(data, exe);
  EXPECT_TRUE(result.entry && result.mime && result.icons && result.changed);

  const std::string entry = data + "/applications/" + kDesktopFileName;
  std::string out;
  EXPECT_EQ(restest::RunProgram({"desktop-file-validate", entry}, &out), 0) << out;
  EXPECT_EQ(out, "");
  const std::string mime = data + "/mime/packages/" + kMimeFileName;
  EXPECT_EQ(restest::RunProgram({"xmllint", "--noout", mime}, &out), 0) << out;

  // The desktop's databases take them in: the glob and the magic of the
  // type, and the entry as a handler of it.
  RefreshDesktopDatabases(data);
  EXPECT_NE(restest::ReadFile(data + "/applications/mimeinfo.cache").find("application/x-zelvane=zelvane.desktop"),
            std::string::npos);
  EXPECT_NE(restest::ReadFile(data + "/mime/globs2").find("application/x-zelvane:*.zvx"), std::string::npos);
  std::string magic = restest::ReadFile(data + "/mime/magic");
  EXPECT_NE(magic.find("application/x-zelvane"), std::string::npos);
  EXPECT_NE(magic.find("Zelvane Data File"), std::string::npos);

  for (int size : {16, 48, 256}) {
    std::string s = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_TRUE(fs::exists(data + "/icons/hicolor/" + s + "/apps/zelvane.png")) << s;
    EXPECT_TRUE(fs::exists(data + "/icons/hicolor/" + s + "/mimetypes/application-x-zelvane.png")) << s;
  }

  // gio reads the Exec line as the desktop does and starts the program at
  // the awkward path with the file.
  if (!restest::HaveProgram("gio")) GTEST_SKIP() << "gio is not installed";
  const std::string doc = dir + "/my part.zvx";
  ASSERT_EQ(restest::RunProgram({"gio", "launch", entry, doc}, &out), 0) << out;
  for (int i = 0; i < 100 && !fs::exists(dir + "/started-with"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(restest::ReadFile(dir + "/started-with"), doc);
}

TEST_F(DesktopFiles, UnchangedFilesAreNotWrittenAgainAndFailuresAreOnlyReported) {
  const std::string data = dir + "/share";
  EXPECT_TRUE(InstallDesktopFiles(data, "/opt/zelvane/zelvane").changed);
  DesktopInstall again = InstallDesktopFiles(data, "/opt/zelvane/zelvane");
  EXPECT_TRUE(again.entry && again.mime && again.icons);
  EXPECT_FALSE(again.changed);
  EXPECT_TRUE(InstallDesktopFiles(data, "/usr/bin/zelvane").changed);  // the executable moved

  // A data folder that is a file, a relative one, an executable path that
  // cannot go into an entry: nothing is written, nothing throws.
  restest::WriteFile(dir + "/plain", "x");
  DesktopInstall blocked = InstallDesktopFiles(dir + "/plain", "/opt/zelvane/zelvane");
  EXPECT_FALSE(blocked.entry || blocked.mime || blocked.icons || blocked.changed);
  EXPECT_FALSE(InstallDesktopFiles("relative/share", "/opt/zelvane/zelvane").changed);
  DesktopInstall badExe = InstallDesktopFiles(dir + "/share2", "/opt/zel\nvane");
  EXPECT_FALSE(badExe.entry);
  EXPECT_TRUE(badExe.mime);
  EXPECT_EQ(DesktopExecValue("zelvane"), "");
  EXPECT_EQ(DesktopExecValue("/opt/100%/zelvane"), "\"/opt/100%%/zelvane\" %f");
  EXPECT_EQ(DesktopExecValue("/a b/\"c\"$`\\/z"), "\"/a b/\\\\\"c\\\\\"\\\\$\\\\`\\\\\\\\/z\" %f");
}

TEST_F(DesktopFiles, DataHomeFollowsTheXdgVariables) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", "/home/user", 1);
  ::setenv("XDG_DATA_HOME", "/data/share", 1);
  EXPECT_EQ(DefaultDataHome(), "/data/share");
  ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
  EXPECT_EQ(DefaultDataHome(), "/home/user/.local/share");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DefaultDataHome(), "/home/user/.local/share");
  oldXdg ? ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
  oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
}

// The committed images are what the generator draws (pixels, not bytes, so
// another zlib may compress them differently).
TEST(GeneratedImages, MatchTheirGenerator) {
  std::string out;
  int rc = restest::RunProgram(
      {"python3", restest::SourceDir() + "/editor/res/tools/make_images.py", "--check",
       restest::SourceDir() + "/editor/res/images"},
      &out);
  EXPECT_EQ(rc, 0) << out;
}
