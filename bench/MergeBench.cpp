// The coincident-vertex merge on a triangle soup as an STL read used to
// leave it (every triangle with three vertices of its own), the readers'
// weld of the same soup into a mesh, and beside both meshoptimizer's exact
// vertex remap of the same points.

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/testsupport/TestPreferences.h"
#include "fileio/FaceSoup.h"
#include "mesh/3DObject.h"
#include "mesh/Facet.h"
#include "mesh/MeshCheck.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"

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
    vertices.MergeCoincidentVertices(facets, ridges, nullptr, state.range(0) != 0);

    state.PauseTiming();
    extra = PeakMiB() - before;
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
    soup.MoveInto(*object, FALSE);
    state.PauseTiming();
    extra = PeakMiB() - before;
    kept = object->m_pVertices->GetSize();
    if (CountBoundarySides(*object->m_pFacets) != 0) state.SkipWithError("the welded sphere is not closed");
    C3DObject::Delete(object);
    state.ResumeTiming();
  }
  state.counters["vertices_in"] = static_cast<double>(corners);
  state.counters["vertices_out"] = kept;
  state.counters["peak_extra_MiB"] = extra;
}
BENCHMARK(BM_SoupWeld)->Iterations(3)->Unit(benchmark::kMillisecond);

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
    unique = meshopt_generateVertexRemap(remap.data(), nullptr, corners, xyz.data(), corners, 3 * sizeof(float));
    meshopt_remapVertexBuffer(welded.data(), xyz.data(), corners, 3 * sizeof(float), remap.data());
    meshopt_remapIndexBuffer(indices.data(), nullptr, corners, remap.data());
    benchmark::DoNotOptimize(indices.data());
    extra = PeakMiB() - before;
  }
  state.counters["vertices_out"] = static_cast<double>(unique);
  state.counters["peak_extra_MiB"] = extra;
}
BENCHMARK(BM_MeshoptimizerRemap)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
