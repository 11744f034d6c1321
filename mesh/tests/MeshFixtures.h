#pragma once
// Small meshes and byte helpers shared by the mesh tests.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "mesh/tests/TestMesh.h"
#include "platform/Archive.h"
#include "platform/File.h"

// The triangles of a closed UV sphere: `rings` bands of `segments` facets,
// the polar bands as triangles and the others as two triangles per quad.
// Every triangle gets three vertices of its own (as an STL read leaves it).
inline void MakeSphereSoup(TestMesh& m, int rings, int segments, float radius = 10.0f) {
  auto point = [&](int ring, int seg) -> TVECTOR {
    if (ring == 0) return {0, 0, radius};
    if (ring == rings) return {0, 0, -radius};
    double theta = M_PI * ring / rings, phi = 2 * M_PI * (seg % segments) / segments;
    return {static_cast<float>(radius * std::sin(theta) * std::cos(phi)),
            static_cast<float>(radius * std::sin(theta) * std::sin(phi)), static_cast<float>(radius * std::cos(theta))};
  };
  auto tri = [&](TVECTOR a, TVECTOR b, TVECTOR c) {
    m.facets.AddFacet(m.vertices.AddNewVertex(a), m.vertices.AddNewVertex(b), m.vertices.AddNewVertex(c), nullptr);
  };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      TVECTOR a = point(r, s), b = point(r + 1, s), c = point(r + 1, s + 1), d = point(r, s + 1);
      if (r == 0) {
        tri(a, b, c);
      } else if (r == rings - 1) {
        tri(a, b, d);
      } else {
        tri(a, b, c);
        tri(a, c, d);
      }
    }
  }
}

// Bytes written by `store` through an archive over a memory file.
template <class Store>
std::vector<uint8_t> StoreBytes(Store store) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    store(ar);
    ar.Close();
  }
  return file.Data();
}

// Runs `load` over an archive reading `bytes`.
template <class Load>
void LoadBytes(const std::vector<uint8_t>& bytes, Load load) {
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  load(ar);
}

// Little-endian bytes for hand-written goldens.
struct ByteWriter {
  std::vector<uint8_t> bytes;
  ByteWriter& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  ByteWriter& U32(uint32_t v) { return I32(static_cast<int32_t>(v)); }
  ByteWriter& F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return U32(u);
  }
  ByteWriter& F64(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  ByteWriter& Raw(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
};
