#pragma once
// A model with curved surfaces built the way the IGES export builds them:
// a wavy mesh, picked patches, the curved-surface kit.

#include <cmath>
#include <string>
#include <vector>

#include "FileioFixtures.h"
#include "document/CurvedSurfaceKit.h"
#include "mesh/NurbsObject.h"

class CIgesTest : public CFileioTest {
 protected:
  static float WaveZ(float x, float y) { return 2.0f * std::sin(0.3f * x) * std::cos(0.2f * y) + 0.05f * x; }

  // A triangulated wavy sheet over [0, 30] x [0, 20], selected.
  C3DObject* AddWaveSheet(C3DObjManager& model) {
    C3DObject* obj = NewObject(model, "sheet");
    const int nx = 60, ny = 40;
    const float pitch = 0.5f;
    std::vector<CVertex*> v;
    for (int i = 0; i <= ny; ++i)
      for (int j = 0; j <= nx; ++j) {
        const float x = j * pitch, y = i * pitch;
        v.push_back(obj->m_pVertices->AddNewVertex({x, y, WaveZ(x, y)}));
      }
    auto at = [&](int i, int j) { return v[static_cast<size_t>(i * (nx + 1) + j)]; };
    for (int i = 0; i < ny; ++i)
      for (int j = 0; j < nx; ++j) {
        obj->m_pFacets->AddFacet(at(i, j), at(i, j + 1), at(i + 1, j + 1), nullptr);
        obj->m_pFacets->AddFacet(at(i, j), at(i + 1, j + 1), at(i + 1, j), nullptr);
      }
    return obj;
  }

  // A patch with its corners on the sheet, picked in the given order.
  static tagPATCH* SheetPatch(std::vector<std::pair<float, float>> xy, int divisions) {
    TVECTOR c[4];
    for (int i = 0; i < 4; ++i) c[i] = {xy[i].first, xy[i].second, WaveZ(xy[i].first, xy[i].second)};
    return new tagPATCH(tagPATCH::FromPicked(c[0], c[1], c[2], c[3], divisions));
  }

  // Curved surfaces over the sheet for the patches; `flags` as the object
  // manager takes them (2: with the tessellated surface).
  void BuildSurfaces(C3DObjManager& model, const std::vector<tagPATCH*>& patches, int flags = 0) {
    AddWaveSheet(model);
    for (tagPATCH* p : patches) m_patches.Add(p);
    CCurvedSurfaceKit kit(m_patches, m_prefs);
    ASSERT_TRUE(model.CreateCurvedSurfaces(kit, 90.0f, 0.3f, flags));
    ASSERT_EQ(model.GetCurvedSurfaceCount(), static_cast<int>(patches.size()));
  }

  std::vector<CNurbsObject*> Surfaces(C3DObjManager& model) {
    std::vector<CNurbsObject*> out;
    for (C3DObject* o : model.GetCurvedSurfaces()) out.push_back(dynamic_cast<CNurbsObject*>(o));
    return out;
  }

  CPatchPtrArray m_patches;
};
