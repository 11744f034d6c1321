// The libFuzzer target of the undo records.

#include <cstdio>
#include <cstdlib>

#include "document/fuzz/UndoFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> faults = FuzzReadUndoRecords(data, size);
  // Each fault is printed, then the process aborts so that libFuzzer keeps the input as a crash.
  if (!faults.empty()) {
    for (const std::string& f : faults) std::fprintf(stderr, "mesh fault: %s\n", f.c_str());
    std::abort();
  }
  // Returning 0 tells libFuzzer that the input was handled.
  return 0;
}
