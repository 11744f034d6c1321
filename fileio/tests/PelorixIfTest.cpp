// The binding of the XVL interface library: the real library from the
// build, and stand-ins that lack an export or refuse to start.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fileio/PelorixIf.h"
#include "platform/Messages.h"

namespace {

std::string FakePath(const std::string& variant) {
  return std::string(ZV_FAKE_PELORIX_DIR) + "/" + variant + "/" + kPelorixFileName;
}

// RTLD_NOLOAD makes dlopen hand back a handle only when the library is already in the process, and
// never loads it. The dlclose then drops the reference this call took, so the check leaves the
// library's count as it found it.
bool IsLoaded(const std::string& path) {
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  ::dlclose(h);
  return true;
}

// Notes the stand-ins' calls in a file of its own.
class PelorixIfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_log = ::testing::TempDir() + "pelorix-calls.txt";
    std::filesystem::remove(m_log);
    ::setenv("ZV_FAKE_PELORIX_LOG", m_log.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ZV_FAKE_PELORIX_LOG");
    std::filesystem::remove(m_log);
  }
  std::string Calls() const {
    std::ifstream in(m_log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string m_log;
  CRecordingMessageSink m_messages;
};

}  // namespace

TEST_F(PelorixIfTest, TheBuiltLibraryBindsStartsAndAnswers) {
  CScopedMessageSink scope(&m_messages);
  auto pelorix = std::make_unique<CPelorixIf>(ZV_PELORIX_PATH);
  EXPECT_NE(pelorix->GetModule(), nullptr);
  for (void* p : {reinterpret_cast<void*>(pelorix->GetDLLVersion), reinterpret_cast<void*>(pelorix->WriteXVL),
                  reinterpret_cast<void*>(pelorix->WriteXVL_Double), reinterpret_cast<void*>(pelorix->ReadXVL),
                  reinterpret_cast<void*>(pelorix->ReadXVL_Double)})
    EXPECT_NE(p, nullptr);
  EXPECT_EQ(pelorix->GetDLLVersion(), 110);
  const std::string notice = pelorix->GetCopyright();
  // With no buffer and a size of 0, GetLatticeCopyright answers with the size it needs: the notice
  // plus its terminating 0 byte.
  EXPECT_EQ(static_cast<int32_t>(notice.size()) + 1, pelorix->GetLatticeCopyright(nullptr, 0));
  EXPECT_NE(notice.find('\n'), std::string::npos);
  pelorix.reset();
  // Destroying the interface must unload the library, so no handle to it is left in the process.
  EXPECT_FALSE(IsLoaded(ZV_PELORIX_PATH));
  EXPECT_TRUE(m_messages.m_entries.empty());
}

TEST_F(PelorixIfTest, StartsOnBindingAndEndsOnDestruction) {
  {
    CPelorixIf pelorix(FakePath("complete"));
    EXPECT_EQ(Calls(), "PelorixInitInstance\n");
    EXPECT_EQ(pelorix.GetCopyright(), "Fake kit notice");
  }
  // Reading the notice takes two GetLatticeCopyright calls. PelorixExitInstance comes only when
  // the object is destroyed, after everything else.
  EXPECT_EQ(Calls(), "PelorixInitInstance\nGetLatticeCopyright\nGetLatticeCopyright\nPelorixExitInstance\n");
  EXPECT_FALSE(IsLoaded(FakePath("complete")));
}

TEST_F(PelorixIfTest, RefusedLibrariesLeaveNothingLoadedAndNothingCalledButTheStart) {
  // A library in the current folder is never taken by a relative name.
  const std::string here = std::filesystem::current_path();
  ASSERT_EQ(::chdir((std::string(ZV_FAKE_PELORIX_DIR) + "/complete").c_str()), 0);
  struct Case {
    std::string path;
    CPelorixIf::PELORIXIF_INIT_ERROR error;
    std::string calls;
  } cases[] = {
      {FakePath("missing"), CPelorixIf::PELORIXIF_LOAD_FAILED, ""},
      {kPelorixFileName, CPelorixIf::PELORIXIF_LOAD_FAILED, ""},
      {"", CPelorixIf::PELORIXIF_LOAD_FAILED, ""},
      {FakePath("no-ReadXVL_Double"), CPelorixIf::PELORIXIF_PROC_MISSING, ""},
      {FakePath("no-PelorixExitInstance"), CPelorixIf::PELORIXIF_PROC_MISSING, ""},
      {FakePath("refuses-start"), CPelorixIf::PELORIXIF_START_FAILED, "PelorixInitInstance\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::filesystem::remove(m_log);
    m_messages.m_entries.clear();
    CScopedMessageSink scope(&m_messages);
    try {
      // Each of these paths must make the constructor throw its init error. Reaching the next line
      // means the library was bound after all.
      CPelorixIf pelorix(c.path);
      ADD_FAILURE() << "bound";
    } catch (CPelorixIf::PELORIXIF_INIT_ERROR e) {
      EXPECT_EQ(e, c.error);
    }
    EXPECT_EQ(Calls(), c.calls);
    // Only absolute paths are checked, because dlopen with NOLOAD would search for a relative or
    // empty name rather than name one file.
    if (!c.path.empty() && c.path[0] == '/') {
      EXPECT_FALSE(IsLoaded(c.path));
    }
    // Only the library's own start-up failure is shown, in its words.
    if (c.error == CPelorixIf::PELORIXIF_START_FAILED) {
      ASSERT_EQ(m_messages.m_entries.size(), 1u);
      EXPECT_EQ(m_messages.m_entries[0].text, "XVL Kernel Initialization failed.");
    } else {
      EXPECT_TRUE(m_messages.m_entries.empty());
    }
  }
  ASSERT_EQ(::chdir(here.c_str()), 0);
}

// The default path puts libpelorix.so in the executable's own folder, in place of the executable's
// file name.
TEST(PelorixIfPath, TheLibraryBesideTheExecutable) {
  EXPECT_EQ(CPelorixIf::DefaultPath("/opt/zelvane/bin/zelvane"), "/opt/zelvane/bin/libpelorix.so");
}
