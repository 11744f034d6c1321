// Writing and reading a binary STL of about a million triangles (50 MB).
// Our read includes the final coincident-vertex merge, so it is measured
// beside assimp's import with and without its vertex joining, and beside a
// plain read of the file's bytes.
//
// The whole read as a process: zv_stl_read (our reader, ending once the
// merged mesh is made) beside admesh --exact (reading the file and
// matching the facets' edges exactly), in interleaved rounds; the medians
// of wall time, processor time and peak memory and our ratios to admesh
// are printed at the end with the load average.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchPeers.h"
#include "BenchSphere.h"
#include "document/ObjManager.h"
#include "base/Preference.h"
#include "base/testsupport/TestPreferences.h"
#include "fileio/Stl.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/File.h"

namespace {

// The file every reading benchmark reads, removed at exit.
struct BenchFile {
  std::string path = "/tmp/zv_stl_bench_" + std::to_string(getpid()) + ".stl";
  ~BenchFile() { std::remove(path.c_str()); }
};
BenchFile g_file;

int64_t WriteStl(const std::string& path) {
  CFile file(path, CFile::modeCreate | CFile::modeWrite);
  CArchive ar(&file, CArchive::store);
  CExportSTL writer;
  tagEXPORT_OPTION option;
  option.title = "sphere";
  option.appName = "Zelvane";
  option.stlType = CExportSTL::STL_BINARY;
  if (!writer.Export(ar, &BenchSphereModel(), option)) return -1;
  ar.Close();
  return static_cast<int64_t>(file.GetLength());
}

void EnsureFile() {
  static const bool written = WriteStl(g_file.path) > 0;
  (void)written;
}

void BM_StlWriteBinary(benchmark::State& state) {
  BenchSphereModel();
  int64_t bytes = 0;
  for (auto _ : state) bytes = WriteStl(g_file.path);
  if (bytes <= 0) state.SkipWithError("the export failed");
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_StlWriteBinary)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StlReadBinaryWithMerge(benchmark::State& state) {
  EnsureFile();
  int64_t bytes = 0;
  int facets = 0, vertices = 0;
  for (auto _ : state) {
    auto model = std::make_unique<C3DObjManager>();
    CFile file(g_file.path, CFile::modeRead);
    bytes = static_cast<int64_t>(file.GetLength());
    CArchive ar(&file, CArchive::load);
    CImportSTL reader(BenchPreferences());
    tagIMPORT_OPTION option;
    if (!reader.Import(ar, model.get(), option) || model->GetObjCount() != 1) {
      state.SkipWithError("the import failed");
      break;
    }
    state.PauseTiming();
    facets = model->GetObjAt(0)->m_pFacets->GetSize();
    vertices = model->GetObjAt(0)->m_pVertices->GetSize();
    model.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
  state.counters["facets"] = facets;
  state.counters["vertices"] = vertices;
}
BENCHMARK(BM_StlReadBinaryWithMerge)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_AssimpImport(benchmark::State& state) {
  EnsureFile();
  const unsigned flags = state.range(0) != 0 ? static_cast<unsigned>(aiProcess_JoinIdenticalVertices) : 0u;
  unsigned vertices = 0;
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(g_file.path, flags);
    if (scene == nullptr || scene->mNumMeshes == 0) {
      state.SkipWithError("assimp failed");
      break;
    }
    vertices = scene->mMeshes[0]->mNumVertices;
  }
  int64_t bytes = 0;
  if (FILE* f = std::fopen(g_file.path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    bytes = std::ftell(f);
    std::fclose(f);
  }
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
  state.counters["vertices"] = vertices;
}
BENCHMARK(BM_AssimpImport)->Arg(0)->Arg(1)->ArgName("joinVertices")->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PlainFileRead(benchmark::State& state) {
  EnsureFile();
  std::vector<char> data;
  for (auto _ : state) {
    FILE* f = std::fopen(g_file.path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    data.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(data.data(), 1, data.size(), f) != data.size()) state.SkipWithError("short read");
    std::fclose(f);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(data.size()) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PlainFileRead)->Iterations(3)->Unit(benchmark::kMillisecond);

// Medians of the process rounds, for the table at the end.
struct ProcessMedians {
  std::string name;
  double wallMs, cpuMs, peakMB;
};
std::vector<ProcessMedians>& ProcessResults() {
  static std::vector<ProcessMedians> results;
  return results;
}

void BM_StlReadProcessBesideAdmesh(benchmark::State& state) {
  EnsureFile();
  const std::vector<std::vector<std::string>> programs = {
      {ExecutableFolder() + "zv_stl_read", g_file.path},
      {"admesh", "--exact", g_file.path},
  };
  const int rounds = static_cast<int>(state.range(0));
  std::vector<std::vector<ProcessFigures>> figures(programs.size());
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      for (size_t p = 0; p < programs.size(); ++p) {
        const ProcessFigures f = RunProcess(programs[p]);
        if (!f.ok) {
          state.SkipWithError(("could not run " + programs[p][0]).c_str());
          return;
        }
        figures[p].push_back(f);
      }
    }
  }
  const char* names[] = {"ours", "admesh"};
  for (size_t p = 0; p < programs.size(); ++p) {
    std::vector<double> wall, cpu, peak;
    for (const ProcessFigures& f : figures[p]) {
      wall.push_back(f.wallMs);
      cpu.push_back(f.cpuMs);
      peak.push_back(f.peakMB);
    }
    ProcessResults().push_back({names[p], Median(wall), Median(cpu), Median(peak)});
    state.counters[std::string(names[p]) + "_wall_ms"] = Median(wall);
    state.counters[std::string(names[p]) + "_peak_MB"] = Median(peak);
  }
}
BENCHMARK(BM_StlReadProcessBesideAdmesh)->Arg(5)->ArgName("rounds")->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintProcessRatios() {
  const auto& r = ProcessResults();
  if (r.size() != 2) return;
  const ProcessMedians& ours = r[0];
  const ProcessMedians& peer = r[1];
  std::printf("\nbinary STL read into a merged mesh, whole process (medians of interleaved rounds; %s)\n",
              LoadAverage().c_str());
  std::printf("%-8s %10s %10s %10s\n", "", "wall ms", "cpu ms", "peak MB");
  for (const ProcessMedians* m : {&ours, &peer})
    std::printf("%-8s %10.0f %10.0f %10.1f\n", m->name.c_str(), m->wallMs, m->cpuMs, m->peakMB);
  std::printf("%-8s %10.2f %10.2f %10.2f\n", "ratio", ours.wallMs / peer.wallMs, ours.cpuMs / peer.cpuMs,
              ours.peakMB / peer.peakMB);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%s at start\n", LoadAverage().c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintProcessRatios();
  return 0;
}
