#pragma once
// Tests that check our output with outside programs run them through this.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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

// The same with an argument vector and no shell, for arguments that hold
// quotes, blanks or dollar signs. The program is looked up in PATH.
inline std::pair<std::string, int> RunProgram(const std::vector<std::string>& argv) {
  std::string out;
  int pipefd[2];
  if (argv.empty() || pipe(pipefd) != 0) return {out, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  extern char** environ;
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  if (rc != 0) return {out, -1};
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return {out, -1};
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}
