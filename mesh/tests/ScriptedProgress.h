#pragma once
// A progress whose user presses Cancel at the n-th check (never with 0).

#include <algorithm>

#include "base/Progress.h"

class CScriptedCancelSink : public CNullProgressSink {
 public:
  explicit CScriptedCancelSink(int cancelAt = 0) : m_cancelAt(cancelAt) {}
  bool CheckCancel() override { return ++m_checks == m_cancelAt; }
  int GetChecks() const { return m_checks; }

 private:
  int m_cancelAt;
  int m_checks = 0;
};

// Begins `progress` the way the mesh drivers do: 0 to min(total, 100).
inline void BeginLikeDrivers(CProgress& progress, int total) {
  progress.Begin("Please wait", 0, std::min(total, 100), 1, total, TRUE);
}
