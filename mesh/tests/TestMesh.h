#pragma once
// Fixtures of the mesh tests: a mesh of the three entity arrays (built by
// hand or filled from a generated indexed mesh) with the measurements the
// tests compare, and small 3D objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/testsupport/TestPreferences.h"
#include "mesh/3DObject.h"
#include "mesh/Facet.h"
#include "mesh/MeshCheck.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"
#include "mesh/tests/MeshGen.h"

// A mesh that deletes what it holds, facets first.
struct TestMesh {
  CVertexPtrArray vertices;
  CFacetPtrArray facets;
  CRidgePtrArray ridges;

  TestMesh() = default;
  explicit TestMesh(const GenMesh& g, bool withRidges = true) { Load(g, withRidges); }
  TestMesh(const TestMesh&) = delete;
  ~TestMesh() {
    ridges.DeleteAll();
    facets.DeleteAll();
    vertices.DeleteAll();
  }

  void Load(const GenMesh& g, bool withRidges) {
    for (int i = 0; i < g.VertexCount(); ++i) vertices.AddNewVertex({g.xyz[3 * i], g.xyz[3 * i + 1], g.xyz[3 * i + 2]});
    for (size_t i = 0; i < g.corners.size(); i += 4) {
      CVertex* d = g.corners[i + 3] == GenMesh::kNone ? nullptr : V(g.corners[i + 3]);
      facets.AddFacet(V(g.corners[i]), V(g.corners[i + 1]), V(g.corners[i + 2]), d, nullptr, nullptr,
                      withRidges ? &ridges : nullptr, TRUE);
    }
  }

  CVertex* V(uint32_t i) const { return vertices[static_cast<int>(i)]; }
  // A new vertex; a new facet, linked to the ridges when asked.
  CVertex* V(float x, float y, float z) { return vertices.AddNewVertex({x, y, z}); }
  CFacet* F(CVertex* a, CVertex* b, CVertex* c, CVertex* d = nullptr, bool withRidges = false) {
    return facets.AddFacet(a, b, c, d, nullptr, nullptr, withRidges ? &ridges : nullptr, FALSE);
  }

  // Drops any ridges and builds them again from the facets.
  void RebuildRidges() {
    DropRidges();
    for (CFacet* f : facets) ridges.LinkFacet(f);
  }
  void DropRidges() {
    vertices.ClearRidgeLists();
    facets.ClearRidgeSlots();
    ridges.DeleteAll();
  }

  // Every fault of the adjacency; empty when consistent.
  std::vector<std::string> Check(bool withRidges, MeshCheckOptions options = {}) const {
    return CheckMesh(vertices, facets, withRidges ? &ridges : nullptr, options);
  }
  // The same, with the ridges checked whenever there are any.
  std::vector<std::string> CheckAll(bool ridgesComplete = false) const {
    MeshCheckOptions o;
    o.ridgesComplete = ridgesComplete;
    return Check(!ridges.IsEmpty(), o);
  }

  int CountFacets(int corners) const {
    return static_cast<int>(std::count_if(facets.begin(), facets.end(), [&](CFacet* f) { return f->count == corners; }));
  }

  double Area() const {
    double a = 0;
    for (CFacet* f : facets) {
      // The fan from corner 0: the area of the c0-c2 split of a quad.
      TVECTORD p0 = D(f->v[0]);
      for (int i = 1; i + 1 < f->count; ++i) a += (D(f->v[i]) - p0).Cross(D(f->v[i + 1]) - p0).Length() / 2;
    }
    return a;
  }

  // Directed sides that occur more than once: two facets on one ridge that
  // run along it the same way disagree in orientation (what admesh calls
  // backwards edges).
  size_t CountBackwardsEdges() const {
    std::map<std::pair<const CVertex*, const CVertex*>, int> seen;
    size_t n = 0;
    for (CFacet* f : facets)
      for (int i = 0; i < f->count; ++i)
        if (++seen[{f->v[i], f->v[(i + 1) % f->count]}] == 2) ++n;
    return n;
  }

  // Each side (either direction) with the number of facets using it.
  std::map<std::pair<const CVertex*, const CVertex*>, int> SideUses() const {
    std::map<std::pair<const CVertex*, const CVertex*>, int> uses;
    for (CFacet* f : facets)
      for (int i = 0; i < f->count; ++i) {
        const CVertex* a = f->v[i];
        const CVertex* b = f->v[(i + 1) % f->count];
        ++uses[{std::min(a, b), std::max(a, b)}];
      }
    return uses;
  }

  std::set<const CVertex*> BoundaryVertices() const {
    std::set<const CVertex*> out;
    for (auto& [side, n] : SideUses())
      if (n == 1) out.insert({side.first, side.second});
    return out;
  }

  // Loops of boundary sides (sides used by one facet), counted by joining
  // their ends.
  size_t CountBoundaryLoops() const {
    std::map<const CVertex*, const CVertex*> parent;
    auto find = [&](const CVertex* x) {
      while (parent[x] != x) x = parent[x] = parent[parent[x]];
      return x;
    };
    for (auto& [side, n] : SideUses()) {
      if (n != 1) continue;
      for (const CVertex* x : {side.first, side.second})
        if (!parent.count(x)) parent[x] = x;
      parent[find(side.first)] = find(side.second);
    }
    std::set<const CVertex*> roots;
    for (auto& [x, p] : parent) roots.insert(find(x));
    return roots.size();
  }

  static TVECTORD D(const CVertex* v) { return {v->x, v->y, v->z}; }
};

#define EXPECT_MESH_OK(mesh, ...)                         \
  do {                                                    \
    auto faults_ = (mesh).CheckAll(__VA_ARGS__);          \
    EXPECT_TRUE(faults_.empty()) << ::testing::PrintToString(faults_); \
  } while (0)

// A 3D object deleted with the holder.
struct ObjectPtr : std::unique_ptr<C3DObject, void (*)(C3DObject*)> {
  explicit ObjectPtr(C3DObject* o) : unique_ptr(o, &C3DObject::Delete) {}
};

inline ObjectPtr NewTestObject(const tagPREFERENCE& prefs = TestPreferences()) {
  return ObjectPtr(C3DObject::Create(prefs));
}

// An object holding the generated mesh `g`.
inline ObjectPtr MakeObject(const GenMesh& g) {
  ObjectPtr o = NewTestObject();
  CVertexPtrArray& v = *o->m_pVertices;
  for (int i = 0; i < g.VertexCount(); ++i) v.AddNewVertex({g.xyz[3 * i], g.xyz[3 * i + 1], g.xyz[3 * i + 2]});
  for (size_t i = 0; i < g.corners.size(); i += 4) {
    CVertex* d = g.corners[i + 3] == GenMesh::kNone ? nullptr : v[int(g.corners[i + 3])];
    o->m_pFacets->AddFacet(v[int(g.corners[i])], v[int(g.corners[i + 1])], v[int(g.corners[i + 2])], d);
  }
  return o;
}

// Two triangles (0,1,2) and (0,2,3) over the unit square moved by dx along
// x, at height z, plus `extra` points without facets.
inline void AddUnitSquare(C3DObject& o, float dx = 0, float z = 0, int extra = 0) {
  CVertex* v[4];
  const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) v[i] = o.m_pVertices->AddNewVertex({dx + xy[i][0], xy[i][1], z});
  o.m_pFacets->AddFacet(v[0], v[1], v[2], nullptr);
  o.m_pFacets->AddFacet(v[0], v[2], v[3], nullptr);
  for (int i = 0; i < extra; ++i) o.m_pVertices->AddNewVertex({5.0f + i, 5, 5});
}

// The object's adjacency faults, its ridges included.
inline std::vector<std::string> CheckObject(const C3DObject& o, MeshCheckOptions options = {}) {
  return CheckMesh(*o.m_pVertices, *o.m_pFacets, o.m_pRidges, options);
}
