// The library's application object and conversions, in process, where the
// kernel can be made to fail.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "TestSupport.h"
#include "xvlif/Pelorix.h"

namespace {

// Collects each text handed to the message callback. Returning 1 stands for the message being
// shown.
std::vector<std::string> g_shown;
int32_t Record(const char* text, uint32_t) {
  g_shown.emplace_back(text);
  return 1;
}

class PelorixApp : public ::testing::Test {
 protected:
  void SetUp() override { g_shown.clear(); }
  // The fault is cleared and the application stopped, so the next test starts from a stopped
  // kernel with no injected failure.
  void TearDown() override {
    ltSetFaultForTesting(ltFault::none);
    theApp.ExitInstance();
  }
  CScratchFolder m_dir;
};

}  // namespace

TEST_F(PelorixApp, StartFailuresShowTheirTextAndLeaveTheKernelStopped) {
  struct Case {
    ltFault fault;
    const char* text;
  };
  const Case cases[] = {{ltFault::startup, "XVL Kernel Initialization failed."},
                        {ltFault::modules, "XVL Kernel Initialization failed."},
                        {ltFault::fileModule, "XVL3 Library Loading failed."}};
  // Each injected start fault must show exactly one text and leave both the application and the
  // kernel stopped.
  for (const Case& c : cases) {
    g_shown.clear();
    ltSetFaultForTesting(c.fault);
    EXPECT_FALSE(theApp.InitInstance(Record));
    EXPECT_EQ(g_shown, std::vector<std::string>{c.text});
    EXPECT_FALSE(theApp.IsRunning());
    EXPECT_FALSE(ltIsStarted());
    theApp.ExitInstance();
  }
  g_shown.clear();
  // Once the faults are gone, a second InitInstance on a running application succeeds and shows
  // nothing.
  EXPECT_TRUE(theApp.InitInstance(Record));
  EXPECT_TRUE(theApp.InitInstance(Record));
  EXPECT_TRUE(g_shown.empty());
}

TEST_F(PelorixApp, NoticeCopiesWholeCharactersOnly) {
  const char* text = "ab\xC2\xA9" "c\xE2\x82\xAC";  // a b (c) c euro: 8 bytes
  // With no buffer the needed size is returned: the 8 bytes plus the terminator, 9.
  EXPECT_EQ(CopyNoticeText(text, nullptr, 0), 9);
  struct Case {
    int32_t size;
    const char* expect;
  };
  // A size of n allows at most n-1 bytes plus the terminator, and a character is never split. Size
  // 4 leaves "ab", because the 2-byte character needs 5. Size 8 stops after "c", because the
  // 3-byte euro needs 9. The return is the number of bytes copied and buf[size] is never written.
  const Case cases[] = {{1, ""},          {2, "a"},          {3, "ab"},  {4, "ab"},
                        {5, "ab\xC2\xA9"}, {6, "ab\xC2\xA9" "c"}, {7, "ab\xC2\xA9" "c"},
                        {8, "ab\xC2\xA9" "c"}, {9, text},      {50, text}};
  for (const Case& c : cases) {
    char buf[64];
    std::fill(std::begin(buf), std::end(buf), '#');
    int32_t n = CopyNoticeText(text, buf, c.size);
    EXPECT_STREQ(buf, c.expect) << "size " << c.size;
    EXPECT_EQ(n, static_cast<int32_t>(std::strlen(c.expect))) << "size " << c.size;
    EXPECT_EQ(buf[c.size], '#') << "size " << c.size;
  }
  // A negative size with no buffer still reports 9. With a buffer it copies nothing and returns 0.
  EXPECT_EQ(CopyNoticeText(text, nullptr, -5), 9);
  char one = '#';
  EXPECT_EQ(CopyNoticeText(text, &one, -1), 0);
  EXPECT_EQ(one, '#');
}

TEST_F(PelorixApp, SaveFailureKeepsTheOldSceneAndDeletesTheExchangeFile) {
  ASSERT_TRUE(theApp.InitInstance(nullptr));
  const std::string xv3 = m_dir.Path("old.xv3");
  const std::string exchange = m_dir.Path("x.bin");
  WriteBytes(xv3, "old scene");
  WriteMeshExchangeFile(exchange, QuadGrid(30), false);
  // The scene write fails after reading the exchange file. The call returns 0, the old file keeps
  // its bytes, the exchange file is deleted, no other file is left and no scene stays current.
  ltSetFaultForTesting(ltFault::saveWrite);
  tagXVL_WRITE_OPTION option{FALSE, 1, nullptr, FALSE, 100};
  EXPECT_EQ(MeshFileToXvl(xv3.c_str(), exchange.c_str(), &option, FALSE), 0);
  EXPECT_EQ(ReadBytes(xv3), "old scene");
  EXPECT_EQ(m_dir.Files(), std::vector<std::string>{"old.xv3"});
  EXPECT_EQ(ltCurrentScene(), nullptr);
}

TEST_F(PelorixApp, ReductionErrorsDoNotStopTheExport) {
  ASSERT_TRUE(theApp.InitInstance(nullptr));
  const std::string xv3 = m_dir.Path("r.xv3");
  const std::string exchange = m_dir.Path("x.bin");
  WriteMeshExchangeFile(exchange, QuadGrid(3), false);
  // 0 % is no ratio the kernel accepts: the export goes on unreduced.
  tagXVL_WRITE_OPTION option{FALSE, 0, nullptr, TRUE, 0};
  // 1f 8b are the gzip magic bytes.
  ASSERT_EQ(MeshFileToXvl(xv3.c_str(), exchange.c_str(), &option, FALSE), 1);
  // formatFlag 0 saves compressed.
  EXPECT_EQ(ReadBytes(xv3).substr(0, 2), "\x1f\x8b");
  ExpectValidScene(xv3);
  auto scene = ltLoadScene(xv3, ltLoadModeScene);
  ASSERT_EQ(scene->CollectBodies().size(), 1u);
  // QuadGrid(3) keeps its 9 faces because the reduction was skipped.
  EXPECT_EQ(scene->CollectBodies()[0]->FaceCount(), 9);
}
