// The editor's half of the XVL exchange on a million triangles: the
// exchange file written from the model, and an object built from the
// library's reply, each with a library that does nothing else, beside
// writing and reading the same model as binary STL (the reading with its
// merge). The whole round trip through the built library is timed too.
// Run: build/bench/zv_bench_xvl_exchange (not part of the tests).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchSphere.h"
#include "base/FileHelpers.h"
#include "base/testsupport/TestPreferences.h"
#include "document/ObjManager.h"
#include "fileio/PelorixIf.h"
#include "fileio/Stl.h"
#include "fileio/Xvl3.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/Module.h"

namespace {

struct BenchFiles {
  std::string dir = "/tmp/zv_xvl_exchange_bench_" + std::to_string(getpid());
  BenchFiles() { std::filesystem::create_directories(dir); }
  ~BenchFiles() { std::filesystem::remove_all(dir); }
  std::string Path(const char* name) const { return dir + "/" + name; }
};
BenchFiles g_files;

// Library stand-ins: the export's takes the exchange file away, the
// import's hands back a prepared reply (the sphere as the library would
// return it).
int32_t TakeExchange(const char*, const char* exchangePath, const tagXVL_WRITE_OPTION*) {
  return std::remove(exchangePath) == 0 ? 1 : 0;
}

int32_t KeepExchange(const char*, const char* exchangePath, const tagXVL_WRITE_OPTION*) {
  std::filesystem::rename(exchangePath, g_files.Path("reply.bin"));
  return 1;
}

int32_t HandBackReply(const char*, const char* exchangePath, const tagXVL_READ_OPTION*) {
  std::filesystem::copy_file(g_files.Path("reply.bin"), exchangePath,
                             std::filesystem::copy_options::overwrite_existing);
  return 1;
}

// The exchange file of the sphere, with the face count where the export
// writes the word count.
void EnsureReply() {
  static const bool made = [] {
    CExportXvl3 exporter(KeepExchange);
    tagEXPORT_OPTION option;
    if (!exporter.ExportThroughDll(g_files.Path("m.xv3"), &BenchSphereModel(), option)) return false;
    CXvlExchangeMesh mesh;
    {
      CFile in(g_files.Path("reply.bin"), CFile::modeRead);
      CArchive ar(&in, CArchive::load);
      ReadXvlMeshExchange(ar, mesh, false);
    }
    CFile out(g_files.Path("reply.bin"), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&out, CArchive::store);
    WriteXvlTessellationExchange(ar, mesh, false);
    ar.Close();
    return true;
  }();
  (void)made;
}

BOOL WriteStl(const std::string& path) {
  CFile file(path, CFile::modeCreate | CFile::modeWrite);
  CArchive ar(&file, CArchive::store);
  CExportSTL writer;
  tagEXPORT_OPTION option;
  option.stlType = CExportSTL::STL_BINARY;
  if (!writer.Export(ar, &BenchSphereModel(), option)) return FALSE;
  ar.Close();
  return TRUE;
}

void BM_XvlExportEditorSide(benchmark::State& state) {
  BenchSphereModel();
  CExportXvl3 exporter(TakeExchange);
  tagEXPORT_OPTION option;
  for (auto _ : state) {
    if (!exporter.ExportThroughDll(g_files.Path("m.xv3"), &BenchSphereModel(), option))
      state.SkipWithError("export failed");
  }
  state.counters["facets"] = BenchSphereModel().GetObjAt(0)->m_pFacets->GetSize();
}
BENCHMARK(BM_XvlExportEditorSide)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StlWriteBinary(benchmark::State& state) {
  BenchSphereModel();
  for (auto _ : state) {
    if (!WriteStl(g_files.Path("m.stl"))) state.SkipWithError("export failed");
  }
}
BENCHMARK(BM_StlWriteBinary)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_XvlImportEditorSide(benchmark::State& state) {
  EnsureReply();
  int facets = 0;
  for (auto _ : state) {
    auto model = std::make_unique<C3DObjManager>();
    CImportXvl3 importer(BenchPreferences(), HandBackReply);
    tagIMPORT_OPTION option;
    if (!importer.ImportThroughDll(g_files.Path("m.xv3"), model.get(), option)) state.SkipWithError("import failed");
    state.PauseTiming();
    facets = model->GetObjAt(0)->m_pFacets->GetSize();
    model.reset();
    state.ResumeTiming();
  }
  state.counters["facets"] = facets;
}
BENCHMARK(BM_XvlImportEditorSide)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StlReadBinaryWithMerge(benchmark::State& state) {
  if (!WriteStl(g_files.Path("m.stl"))) state.SkipWithError("export failed");
  for (auto _ : state) {
    auto model = std::make_unique<C3DObjManager>();
    CFile file(g_files.Path("m.stl"), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    CImportSTL reader(BenchPreferences());
    tagIMPORT_OPTION option;
    if (!reader.Import(ar, model.get(), option)) state.SkipWithError("import failed");
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StlReadBinaryWithMerge)->Iterations(3)->Unit(benchmark::kMillisecond);

// Export and import through the built library, beside the editor's halves
// above: what the user waits for.
void BM_XvlRoundTripThroughTheLibrary(benchmark::State& state) {
  BenchSphereModel();
  const std::string path = CPelorixIf::DefaultPath(GetFolderPart(GetModulePath(nullptr)) + "/../bin/x");
  std::unique_ptr<CPelorixIf> pelorix;
  try {
    pelorix = std::make_unique<CPelorixIf>(std::filesystem::weakly_canonical(path).string());
  } catch (CPelorixIf::PELORIXIF_INIT_ERROR) {
    state.SkipWithError("the built library was not found beside build/bench");
    return;
  }
  for (auto _ : state) {
    CExportXvl3 exporter(pelorix->WriteXVL);
    tagEXPORT_OPTION out;
    auto model = std::make_unique<C3DObjManager>();
    CImportXvl3 importer(BenchPreferences(), pelorix->ReadXVL);
    tagIMPORT_OPTION in;
    in.divide = 1;
    in.tessellate = 1;
    if (!exporter.ExportThroughDll(g_files.Path("t.xv3"), &BenchSphereModel(), out) ||
        !importer.ImportThroughDll(g_files.Path("t.xv3"), model.get(), in))
      state.SkipWithError("round trip failed");
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_XvlRoundTripThroughTheLibrary)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
