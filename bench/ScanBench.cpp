// The scanner import's geometry on a synthetic scan of two million points:
// four overlapping sub-areas of an old file, their rows regularised,
// zipped and stitched into one mesh; beside it the same number of points
// and quads built straight into one mesh, the least any import does.
// Also the conversion of two million points of a newer file to
// millimetres, the whole old-format import from text in memory, and the
// gap filling of one long row beside the in-place insertion it replaced.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/testsupport/TestPreferences.h"
#include "document/ObjManager.h"
#include "fileio/ScannerFile.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/Numbers.h"

namespace {

// 4 sub-areas of 708 x 708 points in a 2 x 2 layout, each overlapping its
// neighbours by 40 steps; points 4 steps apart on a gentle wave.
// ZV_SCAN_SIDE sets another side length for a quicker look.
const int kSide = [] {
  const char* s = std::getenv("ZV_SCAN_SIDE");
  return s != nullptr ? std::atoi(s) : 708;
}();
constexpr int kStep = 4;
const int kShift = (kSide - 10) * kStep;

int32_t Height(int x, int y) { return 400 + static_cast<int32_t>(80 * std::sin(x * 0.003) * std::cos(y * 0.002)); }

struct SubArea {
  int x0, y0;
};
const SubArea kAreas[4] = {{0, 0}, {kShift, 0}, {0, kShift}, {kShift, kShift}};

const tagPREFERENCE& Prefs() {
  static const tagPREFERENCE prefs = TestPreferences();
  return prefs;
}

tagSCANPARAM OldParam(const SubArea& a) {
  tagSCANPARAM p;
  p.resolution[0] = p.resolution[1] = p.resolution[2] = ScannerFile::kOldResolution;
  p.area = {a.x0, a.y0, a.x0 + (kSide - 1) * kStep, a.y0 + (kSide - 1) * kStep};
  return p;
}

// One sub-area's rows as the reader collects them, in steps.
void MakeRows(const SubArea& a, CVertexPtrArray2D& rows) {
  for (int j = 0; j < kSide; ++j) {
    auto* row = new CVertexPtrArray;
    row->Reserve(kSide);
    const int y = a.y0 + j * kStep;
    for (int i = 0; i < kSide; ++i) {
      const int x = a.x0 + i * kStep;
      row->Add(CVertex::NewAt({static_cast<float>(x), static_cast<float>(y), static_cast<float>(Height(x, y))}));
    }
    rows.Add(row);
  }
}

void BM_ConvertAndStitchOldScan(benchmark::State& state) {
  const tagPREFERENCE& prefs = Prefs();
  tagIMPORT_OPTION option;
  for (auto _ : state) {
    auto owned = std::make_unique<C3DObjManager>();
    C3DObjManager& model = *owned;
    std::vector<CVertexPtrArray2D> rows(4);
    for (int k = 0; k < 4; ++k) MakeRows(kAreas[k], rows[static_cast<size_t>(k)]);

    CImportQMX reader(prefs);
    for (int k = 0; k < 4; ++k) {
      const tagSCANPARAM param = OldParam(kAreas[k]);
      int64_t budget = CImportQMX::kFillBudget;
      for (CVertexPtrArray* row : rows[static_cast<size_t>(k)]) CImportQMX::CloseRow(*row, kStep, param.area, budget);
      C3DObject* object = C3DObject::Create(prefs);
      *AttachScanParam(object) = param;
      reader.BuildRowFacets(param, rows[static_cast<size_t>(k)], *object->m_pFacets, *object->m_pVertices);
      model.AddObj(object);
    }
    CImportQMX::StitchSubAreas(&model, option, 0, model.GetObjCount() - 1);

    state.PauseTiming();
    if (model.GetObjCount() != 1) state.SkipWithError("the sub-areas were not stitched into one");
    state.counters["vertices"] = model.GetObjAt(0)->m_pVertices->GetSize();
    state.counters["facets"] = model.GetObjAt(0)->m_pFacets->GetSize();
    DeleteScanParam(model.GetObjAt(0));
    owned.reset();  // freeing the mesh is not part of the import
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConvertAndStitchOldScan)->Unit(benchmark::kMillisecond)->Iterations(2);

// The floor: the same 2M points and 2M quads made into one mesh directly.
void BM_BuildSameMeshDirectly(benchmark::State& state) {
  const tagPREFERENCE& prefs = Prefs();
  for (auto _ : state) {
    auto owned = std::make_unique<C3DObjManager>();
    C3DObjManager& model = *owned;
    C3DObject* object = C3DObject::Create(prefs);
    model.AddObj(object);
    CVertexPtrArray& v = *object->m_pVertices;
    const int n = 2 * kSide - 10;
    v.Reserve(4 * kSide * kSide);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) v.AddNewVertex({i * 0.1f, j * 0.1f, Height(i * kStep, j * kStep) * 0.025f});
    // As many vertices as the four sub-areas hold.
    for (int extra = n * n; extra < 4 * kSide * kSide; ++extra) v.AddNewVertex({0, 0, 0});
    CFacetPtrArray& f = *object->m_pFacets;
    f.Reserve(4 * (kSide - 1) * (kSide - 1));
    for (int q = 0; q < 4 * (kSide - 1) * (kSide - 1); ++q) {
      const int j = (q / (n - 1)) % (n - 1), i = q % (n - 1);
      const int a = j * n + i;
      CFacet* facet = CFacet::New();
      facet->SetVertices(v[a], v[a + 1], v[a + n + 1], v[a + n]);
      f.Add(facet);
    }
    benchmark::DoNotOptimize(object->m_pFacets->GetSize());
    state.PauseTiming();
    owned.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildSameMeshDirectly)->Unit(benchmark::kMillisecond)->Iterations(2);

// Two million points of a newer file to millimetres, with object rotation.
void BM_ConvertTwoMillionPoints(benchmark::State& state) {
  CVertexPtrArray v;
  v.Reserve(2000000);
  for (int k = 0; k < 2000000; ++k) v.AddNewVertex({static_cast<float>(k % 1500), static_cast<float>(k / 1500), 300});
  tagSCANPARAM param;
  param.resolution[0] = param.resolution[1] = param.resolution[2] = 1016;
  param.rotateAxis = 1;
  param.axisRotReso = 3600;
  param.rotateAngle = 450;
  CImportQMX reader(Prefs());
  const float rot[3] = {5, 10, 15};
  reader.SetObjectRotation(rot);
  for (auto _ : state) reader.ConvertScanPoints(v, param);
  v.DeleteAll();
}
BENCHMARK(BM_ConvertTwoMillionPoints)->Unit(benchmark::kMillisecond);

// The whole import of the four sub-areas from the old text format (which
// reads byte by byte through the archive).
void BM_ImportOldScanText(benchmark::State& state) {
  std::string text = "VERSION=250\r\n";
  for (const SubArea& a : kAreas) {
    const tagSCANPARAM p = OldParam(a);
    text += FormatC("W\r\n%d,%d,%d,%d\r\nX\r\n%d\r\nZ\r\n0\r\nL\r\n%d\r\n", p.area.left, p.area.top, p.area.right,
                    p.area.bottom, kStep, kSide * kSide);
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        const int x = a.x0 + i * kStep, y = a.y0 + j * kStep;
        text += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(Height(x, y)) + "\r\n";
      }
    text += "E\r\n";
  }
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  for (auto _ : state) {
    C3DObjManager model;
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    tagIMPORT_OPTION option;
    CImportQMX reader(Prefs());
    if (!reader.ImportFile(ar, &model, option) || model.GetObjCount() != 1) state.SkipWithError("import failed");
  }
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_ImportOldScanText)->Unit(benchmark::kMillisecond)->Iterations(2);

// Gap filling of one old-format row whose points stand two steps apart, so
// that every gap takes one new point (the row doubles): the one-pass fill
// beside the insertion into the row in place that it replaced, whose time
// grows with the square of the row.
constexpr int kFillStep = 10;
const RECT32 kFillArea{0, 0, 1 << 30, 0};

void MakeSparseRow(CVertexPtrArray& row, int points) {
  row.Reserve(points);
  for (int i = 0; i < points; ++i) row.Add(CVertex::NewAt({2.0f * kFillStep * i, 7, static_cast<float>(Height(i, 0))}));
}

// The fill as it was: each new point inserted where it belongs.
void FillRowGapsInPlace(CVertexPtrArray& row, int step, const RECT32& area) {
  const double s = step;
  const int64_t maxPerGap = (static_cast<int64_t>(area.right) - area.left + step - 1) / step * 2;
  bool flag = true;
  for (int i = 0; i < row.GetSize() - 1; ++i) {
    const double c = row[i]->x, n = row[i + 1]->x;
    if (i > 0) {
      if (flag && c - row[i - 1]->x < s && n - c < s) {
        flag = false;
        continue;
      }
      flag = true;
    }
    if (i + 2 < row.GetSize() && row[i + 2]->x - n > s) {
      const double x = n - c == s ? n + s : c + s;
      const int at = n < x && x < row[i + 2]->x ? i + 2 : (c < x && x < n ? i + 1 : -1);
      if (at >= 0) row.InsertAt(at, CVertex::NewAt({static_cast<float>(x), row[i + 1]->y, row[i + 1]->z}));
      continue;
    }
    const int64_t k = std::min<int64_t>(n > c ? static_cast<int64_t>(std::ceil((n - c) / s)) - 1 : 0, maxPerGap);
    if (k <= 0) continue;
    const CVertex* from = row[i];
    row.InsertAt(i + 1, nullptr, static_cast<int>(k));
    for (int64_t j = 0; j < k; ++j)
      row[i + 1 + static_cast<int>(j)] = CVertex::NewAt({static_cast<float>(c + (j + 1) * s), from->y, from->z});
    i += static_cast<int>(k);
  }
}

void BM_FillRowGaps(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    CVertexPtrArray row;
    MakeSparseRow(row, points);
    int64_t budget = int64_t{1} << 40;
    int calls = 0;
    state.ResumeTiming();
    CImportQMX::FillRowGaps(row, kFillStep, kFillArea, budget, [&] { return ++calls > 0; });
    state.PauseTiming();
    if (row.GetSize() != 2 * points - 1) state.SkipWithError("the row was not filled");
    row.DeleteAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FillRowGaps)->Arg(160000)->Arg(320000)->Unit(benchmark::kMillisecond);

void BM_FillRowGapsInPlace(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    CVertexPtrArray row;
    MakeSparseRow(row, points);
    state.ResumeTiming();
    FillRowGapsInPlace(row, kFillStep, kFillArea);
    state.PauseTiming();
    if (row.GetSize() != 2 * points - 1) state.SkipWithError("the row was not filled");
    row.DeleteAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FillRowGapsInPlace)->Arg(160000)->Arg(320000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
