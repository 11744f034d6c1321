// The tool modes on a sphere of a million triangles (and the drags also on
// one of 318,402) in the quad view at 1280 x 960, every screen shaded or
// wire: the time of one mouse move through the controller's handler, with
// what the view does for it (picks; draft frames of the software engine,
// drawn inline as during a drag). A drag's moves also count the
// progresses they begin ("progresses", per move): a progress shown for a
// move costs the editor its status bar's gauge and Cancel, made and
// destroyed, or a dialog that disables the main window.
//
//   build/bench/zv_bench_modes
//
// Peers in the same run: the bare pick of the vertex-buffer controller at
// the same points (what the mode adds to it), and a full frame of the same
// scene (what a draft saves).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "base/Progress.h"
#include "base/testsupport/TestPreferences.h"
#include "bench/BenchSphere.h"
#include "editor/res/Resources.h"
#include "editor/testsupport/ModeTestHost.h"

namespace {

constexpr int kWidth = 1280, kHeight = 960;

struct Scene {
  Scene(int rings, int segments) : prefs(TestPreferences()), doc(prefs) {
    EditorRes::InitResources();
    doc.DeleteContents();
    C3DObject* sphere = MakeBenchSphere(prefs, rings, segments);
    sphere->SetSelected(TRUE);
    doc.GetModel()->AddObj(sphere);
    host = std::make_unique<CModeTestHost>(&doc, kWidth, kHeight);
    host->SetCheckStops(false);
    host->InitialUpdate();
    host->Offscreen().SetRenderMode(GLVS_SHADED);
  }
  // A tenth of the vertices form the selected area (or none).
  void SelectArea(bool on) {
    int i = 0;
    for (CVertex* v : *doc.GetModel()->GetObjAt(0)->m_pVertices) v->SetSelected(on && i++ % 10 == 0);
  }
  ~Scene() {
    host.reset();
    doc.DeleteContents();
  }
  // A mouse path across the perspective screen.
  std::vector<POINT32> Path(int n) {
    const POINT32 c = host->Centre(0);
    std::vector<POINT32> path;
    for (int k = 0; k < n; ++k) path.push_back(POINT32{c.x - 120 + 240 * k / n, c.y - 80 + 160 * k / n});
    return path;
  }

  tagPREFERENCE prefs;
  CZelvaneDoc doc;
  std::unique_ptr<CModeTestHost> host;
};

// The sphere of a million triangles (999,000), or of 318,402.
Scene& Shared(int thousands = 999) {
  if (thousands == 318) {
    static Scene scene(400, 399);
    return scene;
  }
  static Scene scene(500, 1000);
  return scene;
}

// Counts the progresses begun while it lives.
class CProgressCount {
 public:
  CProgressCount()
      : m_previous(SetProgressSinkFactory([this] {
          ++m_begun;
          return std::make_unique<CNullProgressSink>();
        })) {}
  ~CProgressCount() { SetProgressSinkFactory(std::move(m_previous)); }
  int Begun() const { return m_begun; }

 private:
  int m_begun = 0;
  ProgressSinkFactory m_previous;
};

// Hover in mode 1 (the front-most facet) and 16 (the nearest vertex).
void BM_HoverPick(benchmark::State& state) {
  Scene& s = Shared();
  // Every hover move shows the last frame again with its overlays; the
  // marks of selected vertices are looked for among all vertices then.
  s.host->Offscreen().SetMarks(state.range(1) != 0);
  s.host->Modes().SetMode(static_cast<int>(state.range(0)));
  const std::vector<POINT32> path = s.Path(64);
  size_t k = 0;
  for (auto _ : state) s.host->Move(path[k++ % path.size()]);
  s.host->Modes().SetMode(VM_ROTATE_EYE);
  s.host->Offscreen().SetMarks(TRUE);
}
BENCHMARK(BM_HoverPick)
    ->ArgsProduct({{VM_SELECT_OBJECT, VM_COORDINATES}, {1, 0}})
    ->ArgNames({"mode", "marks"})
    ->Unit(benchmark::kMillisecond);

// The peers: the vertex-buffer controller's picks alone at the same points.
void BM_BarePick(benchmark::State& state) {
  Scene& s = Shared();
  IGLViewScreen* screen = s.host->Screen(0);
  const std::vector<POINT32> path = s.Path(64);
  size_t k = 0;
  IGLViewVertexBufferCtrl& buffers = s.host->Offscreen().Buffers();
  for (auto _ : state) {
    const POINT32& p = path[k++ % path.size()];
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(buffers.PickFacet(*screen->GetTransform(), 0, p, nullptr, FALSE));
    } else {
      int d;
      benchmark::DoNotOptimize(buffers.PickVertex(*screen->GetTransform(), 0, p, d, nullptr, FALSE));
    }
  }
}
BENCHMARK(BM_BarePick)->Arg(0)->Arg(1)->ArgName("vertex")->Unit(benchmark::kMillisecond);

// One move of a drag: the camera (mode 11), the selected object (mode 5)
// or the selected area (mode 8), each followed by its draft frame.
void BM_DragMove(benchmark::State& state) {
  Scene& s = Shared(static_cast<int>(state.range(2)));
  const int mode = static_cast<int>(state.range(0));
  s.host->Offscreen().SetRenderMode(static_cast<int>(state.range(1)));
  s.SelectArea(mode == VM_MOVE_AREA);
  s.host->Modes().SetMode(mode);
  const std::vector<POINT32> path = s.Path(64);
  s.host->Move(path[0]);
  s.host->Press(path[0]);
  size_t k = 1;
  const CProgressCount progresses;
  for (auto _ : state) {
    // Back and forth along the path, so that the model stays in view.
    const size_t i = k % (2 * path.size());
    s.host->Move(path[i < path.size() ? i : 2 * path.size() - 1 - i]);
    ++k;
  }
  state.counters["progresses"] = benchmark::Counter(progresses.Begun(), benchmark::Counter::kAvgIterations);
  s.host->Release(path[0]);
  s.host->Modes().SetMode(VM_ROTATE_EYE);
  s.doc.GetUndoMgr().Clear();
  s.SelectArea(false);
  s.host->Offscreen().SetRenderMode(GLVS_SHADED);
}
BENCHMARK(BM_DragMove)
    ->ArgsProduct({{VM_ROTATE_EYE, VM_MOVE, VM_MOVE_AREA}, {GLVS_SHADED, GLVS_WIRE}, {999}})
    ->ArgsProduct({{VM_ROTATE_EYE, VM_MOVE}, {GLVS_SHADED, GLVS_WIRE}, {318}})
    ->ArgNames({"mode", "render", "kfacets"})
    ->Unit(benchmark::kMillisecond);

// The peer: a full frame of the quad view, drawn inline.
void BM_FullFrame(benchmark::State& state) {
  Scene& s = Shared(static_cast<int>(state.range(1)));
  s.host->Offscreen().SetRenderMode(static_cast<int>(state.range(0)));
  for (auto _ : state) s.host->Offscreen().Draw(false, false);
  s.host->Offscreen().SetRenderMode(GLVS_SHADED);
}
BENCHMARK(BM_FullFrame)
    ->ArgsProduct({{GLVS_SHADED, GLVS_WIRE}, {999, 318}})
    ->ArgNames({"render", "kfacets"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
