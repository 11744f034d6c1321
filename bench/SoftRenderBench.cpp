// The software engine on a sphere of a million triangles at 1024 x 768,
// beside Mesa's software rasteriser drawing the same mesh through OSMesa
// (lit, depth-tested, no culling) on one core.
//
//   build/bench/zv_bench_softrender
//   GALLIUM_DRIVER=softpipe build/bench/zv_bench_softrender --benchmark_filter=Mesa
//
// Mesa runs llvmpipe unless GALLIUM_DRIVER names another driver, with one
// rasteriser thread beside the one that submits (LP_NUM_THREADS=1; 0 would
// run its slower path without rasteriser threads). The software engine
// draws in bands on the machine's cores; ZV_THREADS=1 keeps it on one.
// Counters: peak memory of the z-buffer's cells, fragment lists and polygon
// records; abort latency percentiles (Stop to join); Mesa's shaded frame
// gives the software engine's turned frame over its own, with the load.
//
// Transparent layers: full-window quads at alpha 0.1 stacked in depth, drawn
// front to back and back to front, with the z-buffer's peak memory, the rise
// of the process's high-water mark and the load average; Mesa blends the
// same quads back to front (what a program using it has to do).

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchMemory.h"
#include "RenderBenchScene.h"
#include "base/Parallel.h"
#include "glview/soft/OffscreenView.h"

namespace {

constexpr int kWidth = kBenchWidth, kHeight = kBenchHeight;

const SphereMesh& Sphere() { return BenchSphere(); }

// The sphere as one display buffer in a one-screen view, fitted.
std::unique_ptr<CGLViewOffscreen> SphereView(float alpha = 1) {
  const SphereMesh& m = Sphere();
  auto view = std::make_unique<CGLViewOffscreen>(false);
  const int nv = static_cast<int>(m.positions.size() / 3), nt = static_cast<int>(m.indices.size() / 3);
  IGLViewVertexBuffer* b = view->Buffers().CreateBuffer(GLVB_POLYGONS, nv, nt);
  for (int i = 0; i < nv; ++i) b->SetVertex(i, {m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]}, nullptr);
  for (int t = 0; t < nt; ++t) {
    const int c[3] = {static_cast<int>(m.indices[3 * t]), static_cast<int>(m.indices[3 * t + 1]),
                      static_cast<int>(m.indices[3 * t + 2])};
    b->SetIndex(t, c, 3, 1, nullptr);
  }
  tagGLVIEW_MATERIAL material = tagGLVIEW_MATERIAL::Default();
  material.diffuse[3] = alpha;
  b->SetMaterial(material);
  view->Buffers().AddBuffer(b, nullptr);
  view->Resize(kWidth, kHeight);
  view->SetRenderMode(GLVS_SHADED);
  return view;
}

CGLViewOffscreen& SharedSphereView() {
  static std::unique_ptr<CGLViewOffscreen> view = SphereView();
  return *view;
}

// Milliseconds of the software engine's turned shaded frame, for Mesa's
// benchmark to compare with.
double g_softTurnedMs = 0;

// One shaded frame of the fitted sphere, the camera turned a little before
// each so that the vertices are projected anew (as after every drag).
void BM_SoftShadedFrame(benchmark::State& state) {
  CGLViewOffscreen& view = SharedSphereView();
  view.SetRenderMode(GLVS_SHADED);
  const bool turn = state.range(0) != 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (turn) view.Screens().GetScreen(0)->RotateZ(0.01f);
    view.Draw();
  }
  if (turn && state.iterations() > 0)
    g_softTurnedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                     static_cast<double>(state.iterations());
  state.counters["threads"] = WorkerThreadCount();
  const tagGLVIEW_ZBUFFER_STATS& s = GLViewLastZBufferStats();
  state.counters["triangles"] = static_cast<double>(Sphere().indices.size() / 3);
  state.counters["rasterised"] = static_cast<double>(s.polygons);
  state.counters["zbuffer_MiB"] = static_cast<double>(s.peakBytes) / (1 << 20);
  const CRasterSurface& picture = *view.Engine().GetShownSurface()->GetSurface();
  int covered = 0;
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x) covered += picture.GetPixel(x, y) != picture.GetPixel(0, y);
  state.counters["covered"] = covered;
}
BENCHMARK(BM_SoftShadedFrame)->Arg(1)->Arg(0)->ArgName("reproject")->Unit(benchmark::kMillisecond)->MinTime(3);

// The projection of the sphere's vertices after a turn of the camera, on
// the machine's cores (ZV_THREADS=1: on one).
void BM_SoftProjection(benchmark::State& state) {
  CGLViewOffscreen& view = SharedSphereView();
  for (auto _ : state) {
    view.Screens().GetScreen(0)->RotateZ(0.01f);
    view.Screens().UpdateProjection(&view.Buffers(), TRUE);
  }
  state.counters["vertices"] = static_cast<double>(Sphere().positions.size() / 3);
  state.counters["threads"] = WorkerThreadCount();
}
BENCHMARK(BM_SoftProjection)->Unit(benchmark::kMillisecond);

// The same sphere half transparent: every covered pixel lists fragments.
void BM_SoftShadedFrameTransparent(benchmark::State& state) {
  static std::unique_ptr<CGLViewOffscreen> view = SphereView(0.5f);
  for (auto _ : state) view->Draw();
  const tagGLVIEW_ZBUFFER_STATS& s = GLViewLastZBufferStats();
  state.counters["fragments"] = static_cast<double>(s.fragments);
  state.counters["zbuffer_MiB"] = static_cast<double>(s.peakBytes) / (1 << 20);
}
BENCHMARK(BM_SoftShadedFrameTransparent)->Unit(benchmark::kMillisecond)->MinTime(3);

// A draft frame during a drag: shaded screens fall back to sampled outlines.
void BM_SoftDraftFrame(benchmark::State& state) {
  CGLViewOffscreen& view = SharedSphereView();
  view.SetRenderMode(GLVS_SHADED);
  for (auto _ : state) {
    view.Screens().GetScreen(0)->RotateZ(0.5f);
    view.Draw(false, true);
  }
  view.Draw();  // the frame after the drag projects again
}
BENCHMARK(BM_SoftDraftFrame)->Unit(benchmark::kMillisecond);

// Wire and hidden-line frames of the same sphere.
void BM_SoftOutlineFrame(benchmark::State& state) {
  CGLViewOffscreen& view = SharedSphereView();
  view.SetRenderMode(static_cast<int>(state.range(0)));
  for (auto _ : state) view.Draw();
  view.SetRenderMode(GLVS_SHADED);
}
BENCHMARK(BM_SoftOutlineFrame)->Arg(GLVS_WIRE)->Arg(GLVS_HIDDENLINE)->ArgName("mode")->Unit(benchmark::kMillisecond);

// Stop to join of a threaded shaded frame stopped at a random moment.
void BM_SoftAbortLatency(benchmark::State& state) {
  CGLViewOffscreen& view = SharedSphereView();
  view.SetRenderMode(GLVS_SHADED);
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> wait(0, 300000);  // microseconds into a frame
  std::vector<double> latencies;
  for (auto _ : state) {
    state.PauseTiming();
    view.Screens().GetScreen(0)->RotateZ(0.01f);
    view.Draw(true);
    std::this_thread::sleep_for(std::chrono::microseconds(wait(rng)));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    view.Thread().Stop();
    latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  view.Thread().DispatchCompletions();
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) { return latencies[std::min(latencies.size() - 1, static_cast<size_t>(p * latencies.size()))]; };
  state.counters["p50_ms"] = pct(0.50);
  state.counters["p99_ms"] = pct(0.99);
  state.counters["max_ms"] = latencies.back();
}
BENCHMARK(BM_SoftAbortLatency)->Iterations(400)->Unit(benchmark::kMillisecond);

// ---- Transparent layers ----------------------------------------------------------------

constexpr float kLayerHalf = 1000;  // quads far wider than the window

// The z of layer i; layer 0 is the farthest.
float LayerZ(int i) { return static_cast<float>(i) * 2; }
COLORREF LayerColor(int i) { return RGB(40 + (i * 53) % 200, 60 + (i * 97) % 180, 30 + (i * 31) % 210); }

// `layers` quads at alpha 0.1 under an orthographic top view that they
// overfill; submitted nearest first or farthest first.
std::unique_ptr<CGLViewOffscreen> LayersView(int layers, bool frontToBack) {
  auto view = std::make_unique<CGLViewOffscreen>(false);
  for (int k = 0; k < layers; ++k) {
    const int i = frontToBack ? layers - 1 - k : k;
    const float z = LayerZ(i), h = kLayerHalf;
    IGLViewVertexBuffer* b = view->Buffers().CreateBuffer(GLVB_POLYGONS, 4, 1);
    const TVECTOR corners[4] = {{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}};
    for (int c = 0; c < 4; ++c) b->SetVertex(c, corners[c], nullptr);
    const int index[4] = {0, 1, 2, 3};
    b->SetIndex(0, index, 4, 1, nullptr);
    tagGLVIEW_MATERIAL m = tagGLVIEW_MATERIAL::Default();
    m.diffuse[0] = GetRValue(LayerColor(i)) / 255.0f;
    m.diffuse[1] = GetGValue(LayerColor(i)) / 255.0f;
    m.diffuse[2] = GetBValue(LayerColor(i)) / 255.0f;
    m.diffuse[3] = 0.1f;
    b->SetMaterial(m);
    view->Buffers().AddBuffer(b, nullptr);
  }
  view->Resize(kWidth, kHeight);
  IGLViewScreen* s = view->Screens().GetScreen(0);
  tagGLVIEW_CAMERA c = s->GetTransform()->GetCamera();
  c.target = {0, 0, 0};
  c.eye = {0, 0, 500};
  c.up = {0, 1, 0};
  c.nearZ = 1;
  c.farZ = 1000;
  c.perspective = 0;
  c.orthoLeft = -200, c.orthoRight = 200, c.orthoTop = 150, c.orthoBottom = -150;
  s->SetCamera(c, 0, 0, 0);
  view->SetRenderMode(GLVS_SHADED);
  return view;
}

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void BM_SoftTransparentLayers(benchmark::State& state) {
  const int layers = static_cast<int>(state.range(0));
  const bool frontToBack = state.range(1) != 0;
  std::unique_ptr<CGLViewOffscreen> view = LayersView(layers, frontToBack);
  view->Draw();  // the cells' memory is kept from frame to frame
  CMemoryRise rise;
  for (auto _ : state) view->Draw();
  const tagGLVIEW_ZBUFFER_STATS& s = GLViewLastZBufferStats();
  state.counters["zbuffer_MiB"] = static_cast<double>(s.peakBytes) / (1 << 20);
  state.counters["rise_MiB"] = rise.Megabytes();
  state.counters["fragments"] = static_cast<double>(s.fragments);
  state.counters["load1"] = LoadAverage();
  state.SetLabel(frontToBack ? "front to back" : "back to front");
}
BENCHMARK(BM_SoftTransparentLayers)
    ->ArgsProduct({{2, 10, 40}, {1, 0}})
    ->ArgNames({"layers", "front_to_back"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// ---- Mesa ----------------------------------------------------------------------------

// The same camera, lights and material as the software engine's frame.
void SetUpMesaScene(CGLViewOffscreen& view) {
  const C3DTransform& t = *view.Screens().GetScreen(0)->GetTransform();
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(t.GetProjection().m);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
  glShadeModel(GL_FLAT);
  const tagGLVIEW_LIGHT_INFO& lights = view.Lights();
  for (size_t i = 0; i < lights.lights.size() && i < 2; ++i) {
    const tagGLVIEW_LIGHT& l = lights.lights[i];
    const GLenum id = GL_LIGHT0 + static_cast<GLenum>(i);
    glEnable(id);
    // Directional, in world space (the modelview is loaded afterwards).
    const float dir[4] = {-l.direction[0], -l.direction[1], -l.direction[2], 0};
    glLoadMatrixf(t.GetModelView().m);
    glLightfv(id, GL_POSITION, dir);
    glLightfv(id, GL_DIFFUSE, l.diffuse);
    glLightfv(id, GL_SPECULAR, l.specular);
    glLightfv(id, GL_AMBIENT, l.ambient);
  }
  glLoadMatrixf(t.GetModelView().m);
  const tagGLVIEW_MATERIAL m = tagGLVIEW_MATERIAL::Default();
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m.diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m.specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m.ambient);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::min(m.shininess, 128.0f));
  glClearColor(0.63f, 0.63f, 0.63f, 1);
}

// One context for every Mesa benchmark, with one rasteriser thread unless
// the environment says otherwise; set before the first context is made.
MesaContext& Mesa() {
  setenv("LP_NUM_THREADS", "1", 0);
  static MesaContext mesa;
  return mesa;
}

void BM_MesaShadedFrame(benchmark::State& state) {
  MesaContext& mesa = Mesa();
  if (!mesa.Ok()) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  const SphereMesh& mesh = Sphere();
  CGLViewOffscreen& view = SharedSphereView();
  SetUpMesaScene(view);
  const auto start = std::chrono::steady_clock::now();
  TimeMesaIndexedFrames(state, mesh);
  const double mesaMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const char* lp = std::getenv("LP_NUM_THREADS");
  state.SetLabel(std::string(mesa.Renderer()) + ", LP_NUM_THREADS=" + (lp != nullptr ? lp : "?"));
  state.counters["covered"] = mesa.Covered();
  // The software engine's turned frame (run before this one) over Mesa's.
  if (g_softTurnedMs > 0) state.counters["soft_over_mesa"] = g_softTurnedMs / mesaMs;
  state.counters["load1"] = LoadAverage();
}
BENCHMARK(BM_MesaShadedFrame)->Unit(benchmark::kMillisecond)->MinTime(3);

// The layers blended by Mesa, farthest first, without lighting (colour as
// given) and without a depth test.
void BM_MesaTransparentLayers(benchmark::State& state) {
  MesaContext& mesa = Mesa();
  if (!mesa.Ok()) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  const int layers = static_cast<int>(state.range(0));
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-200, 200, -150, 150, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(0.63f, 0.63f, 0.63f, 1);
  const float h = kLayerHalf;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    for (int i = 0; i < layers; ++i) {
      const COLORREF c = LayerColor(i);
      glColor4f(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, 0.1f);
      glVertex3f(-h, -h, LayerZ(i));
      glVertex3f(h, -h, LayerZ(i));
      glVertex3f(h, h, LayerZ(i));
      glVertex3f(-h, h, LayerZ(i));
    }
    glEnd();
    glFinish();
  }
  glDisable(GL_BLEND);
  state.SetLabel(mesa.Renderer());
  state.counters["load1"] = LoadAverage();
}
BENCHMARK(BM_MesaTransparentLayers)->Arg(2)->Arg(10)->Arg(40)->ArgName("layers")->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
