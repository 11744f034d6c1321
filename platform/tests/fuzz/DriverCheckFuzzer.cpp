// A fuzz target that checks the fuzz targets' driver. What a non-empty
// input does is set by ZV_DRIVER_CHECK:
//   spin:   an input of one digit keeps its thread busy for that many
//           seconds of processor time, any other one forever;
//   wait:   an input of one digit waits that many seconds, any other one
//           forever;
//   busy:   any input keeps its thread busy for 1 s of processor time;
//   spread: any input keeps four threads busy for 1.5 s of processor time
//           each;
//   crowd:  as wait, in a process that holds 256 more threads, each
//           waiting for ever (as a reader's helper threads wait for work);
//   work:   any input keeps its thread busy for 0.2 s of processor time per
//           byte;
//   hold:   any input holds 1 MiB of heap per byte until it returns, half
//           of it taken on a thread of its own.
// The empty input, which libFuzzer tries first, returns at once.

#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace {

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void Spin(double seconds) {
  const double end = ThreadSeconds() + seconds;
  volatile uint64_t sink = 0;
  while (ThreadSeconds() < end)
    for (int i = 0; i < 10000; ++i) sink = sink + static_cast<uint64_t>(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string_view mode = std::getenv("ZV_DRIVER_CHECK") ? std::getenv("ZV_DRIVER_CHECK") : "";
  const bool digit = size == 1 && data[0] >= '0' && data[0] <= '9';
  const double seconds = digit ? data[0] - '0' : 1e9;
  if (mode == "spin") {
    Spin(seconds);
  } else if (mode == "wait") {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  } else if (mode == "busy") {
    Spin(1);
  } else if (mode == "crowd") {
    static const bool crowded = [] {
      for (int i = 0; i < 256; ++i)
        std::thread([] {
          for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }).detach();
      return true;
    }();
    (void)crowded;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  } else if (mode == "work") {
    Spin(0.2 * static_cast<double>(size));
  } else if (mode == "hold") {
    // In blocks of 64 KiB, each written to, as a reader's entities are.
    constexpr size_t kBlock = size_t{1} << 16;
    const size_t blocks = size * ((size_t{1} << 20) / kBlock);
    std::vector<std::unique_ptr<char[]>> held(blocks);
    auto take = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) {
        held[i] = std::make_unique<char[]>(kBlock);
        held[i][kBlock - 1] = 1;
      }
    };
    std::thread other(take, 0, blocks / 2);
    take(blocks / 2, blocks);
    other.join();
  } else if (mode == "spread") {
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back(Spin, 1.5);
    Spin(1.5);
    for (std::thread& t : threads) t.join();
  }
  return 0;
}
