#include "glview/ViewBlock.h"

#include "base/Parallel.h"

bool GLViewRunSlices(int n, const tagGLVIEW_SLICE_WORK& work, const std::function<void(int slice)>& make) {
  const int slices = (n + kGLViewSlice - 1) / kGLViewSlice;
  const int threads = std::max(1, work.threads);
  // Rounds long enough that handing the slices to the helpers is a small
  // part of them, short enough that the progress moves several times a
  // second.
  const int perRound = std::max(8, 8 * threads);
  for (int first = 0; first < slices; first += perRound) {
    const int count = std::min(perRound, slices - first);
    ParallelFor(count, threads, [&](int k) { make(first + k); });
    const int done = std::min(n, (first + count) * kGLViewSlice);
    if (work.progress && !work.progress(done) && done < n) return false;
  }
  return true;
}
