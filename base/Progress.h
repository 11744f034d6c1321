#pragma once
// Progress of long operations (imports, exports, buffer creation, mesh
// algorithms). The operation keeps a CProgress on its stack, begins it with
// a range and a total in its own units, reports the amount done, and learns
// from SetPos whether the user cancelled. Drawing is throttled to one update
// per 500 ms (the final position is always drawn).
//
// A progress without Cancel takes no input while it runs, but keeps the
// window painted: every kPollMs of work at most, the sink draws what waits
// to be drawn.
//
// Where the progress is shown is a sink: the main frame's status bar, a
// modeless dialog, or nothing. The editor installs a factory that picks the
// sink; headless code gets the silent one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Types.h"

class IProgressSink {
 public:
  virtual ~IProgressSink() = default;
  // Shows the progress; FALSE when nothing could be shown.
  virtual bool Begin(const std::string& text, int lower, int upper, int step, bool allowCancel) = 0;
  // Next phase with a new text and range.
  virtual void Restart(const std::string& text, int lower, int upper, int step, bool allowCancel) = 0;
  virtual void SetRange(int lower, int upper, int step, bool allowCancel) = 0;
  // Draws position `pos` (keeping the window alive as the sink does).
  virtual void Show(int pos, bool final) = 0;
  // Keeps the window alive and returns, and clears, the user's cancel.
  virtual bool CheckCancel() = 0;
  // Keeps the window alive without taking the user's cancel: with
  // `withInput`, as CheckCancel does; without, it draws what waits to be
  // drawn and nothing else (no input, no timers).
  virtual void KeepAlive(bool withInput) {}
  virtual void End() = 0;
  // After End, when the user cancelled the operation: says so where the
  // progress was shown.
  virtual void ShowCancelled() {}
};

// Shows nothing and is never cancelled.
class CNullProgressSink : public IProgressSink {
 public:
  bool Begin(const std::string&, int, int, int, bool) override { return true; }
  void Restart(const std::string&, int, int, int, bool) override {}
  void SetRange(int, int, int, bool) override {}
  void Show(int, bool) override {}
  bool CheckCancel() override { return false; }
  void End() override {}
};

// Milliseconds from a monotonic clock.
using ProgressClock = std::function<int64_t()>;
int64_t MonotonicMilliseconds();

// The editor installs the factory of its sinks; nullptr restores the silent
// one. Returns the previous factory.
using ProgressSinkFactory = std::function<std::unique_ptr<IProgressSink>()>;
ProgressSinkFactory SetProgressSinkFactory(ProgressSinkFactory factory);

// How many progresses are running (begun and not yet ended). While it is
// not zero the user interface refuses commands and mouse input.
extern int g_bInProgress;

// The percentage text of the progress dialog: "%d%%" of the position within
// the range, shown as 100 at the top and modulo 100 below it.
std::string FormatProgressPercent(int pos, int lower, int upper);

class CProgress {
 public:
  // A progress shown through the installed sink factory.
  CProgress();
  // A progress shown through `sink` (not owned), timed by `clock`.
  explicit CProgress(IProgressSink* sink, ProgressClock clock = {});
  virtual ~CProgress();
  CProgress(const CProgress&) = delete;
  CProgress& operator=(const CProgress&) = delete;

  BOOL Begin(const std::string& text, int lower, int upper, int step, int total, BOOL allowCancel);
  BOOL Restart(const std::string& text, int lower, int upper, int step, int total, BOOL allowCancel);
  BOOL SetRange(int lower, int upper, int step, int total, BOOL allowCancel);
  // FALSE when the user cancelled.
  BOOL SetPos(int done);
  BOOL CheckCancel();
  // For work whose position moves slowly or not at all (a sort, a weld):
  // cheap enough to call per item; every kPollMs of work it looks for the
  // user's cancel as CheckCancel does (without Cancel, it keeps the window
  // painted). TRUE when the user cancelled. (A tenth of the 50 ms within
  // which a Cancel is answered: on a busy machine the wait between two
  // looks is this plus the time the system keeps the thread from the
  // processor, and a step of the work may wait for fresh pages.)
  static constexpr int64_t kPollMs = 5;
  BOOL PollCancel();
  // The same for work that polls once per block of milliseconds: the clock
  // is read at every call.
  BOOL PollCancelNow();
  // The innermost progress running on this thread; NULL when none.
  static CProgress* Running();
  // For long work below an operation that knows nothing of its progress
  // (records read or written, entities freed): cheap enough to call per
  // item; every kPollMs it keeps the window of the innermost running
  // progress alive, leaving a cancel for the progress's owner to find.
  // Loops reach it through the helpers of base/Pieces.h, which know when
  // it must not run.
  static void KeepRunningAlive();
  // The same for work in coarser steps (a block of memory made): the clock
  // is read at every call.
  static void KeepRunningAliveNow();
  // The next phase of the same operation, `total` units of work, shown in
  // the same range and place (the bar starts again from its lower end).
  void NextPhase(int total);
  void End();
  // Whether the user cancelled during this run of the progress.
  bool WasCancelled() const { return m_cancelled; }

  bool IsActive() const { return m_active; }
  int GetPosition() const { return m_position; }
  int GetDone() const { return m_done; }

 private:
  void Update(int pos, bool final);
  // Keeps the window alive, when kPollMs have passed since it last was.
  void KeepAlive(int64_t now);

  std::unique_ptr<IProgressSink> m_ownedSink;
  IProgressSink* m_sink = nullptr;
  ProgressClock m_clock;
  bool m_active = false;  // begun and not ended
  BOOL m_allowCancel = FALSE;
  int64_t m_lastTick = 0;
  int m_position = 0;
  int m_step = 0;
  int m_done = 0;
  int m_total = 0;
  int m_lower = 0;
  int m_upper = 0;
  int m_lastPosition = 0;
  bool m_cancelled = false;
  // Looking for the user's cancel and keeping the window alive each count
  // their own calls and time their own last turn: work that does both per
  // item starves neither.
  unsigned m_cancelPolls = 0;
  int64_t m_lastCancelPoll = 0;
  unsigned m_keepAlivePolls = 0;
  int64_t m_lastKeepAlive = 0;
};
