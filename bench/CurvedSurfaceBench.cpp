// Curved surfaces on a scan-sized mesh: 1,000 patches over a noisy height
// field of about 1M triangles, fitted and tessellated as the preview of the
// curved-surface dialog asks (curves and surface), or fitted only as the
// IGES export asks, then written to IGES.
//
//   build/bench/zv_bench_curved [--benchmark_filter=...]
//
// Peers in the same run: sampling one patch through the x-y facet index
// beside the plain scan over every facet (the index in one cell), and our
// evaluation of a fitted net beside OpenCASCADE's B-spline evaluation at
// the same parameters (when OpenCASCADE is installed).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/testsupport/TestPreferences.h"
#include "document/CurvedSurfaceKit.h"
#include "document/ObjManager.h"
#include "fileio/Iges.h"
#include "mesh/FacetGridIndex.h"
#include "mesh/NurbsObject.h"
#include "mesh/tests/MeshGen.h"
#include "platform/Archive.h"
#include "platform/File.h"

#ifdef ZV_BENCH_OCC
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#endif

namespace {

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The height field as one selected object of a model, and 1,000 patches
// tiling it (40 x 25), their corners on mesh vertices.
struct Scene {
  static constexpr int kSide = 707;  // 707^2 quads as two triangles each: 999,698 triangles
  static constexpr int kColumns = 40, kRows = 25;

  tagPREFERENCE prefs = TestPreferences();
  GenMesh mesh = MakeNoisyHeightField(kSide).Triangulated();
  C3DObjManager model;
  CPatchPtrArray patches;
  std::vector<CFacet*> facets;

  Scene() {
    C3DObject* obj = C3DObject::Create(prefs);
    obj->m_pVertices->Reserve(mesh.VertexCount());
    obj->m_pFacets->Reserve(mesh.FacetCount());
    for (int i = 0; i < mesh.VertexCount(); ++i)
      obj->m_pVertices->AddNewVertex({mesh.xyz[3 * i], mesh.xyz[3 * i + 1], mesh.xyz[3 * i + 2]});
    auto v = [&](uint32_t i) { return obj->m_pVertices->GetAt(static_cast<int>(i)); };
    for (size_t i = 0; i < mesh.corners.size(); i += 4)
      obj->m_pFacets->AddFacet(v(mesh.corners[i]), v(mesh.corners[i + 1]), v(mesh.corners[i + 2]), nullptr, nullptr,
                               nullptr, nullptr, TRUE);
    model.AddObj(obj);
    facets.assign(obj->m_pFacets->begin(), obj->m_pFacets->end());
  }

  TVECTOR Vertex(int row, int column) const {
    const size_t i = static_cast<size_t>(row) * (kSide + 1) + column;
    return {mesh.xyz[3 * i], mesh.xyz[3 * i + 1], mesh.xyz[3 * i + 2]};
  }

  void MakePatches(int divisions) {
    patches.DeleteAll();
    const int dx = kSide / kColumns, dy = kSide / kRows;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const int x0 = c * dx, x1 = x0 + dx, y0 = r * dy, y1 = y0 + dy;
        patches.Add(new tagPATCH(tagPATCH::FromPicked(Vertex(y0, x0), Vertex(y0, x1), Vertex(y1, x1), Vertex(y1, x0),
                                                      divisions)));
      }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// The whole build of the model's surfaces: facets gathered and indexed,
// every patch sampled and fitted, and with `flags` 3 the curves and the
// surface tessellated with the step 0.3.
void BM_CurvedSurfaces(benchmark::State& state) {
  Scene& s = TheScene();
  const int divisions = static_cast<int>(state.range(0));
  const int flags = static_cast<int>(state.range(1));
  s.MakePatches(divisions);
  CCurvedSurfaceKit kit(s.patches, s.prefs);
  int quads = 0;
  for (auto _ : state) {
    if (!s.model.CreateCurvedSurfaces(kit, 90.0f, 0.3f, flags)) state.SkipWithError("build failed");
    state.PauseTiming();
    quads = 0;
    for (const C3DObject* o : s.model.GetCurvedSurfaces()) quads += o->m_pFacets->GetSize();
    s.model.RemoveCurvedSurfaces();
    state.ResumeTiming();
  }
  state.counters["patches"] = s.patches.GetSize();
  state.counters["facets"] = static_cast<double>(s.facets.size());
  state.counters["quads"] = quads;
  state.counters["peak_MB"] = PeakMegabytes();
}

// The same patches fitted (as the IGES export builds them) and written.
void BM_WriteIges(benchmark::State& state) {
  Scene& s = TheScene();
  s.MakePatches(static_cast<int>(state.range(0)));
  CCurvedSurfaceKit kit(s.patches, s.prefs);
  if (!s.model.CreateCurvedSurfaces(kit, 90.0f, 0.3f, 0)) state.SkipWithError("build failed");
  size_t bytes = 0;
  for (auto _ : state) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    WriteIges(ar, &s.model, "Zelvane", "1.0.0.1", "/tmp/bench.igs");
    ar.Close();
    bytes = file.Data().size();
  }
  s.model.RemoveCurvedSurfaces();
  state.counters["MB"] = static_cast<double>(bytes) / 1048576.0;
}

// The index alone, over every facet.
void BM_BuildFacetIndex(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    CFacetGridIndex index;
    index.Build(s.facets);
    benchmark::DoNotOptimize(index.GetEntryCount());
  }
}

// One patch of 11 x 11 grid points, through the index or (range 0 = 1)
// through the plain scan over the whole facet array.
void BM_SampleOnePatch(benchmark::State& state) {
  Scene& s = TheScene();
  s.MakePatches(10);
  CFacetGridIndex index;
  index.Build(s.facets, state.range(0) == 1);
  const tagPATCH& patch = *s.patches.GetAt(s.patches.GetSize() / 2);
  for (auto _ : state) {
    CVertexPtrArray2D grid;
    SamplePatchGrid(s.facets, patch, grid, &index);
    grid.DeleteAll();
  }
  state.counters["cells"] = index.GetCellCount();
}

// One fitted net of n = 10 over the field, for the evaluation peers.
CNurbsObject* FittedSurface() {
  static CNurbsObject* surface = [] {
    Scene& s = TheScene();
    s.MakePatches(10);
    CNurbsObject* o = CNurbsObject::Create(s.prefs);
    o->CreateFromPatch(s.facets, *s.patches.GetAt(0), 90.0f);
    return o;
  }();
  return surface;
}

// The surface grid of the preview: 31 x 31 points, 100 bicubic patches.
void BM_EvaluateOurs(benchmark::State& state) {
  CNurbsObject* s = FittedSurface();
  CVertexPtrArray vertices;
  int columns = 0, rows = 0;
  for (auto _ : state) {
    CNurbsObject::EvaluateGrid(*s->m_pUNet, vertices, columns, rows, 0.3f);
    vertices.DeleteAll();
  }
  state.counters["points"] = columns * rows;
}

#ifdef ZV_BENCH_OCC
// OpenCASCADE's B-spline surface of the same net, evaluated at the same
// parameters into plain points.
void BM_EvaluateOpenCascade(benchmark::State& state) {
  CNurbsObject* s = FittedSurface();
  const CNurbsCtrlVertexArray2D& net = *s->m_pUNet;
  const int nu = net.GetPointsPerRow(), nv = net.GetSize();
  TColgp_Array2OfPnt poles(1, nu, 1, nv);
  for (int r = 0; r < nv; ++r)
    for (int c = 0; c < nu; ++c) {
      const CNurbsCtrlVertex* p = net.GetAt(r)->GetAt(c);
      poles.SetValue(c + 1, r + 1, gp_Pnt(p->x, p->y, p->z));
    }
  auto knots = [](const std::vector<float>& k, TColStd_Array1OfReal*& values, TColStd_Array1OfInteger*& mults) {
    const int spans = (static_cast<int>(k.size()) - 5) / 3;
    values = new TColStd_Array1OfReal(1, spans + 1);
    mults = new TColStd_Array1OfInteger(1, spans + 1);
    for (int i = 0; i <= spans; ++i) {
      values->SetValue(i + 1, k[static_cast<size_t>(3 * i + 3)]);
      mults->SetValue(i + 1, i == 0 || i == spans ? 4 : 3);
    }
  };
  TColStd_Array1OfReal *uk, *vk;
  TColStd_Array1OfInteger *um, *vm;
  knots(s->m_pUNet->m_knots, uk, um);
  knots(s->m_pVNet->m_knots, vk, vm);
  Handle(Geom_BSplineSurface) surface = new Geom_BSplineSurface(poles, *uk, *vk, *um, *vm, 3, 3);
  const int k = StepIntervals(0.3f);
  std::vector<double> us, vs;
  for (int i = 1; i <= uk->Upper() - 1; ++i)
    for (int j = i == 1 ? 0 : 1; j <= k; ++j) us.push_back(uk->Value(i) + (uk->Value(i + 1) - uk->Value(i)) * j / k);
  for (int i = 1; i <= vk->Upper() - 1; ++i)
    for (int j = i == 1 ? 0 : 1; j <= k; ++j) vs.push_back(vk->Value(i) + (vk->Value(i + 1) - vk->Value(i)) * j / k);
  std::vector<gp_Pnt> out(us.size() * vs.size());
  for (auto _ : state) {
    size_t o = 0;
    for (double v : vs)
      for (double u : us) surface->D0(u, v, out[o++]);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points"] = static_cast<double>(out.size());
  delete uk;
  delete vk;
  delete um;
  delete vm;
}
BENCHMARK(BM_EvaluateOpenCascade)->Unit(benchmark::kMicrosecond);
#endif

BENCHMARK(BM_CurvedSurfaces)->Args({10, 3})->Args({10, 0})->Args({20, 3})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteIges)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildFacetIndex)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SampleOnePatch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluateOurs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
