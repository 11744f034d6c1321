#pragma once
// Generated test meshes for the benchmarks: an indexed mesh of triangles and
// quads (corner 3 is kNone for a triangle), independent of the entities so
// that outside libraries can be fed the very same data.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

struct GenMesh {
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  std::vector<float> xyz;                 // 3 per vertex
  std::vector<uint32_t> corners;          // 4 per facet
  int VertexCount() const { return static_cast<int>(xyz.size() / 3); }
  int FacetCount() const { return static_cast<int>(corners.size() / 4); }
  void AddVertex(float x, float y, float z) { xyz.insert(xyz.end(), {x, y, z}); }
  void AddFacet(uint32_t a, uint32_t b, uint32_t c, uint32_t d = kNone) { corners.insert(corners.end(), {a, b, c, d}); }

  // The same mesh with every quad split along its c0-c2 diagonal.
  GenMesh Triangulated() const {
    GenMesh t;
    t.xyz = xyz;
    for (size_t i = 0; i < corners.size(); i += 4) {
      t.AddFacet(corners[i], corners[i + 1], corners[i + 2]);
      if (corners[i + 3] != kNone) t.AddFacet(corners[i], corners[i + 2], corners[i + 3]);
    }
    return t;
  }
  // Plain triangle indices (triangles only).
  std::vector<uint32_t> TriangleIndices() const {
    std::vector<uint32_t> out;
    out.reserve(corners.size() / 4 * 3);
    for (size_t i = 0; i < corners.size(); i += 4) out.insert(out.end(), {corners[i], corners[i + 1], corners[i + 2]});
    return out;
  }
};

// A closed UV sphere of radius r: quads between the rings, triangle fans at
// the poles, facing outwards.
inline GenMesh MakeUVSphere(int rings, int segments, float r = 50.0f) {
  GenMesh m;
  const double pi = std::numbers::pi;
  m.AddVertex(0, 0, r);  // north pole
  for (int i = 1; i < rings; ++i) {
    double th = pi * i / rings;
    for (int j = 0; j < segments; ++j) {
      double ph = 2 * pi * j / segments;
      m.AddVertex(float(r * std::sin(th) * std::cos(ph)), float(r * std::sin(th) * std::sin(ph)), float(r * std::cos(th)));
    }
  }
  const uint32_t south = static_cast<uint32_t>(m.VertexCount());
  m.AddVertex(0, 0, -r);
  auto at = [&](int ring, int seg) { return static_cast<uint32_t>(1 + (ring - 1) * segments + (seg % segments)); };
  for (int j = 0; j < segments; ++j) m.AddFacet(0, at(1, j), at(1, j + 1));
  for (int i = 1; i + 1 < rings; ++i)
    for (int j = 0; j < segments; ++j) m.AddFacet(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
  for (int j = 0; j < segments; ++j) m.AddFacet(south, at(rings - 1, j + 1), at(rings - 1, j));
  return m;
}

// An open n x n quad grid of 0.5 mm pitch over a wavy surface with scanner
// noise (about 0.02 mm), like one view of a surface scan. Deterministic.
inline GenMesh MakeNoisyHeightField(int n, uint32_t seed = 7) {
  GenMesh m;
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  const float pitch = 0.5f;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      float x = j * pitch, y = i * pitch;
      float z = 8.0f * std::sin(x * 0.03f) * std::cos(y * 0.025f) + 2.0f * std::sin(x * 0.11f + y * 0.07f) + noise(rng);
      m.AddVertex(x, y, z);
    }
  auto at = [&](int i, int j) { return static_cast<uint32_t>(i * (n + 1) + j); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m.AddFacet(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
  return m;
}
