#pragma once
// The closed UV sphere the file benchmarks write: rings x segments, facets
// in strip order as CAD programs write them (500 x 1000 gives 999,000
// triangles).

#include <cmath>
#include <vector>

#include "base/Preference.h"
#include "base/testsupport/TestPreferences.h"
#include "document/ObjManager.h"
#include "mesh/3DObject.h"

inline C3DObject* MakeBenchSphere(const tagPREFERENCE& prefs, int rings = 500, int segments = 1000) {
  C3DObject* obj = C3DObject::Create(prefs);
  CVertexPtrArray& v = *obj->m_pVertices;
  CVertex* north = v.AddNewVertex({0, 0, 100});
  std::vector<CVertex*> grid;
  for (int r = 1; r < rings; ++r) {
    const double theta = M_PI * r / rings;
    for (int s = 0; s < segments; ++s) {
      const double phi = 2 * M_PI * s / segments;
      grid.push_back(v.AddNewVertex({static_cast<float>(100 * std::sin(theta) * std::cos(phi)),
                                     static_cast<float>(100 * std::sin(theta) * std::sin(phi)),
                                     static_cast<float>(100 * std::cos(theta))}));
    }
  }
  CVertex* south = v.AddNewVertex({0, 0, -100});
  auto at = [&](int r, int s) -> CVertex* {
    if (r == 0) return north;
    if (r == rings) return south;
    return grid[static_cast<size_t>((r - 1) * segments + s % segments)];
  };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      if (r != rings - 1) obj->m_pFacets->AddFacet(at(r, s), at(r + 1, s), at(r + 1, s + 1), nullptr);
      if (r != 0) obj->m_pFacets->AddFacet(at(r, s), at(r + 1, s + 1), at(r, s + 1), nullptr);
    }
  }
  return obj;
}

// The preferences the benchmarks make their objects with.
inline const tagPREFERENCE& BenchPreferences() {
  static const tagPREFERENCE prefs = TestPreferences();
  return prefs;
}

// A model of one sphere of the default size, made on first use and kept.
inline C3DObjManager& BenchSphereModel() {
  static C3DObjManager* model = [] {
    auto* m = new C3DObjManager;
    m->AddObj(MakeBenchSphere(BenchPreferences()));
    return m;
  }();
  return *model;
}
