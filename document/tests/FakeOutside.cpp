// Stand-ins for the outside libraries, built in several forms: each form
// leaves one export out (MISSING_<name>), or, with all exports, hands back
// whatever result the test prepared. Every export called is logged to the
// file named by ZV_FAKE_LOG.
//
// ZV_FAKE_RESULT: file whose bytes become the result (none: the call fails).
// ZV_FAKE_RETURN: cut library only: the name to hand back instead of its
// own file ("unterminated": 260 bytes without an end).
// ZV_FAKE_KEEP: a copy of the input file goes there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Log(const char* what) {
  if (const char* p = std::getenv("ZV_FAKE_LOG")) {
    if (FILE* f = std::fopen(p, "a")) {
      std::fprintf(f, "%s\n", what);
      std::fclose(f);
    }
  }
}

void Keep(const char* input) {
  const char* to = std::getenv("ZV_FAKE_KEEP");
  if (to == nullptr) return;
  std::ifstream in(input, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
}

bool CopyResult(const std::string& to) {
  const char* from = std::getenv("ZV_FAKE_RESULT");
  if (from == nullptr) return false;
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return static_cast<bool>(out);
}

[[maybe_unused]] int32_t HandBack(const char* input, char* output) {
  Keep(input);
  if (const char* r = std::getenv("ZV_FAKE_RETURN")) {
    if (std::strcmp(r, "unterminated") == 0) {
      std::memset(output, 'x', 260);
    } else {
      std::snprintf(output, 260, "%s", r);
    }
    return 1;
  }
  std::string path(input);
  path = path.substr(0, path.rfind('/') + 1) + "OSTfake.tmp";
  if (!CopyResult(path)) return 0;
  std::snprintf(output, 260, "%s", path.c_str());
  return 1;
}

}  // namespace

#ifndef MISSING_GetDLLVersion
FAKE_EXPORT int32_t GetDLLVersion() {
  Log("GetDLLVersion");
  return 1;
}
#endif

#ifdef FAKE_DRUNEL
#ifndef MISSING_Load
FAKE_EXPORT int32_t Load(const char* path) {
  Log("Load");
  Keep(path);
  return std::ifstream(path) ? 1 : 0;
}
#endif
#ifndef MISSING_GetPolyMesh
FAKE_EXPORT int32_t GetPolyMesh(const char* path, const void*) {
  Log("GetPolyMesh");
  return CopyResult(path) ? 1 : 0;
}
#endif
#ifndef MISSING_Test
FAKE_EXPORT int32_t Test(int32_t, const char* path) {
  Log("Test");
  return CopyResult(path) ? 1 : 0;
}
#endif
#endif

#ifdef FAKE_OSTREL
#ifndef MISSING_GetCrossLine
FAKE_EXPORT int32_t GetCrossLine(const char* input, char* output, const double*, const double*) {
  Log("GetCrossLine");
  return HandBack(input, output);
}
#endif
#ifndef MISSING_CutByPlane
FAKE_EXPORT int32_t CutByPlane(const char* input, char* output, const double*, const double*, int32_t) {
  Log("CutByPlane");
  return HandBack(input, output);
}
#endif
#endif
