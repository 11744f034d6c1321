// Reading files in which one vertex carries most facets: a fan of n
// triangles around one apex (binary STL and BIN3D), and n triangles over
// only 64 distinct points. The time per triangle must not grow with n;
// assimp's STL import with vertex joining reads the same fan beside ours.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Preference.h"
#include "base/testsupport/TestPreferences.h"
#include "document/ObjManager.h"
#include "fileio/Bin3DFile.h"
#include "fileio/Stl.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/File.h"

namespace {

const tagPREFERENCE& Prefs() {
  static const tagPREFERENCE prefs = TestPreferences();
  return prefs;
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void PutFloat(std::vector<uint8_t>& b, float f) { Put32(b, std::bit_cast<uint32_t>(f)); }

// Point i of a circle of n points around the apex (0, 0, 1).
void RimPoint(int i, int n, float* p) {
  const double a = 2 * M_PI * i / n;
  p[0] = static_cast<float>(100 * std::cos(a));
  p[1] = static_cast<float>(100 * std::sin(a));
  p[2] = 0;
}

// A binary STL of n triangles: a closed fan around one apex, or (few) n
// triangles whose corners are taken from 64 points only.
std::vector<uint8_t> StlFile(int n, bool few) {
  std::vector<uint8_t> b(80, ' ');
  Put32(b, static_cast<uint32_t>(n));
  const int points = n;
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) PutFloat(b, 0);
    float c[3][3] = {{0, 0, 1}};
    if (few) {
      // Three different points of the 64 (32 around the rim at two
      // heights), in combinations that change along the file.
      const int k = (i / 64) % 31;
      const int corner[3] = {i % 64, (i % 64 + 1 + k) % 64, (i % 64 + 2 + 2 * k) % 64};
      for (int j = 0; j < 3; ++j) {
        RimPoint(corner[j] % 32, 32, c[j]);
        c[j][2] = static_cast<float>(corner[j] / 32);
      }
    } else {
      RimPoint(i, points, c[1]);
      RimPoint((i + 1) % points, points, c[2]);
    }
    for (const auto& p : c)
      for (float f : p) PutFloat(b, f);
    b.push_back(0);
    b.push_back(0);
  }
  return b;
}

// The same fan as a BIN3D block: the apex, then the rim, in micrometres.
std::vector<uint8_t> Bin3DFile(int n) {
  std::vector<uint8_t> b(128, 0);
  std::memcpy(b.data(), Bin3DFile::kIdent, std::strlen(Bin3DFile::kIdent));
  for (int k = 0; k < 4; ++k) b[64 + k] = 0x49;
  b[69] = 1;  // 256
  const double unit = 0.001;
  std::memcpy(b.data() + 72, &unit, sizeof unit);
  Put32(b, 0);
  Put32(b, static_cast<uint32_t>(n + 1));
  Put32(b, static_cast<uint32_t>(n));
  for (int v : {0, 0, 1000}) Put32(b, static_cast<uint32_t>(v));
  for (int i = 0; i < n; ++i) {
    // A rim of 10 m, so that a million micrometre points stay distinct.
    float p[3];
    RimPoint(i, n, p);
    for (float f : p) Put32(b, static_cast<uint32_t>(static_cast<int32_t>(f * 100 * 1000)));
  }
  for (int i = 0; i < n; ++i) {
    const uint32_t c[4] = {0, static_cast<uint32_t>(i + 1), static_cast<uint32_t>((i + 1) % n + 1),
                           static_cast<uint32_t>((i + 1) % n + 1)};
    for (uint32_t x : c) Put32(b, x);
  }
  return b;
}

template <class Reader>
void ReadBytes(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  int facets = 0;
  for (auto _ : state) {
    auto model = std::make_unique<C3DObjManager>();
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    Reader reader(Prefs());
    tagIMPORT_OPTION option;
    if (!reader.Import(ar, model.get(), option) || model->GetObjCount() != 1) {
      state.SkipWithError("the import failed");
      break;
    }
    state.PauseTiming();
    facets = model->GetObjAt(0)->m_pFacets->GetSize();
    model.reset();
    state.ResumeTiming();
  }
  state.counters["facets"] = facets;
  state.counters["per_triangle"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

void BM_StlFan(benchmark::State& state) { ReadBytes<CImportSTL>(state, StlFile(static_cast<int>(state.range(0)), false)); }
void BM_StlFewPoints(benchmark::State& state) {
  ReadBytes<CImportSTL>(state, StlFile(static_cast<int>(state.range(0)), true));
}
void BM_Bin3DFan(benchmark::State& state) { ReadBytes<CImportBin3D>(state, Bin3DFile(static_cast<int>(state.range(0)))); }

// assimp joining the vertices of the same fan, read from a file.
void BM_AssimpStlFan(benchmark::State& state) {
  const std::string path = "/tmp/zv_valence_bench_" + std::to_string(getpid()) + ".stl";
  {
    const std::vector<uint8_t> bytes = StlFile(static_cast<int>(state.range(0)), false);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  unsigned faces = 0;
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_JoinIdenticalVertices);
    if (scene == nullptr || scene->mNumMeshes == 0) {
      state.SkipWithError("assimp failed");
      break;
    }
    faces = scene->mMeshes[0]->mNumFaces;
  }
  std::remove(path.c_str());
  state.counters["facets"] = faces;
  state.counters["per_triangle"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_StlFan)->RangeMultiplier(4)->Range(12500, 800000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpStlFan)->RangeMultiplier(4)->Range(12500, 800000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bin3DFan)->RangeMultiplier(4)->Range(12500, 800000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StlFewPoints)->RangeMultiplier(4)->Range(12500, 800000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
