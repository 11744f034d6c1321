// Reads a binary or text STL into a merged mesh and ends: our reader as a
// whole process, for zv_bench_stl to measure beside admesh reading the same
// file. The process ends as soon as the mesh is made (the editor would go
// on to show it); a failed read exits with 1.
//
//   build/bench/zv_stl_read FILE.stl

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/testsupport/TestPreferences.h"
#include "document/ObjManager.h"
#include "fileio/Stl.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/File.h"

namespace {

int Measure(char** argv) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 1;
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  std::printf("%.1f %.1f %.1f\n", wall, ms(usage.ru_utime) + ms(usage.ru_stime), static_cast<double>(usage.ru_maxrss) / 1024.0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--measure") == 0) return Measure(argv + 2);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.stl\n", argv[0]);
    return 2;
  }
  static const tagPREFERENCE prefs = TestPreferences();
  auto* model = new C3DObjManager;  // left to the end of the process
  bool ok = false;
  try {
    CFile file(argv[1], CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    CImportSTL reader(prefs);
    tagIMPORT_OPTION option;
    ok = reader.Import(ar, model, option) && model->GetObjCount() == 1;
  } catch (...) {
    ok = false;
  }
  if (ok) std::printf("%d facets, %d vertices\n", model->GetObjAt(0)->m_pFacets->GetSize(), model->GetObjAt(0)->m_pVertices->GetSize());
  std::fflush(stdout);
  _exit(ok ? 0 : 1);
}
