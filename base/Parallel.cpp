#include "base/Parallel.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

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

// The pool's helper that this thread is (its number), or -1.
thread_local int t_helper = -1;
// This thread runs exit() (it ran the pool's exit handler).
thread_local bool t_exiting = false;

// One call's tasks. The fields below the lock line are the pool's.
struct tagJOB {
  const std::function<void(int)>* task = nullptr;
  parallel_detail::CTaskClaims claims;
  std::atomic<bool> halted{false};    // a task failed, or the caller stopped
  std::atomic<bool> cutShort{false};  // a task ended at CParallelExit
  std::mutex errorLock;
  std::exception_ptr error;  // the first failure
  // -- guarded by the pool's lock --
  int wanted = 0;  // helpers that may still join
  int active = 0;  // helpers working on it
  bool listed = false;
  tagJOB* prev = nullptr;
  tagJOB* after = nullptr;
  std::condition_variable done;  // active fell to 0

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

class CWorkerPool {
 public:
  // The pool of the program: never destroyed (a thread may still use it
  // while the program's statics go), its threads ended at exit.
  static CWorkerPool& Get() {
    static CWorkerPool* const pool = [] {
      auto* p = new CWorkerPool;
      pthread_atfork([] { Get().m_lock.lock(); }, [] { Get().m_lock.unlock(); }, [] { Get().AfterFork(); });
      std::atexit([] { Get().End(); });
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

  // This thread is a helper and the program is ending: it takes no
  // further task, also of a call it makes itself. The thread running
  // exit() is not leaving, whichever it is.
  bool Leaving() const { return t_helper >= 0 && !t_exiting && m_stopping.load(std::memory_order_relaxed); }

  // Whether this thread may ask a stop test: any, until the program is
  // ending; then only the thread running exit() (the others may be left
  // going while the program's statics go).
  bool MayAsk() const { return t_exiting || !m_stopping.load(std::memory_order_relaxed); }

  // Lists the job for `helpers` helpers and wakes them.
  void Open(tagJOB& job, int helpers) {
    {
      std::lock_guard<std::mutex> hold(m_lock);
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

  // No helper joins the job any more; returns once none works on it.
  void Close(tagJOB& job) {
    std::unique_lock<std::mutex> hold(m_lock);
    Unlist(job);
    if (job.active == 0) return;
    WaitingOn(&job);
    while (job.active > 0) job.done.wait(hold);
    WaitingOn(nullptr);
  }

  // Waits up to one poll for the helpers on the job; true once none works
  // on it.
  bool WaitAWhile(tagJOB& job) {
    std::unique_lock<std::mutex> hold(m_lock);
    Unlist(job);
    if (job.active == 0) return true;
    WaitingOn(&job);
    job.done.wait_for(hold, kStopPoll);
    WaitingOn(nullptr);
    return job.active == 0;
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
      while (!m_stopping.load(std::memory_order_relaxed) && job->RunNext()) {
      }
      hold.lock();
      if (--job->active == 0) job->done.notify_all();
    }
  }

  // Notes the job that this thread, a helper, waits for (with the lock
  // held), so that the end of the program sees whether it waits on the
  // thread running exit().
  void WaitingOn(tagJOB* job) {
    if (t_helper < 0) return;
    m_waitingOn[t_helper] = job;
    if (job != nullptr && m_ending) m_changed.notify_all();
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

  // Ends the helpers at exit, each after the task in hand (helpers cut
  // short the calls they make). Those that wait on the thread running
  // exit() are not waited for: they stay blocked until the process is
  // gone.
  void End() {
    int started;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      t_exiting = true;
      m_exitHelper = t_helper;
      m_ended = m_ending = true;
      m_stopping.store(true);
      started = m_started;
    }
    m_wake.notify_all();
    {
      std::unique_lock<std::mutex> hold(m_lock);
      for (;;) {
        bool stuck[kMaxWorkerThreads];
        FindStuck(started, stuck);
        bool waited = false;
        for (int t = 0; t < started && !waited; ++t) waited = !m_gone[t] && !stuck[t];
        if (!waited) break;
        m_changed.wait(hold);
      }
    }
    for (int t = 0; t < started; ++t)
      if (m_gone[t]) pthread_join(m_threads[t], nullptr);
  }

  // The helpers that wait, directly or through others, on the thread
  // running exit(): those that wait for a job it works on (as a helper),
  // or one that such a helper works on, and so on. Their jobs never end.
  void FindStuck(int started, bool* stuck) const {
    std::fill(stuck, stuck + kMaxWorkerThreads, false);
    if (m_exitHelper >= 0) stuck[m_exitHelper] = true;
    for (bool grew = true; grew;) {
      grew = false;
      for (int t = 0; t < started; ++t) {
        const tagJOB* awaited = m_waitingOn[t];
        if (stuck[t] || awaited == nullptr) continue;
        for (int w = 0; w < started && !stuck[t]; ++w) stuck[t] = stuck[w] && m_on[w] == awaited;
        grew = grew || stuck[t];
      }
    }
  }

  // A child process has only the thread that forked.
  void AfterFork() {
    new (&m_lock) std::mutex;
    new (&m_wake) std::condition_variable;
    m_started = 0;
    new (&m_changed) std::condition_variable;
    t_helper = -1;
    std::fill(std::begin(m_on), std::end(m_on), nullptr);
    std::fill(std::begin(m_waitingOn), std::end(m_waitingOn), nullptr);
    std::fill(std::begin(m_gone), std::end(m_gone), false);
    m_exitHelper = -1;
    m_stopping.store(false);
    m_first = m_last = nullptr;
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  pthread_t m_threads[kMaxWorkerThreads];  // at most one per thread a call may ask for
  tagJOB* m_on[kMaxWorkerThreads] = {};         // the job each helper works on, if any
  tagJOB* m_waitingOn[kMaxWorkerThreads] = {};  // the job each helper waits for, if any
  bool m_gone[kMaxWorkerThreads] = {};          // at exit: the helpers that left their loop
  std::condition_variable m_changed;  // at exit: a helper left or began to wait
  int m_exitHelper = -1;  // the helper that runs exit(), if one does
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

// The end of a call that exit() cut short: false with a stop test, as a
// stop; without one the caller counts on every task done and must not go
// on.
bool CutShort(const std::function<bool()>& stop) {
  if (stop) return false;
  throw CParallelExit();
}

// The tasks on the calling thread alone, asking `stop` between them.
bool RunHere(CWorkerPool& pool, int first, int count, const std::function<void(int)>& task,
             const std::function<bool()>& stop) {
  for (int i = first; i < count; ++i) {
    if (pool.Leaving()) return CutShort(stop);
    try {
      task(i);
    } catch (const CParallelExit&) {
      return CutShort(stop);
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
  const int helpers = threads > 1 ? pool.Helpers(threads - 1) : 0;
  if (helpers == 0) return RunHere(pool, first, count, task, stop);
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
      if (pool.Leaving()) {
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
  pool.Close(job);
  job.Rethrow();
  if (left || job.cutShort.load()) return CutShort(stop);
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
};

CParallelTask::CParallelTask() : m_job(new Job) { m_job->job.task = &m_job->task; }

CParallelTask::~CParallelTask() {
  try {
    Wait();
  } catch (...) {
    // Work no one waited for ends unheard.
  }
  delete m_job;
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

bool CParallelTask::Wait(const std::function<bool()>& stop) {
  if (!m_job->started) return true;
  tagJOB& job = m_job->job;
  CWorkerPool& pool = CWorkerPool::Get();
  if (pool.Leaving()) {
    // A leaving helper takes no further task: work no helper took is not
    // done. One that did take it ends it.
    int i = 0;
    if (job.claims.Claim(i)) job.cutShort.store(true);
    pool.Close(job);
  } else {
    // Not yet taken by a helper: done here.
    job.RunNext();
    if (stop) {
      while (!pool.WaitAWhile(job)) {
        if (!pool.MayAsk()) {
          pool.Close(job);
          break;
        }
        if (stop()) return false;
      }
    } else {
      pool.Close(job);
    }
  }
  m_job->started = false;
  m_job->work = nullptr;
  job.Rethrow();
  if (job.cutShort.load()) throw CParallelExit();
  return true;
}
