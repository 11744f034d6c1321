#pragma once
// When the free heap goes back to the system: once after a change of the
// model has ended, when the editor has then been left alone for a while.
//
// Handing the heap back costs the next command its pages anew (one fault
// at a time, 10-20% of an edit's time at scan scale), so it is not done as
// a command ends but when the user has paused: no input, no command and no
// frame drawn for `delay`. Any of those before then postpones it. The
// clock is passed in, so that the rule can be checked without waiting.

#include <chrono>

class CIdleHeapReturn {
 public:
  using Clock = std::chrono::steady_clock;
  using Duration = std::chrono::milliseconds;

  explicit CIdleHeapReturn(Duration delay) : m_delay(delay) {}

  Duration GetDelay() const { return m_delay; }
  // A change of the model (or a document closed) has ended.
  void ChangeEnded(Clock::time_point now);
  // Input, a command starting or a frame drawn: the editor is not idle.
  void Activity(Clock::time_point now) { m_lastActivity = now; }
  bool IsArmed() const { return m_armed; }

  // Asked when the timer fires (`busy`: a command or a frame still runs).
  // Zero: the heap is to go back now (and the rule is disarmed until the
  // next change); otherwise how long to wait before asking again.
  Duration Due(Clock::time_point now, bool busy);

 private:
  Duration m_delay;
  bool m_armed = false;
  Clock::time_point m_lastActivity{};
};
