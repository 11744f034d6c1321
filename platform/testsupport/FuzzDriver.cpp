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
std::atomic<bool> g_inputIsMade{false};
uint64_t g_inputs = 0;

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

// Processor time of the threads that run the input, in seconds, to the
// nanosecond: the whole process less the calling thread, the watcher.
double InputSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - ClockSeconds(CLOCK_THREAD_CPUTIME_ID); }

[[noreturn]] void Hang(bool made, const char* what, double seconds, double limit) {
  std::fprintf(stderr, "==%d== ERROR: hang: %s %s %.1f s (limit %.0f s); stopping the run\n",
               static_cast<int>(::getpid()), made ? "an input made in this run" : "an input the run started from", what,
               seconds, limit);
  // libFuzzer's handler of the signal prints the fuzzing thread's stack,
  // writes the input to the artifacts and ends the process.
  ::pthread_kill(g_fuzzingThread, SIGABRT);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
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
  g_input.store(++g_inputs);
  const int result = LLVMFuzzerTestOneInput(data, size);
  g_input.store(0);
  return result;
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
  if (g_limitSeconds > 0) std::thread(Watch).detach();
  int count = static_cast<int>(args.size()) - 1;
  char** list = args.data();
  return LLVMFuzzerRunDriver(&count, &list, RunInput);
}
