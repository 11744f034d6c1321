#pragma once
// Small helpers of the pixel-layer tests: pictures as text, seeded noise.

#include <cstdint>
#include <random>
#include <string>

#include "platform/raster/DC.h"

// Row by row, '#' where the pixel differs from the background, '.' elsewhere.
inline std::string Picture(const CRasterSurface& s, COLORREF background) {
  std::string out;
  for (int y = 0; y < s.GetHeight(); ++y) {
    for (int x = 0; x < s.GetWidth(); ++x) out += s.GetPixel(x, y) == background ? '.' : '#';
    out += '\n';
  }
  return out;
}

// The same picture written as rows joined by newlines, for readable tables.
inline std::string Rows(std::initializer_list<const char*> rows) {
  std::string out;
  for (const char* r : rows) {
    out += r;
    out += '\n';
  }
  return out;
}

inline void FillNoise(CRasterSurface& s, uint32_t seed) {
  std::mt19937 random(seed);
  for (int y = 0; y < s.GetHeight(); ++y)
    for (int x = 0; x < s.GetWidth(); ++x) s.GetRow(y)[x] = random() & RASTER_COLOR_MASK;
}
