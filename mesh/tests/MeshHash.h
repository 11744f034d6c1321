#pragma once
// A fingerprint of a mesh as its entity arrays hold it, for checking that
// a faster version of an algorithm leaves exactly the same mesh: every
// vertex's bits, flags and facet list (in order), every facet's corners,
// colour, flags and caches, the ridges' ends and facets, all by position
// in their arrays. Used by the tests and printed by the benchmarks.

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "mesh/Facet.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"

class CMeshHash {
 public:
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) m_h = (m_h ^ p[i]) * 0x100000001b3ull;
  }
  template <class T>
  void Add(const T& value) {
    Add(&value, sizeof value);
  }
  uint64_t Value() const { return m_h; }

 private:
  uint64_t m_h = 0xcbf29ce484222325ull;
};

inline uint64_t HashMesh(const CVertexPtrArray& vertices, const CFacetPtrArray& facets,
                         const CRidgePtrArray* ridges = nullptr) {
  std::unordered_map<const CVertex*, int32_t> vertexAt;
  std::unordered_map<const CFacet*, int32_t> facetAt;
  vertexAt.reserve(static_cast<size_t>(vertices.GetSize()));
  facetAt.reserve(static_cast<size_t>(facets.GetSize()));
  for (int i = 0; i < vertices.GetSize(); ++i) vertexAt.emplace(vertices[i], i);
  for (int i = 0; i < facets.GetSize(); ++i) facetAt.emplace(facets[i], i);
  auto vertexPos = [&](const CVertex* v) -> int32_t {
    if (v == nullptr) return -1;
    const auto it = vertexAt.find(v);
    return it == vertexAt.end() ? -2 : it->second;
  };
  auto facetPos = [&](const CFacet* f) -> int32_t {
    const auto it = facetAt.find(f);
    return it == facetAt.end() ? -2 : it->second;
  };
  CMeshHash h;
  h.Add(vertices.GetSize());
  for (const CVertex* v : vertices) {
    h.Add(v->x);
    h.Add(v->y);
    h.Add(v->z);
    h.Add(v->flags);
    h.Add(v->index);
    h.Add(v->GetFacetCount());
    for (const CFacet* f : v->facets) h.Add(facetPos(f));
    h.Add(v->GetRidgeCount());
  }
  h.Add(facets.GetSize());
  for (const CFacet* f : facets) {
    h.Add(f->count);
    for (const CVertex* c : f->v) h.Add(vertexPos(c));
    h.Add(f->colour);
    h.Add(f->flags);
    const TVECTOR* n = f->GetCachedNormal();
    h.Add(n != nullptr);
    if (n != nullptr) h.Add(*n);
    const tagBOX3D* b = f->GetBox();
    h.Add(b != nullptr);
    if (b != nullptr) h.Add(*b);
    const CVertex* fp = f->GetFacePoint();
    h.Add(fp != nullptr);
    if (fp != nullptr) h.Add(fp->GetPosition());
  }
  if (ridges != nullptr) {
    h.Add(ridges->GetSize());
    for (const CRidge* r : *ridges) {
      h.Add(vertexPos(r->start));
      h.Add(vertexPos(r->end));
      h.Add(r->GetFacetCount());
      for (int i = 0; i < r->GetFacetCount(); ++i) h.Add(facetPos(r->GetFacet(i)));
    }
  }
  return h.Value();
}
