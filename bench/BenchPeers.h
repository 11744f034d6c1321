#pragma once
// What the benchmarks that measure a peer side by side share: the load
// average (the machine is shared, so absolute times drift with it), the
// median of interleaved rounds, and a whole program measured as a process.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

// "load 1.23 2.34 3.45" (1, 5 and 15 minutes), or "load unknown".
inline std::string LoadAverage() {
  double load[3] = {};
  if (getloadavg(load, 3) != 3) return "load unknown";
  char text[64];
  std::snprintf(text, sizeof text, "load %.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

// The median of a few figures (the lower middle of an even count).
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[(v.size() - 1) / 2];
}

// One run of a program as a process: wall time from start to exit, its
// processor time (user and system) and its peak resident memory.
struct ProcessFigures {
  bool ok = false;
  double wallMs = 0, cpuMs = 0, peakMB = 0;
};

// The folder of the running executable, with a trailing slash.
inline std::string ExecutableFolder();

// Runs the program (no shell) through zv_stl_read --measure, beside this
// executable, which starts it from a small process and reports its figures.
inline ProcessFigures RunProcess(const std::vector<std::string>& args) {
  ProcessFigures f;
  char report[] = "/tmp/zv_bench_process_XXXXXX";
  const int fd = mkstemp(report);
  if (fd < 0) return f;
  const std::string launcher = ExecutableFolder() + "zv_stl_read";
  std::vector<char*> argv = {const_cast<char*>(launcher.c_str()), const_cast<char*>("--measure")};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  const bool ran = spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // The measured program's own output goes to the report too; the figures
  // are its last line.
  if (FILE* in = ran ? fdopen(fd, "r") : nullptr) {
    char line[512];
    std::rewind(in);
    while (std::fgets(line, sizeof line, in) != nullptr) {
      if (std::sscanf(line, "%lf %lf %lf", &f.wallMs, &f.cpuMs, &f.peakMB) == 3) f.ok = true;
    }
    std::fclose(in);
  } else {
    close(fd);
  }
  unlink(report);
  return f;
}

// The folder of the running executable, with a trailing slash.
inline std::string ExecutableFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  std::string p(path, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/') + 1);
}
