// The outside mesh libraries on a million: a closed torus of 1M triangles
// cut by a tilted plane through its centre with the section filled (an
// annulus: a loop with a hole), and 1M scanner points re-polygonized.
//
// Each runs three ways: the library's own work in memory, the exported
// call with its files (what the editor waits for), and the model's whole
// call (objects written, library called, pieces read into objects with
// their edges). Beside them, the same cut by CGAL's clip (both sides,
// closed) when CGAL is there, and a plain read of the points file as the
// floor of the re-polygonization.
//
// peak_extra_MiB: rise of the resident high-water mark over what was there
// before the timed work (VmHWM after a reset through clear_refs).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/OutsideExchange.h"
#include "document/ObjManager.h"
#include "document/OutsideLibraries.h"
#include "base/Preference.h"
#include "mesh/3DObject.h"
#include "outside/drunel/PolyMesh.h"
#include "outside/ostrel/PlaneCut.h"
#include "platform/Archive.h"
#include "platform/DynamicLibrary.h"
#include "platform/TempFiles.h"

#ifdef ZV_BENCH_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Surface_mesh.h>
#endif

namespace {

double StatusMiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
  return 0;
}
double PeakMiB() { return StatusMiB("VmHWM:"); }
double ResidentMiB() { return StatusMiB("VmRSS:"); }
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

constexpr double kPoint[3] = {0, 0, 0};
constexpr double kNormal[3] = {0.1, 0.2, 1.0};

// Torus of radii 10 and 4: 1000 x 500 quads, each split in two.
const CExchangeMesh& Torus() {
  static const CExchangeMesh torus = [] {
    CExchangeMesh m;
    const int nu = 1000, nv = 500;
    for (int i = 0; i < nu; ++i)
      for (int j = 0; j < nv; ++j) {
        const double u = 2 * M_PI * i / nu, v = 2 * M_PI * j / nv;
        m.AddVertex((10 + 4 * std::cos(v)) * std::cos(u), (10 + 4 * std::cos(v)) * std::sin(u), 4 * std::sin(v));
      }
    for (int i = 0; i < nu; ++i)
      for (int j = 0; j < nv; ++j) {
        const int32_t a = i * nv + j, b = ((i + 1) % nu) * nv + j, c = ((i + 1) % nu) * nv + (j + 1) % nv,
                      d = i * nv + (j + 1) % nv;
        const int32_t t1[3] = {a, b, c}, t2[3] = {a, c, d};
        m.AddFacet(t1, 3);
        m.AddFacet(t2, 3);
      }
    return m;
  }();
  return torus;
}

// 1M points of a relief seen from above, 0.1 apart, with a few holes.
const std::vector<CExchangePoint>& Scan() {
  static const std::vector<CExchangePoint> scan = [] {
    std::vector<CExchangePoint> pts;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(-0.03, 0.03);
    for (int j = 0; j < 1000; ++j)
      for (int i = 0; i < 1000; ++i) {
        const double x = i * 0.1 + jitter(rng), y = j * 0.1 + jitter(rng);
        if (std::hypot(x - 30, y - 60) < 0.5 || std::hypot(x - 70, y - 20) < 2) continue;
        pts.push_back({x, y, 2 * std::sin(x * 0.2) * std::cos(y * 0.15), 1, 12.0});
      }
    while (pts.size() < 1000000) pts.push_back(pts[pts.size() % 1000]);
    return pts;
  }();
  return scan;
}

std::string Folder() {
  static const std::string folder = [] {
    std::string base = std::filesystem::temp_directory_path().string() + "/zv-bench-outside-XXXXXX";
    return std::string(::mkdtemp(base.data()));
  }();
  return folder;
}

std::string LibraryFolder() {
  const char* bin = std::getenv("ZV_BIN_DIR");
  return bin ? bin : ZV_BIN_DIR_FALLBACK;
}

void BM_CutTorusInMemory(benchmark::State& state) {
  const CExchangeMesh& torus = Torus();
  CCutPlane plane;
  MakeCutPlane(kPoint, kNormal, plane);
  double extra = 0;
  size_t facets = 0;
  for (auto _ : state) {
    const double before = ResidentMiB();
    ResetPeak();
    std::vector<CExchangeMesh> pieces;
    AppendCutPieces(torus, plane, true, pieces);
    extra = PeakMiB() - before;
    facets = pieces.size() == 2 ? pieces[0].start.size() + pieces[1].start.size() - 2 : 0;
  }
  state.counters["triangles"] = Torus().FacetCount();
  state.counters["facets_out"] = static_cast<double>(facets);
  state.counters["peak_extra_MiB"] = extra;
}
BENCHMARK(BM_CutTorusInMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

// The exported call: reads the input file, cuts, writes the pieces.
void BM_CutTorusThroughTheExport(benchmark::State& state) {
  CDynamicLibrary lib;
  PFN_OstrelCutByPlane cut = nullptr;
  if (!lib.Load(LibraryFolder() + "/libostrel.so") || !lib.ResolveAll({Sym("CutByPlane", cut)})) {
    state.SkipWithError("no libostrel.so");
    return;
  }
  const std::string input = Folder() + "/ZVXtorus.tmp";
  WriteObjectExchangeFile(input, {Torus()});
  double extra = 0;
  for (auto _ : state) {
    char out[kOutsidePathSize];
    const double before = ResidentMiB();
    ResetPeak();
    if (cut(input.c_str(), out, kPoint, kNormal, 1) == 0) state.SkipWithError("cut failed");
    extra = PeakMiB() - before;
    state.PauseTiming();
    std::filesystem::remove(out);
    state.ResumeTiming();
  }
  std::filesystem::remove(input);
  state.counters["peak_extra_MiB"] = extra;
}
BENCHMARK(BM_CutTorusThroughTheExport)->Iterations(3)->Unit(benchmark::kMillisecond);

// The model's cut: the object written, the library called, the pieces read
// into objects with their edges (before they would replace the object).
void BM_CutTorusThroughTheModel(benchmark::State& state) {
  tagPREFERENCE prefs;
  C3DObjManager model;
  C3DObject* obj = C3DObject::Create(prefs);
  {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    WriteObjectExchange(ar, Torus());
    ar.Close();
    file.SeekToBegin();
    CArchive in(&file, CArchive::load);
    obj->ReadObjectExchange(in, prefs);
  }
  model.AddObj(obj);
  SetTempBaseFolderForTesting(Folder());
  SetOutsideLibraryFolder(LibraryFolder());
  COstrelIf ostrel;
  if (!ostrel.Bind(COstrelIf::cut)) {
    state.SkipWithError("no libostrel.so");
    return;
  }
  double extra = 0;
  int pieces = 0;
  for (auto _ : state) {
    CDetachedObjects out;
    const double before = ResidentMiB();
    ResetPeak();
    pieces = model.CutByPlane(ostrel, {0, 0, 0}, {0.1f, 0.2f, 1.0f}, TRUE, prefs, out);
    extra = PeakMiB() - before;
    state.PauseTiming();
    out.Clear();
    state.ResumeTiming();
  }
  if (pieces != 2) state.SkipWithError("expected two pieces");
  state.counters["peak_extra_MiB"] = extra;
}
BENCHMARK(BM_CutTorusThroughTheModel)->Iterations(3)->Unit(benchmark::kMillisecond);

#ifdef ZV_BENCH_CGAL
// CGAL's clip of the same torus, once for each side, each closed.
void BM_CgalClipBothSides(benchmark::State& state) {
  using K = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Mesh = CGAL::Surface_mesh<K::Point_3>;
  Mesh torus;
  const CExchangeMesh& t = Torus();
  std::vector<Mesh::Vertex_index> v;
  for (int32_t i = 0; i < t.VertexCount(); ++i) v.push_back(torus.add_vertex({t.xyz[3 * i], t.xyz[3 * i + 1], t.xyz[3 * i + 2]}));
  for (int32_t f = 0; f < t.FacetCount(); ++f) torus.add_face(v[t.Facet(f)[0]], v[t.Facet(f)[1]], v[t.Facet(f)[2]]);
  const K::Plane_3 plane(K::Point_3(kPoint[0], kPoint[1], kPoint[2]), K::Vector_3(kNormal[0], kNormal[1], kNormal[2]));
  double extra = 0;
  size_t faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Mesh a = torus, b = torus;
    const double before = ResidentMiB();
    ResetPeak();
    state.ResumeTiming();
    CGAL::Polygon_mesh_processing::clip(a, plane, CGAL::parameters::clip_volume(true));
    CGAL::Polygon_mesh_processing::clip(b, plane.opposite(), CGAL::parameters::clip_volume(true));
    state.PauseTiming();
    extra = PeakMiB() - before;
    faces = a.number_of_faces() + b.number_of_faces();
    state.ResumeTiming();
  }
  state.counters["facets_out"] = static_cast<double>(faces);
  state.counters["peak_extra_MiB"] = extra;
}
BENCHMARK(BM_CgalClipBothSides)->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

void BM_RepolygonizeInMemory(benchmark::State& state) {
  const std::vector<CExchangePoint>& scan = Scan();
  const tagPOLYMESH_OPTION option{POLYMESH_AXIS_Z, static_cast<int32_t>(state.range(0)), 8, 5};
  double extra = 0;
  int32_t facets = 0;
  for (auto _ : state) {
    const double before = ResidentMiB();
    ResetPeak();
    CExchangeMesh mesh;
    if (!BuildPolyMesh(scan, option, mesh)) state.SkipWithError("no surface");
    extra = PeakMiB() - before;
    facets = mesh.FacetCount();
  }
  state.counters["points"] = static_cast<double>(Scan().size());
  state.counters["facets_out"] = facets;
  state.counters["peak_extra_MiB"] = extra;
}
BENCHMARK(BM_RepolygonizeInMemory)->Arg(0)->Arg(1)->ArgName("makeSolid")->Iterations(3)->Unit(benchmark::kMillisecond);

// Load and GetPolyMesh through the exports, with their files.
void BM_RepolygonizeThroughTheExports(benchmark::State& state) {
  CDynamicLibrary lib;
  PFN_DrunelLoad load = nullptr;
  PFN_DrunelGetPolyMesh polyMesh = nullptr;
  if (!lib.Load(LibraryFolder() + "/libdrunel.so") ||
      !lib.ResolveAll({Sym("Load", load), Sym("GetPolyMesh", polyMesh)})) {
    state.SkipWithError("no libdrunel.so");
    return;
  }
  const std::string path = Folder() + "/ZVXscan.tmp";
  double extra = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteMeshExchangeFile(path, {Scan()});
    const double before = ResidentMiB();
    ResetPeak();
    state.ResumeTiming();
    const tagPOLYMESH_OPTION option = kDefaultPolyMeshOption;
    if (load(path.c_str()) == 0 || (std::filesystem::remove(path), polyMesh(path.c_str(), &option)) == 0)
      state.SkipWithError("re-polygonization failed");
    extra = PeakMiB() - before;
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.counters["peak_extra_MiB"] = extra;
}
BENCHMARK(BM_RepolygonizeThroughTheExports)->Iterations(3)->Unit(benchmark::kMillisecond);

// The model's Repolygonize: the points written from a scanned object, the
// library called, the surface read into an object with its edges and put
// in place of the scan.
void BM_RepolygonizeThroughTheModel(benchmark::State& state) {
  tagPREFERENCE prefs;
  SetTempBaseFolderForTesting(Folder());
  SetOutsideLibraryFolder(LibraryFolder());
  CDrunelIf drunel;
  if (!drunel.Bind()) {
    state.SkipWithError("no libdrunel.so");
    return;
  }
  double extra = 0;
  for (auto _ : state) {
    state.PauseTiming();
    C3DObjManager model;
    C3DObject* scan = C3DObject::Create(prefs);
    scan->m_pVertices->Reserve(static_cast<int>(Scan().size()));
    for (const CExchangePoint& p : Scan())
      scan->m_pVertices->AddNewVertex({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    scan->m_direction = {0, 0, 1};
    model.AddObj(scan);
    const double before = ResidentMiB();
    ResetPeak();
    state.ResumeTiming();
    if (!model.Repolygonize(drunel, kDefaultPolyMeshOption, prefs)) state.SkipWithError("re-polygonization failed");
    state.PauseTiming();
    extra = PeakMiB() - before;
    model.Reset();
    state.ResumeTiming();
  }
  state.counters["peak_extra_MiB"] = extra;
}
BENCHMARK(BM_RepolygonizeThroughTheModel)->Iterations(3)->Unit(benchmark::kMillisecond);

// The floor: reading the same points file.
void BM_ReadPointsFile(benchmark::State& state) {
  const std::string path = Folder() + "/ZVXfloor.tmp";
  WriteMeshExchangeFile(path, {Scan()});
  for (auto _ : state) benchmark::DoNotOptimize(ReadMeshExchangeFile(path).size());
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadPointsFile)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
