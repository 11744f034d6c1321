// The editor's start with a million-triangle STL on its command line: the
// time from the program's start to the first drawn frame and the memory
// the shown model takes, beside the plain read of the same file by our
// reader and by assimp. The start modes run the real application in this
// process (it needs an X server: tools/xvfb-session), so each run measures
// one start:
//
//   zv_bench_editor_start write FILE     writes the sphere (999,000 triangles)
//   zv_bench_editor_start read FILE      our reader and assimp's, timed
//   zv_bench_editor_start start [FILE]   the editor, to its first frame
//                                        (OpenGL, the "GL" preference's default)
//   zv_bench_editor_start start-software [FILE]   the same with "GL" = 0
//   zv_bench_editor_start stages[-software] FILE  the memory the model, the
//                                        display buffers and the engine add
//   zv_bench_editor_start both FILE [ROUNDS]      every start above ROUNDS
//                                        times (3), each in a process of its
//                                        own, the engines alternating; the
//                                        medians with the load average
//
// Memory per shown triangle is split three ways: the model is what the
// resident size grows by while the document reads the file into the empty
// editor; the display buffers are the bytes of their blocks, counted
// (vertices, positions, polygons, the polygon list); the engine is what
// the resident size grows by from the end of the read to the first frame,
// less the display buffers. OpenGL is measured with Mesa's software
// rasteriser as it comes and with one rasteriser thread (LP_NUM_THREADS=1).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/evtloop.h>

#include "BenchPeers.h"
#include "BenchSphere.h"
#include "EditorInProcess.h"
#include "document/ZelvaneDoc.h"
#include "editor/wx/App.h"
#include "editor/wx/ZelvaneView.h"
#include "fileio/Stl.h"
#include "glview/VertexBuffer.h"
#include "glview/VertexBufferCtrl.h"
#include "platform/Archive.h"
#include "platform/File.h"

wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp);

namespace {

using editorbench::EngineName;
using editorbench::RunToFrame;
using editorbench::StartApp;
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
  std::string config;
  if (!StartApp(argc, argv, drawingMethod, config)) return 1;
  const bool withFile = argc > 1;
  RunToFrame(withFile);
  const double seconds = Seconds(started);
  std::printf("first frame after %.3f s, resident %.1f MiB (%s, %s engine)\n", seconds, ResidentMiB(),
              withFile ? "with the file" : "empty", EngineName());
  std::filesystem::remove_all(config);
  std::fflush(stdout);
  _exit(0);  // the measure is taken; no orderly shutdown needed
}

// The bytes of the display buffers' blocks and the polygons they hold.
void CountBuffers(IGLViewVertexBufferCtrl* buffers, double& bytes, long& polygons) {
  bytes = 0;
  polygons = 0;
  for (IGLViewVertexBuffer** it = buffers->Begin(); it != buffers->End(); ++it) {
    IGLViewVertexArray* vertices = (*it)->GetVertexArray();
    CGLViewIndexArray* indices = (*it)->GetIndexArray();
    const int nv = vertices != nullptr ? vertices->GetCount() : 0;
    const int np = indices != nullptr ? indices->GetCount() : 0;
    const size_t vertexSize =
        nv > 0 && vertices->GetAt(0)->GetScreenCount() > 1 ? sizeof(CGLViewMultiVertex) : sizeof(CGLViewVertex);
    bytes += static_cast<double>(nv) * static_cast<double>(vertexSize + sizeof(TVECTOR));
    bytes += static_cast<double>(np) * static_cast<double>(sizeof(CGLViewIndex) + sizeof(CGLViewIndex*));
    polygons += np;
  }
}

// The editor started empty; then the document reads the file and the view
// builds its display, as an open from the command line does, with the
// resident size taken between the steps.
int Stages(int argc, char** argv, int drawingMethod) {
  if (argc < 2) return 2;
  const std::string path = argv[1];
  std::string config;
  if (!StartApp(1, argv, drawingMethod, config)) return 1;
  CZelvaneApp& app = wxGetApp();
  if (!RunToFrame(false)) return 1;
  const double empty = ResidentMiB();
  CZelvaneDoc* doc = app.GetZelvaneDoc();
  CZelvaneView* view = app.GetView();
  if (doc == nullptr || view == nullptr || !doc->OnOpenDocument(path)) return 1;
  const double model = ResidentMiB();
  const int frames = view->GetPresentedFrames();
  view->OnInitialUpdate();
  if (!RunToFrame(true, frames)) return 1;
  const double frame = ResidentMiB();
  double bytes = 0;
  long polygons = 0;
  CountBuffers(view->GetDevice()->GetVertexBufferCtrl(), bytes, polygons);
  std::printf("stages: empty %.1f MiB, after the read %.1f MiB, first frame %.1f MiB, buffers %.0f bytes, "
              "%ld polygons (%s engine)\n",
              empty, model, frame, bytes, polygons, EngineName());
  std::filesystem::remove_all(config);
  std::fflush(stdout);
  _exit(0);
}

// Runs this program with the arguments (and LP_NUM_THREADS when given) and
// returns its output; nothing when it failed.
std::string RunChild(const std::vector<std::string>& args, const char* lpThreads) {
  std::string out;
  return editorbench::RunSelf(args, out, "LP_NUM_THREADS", lpThreads) ? out : std::string();
}

struct StartFigures {
  std::vector<double> seconds, resident;
};

struct StageFigures {
  std::vector<double> model, buffers, engine, total;
  long polygons = 0;
};

int Both(const std::string& path, int rounds) {
  struct Config {
    const char* name;
    const char* mode;
    const char* lpThreads;
    StartFigures start;
  };
  Config configs[] = {{"software engine", "start-software", nullptr, {}},
                      {"OpenGL (llvmpipe)", "start", nullptr, {}},
                      {"OpenGL, LP_NUM_THREADS=1", "start", "1", {}}};
  struct Staged {
    const char* name;
    const char* mode;
    StageFigures figures;
  };
  Staged staged[] = {{"software engine", "stages-software", {}}, {"OpenGL (llvmpipe)", "stages", {}}};
  std::printf("%s, %d rounds, %s at the start\n", path.c_str(), rounds, LoadAverage().c_str());
  std::fflush(stdout);
  for (int round = 0; round < rounds; ++round) {
    for (Config& c : configs) {
      const std::string out = RunChild({c.mode, path}, c.lpThreads);
      double seconds = 0, resident = 0;
      const size_t at = out.find("first frame after");
      if (at == std::string::npos ||
          std::sscanf(out.c_str() + at, "first frame after %lf s, resident %lf MiB", &seconds, &resident) != 2) {
        std::printf("%s: the start failed\n", c.name);
        continue;
      }
      c.start.seconds.push_back(seconds);
      c.start.resident.push_back(resident);
    }
    for (Staged& s : staged) {
      const std::string out = RunChild({s.mode, path}, nullptr);
      double empty = 0, model = 0, frame = 0, bytes = 0;
      long polygons = 0;
      const size_t at = out.find("stages:");
      if (at == std::string::npos ||
          std::sscanf(out.c_str() + at,
                      "stages: empty %lf MiB, after the read %lf MiB, first frame %lf MiB, buffers %lf bytes, %ld",
                      &empty, &model, &frame, &bytes, &polygons) != 5 || polygons <= 0) {
        std::printf("%s: the staged start failed\n", s.name);
        continue;
      }
      const double mib = 1024.0 * 1024.0;
      s.figures.model.push_back(model - empty);
      s.figures.buffers.push_back(bytes / mib);
      s.figures.engine.push_back(frame - model - bytes / mib);
      s.figures.total.push_back(frame);
      s.figures.polygons = polygons;
    }
    std::printf("round %d done, %s\n", round + 1, LoadAverage().c_str());
    std::fflush(stdout);
  }
  std::printf("\nstart to first frame (median of %d):\n", rounds);
  for (const Config& c : configs)
    std::printf("  %-26s %6.3f s  resident %6.1f MiB\n", c.name, Median(c.start.seconds), Median(c.start.resident));
  std::printf("\nmemory of the shown model (medians): MiB and bytes per triangle\n");
  for (const Staged& s : staged) {
    const double perTriangle = 1024.0 * 1024.0 / static_cast<double>(std::max(1L, s.figures.polygons));
    std::printf("  %-18s model %6.1f (%4.0f)  display buffers %6.1f (%4.0f)  engine %6.1f (%4.0f)  "
                "resident at the frame %6.1f, %ld triangles\n",
                s.name, Median(s.figures.model), Median(s.figures.model) * perTriangle, Median(s.figures.buffers),
                Median(s.figures.buffers) * perTriangle, Median(s.figures.engine),
                Median(s.figures.engine) * perTriangle, Median(s.figures.total), s.figures.polygons);
  }
  std::printf("%s at the end\n", LoadAverage().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point started = Clock::now();
  if (argc >= 3 && std::strcmp(argv[1], "write") == 0) return Write(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "read") == 0) return Read(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "both") == 0)
    return Both(argv[2], argc >= 4 ? std::max(1, std::atoi(argv[3])) : 3);
  if (argc >= 2 && (std::strcmp(argv[1], "start") == 0 || std::strcmp(argv[1], "start-software") == 0)) {
    const int method = std::strcmp(argv[1], "start") == 0 ? GLVE_OPENGL : GLVE_SOFTWARE;
    argv[1] = argv[0];
    return Start(argc - 1, argv + 1, started, method);
  }
  if (argc >= 3 && (std::strcmp(argv[1], "stages") == 0 || std::strcmp(argv[1], "stages-software") == 0)) {
    const int method = std::strcmp(argv[1], "stages") == 0 ? GLVE_OPENGL : GLVE_SOFTWARE;
    argv[1] = argv[0];
    return Stages(argc - 1, argv + 1, method);
  }
  std::fprintf(stderr,
               "usage: %s write FILE | read FILE | start [FILE] | start-software [FILE] | stages FILE | "
               "stages-software FILE | both FILE [ROUNDS]\n",
               argv[0]);
  return 2;
}
