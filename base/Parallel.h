#pragma once
// Work spread over the machine's cores where the result cannot depend on
// how it is spread (each task writes only its own part of the output).
//
// The work runs on the calling thread and on helpers from one pool of
// threads for the whole program, started when first needed and ended at
// exit, so that a call costs a wake-up rather than thread starts. A call
// that finds no helper free (all busy, or none to be had) does its tasks on
// the calling thread alone; nested and concurrent calls are fine. Where
// the address space is limited, no more helpers start than their stacks
// have room for in a small share of it.
//
// exit(), called on any thread, ends the pool before the program's statics
// go (handlers registered after the pool started run before: for them it
// is as ever). From the pool's handler on:
// - A helper takes no further task, also of a call it makes itself, and
//   ends the task in hand. A call so cut short (or one a task of which was
//   cut short) returns false where it has a stop test, as a stop ends it,
//   and throws CParallelExit where it has none; the helper's task ends
//   there as at any exception, letting go of the locks and static guards
//   it holds. Its results go with the program. A call made while the
//   helper unwinds (in a destructor the unwinding runs) runs its tasks on
//   the helper, so that the unwinding passes; where CParallelExit meets a
//   function that lets no exception out (a destructor run as a task ends),
//   the helper stays blocked there.
// - A thread outside the pool goes on with its calls on its own. One that
//   lost a task to exit() returns false where it has a stop test, and
//   without one stays blocked: it never returns with tasks missing, nor
//   throws where nothing would catch it.
// - A helper, or a thread outside the pool, that waits for a call's helpers
//   or for work handed on stops waiting once only threads that never come
//   back work on it (the one running exit(), those left blocked) and
//   nothing else runs within its tasks; what it waited for was cut short.
// - A stop test is asked on the thread running exit() alone.
// - The handler returns once each helper has left or stays blocked. A
//   blocked thread stays so, asking nothing, until the process is gone.
// - A call made once the handler returned (in a later handler or a static's
//   destructor, on any thread) runs all its tasks on the calling thread and
//   returns as any call does; so does CParallelTask's work.
// What is given up so that the program always ends, with its status: a
// helper still at work (or blocked on what another thread holds)
// kExitBoundMs after the handler began, a thread left blocked, or exit()
// called within a task may keep the rest of exit() waiting for ever. So the
// process then ends at once (_exit with the status given to exit()) when
// the handler has waited that long for the helpers, or when the rest of
// exit() has taken that long since the first thread was left blocked (or
// since the handler, for exit() called within a task): the handlers and
// destructors still to run, and output still buffered, are not done.
//
// The number of threads is the number of cores; the environment variable
// ZV_THREADS sets it instead, also above the number of cores (at most
// kMaxWorkerThreads). ZV_THREADS=1 runs everything on the calling thread,
// as tests and profiles want.

#include <atomic>
#include <functional>

constexpr int kMaxWorkerThreads = 64;
// The longest wait at exit (see above).
constexpr int kExitBoundMs = 2000;

// Thrown on a helper by a call without a stop test that exit() cut short
// (see above). Not a failure of the work: code that catches every
// exception lets it pass on, or treats the work as not done.
class CParallelExit {};

// The threads that parallel work may use, the calling one included (>= 1).
int WorkerThreadCount();

// Calls task(i) for every i in [0, count), spread over up to `threads`
// threads (the calling thread takes part) and returns when all are done.
// Tasks are handed out one at a time in index order. An exception thrown by
// a task is passed on to the caller once every thread has stopped working
// on the call (the first one, when several throw); tasks not yet started
// then do not run.
void ParallelFor(int count, int threads, const std::function<void(int)>& task);

// The same, asking `stop` on the calling thread between the tasks it does
// itself and, while it waits for the helpers, every few milliseconds, so
// that a caller that answers the user (a progress's Cancel) can do so while
// the work runs; so each task should take well under the time the answer
// may take. Once
// `stop` answers true no further task starts; returns false then, after the
// tasks that run have ended. An exception of `stop` is passed on likewise.
// Also false when exit() cut the call short (see above). An empty `stop`
// is none.
[[nodiscard]] bool ParallelFor(int count, int threads, const std::function<void(int)>& task, const std::function<bool()>& stop);

namespace parallel_detail {
// Hands out the indices [0, count) to the threads of a call, each once, in
// order. A claim past the end leaves the counter as it is, so that it never
// wraps, whatever the count.
class CTaskClaims {
 public:
  explicit CTaskClaims(int count = 0, int first = 0) : m_count(count), m_next(first) {}
  // Starts over with `count` indices from `first` on (no claim may run).
  void Reset(int count, int first = 0) {
    m_count = count;
    m_next.store(first);
  }
  // The next index in `index`; false when every one was handed out.
  bool Claim(int& index) {
    int at = m_next.load(std::memory_order_relaxed);
    do {
      if (at >= m_count) return false;
    } while (!m_next.compare_exchange_weak(at, at + 1));
    index = at;
    return true;
  }
  bool AllClaimed() const { return m_next.load() >= m_count; }

 private:
  int m_count;
  std::atomic<int> m_next;
};

// ParallelFor over the indices [first, count) only: the end of the index
// range, without the tasks before it.
bool ParallelForFrom(int first, int count, int threads, const std::function<void(int)>& task,
                     const std::function<bool()>& stop);
}  // namespace parallel_detail

// One piece of work run beside the calling thread (reading ahead) by a
// helper of the pool, or by the calling thread itself when it waits for it
// and no helper has taken it yet.
class CParallelTask {
 public:
  CParallelTask();
  // Waits for work that was started.
  ~CParallelTask();
  CParallelTask(const CParallelTask&) = delete;
  CParallelTask& operator=(const CParallelTask&) = delete;

  // Hands `work` to the pool; any earlier work is waited for first.
  void Start(std::function<void()> work);
  // Whether work was started and not yet waited for.
  bool IsStarted() const;
  // Waits for the work to end (doing it here if no helper took it) and
  // passes its exception on. Work that exit() cut short on a helper, and
  // on a leaving helper work that no helper took (it is not done), end as
  // a call without a stop test that exit() cut short (see above). With
  // `stop`, asked every few milliseconds while a helper does the work:
  // once it answers true, returns false without waiting further (the work
  // is waited for by the next call or the destructor); also false for
  // work cut short.
  bool Wait(const std::function<bool()>& stop = {});

 private:
  struct Job;
  // Waits as Wait does, but tells nothing of work not done: the job then
  // says so.
  void Await(const std::function<bool()>& stop);
  Job* m_job;
};
