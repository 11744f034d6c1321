#pragma once
// What the render benchmarks share: a UV sphere of a million triangles
// (counter-clockwise seen from outside) and an off-screen GL context of
// Mesa at 1024 x 768.

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

constexpr int kBenchWidth = 1024, kBenchHeight = 768;

struct SphereMesh {
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<float> normals;
  std::vector<unsigned> indices;  // three per triangle
};

// 2 x 1000 x 500 = 1,000,000 triangles of radius 100.
inline const SphereMesh& BenchSphere() {
  constexpr int kLon = 1000, kLat = 500;
  static const SphereMesh mesh = [] {
    SphereMesh m;
    for (int j = 0; j <= kLat; ++j)
      for (int i = 0; i < kLon; ++i) {
        const double a = 2 * M_PI * i / kLon, b = M_PI * j / kLat;
        const double n[3] = {std::sin(b) * std::cos(a), std::sin(b) * std::sin(a), std::cos(b)};
        for (double v : n) {
          m.positions.push_back(static_cast<float>(100 * v));
          m.normals.push_back(static_cast<float>(v));
        }
      }
    auto at = [](int i, int j) { return static_cast<unsigned>(j * kLon + i % kLon); };
    for (int j = 0; j < kLat; ++j)
      for (int i = 0; i < kLon; ++i) {
        for (unsigned v : {at(i, j), at(i, j + 1), at(i + 1, j + 1)}) m.indices.push_back(v);
        for (unsigned v : {at(i, j), at(i + 1, j + 1), at(i + 1, j)}) m.indices.push_back(v);
      }
    return m;
  }();
  return mesh;
}

// A current context of Mesa over a pixel buffer of its own.
class MesaContext {
 public:
  MesaContext() : m_pixels(static_cast<size_t>(kBenchWidth) * kBenchHeight) {
    m_context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    m_ok = m_context != nullptr &&
           OSMesaMakeCurrent(m_context, m_pixels.data(), GL_UNSIGNED_BYTE, kBenchWidth, kBenchHeight) == GL_TRUE;
  }
  ~MesaContext() {
    if (m_context != nullptr) OSMesaDestroyContext(m_context);
  }
  MesaContext(const MesaContext&) = delete;
  MesaContext& operator=(const MesaContext&) = delete;
  bool Ok() const { return m_ok; }
  // Pixels that are not the clear colour.
  int Covered() const {
    int n = 0;
    for (uint32_t p : m_pixels) n += p != m_pixels[0];
    return n;
  }
  const char* Renderer() const { return reinterpret_cast<const char*>(glGetString(GL_RENDERER)); }

 private:
  OSMesaContext m_context = nullptr;
  std::vector<uint32_t> m_pixels;
  bool m_ok = false;
};

// Mesa's own indexed draw of the mesh, a frame per iteration, under the
// lights and matrices already set.
inline void TimeMesaIndexedFrames(benchmark::State& state, const SphereMesh& mesh) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
  glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT, mesh.indices.data());
    glFinish();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
}
