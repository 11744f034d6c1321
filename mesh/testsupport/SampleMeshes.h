#pragma once
// Tests, benchmarks and fuzz seeds only: the small meshes they write and
// read again, built into an object's vertex and facet arrays.

#include "mesh/3DObject.h"

// The triangle (0,0,0) (1,0,0) (0,1,0) and the quad (1,0,0) (2,0,.5)
// (2,1,.5) (1,1,0), sharing the vertex (1,0,0): six vertices.
inline void AddTriangleAndQuadMesh(C3DObject& o) {
  CVertexPtrArray& v = *o.m_pVertices;
  CVertex* a = v.AddNewVertex({0, 0, 0});
  CVertex* b = v.AddNewVertex({1, 0, 0});
  CVertex* c = v.AddNewVertex({0, 1, 0});
  CVertex* d = v.AddNewVertex({2, 0, 0.5f});
  CVertex* e = v.AddNewVertex({2, 1, 0.5f});
  CVertex* f = v.AddNewVertex({1, 1, 0});
  o.m_pFacets->AddFacet(a, b, c, nullptr);
  o.m_pFacets->AddFacet(b, d, e, f);
}

// An n x n grid of quads over x = 0.5 i, y = 0.75 j, bent: z = i j / 8 - 1.
inline void AddBentGridMesh(C3DObject& o, int n) {
  CVertexPtrArray& v = *o.m_pVertices;
  const int first = v.GetSize();
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) v.AddNewVertex({0.5f * i, 0.75f * j, 0.125f * i * j - 1});
  auto at = [&](int i, int j) { return v[first + j * (n + 1) + i]; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) o.m_pFacets->AddFacet(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
}
