#include "base/Parallel.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

namespace {

// Helpers run short tasks without deep recursion or large arrays on the
// stack; small stacks keep a pool of many threads within an address-space
// limit (the sanitizers' frames are larger).
#ifdef ZV_SANITIZE_BUILD
constexpr size_t kHelperStack = size_t{8} << 20;
#else
constexpr size_t kHelperStack = size_t{1} << 20;
#endif

// How often a caller with a stop test asks it while it waits for helpers
// that still work.
constexpr auto kStopPoll = std::chrono::milliseconds(5);

// How long the pool's exit handler waits for the helpers, and how long the
// rest of exit() may take once a thread of the pool's work was left blocked
// (see the header).
constexpr auto kExitBound = std::chrono::milliseconds(kExitBoundMs);

// The pool's helper that this thread is (its number), or -1.
thread_local int t_helper = -1;
// This thread runs exit() (it ran the pool's exit handler).
thread_local bool t_exiting = false;
// How many tasks this thread is within (nested calls' tasks count apiece).
thread_local int t_inTasks = 0;

struct tagIN_TASK {
  tagIN_TASK() { ++t_inTasks; }
  ~tagIN_TASK() { --t_inTasks; }
  tagIN_TASK(const tagIN_TASK&) = delete;
  tagIN_TASK& operator=(const tagIN_TASK&) = delete;
};

// One call's tasks, or one piece of work handed on. The fields below the
// lock line are the pool's.
struct tagJOB {
  const std::function<void(int)>* task = nullptr;
  parallel_detail::CTaskClaims claims;
  std::atomic<bool> halted{false};    // a task failed, the caller stopped, or the job was given up
  std::atomic<bool> cutShort{false};  // a task ended at CParallelExit
  std::mutex errorLock;
  std::exception_ptr error;  // the first failure
  // -- guarded by the pool's lock --
  int leader = -1;  // the helper that made the call or handed the work on; -1: a thread outside the pool
  int wanted = 0;   // helpers that may still join
  int active = 0;   // helpers working on it
  bool listed = false;
  // At exit: only threads that never come back still work on it, and
  // nothing of its tasks runs elsewhere. Its caller stops waiting.
  bool givenUp = false;
  tagJOB* prev = nullptr;
  tagJOB* after = nullptr;
  std::condition_variable done;  // active fell to 0, or the job was given up

  void Fail(std::exception_ptr e) {
    {
      std::lock_guard<std::mutex> hold(errorLock);
      if (!error) error = std::move(e);
    }
    halted.store(true);
  }
  // Takes and runs the next task; false when none is left.
  bool RunNext() {
    if (halted.load(std::memory_order_relaxed)) return false;
    int i = 0;
    if (!claims.Claim(i)) return false;
    try {
      const tagIN_TASK in;
      (*task)(i);
    } catch (const CParallelExit&) {
      // A call within the task that exit() cut short: the task ends here,
      // and with it the call, told to its caller in the call's own way.
      cutShort.store(true);
      halted.store(true);
    } catch (...) {
      Fail(std::current_exception());
    }
    return true;
  }
  void Rethrow() {
    if (error) std::rethrow_exception(error);
  }
};

std::terminate_handler g_nextTerminate = nullptr;
void ParkOnParallelExit();

class CWorkerPool {
 public:
  // The pool of the program: never destroyed (a thread may still use it
  // while the program's statics go), its threads ended at exit.
  static CWorkerPool& Get() {
    static CWorkerPool* const pool = [] {
      auto* p = new CWorkerPool;
      pthread_atfork([] { Get().m_lock.lock(); }, [] { Get().m_lock.unlock(); }, [] { Get().AfterFork(); });
      // Told the status, so that the end can give it when it cannot wait.
      on_exit([](int status, void*) { Get().End(status); }, nullptr);
      g_nextTerminate = std::set_terminate(ParkOnParallelExit);
      return p;
    }();
    return *pool;
  }

  // Up to `wanted` helpers, started now where missing: the number there
  // is (fewer where the system has no more threads to give, or the
  // address space no room for their stacks).
  int Helpers(int wanted) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_ended) return 0;
    if (m_started == 0) {
      BoundArenas();
      m_room = HelpersRoom();
    }
    wanted = std::min(wanted, m_room);
    while (m_started < wanted) {
      pthread_attr_t attr;
      if (pthread_attr_init(&attr) != 0) break;
      pthread_attr_setstacksize(&attr, kHelperStack);
      const int failed = pthread_create(&m_threads[m_started], &attr, &CWorkerPool::Main,
                                        reinterpret_cast<void*>(static_cast<intptr_t>(m_started)));
      pthread_attr_destroy(&attr);
      if (failed != 0) break;  // fewer helpers: the others share the work
      pthread_setname_np(m_threads[m_started], "zv-helper");
      ++m_started;
    }
    return std::min(wanted, m_started);
  }

  // The program is ending (the pool's handler has begun).
  bool Stopping() const { return m_stopping.load(std::memory_order_relaxed); }

  // Whether a call or a wait begun now on this thread ends with the pool,
  // once the program is ending: on a helper, but for the one running
  // exit(), and for one that unwinds (its call is in a destructor that
  // the unwinding runs, which the call must let pass).
  static bool Leaves() { return t_helper >= 0 && !t_exiting && std::uncaught_exceptions() == 0; }

  // Whether this thread may ask a stop test: any, until the program is
  // ending; then only the thread running exit() (the others may be left
  // going while the program's statics go).
  bool MayAsk() const { return t_exiting || !Stopping(); }

  // Lists the job for `helpers` helpers and wakes them.
  void Open(tagJOB& job, int helpers) {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      job.leader = t_helper;
      job.wanted = helpers;
      job.listed = true;
      job.prev = m_last;
      job.after = nullptr;
      (m_last != nullptr ? m_last->after : m_first) = &job;
      m_last = &job;
    }
    // One helper is woken here; each wakes the next while the job wants
    // more (Loop), so that the calling thread is back at its tasks at once.
    m_wake.notify_one();
  }

  // No helper joins the job any more; returns once none works on it (true)
  // or the job was given up at exit (false).
  bool Close(tagJOB& job) {
    std::unique_lock<std::mutex> hold(m_lock);
    Unlist(job);
    while (job.active > 0 && !job.givenUp) job.done.wait(hold);
    return job.active == 0;
  }

  // Waits up to one poll for the helpers on the job; true once none works
  // on it, or the job was given up.
  bool WaitAWhile(tagJOB& job) {
    std::unique_lock<std::mutex> hold(m_lock);
    Unlist(job);
    if (job.active == 0 || job.givenUp) return true;
    job.done.wait_for(hold, kStopPoll);
    return job.active == 0 || job.givenUp;
  }

  // This thread stays here, asking nothing, until the process is gone (the
  // program is ending). The rest of exit() is given a bound from now.
  [[noreturn]] void Park() {
    std::unique_lock<std::mutex> hold(m_lock);
    if (t_helper >= 0) {
      m_parked[t_helper] = true;
      m_changed.notify_all();
    }
    Watch();
    for (;;) m_never.wait(hold);
  }

 private:
  CWorkerPool() = default;

  static void* Main(void* helper) {
    Get().Loop(static_cast<int>(reinterpret_cast<intptr_t>(helper)));
    return nullptr;
  }

  void Loop(int helper) {
    t_helper = helper;
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      m_on[helper] = nullptr;
      while (m_first == nullptr && !m_ending) m_wake.wait(hold);
      // Once the program is ending, listed jobs are left to their callers.
      if (m_ending) {
        m_gone[helper] = true;
        m_changed.notify_all();
        return;
      }
      tagJOB* job = m_first;
      m_on[helper] = job;
      ++job->active;
      if (--job->wanted <= 0) Unlist(*job);
      const bool wakeNext = m_first != nullptr;
      hold.unlock();
      if (wakeNext) m_wake.notify_one();
      while (!Stopping() && job->RunNext()) {
      }
      hold.lock();
      if (--job->active == 0) job->done.notify_all();
    }
  }

  void Unlist(tagJOB& job) {
    if (!job.listed) return;
    (job.prev != nullptr ? job.prev->after : m_first) = job.after;
    (job.after != nullptr ? job.after->prev : m_last) = job.prev;
    job.listed = false;
    job.wanted = 0;
  }

  // Where the address space is limited, the helpers share the program's
  // heap instead of each reserving an arena of its own (64 MiB apiece),
  // so that work that fits on one thread fits on many.
  static void BoundArenas() {
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
  }

  // The helpers there may be: where the address space is limited, as many
  // as have their stacks in a sixteenth of it, so that work that fits on
  // one thread fits on many with little more.
  static int HelpersRoom() {
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxWorkerThreads;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur / 16 / kHelperStack, kMaxWorkerThreads));
  }

  // A helper that never comes back to its tasks: the one running exit(),
  // or one left blocked.
  bool Frozen(int t) const { return t == m_exitHelper || m_parked[t]; }

  // Ends the helpers at exit, each after the task in hand (helpers cut
  // short the calls they make), and gives up the jobs that only threads
  // that never come back still work on, so that their callers go on
  // (see the header). Past the bound, the process ends here.
  void End(int status) {
    int started;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      t_exiting = true;
      m_exitHelper = t_helper;
      m_status = status;
      m_ended = m_ending = true;
      m_stopping.store(true);
      started = m_started;
    }
    m_wake.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + kExitBound;
    {
      std::unique_lock<std::mutex> hold(m_lock);
      for (;;) {
        GiveUpJobs(started);
        bool waited = false;
        for (int t = 0; t < started && !waited; ++t) waited = !m_gone[t] && !Frozen(t);
        if (!waited) break;
        if (std::chrono::steady_clock::now() >= deadline) {
          hold.unlock();
          JoinTheGone(started);
          _exit(status);
        }
        m_changed.wait_until(hold, deadline);
      }
      // exit() called within a task: what the task holds may be what the
      // rest of exit() needs.
      if (t_inTasks > 0) Watch();
    }
    JoinTheGone(started);
  }

  // The helpers that left (m_gone only ever turns true, under the lock).
  void JoinTheGone(int started) {
    bool gone[kMaxWorkerThreads];
    {
      std::lock_guard<std::mutex> hold(m_lock);
      std::copy(m_gone, m_gone + started, gone);
    }
    for (int t = 0; t < started; ++t)
      if (gone[t]) pthread_join(m_threads[t], nullptr);
  }

  // Gives up each job that a thread that never comes back works on, once
  // every thread on it never comes back and no other helper works on a
  // task within its tasks (a call one of them made, and so on): nothing
  // then touches what its caller holds, which may go.
  void GiveUpJobs(int started) {
    for (int f = 0; f < started; ++f) {
      tagJOB* const job = m_on[f];
      if (job == nullptr || !Frozen(f) || !OnlyFrozenWithin(*job, started)) continue;
      job->givenUp = true;
      job->halted.store(true);
      for (int g = 0; g < started; ++g)
        if (m_on[g] == job) m_on[g] = nullptr;  // never looked at again
      job->done.notify_all();
    }
  }

  bool OnlyFrozenWithin(const tagJOB& job, int started) const {
    for (int t = 0; t < started; ++t) {
      if (Frozen(t)) continue;
      // A helper at work: on the job, or within its tasks if the job is on
      // the way from its task up through the callers.
      const tagJOB* at = m_on[t];
      for (int steps = 0; at != nullptr; ++steps) {
        if (at == &job || steps > kMaxWorkerThreads) return false;
        at = at->leader >= 0 ? m_on[at->leader] : nullptr;
      }
    }
    return true;
  }

  // Ends the process with the status given to exit() once kExitBound has
  // passed from now (the first time only), should exit() not have ended it
  // by then. With the lock held, the program ending.
  void Watch() {
    if (m_watched) return;
    m_watched = true;
    static int s_status;
    static timespec s_deadline;
    s_status = m_status;
    clock_gettime(CLOCK_MONOTONIC, &s_deadline);
    const auto bound = std::chrono::duration_cast<std::chrono::nanoseconds>(kExitBound).count();
    s_deadline.tv_sec += static_cast<time_t>(bound / 1000000000);
    s_deadline.tv_nsec += static_cast<long>(bound % 1000000000);
    if (s_deadline.tv_nsec >= 1000000000) {
      ++s_deadline.tv_sec;
      s_deadline.tv_nsec -= 1000000000;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t watcher;
    // Without a thread for it, nothing bounds the rest of exit().
    static_cast<void>(pthread_create(
        &watcher, &attr,
        [](void*) -> void* {
          while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &s_deadline, nullptr) != 0) {
          }
          _exit(s_status);
        },
        nullptr));
    pthread_attr_destroy(&attr);
  }

  // A child process has only the thread that forked.
  void AfterFork() {
    new (&m_lock) std::mutex;
    new (&m_wake) std::condition_variable;
    m_started = 0;
    new (&m_changed) std::condition_variable;
    t_helper = -1;
    std::fill(std::begin(m_on), std::end(m_on), nullptr);
    std::fill(std::begin(m_gone), std::end(m_gone), false);
    std::fill(std::begin(m_parked), std::end(m_parked), false);
    m_exitHelper = -1;
    m_stopping.store(false);
    m_watched = false;
    m_first = m_last = nullptr;
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  pthread_t m_threads[kMaxWorkerThreads];  // at most one per thread a call may ask for
  tagJOB* m_on[kMaxWorkerThreads] = {};         // the job each helper works on, if any
  bool m_gone[kMaxWorkerThreads] = {};          // at exit: the helpers that left their loop
  bool m_parked[kMaxWorkerThreads] = {};        // at exit: the helpers left blocked
  std::condition_variable m_changed;  // at exit: a helper left or was left blocked
  std::condition_variable m_never;    // what blocked threads wait for
  int m_exitHelper = -1;  // the helper that runs exit(), if one does
  int m_status = 0;       // the status given to exit()
  bool m_watched = false;  // the rest of exit() is bounded
  int m_started = 0;
  int m_room = kMaxWorkerThreads;  // the most helpers there may be
  bool m_ending = false;  // helpers leave, the jobs still listed to their callers
  bool m_ended = false;   // no helpers for later calls
  // The program is ending: helpers take no further task of the job they
  // are on (the same as m_ending, read without the lock).
  std::atomic<bool> m_stopping{false};
  tagJOB* m_first = nullptr;  // listed jobs, oldest first
  tagJOB* m_last = nullptr;
};

// CParallelExit that meets a function letting no exception out (a
// destructor) on its way, once the program is ending: the thread stays
// there until the process is gone, instead of the program aborting.
void ParkOnParallelExit() {
  CWorkerPool& pool = CWorkerPool::Get();
  if (pool.Stopping()) {
    if (const std::exception_ptr e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const CParallelExit&) {
        pool.Park();
      } catch (...) {
      }
    }
  }
  if (g_nextTerminate != nullptr) g_nextTerminate();
  std::abort();
}

// The end of a call or of work that exit() cut short, on a thread whose
// call `leaves` (see CWorkerPool::Leaves): false with a stop test, as a
// stop; without one the caller counts on every task done and must not go
// on. A helper's call throws, so that the helper's task ends and lets go
// of what it holds; elsewhere nothing would catch it, and the thread stays
// blocked until the process is gone.
bool CutShort(CWorkerPool& pool, bool withStop, bool leaves) {
  if (withStop) return false;
  if (leaves || t_exiting || !pool.Stopping()) throw CParallelExit();
  pool.Park();
}

// The tasks on the calling thread alone, asking `stop` between them.
bool RunHere(CWorkerPool& pool, int first, int count, const std::function<void(int)>& task,
             const std::function<bool()>& stop, bool leaves) {
  for (int i = first; i < count; ++i) {
    if (leaves && pool.Stopping()) return CutShort(pool, static_cast<bool>(stop), true);
    try {
      const tagIN_TASK in;
      task(i);
    } catch (const CParallelExit&) {
      return CutShort(pool, static_cast<bool>(stop), leaves);
    }
    if (stop && i + 1 < count && pool.MayAsk() && stop()) return false;
  }
  return true;
}

}  // namespace

int WorkerThreadCount() {
  if (const char* env = std::getenv("ZV_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && n >= 1) return static_cast<int>(std::min<long>(n, kMaxWorkerThreads));
  }
  // The system reads a file for it: once is enough.
  static const int cores = static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxWorkerThreads));
  return cores;
}

bool parallel_detail::ParallelForFrom(int first, int count, int threads, const std::function<void(int)>& task,
                                      const std::function<bool()>& stop) {
  first = std::max(first, 0);
  if (count <= first) return true;
  threads = std::clamp(threads, 1, std::min(count - first, kMaxWorkerThreads));
  CWorkerPool& pool = CWorkerPool::Get();
  const bool leaves = CWorkerPool::Leaves();
  const int helpers = threads > 1 ? pool.Helpers(threads - 1) : 0;
  if (helpers == 0) return RunHere(pool, first, count, task, stop, leaves);
  tagJOB job;
  job.task = &task;
  job.claims.Reset(count, first);
  pool.Open(job, helpers);
  // The calling thread does its share of the tasks, asking `stop` between
  // them, and then, while helpers end the ones they took, every poll. A
  // helper leaves the call once the program is ending, as it leaves any.
  bool stopped = false, left = false;
  try {
    for (;;) {
      if (leaves && pool.Stopping()) {
        left = !job.claims.AllClaimed();
        break;
      }
      if (!job.RunNext()) break;
      if (stop && !job.claims.AllClaimed() && pool.MayAsk() && stop()) {
        stopped = true;
        break;
      }
    }
    if (stopped || left) job.halted.store(true);
    if (stop) {
      while (!stopped && !pool.WaitAWhile(job) && pool.MayAsk()) {
        if (stop()) {
          stopped = true;
          job.halted.store(true);
        }
      }
    }
  } catch (...) {
    job.Fail(std::current_exception());
  }
  const bool ended = pool.Close(job);
  job.Rethrow();
  if (left || !ended || job.cutShort.load()) return CutShort(pool, static_cast<bool>(stop), leaves);
  return !stopped;
}

bool ParallelFor(int count, int threads, const std::function<void(int)>& task, const std::function<bool()>& stop) {
  return parallel_detail::ParallelForFrom(0, count, threads, task, stop);
}

void ParallelFor(int count, int threads, const std::function<void(int)>& task) {
  // Without a stop it returns whole or throws.
  static_cast<void>(parallel_detail::ParallelForFrom(0, count, threads, task, {}));
}

// ---- CParallelTask ----------------------------------------------------------------

struct CParallelTask::Job {
  std::function<void()> work;
  std::function<void(int)> task = [this](int) { work(); };
  tagJOB job;
  bool started = false;
  // exit() cut the work short, or it is on a thread that never comes back:
  // it is not done, and never will be.
  bool lost = false;
  bool stillOn = false;  // a thread that never comes back is within it
};

CParallelTask::CParallelTask() : m_job(new Job) { m_job->job.task = &m_job->task; }

CParallelTask::~CParallelTask() {
  // Work no one waited for ends unheard.
  if (m_job->started && !m_job->lost) {
    try {
      Await({});
    } catch (...) {
    }
  }
  // Work still on a thread that never comes back keeps what it uses.
  if (!m_job->stillOn) delete m_job;
}

void CParallelTask::Start(std::function<void()> work) {
  Wait();
  tagJOB& job = m_job->job;
  m_job->work = std::move(work);
  job.claims.Reset(1);
  job.halted.store(false);
  job.cutShort.store(false);
  job.error = nullptr;
  m_job->started = true;
  CWorkerPool& pool = CWorkerPool::Get();
  if (pool.Helpers(1) > 0) pool.Open(job, 1);
}

bool CParallelTask::IsStarted() const { return m_job->started; }

void CParallelTask::Await(const std::function<bool()>& stop) {
  tagJOB& job = m_job->job;
  CWorkerPool& pool = CWorkerPool::Get();
  bool ended = false;
  if (CWorkerPool::Leaves() && pool.Stopping()) {
    // A leaving helper takes no further task: work no helper took is not
    // done. One that did take it ends it.
    int i = 0;
    if (job.claims.Claim(i)) job.cutShort.store(true);
    ended = pool.Close(job);
  } else {
    // Not yet taken by a helper: done here.
    job.RunNext();
    if (stop) {
      while (!pool.WaitAWhile(job) && pool.MayAsk()) {
        if (stop()) return;
      }
    }
    ended = pool.Close(job);
  }
  if (ended && !job.cutShort.load()) {
    m_job->started = false;
    m_job->work = nullptr;
    job.Rethrow();
  } else {
    m_job->lost = true;
    m_job->stillOn = !ended;
  }
}

bool CParallelTask::Wait(const std::function<bool()>& stop) {
  if (!m_job->started) return true;
  if (!m_job->lost) {
    Await(stop);
    if (!m_job->started) return true;
    if (!m_job->lost) return false;  // the stop answered true
  }
  return CutShort(CWorkerPool::Get(), static_cast<bool>(stop), CWorkerPool::Leaves());
}
