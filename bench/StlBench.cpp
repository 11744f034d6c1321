// Writing and reading an STL of about a million triangles (50 MB binary,
// 270 MB text). Our read includes the final coincident-vertex merge, so it
// is measured beside assimp's import with and without its vertex joining,
// and beside a plain read of the file's bytes. Our reads run on one thread
// (threads:1) and on the worker threads (threads:0); the read into the
// face soup alone is the part that the threads share, also measured in
// rounds taken in turn on one thread and on all, with their ratio. A file
// of three million triangles is read into a merged mesh on one thread and
// on all beside a busy loop on every core, in rounds taken in turn, with
// the ratio: work spread over cores that others keep busy must not come
// out slower than on one thread.
//
// The whole read as a process: zv_stl_read (our reader, ending once the
// merged mesh is made; on the worker threads and on one) beside admesh
// --exact (reading the file and matching the facets' edges exactly), in
// interleaved rounds, for both forms; the medians of wall time, processor
// time and peak memory and our ratios to admesh are printed at the end
// with the load average.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchPeers.h"
#include "BenchSphere.h"
#include "document/ObjManager.h"
#include "base/Preference.h"
#include "base/testsupport/ScopedThreads.h"
#include "base/testsupport/TestPreferences.h"
#include "fileio/FaceSoup.h"
#include "fileio/Stl.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/Numbers.h"
#include "base/Parallel.h"

namespace {

// The files the reading benchmarks read, removed at exit.
struct BenchFile {
  std::string path;
  explicit BenchFile(const char* form) : path("/tmp/zv_stl_bench_" + std::to_string(getpid()) + form + ".stl") {}
  ~BenchFile() { std::remove(path.c_str()); }
};
BenchFile g_file("");
BenchFile g_textFile("_text");
BenchFile g_largeFile("_3M");

int64_t WriteStl(const std::string& path, int form = CExportSTL::STL_BINARY, C3DObjManager& model = BenchSphereModel()) {
  CFile file(path, CFile::modeCreate | CFile::modeWrite);
  CArchive ar(&file, CArchive::store);
  CExportSTL writer;
  tagEXPORT_OPTION option;
  option.title = "sphere";
  option.appName = "Zelvane";
  option.stlType = form;
  if (!writer.Export(ar, &model, option)) return -1;
  ar.Close();
  return static_cast<int64_t>(file.GetLength());
}

void EnsureFile() {
  static const bool written = WriteStl(g_file.path) > 0;
  (void)written;
}

void EnsureTextFile() {
  static const bool written = WriteStl(g_textFile.path, CExportSTL::STL_TEXT) > 0;
  (void)written;
}

// The file of a benchmark's form argument (0 binary, 1 text), written on
// first use.
const std::string& FormFile(int64_t form) {
  if (form == 0) {
    EnsureFile();
    return g_file.path;
  }
  EnsureTextFile();
  return g_textFile.path;
}

// Runs this process's parallel work on `threads` threads (0: as many as
// the machine gives) while it lives.
class ScopedThreads : public CScopedThreads {
 public:
  explicit ScopedThreads(int64_t threads)
      : CScopedThreads(threads > 0 ? std::to_string(threads).c_str() : nullptr) {}
};

void BM_StlWriteBinary(benchmark::State& state) {
  BenchSphereModel();
  int64_t bytes = 0;
  for (auto _ : state) bytes = WriteStl(g_file.path);
  if (bytes <= 0) state.SkipWithError("the export failed");
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_StlWriteBinary)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StlReadWithMerge(benchmark::State& state) {
  const std::string& path = FormFile(state.range(0));
  ScopedThreads threads(state.range(1));
  int64_t bytes = 0;
  int facets = 0, vertices = 0;
  for (auto _ : state) {
    auto model = std::make_unique<C3DObjManager>();
    CFile file(path, CFile::modeRead);
    bytes = static_cast<int64_t>(file.GetLength());
    CArchive ar(&file, CArchive::load);
    CImportSTL reader(BenchPreferences());
    tagIMPORT_OPTION option;
    if (!reader.Import(ar, model.get(), option) || model->GetObjCount() != 1) {
      state.SkipWithError("the import failed");
      break;
    }
    state.PauseTiming();
    facets = model->GetObjAt(0)->m_pFacets->GetSize();
    vertices = model->GetObjAt(0)->m_pVertices->GetSize();
    model.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
  state.counters["facets"] = facets;
  state.counters["vertices"] = vertices;
}
BENCHMARK(BM_StlReadWithMerge)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"text", "threads"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

double Now() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The read of a form's file into `soup`; false when it failed.
bool ReadIntoSoup(int64_t form, CFaceSoup& soup, int64_t& bytes) {
  CFile file(FormFile(form), CFile::modeRead);
  bytes = static_cast<int64_t>(file.GetLength());
  CArchive ar(&file, CArchive::load);
  CImportSTL reader(BenchPreferences());
  reader.BeginReading(ar);
  // The benchmark's binary file holds exactly the triangles it counts.
  const auto count = static_cast<uint32_t>((bytes - 84) / 50);
  return form == 0 ? reader.ReadBinary(ar, soup, count) : reader.ReadText(ar, soup);
}

// The read into the face soup alone, before the weld.
void BM_StlReadIntoSoup(benchmark::State& state) {
  FormFile(state.range(0));
  ScopedThreads threads(state.range(1));
  int64_t bytes = 0;
  size_t faces = 0;
  for (auto _ : state) {
    CFaceSoup soup;
    if (!ReadIntoSoup(state.range(0), soup, bytes)) {
      state.SkipWithError("the read failed");
      break;
    }
    faces = soup.GetFaceCount();
    state.PauseTiming();
    soup = CFaceSoup();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_StlReadIntoSoup)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"text", "threads"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The read into the face soup on one thread and on all, in rounds taken
// in turn, so that both see the same load: the medians and the ratio of
// all threads to one (above 1: slower on all threads) in a table at the
// end.
struct OneAgainstAll {
  std::string name;
  double oneMs, allMs;
};
std::vector<OneAgainstAll>& OneAgainstAllRows() {
  static std::vector<OneAgainstAll> rows;
  return rows;
}

void BM_StlReadIntoSoupOneAgainstAll(benchmark::State& state) {
  const int64_t form = state.range(0);
  const int rounds = static_cast<int>(state.range(1));
  FormFile(form);
  std::vector<double> ms[2];
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r)
      for (int t = 0; t < 2; ++t) {
        ScopedThreads threads(t == 0 ? 1 : 0);
        CFaceSoup soup;
        int64_t bytes = 0;
        const double start = Now();
        if (!ReadIntoSoup(form, soup, bytes)) {
          state.SkipWithError("the read failed");
          return;
        }
        ms[t].push_back(Now() - start);
      }
  }
  const OneAgainstAll row{form == 0 ? "binary" : "text", Median(ms[0]), Median(ms[1])};
  OneAgainstAllRows().push_back(row);
  state.counters["read_1T_ms"] = row.oneMs;
  state.counters["read_all_ms"] = row.allMs;
  state.counters["all_per_1T"] = row.allMs / row.oneMs;
}
BENCHMARK(BM_StlReadIntoSoupOneAgainstAll)
    ->Args({0, 15})
    ->Args({1, 5})
    ->ArgNames({"text", "rounds"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A busy loop on every core, each kept to its own, while it lives.
class CBusyCores {
 public:
  CBusyCores() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned c = 0; c < cores; ++c) {
      m_loops.emplace_back([this] {
        while (!m_stop.load(std::memory_order_relaxed)) {
        }
      });
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(c, &set);
      pthread_setaffinity_np(m_loops.back().native_handle(), sizeof set, &set);
    }
  }
  ~CBusyCores() {
    m_stop = true;
    for (std::thread& t : m_loops) t.join();
  }
  size_t Count() const { return m_loops.size(); }

 private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_loops;
};

struct BusyRead {
  size_t busy = 0;
  int facets = 0;
  double oneMs = 0, allMs = 0;
};
std::optional<BusyRead>& BusyReadRow() {
  static std::optional<BusyRead> row;
  return row;
}

// The large file: a sphere of 1000 x 1500 (2,997,000 triangles, 150 MB).
const std::string& LargeFile() {
  static const bool written = [] {
    C3DObjManager model;
    model.AddObj(MakeBenchSphere(BenchPreferences(), 1000, 1500));
    return WriteStl(g_largeFile.path, CExportSTL::STL_BINARY, model) > 0;
  }();
  (void)written;
  return g_largeFile.path;
}

// The read into a merged mesh; its facets, or -1 when it failed.
int ReadMerged(const std::string& path) {
  C3DObjManager model;
  CFile file(path, CFile::modeRead);
  CArchive ar(&file, CArchive::load);
  CImportSTL reader(BenchPreferences());
  tagIMPORT_OPTION option;
  if (!reader.Import(ar, &model, option) || model.GetObjCount() != 1) return -1;
  return model.GetObjAt(0)->m_pFacets->GetSize();
}

void BM_StlRead3MBesideBusyCores(benchmark::State& state) {
  const std::string& path = LargeFile();
  const int rounds = static_cast<int>(state.range(0));
  std::vector<double> ms[2];
  BusyRead row;
  for (auto _ : state) {
    CBusyCores busy;
    row.busy = busy.Count();
    for (int r = 0; r < rounds; ++r)
      for (int t = 0; t < 2; ++t) {
        ScopedThreads threads(t == 0 ? 1 : 0);
        // The model goes within the round: its release is part of a read
        // that the user repeats.
        const double start = Now();
        row.facets = ReadMerged(path);
        ms[t].push_back(Now() - start);
        if (row.facets < 0) {
          state.SkipWithError("the read failed");
          return;
        }
      }
  }
  row.oneMs = Median(ms[0]);
  row.allMs = Median(ms[1]);
  BusyReadRow() = row;
  state.counters["read_1T_ms"] = row.oneMs;
  state.counters["read_all_ms"] = row.allMs;
  state.counters["all_per_1T"] = row.allMs / row.oneMs;
}
BENCHMARK(BM_StlRead3MBesideBusyCores)->Arg(3)->ArgName("rounds")->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintOneAgainstAll() {
  if (OneAgainstAllRows().empty()) return;
  std::printf("\nSTL read into the face soup, one thread (1T) against all (ZV_THREADS unset, %d threads); medians of\n"
              "interleaved rounds, %s\n",
              WorkerThreadCount(), LoadAverage().c_str());
  std::printf("%-8s %10s %10s %8s\n", "", "1T ms", "all ms", "all/1T");
  for (const OneAgainstAll& r : OneAgainstAllRows())
    std::printf("%-8s %10.1f %10.1f %8.2f\n", r.name.c_str(), r.oneMs, r.allMs, r.allMs / r.oneMs);
}

void PrintBusyRead() {
  const std::optional<BusyRead>& r = BusyReadRow();
  if (!r) return;
  std::printf("\nBinary STL of %d triangles read into a merged mesh beside a busy loop on each of %zu cores, one\n"
              "thread (1T) against all (%d threads); medians of interleaved rounds, %s\n",
              r->facets, r->busy, WorkerThreadCount(), LoadAverage().c_str());
  std::printf("%-8s %10s %10s %8s\n", "", "1T ms", "all ms", "all/1T");
  std::printf("%-8s %10.1f %10.1f %8.2f\n", "binary", r->oneMs, r->allMs, r->allMs / r->oneMs);
}

void BM_AssimpImport(benchmark::State& state) {
  EnsureFile();
  const unsigned flags = state.range(0) != 0 ? static_cast<unsigned>(aiProcess_JoinIdenticalVertices) : 0u;
  unsigned vertices = 0;
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(g_file.path, flags);
    if (scene == nullptr || scene->mNumMeshes == 0) {
      state.SkipWithError("assimp failed");
      break;
    }
    vertices = scene->mMeshes[0]->mNumVertices;
  }
  int64_t bytes = 0;
  if (FILE* f = std::fopen(g_file.path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    bytes = std::ftell(f);
    std::fclose(f);
  }
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
  state.counters["vertices"] = vertices;
}
BENCHMARK(BM_AssimpImport)->Arg(0)->Arg(1)->ArgName("joinVertices")->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PlainFileRead(benchmark::State& state) {
  EnsureFile();
  std::vector<char> data;
  for (auto _ : state) {
    FILE* f = std::fopen(g_file.path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    data.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(data.data(), 1, data.size(), f) != data.size()) state.SkipWithError("short read");
    std::fclose(f);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(data.size()) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PlainFileRead)->Iterations(3)->Unit(benchmark::kMillisecond);

// A text STL of 100 triangles read into a merged mesh from memory, on one
// thread and on the worker threads: a file this small is read without
// handing anything to a helper.
void BM_StlReadSmallText(benchmark::State& state) {
  static const std::string text = [] {
    std::string t = "solid small\n";
    for (int i = 0; i < 100; ++i)
      t += FormatC(" facet normal 0 0 1\n  outer loop\n   vertex %d 0 0\n   vertex %d 1 0\n   vertex %d 0 1\n"
                   "  endloop\n endfacet\n",
                   i, i, i + 1);
    return t + "endsolid small\n";
  }();
  ScopedThreads threads(state.range(0));
  for (auto _ : state) {
    C3DObjManager model;
    CMemFile file(std::vector<uint8_t>(text.begin(), text.end()));
    CArchive ar(&file, CArchive::load);
    CImportSTL reader(BenchPreferences());
    tagIMPORT_OPTION option;
    if (!reader.Import(ar, &model, option) || model.GetObjCount() != 1) {
      state.SkipWithError("the import failed");
      break;
    }
  }
  state.counters["threads"] = WorkerThreadCount();
}
BENCHMARK(BM_StlReadSmallText)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMicrosecond);

// Medians of the process rounds, for the tables at the end: per form, ours
// on the worker threads, ours on one thread, admesh.
struct ProcessMedians {
  std::string name;
  double wallMs, cpuMs, peakMB;
};
std::vector<ProcessMedians>& ProcessResults(int64_t form) {
  static std::vector<ProcessMedians> results[2];
  return results[form];
}

void BM_StlReadProcessBesideAdmesh(benchmark::State& state) {
  const int64_t form = state.range(1);
  const std::string& path = FormFile(form);
  struct Program {
    const char* name;
    std::vector<std::string> args;
    int64_t threads;
  };
  const std::vector<Program> programs = {
      {"ours", {ExecutableFolder() + "zv_stl_read", path}, 0},
      {"ours 1T", {ExecutableFolder() + "zv_stl_read", path}, 1},
      {"admesh", {"admesh", "--exact", path}, 0},
  };
  const int rounds = static_cast<int>(state.range(0));
  std::vector<std::vector<ProcessFigures>> figures(programs.size());
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      for (size_t p = 0; p < programs.size(); ++p) {
        ScopedThreads threads(programs[p].threads);
        const ProcessFigures f = RunProcess(programs[p].args);
        if (!f.ok) {
          state.SkipWithError(("could not run " + programs[p].args[0]).c_str());
          return;
        }
        figures[p].push_back(f);
      }
    }
  }
  for (size_t p = 0; p < programs.size(); ++p) {
    std::vector<double> wall, cpu, peak;
    for (const ProcessFigures& f : figures[p]) {
      wall.push_back(f.wallMs);
      cpu.push_back(f.cpuMs);
      peak.push_back(f.peakMB);
    }
    ProcessResults(form).push_back({programs[p].name, Median(wall), Median(cpu), Median(peak)});
    std::string key = programs[p].name;
    for (char& c : key) c = c == ' ' ? '_' : c;
    state.counters[key + "_wall_ms"] = Median(wall);
    state.counters[key + "_peak_MB"] = Median(peak);
  }
}
// The binary read takes half a second, the text read several: more rounds
// of the first, whose medians the shared machine's load moves more.
BENCHMARK(BM_StlReadProcessBesideAdmesh)
    ->Args({9, 0})
    ->Args({5, 1})
    ->ArgNames({"rounds", "text"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void PrintProcessRatios() {
  for (int64_t form : {0, 1}) {
    const auto& r = ProcessResults(form);
    if (r.size() != 3) continue;
    const ProcessMedians& peer = r[2];
    std::printf("\n%s STL read into a merged mesh, whole process (medians of interleaved rounds; %s)\n",
                form == 0 ? "binary" : "text", LoadAverage().c_str());
    std::printf("%-8s %10s %10s %10s %12s %12s\n", "", "wall ms", "cpu ms", "peak MB", "wall ratio", "peak ratio");
    for (const ProcessMedians& m : r)
      std::printf("%-8s %10.0f %10.0f %10.1f %12.2f %12.2f\n", m.name.c_str(), m.wallMs, m.cpuMs, m.peakMB,
                  m.wallMs / peer.wallMs, m.peakMB / peer.peakMB);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%s at start\n", LoadAverage().c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintOneAgainstAll();
  PrintBusyRead();
  PrintProcessRatios();
  return 0;
}
