// The polygon-mesh library's exports. Nothing else leaves the library
// (hidden visibility and a version script), and no exception crosses an
// export: every failure is a zero result.
#include <cstdio>
#include <mutex>
#include <vector>

#include "base/OutsideExchange.h"
#include "outside/drunel/PolyMesh.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/Module.h"
#include "platform/TempFiles.h"

#define DRUNEL_EXPORT extern "C" __attribute__((visibility("default")))

ZV_DECLARE_VERSION_RECORD(1, 0, 0, 0, "Drunel, the polygon-mesh library of Zelvane. (C) 2026 The Zelvane developers");

namespace {

std::mutex g_lock;
std::vector<CExchangePoint> g_points;  // from the last Load

// Writes the mesh result into a new file of our own beside `path` and then
// puts it in place of `path` in one step, so that `path` never holds half
// a result.
bool WriteResult(const char* path, const CExchangeMesh& mesh) {
  if (path == nullptr) return false;
  CTempFileGuard out(CreateOutputFileBeside(path, kDrunelOutputPrefix));
  if (out.Path().empty()) return false;
  {
    CFile file(out.Path(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
    CArchive ar(&file, CArchive::store, 1 << 20);
    WriteMeshResult(ar, mesh);
    ar.Close();
    file.Close();
  }
  if (std::rename(out.Path().c_str(), path) != 0) return false;
  out.Release();
  return true;
}

}  // namespace

DRUNEL_EXPORT int32_t GetDLLVersion(void) { return 100; }

DRUNEL_EXPORT int32_t Load(const char* path) {
  std::vector<CExchangePoint> points;
  bool ok = false;
  try {
    if (path != nullptr) {
      points = ReadMeshExchangeFile(path);
      ok = true;
    }
  } catch (...) {
    points.clear();
  }
  // A failed load leaves no points from before to be polygonized.
  std::lock_guard<std::mutex> g(g_lock);
  g_points.swap(points);
  return ok ? 1 : 0;
}

DRUNEL_EXPORT int32_t GetPolyMesh(const char* path, const tagPOLYMESH_OPTION* option) {
  try {
    if (path == nullptr || option == nullptr) return 0;
    CExchangeMesh mesh;
    {
      std::lock_guard<std::mutex> g(g_lock);
      if (!BuildPolyMesh(g_points, *option, mesh)) return 0;
    }
    return WriteResult(path, mesh) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

DRUNEL_EXPORT int32_t Test(int32_t parameter, const char* path) {
  try {
    CExchangeMesh cube;
    BuildTestCube(cube);
    return WriteResult(path, cube) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
