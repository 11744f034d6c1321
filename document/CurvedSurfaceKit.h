#pragma once
// The curved-surface operations the object manager runs for a list of
// picked patches: one curved-surface object per patch, its tessellations
// and the size estimate of the curved-surface dialog.

#include <vector>

#include "document/ObjManager.h"
#include "mesh/FacetGridIndex.h"
#include "mesh/Patch.h"

struct tagPREFERENCE;

class CCurvedSurfaceKit : public ICurvedSurfaceKit {
 public:
  // The patches and preferences are the caller's and outlive the kit.
  CCurvedSurfaceKit(const CPatchPtrArray& patches, const tagPREFERENCE& preferences);

  int GetPatchCount() const override { return m_patches.GetSize(); }
  // Indexes the facets once for every patch of the build.
  void PrepareFacets(const std::vector<CFacet*>& facets) override;
  void ReleaseFacets() override;
  C3DObject* CreateFromPatch(const std::vector<CFacet*>& facets, int patch, float angle) override;
  BOOL TessellateCurves(C3DObject* surface, float tolerance) override;
  BOOL TessellateSurface(C3DObject* surface, float tolerance, COLORREF faceColor) override;
  void EstimateSize(int patch, const float sizing[3], int& controlPoints, int& bytes, int flags) override;

 private:
  const CPatchPtrArray& m_patches;
  const tagPREFERENCE& m_preferences;
  CFacetGridIndex m_index;
};
