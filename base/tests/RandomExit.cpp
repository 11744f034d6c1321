#include "base/tests/RandomExit.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "base/Parallel.h"

namespace {

using Clock = std::chrono::steady_clock;

// Far more tasks than run before exit() comes.
constexpr int kManyTasks = 1000000;

enum class FROM { FIRST_CALLER, HELPER, LEADER, OTHER_THREAD, MAIN_WAITING };
const char* const kFromNames[] = {"the thread of the first call", "a helper", "a helper leading a call",
                                  "a thread outside all calls", "the main thread, outside the call"};

struct tagPLAN {
  int status = 0;
  int depth = 1;  // calls one to three deep
  bool stops[3] = {};
  bool ahead = false;        // the calls one deep are made in CParallelTask work
  bool firstOutside = false;  // the first call is made by a thread outside the pool, not the main thread
  FROM from = FROM::FIRST_CALLER;
  int level = 0;  // the depth of the call exit() is called in
  int delayUs = 0;
  bool exitHolds = false;  // exit() called holding the lock, where it is free
  int lockLevel = -1;      // tasks at this depth hold the lock across their nested call
  bool lockInner = false;  // the innermost tasks take the lock a moment
  bool guard = false;      // the calls one deep are made by a static's initialiser
  bool destructors = false, destructorStops = false;  // tasks keep an object calling the pool as it goes
  bool second = false;                 // a second thread outside the pool makes calls all along
  bool callBefore = false;             // a handler that runs before the pool's calls it
  bool callAfter = false, afterStop = false;  // one that runs after it does
  bool lockAfter = false;              // one that runs after it takes the lock
  bool guardAfter = false;             // one that runs after it needs the static
  bool staticCalls = false, staticLocks = false;  // a static's destructor calls the pool, takes the lock
};

tagPLAN MakePlan(uint32_t seed) {
  std::mt19937 rng(seed);
  auto coin = [&](unsigned in) { return rng() % in == 0; };
  tagPLAN p;
  p.status = static_cast<int>(rng() % 200);
  p.depth = 1 + static_cast<int>(rng() % 3);
  for (bool& stop : p.stops) stop = coin(2);
  p.ahead = p.depth > 1 && coin(3);
  p.firstOutside = coin(3);
  p.from = static_cast<FROM>(rng() % (p.firstOutside ? 5 : 4));
  if (p.from == FROM::LEADER && p.depth == 1) p.from = FROM::HELPER;
  p.level = p.from == FROM::LEADER ? 1 + static_cast<int>(rng() % static_cast<unsigned>(p.depth - 1))
            : p.from == FROM::HELPER ? static_cast<int>(rng() % static_cast<unsigned>(p.depth))
                                     : 0;
  p.delayUs = static_cast<int>(rng() % 20000);
  p.exitHolds = coin(3);
  p.lockLevel = p.depth > 1 && coin(2) ? static_cast<int>(rng() % static_cast<unsigned>(p.depth - 1)) : -1;
  p.lockInner = coin(3);
  p.guard = p.depth > 1 && !p.ahead && coin(4);
  p.destructors = coin(3);
  p.destructorStops = coin(2);
  p.second = coin(3);
  p.callBefore = coin(3);
  p.callAfter = coin(2);
  p.afterStop = coin(2);
  p.lockAfter = coin(3);
  p.guardAfter = p.guard && coin(2);
  p.staticCalls = coin(3);
  p.staticLocks = coin(3);
  // exit() holding the lock outside all tasks, and the lock taken after
  // the pool's handler, would wait for itself, with the pool or without.
  if ((p.from == FROM::OTHER_THREAD || p.from == FROM::MAIN_WAITING) && (p.lockAfter || p.staticLocks)) p.exitHolds = false;
  return p;
}

tagPLAN g_plan;
std::mutex g_lock;
std::atomic<bool> g_exitCalled{false}, g_poolEnded{false}, g_fault{false};
std::atomic<Clock::rep> g_endFrom{0};
std::atomic<std::thread::id> g_exiter, g_firstCaller, g_mainThread, g_otherThread, g_secondThread;
int64_t* g_tellAt = nullptr;

void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

bool Due() { return Clock::now().time_since_epoch().count() >= g_endFrom.load(); }

void Exit(bool mayHold = true) {
  if (g_exitCalled.exchange(true)) return;
  g_exiter = std::this_thread::get_id();
  // Held across exit(): never let go.
  if (g_plan.exitHolds && mayHold) static_cast<void>(g_lock.try_lock());
  if (g_tellAt != nullptr) *g_tellAt = Clock::now().time_since_epoch().count();
  std::exit(g_plan.status);
}

// Answers no; asked once the pool's handler returned, only the thread
// running exit() and threads outside the pool may ask it.
bool NeverStop() {
  const std::thread::id self = std::this_thread::get_id();
  if (g_poolEnded.load() && self != g_exiter.load() && self != g_firstCaller.load() && self != g_mainThread.load() &&
      self != g_otherThread.load() && self != g_secondThread.load())
    g_fault = true;
  return false;
}

// A call of `tasks` tasks on `threads` threads, with a stop test or none:
// whole or, with a stop test, false; never back with tasks missing.
void CheckedCall(int tasks, int threads, bool withStop, const std::function<void(int)>& task) {
  std::atomic<int> ran{0};
  const std::function<void(int)> counted = [&](int i) {
    task(i);
    ++ran;
  };
  bool whole = true;
  if (withStop) {
    whole = ParallelFor(tasks, threads, counted, NeverStop);
  } else {
    ParallelFor(tasks, threads, counted);
  }
  if (whole && ran.load() != tasks) g_fault = true;
}

// Calls the pool as it goes.
struct tagCALLS_AS_IT_GOES {
  ~tagCALLS_AS_IT_GOES() { CheckedCall(50, 2, g_plan.destructorStops, [](int) {}); }
};

void RandomCall(int level);

int Guarded() {
  static const int built = [] {
    RandomCall(1);
    return 1;
  }();
  return built;
}

void RandomTask(int level, std::thread::id leader) {
  // Once the pool's handler returned, calls run whole on their thread.
  if (g_poolEnded.load()) return;
  const bool mine = std::this_thread::get_id() == leader;
  const FROM here = mine ? (level == 0 ? FROM::FIRST_CALLER : FROM::LEADER) : FROM::HELPER;
  if (g_plan.from == here && g_plan.level == level && Due()) Exit();
  std::optional<tagCALLS_AS_IT_GOES> calls;
  if (g_plan.destructors) calls.emplace();
  if (mine || level + 1 >= g_plan.depth) {
    if (g_plan.lockInner && level + 1 >= g_plan.depth && !mine) {
      const std::lock_guard<std::mutex> hold(g_lock);
      Pause();
    } else {
      Pause();
    }
    return;
  }
  auto nest = [level] {
    if (level == 0 && g_plan.guard) {
      Guarded();
    } else if (level == 0 && g_plan.ahead) {
      CParallelTask work;
      work.Start([] { RandomCall(1); });
      Pause();
      work.Wait();
    } else {
      RandomCall(level + 1);
    }
  };
  if (g_plan.lockLevel == level) {
    const std::lock_guard<std::mutex> hold(g_lock);
    nest();
  } else {
    nest();
  }
}

void RandomCall(int level) {
  const std::thread::id leader = std::this_thread::get_id();
  CheckedCall(kManyTasks, 3, g_plan.stops[level], [level, leader](int) { RandomTask(level, leader); });
}

void FirstCall() {
  g_firstCaller = std::this_thread::get_id();
  RandomCall(0);
}

// A call as any, in a handler or a static's destructor.
void CallInTheEnd() { CheckedCall(200, 4, g_plan.afterStop, [](int) {}); }

struct tagAT_THE_END {
  ~tagAT_THE_END() {
    if (g_plan.staticCalls) CallInTheEnd();
    if (g_plan.staticLocks) {
      const std::lock_guard<std::mutex> hold(g_lock);
    }
  }
};

}  // namespace

int RandomExitStatus(uint32_t seed) { return MakePlan(seed).status; }

std::string RandomExitPlan(uint32_t seed) {
  const tagPLAN p = MakePlan(seed);
  char line[768];
  std::snprintf(line, sizeof line,
                "seed %u: exit(%d) from %s at depth %d of %d, %d us in; stop tests %d%d%d%s%s%s%s%s%s%s%s%s%s%s%s%s%s",
                seed, p.status, kFromNames[static_cast<int>(p.from)], p.level, p.depth, p.delayUs, p.stops[0],
                p.stops[1], p.stops[2], p.firstOutside ? ", the first call outside the pool" : "",
                p.ahead ? ", in CParallelTask work" : "", p.guard ? ", by a static's initialiser" : "",
                p.lockLevel >= 0 ? ", the lock held across calls" : "", p.lockInner ? ", the lock taken in tasks" : "",
                p.exitHolds ? ", exit() holding the lock" : "",
                p.destructors ? (p.destructorStops ? ", destructors calling (stop test)" : ", destructors calling") : "",
                p.second ? ", a second caller" : "", p.callBefore ? ", a call before the pool's handler" : "",
                p.callAfter ? (p.afterStop ? ", a call after it (stop test)" : ", a call after it") : "",
                p.lockAfter ? ", the lock taken after it" : "", p.guardAfter ? ", the static needed after it" : "",
                p.staticCalls ? ", a static's destructor calling" : "", p.staticLocks ? ", a static's destructor locking" : "");
  return line;
}

void RandomExitTellTheTimeAt(int64_t* at) { g_tellAt = at; }

void RunRandomExit(uint32_t seed) {
  ::alarm(30);
  g_plan = MakePlan(seed);
  const tagPLAN& p = g_plan;
  g_mainThread = std::this_thread::get_id();
  // Made, and registered, before the pool starts: run after its handler.
  // The last one tells whether anything went wrong.
  std::atexit([] {
    if (g_fault.load()) _exit(kRandomExitWrong);
  });
  static tagAT_THE_END s_atTheEnd;
  if (p.lockAfter)
    std::atexit([] {
      const std::lock_guard<std::mutex> hold(g_lock);
    });
  if (p.guardAfter)
    std::atexit([] {
      if (Guarded() != 1) g_fault = true;
    });
  if (p.callAfter) std::atexit(CallInTheEnd);
  std::atexit([] { g_poolEnded = true; });
  // The pool starts (every helper there may be).
  ParallelFor(8, std::max(8, WorkerThreadCount()), [](int) {});
  if (p.callBefore) std::atexit(CallInTheEnd);
  g_endFrom = (Clock::now() + std::chrono::microseconds(p.delayUs)).time_since_epoch().count();
  std::thread other([] {
    g_otherThread = std::this_thread::get_id();
    // Also ends the runs whose place never comes.
    std::this_thread::sleep_until(Clock::time_point(Clock::duration(g_endFrom.load())) +
                                  (g_plan.from == FROM::OTHER_THREAD ? std::chrono::milliseconds(0)
                                                                     : std::chrono::milliseconds(300)));
    Exit(g_plan.from == FROM::OTHER_THREAD);
  });
  other.detach();
  if (p.second) {
    std::thread([] {
      g_secondThread = std::this_thread::get_id();
      for (int k = 0; !g_poolEnded.load(); ++k) CheckedCall(64, 3, k % 2 != 0, [](int) { Pause(); });
    }).detach();
  }
  if (p.firstOutside) {
    std::thread(FirstCall).detach();
    if (p.from == FROM::MAIN_WAITING) {
      std::this_thread::sleep_until(Clock::time_point(Clock::duration(g_endFrom.load())));
      Exit();
    }
  } else {
    // Never whole: it ends only as exit() cuts it short (with a stop test).
    FirstCall();
    if (!g_exitCalled.load()) _exit(kRandomExitWrong);
  }
  // Here until exit() on another thread ends the process.
  for (;;) pause();
}
