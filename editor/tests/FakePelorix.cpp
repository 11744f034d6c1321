// A Pelorix that loads but lacks one export (ReadXVL_Double): the editor
// must refuse it as a whole and never call into it.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) int32_t g_fakePelorixCalls = 0;
__attribute__((visibility("default"))) int32_t GetDLLVersion() { return ++g_fakePelorixCalls, 0x10000; }
__attribute__((visibility("default"))) int32_t GetLatticeCopyright(char*, int32_t) { return ++g_fakePelorixCalls, 0; }
__attribute__((visibility("default"))) int32_t WriteXVL(const char*, const char*, const void*) {
  return ++g_fakePelorixCalls, 0;
}
__attribute__((visibility("default"))) int32_t WriteXVL_Double(const char*, const char*, const void*) {
  return ++g_fakePelorixCalls, 0;
}
__attribute__((visibility("default"))) int32_t ReadXVL(const char*, const char*, const void*) {
  return ++g_fakePelorixCalls, 0;
}
__attribute__((visibility("default"))) int32_t PelorixInitInstance(void*) { return ++g_fakePelorixCalls, 1; }
__attribute__((visibility("default"))) void PelorixExitInstance() { ++g_fakePelorixCalls; }
}
