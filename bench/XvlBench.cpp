// The XVL library on a million-triangle mesh: export, import, reduction,
// curved surfaces. Run: build/bench/zv_bench_xvl (not part of the tests).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "base/FileHelpers.h"
#include "xvlif/Pelorix.h"

namespace {

// A latitude-longitude sphere of about 2 x rings x segments triangles.
CXvlExchangeMesh Sphere(int rings, int segments) {
  // Vertex 0 is the north pole and the south pole is added last. Example: 500 rings and 1000
  // segments give 499002 vertices and 1000 + 2*498*1000 + 1000 = 998000 triangles.
  CXvlExchangeMesh m;
  const double pi = 3.141592653589793;
  m.AddVertex(0, 0, 100);
  for (int i = 1; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      double t = pi * i / rings, p = 2 * pi * j / segments;
      m.AddVertex(100 * std::sin(t) * std::cos(p), 100 * std::sin(t) * std::sin(p), 100 * std::cos(t));
    }
  m.AddVertex(0, 0, -100);
  // This is the index of the south pole: for 500 x 1000 it is 1 + 499*1000 = 499001.
  const int south = 1 + (rings - 1) * segments;
  // j wraps modulo segments, so the j + 1 of the last segment closes each ring onto its vertex 0.
  auto at = [&](int r, int j) { return 1 + (r - 1) * segments + (j % segments); };
  for (int j = 0; j < segments; ++j) m.AddFace({0, at(1, j), at(1, j + 1)});
  for (int i = 1; i + 1 < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      m.AddFace({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.AddFace({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  // The corner order is reversed relative to the top cap, so the bottom cap's triangles turn the
  // same way seen from outside.
  for (int j = 0; j < segments; ++j) m.AddFace({south, at(rings - 1, j + 1), at(rings - 1, j)});
  return m;
}

// Each benchmark runs between InitInstance and ExitInstance, in a directory named by the process
// id.
struct Setup {
  Setup() { theApp.InitInstance(nullptr); }
  ~Setup() { theApp.ExitInstance(); }
  std::string dir = std::filesystem::temp_directory_path().string() + "/zv_xvl_bench_" + std::to_string(::getpid());
};

// The archive is closed before returning, so the exchange file is complete when MeshFileToXvl
// opens it.
void WriteExchange(const std::string& path, const CXvlExchangeMesh& mesh) {
  auto ar = CreateArchiveFile(path);
  WriteXvlMeshExchange(*ar, mesh, false);
  CloseArchiveFile(std::move(ar));
}

void Export(benchmark::State& state, tagXVL_WRITE_OPTION option, int rings, int segments) {
  Setup s;
  std::filesystem::create_directories(s.dir);
  const CXvlExchangeMesh mesh = Sphere(rings, segments);
  for (auto _ : state) {
    state.PauseTiming();
    // The exchange file is written afresh each iteration, outside the timing, so only
    // MeshFileToXvl is measured.
    WriteExchange(s.dir + "/x.bin", mesh);
    state.ResumeTiming();
    // Any result other than 1 marks the run failed but does not stop the loop.
    if (MeshFileToXvl((s.dir + "/m.xv3").c_str(), (s.dir + "/x.bin").c_str(), &option, FALSE) != 1)
      state.SkipWithError("export failed");
  }
  state.counters["triangles"] = mesh.FaceCount();
  std::filesystem::remove_all(s.dir);
}

// The three exports use the same 998000-triangle sphere. They differ only in the option's second
// field (0 for the compressed run) and in its fourth and fifth fields (TRUE and 10 for the reduced
// run).
void BM_Export(benchmark::State& state) { Export(state, {FALSE, 1, nullptr, FALSE, 100}, 500, 1000); }
void BM_ExportReduce10(benchmark::State& state) { Export(state, {FALSE, 1, nullptr, TRUE, 10}, 500, 1000); }
void BM_ExportCompressed(benchmark::State& state) { Export(state, {FALSE, 0, nullptr, FALSE, 100}, 500, 1000); }

void BM_Import(benchmark::State& state) {
  Setup s;
  std::filesystem::create_directories(s.dir);
  const CXvlExchangeMesh mesh = Sphere(500, 1000);
  WriteExchange(s.dir + "/x.bin", mesh);
  // The .xv3 file is built once, untimed, with the first write-option field taken from Args' first
  // value. The read option takes its first field from Args' second value.
  tagXVL_WRITE_OPTION w{static_cast<int32_t>(state.range(0)), 1, nullptr, FALSE, 100};
  MeshFileToXvl((s.dir + "/m.xv3").c_str(), (s.dir + "/x.bin").c_str(), &w, FALSE);
  tagXVL_READ_OPTION r{static_cast<int32_t>(state.range(1)), 1, 0.0};
  for (auto _ : state)
    if (XvlToMeshFile((s.dir + "/m.xv3").c_str(), (s.dir + "/y.bin").c_str(), &r, FALSE) != 1)
      state.SkipWithError("import failed");
  // This is the size of the file written by the last iteration.
  state.counters["out_bytes"] = static_cast<double>(std::filesystem::file_size(s.dir + "/y.bin"));
  std::filesystem::remove_all(s.dir);
}

}  // namespace

// Each run handles about a million triangles, so iterations are fixed at two, or one for the
// reduced export.
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportCompressed)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportReduce10)->Unit(benchmark::kMillisecond)->Iterations(1);
// Polygon form; curved with 2 segments per edge.
BENCHMARK(BM_Import)->Args({0, 1})->Args({1, 2})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
