#include "IdleHeapReturn.h"

#include <algorithm>

void CIdleHeapReturn::ChangeEnded(Clock::time_point now) {
  m_armed = true;
  m_lastActivity = std::max(m_lastActivity, now);
}

CIdleHeapReturn::Duration CIdleHeapReturn::Due(Clock::time_point now, bool busy) {
  if (!m_armed) return Duration::max();
  if (busy) {
    m_lastActivity = now;
    return m_delay;
  }
  const auto idle = std::chrono::duration_cast<Duration>(now - m_lastActivity);
  if (idle >= m_delay) {
    m_armed = false;
    return Duration::zero();
  }
  // At least a tick, so that a timer asked for the rest cannot spin.
  return std::max(m_delay - idle, Duration(1));
}
