#pragma once
// How much resident memory a piece of work needs: the rise of the
// process's high-water mark over what it held when the work began. Free
// heap memory is handed back first and the mark is reset, so one process
// can measure several pieces of work one after another.

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

class CMemoryRise {
 public:
  CMemoryRise() {
    malloc_trim(0);
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);  // resets the high-water mark to the current size
      std::fclose(f);
    }
    m_base = Read("VmRSS:");
  }
  // Megabytes the high-water mark rose since construction.
  double Megabytes() const { return static_cast<double>(Read("VmHWM:") - m_base) / 1024.0; }

 private:
  static long Read(const char* key) {
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::atol(line + std::strlen(key));
      std::fclose(f);
    }
    return kb;
  }
  long m_base = 0;
};
