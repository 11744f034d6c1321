// The libFuzzer target of one reader, chosen when it is built
// (ZV_FUZZ_READER names a FuzzReader).

#include <cstdio>
#include <cstdlib>

#include "fileio/fuzz/ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> faults = FuzzRead(FuzzReader::ZV_FUZZ_READER, data, size);
  if (!faults.empty()) {
    for (const std::string& f : faults) std::fprintf(stderr, "mesh fault: %s\n", f.c_str());
    std::abort();
  }
  return 0;
}
