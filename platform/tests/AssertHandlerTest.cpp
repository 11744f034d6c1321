// The toolkit's assertions as the editor takes them: written to standard
// error with where they happened and what failed, and the program goes on;
// a report set by a test program sees each of them.

#include <gtest/gtest.h>

#include <wx/debug.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/AssertHandler.h"

namespace {

std::vector<std::string> g_reported;
void Record(const std::string& text) { g_reported.push_back(text); }

}  // namespace

TEST(AssertHandler, LogsWhereAndWhatAndGoesOn) {
  InstallAssertHandler();
  SetAssertReport(nullptr);
  testing::internal::CaptureStderr();
  const int line = __LINE__ + 1;
  wxASSERT_MSG(1 + 1 == 3, "sums are off");
  wxFAIL_MSG("second");
  const bool wentOn = true;
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(wentOn);
  EXPECT_NE(logged.find("AssertHandlerTest.cpp:" + std::to_string(line)), std::string::npos) << logged;
  EXPECT_NE(logged.find("TestBody"), std::string::npos) << logged;
  EXPECT_NE(logged.find("1 + 1 == 3"), std::string::npos) << logged;
  EXPECT_NE(logged.find("sums are off"), std::string::npos) << logged;
  EXPECT_NE(logged.find("second"), std::string::npos) << logged;
  // Both assertions, one line each.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 2) << logged;
}

TEST(AssertHandler, TheReportSeesEachAssertionWithTheLoggedText) {
  InstallAssertHandler();
  g_reported.clear();
  SetAssertReport(Record);
  testing::internal::CaptureStderr();
  wxFAIL_MSG("one");
  wxFAIL_MSG("two");
  const std::string logged = testing::internal::GetCapturedStderr();
  SetAssertReport(nullptr);
  ASSERT_EQ(g_reported.size(), 2u);
  EXPECT_NE(g_reported[0].find("one"), std::string::npos);
  EXPECT_NE(g_reported[1].find("two"), std::string::npos);
  EXPECT_EQ(logged, g_reported[0] + "\n" + g_reported[1] + "\n");
  EXPECT_EQ(FormatAssertion("a.cpp", 7, "F", "x > 0", "why"), "Assertion failed: a.cpp:7 in F(): x > 0: why");
  EXPECT_EQ(FormatAssertion("a.cpp", 7, "", "", ""), "Assertion failed: a.cpp:7");
}
