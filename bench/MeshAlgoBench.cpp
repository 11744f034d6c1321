// Benchmarks of the mesh algorithms on generated meshes: polygon reduction
// (with meshoptimizer's simplifier on the same data for comparison),
// smoothing, quad split and orientation propagation.
//
//   build/bench/zv_bench_meshalgo --benchmark_filter=Reduce
//
// Peak memory ("peak_MB") is the process's high-water mark, so run one
// benchmark per process (a filter) to read it for that benchmark. For
// smoothing, "step_MB" is how far the first step raised that mark above
// what the process held with the input mesh built: the memory one step
// needs (the entity pools never give memory back, so later iterations
// would not show it).

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "base/Progress.h"
#include "mesh/Facet.h"
#include "mesh/MeshAlgorithms.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"
#include "mesh/tests/MeshGen.h"

namespace {

// The three arrays of one mesh, as an object holds them.
struct BenchMesh {
  CVertexPtrArray vertices;
  CFacetPtrArray facets;
  CRidgePtrArray ridges;

  explicit BenchMesh(const GenMesh& g) {
    vertices.Reserve(g.VertexCount());
    facets.Reserve(g.FacetCount());
    for (int i = 0; i < g.VertexCount(); ++i) vertices.AddNewVertex({g.xyz[3 * i], g.xyz[3 * i + 1], g.xyz[3 * i + 2]});
    for (size_t i = 0; i < g.corners.size(); i += 4) {
      CVertex* d = g.corners[i + 3] == GenMesh::kNone ? nullptr : vertices[static_cast<int>(g.corners[i + 3])];
      facets.AddFacet(vertices[static_cast<int>(g.corners[i])], vertices[static_cast<int>(g.corners[i + 1])],
                      vertices[static_cast<int>(g.corners[i + 2])], d, nullptr, nullptr, nullptr, TRUE);
    }
  }
  ~BenchMesh() {
    DropRidges();
    facets.DeleteAll();
    vertices.DeleteAll();
  }

  // What the object's BuildRidges does.
  void BuildRidges() {
    DropRidges();
    for (CFacet* f : facets) {
      for (int k = 0; k < f->count; ++k) {
        CVertex* a = f->v[(k + f->count - 1) % f->count];
        CVertex* b = f->v[k];
        CRidge* r = a->FindRidge(b);
        if (r == nullptr) {
          r = CRidge::Create(a, b);
          ridges.Add(r);
        }
        r->AddFacet(f);
        f->AddRidge(r);
      }
    }
  }
  void DropRidges() {
    vertices.ClearRidgeLists();
    facets.ClearRidgeSlots();
    ridges.DeleteAll();
  }
};

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Height fields of about `triangles` triangles.
GenMesh HeightFieldTriangles(int triangles) {
  const int n = static_cast<int>(std::lround(std::sqrt(triangles / 2.0)));
  return MakeNoisyHeightField(n).Triangulated();
}

void SetCounters(benchmark::State& state, int facetsIn, int facetsOut) {
  state.counters["facets_in"] = facetsIn;
  state.counters["facets_out"] = facetsOut;
  state.counters["peak_MB"] = PeakMegabytes();
}

// --- Reduction --------------------------------------------------------------

// Reduce to 10 %: costing, collapses, rewiring of the entities.
void BM_Reduce(benchmark::State& state, const GenMesh& g) {
  int out = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<BenchMesh>(g);
    const int target = m->facets.GetSize() / 10;
    CProgress progress(nullptr);
    state.ResumeTiming();
    CollapseToTarget(m->vertices, m->facets, m->ridges, target, progress);
    state.PauseTiming();
    out = m->facets.GetSize();
    m.reset();
    state.ResumeTiming();
  }
  SetCounters(state, g.FacetCount(), out);
}

void BM_ReduceMeshoptimizer(benchmark::State& state, const GenMesh& g) {
  const std::vector<uint32_t> indices = g.TriangleIndices();
  std::vector<uint32_t> dest(indices.size());
  size_t out = 0;
  for (auto _ : state) {
    out = meshopt_simplify(dest.data(), indices.data(), indices.size(), g.xyz.data(), static_cast<size_t>(g.VertexCount()),
                           3 * sizeof(float), indices.size() / 10, 1.0f, 0, nullptr);
    benchmark::DoNotOptimize(dest.data());
  }
  SetCounters(state, g.FacetCount(), static_cast<int>(out / 3));
}

// --- Smoothing, quad split, orientation ----------------------------------

void BM_Smooth(benchmark::State& state, const GenMesh& g) {
  int out = 0;
  double stepMegabytes = -1;
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<BenchMesh>(g);
    CProgress progress(nullptr);
    const double before = PeakMegabytes();
    state.ResumeTiming();
    m->BuildRidges();
    PrepareSmoothBoundary(m->vertices, m->facets, m->ridges, FALSE);
    SmoothMesh(m->vertices, m->facets, m->ridges, FALSE, progress);
    m->DropRidges();
    state.PauseTiming();
    if (stepMegabytes < 0) stepMegabytes = PeakMegabytes() - before;
    out = m->facets.GetSize();
    m.reset();
    state.ResumeTiming();
  }
  SetCounters(state, g.FacetCount(), out);
  state.counters["step_MB"] = stepMegabytes;
}

void BM_SplitQuads(benchmark::State& state, const GenMesh& g) {
  int out = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<BenchMesh>(g);
    state.ResumeTiming();
    m->facets.SplitQuads(FALSE, nullptr);
    state.PauseTiming();
    out = m->facets.GetSize();
    m.reset();
    state.ResumeTiming();
  }
  SetCounters(state, g.FacetCount(), out);
}

// Orientation from one facet over a mesh with a third of its facets
// reversed; `withRidges` includes building the ridges, as the object's
// driver does.
void BM_Orientation(benchmark::State& state, const GenMesh& g, bool withRidges) {
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<BenchMesh>(g);
    std::mt19937 rng(1);
    for (CFacet* f : m->facets)
      if (rng() % 3 == 0) f->Reverse();
    if (!withRidges) m->BuildRidges();
    state.ResumeTiming();
    if (withRidges) m->BuildRidges();
    PropagateOrientation(m->facets, m->facets[0]);
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  SetCounters(state, g.FacetCount(), g.FacetCount());
}

const GenMesh& Field(int triangles) {
  static std::vector<std::pair<int, std::unique_ptr<GenMesh>>> cache;
  for (auto& [n, g] : cache)
    if (n == triangles) return *g;
  cache.emplace_back(triangles, std::make_unique<GenMesh>(HeightFieldTriangles(triangles)));
  return *cache.back().second;
}

const GenMesh& Sphere1M() {
  static const GenMesh g = MakeUVSphere(708, 708).Triangulated();
  return g;
}
const GenMesh& QuadField(int quads) {
  static std::vector<std::pair<int, std::unique_ptr<GenMesh>>> cache;
  for (auto& [n, g] : cache)
    if (n == quads) return *g;
  const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(quads))));
  cache.emplace_back(quads, std::make_unique<GenMesh>(MakeNoisyHeightField(side)));
  return *cache.back().second;
}
const GenMesh& QuadSphere250k() {
  static const GenMesh g = MakeUVSphere(500, 500);
  return g;
}

void RegisterAll() {
  for (int n : {100000, 200000, 500000, 1000000}) {
    const std::string size = std::to_string(n / 1000) + "k";
    benchmark::RegisterBenchmark(("Reduce10/heightfield/" + size).c_str(), [n](benchmark::State& s) { BM_Reduce(s, Field(n)); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(("Reduce10/heightfield/" + size + "/meshoptimizer").c_str(),
                                 [n](benchmark::State& s) { BM_ReduceMeshoptimizer(s, Field(n)); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark("Reduce10/sphere/1M", [](benchmark::State& s) { BM_Reduce(s, Sphere1M()); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("Reduce10/sphere/1M/meshoptimizer",
                               [](benchmark::State& s) { BM_ReduceMeshoptimizer(s, Sphere1M()); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("Smooth/heightfield/250k_quads", [](benchmark::State& s) { BM_Smooth(s, QuadField(250000)); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("Smooth/sphere/250k_quads", [](benchmark::State& s) { BM_Smooth(s, QuadSphere250k()); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("SplitQuads/heightfield/1M_quads",
                               [](benchmark::State& s) { BM_SplitQuads(s, QuadField(1000000)); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("Orientation/sphere/1M/propagate",
                               [](benchmark::State& s) { BM_Orientation(s, Sphere1M(), false); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("Orientation/sphere/1M/with_ridges",
                               [](benchmark::State& s) { BM_Orientation(s, Sphere1M(), true); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
