#pragma once
// Tests only: switches the process to a locale with a decimal comma for one
// scope and back to the locale it found, so that a test can prove that
// numbers in files and in the interface do not follow LC_NUMERIC.
// tools/install-deps generates de_DE.UTF-8.

#include <clocale>
#include <string>

class CCommaLocale {
 public:
  explicit CCommaLocale(int category = LC_ALL) : m_category(category) {
    const char* old = std::setlocale(category, nullptr);
    m_old = old != nullptr ? old : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"}) {
      if (std::setlocale(category, name) != nullptr) {
        m_ok = true;
        break;
      }
    }
  }
  ~CCommaLocale() { std::setlocale(m_category, m_old.c_str()); }
  CCommaLocale(const CCommaLocale&) = delete;
  CCommaLocale& operator=(const CCommaLocale&) = delete;

  // FALSE when the machine has no such locale; tests then skip.
  bool ok() const { return m_ok; }

 private:
  int m_category;
  std::string m_old;
  bool m_ok = false;
};
