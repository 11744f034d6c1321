// How promptly a large STL read answers Cancel: the largest gap between two
// looks for the user's cancel (the progress sink's CheckCancel, as the
// editor's progress dialog gets them) from the start of the read to its
// end, through every stage: the blocks of the file, the weld's hashing,
// its exact sort, the entity pools' room, the vertices, facets and links.
// Spheres of 1M and 3M points (2M and 6M triangles), binary and text, and
// two binary files whose points the sphere's ordered z values do not
// have: a height field on a grid of 3M triangles, and a soup of 1M
// triangles whose points all share the top bits of x (x = 1 + U(0, 0.0078),
// y and z uniform in -1..1: the exact sort's first digit is the same for
// all). Each is read in rounds taken in turn on one thread and on all
// (ZV_THREADS unset), the same run; a table at the end gives the largest
// gap of all rounds, the median read time and the ratio of all threads to
// one, with the load.
//
//   build/bench/zv_bench_cancel_polls [--sites[=MS]]
//
// --sites prints, for each row, where the largest gap began and ended (the
// call stacks of the two looks), and what the looking thread's time went
// to meanwhile; --sites=MS also every gap longer than MS milliseconds. Each read runs in a process of its own,
// so that the benchmark takes no more memory than one read.

#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchPeers.h"
#include "base/Preference.h"
#include "base/Progress.h"
#include "base/testsupport/ScopedThreads.h"
#include "base/testsupport/TestPreferences.h"
#include "document/ObjManager.h"
#include "fileio/Stl.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/File.h"

namespace {

using Clock = std::chrono::steady_clock;

bool g_sites = false;
// With --sites=MS: every gap longer than MS is told, not only the largest.
double g_tellOver = 0;

// What the system counted for the calling thread.
struct tagUSAGE {
  double cpuMs = 0;
  long faults = 0, majorFaults = 0, waits = 0, preempted = 0;
  static tagUSAGE Now() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    tagUSAGE t;
    t.cpuMs = (static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_stime.tv_sec)) * 1e3 +
              (static_cast<double>(u.ru_utime.tv_usec) + static_cast<double>(u.ru_stime.tv_usec)) / 1e3;
    t.faults = u.ru_minflt;
    t.majorFaults = u.ru_majflt;
    t.waits = u.ru_nvcsw;
    t.preempted = u.ru_nivcsw;
    return t;
  }
  tagUSAGE Since(const tagUSAGE& before) const {
    tagUSAGE d;
    d.cpuMs = cpuMs - before.cpuMs;
    d.faults = faults - before.faults;
    d.majorFaults = majorFaults - before.majorFaults;
    d.waits = waits - before.waits;
    d.preempted = preempted - before.preempted;
    return d;
  }
};

// The looks for the user's cancel of one read, timed.
struct tagLOOKS {
  Clock::time_point begin, end;
  std::vector<Clock::time_point> at;
  // The call stacks of the looks that end the largest gap so far and of
  // the one before it (with --sites).
  std::vector<void*> stack, before;
  std::vector<void*> last;
  double largest = 0;
  // The looking thread's own account at the last look and over the
  // largest gap: processor time, page faults, waits it chose and waits
  // the system imposed (with --sites).
  tagUSAGE usage, inLargest;
};
tagLOOKS* g_looks = nullptr;

void PrintStack(const char* what, const std::vector<void*>& stack);

class CTimedSink : public IProgressSink {
 public:
  bool Begin(const std::string&, int, int, int, bool) override {
    Look();
    return true;
  }
  void Restart(const std::string&, int, int, int, bool) override {}
  void SetRange(int, int, int, bool) override {}
  void Show(int, bool) override {}
  bool CheckCancel() override {
    Look();
    return false;
  }
  void End() override { Look(); }

 private:
  static void Look() {
    if (g_looks == nullptr) return;
    const Clock::time_point now = Clock::now();
    std::vector<void*> stack;
    tagUSAGE usage;
    if (g_sites) {
      usage = tagUSAGE::Now();
      stack.resize(24);
      stack.resize(static_cast<size_t>(backtrace(stack.data(), static_cast<int>(stack.size()))));
    }
    if (!g_looks->at.empty()) {
      const double gap = std::chrono::duration<double, std::milli>(now - g_looks->at.back()).count();
      if (gap > g_looks->largest) {
        g_looks->largest = gap;
        g_looks->stack = stack;
        g_looks->before = g_looks->last;
        g_looks->inLargest = usage.Since(g_looks->usage);
      }
      if (g_tellOver > 0 && gap > g_tellOver) {
        const tagUSAGE u = usage.Since(g_looks->usage);
        std::printf("gap of %.1f ms at %.0f ms into the read (%.1f ms of processor, %ld page faults, %ld waits, %ld preempted)\n",
                    gap, std::chrono::duration<double, std::milli>(now - g_looks->begin).count(), u.cpuMs, u.faults,
                    u.waits, u.preempted);
        PrintStack("began at", g_looks->last);
        PrintStack("ended at", stack);
      }
    }
    g_looks->last = std::move(stack);
    g_looks->usage = usage;
    g_looks->at.push_back(now);
  }
};

using Point = std::array<float, 3>;
using Triangle = std::array<size_t, 3>;

// The shapes of the files read.
enum Shape { SPHERE, GRID, SOUP };

// A UV sphere of about `points` points.
void Sphere(int points, std::vector<Point>& p, std::vector<Triangle>& t) {
  const int segments = points >= 2000000 ? 2000 : 1000;
  const int rings = points / segments + 1;
  p.push_back({0, 0, 100});
  for (int r = 1; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const double theta = M_PI * r / rings, phi = 2 * M_PI * s / segments;
      p.push_back({static_cast<float>(100 * std::sin(theta) * std::cos(phi)),
                   static_cast<float>(100 * std::sin(theta) * std::sin(phi)), static_cast<float>(100 * std::cos(theta))});
    }
  p.push_back({0, 0, -100});
  auto at = [&](int r, int s) -> size_t {
    if (r == 0) return 0;
    if (r == rings) return p.size() - 1;
    return 1 + static_cast<size_t>((r - 1) * segments + s % segments);
  };
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      if (r != rings - 1) t.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
      if (r != 0) t.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
    }
}

// A height field over a square grid of about `triangles` triangles, row
// by row.
void Grid(int triangles, std::vector<Point>& p, std::vector<Triangle>& t) {
  const int cells = static_cast<int>(std::sqrt(triangles / 2.0));
  for (int y = 0; y <= cells; ++y)
    for (int x = 0; x <= cells; ++x)
      p.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(10 * std::sin(x / 50.0) * std::cos(y / 50.0))});
  auto at = [&](int x, int y) { return static_cast<size_t>(y) * static_cast<size_t>(cells + 1) + static_cast<size_t>(x); };
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      t.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
      t.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    }
}

// `triangles` triangles with corners of their own, x = 1 + U(0, 0.0078)
// (the same top 16 bits), y and z uniform in -1..1.
void Soup(int triangles, std::vector<Point>& p, std::vector<Triangle>& t) {
  std::mt19937 random(41);
  std::uniform_real_distribution<float> x(1.0f, 1.0078f), yz(-1.0f, 1.0f);
  for (int i = 0; i < triangles; ++i) {
    for (int k = 0; k < 3; ++k) p.push_back({x(random), yz(random), yz(random)});
    t.push_back({p.size() - 3, p.size() - 2, p.size() - 1});
  }
}

// A shape of `size` (points of a sphere, triangles of the others) written
// as an STL file, binary or text, removed at exit; `vertices` is the
// number of distinct points.
struct ShapeFile {
  std::string path;
  ShapeFile(Shape shape, int size, bool text) {
    path = "/tmp/zv_cancel_bench_" + std::to_string(getpid()) + "_" + std::to_string(shape) + "_" + std::to_string(size) +
           (text ? "_text" : "") + ".stl";
    std::vector<Point> p;
    std::vector<Triangle> t;
    if (shape == SPHERE) {
      Sphere(size, p, t);
    } else if (shape == GRID) {
      Grid(size, p, t);
    } else {
      Soup(size, p, t);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    if (text) {
      std::fprintf(f, "solid shape\n");
      for (const auto& c : t) {
        std::fprintf(f, " facet normal 0 0 0\n  outer loop\n");
        for (size_t k : c) std::fprintf(f, "   vertex %e %e %e\n", p[k][0], p[k][1], p[k][2]);
        std::fprintf(f, "  endloop\n endfacet\n");
      }
      std::fprintf(f, "endsolid shape\n");
    } else {
      char header[80] = "binary shape";
      std::fwrite(header, 1, sizeof header, f);
      const uint32_t count = static_cast<uint32_t>(t.size());
      std::fwrite(&count, 4, 1, f);
      std::vector<char> record(50, 0);
      for (const auto& c : t) {
        for (int k = 0; k < 3; ++k) std::memcpy(&record[static_cast<size_t>(12 + 12 * k)], p[c[static_cast<size_t>(k)]].data(), 12);
        std::fwrite(record.data(), 1, record.size(), f);
      }
    }
    std::fclose(f);
    triangles = t.size();
    std::sort(p.begin(), p.end());
    vertices = static_cast<size_t>(std::unique(p.begin(), p.end()) - p.begin());
  }
  ~ShapeFile() { std::remove(path.c_str()); }
  size_t triangles = 0, vertices = 0;
};

// One read into a merged mesh; the looks of its progress.
tagLOOKS Read(const std::string& path, bool oneThread, int& vertices) {
  tagLOOKS looks;
  CScopedThreads threads(oneThread ? "1" : nullptr);
  auto model = std::make_unique<C3DObjManager>();
  g_looks = &looks;
  {
    CFile file(path, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    CImportSTL reader(TestPreferences());
    tagIMPORT_OPTION option;
    looks.begin = Clock::now();
    const BOOL read = reader.Import(ar, model.get(), option);
    looks.end = Clock::now();
    vertices = read && model->GetObjCount() == 1 ? model->GetObjAt(0)->m_pVertices->GetSize() : -1;
  }
  g_looks = nullptr;
  return looks;
}

// How often the system has made a thread wait while it compacted memory
// for a 2 MiB page (such a wait may last tens of milliseconds); -1 when
// unknown.
long CompactionStalls() {
  FILE* f = std::fopen("/proc/vmstat", "r");
  if (f == nullptr) return -1;
  char name[64];
  long value = -1, stalls = -1;
  while (std::fscanf(f, "%63s %ld", name, &value) == 2)
    if (std::strcmp(name, "compact_stall") == 0) stalls = value;
  std::fclose(f);
  return stalls;
}

void PrintStack(const char* what, const std::vector<void*>& stack) {
  std::printf("  %s\n", what);
  char** names = backtrace_symbols(stack.data(), static_cast<int>(stack.size()));
  if (names == nullptr) return;
  for (size_t k = 2; k < stack.size() && k < 14; ++k) std::printf("    %s\n", names[k]);
  std::free(names);
}

struct tagROW {
  std::string name;
  double gap[2] = {0, 0};        // largest of all rounds: one thread, all
  double typicalGap[2] = {0, 0};  // median of the rounds' largest
  double readMs[2] = {0, 0};      // medians
  size_t looks[2] = {0, 0};
  long stalls = 0;  // the system's waits for memory compaction meanwhile
};
std::vector<tagROW>& Rows() {
  static std::vector<tagROW> rows;
  return rows;
}

// What one read found, told by the process that made it.
struct tagREAD {
  bool ok = false;  // read whole, with the vertices expected
  double largest = 0, ms = 0;
  size_t looks = 0;
};

// One read, in a child process of its own, so that what earlier reads
// left in the process (memory, faulted pages) counts in no later one. With --sites, a gap larger than `largestSoFar` is
// told with the call stacks that began and ended it.
tagREAD ReadInAProcess(const ShapeFile& file, const std::string& name, bool oneThread, double largestSoFar) {
  tagREAD result;
  int channel[2];
  if (pipe(channel) != 0) return result;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    SetProgressSinkFactory([] { return std::make_unique<CTimedSink>(); });
    int vertices = 0;
    const tagLOOKS looks = Read(file.path, oneThread, vertices);
    tagREAD read;
    read.ok = vertices == static_cast<int>(file.vertices);
    read.largest = looks.largest;
    read.ms = std::chrono::duration<double, std::milli>(looks.end - looks.begin).count();
    read.looks = looks.at.size();
    if (g_sites && read.largest > largestSoFar) {
      const tagUSAGE& u = looks.inLargest;
      std::printf("%s, %s: largest gap so far %.1f ms (the looking thread: %.1f ms of processor, %ld page faults, %ld major,"
                  " %ld waits, %ld times preempted)\n",
                  name.c_str(), oneThread ? "one thread" : "all threads", read.largest, u.cpuMs, u.faults, u.majorFaults,
                  u.waits, u.preempted);
      PrintStack("began at", looks.before);
      PrintStack("ended at", looks.stack);
    }
    const bool written = write(channel[1], &read, sizeof read) == static_cast<ssize_t>(sizeof read);
    std::fflush(stdout);
    _exit(written ? 0 : 1);
  }
  close(channel[1]);
  const bool got = child > 0 && read(channel[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
  close(channel[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  if (!got) result.ok = false;
  return result;
}

// What a row's rounds found.
struct tagFIGURES {
  double gap[2] = {0, 0}, typicalGap[2] = {0, 0}, readMs[2] = {0, 0};
  size_t looks[2] = {0, 0};
  bool ok = false;
};

// Reads the file in `rounds` rounds, each on one thread and then on all.
tagFIGURES Rounds(const ShapeFile& file, const std::string& name, int rounds) {
  tagFIGURES figures;
  std::vector<double> ms[2], gaps[2];
  for (int r = 0; r < rounds; ++r) {
    for (int t = 0; t < 2; ++t) {
      const tagREAD read = ReadInAProcess(file, name, t == 0, figures.gap[t]);
      if (!read.ok) return figures;
      ms[t].push_back(read.ms);
      gaps[t].push_back(read.largest);
      figures.looks[t] = read.looks;
      figures.gap[t] = std::max(figures.gap[t], read.largest);
    }
  }
  for (int t = 0; t < 2; ++t) {
    figures.readMs[t] = Median(ms[t]);
    figures.typicalGap[t] = Median(gaps[t]);
  }
  figures.ok = true;
  return figures;
}

void BM_CancelPollGaps(benchmark::State& state) {
  const Shape shape = static_cast<Shape>(state.range(0));
  const int size = static_cast<int>(state.range(1));
  const bool text = state.range(2) != 0;
  const int rounds = static_cast<int>(state.range(3));
  const ShapeFile file(shape, size, text);
  if (file.triangles == 0) {
    state.SkipWithError("could not write the file");
    return;
  }
  tagROW row;
  static const char* const kShapes[] = {"M points", "M grid", "M soup"};
  row.name = std::string(text ? "text " : "binary ") + std::to_string(size / 1000000) + kShapes[shape];
  const long stallsBefore = CompactionStalls();
  bool ok = false;
  for (auto _ : state) {
    const tagFIGURES figures = Rounds(file, row.name, rounds);
    ok = figures.ok;
    if (ok) {
      for (int t = 0; t < 2; ++t) {
        row.gap[t] = figures.gap[t];
        row.typicalGap[t] = figures.typicalGap[t];
        row.readMs[t] = figures.readMs[t];
        row.looks[t] = figures.looks[t];
      }
    }
  }
  if (!ok) {
    state.SkipWithError("the read failed");
    return;
  }
  row.stalls = CompactionStalls() - stallsBefore;
  state.counters["gap_1T_ms"] = row.gap[0];
  state.counters["gap_all_ms"] = row.gap[1];
  state.counters["stalls"] = static_cast<double>(row.stalls);
  state.counters["looks_all"] = static_cast<double>(row.looks[1]);
  state.counters["read_1T_ms"] = row.readMs[0];
  state.counters["read_all_ms"] = row.readMs[1];
  state.counters["triangles"] = static_cast<double>(file.triangles);
  state.SetLabel(row.name);
  Rows().push_back(row);
}
BENCHMARK(BM_CancelPollGaps)
    ->Args({SPHERE, 1000000, 0, 5})
    ->Args({SPHERE, 3000000, 0, 3})
    ->Args({SPHERE, 1000000, 1, 3})
    ->Args({SPHERE, 3000000, 1, 2})
    ->Args({GRID, 3000000, 0, 5})
    ->Args({SOUP, 1000000, 0, 5})
    ->ArgNames({"shape", "size", "text", "rounds"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void PrintTable() {
  std::printf("\nLargest gap between two looks for Cancel in a whole STL read: of all rounds, and the median of\n"
              "the rounds' largest; median read time; one thread (1T) against all (ZV_THREADS unset, %u cores),\n"
              "%s; stalls: the system's waits for memory compaction during the row\n",
              std::thread::hardware_concurrency(), LoadAverage().c_str());
  std::printf("%-18s %9s %9s %9s %9s %10s %9s %7s %7s\n", "", "gap 1T", "gap all", "median 1T", "median all",
              "read 1T ms", "read all", "all/1T", "stalls");
  for (const tagROW& r : Rows())
    std::printf("%-18s %9.1f %9.1f %9.1f %10.1f %10.0f %9.0f %7.2f %7ld\n", r.name.c_str(), r.gap[0], r.gap[1],
                r.typicalGap[0], r.typicalGap[1], r.readMs[0], r.readMs[1], r.readMs[1] / r.readMs[0], r.stalls);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--sites", 7) == 0) {
      g_sites = true;
      if (argv[i][7] == '=') g_tellOver = std::atof(argv[i] + 8);
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  std::printf("%s at start\n", LoadAverage().c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
