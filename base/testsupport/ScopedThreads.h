#pragma once
// Runs the work spread over the cores on a given number of threads while it
// lives (ZV_THREADS), and puts back what the variable held before: a test
// run as a whole on one thread stays on one thread after it.

#include <cstdlib>
#include <optional>
#include <string>

class CScopedThreads {
 public:
  // `threads` null: the variable unset, all cores.
  explicit CScopedThreads(const char* threads) {
    if (const char* old = std::getenv("ZV_THREADS")) m_old = old;
    if (threads != nullptr) {
      setenv("ZV_THREADS", threads, 1);
    } else {
      unsetenv("ZV_THREADS");
    }
  }
  ~CScopedThreads() {
    if (m_old) {
      setenv("ZV_THREADS", m_old->c_str(), 1);
    } else {
      unsetenv("ZV_THREADS");
    }
  }
  CScopedThreads(const CScopedThreads&) = delete;
  CScopedThreads& operator=(const CScopedThreads&) = delete;

 private:
  std::optional<std::string> m_old;
};
