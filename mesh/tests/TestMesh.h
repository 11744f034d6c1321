#pragma once
// A mesh of the three entity arrays for the algorithm tests, filled from a
// generated indexed mesh, with the measurements the tests compare.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mesh/Facet.h"
#include "mesh/MeshCheck.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"
#include "mesh/tests/MeshGen.h"

struct TestMesh {
  CVertexPtrArray vertices;
  CFacetPtrArray facets;
  CRidgePtrArray ridges;

  TestMesh() = default;
  explicit TestMesh(const GenMesh& g, bool withRidges = true) { Load(g, withRidges); }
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

  std::vector<std::string> Check(bool ridgesComplete = false) const {
    MeshCheckOptions o;
    o.ridgesComplete = ridgesComplete;
    return CheckMesh(vertices, facets, ridges.IsEmpty() ? nullptr : &ridges, o);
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
    auto faults_ = (mesh).Check(__VA_ARGS__);             \
    EXPECT_TRUE(faults_.empty()) << ::testing::PrintToString(faults_); \
  } while (0)
