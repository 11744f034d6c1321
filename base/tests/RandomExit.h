#pragma once
// exit() at a random moment from a random place of random work on the pool
// (for the pool's exit test and the exit driver, zv_exit_driver). Calls
// nest one to three deep, each with a stop test or none, some in
// CParallelTask work, some made by a static's initialiser; tasks hold a
// lock across their nested calls and take it briefly; objects in tasks
// call the pool in their destructors; a thread outside the pool makes
// calls all along; handlers and statics' destructors call the pool, take
// the lock and need the static, before and after the pool's own handler.
// exit() comes from the thread that made the first call (the main thread
// or one outside the pool), a helper, a helper leading a call, or a thread
// outside all calls, at times holding the lock.

#include <cstdint>
#include <string>

// The status that the run of `seed` gives exit() (below 200).
int RandomExitStatus(uint32_t seed);
// What the run of `seed` does, in a line.
std::string RandomExitPlan(uint32_t seed);
// Runs it in this process, which has not used the pool yet. The process
// should end with RandomExitStatus(seed); it ends with kRandomExitWrong
// where a call came back with tasks missing or a stop test was asked
// where none may be, and once exit() ran that far.
[[noreturn]] void RunRandomExit(uint32_t seed);
constexpr int kRandomExitWrong = 250;
// When exit() was called (steady clock, nanoseconds), written to `at`
// (which another process may share) by the run.
void RandomExitTellTheTimeAt(int64_t* at);
