/*
 * Tests that StartProcess hands arguments to a program one by one and that WaitProcess returns its
 * exit code. The helper tool writes each argument after --record FILE on its own line of FILE, and
 * exits with the code given after --exit.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "Process.h"

TEST(Process, ArgumentsArriveUntouched) {
  char tmpl[] = "/tmp/zvprocXXXXXX";
  int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // The arguments hold blanks, quotes, command substitution, shell operators and a glob, which a
  // shell would change or act on.
  const std::vector<std::string> args = {"--record", tmpl, "plain", "with space", "$(touch /tmp/zv_pwned)",
                                         "a;b|c&d", "\"quoted\" 'single'", "*"};
  std::string err;
  pid_t pid = StartProcess(ZV_TEST_TOOL_PATH, args, &err);
  ASSERT_GT(pid, 0) << err;
  EXPECT_EQ(WaitProcess(pid), 0);
  std::ifstream in(tmpl);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The first two arguments are the option and the file, so the remaining ones must come back in
  // order, unchanged.
  EXPECT_EQ(lines, std::vector<std::string>(args.begin() + 2, args.end()));
  // The marker file is missing only if the substitution text was never run as a command.
  EXPECT_NE(::access("/tmp/zv_pwned", F_OK), 0);
  ::unlink(tmpl);
}

TEST(Process, FailuresAreReported) {
  std::string err;
  EXPECT_EQ(StartProcess("/nonexistent/player", {"x"}, &err), -1);
  EXPECT_FALSE(err.empty());
  // An empty program path also fails with -1.
  EXPECT_EQ(StartProcess("", {}, &err), -1);
  pid_t pid = StartProcess(ZV_TEST_TOOL_PATH, {"--exit", "3"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitProcess(pid), 3);
}
