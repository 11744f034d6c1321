// The mesh algorithms on a real mesh file: polygon reduction to 10 %, one
// smoothing step, quad split and orientation propagation, each on a fresh
// import of the file (the import itself is not timed).
//
//   build/bench/zv_bench_meshfile [benchmark flags] FILE.stl|FILE.zvx
//
// The file may also be given as ZV_BENCH_MESH in the environment.

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "document/ObjManager.h"
#include "base/Preference.h"
#include "fileio/Stl.h"
#include "fileio/ZelvaneFile.h"
#include "mesh/3DObject.h"
#include "mesh/Facet.h"
#include "platform/Archive.h"
#include "base/testsupport/TestPreferences.h"
#include "bench/MeshFile.h"
#include "platform/File.h"

namespace {

std::string g_path;

const tagPREFERENCE& Prefs() {
  static const tagPREFERENCE prefs = TestPreferences();
  return prefs;
}

// Imports the file into a new model; NULL when it cannot be read.
std::unique_ptr<C3DObjManager> Load() { return LoadMeshFile(g_path, Prefs()); }

template <class F>
void RunOnFreshImport(benchmark::State& state, F algorithm) {
  int64_t facets = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<C3DObjManager> model = Load();
    if (!model) {
      state.SkipWithError("cannot read the mesh file");
      return;
    }
    facets = 0;
    for (C3DObject* o : model->GetObjList()) facets += o->m_pFacets->GetSize();
    state.ResumeTiming();
    for (C3DObject* o : model->GetObjList()) algorithm(o);
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  state.counters["facets"] = static_cast<double>(facets);
}

void BM_Reduce10(benchmark::State& state) {
  RunOnFreshImport(state, [](C3DObject* o) { o->ReducePolygons(10); });
}
void BM_SmoothOneStep(benchmark::State& state) {
  RunOnFreshImport(state, [](C3DObject* o) { o->Smooth(); });
}
void BM_SplitQuads(benchmark::State& state) {
  RunOnFreshImport(state, [](C3DObject* o) { o->SplitQuads(FALSE); });
}
void BM_PropagateOrientation(benchmark::State& state) {
  RunOnFreshImport(state, [](C3DObject* o) {
    if (o->m_pFacets->GetSize() > 0) o->PropagateOrientation((*o->m_pFacets)[0]);
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc >= 2) {
    g_path = argv[1];
  } else if (const char* env = std::getenv("ZV_BENCH_MESH")) {
    g_path = env;
  }
  if (g_path.empty()) {
    std::fprintf(stderr, "usage: %s [benchmark flags] MESH.stl|MESH.zvx\n", argv[0]);
    return 2;
  }
  for (auto* b : {benchmark::RegisterBenchmark("Reduce10", BM_Reduce10),
                  benchmark::RegisterBenchmark("SmoothOneStep", BM_SmoothOneStep),
                  benchmark::RegisterBenchmark("SplitQuads", BM_SplitQuads),
                  benchmark::RegisterBenchmark("PropagateOrientation", BM_PropagateOrientation)})
    b->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
