// The libFuzzer target of the .xv3 scene reader.

#include "xvlif/fuzz/SceneFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CSceneFuzzSession session;
  session.Read(data, size);
  return 0;
}
