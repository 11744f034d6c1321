#pragma once
// The exact order of points that the coincident-vertex merge and the
// readers' weld share: points with exactly equal coordinates (-0 equal to
// +0; a NaN equal to nothing) end up next to each other, ordered by x, then
// y, then z, and equal points keep the order they came in.

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "base/Geometry.h"

struct tagEXACT_POINT {
  uint32_t key[3];  // x, y, z as ordered keys
  uint32_t pos;     // where the point came from
};

// Maps a float to an unsigned key with the same order: -0 and +0 map alike
// and every NaN maps above +infinity.
constexpr uint32_t kExactNaNKey = 0xFFFFFFFFu;
inline uint32_t ExactOrderKey(float f) {
  if (f != f) return kExactNaNKey;
  if (f == 0.0f) f = 0.0f;
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
}

inline tagEXACT_POINT ExactPoint(const TVECTOR& p, uint32_t pos) {
  return {{ExactOrderKey(p.x), ExactOrderKey(p.y), ExactOrderKey(p.z)}, pos};
}

// Exactly equal coordinates; a NaN equals nothing.
inline bool IsSameExactPoint(const tagEXACT_POINT& a, const tagEXACT_POINT& b) {
  for (int k = 0; k < 3; ++k) {
    if (a.key[k] != b.key[k] || a.key[k] == kExactNaNKey) return false;
  }
  return true;
}

// Sorts the points into the exact order, stably. Throws std::bad_alloc,
// and CParallelExit where the program's end cuts the sort short.
void SortExact(std::vector<tagEXACT_POINT>& points);
// The same, asking `cancelled` on the calling thread every fraction of a
// millisecond of work, also while other threads sort (so it should look
// at a clock before it does anything costly); FALSE (the points in no
// particular order) once it answered true, or the program's end cut the
// sort short.
[[nodiscard]] bool SortExact(std::vector<tagEXACT_POINT>& points, const std::function<bool()>& cancelled);
