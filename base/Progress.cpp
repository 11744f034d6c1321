/*
 * Implements CProgress. Begin records the range, the total and the clock readings, then asks the
 * sink to show itself. On success it pushes the progress onto this thread's running list and
 * raises g_bInProgress, and End undoes both. SetPos turns an amount done into a bar position and
 * redraws through Update at most every 500 ms. It then either asks the sink for a cancel or keeps
 * the window alive. The static KeepRunningAlive helpers reach the innermost running progress
 * through the thread-local list, so code below an operation can keep its window painted.
 */
#include "Progress.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/Numbers.h"

int g_bInProgress = 0;

namespace {

ProgressSinkFactory& Factory() {
  static ProgressSinkFactory f;
  return f;
}

// The shortest wait between two redraws in Update that are not final.
constexpr int64_t kRedrawMs = 500;

// The progresses begun and not ended on this thread, innermost last.
std::vector<CProgress*>& RunningHere() {
  thread_local std::vector<CProgress*> running;
  return running;
}

}  // namespace

int64_t MonotonicMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ProgressSinkFactory SetProgressSinkFactory(ProgressSinkFactory factory) {
  ProgressSinkFactory old = std::move(Factory());
  Factory() = std::move(factory);
  return old;
}

std::string FormatProgressPercent(int pos, int lower, int upper) {
  // The product is taken in 64 bits so that it cannot overflow int. For example, pos 50 in 0..200
  // gives 50 * 100 / 200 = 25, so "25%". An empty range counts as complete.
  int p = upper == lower ? 100 : static_cast<int>(static_cast<int64_t>(pos - lower) * 100 / (upper - lower));
  // A p of 100 shows "100%", while 130 shows "30%".
  return FormatC("%d%c", p == 100 ? 100 : p % 100, '%');
}

CProgress::CProgress() : m_clock(MonotonicMilliseconds) {
  // An unset factory, or one that returns nullptr, leaves the silent sink, so m_sink is never null
  // after either constructor.
  if (Factory()) m_ownedSink = Factory()();
  if (!m_ownedSink) m_ownedSink = std::make_unique<CNullProgressSink>();
  m_sink = m_ownedSink.get();
}

CProgress::CProgress(IProgressSink* sink, ProgressClock clock)
    : m_sink(sink), m_clock(clock ? std::move(clock) : ProgressClock(MonotonicMilliseconds)) {
  if (!m_sink) {
    m_ownedSink = std::make_unique<CNullProgressSink>();
    m_sink = m_ownedSink.get();
  }
}

CProgress::~CProgress() { End(); }

BOOL CProgress::Begin(const std::string& text, int lower, int upper, int step, int total, BOOL allowCancel) {
  // Beginning again while active ends the earlier run first, so the running list and g_bInProgress
  // hold this progress only once.
  if (m_active) End();
  m_position = 0;
  m_lastPosition = 0;
  m_done = 0;
  m_lower = lower;
  m_upper = upper;
  m_step = step;
  m_total = total;
  m_allowCancel = allowCancel;
  // All three timers start from now, so the first throttled redraw, cancel look and keep-alive
  // each wait a full interval.
  m_lastTick = m_clock();
  m_lastCancelPoll = m_lastTick;
  m_lastKeepAlive = m_lastTick;
  m_cancelled = false;
  // If the sink refuses, the progress stays inactive: it is neither counted nor listed, and the
  // other methods return early.
  if (!m_sink->Begin(text, lower, upper, step, allowCancel != FALSE)) return FALSE;
  m_active = true;
  ++g_bInProgress;
  RunningHere().push_back(this);
  return TRUE;
}

BOOL CProgress::Restart(const std::string& text, int lower, int upper, int step, int total, BOOL allowCancel) {
  // Unlike Begin, this keeps the position, the amount done and the cancel flag of the current run.
  if (!m_active) return FALSE;
  m_lower = lower;
  m_upper = upper;
  m_step = step;
  m_total = total;
  m_allowCancel = allowCancel;
  m_sink->Restart(text, lower, upper, step, allowCancel != FALSE);
  return TRUE;
}

BOOL CProgress::SetRange(int lower, int upper, int step, int total, BOOL allowCancel) {
  if (!m_active) return FALSE;
  m_lower = lower;
  m_upper = upper;
  m_step = step;
  m_total = total;
  m_allowCancel = allowCancel;
  m_sink->SetRange(lower, upper, step, allowCancel != FALSE);
  return TRUE;
}

BOOL CProgress::SetPos(int done) {
  // An inactive progress reports "not cancelled", so the caller's work carries on.
  if (!m_active) return TRUE;
  m_done = done;
  int pos = m_lower;
  if (m_total > 0) {
    // MulDiv's rounding in 64 bits, so that an amount beyond the total
    // holds the bar at its end instead of overflowing.
    int64_t num = static_cast<int64_t>(done) * (static_cast<int64_t>(m_upper) - m_lower);
    // This rounds to nearest. With range 0..100 and total 3, done 1 gives (100 + 1) / 3 = 33 and
    // done 2 gives 201 / 3 = 67. Done 5 gives 167, which the clamp holds at 100.
    int64_t q = num >= 0 ? (num + m_total / 2) / m_total : (num - m_total / 2) / m_total;
    int64_t lo = std::min(m_lower, m_upper), hi = std::max(m_lower, m_upper);
    pos = static_cast<int>(std::clamp<int64_t>(m_lower + q, lo, hi));
  }
  // An unchanged position skips drawing, cancel checks and keep-alive, which keeps per-item calls
  // cheap.
  if (pos == m_lastPosition) return TRUE;
  m_lastPosition = pos;
  // Reaching the upper end is final, and Update draws a final position regardless of the throttle.
  Update(pos, pos == m_upper);
  if (m_allowCancel && CheckCancel()) return FALSE;
  if (!m_allowCancel) KeepAlive(m_clock());
  return TRUE;
}

BOOL CProgress::CheckCancel() {
  if (!m_active) return FALSE;
  if (!m_sink->CheckCancel()) return FALSE;
  m_cancelled = true;
  return TRUE;
}

BOOL CProgress::PollCancel() {
  if (!m_active) return FALSE;
  // The clock is read every 256 calls only.
  if ((++m_cancelPolls & 0xFF) != 0) return FALSE;
  return PollCancelNow();
}

BOOL CProgress::PollCancelNow() {
  if (!m_active) return FALSE;
  const int64_t now = m_clock();
  if (!m_allowCancel) {
    KeepAlive(now);
    return FALSE;
  }
  // Between two looks at least kPollMs must pass. Calls arriving sooner answer "not cancelled"
  // without touching the sink.
  if (now - m_lastCancelPoll < kPollMs) return FALSE;
  m_lastCancelPoll = now;
  return CheckCancel();
}

void CProgress::NextPhase(int total) {
  if (!m_active) return;
  m_total = total;
  m_done = 0;
  // m_position is not reset, so the bar stays where it was until the new phase reaches a position
  // other than the lower end.
  m_lastPosition = m_lower;
}

void CProgress::KeepAlive(int64_t now) {
  if (now - m_lastKeepAlive < kPollMs) return;
  m_lastKeepAlive = now;
  // Input is taken only when the progress allows Cancel.
  m_sink->KeepAlive(m_allowCancel != FALSE);
}

CProgress* CProgress::Running() {
  const std::vector<CProgress*>& running = RunningHere();
  return running.empty() ? nullptr : running.back();
}

void CProgress::KeepRunningAlive() {
  CProgress* p = Running();
  // Only every 256th call reads the clock, and KeepAlive then applies its kPollMs limit.
  if (p == nullptr || (++p->m_keepAlivePolls & 0xFF) != 0) return;
  p->KeepAlive(p->m_clock());
}

void CProgress::KeepRunningAliveNow() {
  if (CProgress* p = Running()) p->KeepAlive(p->m_clock());
}

void CProgress::Update(int pos, bool final) {
  m_position = pos;
  if (m_upper != m_lower)
    m_done = static_cast<int>(static_cast<int64_t>(pos - m_lower) * m_total / (m_upper - m_lower));
  if (!final) {
    int64_t now = m_clock();
    if (now - m_lastTick < kRedrawMs) return;
    m_lastTick = now;
  }
  m_sink->Show(pos, final);
}

void CProgress::End() {
  if (!m_active) return;
  m_active = false;
  std::vector<CProgress*>& running = RunningHere();
  // The pointer is removed by value, not popped, so ending a progress that is not the innermost
  // still takes it off the list.
  running.erase(std::remove(running.begin(), running.end(), this), running.end());
  m_sink->End();
  // The cancel notice comes only after the sink has ended.
  if (m_cancelled) m_sink->ShowCancelled();
  // The guard keeps the shared counter from going negative.
  if (g_bInProgress > 0) --g_bInProgress;
}
