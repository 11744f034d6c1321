// Writing and reading a binary STL of about a million triangles (50 MB).
// Our read includes the final coincident-vertex merge, so it is measured
// beside assimp's import with and without its vertex joining, and beside a
// plain read of the file's bytes.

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

}  // namespace

BENCHMARK_MAIN();
