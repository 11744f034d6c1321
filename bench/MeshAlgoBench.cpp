// Benchmarks of the mesh algorithms on generated meshes, with peers on the
// same data in the same run: polygon reduction beside meshoptimizer's
// simplifier and CGAL's edge collapse, smoothing beside CGAL's
// Catmull-Clark step; quad split and orientation propagation alone.
//
//   build/bench/zv_bench_meshalgo --benchmark_filter=Reduce
//
// "mem_MB" is how far the work raised the process's high-water mark of
// resident memory above what it held with the input built (the memory
// the work needs). Reductions also report how far the result lies from
// the input ("dist_max", "dist_mean": sampled point-to-triangle distances
// both ways, relative to the input's bounding-box diagonal). At the end a
// table gives our figures as ratios to the peers' (times there are the
// thread's processor time, which a loaded machine distorts less): for the
// reductions the medians of rounds run in turn with meshoptimizer's, with
// the load average, since the machine is shared. Our results carry a
// fingerprint of the whole output mesh ("hash=" in the label), which speed
// work must leave unchanged.

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchMemory.h"
#include "bench/BenchPeers.h"
#include "bench/CgalPeers.h"
#include "bench/MeshDistance.h"

#include "base/Progress.h"
#include "mesh/Facet.h"
#include "mesh/MeshAlgorithms.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"
#include "mesh/tests/MeshGen.h"
#include "mesh/tests/MeshHash.h"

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

// One run's figures, kept for the table of ratios.
struct Figures {
  double ms = 0, mb = 0, distMax = -1, distMean = -1;
};
// Every round's figures of each work.
std::map<std::string, std::vector<Figures>>& Results() {
  static std::map<std::string, std::vector<Figures>> results;
  return results;
}

void LabelHash(benchmark::State& state, const BenchMesh& m) {
  char text[32];
  std::snprintf(text, sizeof text, "hash=%016llx",
                static_cast<unsigned long long>(HashMesh(m.vertices, m.facets, &m.ridges)));
  state.SetLabel(text);
}

// The thread's processor time (user and system) in milliseconds: on a
// shared machine it tells the work apart from the time spent waiting for a
// core, and every algorithm here runs on one thread.
double CpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
double Milliseconds(double since) { return CpuMilliseconds() - since; }

TriMesh ToTriMesh(const GenMesh& g) {
  TriMesh t;
  t.xyz = g.xyz;
  t.tri = g.TriangleIndices();
  return t;
}

TriMesh ToTriMesh(const BenchMesh& m) {
  TriMesh t;
  for (int i = 0; i < m.vertices.GetSize(); ++i) {
    CVertex* v = m.vertices[i];
    v->index = i;
    t.xyz.insert(t.xyz.end(), {v->x, v->y, v->z});
  }
  for (CFacet* f : m.facets)
    for (int k = 1; k + 1 < f->count; ++k)
      t.tri.insert(t.tri.end(), {uint32_t(f->v[0]->index), uint32_t(f->v[k]->index), uint32_t(f->v[k + 1]->index)});
  return t;
}

// Time, memory and (when asked) the distance of the result to the input.
void Record(benchmark::State& state, const std::string& name, const GenMesh& g, Figures f, int facetsOut,
            const TriMesh* result) {
  if (result != nullptr) {
    const TriMesh input = ToTriMesh(g);
    const double diagonal = input.Diagonal();
    const SurfaceDistance there = DistanceBetween(*result, input), back = DistanceBetween(input, *result);
    f.distMax = std::max(there.max, back.max) / diagonal;
    f.distMean = (there.mean + back.mean) / 2 / diagonal;
    state.counters["dist_max"] = f.distMax;
    state.counters["dist_mean"] = f.distMean;
  }
  state.counters["facets_in"] = g.FacetCount();
  state.counters["facets_out"] = facetsOut;
  state.counters["mem_MB"] = f.mb;
  Results()[name].push_back(f);
}

// Runs work() as the timed part of an iteration whose timing the caller
// has paused (and finds paused again afterwards): its processor time and
// the memory it needed.
template <class Work>
Figures Measured(benchmark::State& state, Work work) {
  Figures f;
  const CMemoryRise memory;
  const double start = CpuMilliseconds();
  state.ResumeTiming();
  work();
  state.PauseTiming();
  f.ms = Milliseconds(start);
  f.mb = memory.Megabytes();
  return f;
}

// Reduce to 10 %: costing, collapses, rewiring of the entities.
void BM_Reduce(benchmark::State& state, const std::string& name, const GenMesh& g, bool quality) {
  Figures f;
  int out = 0;
  std::unique_ptr<TriMesh> result;
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<BenchMesh>(g);
    const int target = m->facets.GetSize() / 10;
    CProgress progress(nullptr);
    f = Measured(state, [&] { CollapseToTarget(m->vertices, m->facets, m->ridges, target, progress); });
    out = m->facets.GetSize();
    if (quality) result = std::make_unique<TriMesh>(ToTriMesh(*m));
    LabelHash(state, *m);
    m.reset();
    state.ResumeTiming();
  }
  Record(state, name, g, f, out, result.get());
}

void BM_ReduceMeshoptimizer(benchmark::State& state, const std::string& name, const GenMesh& g, bool quality) {
  const std::vector<uint32_t> indices = g.TriangleIndices();
  std::vector<uint32_t> dest(indices.size());
  size_t out = 0;
  Figures f;
  for (auto _ : state) {
    state.PauseTiming();
    f = Measured(state, [&] {
      out = meshopt_simplify(dest.data(), indices.data(), indices.size(), g.xyz.data(),
                             static_cast<size_t>(g.VertexCount()), 3 * sizeof(float), indices.size() / 10, 1.0f, 0,
                             nullptr);
      benchmark::DoNotOptimize(dest.data());
    });
    state.ResumeTiming();
  }
  std::unique_ptr<TriMesh> result;
  if (quality) {
    result = std::make_unique<TriMesh>();
    result->xyz = g.xyz;
    result->tri.assign(dest.begin(), dest.begin() + static_cast<std::ptrdiff_t>(out));
  }
  Record(state, name, g, f, static_cast<int>(out / 3), result.get());
}

void BM_ReduceCgal(benchmark::State& state, const std::string& name, const GenMesh& g, bool quality) {
  Figures f;
  int out = 0;
  std::unique_ptr<TriMesh> result;
  for (auto _ : state) {
    state.PauseTiming();
    CgalMeshPtr m = MakeCgalMesh(g);
    f = Measured(state, [&] { CgalCollapseEdges(*m, 0.1); });
    out = CgalFaceCount(*m);
    if (quality) result = std::make_unique<TriMesh>(CgalTriangles(*m));
    m.reset();
    state.ResumeTiming();
  }
  Record(state, name, g, f, out, result.get());
}

// --- Smoothing, quad split, orientation ----------------------------------

// The fastest of the iterations and the most memory any of them needed.
void Keep(Figures& best, const Figures& f) {
  best.ms = best.ms > 0 ? std::min(best.ms, f.ms) : f.ms;
  best.mb = std::max(best.mb, f.mb);
}

void BM_Smooth(benchmark::State& state, const std::string& name, const GenMesh& g) {
  int out = 0;
  Figures f;
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<BenchMesh>(g);
    CProgress progress(nullptr);
    Keep(f, Measured(state, [&] {
           m->BuildRidges();
           PrepareSmoothBoundary(m->vertices, m->facets, m->ridges, FALSE);
           SmoothMesh(m->vertices, m->facets, m->ridges, FALSE, progress);
           m->DropRidges();
         }));
    out = m->facets.GetSize();
    LabelHash(state, *m);
    m.reset();
    state.ResumeTiming();
  }
  Record(state, name, g, f, out, nullptr);
}

void BM_SmoothCgal(benchmark::State& state, const std::string& name, const GenMesh& g) {
  int out = 0;
  Figures f;
  for (auto _ : state) {
    state.PauseTiming();
    CgalMeshPtr m = MakeCgalMesh(g);
    Keep(f, Measured(state, [&] { CgalCatmullClark(*m); }));
    out = CgalFaceCount(*m);
    m.reset();
    state.ResumeTiming();
  }
  Record(state, name, g, f, out, nullptr);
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
const GenMesh& Sphere3M() {
  static const GenMesh g = MakeUVSphere(1225, 1225).Triangulated();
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

// The peers of a benchmark named "base": base/meshoptimizer, base/cgal.
void Register(const std::string& name, std::function<void(benchmark::State&)> fn, int iterations) {
  benchmark::RegisterBenchmark(name.c_str(), std::move(fn))->Unit(benchmark::kMillisecond)->Iterations(iterations);
}

// Ours and meshoptimizer's in turn, `rounds` times (the distances in the
// first round only), then CGAL's once.
void RegisterReduce(const std::string& name, std::function<const GenMesh&()> mesh, bool cgal, bool quality,
                    int rounds) {
  const std::string mo = name + "/meshoptimizer";
  for (int r = 0; r < rounds; ++r) {
    const bool q = quality && r == 0;
    const std::string round = rounds > 1 ? "/round:" + std::to_string(r + 1) : "";
    Register(name + round, [=](benchmark::State& s) { BM_Reduce(s, name, mesh(), q); }, 1);
    Register(mo + round, [=](benchmark::State& s) { BM_ReduceMeshoptimizer(s, mo, mesh(), q); }, 1);
  }
  if (!cgal) return;
  const std::string cg = name + "/cgal";
  Register(cg, [=](benchmark::State& s) { BM_ReduceCgal(s, cg, mesh(), quality); }, 1);
}

void RegisterAll() {
  for (int n : {100000, 200000, 500000, 1000000, 3000000}) {
    const std::string size = n < 1000000 ? std::to_string(n / 1000) + "k" : std::to_string(n / 1000000) + "M";
    // CGAL takes long and much memory on the largest meshes; its distance
    // is measured where the issue of quality is judged, at 1M.
    RegisterReduce("Reduce10/heightfield/" + size, [n]() -> const GenMesh& { return Field(n); }, n <= 1000000,
                   n == 1000000, n >= 1000000 ? 3 : 1);
  }
  RegisterReduce("Reduce10/sphere/1M", Sphere1M, true, true, 3);
  RegisterReduce("Reduce10/sphere/3M", Sphere3M, false, false, 3);
  for (const char* which : {"heightfield", "sphere"}) {
    const std::string name = std::string("Smooth/") + which + "/250k_quads";
    const bool field = which[0] == 'h';
    auto mesh = [field]() -> const GenMesh& { return field ? QuadField(250000) : QuadSphere250k(); };
    const std::string cg = name + "/cgal";
    for (int r = 0; r < 5; ++r) {
      const std::string round = "/round:" + std::to_string(r + 1);
      Register(name + round, [=](benchmark::State& s) { BM_Smooth(s, name, mesh()); }, 1);
      Register(cg + round, [=](benchmark::State& s) { BM_SmoothCgal(s, cg, mesh()); }, 1);
    }
  }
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

// The median time and memory of a work's rounds, with the distances of
// the round that measured them.
Figures MedianOf(const std::vector<Figures>& rounds) {
  Figures m;
  std::vector<double> ms, mb;
  for (const Figures& f : rounds) {
    ms.push_back(f.ms);
    mb.push_back(f.mb);
    if (f.distMax >= 0) {
      m.distMax = f.distMax;
      m.distMean = f.distMean;
    }
  }
  m.ms = Median(ms);
  m.mb = Median(mb);
  return m;
}

// Our figures beside each peer's that ran: time and memory as ratios, and
// the distances to the input.
void PrintRatios() {
  const auto& r = Results();
  bool header = false;
  for (const auto& [name, ourRounds] : r) {
    const Figures ours = MedianOf(ourRounds);
    for (const char* peer : {"meshoptimizer", "cgal"}) {
      const auto it = r.find(name + "/" + peer);
      if (it == r.end()) continue;
      if (!header) {
        std::printf("\nmedians of the rounds; %s\n", LoadAverage().c_str());
        std::printf("%-34s %-13s %6s %9s %9s %7s %9s %9s %7s %10s %10s\n", "work (processor time)", "peer", "rounds",
                    "ours ms", "peer ms", "ratio", "ours MB", "peer MB", "ratio", "ours dist", "peer dist");
        header = true;
      }
      const Figures p = MedianOf(it->second);
      std::printf("%-34s %-13s %6zu %9.0f %9.0f %7.2f %9.1f %9.1f %7.2f", name.c_str(), peer, ourRounds.size(), ours.ms,
                  p.ms, ours.ms / p.ms, ours.mb, p.mb, p.mb > 0 ? ours.mb / p.mb : 0.0);
      if (ours.distMax >= 0 && p.distMax >= 0) std::printf(" %10.2e %10.2e", ours.distMax, p.distMax);
      std::printf("\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%s at start\n", LoadAverage().c_str());
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  return 0;
}
