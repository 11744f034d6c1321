// The libFuzzer target of one outside library's result, chosen when it is
// built (ZV_FUZZ_OUTSIDE names a FuzzOutsideResult).

#include <cstdio>
#include <cstdlib>

#include "document/fuzz/OutsideFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> faults = FuzzReadOutsideResult(FuzzOutsideResult::ZV_FUZZ_OUTSIDE, data, size);
  if (!faults.empty()) {
    for (const std::string& f : faults) std::fprintf(stderr, "mesh fault: %s\n", f.c_str());
    std::abort();
  }
  return 0;
}
