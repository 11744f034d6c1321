// Frames of a million-triangle sphere, shaded, at 1024 x 768, drawn
// through the drawing device with either engine: the software engine on
// its drawing thread's body, and the OpenGL engine on Mesa's off-screen GL
// (llvmpipe). Beside them in the same run: Mesa drawing the same mesh with
// plain vertex arrays (the floor any GL engine stands on), and the
// software engine's draft frame during a rotate drag.
//
//   build/bench/zv_bench_device
//   LP_NUM_THREADS=1 build/bench/zv_bench_device   (llvmpipe with one rasteriser thread)
//   ZV_THREADS=1 build/bench/zv_bench_device       (the software engine on one core)

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "RenderBenchScene.h"
#include "glview/Device.h"
#include "glview/gl/OpenGLDrawEngine.h"

namespace {

constexpr int kWidth = kBenchWidth, kHeight = kBenchHeight;

MesaContext& Mesa() {
  static MesaContext context;
  return context;
}

const SphereMesh& Sphere() { return BenchSphere(); }

// A window without a window: presents every completed frame into its
// picture, as the view does.
class CBenchHost : public IGLViewHost {
 public:
  explicit CBenchHost(int engine) {
    m_picture.Create(kWidth, kHeight);
    m_dc.AttachSurface(&m_picture);
    m_device.SetDrawThread(&m_thread);
    m_device.Initialize(this, &m_dc);
    m_device.SelectDrawEngine(engine, &m_dc);
    const SphereMesh& m = Sphere();
    const int nv = static_cast<int>(m.positions.size() / 3), nt = static_cast<int>(m.indices.size() / 3);
    IGLViewVertexBufferCtrl& buffers = *m_device.GetVertexBufferCtrl();
    IGLViewVertexBuffer* b = buffers.CreateBuffer(GLVB_POLYGONS, nv, nt);
    for (int i = 0; i < nv; ++i)
      b->SetVertex(i, {m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]}, nullptr);
    for (int t = 0; t < nt; ++t) {
      const int c[3] = {static_cast<int>(m.indices[3 * t]), static_cast<int>(m.indices[3 * t + 1]),
                        static_cast<int>(m.indices[3 * t + 2])};
      b->SetIndex(t, c, 3, 1, nullptr);
    }
    buffers.AddBuffer(b, nullptr);
    m_device.Compile();
    m_device.Resize({0, 0, kWidth - 1, kHeight - 1});
    m_device.ZoomAll(nullptr);
    m_device.GetScreenCtrl()->GetScreen(0)->SetRenderMode(GLVS_SHADED);
  }
  ~CBenchHost() override { m_thread.Stop(); }

  CGLViewDevice& Device() { return m_device; }
  IGLViewScreen& Screen() { return *m_device.GetScreenCtrl()->GetScreen(0); }
  // One frame through the device; inline, as drafts and GL frames are
  // (a software frame's body is the same on the drawing thread).
  void Draw(bool draft = false) {
    m_drafting = draft;
    tagDRAWTHREAD_PARAMS p;
    p.view = this;
    p.dc = &m_dc;
    p.draft = draft;
    p.blend = m_device.GetBlend();
    p.buffers = m_device.GetVertexBufferCtrl();
    p.screens = m_device.GetScreenCtrl();
    p.lights = m_device.GetLightInfo();
    GetBackColors(p.backTop, p.backBottom);
    m_thread.SetParams(p);
    m_device.Draw(&m_thread);
  }
  int Covered() const {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) n += m_picture.GetPixel(x, y) != m_picture.GetPixel(0, y);
    return n;
  }

  BOOL IsDrafting() const override { return m_drafting; }
  void OnDrawComplete(BOOL completed, const tagDRAWTHREAD_PARAMS& params) override {
    if (completed) m_device.Present(params.dc, this, nullptr);
  }

 private:
  CRasterSurface m_picture;
  CDC m_dc;
  CDrawThreadCtrl m_thread;
  CGLViewDevice m_device;
  bool m_drafting = false;
};

CBenchHost& Host(int engine) {
  static std::unique_ptr<CBenchHost> hosts[2];
  if (!hosts[engine]) hosts[engine] = std::make_unique<CBenchHost>(engine);
  return *hosts[engine];
}

const char* EngineName(int engine) { return engine == GLVE_OPENGL ? "opengl" : "software"; }

// A new shaded frame after the camera turned a little (as after every step
// of a drag once the button is up): the software engine projects the
// vertices again, OpenGL draws its display list with the new matrices.
void BM_DeviceShadedFrame(benchmark::State& state) {
  const int engine = static_cast<int>(state.range(0));
  if (!Mesa().Ok()) {
    state.SkipWithError("no off-screen GL context");
    return;
  }
  CBenchHost& host = Host(engine);
  for (auto _ : state) {
    host.Screen().RotateZ(0.01f);
    host.Draw();
  }
  state.SetLabel(engine == GLVE_OPENGL ? std::string("opengl, ") + Mesa().Renderer() : "software");
  state.counters["covered"] = host.Covered();
}
BENCHMARK(BM_DeviceShadedFrame)->Arg(GLVE_SOFTWARE)->Arg(GLVE_OPENGL)->ArgName("engine")->Unit(benchmark::kMillisecond)->MinTime(3);

// A repaint without a new frame (an overlay changed, the window was
// uncovered): the kept picture with fresh marks and overlays.
void BM_DeviceRepaint(benchmark::State& state) {
  const int engine = static_cast<int>(state.range(0));
  if (!Mesa().Ok()) {
    state.SkipWithError("no off-screen GL context");
    return;
  }
  CBenchHost& host = Host(engine);
  host.Draw();
  CRasterSurface target(kWidth, kHeight);
  CDC dc(&target);
  for (auto _ : state) host.Device().Present(&dc, &host, nullptr);
  state.SetLabel(EngineName(engine));
}
BENCHMARK(BM_DeviceRepaint)->Arg(GLVE_SOFTWARE)->Arg(GLVE_OPENGL)->ArgName("engine")->Unit(benchmark::kMillisecond);

// The software engine's draft frame while the camera is dragged round.
void BM_SoftDraftFrameDuringRotateDrag(benchmark::State& state) {
  CBenchHost& host = Host(GLVE_SOFTWARE);
  for (auto _ : state) {
    host.Screen().RotateZ(0.5f);
    host.Screen().RotateX(0.2f);
    host.Draw(true);
  }
  host.Draw();  // the frame after the drag projects again
}
BENCHMARK(BM_SoftDraftFrameDuringRotateDrag)->Unit(benchmark::kMillisecond);

// Compiling the sphere into its display list (once per change of the mesh).
void BM_OpenGLCompile(benchmark::State& state) {
  if (!Mesa().Ok()) {
    state.SkipWithError("no off-screen GL context");
    return;
  }
  CBenchHost& host = Host(GLVE_OPENGL);
  for (auto _ : state) host.Device().Compile();
}
BENCHMARK(BM_OpenGLCompile)->Unit(benchmark::kMillisecond)->Iterations(5);

// Mesa alone: the same lit mesh from vertex arrays, no read-back.
void BM_MesaPlainShadedFrame(benchmark::State& state) {
  if (!Mesa().Ok()) {
    state.SkipWithError("no off-screen GL context");
    return;
  }
  const SphereMesh& mesh = Sphere();
  CBenchHost& host = Host(GLVE_OPENGL);
  const C3DTransform& t = *host.Screen().GetTransform();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(t.GetProjection().m);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(t.GetModelView().m);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glShadeModel(GL_FLAT);
  TimeMesaIndexedFrames(state, mesh);
  glPopAttrib();
  state.SetLabel(Mesa().Renderer());
}
BENCHMARK(BM_MesaPlainShadedFrame)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
