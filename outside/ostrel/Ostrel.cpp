// The merge-and-cut library's exports. Nothing else leaves the library
// (hidden visibility and a version script), and no exception crosses an
// export: every failure is a zero result with an empty output name.
#include <cstring>

#include "base/OutsideExchange.h"
#include "outside/ostrel/PlaneCut.h"
#include "platform/Module.h"
#include "platform/TempFiles.h"

#define OSTREL_EXPORT extern "C" __attribute__((visibility("default")))

ZV_DECLARE_VERSION_RECORD(1, 0, 0, 0, "Ostrel, the merge-and-cut library of Zelvane. (C) 2026 The Zelvane developers");

namespace {

// Writes the records into a new file of our own beside the input and hands
// its name back; nothing is left behind on failure.
bool WriteOutput(const char* input, const std::vector<CExchangeMesh>& records, char* output) {
  CTempFileGuard out(CreateOutputFileBeside(input, kOstrelOutputPrefix));
  if (out.Path().empty() || out.Path().size() >= kOutsidePathSize) return false;
  WriteObjectExchangeFile(out.Path(), records);
  std::memcpy(output, out.Path().c_str(), out.Path().size() + 1);
  out.Release();
  return true;
}

template <class F>
int32_t Run(const char* input, char* output, const double point[3], const double normal[3], F perObject) {
  if (output != nullptr) output[0] = '\0';
  try {
    if (input == nullptr || output == nullptr || point == nullptr || normal == nullptr) return 0;
    CCutPlane plane;
    if (!MakeCutPlane(point, normal, plane)) return 0;
    const std::vector<CExchangeMesh> objects = ReadObjectExchangeFile(input);
    std::vector<CExchangeMesh> records;
    for (const CExchangeMesh& o : objects) perObject(o, plane, records);
    return WriteOutput(input, records, output) ? 1 : 0;
  } catch (...) {
    if (output != nullptr) output[0] = '\0';
    return 0;
  }
}

}  // namespace

OSTREL_EXPORT int32_t GetDLLVersion(void) { return 100; }

OSTREL_EXPORT int32_t GetCrossLine(const char* input, char* output, const double point[3], const double normal[3]) {
  return Run(input, output, point, normal, [](const CExchangeMesh& o, const CCutPlane& plane, std::vector<CExchangeMesh>& out) {
    AppendCrossLines(o, plane, out);
  });
}

OSTREL_EXPORT int32_t CutByPlane(const char* input, char* output, const double point[3], const double normal[3],
                                 int32_t fill) {
  return Run(input, output, point, normal, [fill](const CExchangeMesh& o, const CCutPlane& plane, std::vector<CExchangeMesh>& out) {
    AppendCutPieces(o, plane, fill != 0, out);
  });
}
