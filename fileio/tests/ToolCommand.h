#pragma once
// Running the outside checkers of the tool tests.

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>

// Runs a command line made of our own program names and paths; its output
// (standard error included) and exit status.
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

// A path as one shell word (our own paths hold no quote).
inline std::string Quote(const std::string& s) { return "'" + s + "'"; }
