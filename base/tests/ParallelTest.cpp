// Work spread over the cores: every task once on any number of threads,
// indices handed out without wrapping at the end of the int range (by the
// claims and through a call), more threads than cores when asked, failures
// passed on to the caller (also an allocation failing while the helpers
// start), the caller's stop asked while helpers work, a caller with a stop
// doing its share, work handed to a helper, nested and concurrent calls,
// an exit that does not wait for the tasks left, not even those of nested
// calls helpers lead, and ends the program from whatever thread calls it,
// wherever it is and whatever the helpers hold, and calls made after the
// pool's exit handler that run all their tasks and ask no stop test on
// another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "base/Parallel.h"
#include "base/Pieces.h"
#include "base/tests/RandomExit.h"

// The calling thread's allocations counted while armed; the one numbered
// g_failAt fails.
namespace {
std::atomic<bool> g_armed{false};
std::thread::id g_caller;
int g_allocations = 0;
int g_failAt = 0;
}  // namespace

bool FailThisAllocation() {
  return g_armed.load(std::memory_order_relaxed) && std::this_thread::get_id() == g_caller &&
         ++g_allocations == g_failAt;
}
#include "base/testsupport/FailingNew.h"
#include "base/testsupport/ScopedThreads.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `done` holds, at most `limit` (a loaded machine may keep a
// thread waiting long).
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace

TEST(Parallel, EveryTaskRunsOnceOnAnyNumberOfThreads) {
  for (int threads : {1, 2, 3, 8, 16, kMaxWorkerThreads, 1000})
    for (int count : {0, 1, 5, 1000}) {
      std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
      ParallelFor(count, threads, [&](int i) { ++runs[static_cast<size_t>(i)]; });
      for (int i = 0; i < count; ++i) ASSERT_EQ(runs[static_cast<size_t>(i)], 1) << threads << " threads, task " << i;
    }
}

// The last indices below INT_MAX, claimed by many threads at once, and the
// claims that come after them: each index once, none outside the range,
// and the counter stays at the end (it would wrap to INT_MIN if each
// claim counted on).
TEST(Parallel, ClaimsAtTheEndOfTheIntRangeNeverWrap) {
  for (const int count : {INT_MAX, INT_MAX - 1, 1000}) {
    constexpr int kLast = 5000;
    parallel_detail::CTaskClaims claims(count, count - kLast);
    std::vector<std::atomic<int>> runs(kLast);
    std::atomic<int> outside{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        // Each thread claims on well past the end.
        for (int k = 0; k < kLast; ++k) {
          int i = 0;
          if (!claims.Claim(i)) continue;
          if (i < count - kLast || i >= count) {
            ++outside;
          } else {
            ++runs[static_cast<size_t>(i - (count - kLast))];
          }
        }
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(outside.load(), 0) << count;
    for (int k = 0; k < kLast; ++k) ASSERT_EQ(runs[static_cast<size_t>(k)], 1) << count << ", index " << count - kLast + k;
    EXPECT_TRUE(claims.AllClaimed()) << count;
    int i = 0;
    EXPECT_FALSE(claims.Claim(i)) << count;
  }
}

// The same end of the range through ParallelFor's own claiming, by its
// calling thread and helpers together, each claiming until one fails (a
// claim that counted on would wrap and hand out INT_MIN): each index once,
// none outside the range, and the call returns whole.
TEST(Parallel, ParallelForHandsOutTheEndOfTheIntRangeOnce) {
  constexpr int kLast = 20000;
  for (const int count : {INT_MAX, INT_MAX - 1, INT_MAX - 2})
    for (const int threads : {1, 2, 3, 8, 16})
      for (const bool withStop : {false, true}) {
        SCOPED_TRACE(testing::Message() << count << ", " << threads << " threads" << (withStop ? ", a stop" : ""));
        const int first = count - kLast;
        std::vector<std::atomic<int>> runs(kLast);
        const std::function<void(int)> task = [&](int i) {
          // Ends the call: one outside index claimed, more would follow.
          if (i < first || i >= count) throw std::out_of_range("index " + std::to_string(i));
          ++runs[static_cast<size_t>(i - first)];
        };
        bool whole = false;
        EXPECT_NO_THROW(whole = parallel_detail::ParallelForFrom(
                            first, count, threads, task, withStop ? std::function<bool()>([] { return false; }) : nullptr));
        EXPECT_TRUE(whole);
        int once = 0;
        for (const std::atomic<int>& r : runs) once += r.load() == 1;
        EXPECT_EQ(once, kLast);
      }
}

TEST(Parallel, ThreadsAskedForBeyondTheCoresAreHad) {
  {
    CScopedThreads use("16");
    EXPECT_EQ(WorkerThreadCount(), 16);
    // Sixteen tasks that each wait for all sixteen to have started: they
    // run on sixteen threads at once.
    std::atomic<int> arrived{0};
    std::mutex lock;
    std::set<std::thread::id> ids;
    ParallelFor(16, WorkerThreadCount(), [&](int) {
      ++arrived;
      EXPECT_TRUE(WaitFor([&] { return arrived.load() == 16; }));
      std::lock_guard<std::mutex> hold(lock);
      ids.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(ids.size(), 16u);
  }
  {
    CScopedThreads use("100000");
    EXPECT_EQ(WorkerThreadCount(), kMaxWorkerThreads);
  }
  {
    CScopedThreads use("1");
    EXPECT_EQ(WorkerThreadCount(), 1);
  }
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (const char* unset : {static_cast<const char*>(nullptr), "0", "-3", "four", ""}) {
    CScopedThreads use(unset);
    EXPECT_EQ(WorkerThreadCount(), std::min(cores, kMaxWorkerThreads)) << (unset != nullptr ? unset : "unset");
  }
}

TEST(Parallel, AFailingTaskStopsTheWorkAndReachesTheCaller) {
  for (int threads : {1, 4, 16}) {
    std::atomic<int> ran{0};
    EXPECT_THROW(ParallelFor(10000, threads,
                             [&](int i) {
                               ++ran;
                               if (i == 10) throw std::runtime_error("task 10");
                               std::this_thread::sleep_for(std::chrono::microseconds(20));
                             }),
                 std::runtime_error);
    const int after = ran.load();
    EXPECT_LT(after, 10000) << threads;
    // Nothing runs on once the call has returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ran.load(), after) << threads;
  }
}

TEST(ParallelDeathTest, AnAllocationFailingWhileTheHelpersStartNeverEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each child process is fresh: its first call starts the helpers.
  for (int failAt = 1; failAt <= 8; ++failAt) {
    EXPECT_EXIT(
        {
          g_caller = std::this_thread::get_id();
          g_allocations = 0;
          g_failAt = failAt;
          std::atomic<int> ran{0};
          const std::function<void(int)> task = [&](int) { ++ran; };
          g_armed = true;
          bool failed = false;
          try {
            ParallelFor(64, 4, task);
          } catch (const std::bad_alloc&) {
            failed = true;
          }
          g_armed = false;
          const bool whole = failed || ran == 64;
          // And the next call works, on helpers if there are any.
          ran = 0;
          ParallelFor(64, 4, task);
          std::exit(whole && ran == 64 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "")
        << "allocation " << failAt;
  }
}

TEST(Parallel, TheCallersStopIsAskedWhileAHelperWorks) {
  // The caller's own task waits for a helper to take the other, which
  // lasts until the caller has been asked five times more.
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> helperStarted{false};
  std::atomic<int> asked{0};
  const bool done = ParallelFor(
      2, 2,
      [&](int) {
        if (std::this_thread::get_id() == caller) {
          EXPECT_TRUE(WaitFor([&] { return helperStarted.load(); }));
          return;
        }
        helperStarted = true;
        const int from = asked.load();
        EXPECT_TRUE(WaitFor([&] { return asked.load() >= from + 5; }));
      },
      [&] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        ++asked;
        return false;
      });
  EXPECT_TRUE(done);
  EXPECT_TRUE(helperStarted);
  EXPECT_GE(asked.load(), 5);
}

// A caller with a stop does its share of the tasks, asking the stop
// between them, rather than only watching the helpers: each helper's task
// waits for the caller to have done one, which it can only do itself.
TEST(Parallel, ACallerWithAStopDoesItsShareOfTheTasks) {
  for (int threads : {2, 4}) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> byCaller{0}, ran{0};
    std::atomic<bool> stopOffTheCaller{false};
    const bool done = ParallelFor(
        4 * threads, threads,
        [&](int) {
          ++ran;
          if (std::this_thread::get_id() == caller) {
            ++byCaller;
          } else {
            EXPECT_TRUE(WaitFor([&] { return byCaller.load() > 0; }, std::chrono::seconds(10)));
          }
        },
        [&] {
          if (std::this_thread::get_id() != caller) stopOffTheCaller = true;
          return false;
        });
    EXPECT_TRUE(done) << threads;
    EXPECT_EQ(ran.load(), 4 * threads) << threads;
    EXPECT_GT(byCaller.load(), 0) << threads;
    EXPECT_FALSE(stopOffTheCaller.load()) << threads;
  }
}

TEST(Parallel, AStopEndsTheWorkEarly) {
  for (int threads : {1, 4}) {
    std::atomic<int> ran{0}, asked{0};
    const bool done = ParallelFor(
        1000, threads,
        [&](int) {
          ++ran;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [&] { return ++asked >= 10; });
    EXPECT_FALSE(done) << threads;
    const int after = ran.load();
    EXPECT_LT(after, 1000) << threads;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ran.load(), after) << threads;
  }
  // A stop that throws: the exception reaches the caller.
  EXPECT_THROW(static_cast<void>(ParallelFor(
                   100, 4, [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); },
                   []() -> bool { throw std::runtime_error("stop"); })),
               std::runtime_error);
}

TEST(Parallel, WorkHandedToAHelper) {
  CParallelTask task;
  EXPECT_FALSE(task.IsStarted());
  EXPECT_TRUE(task.Wait());
  std::atomic<int> ran{0};
  task.Start([&] { ++ran; });
  EXPECT_TRUE(task.IsStarted());
  EXPECT_TRUE(task.Wait());
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(task.IsStarted());

  task.Start([] { throw std::runtime_error("ahead"); });
  EXPECT_THROW(task.Wait(), std::runtime_error);
  EXPECT_FALSE(task.IsStarted());

  // A helper busy with it: a stop ends the waiting, not the work.
  std::atomic<bool> started{false}, release{false};
  task.Start([&] {
    started = true;
    EXPECT_TRUE(WaitFor([&] { return release.load(); }));
    ++ran;
  });
  if (WaitFor([&] { return started.load(); })) {
    int asked = 0;
    EXPECT_FALSE(task.Wait([&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(task.IsStarted());
    release = true;
    EXPECT_TRUE(task.Wait());
    EXPECT_EQ(ran, 2);
  }

  // Started and left: the destructor waits for it.
  std::atomic<int> later{0};
  {
    CParallelTask left;
    left.Start([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++later;
    });
  }
  EXPECT_EQ(later, 1);
}

TEST(Parallel, NestedAndConcurrentCallsAllEnd) {
  std::vector<std::thread> callers;
  std::atomic<long> sum{0};
  for (int c = 0; c < 4; ++c)
    callers.emplace_back([&] {
      ParallelFor(50, 8, [&](int i) { ParallelFor(20, 4, [&](int j) { sum += i * 20 + j; }); });
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(sum.load(), 4L * (999 * 1000 / 2));
}

// Work in pieces: the pieces cover the range once, in order, at most
// `piece` long, the stop asked after each; once it answers true no piece
// follows. Fresh pages faulted in likewise, on any number of threads.
TEST(Pieces, PiecesCoverTheRangeAndEndAtAStop) {
  const struct {
    size_t n, piece;
    int stopAfter;  // the stop answers true at this ask (0: never)
    size_t covered;
    bool done;
  } cases[] = {
      {0, 4, 0, 0, true},      {10, 4, 0, 10, true},   {10, 4, 2, 8, false},
      {10, 4, 3, 10, false},   {8, 4, 0, 8, true},     {5, 0, 0, 5, true},
  };
  for (const auto& c : cases) {
    size_t next = 0;
    int asked = 0;
    bool inOrder = true;
    const bool done = InPieces(c.n, c.piece, c.stopAfter > 0 ? std::function<bool()>([&] { return ++asked == c.stopAfter; })
                                                              : std::function<bool()>(),
                               [&](size_t begin, size_t end) {
                                 inOrder = inOrder && begin == next && end > begin && end - begin <= std::max<size_t>(c.piece, 1);
                                 next = end;
                               });
    EXPECT_TRUE(inOrder) << c.n << "/" << c.piece;
    EXPECT_EQ(next, c.covered) << c.n << "/" << c.piece;
    EXPECT_EQ(done, c.done) << c.n << "/" << c.piece;
  }
  for (const char* threads : {"1", "4"}) {
    CScopedThreads use(threads);
    constexpr size_t kSize = size_t{3} << 20;
    std::vector<char> memory(kSize, 1);
    EXPECT_TRUE(FaultInPages(memory.data(), kSize)) << threads;
    for (size_t o = 0; o < kSize; o += 4096) ASSERT_EQ(memory[o], 0) << threads << ", page " << o / 4096;
    // On one thread the stop is asked after each piece; on more, the
    // helpers may take every piece before the caller asks.
    int asked = 0;
    const bool done = FaultInPages(memory.data(), kSize, [&] { return ++asked == 2; });
    if (std::string(threads) == "1") {
      EXPECT_FALSE(done);
      EXPECT_EQ(asked, 2);
    } else {
      EXPECT_EQ(done, asked < 2) << threads;
    }
  }
}

// exit() while a call runs on another thread: the helpers end the task
// they are on and take no more, so that the program ends without doing
// the tasks left (a hundred thousand of 100 microseconds, seconds on four
// threads). A handler that runs after the pool's own counts what ran.
namespace {
std::atomic<int> g_exitRan{0};
constexpr int kExitTasks = 100000;
}  // namespace

TEST(ParallelDeathTest, ExitDoesNotWaitForTheTasksLeft) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Registered before the pool starts, so it runs after the pool's
        // own handler has ended the helpers.
        std::atexit([] { std::_Exit(g_exitRan.load() < kExitTasks / 2 ? 0 : 2); });
        std::thread([] {
          ParallelFor(kExitTasks, 4, [](int) {
            ++g_exitRan;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
          });
        }).detach();
        if (!WaitFor([] { return g_exitRan.load() >= 100; })) std::_Exit(3);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// exit() called on any thread, wherever it is in the work: the program
// ends. Calls nest `levels` deep below the main thread's, each led by the
// helper that took a task of the one above and with one helper of its own;
// the leaders' own tasks pause. At `level` (0: the innermost call), once
// the innermost call has its helper, that helper or the level's leader in
// a task of its own calls exit(). A child that does not end is ended by
// an alarm.
namespace {
std::atomic<bool> g_exitCalled{false}, g_innermostJoined{false};
// Far more pauses than run in the minute the alarm gives.
constexpr int kManyTasks = 1000000;

void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

// When exit() was called, whether anything a case checks went wrong, and
// the calls a case wants made and those made (after the pool's handler).
std::atomic<Clock::rep> g_exitAt{0};
std::atomic<bool> g_fault{false};
std::atomic<int> g_callsWanted{0}, g_callsMade{0};
std::atomic<std::thread::id> g_exiter;

// The first thread to come calls exit(code); later ones return.
void ExitOnce(int code = 0) {
  if (g_exitCalled.exchange(true)) return;
  g_exitAt = Clock::now().time_since_epoch().count();
  g_exiter = std::this_thread::get_id();
  std::exit(code);
}

// Registered before the pool starts, so that it runs after the pool's own
// handler and after the statics made since: the program ends with code 2
// unless it ended within `limit` of exit() and nothing went wrong on the
// way.
template <int kLimitMs = 1000>
void CheckTheEnd() {
  std::atexit([] {
    const auto took = Clock::now() - Clock::time_point(Clock::duration(g_exitAt.load()));
    // A thread outside the pool is not waited for: a while for its call.
    WaitFor([] { return g_callsMade.load() >= g_callsWanted.load(); }, std::chrono::milliseconds(300));
    const bool missing = g_callsMade.load() < g_callsWanted.load();
    if (g_fault.load() || missing || took > std::chrono::milliseconds(kLimitMs)) {
      std::fprintf(stderr, "%s, %lld ms after exit()\n", g_fault.load() ? "wrong" : missing ? "calls missing" : "late",
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
      std::_Exit(2);
    }
  });
}

struct tagEXIT_AT {
  int levels, level;
  bool byLeader;
  const char* where;
};

void Lead(int level, const tagEXIT_AT& at) {
  const std::thread::id leader = std::this_thread::get_id();
  std::atomic<bool> deeper{false};
  ParallelFor(kManyTasks, 2, [&](int) {
    const bool mine = std::this_thread::get_id() == leader;
    if (!mine && level == 0) g_innermostJoined = true;
    if (level == at.level && mine == at.byLeader && g_innermostJoined.load()) ExitOnce();
    if (!mine && level > 0 && !deeper.exchange(true)) {
      Lead(level - 1, at);
    } else {
      Pause();
    }
  });
}

// Starts the helpers there are on this machine's cores, at least three.
void StartHelpers() {
  ParallelFor(8, std::max(8, WorkerThreadCount()), [](int) {});
}
}  // namespace

TEST(ParallelDeathTest, ExitEndsTheProgramWhereverItIsCalled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const tagEXIT_AT cases[] = {
      {0, 0, false, "a helper, in a task of the main thread's call"},
      {1, 0, false, "a helper, in a task of a call another helper leads"},
      {2, 0, false, "a helper, two calls deep"},
      {1, 0, true, "a helper leading a call, in a task of its own"},
      {2, 0, true, "a helper leading a call, in a call a helper leads"},
      {1, 1, true, "the main thread, while a helper leads a call"},
      {2, 2, true, "the main thread, while helpers lead calls two deep"},
      {2, 1, true, "a helper leading a call whose helper leads one"},
  };
  for (const tagEXIT_AT& at : cases) {
    EXPECT_EXIT(
        {
          ::alarm(60);
          StartHelpers();
          Lead(at.levels, at);
          std::_Exit(3);
        },
        testing::ExitedWithCode(0), "")
        << at.where;
  }
  // A helper doing the work another helper handed to the pool and waits
  // for.
  EXPECT_EXIT(
      {
        ::alarm(60);
        StartHelpers();
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> handedOn{false};
        ParallelFor(2, 2, [&](int) {
          if (std::this_thread::get_id() == caller) {
            WaitFor([&] { return handedOn.load(); });
            return;
          }
          handedOn = true;
          const std::thread::id self = std::this_thread::get_id();
          std::atomic<bool> taken{false};
          CParallelTask ahead;
          ahead.Start([&] {
            taken = true;
            // Done on the waiting thread itself: not the case looked for.
            ExitOnce(std::this_thread::get_id() != self ? 0 : 4);
          });
          WaitFor([&] { return taken.load(); });
          ahead.Wait();
        });
        std::_Exit(3);
      },
      testing::ExitedWithCode(0), "")
      << "a helper doing work handed on by a helper";
}

// exit() while helpers lead nested calls of thousands of tasks: they take
// no further task of them, so that exit() ends within the tasks in hand
// (the pool's handler returns within 100 ms), and such a call does not
// return as though all its tasks had run. A handler that runs just before
// the pool's own marks the ending; one that runs after it counts the tasks
// helpers started since then.
namespace {
std::atomic<bool> g_ending{false};
std::atomic<int> g_startedEnding{0}, g_helperLedRan{0}, g_wholeYetShort{0};
constexpr int kNestedTasks = 20000;
}  // namespace

TEST(ParallelDeathTest, ExitStopsTheNestedCallsHelpersLead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With a stop test the call cut short says so; without one it throws,
  // so that no caller goes on with results in part.
  for (const bool withStop : {true, false}) {
    EXPECT_EXIT(
        {
          ::alarm(120);
          // Registered before the pool starts: runs after its handler.
          std::atexit([] {
            // Left to run, a helper leading a call would start all its
            // tasks left, thousands.
            const auto took = Clock::now() - Clock::time_point(Clock::duration(g_exitAt.load()));
            std::_Exit(g_startedEnding.load() < kNestedTasks / 10 && g_wholeYetShort.load() == 0 &&
                               took < std::chrono::milliseconds(100)
                           ? 0
                           : 2);
          });
          StartHelpers();
          std::atexit([] { g_ending = true; });
          std::thread([withStop] {
            const std::thread::id caller = std::this_thread::get_id();
            // Cut short (a helper's task ended), the call stays there.
            ParallelFor(8, 8, [caller, withStop](int) {
              const bool byHelper = std::this_thread::get_id() != caller;
              std::atomic<int> ran{0};
              const std::function<void(int)> task = [&](int) {
                if (g_ending.load() && std::this_thread::get_id() != caller) ++g_startedEnding;
                ++ran;
                if (byHelper) ++g_helperLedRan;
                Pause();
              };
              bool whole = true;
              if (withStop)
                whole = ParallelFor(kNestedTasks, 8, task, [] { return false; });
              else
                ParallelFor(kNestedTasks, 8, task);
              if (whole && ran.load() < kNestedTasks) ++g_wholeYetShort;
            });
          }).detach();
          if (!WaitFor([] { return g_helperLedRan.load() >= 100; })) std::_Exit(3);
          ExitOnce();
        },
        testing::ExitedWithCode(0), "")
        << (withStop ? "with a stop test" : "without");
  }
}

// exit() on the main thread while a helper holds what another thread waits
// for across a nested call without a stop test: the guard of a static whose
// initialiser makes the call, which a second helper's task waits on; a lock
// that a static's destructor takes; the work of a static CParallelTask,
// whose destructor waits for it. The call ends by unwinding, which lets go
// of what it holds, and the program ends within a second.
namespace {
std::atomic<int> g_nestedRan{0};
std::atomic<bool> g_onTheGuard{false};

void CountAndPause(int) {
  ++g_nestedRan;
  Pause();
}

int BuiltByANestedCall() {
  static const int built = [] {
    ParallelFor(kManyTasks, 2, CountAndPause);
    return 1;
  }();
  return built;
}

std::mutex g_heldAcross;
struct tagTAKES_THE_LOCK_AT_END {
  ~tagTAKES_THE_LOCK_AT_END() { std::lock_guard<std::mutex> hold(g_heldAcross); }
};
// Made before the pool starts, so gone after its handler ran.
void TakeTheLockAtEnd() { static tagTAKES_THE_LOCK_AT_END takes; }

CParallelTask& AheadTillTheEnd() {
  static CParallelTask ahead;
  return ahead;
}

// Helpers run `onHelpers` (one each) in tasks of the main thread's call;
// the main thread, in a task of its own, waits until `ready` and exits
// with `code`.
void OnHelpersThenExit(const std::vector<std::function<void()>>& onHelpers, const std::function<bool()>& ready,
                       int code = 0) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<size_t> helpers{0};
  const int tasks = static_cast<int>(onHelpers.size()) + 1;
  ParallelFor(tasks, tasks, [&](int) {
    if (std::this_thread::get_id() != caller) {
      onHelpers[helpers++]();
      return;
    }
    if (!WaitFor(ready, std::chrono::seconds(10))) std::_Exit(3);
    ExitOnce(code);
  });
  std::_Exit(3);
}
}  // namespace

TEST(ParallelDeathTest, ExitEndsWhileAHelperHoldsWhatOthersWaitFor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* what;
    void (*run)();
  } cases[] = {
  // ThreadSanitizer's own handling of static guards never wakes a thread
  // that waits on a guard whose initialiser threw.
#ifndef __SANITIZE_THREAD__
      {"a static's guard held across its initialiser's call, another helper waiting on it",
       [] {
         StartHelpers();
         OnHelpersThenExit({[] { BuiltByANestedCall(); },
                            [] {
                              WaitFor([] { return g_nestedRan.load() > 0; });
                              g_onTheGuard = true;
                              BuiltByANestedCall();
                            }},
                           [] {
                             // The second helper on the guard a while.
                             return g_onTheGuard.load() && g_nestedRan.load() >= 50;
                           });
       }},
#endif
      {"a lock held across a call, taken by a static's destructor",
       [] {
         TakeTheLockAtEnd();
         StartHelpers();
         OnHelpersThenExit({[] {
                             std::lock_guard<std::mutex> hold(g_heldAcross);
                             ParallelFor(kManyTasks, 2, CountAndPause);
                           }},
                           [] { return g_nestedRan.load() >= 10; });
       }},
      {"a static CParallelTask whose work leads a call",
       [] {
         AheadTillTheEnd();
         StartHelpers();
         AheadTillTheEnd().Start([] { ParallelFor(kManyTasks, 2, CountAndPause); });
         if (!WaitFor([] { return g_nestedRan.load() >= 10; }, std::chrono::seconds(10))) std::_Exit(3);
         ExitOnce();
         std::_Exit(3);
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          ::alarm(5);
          CheckTheEnd();
          c.run();
        },
        testing::ExitedWithCode(0), "")
        << c.what;
  }
}

// Calls made once the pool's exit handler ran, with and without a stop
// test: in a handler registered before the pool started, in the destructor
// of a static made before it, and from a thread outside the pool that such
// a handler starts; exit() called on a helper (in a nested call's task) or
// on the main thread while helpers lead nested calls. Each call runs all
// its tasks, each once, on its calling thread, asks its stop test there,
// and returns whole.
namespace {
enum class AFTER { HANDLER, STATIC, OUTSIDE };
bool g_afterWithStop = false;

void CallAndCheck() {
  const std::thread::id caller = std::this_thread::get_id();
  constexpr int kTasks = 200;
  std::vector<std::atomic<int>> runs(kTasks);
  std::atomic<bool> elsewhere{false};
  const std::function<void(int)> task = [&](int i) {
    ++runs[static_cast<size_t>(i)];
    if (std::this_thread::get_id() != caller) elsewhere = true;
  };
  bool whole = true;
  if (g_afterWithStop) {
    whole = ParallelFor(kTasks, 4, task, [&] {
      if (std::this_thread::get_id() != caller) elsewhere = true;
      return false;
    });
  } else {
    ParallelFor(kTasks, 4, task);
  }
  int once = 0;
  for (const std::atomic<int>& r : runs) once += r.load() == 1;
  if (!whole || once != kTasks || elsewhere.load()) g_fault = true;
  ++g_callsMade;
}

struct tagCALLS_AT_END {
  ~tagCALLS_AT_END() { CallAndCheck(); }
};
void CallAtEnd() { static tagCALLS_AT_END calls; }
}  // namespace

TEST(ParallelDeathTest, CallsAfterThePoolsHandlerRunAllTheirTasks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const AFTER where : {AFTER::HANDLER, AFTER::STATIC, AFTER::OUTSIDE})
    for (const bool withStop : {false, true})
      for (const bool byHelper : {true, false}) {
        EXPECT_EXIT(
            {
              ::alarm(5);
              CheckTheEnd();
              g_afterWithStop = withStop;
              g_callsWanted = 1;
              switch (where) {
                case AFTER::HANDLER:
                  std::atexit(CallAndCheck);
                  break;
                case AFTER::STATIC:
                  CallAtEnd();
                  break;
                case AFTER::OUTSIDE:
                  std::atexit([] { std::thread(CallAndCheck).join(); });
                  break;
              }
              StartHelpers();
              static bool s_byHelper;
              s_byHelper = byHelper;
              OnHelpersThenExit({[] {
                                  ParallelFor(kManyTasks, 2, [](int i) {
                                    if (s_byHelper && g_nestedRan.load() >= 10) ExitOnce();
                                    CountAndPause(i);
                                  });
                                }},
                                [] { return !s_byHelper && g_nestedRan.load() >= 10; });
            },
            testing::ExitedWithCode(0), "")
            << (where == AFTER::HANDLER ? "in a handler" : where == AFTER::STATIC ? "in a static's destructor" : "outside the pool")
            << (withStop ? ", with a stop test" : ", without") << (byHelper ? ", exit() on a helper" : ", exit() on the main thread");
      }
}

// A helper leads a nested call with a stop test; a helper working on that
// call calls exit() while the leader is within a task of its own. The
// leader's stop test, which reads a static made after the pool started
// (gone before the pool's handler runs), is asked on no thread but the one
// running exit() from then on; a handler after the pool's looks out for it
// a while.
namespace {
std::atomic<bool> g_poolEnded{false}, g_leaderWaits{false};
std::atomic<int> g_askedAfter{0};

const std::string& NameTheStopReads() {
  static const std::string name(64, 's');
  return name;
}
}  // namespace

TEST(ParallelDeathTest, NoStopTestIsAskedOnceThePoolsHandlerReturned) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::alarm(5);
        CheckTheEnd();
        std::atexit([] {
          g_poolEnded = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          if (g_askedAfter.load() > 0) g_fault = true;
        });
        StartHelpers();
        NameTheStopReads();
        const std::thread::id caller = std::this_thread::get_id();
        ParallelFor(2, 2, [caller](int) {
          if (std::this_thread::get_id() == caller) {
            WaitFor([] { return false; }, std::chrono::seconds(10));
            std::_Exit(3);
          }
          const std::thread::id leader = std::this_thread::get_id();
          std::atomic<bool> waited{false};
          const bool whole = ParallelFor(
              kManyTasks, 2,
              [&](int) {
                if (std::this_thread::get_id() != leader) {
                  if (g_leaderWaits.load()) ExitOnce();
                } else if (!waited.exchange(true)) {
                  // Its own task outlasts the pool's handler, if that does
                  // not wait for it.
                  g_leaderWaits = true;
                  WaitFor([] { return g_poolEnded.load(); }, std::chrono::milliseconds(300));
                  return;
                }
                Pause();
              },
              [] {
                if (g_poolEnded.load()) ++g_askedAfter;
                return NameTheStopReads()[0] != 's';
              });
          if (whole) g_fault = true;
        });
        std::_Exit(3);
      },
      testing::ExitedWithCode(0), "");
}

// exit() at a random moment from a random place: the main thread in a task
// of its call; a helper in a task of a call one to three deep; a helper
// leading such a call, in a task of its own (the calls one deep also made
// in CParallelTask work); a thread outside the pool. Each call has a stop
// test or none, and handlers call ParallelFor before and after the pool's
// own. Each child ends with code 0 within a second of exit(), the calls of
// the handlers whole, no stop test asked by a helper once the pool's
// handler returned. The child tells its case on failure.
namespace {
enum class FROM { MAIN, HELPER, LEADER, OUTSIDE };
const char* const kFromNames[] = {"the main thread", "a helper", "a leader", "a thread outside the pool"};

struct tagRANDOM_END {
  int depth = 1;  // calls one to three deep
  FROM from = FROM::MAIN;
  int level = 0;  // the depth of the call it is called in (0: the main thread's)
  bool stops[3] = {};
  bool ahead = false;  // the calls one deep are made in CParallelTask work
  int delayUs = 0;
  bool callAfter = false, callBefore = false;  // in handlers after and before the pool's
};
tagRANDOM_END g_end;
std::atomic<Clock::rep> g_endFrom{0};
std::atomic<std::thread::id> g_mainThread, g_outsideThread;

bool EndHere(FROM from, int level) {
  return g_end.from == from && g_end.level == level && Clock::now().time_since_epoch().count() >= g_endFrom.load();
}

// Answers no; a helper other than the one running exit() must not ask it
// once the pool's handler returned.
bool NeverStop() {
  const std::thread::id self = std::this_thread::get_id();
  if (g_poolEnded.load() && self != g_mainThread.load() && self != g_outsideThread.load() && self != g_exiter.load())
    g_fault = true;
  return false;
}

void RandomCall(int level);

void RandomTask(int level, std::thread::id leader) {
  const bool mine = std::this_thread::get_id() == leader;
  if (EndHere(mine ? (level == 0 ? FROM::MAIN : FROM::LEADER) : FROM::HELPER, level)) ExitOnce();
  if (mine || level + 1 >= g_end.depth) {
    Pause();
  } else if (level == 0 && g_end.ahead) {
    CParallelTask work;
    work.Start([] { RandomCall(1); });
    Pause();
    work.Wait();
  } else {
    RandomCall(level + 1);
  }
}

void RandomCall(int level) {
  const std::thread::id leader = std::this_thread::get_id();
  const std::function<void(int)> task = [level, leader](int) { RandomTask(level, leader); };
  if (g_end.stops[level]) {
    static_cast<void>(ParallelFor(kManyTasks, 3, task, NeverStop));
  } else {
    ParallelFor(kManyTasks, 3, task);
  }
}

// Before the pool's handler: a call as any, on helpers too.
void CallBeforeThePools() {
  std::vector<std::atomic<int>> runs(200);
  const bool whole = ParallelFor(200, 4, [&](int i) { ++runs[static_cast<size_t>(i)]; }, NeverStop);
  int once = 0;
  for (const std::atomic<int>& r : runs) once += r.load() == 1;
  if (!whole || once != 200) g_fault = true;
  ++g_callsMade;
}
}  // namespace

TEST(ParallelDeathTest, ExitAtRandomMomentsFromRandomPlacesEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A child costs some 40 ms, under a sanitizer a second.
#ifdef ZV_SANITIZE_BUILD
  constexpr int kRuns = 12;
#else
  constexpr int kRuns = 40;
#endif
  for (int run = 0; run < kRuns; ++run) {
    EXPECT_EXIT(
        {
          ::alarm(10);
          CheckTheEnd();
          std::mt19937 rng(std::random_device{}());
          tagRANDOM_END& e = g_end;
          e.depth = 1 + static_cast<int>(rng() % 3);
          e.from = static_cast<FROM>(rng() % 4);
          if (e.from == FROM::LEADER && e.depth == 1) e.from = FROM::HELPER;
          e.level = e.from == FROM::MAIN      ? 0
                    : e.from == FROM::LEADER  ? 1 + static_cast<int>(rng() % static_cast<unsigned>(e.depth - 1))
                    : e.from == FROM::HELPER  ? e.depth - 1  // helpers above lead the calls below
                                              : 0;
          for (bool& stop : e.stops) stop = rng() % 2 != 0;
          e.ahead = e.depth > 1 && rng() % 3 == 0;
          e.delayUs = static_cast<int>(rng() % 20000);
          e.callAfter = rng() % 2 != 0;
          e.callBefore = rng() % 2 != 0;
          g_afterWithStop = rng() % 2 != 0;
          std::fprintf(stderr, "exit() from %s at depth %d of %d, %d us in; stop tests %d%d%d%s%s%s\n",
                       kFromNames[static_cast<int>(e.from)], e.level, e.depth, e.delayUs, e.stops[0], e.stops[1],
                       e.stops[2], e.ahead ? ", in CParallelTask work" : "",
                       e.callAfter ? (g_afterWithStop ? ", a call after the pool's handler (stop test)" : ", a call after the pool's handler") : "",
                       e.callBefore ? ", a call before it" : "");
          if (e.callAfter) {
            ++g_callsWanted;
            std::atexit(CallAndCheck);
          }
          std::atexit([] { g_poolEnded = true; });
          StartHelpers();
          if (e.callBefore) {
            ++g_callsWanted;
            std::atexit(CallBeforeThePools);
          }
          g_mainThread = std::this_thread::get_id();
          g_endFrom = (Clock::now() + std::chrono::microseconds(e.delayUs)).time_since_epoch().count();
          std::thread outside([] {
            // Also ends the cases whose place never comes.
            const auto at = Clock::time_point(Clock::duration(g_endFrom.load())) +
                            (g_end.from == FROM::OUTSIDE ? std::chrono::milliseconds(0) : std::chrono::milliseconds(300));
            std::this_thread::sleep_until(at);
            ExitOnce();
          });
          g_outsideThread = outside.get_id();
          outside.detach();
          RandomCall(0);
          std::this_thread::sleep_for(std::chrono::seconds(10));
          std::_Exit(3);
        },
        testing::ExitedWithCode(0), "")
        << "run " << run;
  }
}

// A call with a stop test a task of which exit() cut short (the task's own
// call, without one, threw) returns false, as a stop ends it, whatever runs
// it: a helper alone, a helper with helpers, a thread outside the pool
// with helpers (its own tasks are not cut short). exit() is called on the
// main thread.
namespace {
void CallWhoseTasksAreCut(int threads, bool callerPauses) {
  const std::thread::id caller = std::this_thread::get_id();
  try {
    const bool whole = ParallelFor(
        kManyTasks, threads,
        [caller, callerPauses](int) {
          if (callerPauses && std::this_thread::get_id() == caller) {
            Pause();
          } else {
            ParallelFor(kManyTasks, 2, CountAndPause);
          }
        },
        [] { return false; });
    if (whole) g_fault = true;
    ++g_callsMade;
  } catch (...) {
    g_fault = true;
  }
}
}  // namespace

TEST(ParallelDeathTest, ACallWithAStopTestWhoseTaskWasCutShortReturnsFalse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* what;
    void (*run)();
  } cases[] = {
      {"a helper alone",
       [] { OnHelpersThenExit({[] { CallWhoseTasksAreCut(1, false); }}, [] { return g_nestedRan.load() >= 10; }); }},
      {"a helper with helpers",
       [] { OnHelpersThenExit({[] { CallWhoseTasksAreCut(2, false); }}, [] { return g_nestedRan.load() >= 10; }); }},
      {"a thread outside the pool",
       [] {
         std::thread([] { CallWhoseTasksAreCut(3, true); }).detach();
         if (!WaitFor([] { return g_nestedRan.load() >= 10; }, std::chrono::seconds(10))) std::_Exit(3);
         ExitOnce();
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          ::alarm(5);
          CheckTheEnd();
          g_callsWanted = 1;
          StartHelpers();
          c.run();
          std::_Exit(3);
        },
        testing::ExitedWithCode(0), "")
        << c.what;
  }
}

// exit() while a thread outside the pool is in a call without a stop test
// whose task, on a helper, is in a nested call: the nested call is cut
// short, and with it that task. The outside thread's call cannot return
// whole, and it throws at no thread outside the pool (ordinary code does
// not catch CParallelExit): the thread stays in the call until the process
// is gone, and the program ends with the status exit() was given. exit()
// from a thread outside the pool or from a helper of another thread's call
// while the main thread makes the call, on the main thread while another
// thread outside the pool makes it; and work handed on whose call was cut
// short, waited for by the main thread. The rest of exit() takes a while,
// as it may. Each case runs as ordinary code: an exception that reaches it
// ends the program.
namespace {
constexpr int kStatus = 9;
std::atomic<bool> g_aheadTaken{false};

void AsOrdinaryCode(void (*run)()) noexcept { run(); }

// A call without a stop test whose tasks on helpers each make a nested
// call; the calling thread's own tasks pause.
void CallNestingOnHelpers() {
  const std::thread::id caller = std::this_thread::get_id();
  ParallelFor(kManyTasks, 3, [caller](int) {
    if (std::this_thread::get_id() == caller) {
      Pause();
      return;
    }
    ParallelFor(kManyTasks, 2, CountAndPause);
  });
  g_fault = true;  // returned with tasks missing
}

bool NestedRan() { return g_nestedRan.load() >= 10; }

void ExitOnceNestedRan() {
  if (!WaitFor(NestedRan, std::chrono::seconds(10))) std::_Exit(3);
  ExitOnce(kStatus);
}

// Registered before the pool starts: the rest of exit() after the pool's
// handler takes a while, as it may.
void ExitTakesAWhileAfterThePool() {
  std::atexit([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
}
}  // namespace

TEST(ParallelDeathTest, AThreadOutsideThePoolWhoseCallLostATaskStaysInIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* what;
    void (*run)();
  } cases[] = {
      {"exit() on a thread outside the pool, the main thread in the call",
       [] {
         std::thread(ExitOnceNestedRan).detach();
         CallNestingOnHelpers();
       }},
      {"exit() on a helper of another thread's call, the main thread in the call",
       [] {
         std::thread([] {
           const std::thread::id caller = std::this_thread::get_id();
           ParallelFor(kManyTasks, 2, [caller](int) {
             if (std::this_thread::get_id() != caller && NestedRan()) ExitOnce(kStatus);
             Pause();
           });
         }).detach();
         CallNestingOnHelpers();
       }},
      {"exit() on the main thread, another thread outside the pool in the call",
       [] {
         std::thread(CallNestingOnHelpers).detach();
         ExitOnceNestedRan();
       }},
      {"work handed on whose call was cut short, waited for by the main thread",
       [] {
         const std::thread::id caller = std::this_thread::get_id();
         CParallelTask ahead;
         ahead.Start([caller] {
           if (std::this_thread::get_id() == caller) std::_Exit(4);  // not the case looked for
           g_aheadTaken = true;
           ParallelFor(kManyTasks, 2, CountAndPause);
         });
         if (!WaitFor([] { return g_aheadTaken.load() && NestedRan(); }, std::chrono::seconds(10))) std::_Exit(3);
         std::thread([] {
           std::this_thread::sleep_for(std::chrono::milliseconds(20));
           ExitOnce(kStatus);
         }).detach();
         ahead.Wait();
         g_fault = true;
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          ::alarm(10);
          CheckTheEnd();
          ExitTakesAWhileAfterThePool();
          StartHelpers();
          AsOrdinaryCode(c.run);
          std::_Exit(3);
        },
        testing::ExitedWithCode(kStatus), "")
        << c.what;
  }
}

// A destructor that calls the pool on a leaving helper. Run by the
// unwinding of a call exit() cut short, its call runs all its tasks on the
// helper and the unwinding goes on; run as the task in hand ends after the
// pool's handler began, or with its call under way when exit() comes, the
// helper stays in it. Work handed on whose call was cut short, waited for
// in a destructor the unwinding runs: the helper stays there. Either way
// the program ends with the status exit() was given, within a second.
namespace {
constexpr int kInDestructor = 100;
std::atomic<int> g_inDestructorRan{0};

struct tagCALLS_IN_ITS_DESTRUCTOR {
  ~tagCALLS_IN_ITS_DESTRUCTOR() {
    ParallelFor(kInDestructor, 2, [](int) { ++g_inDestructorRan; });
  }
};

struct tagLEADS_IN_ITS_DESTRUCTOR {
  ~tagLEADS_IN_ITS_DESTRUCTOR() { ParallelFor(kManyTasks, 2, CountAndPause); }
};

struct tagWAITS_IN_ITS_DESTRUCTOR {
  CParallelTask& work;
  ~tagWAITS_IN_ITS_DESTRUCTOR() { work.Wait(); }
};

// Whether the pool's handler has begun, asked on a helper: a call with a
// stop test is then cut short before its first task.
bool ThePoolsHandlerBegan() {
  return !ParallelFor(2, 1, [](int) {}, [] { return false; });
}

// A helper's task that holds an object calling the pool in its destructor
// until the pool's handler began.
void CallsInADestructorAfterTheHandlerBegan() {
  const tagCALLS_IN_ITS_DESTRUCTOR calls;
  g_nestedRan = 10;
  if (!WaitFor(ThePoolsHandlerBegan, std::chrono::seconds(10))) std::_Exit(3);
}
}  // namespace

TEST(ParallelDeathTest, ADestructorThatCallsThePoolOnALeavingHelperNeverAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* what;
    void (*onHelper)();
    bool whole;  // the destructor's call runs all its tasks
  } cases[] = {
      {"run by the unwinding of a call cut short",
       [] {
         const tagCALLS_IN_ITS_DESTRUCTOR calls;
         ParallelFor(kManyTasks, 2, CountAndPause);
       },
       true},
      {"run as the task in hand ends after the pool's handler began", CallsInADestructorAfterTheHandlerBegan, false},
      {"its call under way when exit() comes", [] { const tagLEADS_IN_ITS_DESTRUCTOR leads; }, false},
      {"waiting for work handed on whose call was cut short, run by the unwinding",
       [] {
         CParallelTask ahead;
         const std::thread::id self = std::this_thread::get_id();
         ahead.Start([self] {
           if (std::this_thread::get_id() == self) std::_Exit(4);  // not the case looked for
           g_aheadTaken = true;
           ParallelFor(kManyTasks, 2, CountAndPause);
         });
         if (!WaitFor([] { return g_aheadTaken.load(); }, std::chrono::seconds(10))) std::_Exit(3);
         const tagWAITS_IN_ITS_DESTRUCTOR waits{ahead};
         ParallelFor(kManyTasks, 2, CountAndPause);
       },
       false},
  };
  for (const auto& c : cases) {
    static bool s_whole;
    s_whole = c.whole;
    EXPECT_EXIT(
        {
          ::alarm(10);
          CheckTheEnd();
          std::atexit([] {
            if (s_whole && g_inDestructorRan.load() != kInDestructor) g_fault = true;
          });
          StartHelpers();
          static void (*s_onHelper)();
          s_onHelper = c.onHelper;
          AsOrdinaryCode([] { OnHelpersThenExit({[] { s_onHelper(); }}, NestedRan, kStatus); });
        },
        testing::ExitedWithCode(kStatus), "")
        << c.what;
  }
}

// exit() while what a task holds is wanted elsewhere: the program ends with
// the status exit() was given, whatever is held. A lock the thread running
// exit() holds, which a helper's task waits for: the pool's handler waits
// for that helper kExitBoundMs, then ends the process. A lock or a static's
// guard that a helper waiting on the thread running exit() holds, which a
// later destructor or handler needs (also when another helper's task waits
// for the lock too): the helper stops waiting, its call is cut short, and
// the rest of exit() runs. A lock held by a thread left blocked (outside
// the pool in a call that lost a task, or a helper in a destructor at a
// task's end), which a static's destructor or a later handler takes: the
// rest of exit() takes kExitBoundMs at most.
namespace {
std::atomic<bool> g_onTheLock{false}, g_holdsTheLock{false}, g_handlerRan{false};
std::atomic<int> g_builtAcross{0};

// A call whose helper (not its leader) exits once nested tasks ran and,
// when `onTheLock`, another helper waits on the lock; its tasks pause
// while the pool's handler has not returned.
void LeadWithExitOnTheHelper(bool onTheLock) {
  const std::thread::id leader = std::this_thread::get_id();
  static bool s_onTheLock;
  s_onTheLock = onTheLock;
  ParallelFor(kManyTasks, 2, [leader](int i) {
    if (std::this_thread::get_id() != leader && NestedRan() && (!s_onTheLock || g_onTheLock.load())) ExitOnce(kStatus);
    if (!g_poolEnded.load()) CountAndPause(i);
  });
}

int BuiltAcrossTheEnd() {
  static const int built = [] {
    LeadWithExitOnTheHelper(false);
    return ++g_builtAcross;
  }();
  return built;
}

// Registered before the pool starts (so it runs after the pool's handler):
// a handler that marks the pool's end.
void MarkThePoolsEnd() {
  std::atexit([] { g_poolEnded = true; });
}

void WaitOnTheLock() {
  g_onTheLock = true;
  const std::lock_guard<std::mutex> hold(g_heldAcross);
}
}  // namespace

TEST(ParallelDeathTest, ExitEndsWithItsStatusWhateverTheTasksHold) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* what;
    void (*run)();
  } cases[] = {
      {"a lock the thread running exit() holds, which a helper's task waits for",
       [] {
         StartHelpers();
         const std::thread::id caller = std::this_thread::get_id();
         ParallelFor(2, 2, [caller](int) {
           if (std::this_thread::get_id() != caller) {
             if (!WaitFor([] { return g_holdsTheLock.load(); }, std::chrono::seconds(10))) std::_Exit(3);
             WaitOnTheLock();
             return;
           }
           const std::lock_guard<std::mutex> hold(g_heldAcross);
           g_holdsTheLock = true;
           if (!WaitFor([] { return g_onTheLock.load(); }, std::chrono::seconds(10))) std::_Exit(5);
           std::this_thread::sleep_for(std::chrono::milliseconds(20));
           ExitOnce(kStatus);
         });
       }},
      {"a lock a helper waiting on the thread running exit() holds, which a static's destructor takes",
       [] {
         TakeTheLockAtEnd();
         StartHelpers();
         OnHelpersThenExit({[] {
                             const std::lock_guard<std::mutex> hold(g_heldAcross);
                             LeadWithExitOnTheHelper(false);
                           }},
                           [] { return false; });
       }},
      {"the same, another helper's task waiting for the lock too",
       [] {
         TakeTheLockAtEnd();
         StartHelpers();
         OnHelpersThenExit({[] {
                              const std::lock_guard<std::mutex> hold(g_heldAcross);
                              g_holdsTheLock = true;
                              LeadWithExitOnTheHelper(true);
                            },
                            [] {
                              if (!WaitFor([] { return g_holdsTheLock.load(); }, std::chrono::seconds(10))) std::_Exit(3);
                              WaitOnTheLock();
                            }},
                           [] { return false; });
       }},
      {"a static's guard a helper waiting on the thread running exit() holds, which a later handler needs",
       [] {
         std::atexit([] {
           if (BuiltAcrossTheEnd() != 1) g_fault = true;
         });
         MarkThePoolsEnd();
         StartHelpers();
         OnHelpersThenExit({[] { BuiltAcrossTheEnd(); }}, [] { return false; });
       }},
      {"a lock a thread outside the pool left in its call holds, which a static's destructor takes",
       [] {
         TakeTheLockAtEnd();
         StartHelpers();
         std::thread([] {
           const std::lock_guard<std::mutex> hold(g_heldAcross);
           CallNestingOnHelpers();
         }).detach();
         ExitOnceNestedRan();
       }},
      {"a lock a helper left in a destructor holds, which a later handler takes",
       [] {
         std::atexit([] {
           const std::lock_guard<std::mutex> hold(g_heldAcross);
           g_handlerRan = true;
         });
         StartHelpers();
         OnHelpersThenExit({[] {
                             const std::lock_guard<std::mutex> hold(g_heldAcross);
                             CallsInADestructorAfterTheHandlerBegan();
                           }},
                           NestedRan, kStatus);
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          ::alarm(10);
          CheckTheEnd();
          AsOrdinaryCode(c.run);
          std::_Exit(3);
        },
        testing::ExitedWithCode(kStatus), "")
        << c.what;
  }
}

// exit() at random moments from random places of random work that holds a
// lock across calls, makes calls in a static's initialiser and in
// destructors, beside a second caller, with handlers and statics'
// destructors that call the pool, take the lock and need the static
// (RandomExit.h; zv_exit_driver runs it in numbers): each run ends with
// the status exit() was given, and no call comes back with tasks missing.
TEST(ParallelDeathTest, RandomExitsEndWithTheirStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#ifdef ZV_SANITIZE_BUILD
  constexpr int kRuns = 8;
#else
  constexpr int kRuns = 16;
#endif
  // Chosen once: each child runs this test again from its start, and must
  // come to the same seeds.
  if (std::getenv("ZV_RANDOM_EXIT_SEED") == nullptr) setenv("ZV_RANDOM_EXIT_SEED", std::to_string(std::random_device{}()).c_str(), 1);
  const auto first = static_cast<uint32_t>(std::strtoul(std::getenv("ZV_RANDOM_EXIT_SEED"), nullptr, 10));
  for (int run = 0; run < kRuns; ++run) {
    const uint32_t seed = first + static_cast<uint32_t>(run);
    EXPECT_EXIT(RunRandomExit(seed), testing::ExitedWithCode(RandomExitStatus(seed)), "") << RandomExitPlan(seed);
  }
}
