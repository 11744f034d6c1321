/*
 * Starts programs with posix_spawn and the current environment, and reaps them with waitpid.
 */
#include "Process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

pid_t StartProcess(const std::string& program, const std::vector<std::string>& args, std::string* error) {
  if (program.empty()) {
    if (error) *error = std::strerror(ENOENT);
    errno = ENOENT;
    return -1;
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  // argv holds pointers into program and args, which stay alive through the spawn call; the list
  // ends with a null entry.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // A name containing a slash is used as a path, and any other name is searched in PATH. Both
  // calls return an error code rather than setting errno.
  int rc = program.find('/') != std::string::npos
               ? ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
               : ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    errno = rc;
    return -1;
  }
  return pid;
}

int WaitProcess(pid_t pid) {
  int status = 0;
  // waitpid is retried when a signal interrupts it.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A process ended by a signal has no exit status and gives -1.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}
