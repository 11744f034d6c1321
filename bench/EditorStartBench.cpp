// The editor's start with a million-triangle STL on its command line: the
// time from the program's start to the first drawn frame and the memory
// the shown model takes, beside the plain read of the same file by our
// reader and by assimp. Runs the real application in this process (it
// needs an X server: xvfb-run), so each run measures one start:
//
//   zv_bench_editor_start write FILE     writes the sphere (999,000 triangles)
//   zv_bench_editor_start read FILE      our reader and assimp's, timed
//   zv_bench_editor_start start [FILE]   the editor, to its first frame
//                                        (OpenGL, the "GL" preference's default)
//   zv_bench_editor_start start-software [FILE]   the same with "GL" = 0

#include <sys/resource.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <wx/evtloop.h>

#include "BenchSphere.h"
#include "document/ZelvaneDoc.h"
#include "editor/wx/App.h"
#include "editor/wx/ZelvaneView.h"
#include "fileio/Stl.h"
#include "platform/Archive.h"
#include "platform/File.h"

wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp);

extern "C" int g_main_context_iteration(void* context, int mayBlock);

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Resident memory in MiB.
double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int Write(const std::string& path) {
  tagPREFERENCE prefs;
  C3DObjManager model;
  model.AddObj(MakeBenchSphere(prefs));
  CFile file(path, CFile::modeCreate | CFile::modeWrite);
  CArchive ar(&file, CArchive::store);
  CExportSTL writer;
  tagEXPORT_OPTION option;
  option.title = "sphere";
  option.appName = "Zelvane";
  option.stlType = CExportSTL::STL_BINARY;
  if (!writer.Export(ar, &model, option)) return 1;
  ar.Close();
  std::printf("wrote %s (%lld bytes)\n", path.c_str(), static_cast<long long>(file.GetLength()));
  return 0;
}

int Read(const std::string& path) {
  for (int round = 0; round < 3; ++round) {
    tagPREFERENCE prefs;
    C3DObjManager model;
    Clock::time_point t = Clock::now();
    {
      CFile file(path, CFile::modeRead);
      CArchive ar(&file, CArchive::load);
      CImportSTL reader(prefs);
      tagIMPORT_OPTION option;
      reader.Import(ar, &model, option);
    }
    const double ours = Seconds(t);
    t = Clock::now();
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_JoinIdenticalVertices);
    const double theirs = Seconds(t);
    std::printf("read: ours %.3f s (%d facets), assimp with vertex join %.3f s (%u meshes)\n", ours,
                model.GetFacetCount(FALSE), theirs, scene ? scene->mNumMeshes : 0u);
  }
  return 0;
}

int Start(int argc, char** argv, Clock::time_point started, int drawingMethod) {
  char tmpl[] = "/tmp/zvstartXXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  ::setenv("XDG_CONFIG_HOME", tmpl, 1);
  ::setenv("XDG_DATA_HOME", tmpl, 1);
  {
    const std::filesystem::path dir = std::filesystem::path(tmpl) / "Corvantis Corporation";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Zelvane.conf") << "[Preference]\nGL=" << drawingMethod << "\n";
  }
  CZelvaneApp::ExePathOverride() = std::string(ZV_BIN_DIR_FALLBACK) + "/zelvane";
  wxApp::SetInstance(new CZelvaneApp);
  if (!wxEntryStart(argc, argv)) return 1;
  wxGUIEventLoop loop;
  wxEventLoopBase::SetActive(&loop);
  if (!wxTheApp->CallOnInit()) return 1;
  const bool withFile = argc > 1;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
  CZelvaneApp& app = wxGetApp();
  while (Clock::now() < deadline) {
    while (g_main_context_iteration(nullptr, 0)) {
    }
    wxTheApp->ProcessPendingEvents();
    CZelvaneView* view = app.GetView();
    CZelvaneDoc* doc = app.GetZelvaneDoc();
    if (view != nullptr && view->GetPresentedFrames() > 0 && (!withFile || (doc && doc->HasObjects()))) break;
    usleep(1000);
  }
  const double seconds = Seconds(started);
  CZelvaneView* view = app.GetView();
  const int engine = view != nullptr && view->GetDevice() != nullptr ? view->GetDevice()->GetDrawEngineType() : -1;
  std::printf("first frame after %.3f s, resident %.1f MiB (%s, %s engine)\n", seconds, ResidentMiB(),
              withFile ? "with the file" : "empty", engine == GLVE_OPENGL ? "OpenGL" : "software");
  std::filesystem::remove_all(tmpl);
  std::fflush(stdout);
  _exit(0);  // the measure is taken; no orderly shutdown needed
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point started = Clock::now();
  if (argc >= 3 && std::strcmp(argv[1], "write") == 0) return Write(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "read") == 0) return Read(argv[2]);
  if (argc >= 2 && (std::strcmp(argv[1], "start") == 0 || std::strcmp(argv[1], "start-software") == 0)) {
    const int method = std::strcmp(argv[1], "start") == 0 ? GLVE_OPENGL : GLVE_SOFTWARE;
    argv[1] = argv[0];
    return Start(argc - 1, argv + 1, started, method);
  }
  std::fprintf(stderr, "usage: %s write FILE | read FILE | start [FILE] | start-software [FILE]\n", argv[0]);
  return 2;
}
