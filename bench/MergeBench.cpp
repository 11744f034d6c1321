// The coincident-vertex merge on a triangle soup as an STL read used to
// leave it (every triangle with three vertices of its own), the readers'
// weld of the same soup into a mesh (on one thread and on all), and beside
// both meshoptimizer's exact vertex remap of the same points. At the end
// the medians of each and their ratios to meshoptimizer's are printed with
// the load average; the weld's result carries a fingerprint of the mesh
// ("hash=" in the label).

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchPeers.h"
#include "base/testsupport/ScopedThreads.h"
#include "base/testsupport/TestPreferences.h"
#include "fileio/FaceSoup.h"
#include "mesh/3DObject.h"
#include "mesh/Facet.h"
#include "mesh/MeshCheck.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"
#include "mesh/tests/MeshHash.h"

namespace {

// A closed UV sphere of about a million triangles, as corner coordinates.
std::vector<float> SphereSoup(int rings = 500, int segments = 1000) {
  auto point = [&](int ring, int seg, float* out) {
    double theta = M_PI * ring / rings, phi = 2 * M_PI * (seg % segments) / segments;
    out[0] = ring == 0 || ring == rings ? 0.0f : static_cast<float>(100 * std::sin(theta) * std::cos(phi));
    out[1] = ring == 0 || ring == rings ? 0.0f : static_cast<float>(100 * std::sin(theta) * std::sin(phi));
    out[2] = static_cast<float>(100 * std::cos(theta));
  };
  std::vector<float> xyz;
  xyz.reserve(static_cast<size_t>(segments) * (2 * rings - 2) * 9);
  auto tri = [&](int r0, int s0, int r1, int s1, int r2, int s2) {
    float p[9];
    point(r0, s0, p);
    point(r1, s1, p + 3);
    point(r2, s2, p + 6);
    xyz.insert(xyz.end(), p, p + 9);
  };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      if (r != rings - 1) tri(r, s, r + 1, s, r + 1, s + 1);
      if (r != 0) tri(r, s, r + 1, s + 1, r, s + 1);
    }
  }
  return xyz;
}

const std::vector<float>& Soup() {
  static const std::vector<float> soup = SphereSoup();
  return soup;
}

// Peak resident memory since the last reset, in MiB (Linux).
double PeakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Every iteration's wall time and the most memory one needed, per work.
struct Runs {
  std::vector<double> ms;
  double peakMiB = 0;
};
std::map<std::string, Runs>& Results() {
  static std::map<std::string, Runs> results;
  return results;
}
void Keep(const std::string& name, double ms, double peakMiB) {
  Runs& r = Results()[name];
  r.ms.push_back(ms);
  r.peakMiB = std::max(r.peakMiB, peakMiB);
}
double Now() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void BM_MergeCoincidentVertices(benchmark::State& state) {
  const std::vector<float>& xyz = Soup();
  const size_t corners = xyz.size() / 3;
  double extra = 0;
  int kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CVertexPtrArray vertices;
    CFacetPtrArray facets;
    CRidgePtrArray ridges;
    vertices.Reserve(static_cast<int>(corners));
    facets.Reserve(static_cast<int>(corners / 3));
    for (size_t i = 0; i < corners; i += 3) {
      CVertex* v[3];
      for (int k = 0; k < 3; ++k) v[k] = vertices.AddNewVertex({xyz[3 * (i + k)], xyz[3 * (i + k) + 1], xyz[3 * (i + k) + 2]});
      facets.AddFacet(v[0], v[1], v[2], nullptr, nullptr, nullptr, nullptr, TRUE);
    }
    CVertexPtrArray all;  // every vertex, for the clean-up
    all.Copy(vertices);
    const double before = ResidentMiB();
    ResetPeak();
    state.ResumeTiming();

    // deleteMerged 0 is how the importers call it: merged vertices are
    // dropped from the array, not deleted.
    const double start = Now();
    vertices.MergeCoincidentVertices(facets, ridges, nullptr, state.range(0) != 0);
    const double ms = Now() - start;

    state.PauseTiming();
    extra = PeakMiB() - before;
    Keep(state.range(0) != 0 ? "merge, deleting merged" : "merge", ms, extra);
    kept = vertices.GetSize();
    if (CountBoundarySides(facets) != 0) state.SkipWithError("the merged sphere is not closed");
    facets.DeleteAll();
    if (state.range(0) != 0) {
      vertices.DeleteAll();
    } else {
      all.DeleteAll();
    }
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(corners / 3);
  state.counters["vertices_in"] = static_cast<double>(corners);
  state.counters["vertices_out"] = kept;
  state.counters["peak_extra_MiB"] = extra;
}
BENCHMARK(BM_MergeCoincidentVertices)->Arg(0)->Arg(1)->ArgName("deleteMerged")->Iterations(3)->Unit(benchmark::kMillisecond);

// The readers' weld: the soup's points welded by exact equality and the
// mesh made of them (one pool vertex per point, one facet per triangle).
void BM_SoupWeld(benchmark::State& state) {
  const std::string threads = std::to_string(state.range(0));
  const CScopedThreads scope(state.range(0) > 0 ? threads.c_str() : nullptr);
  const std::vector<float>& xyz = Soup();
  const size_t corners = xyz.size() / 3;
  static const tagPREFERENCE prefs = TestPreferences();
  double extra = 0;
  int kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CFaceSoup soup;
    soup.Reserve(corners / 3, corners);
    for (size_t i = 0; i < corners; i += 3) {
      int c[4] = {-1, -1, -1, -1};
      for (int k = 0; k < 3; ++k) c[k] = soup.AddPoint({xyz[3 * (i + k)], xyz[3 * (i + k) + 1], xyz[3 * (i + k) + 2]});
      soup.AddFace(c);
    }
    C3DObject* object = C3DObject::Create(prefs);
    const double before = ResidentMiB();
    ResetPeak();
    state.ResumeTiming();
    const double start = Now();
    soup.MoveInto(*object, FALSE);
    const double ms = Now() - start;
    state.PauseTiming();
    extra = PeakMiB() - before;
    Keep(state.range(0) > 0 ? "soup weld, " + threads + " thread(s)" : "soup weld, all threads", ms, extra);
    kept = object->m_pVertices->GetSize();
    char label[32];
    std::snprintf(label, sizeof label, "hash=%016llx",
                  static_cast<unsigned long long>(HashMesh(*object->m_pVertices, *object->m_pFacets)));
    state.SetLabel(label);
    if (CountBoundarySides(*object->m_pFacets) != 0) state.SkipWithError("the welded sphere is not closed");
    C3DObject::Delete(object);
    state.ResumeTiming();
  }
  state.counters["vertices_in"] = static_cast<double>(corners);
  state.counters["vertices_out"] = kept;
  state.counters["peak_extra_MiB"] = extra;
}
// threads 0: as many as the machine gives (ZV_THREADS unset).
BENCHMARK(BM_SoupWeld)->Arg(1)->Arg(0)->ArgName("threads")->Iterations(5)->Unit(benchmark::kMillisecond);

// meshoptimizer's exact weld of the same points: remap table, then the
// vertex and index buffers rewritten.
void BM_MeshoptimizerRemap(benchmark::State& state) {
  const std::vector<float>& xyz = Soup();
  const size_t corners = xyz.size() / 3;
  std::vector<unsigned int> remap(corners), indices(corners);
  std::vector<float> welded(xyz.size());
  size_t unique = 0;
  double extra = 0;
  for (auto _ : state) {
    const double before = ResidentMiB();
    ResetPeak();
    const double start = Now();
    unique = meshopt_generateVertexRemap(remap.data(), nullptr, corners, xyz.data(), corners, 3 * sizeof(float));
    meshopt_remapVertexBuffer(welded.data(), xyz.data(), corners, 3 * sizeof(float), remap.data());
    meshopt_remapIndexBuffer(indices.data(), nullptr, corners, remap.data());
    benchmark::DoNotOptimize(indices.data());
    const double ms = Now() - start;
    extra = PeakMiB() - before;
    Keep("meshoptimizer remap", ms, extra);
  }
  state.counters["vertices_out"] = static_cast<double>(unique);
  state.counters["peak_extra_MiB"] = extra;
}
BENCHMARK(BM_MeshoptimizerRemap)->Iterations(5)->Unit(benchmark::kMillisecond);

// Medians of wall time beside meshoptimizer's remap of the same points,
// which makes no mesh: the soup weld also makes a pool vertex per point
// and a pool facet per triangle with every adjacency list.
void PrintRatios() {
  const auto& r = Results();
  const auto peer = r.find("meshoptimizer remap");
  if (peer == r.end()) return;
  const double peerMs = Median(peer->second.ms);
  std::printf("\nmedians of wall time; %s\n%-32s %9s %7s %11s\n", LoadAverage().c_str(), "work", "ms", "ratio",
              "extra MiB");
  for (const auto& [name, runs] : r) {
    const double ms = Median(runs.ms);
    // The remap's buffers are made before it is timed: no memory ratio.
    std::printf("%-32s %9.0f %7.2f %11.1f\n", name.c_str(), ms, ms / peerMs, runs.peakMiB);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%s at start\n", LoadAverage().c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  return 0;
}
