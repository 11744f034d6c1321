// Hover picking runs on every mouse move: PickFacet over a mesh of about a
// million polygons that fills the screen. Reported per polygon scanned, for
// hover picks (the camera stands still) and for the first pick after a
// change; beside them the vertex pick and the lasso over the same mesh, and
// the projection of its million vertices that every camera change costs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "glview/VertexBufferCtrl.h"

namespace {

// A wavy grid of n x n quadrilaterals (n = 1000: 1M polygons) seen from
// above, filling the viewport.
struct GridScene {
  explicit GridScene(int n) {
    tagGLVIEW_CAMERA c{};
    c.eye = {0, -0.5f, 3};
    c.up = {0, 1, 0};
    c.nearZ = 0.1f;
    c.farZ = 100;
    c.viewport = {0, 0, 1279, 959};
    c.perspective = 1;
    c.fov = 50 * 0.017453292f;
    c.aspect = 1280.0f / 960.0f;
    transform.SetCamera(c, 0, 0, 0);

    const int side = n + 1;
    buffer = ctrl.CreateBuffer(GLVB_POLYGONS, side * side, n * n);
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        float x = 2.0f * i / n - 1, y = 2.0f * j / n - 1;
        buffer->SetVertex(j * side + i, {x, y, 0.1f * std::sin(8 * x) * std::cos(6 * y)}, nullptr);
      }
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        int v = j * side + i;
        const int quad[4] = {v, v + 1, v + side + 1, v + side};
        buffer->SetIndex(j * n + i, quad, 4, 1, nullptr);
      }
    ctrl.AddBuffer(buffer, nullptr);
    ctrl.TransformChanged();
    ctrl.Project(transform, 0, TRUE);
  }

  C3DSoftTransform transform;
  CGLViewVertexBufferCtrl ctrl;
  IGLViewVertexBuffer* buffer;
};

void BM_PickFacet(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GridScene scene(n);
  // A short mouse path across the picture.
  std::vector<POINT32> path;
  for (int k = 0; k < 64; ++k) path.push_back({200 + 13 * k, 150 + 9 * k});
  size_t k = 0;
  int hits = 0;
  for (auto _ : state) {
    CGLViewIndex* p = scene.ctrl.PickFacet(scene.transform, 0, path[k++ % path.size()], nullptr, FALSE);
    hits += p != nullptr;
    benchmark::DoNotOptimize(p);
  }
  state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.counters["per_polygon"] = benchmark::Counter(static_cast<double>(n) * n,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_PickFacet)->Arg(1000)->Unit(benchmark::kMillisecond);

// The first pick after the camera or a vertex moved: every pick rebuilds
// the per-polygon pick extents.
void BM_PickFacetAfterChange(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GridScene scene(n);
  POINT32 at = {640, 480};
  for (auto _ : state) {
    GLViewStampDisplayGeneration();
    benchmark::DoNotOptimize(scene.ctrl.PickFacet(scene.transform, 0, at, nullptr, FALSE));
  }
  state.counters["per_polygon"] = benchmark::Counter(static_cast<double>(n) * n,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_PickFacetAfterChange)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PickVertex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GridScene scene(n);
  POINT32 at = {640, 480};
  for (auto _ : state) {
    int distance = 0;
    benchmark::DoNotOptimize(scene.ctrl.PickVertex(scene.transform, 0, at, distance, nullptr, FALSE));
  }
  state.counters["per_vertex"] = benchmark::Counter(static_cast<double>(n + 1) * (n + 1),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_PickVertex)->Arg(1000)->Unit(benchmark::kMillisecond);

// A lasso of twelve corners round the middle of the picture.
void BM_Lasso(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GridScene scene(n);
  std::vector<POINT32> lasso;
  for (int k = 0; k < 12; ++k) {
    const double a = 2 * 3.14159265358979 * k / 12;
    lasso.push_back({640 + static_cast<int>(300 * std::cos(a)), 480 + static_cast<int>(200 * std::sin(a))});
  }
  for (auto _ : state)
    scene.ctrl.SelectInPolygon(scene.transform, 0, lasso.data(), static_cast<int>(lasso.size()), TRUE, TRUE, FALSE);
  state.counters["per_vertex"] = benchmark::Counter(static_cast<double>(n + 1) * (n + 1),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_Lasso)->Arg(1000)->Unit(benchmark::kMillisecond);

// Normalized points and pixels of every vertex, as after a camera change.
void BM_Project(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GridScene scene(n);
  for (auto _ : state) scene.ctrl.Project(scene.transform, 0, TRUE);
  state.counters["per_vertex"] = benchmark::Counter(static_cast<double>(n + 1) * (n + 1),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_Project)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
