// Frames of the software engine from 4k to 1M triangles, in one screen and
// in the quad view, in each render mode, on one thread (ZV_THREADS=1)
// against all (ZV_THREADS unset), in the same run: rounds taken in turn,
// each a few frames with the camera turned a little before each (so that
// the vertices are projected anew, as while the user works). A table at
// the end gives the medians and the ratio of all threads to one (the
// median of the rounds' ratios), with the load average.
//
//   build/bench/zv_bench_frames [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchPeers.h"
#include "base/Parallel.h"
#include "base/testsupport/ScopedThreads.h"
#include "glview/soft/OffscreenView.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1024, kHeight = 768;

// A UV sphere of radius 100 with 2 x lon x lat triangles, counter-clockwise
// seen from outside, as one display buffer of a view of the window's size.
std::unique_ptr<CGLViewOffscreen> SphereView(int triangles, bool quad) {
  const int lat = static_cast<int>(std::ceil(std::sqrt(triangles / 4.0)));
  const int lon = 2 * lat;
  auto view = std::make_unique<CGLViewOffscreen>(quad);
  const int nv = lon * (lat + 1), nt = 2 * lon * lat;
  IGLViewVertexBuffer* b = view->Buffers().CreateBuffer(GLVB_POLYGONS, nv, nt);
  for (int j = 0; j <= lat; ++j)
    for (int i = 0; i < lon; ++i) {
      const double a = 2 * M_PI * i / lon, t = M_PI * j / lat;
      b->SetVertex(j * lon + i,
                   {static_cast<float>(100 * std::sin(t) * std::cos(a)), static_cast<float>(100 * std::sin(t) * std::sin(a)),
                    static_cast<float>(100 * std::cos(t))},
                   nullptr);
    }
  auto at = [&](int i, int j) { return j * lon + i % lon; };
  int k = 0;
  for (int j = 0; j < lat; ++j)
    for (int i = 0; i < lon; ++i) {
      const int c0[3] = {at(i, j), at(i, j + 1), at(i + 1, j + 1)};
      const int c1[3] = {at(i, j), at(i + 1, j + 1), at(i + 1, j)};
      b->SetIndex(k++, c0, 3, 1, nullptr);
      b->SetIndex(k++, c1, 3, 1, nullptr);
    }
  view->Buffers().AddBuffer(b, nullptr);
  view->Resize(kWidth, kHeight);
  return view;
}

const char* ModeName(int mode) {
  switch (mode) {
    case GLVS_POINTS: return "points";
    case GLVS_WIRE: return "wire";
    case GLVS_HIDDENLINE: return "hidden";
    default: return "shaded";
  }
}

// Milliseconds per frame over `frames` frames.
double TimeFrames(CGLViewOffscreen& view, int frames, bool oneThread) {
  CScopedThreads threads(oneThread ? "1" : nullptr);
  const Clock::time_point start = Clock::now();
  for (int f = 0; f < frames; ++f) {
    for (int s = 0; s < view.Screens().GetCount(); ++s) view.Screens().GetScreen(s)->RotateZ(0.01f);
    view.Draw();
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

struct tagROW {
  std::string name;
  double ms[2];  // medians: one thread, all
  double ratio;  // median of the rounds' ratios
};
std::vector<tagROW>& Rows() {
  static std::vector<tagROW> rows;
  return rows;
}

void BM_Frame(benchmark::State& state) {
  const int triangles = static_cast<int>(state.range(0));
  const bool quad = state.range(1) != 0;
  const int mode = static_cast<int>(state.range(2));
  std::unique_ptr<CGLViewOffscreen> view = SphereView(triangles, quad);
  view->SetRenderMode(mode);
  // Enough frames per measurement for some 40 ms, after a frame on each
  // to warm the caches and memory. Each round measures both, in turn
  // first; the ratio is the median of the rounds' own, which the load's
  // drift moves least. Rounds for some 8 s, from 21 to 101: short frames
  // vary most.
  const double first = std::max(TimeFrames(*view, 1, true), TimeFrames(*view, 1, false));
  const int frames = std::clamp(static_cast<int>(40 / std::max(first, 0.01)), 1, 400);
  const int kRounds = std::clamp(static_cast<int>(8000 / (2 * std::max(first, 0.01) * frames)), 21, 101);
  std::vector<double> ms[2], ratios;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      double round[2];
      for (int k = 0; k < 2; ++k) {
        const int t = (r + k) % 2;
        round[t] = TimeFrames(*view, frames, t == 0);
        ms[t].push_back(round[t]);
      }
      ratios.push_back(round[1] / round[0]);
    }
  }
  char name[64];
  std::snprintf(name, sizeof name, "%4dk %s %s", (triangles + 512) / 1024, quad ? "quad" : "one ", ModeName(mode));
  const tagROW row{name, {Median(ms[0]), Median(ms[1])}, Median(ratios)};
  Rows().push_back(row);
  state.counters["1T_ms"] = row.ms[0];
  state.counters["all_ms"] = row.ms[1];
  state.counters["all_over_1T"] = row.ratio;
  state.SetLabel(name);
}
BENCHMARK(BM_Frame)
    ->ArgsProduct({{4096, 16384, 65536, 131072, 262144, 1048576},
                   {0, 1},
                   {GLVS_POINTS, GLVS_WIRE, GLVS_HIDDENLINE, GLVS_SHADED}})
    ->ArgNames({"triangles", "quad", "mode"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void PrintTable() {
  std::printf("\nSoftware frames at %d x %d, medians of interleaved rounds: one thread (1T) against all\n"
              "(ZV_THREADS unset, %d threads), %s\n",
              kWidth, kHeight, WorkerThreadCount(), LoadAverage().c_str());
  std::printf("%-22s %10s %10s %8s\n", "", "1T ms", "all ms", "all/1T");
  double worst = 0;
  for (const tagROW& r : Rows()) {
    std::printf("%-22s %10.2f %10.2f %8.2f\n", r.name.c_str(), r.ms[0], r.ms[1], r.ratio);
    worst = std::max(worst, r.ratio);
  }
  std::printf("largest ratio %.2f\n", worst);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%s at start\n", LoadAverage().c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
