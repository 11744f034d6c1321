// Random exits in numbers: runs the pool's random exit (RandomExit.h) for
// many seeds, each in a child process of its own, a few at a time, and
// tallies how they ended: with the status given to exit(), with another
// status, aborted, killed by another signal, or hung (still running past
// the limit, then killed). Also the time from exit() to the end.
//
//   build/tests/zv_exit_driver [--runs N] [--jobs J] [--seed S] [--limit-ms T] [--slow 1]
//
// Seeds S, S+1, ... (S random unless given); a run's plan is printed when
// it does not end with its status.

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/tests/RandomExit.h"

namespace {

using Clock = std::chrono::steady_clock;

struct tagRUN {
  uint32_t seed = 0;
  pid_t pid = 0;
  Clock::time_point started;
  bool killed = false;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 2000, jobs = 4;
  long limitMs = 20000;
  bool slow = false;  // print the plans of the runs that took more than a second after exit()
  uint32_t seed = std::random_device{}();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--jobs") == 0) jobs = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    else if (std::strcmp(argv[i], "--limit-ms") == 0) limitMs = std::atol(argv[i + 1]);
    else if (std::strcmp(argv[i], "--slow") == 0) slow = std::atoi(argv[i + 1]) != 0;
  }
  if (runs <= 0) return 2;
  // When each child called exit(), shared with them.
  auto* exitAt = static_cast<int64_t*>(
      mmap(nullptr, sizeof(int64_t) * static_cast<size_t>(runs), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (exitAt == MAP_FAILED) return 2;
  std::printf("%d random exits from seed %u, %d at a time, limit %ld ms\n", runs, seed, jobs, limitMs);
  std::fflush(stdout);

  int withStatus = 0, otherStatus = 0, wrong = 0, aborted = 0, signalled = 0, hung = 0;
  std::vector<double> ms;  // exit() to the end, for the runs that called it
  std::vector<tagRUN> running;
  int next = 0, done = 0;
  auto report = [&](const tagRUN& r, const char* what) {
    std::printf("  %s: %s\n", what, RandomExitPlan(r.seed).c_str());
  };
  while (done < runs) {
    while (static_cast<int>(running.size()) < jobs && next < runs) {
      tagRUN r;
      r.seed = seed + static_cast<uint32_t>(next);
      const int slot = next++;
      exitAt[slot] = 0;
      r.started = Clock::now();
      std::fflush(stdout);
      r.pid = fork();
      if (r.pid == 0) {
        RandomExitTellTheTimeAt(&exitAt[slot]);
        RunRandomExit(r.seed);
      }
      if (r.pid < 0) return 2;
      running.push_back(r);
    }
    bool reaped = false;
    for (size_t k = 0; k < running.size(); ++k) {
      tagRUN& r = running[k];
      int status = 0;
      const pid_t got = waitpid(r.pid, &status, WNOHANG);
      const Clock::time_point now = Clock::now();
      if (got == 0) {
        if (!r.killed && now - r.started > std::chrono::milliseconds(limitMs)) {
          kill(r.pid, SIGKILL);
          r.killed = true;
        }
        continue;
      }
      const int slot = static_cast<int>(r.seed - seed);
      if (exitAt[slot] != 0) {
        ms.push_back(std::chrono::duration<double, std::milli>(now - Clock::time_point(Clock::duration(exitAt[slot]))).count());
        if (slow && ms.back() > 1000) report(r, "past 1 s");
      }
      const int expected = RandomExitStatus(r.seed);
      if (r.killed) {
        ++hung;
        report(r, "hung");
      } else if (WIFEXITED(status) && WEXITSTATUS(status) == expected) {
        ++withStatus;
      } else if (WIFEXITED(status) && WEXITSTATUS(status) >= kRandomExitWrong) {
        ++wrong;
        report(r, "a call came back wrong");
      } else if (WIFEXITED(status)) {
        ++otherStatus;
        char what[64];
        std::snprintf(what, sizeof what, "status %d", WEXITSTATUS(status));
        report(r, what);
      } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) {
        ++aborted;
        report(r, "aborted");
      } else {
        ++signalled;
        char what[64];
        std::snprintf(what, sizeof what, "signal %d", WIFSIGNALED(status) ? WTERMSIG(status) : -1);
        report(r, what);
      }
      ++done;
      running.erase(running.begin() + static_cast<long>(k));
      --k;
      reaped = true;
    }
    if (!reaped) usleep(1000);
  }
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))]; };
  const long past = std::count_if(ms.begin(), ms.end(), [](double m) { return m > 1000; });
  std::printf("ended with their status %d, another status %d, wrong %d, aborted %d, other signals %d, hung %d\n",
              withStatus, otherStatus, wrong, aborted, signalled, hung);
  std::printf("exit() to the end: median %.1f ms, p90 %.1f, p99 %.1f, max %.1f; past 1 s: %ld\n", at(0.5), at(0.9),
              at(0.99), ms.empty() ? 0.0 : ms.back(), past);
  return withStatus == runs ? 0 : 1;
}
