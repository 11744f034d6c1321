#pragma once
// Tests that check our output with outside programs run them through this.

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>

// Runs a command line made of our own program names and paths; its output
// (standard error included) and exit status (-1 when it did not exit).
inline std::pair<std::string, int> RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return {out, -1};
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}
