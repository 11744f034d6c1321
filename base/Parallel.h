#pragma once
// Work spread over the machine's cores where the result cannot depend on
// how it is spread (each task writes only its own part of the output).
//
// The number of threads is the number of cores, at most kMaxWorkerThreads;
// the environment variable ZV_THREADS sets it instead (ZV_THREADS=1 runs
// everything on the calling thread, as tests and profiles want).

#include <functional>

constexpr int kMaxWorkerThreads = 8;

// The threads that parallel work may use, the calling one included (>= 1).
int WorkerThreadCount();

// Calls task(i) for every i in [0, count), spread over up to `threads`
// threads (the calling thread takes part) and returns when all are done.
// Tasks are handed out one at a time in index order. An exception thrown by
// a task is passed on to the caller once every thread has stopped (the
// first one, when several throw); tasks not yet started then do not run.
void ParallelFor(int count, int threads, const std::function<void(int)>& task);
