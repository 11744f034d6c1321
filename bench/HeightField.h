#pragma once
// A scan-like height field as a binary STL file: a grid of n x n points
// 0.1 apart, each cell split into two triangles (2 (n - 1)^2 of them:
// n = 708 gives 999,698, n = 1226 gives 3,001,250), over a gentle wave
// with a fixed small roughness, so that smoothing and reduction have work
// on every vertex. The same n always writes the same bytes.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

inline int64_t HeightFieldTriangles(int n) { return 2 * int64_t{n - 1} * (n - 1); }

// Writes the field of n x n points to `path`; false when it could not be
// written whole.
inline bool WriteHeightFieldStl(const std::string& path, int n) {
  auto height = [](int i, int j) {
    return 5.0 * std::sin(i * 0.05) * std::cos(j * 0.07) + 0.002 * ((int64_t{i} * 7919 + int64_t{j} * 104729) % 1000);
  };
  std::vector<float> points(static_cast<size_t>(n) * n * 3);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      float* p = &points[(static_cast<size_t>(i) * n + j) * 3];
      p[0] = static_cast<float>(i * 0.1);
      p[1] = static_cast<float>(j * 0.1);
      p[2] = static_cast<float>(height(i, j));
    }
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  char header[80];
  std::memset(header, ' ', sizeof header);
  std::memcpy(header, "heightfield", 11);
  const uint32_t count = static_cast<uint32_t>(HeightFieldTriangles(n));
  bool ok = std::fwrite(header, sizeof header, 1, out) == 1 && std::fwrite(&count, 4, 1, out) == 1;
  // One row of cells at a time: 50 bytes a triangle (normal, corners,
  // attribute count), little-endian as the format has it.
  std::vector<unsigned char> row(static_cast<size_t>(n - 1) * 2 * 50);
  const float up[3] = {0, 0, 1};
  for (int i = 0; ok && i + 1 < n; ++i) {
    unsigned char* at = row.data();
    auto triangle = [&](const float* a, const float* b, const float* c) {
      std::memcpy(at, up, 12);
      std::memcpy(at + 12, a, 12);
      std::memcpy(at + 24, b, 12);
      std::memcpy(at + 36, c, 12);
      at[48] = at[49] = 0;
      at += 50;
    };
    for (int j = 0; j + 1 < n; ++j) {
      const float* a = &points[(static_cast<size_t>(i) * n + j) * 3];
      const float* b = &points[(static_cast<size_t>(i + 1) * n + j) * 3];
      const float* c = b + 3;
      const float* d = a + 3;
      triangle(a, b, c);
      triangle(a, c, d);
    }
    ok = std::fwrite(row.data(), row.size(), 1, out) == 1;
  }
  return std::fclose(out) == 0 && ok;
}
