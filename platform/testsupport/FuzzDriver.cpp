// The main() of every fuzz target: libFuzzer runs as a library
// (LLVMFuzzerRunDriver) around the target's LLVMFuzzerTestOneInput, and
// this driver tells when an input hangs the target.
//
// The inputs named on the command line (files, or folders of them: the
// seeds our writers made, every input that once broke a reader, what
// earlier runs kept) are known: they are replayed to check that they still
// pass, and each may take far longer to work than a made one. An input
// hangs the target
//   - when one thread of the process (the driver's own aside) has spent
//     more than the limit (-hang_seconds=N, 10 unless given) of processor
//     time on it, six times that for a known input: an endless loop;
//     processor time, unlike the clock, does not stretch when the machine
//     is busy, and a reader that spreads its work over the cores has each
//     thread's share counted, as the clock would;
//   - or, known or made, when the threads that run it have run for less
//     than 1 % of the limit while the limit passed on the clock: a thread
//     that waits for itself; a busy machine leaves a runnable process far
//     more than that. The driver's own looks at the threads are not
//     counted: with many threads they alone pass 1 %.
// A hang stops the run as a crash does: libFuzzer's handler prints where
// the fuzzing thread is and keeps the input in the artifacts (crash-<hash>).
// libFuzzer's own clock limit (-timeout) is off unless it is given.
//
// An input may also be given a budget in proportion to its size, so that a
// small file that costs much is found like a crash: with
// -time_budget=S,M an input of n bytes that takes more than S seconds plus
// M milliseconds per byte of processor time (its threads together, the
// driver's own looks aside), and with -memory_budget=B,K one whose heap
// grows at any moment by more than B MiB plus K KiB per byte over what it
// was when the input began, stops the run; known inputs too, since no
// file is allowed to cost more than its size pays for. The heap is
// followed through the sanitizer's allocation hooks (a build without them
// has no memory budget).
//
// The driver is built without the fuzzer's coverage (the fuzz CMake): its
// own branches are no coverage of the input that runs.

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const uint8_t* data, size_t size));
// The sanitizer's allocation hooks, where the build has them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));

namespace {

// libFuzzer reads no more than this of an input file unless -max_len says.
constexpr size_t kFuzzerLongestInput = size_t{1} << 20;

std::unordered_set<size_t> g_known;
double g_limitSeconds = 10;
// A known input's limit of processor time, in made inputs' limits: known
// inputs may rightly work long (a seed that fills a large model), but
// none of ours comes near this.
constexpr double kKnownLimits = 6;
pthread_t g_fuzzingThread;
// The number of the input that runs now (0: none), and whether the fuzzer
// made it.
std::atomic<uint64_t> g_input{0};
// The processor time of the input's threads when it began.
std::atomic<double> g_inputStartSeconds{0};
std::atomic<bool> g_inputIsMade{false};
uint64_t g_inputs = 0;

// The budget of an input: a base and so much per byte (0, 0: none).
struct Budget {
  double base = 0;
  double perByte = 0;
  bool IsSet() const { return base > 0 || perByte > 0; }
  double For(size_t size) const { return base + perByte * static_cast<double>(size); }
};
Budget g_timeBudget;    // seconds
Budget g_memoryBudget;  // bytes
std::atomic<size_t> g_inputSize{0};
// The heap the running input holds beyond what it held when it began
// (counted only while one runs), and its budget in bytes.
std::atomic<bool> g_countingHeap{false};
std::atomic<int64_t> g_heapGrowth{0};
std::atomic<int64_t> g_heapLimit{0};
std::atomic<bool> g_overBudget{false};
// The processor clock of the watcher, whose looks are not the input's.
clockid_t g_watcherClock;
std::atomic<bool> g_hasWatcher{false};

size_t HashOf(std::string_view bytes) { return std::hash<std::string_view>()(bytes); }

void AddKnown(const std::filesystem::path& file, size_t longest) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  g_known.insert(HashOf(bytes));
  // libFuzzer replays only the start of a longer file.
  if (bytes.size() > longest) g_known.insert(HashOf(std::string_view(bytes).substr(0, longest)));
}

void AddKnownInputs(const char* arg, size_t longest) {
  std::error_code error;
  const std::filesystem::path path(arg);
  if (std::filesystem::is_directory(path, error)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
      if (entry.is_regular_file(error)) AddKnown(entry.path(), longest);
  } else if (std::filesystem::is_regular_file(path, error)) {
    AddKnown(path, longest);
  }
}

// Processor time of each thread of the process, in seconds, by thread id.
std::map<long, double> ThreadSeconds() {
  static const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::map<long, double> seconds;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;  // the thread has ended
    // After the name in brackets: state, then ten fields, then user and
    // system time in ticks.
    const size_t name = line.rfind(')');
    if (name == std::string::npos) continue;
    const char* p = line.c_str() + name + 1;
    unsigned long long times[13] = {};
    for (int field = 0; field < 13 && *p != '\0'; ++field) {
      while (*p == ' ') ++p;
      times[field] = std::strtoull(p, nullptr, 10);
      while (*p != ' ' && *p != '\0') ++p;
    }
    seconds[std::strtol(entry.path().filename().c_str(), nullptr, 10)] = static_cast<double>(times[11] + times[12]) / tick;
  }
  return seconds;
}

double ClockSeconds(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor time of the threads that run inputs, in seconds, to the
// nanosecond: the whole process less the watcher.
double InputSeconds() {
  return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - (g_hasWatcher.load() ? ClockSeconds(g_watcherClock) : 0.0);
}

[[noreturn]] void Hang(bool made, const char* what, double seconds, double limit) {
  std::fprintf(stderr, "==%d== ERROR: hang: %s %s %.1f s (limit %.0f s); stopping the run\n",
               static_cast<int>(::getpid()), made ? "an input made in this run" : "an input the run started from", what,
               seconds, limit);
  // libFuzzer's handler of the signal prints the fuzzing thread's stack,
  // writes the input to the artifacts and ends the process.
  ::pthread_kill(g_fuzzingThread, SIGABRT);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// An input over its budget stops the run as a hang does (once).
void OverBudget(const char* what, double spent, const char* of, double budget, const char* unit) {
  if (g_overBudget.exchange(true)) return;
  std::fprintf(stderr, "==%d== ERROR: cost: an input of %zu bytes %s %.2f %s%s (budget %.2f %s); stopping the run\n",
               static_cast<int>(::getpid()), g_inputSize.load(), what, spent, unit, of, budget, unit);
  ::pthread_kill(g_fuzzingThread, SIGABRT);
  if (::pthread_equal(::pthread_self(), g_fuzzingThread) == 0)
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void CheckHeap(int64_t growth) {
  const int64_t limit = g_heapLimit.load(std::memory_order_relaxed);
  constexpr double kMiB = 1 << 20;
  if (growth > limit)
    OverBudget("held", static_cast<double>(growth) / kMiB, " of heap", static_cast<double>(limit) / kMiB, "MiB");
}

void OnMalloc(const volatile void*, size_t size) {
  if (!g_countingHeap.load(std::memory_order_relaxed)) return;
  CheckHeap(g_heapGrowth.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) + static_cast<int64_t>(size));
}

void OnFree(const volatile void* p) {
  if (p == nullptr || !g_countingHeap.load(std::memory_order_relaxed)) return;
  // The block is still allocated while the hook runs.
  g_heapGrowth.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}

void Watch() {
  using Clock = std::chrono::steady_clock;
  // This thread's own looks run no input.
  const long self = static_cast<long>(::gettid());
  uint64_t watched = 0;
  std::map<long, double> atStart;
  Clock::time_point windowStart;
  double windowSeconds = 0;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const uint64_t input = g_input.load();
    if (input == 0) continue;
    const bool made = g_inputIsMade.load();
    std::map<long, double> now = ThreadSeconds();
    now.erase(self);
    const Clock::time_point clock = Clock::now();
    if (input != watched) {
      // Counted from here: what it ran before is at most one look's time.
      watched = input;
      atStart = std::move(now);
      windowStart = clock;
      windowSeconds = InputSeconds();
      continue;
    }
    double busiest = 0;
    for (const auto& [thread, s] : now) {
      const auto before = atStart.find(thread);
      busiest = std::max(busiest, s - (before == atStart.end() ? 0.0 : before->second));
    }
    if (g_timeBudget.IsSet()) {
      const double spent = InputSeconds() - g_inputStartSeconds.load();
      const double budget = g_timeBudget.For(g_inputSize.load());
      if (spent > budget && g_input.load() == input) OverBudget("took", spent, " of processor time", budget, "s");
    }
    if (g_limitSeconds <= 0) continue;
    const double limit = made ? g_limitSeconds : kKnownLimits * g_limitSeconds;
    if (busiest > limit && g_input.load() == input) Hang(made, "kept one thread busy for", busiest, limit);
    const double window = std::chrono::duration<double>(clock - windowStart).count();
    if (window >= g_limitSeconds) {
      const double ran = InputSeconds() - windowSeconds;
      if (ran < 0.01 * window && g_input.load() == input) Hang(made, "made no progress for", window, g_limitSeconds);
      windowStart = clock;
      windowSeconds = InputSeconds();
    }
  }
}

int RunInput(const uint8_t* data, size_t size) {
  g_inputIsMade.store(g_known.count(HashOf(std::string_view(reinterpret_cast<const char*>(data), size))) == 0);
  g_inputSize.store(size);
  g_inputStartSeconds.store(InputSeconds());
  if (g_memoryBudget.IsSet()) {
    g_heapLimit.store(static_cast<int64_t>(g_memoryBudget.For(size)));
    g_heapGrowth.store(0);
    g_countingHeap.store(true);
  }
  g_input.store(++g_inputs);
  const int result = LLVMFuzzerTestOneInput(data, size);
  g_input.store(0);
  g_countingHeap.store(false);
  // An input that ended between two looks of the watcher.
  if (g_timeBudget.IsSet()) {
    const double spent = InputSeconds() - g_inputStartSeconds.load();
    const double budget = g_timeBudget.For(size);
    if (spent > budget) OverBudget("took", spent, " of processor time", budget, "s");
  }
  return result;
}

// "-<name>=<base>,<per byte>" into `budget`, scaled by the units given.
bool ParseBudget(const char* arg, const char* name, double baseUnit, double perByteUnit, Budget& budget) {
  const size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0) return false;
  char* end = nullptr;
  budget.base = std::strtod(arg + n, &end) * baseUnit;
  budget.perByte = *end == ',' ? std::strtod(end + 1, nullptr) * perByteUnit : 0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Our own flag is taken out; libFuzzer gets the others, after switching
  // its clock limit off (a -timeout given still counts, coming later).
  std::vector<char*> args{argv[0], const_cast<char*>("-timeout=0")};
  size_t longest = kFuzzerLongestInput;
  static const char kHang[] = "-hang_seconds=";
  static const char kMaxLen[] = "-max_len=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kHang, sizeof kHang - 1) == 0) {
      g_limitSeconds = std::atof(argv[i] + sizeof kHang - 1);
      continue;
    }
    if (ParseBudget(argv[i], "-time_budget=", 1, 1e-3, g_timeBudget) ||
        ParseBudget(argv[i], "-memory_budget=", 1 << 20, 1 << 10, g_memoryBudget))
      continue;
    if (std::strncmp(argv[i], kMaxLen, sizeof kMaxLen - 1) == 0) {
      const size_t maxLen = std::strtoull(argv[i] + sizeof kMaxLen - 1, nullptr, 10);
      if (maxLen > 0) longest = maxLen;
    }
    args.push_back(argv[i]);
  }
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i][0] != '-') AddKnownInputs(args[i], longest);
  args.push_back(nullptr);

  g_fuzzingThread = ::pthread_self();
  if (g_limitSeconds > 0 || g_timeBudget.IsSet()) {
    std::thread watcher(Watch);
    g_hasWatcher.store(::pthread_getcpuclockid(watcher.native_handle(), &g_watcherClock) == 0);
    watcher.detach();
  }
  if (g_memoryBudget.IsSet()) {
    if (__sanitizer_install_malloc_and_free_hooks == nullptr || __sanitizer_get_allocated_size == nullptr) {
      std::fprintf(stderr, "-memory_budget needs a build with the sanitizer's allocation hooks\n");
      return 1;
    }
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  }
  int count = static_cast<int>(args.size()) - 1;
  char** list = args.data();
  return LLVMFuzzerRunDriver(&count, &list, RunInput);
}
