// A stand-in for the XVL interface library, for the binding's tests: built
// once complete and once per fault (one export left out, a start that
// refuses). Every call is noted, one name a line, in the file that
// ZV_FAKE_PELORIX_LOG names.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/XvlExchange.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Note(const char* call) {
  const char* log = std::getenv("ZV_FAKE_PELORIX_LOG");
  if (log == nullptr) return;
  if (FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "%s\n", call);
    std::fclose(f);
  }
}

}  // namespace

// A conversion that notes its call and fails.
#define FAKE_CONVERSION(name, Option)                                   \
  FAKE_EXPORT int32_t name(const char*, const char*, const Option*) {  \
    Note(#name);                                                        \
    return 0;                                                           \
  }

#ifndef MISSING_GetDLLVersion
FAKE_EXPORT int32_t GetDLLVersion() {
  Note("GetDLLVersion");
  return 123;
}
#endif

#ifndef MISSING_GetLatticeCopyright
FAKE_EXPORT int32_t GetLatticeCopyright(char* buffer, int32_t size) {
  Note("GetLatticeCopyright");
  static const char kText[] = "Fake kit notice";
  const int32_t n = static_cast<int32_t>(sizeof(kText));
  if (buffer == nullptr) return n;
  const int32_t copy = size < n ? size : n;
  if (copy <= 0) return 0;
  std::memcpy(buffer, kText, static_cast<size_t>(copy));
  return copy - 1;
}
#endif

#ifndef MISSING_WriteXVL
FAKE_CONVERSION(WriteXVL, tagXVL_WRITE_OPTION)
#endif

#ifndef MISSING_WriteXVL_Double
FAKE_CONVERSION(WriteXVL_Double, tagXVL_WRITE_OPTION)
#endif

#ifndef MISSING_ReadXVL
FAKE_CONVERSION(ReadXVL, tagXVL_READ_OPTION)
#endif

#ifndef MISSING_ReadXVL_Double
FAKE_CONVERSION(ReadXVL_Double, tagXVL_READ_OPTION)
#endif

#ifndef MISSING_PelorixInitInstance
FAKE_EXPORT int32_t PelorixInitInstance(PFN_PelorixMessageBox messageBox) {
  Note("PelorixInitInstance");
#ifdef REFUSE_START
  if (messageBox != nullptr) messageBox("XVL Kernel Initialization failed.", 0);
  return 0;
#else
  (void)messageBox;
  return 1;
#endif
}
#endif

#ifndef MISSING_PelorixExitInstance
FAKE_EXPORT void PelorixExitInstance() { Note("PelorixExitInstance"); }
#endif
