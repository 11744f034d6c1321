/*
 * Builds a NURBS object from one picked patch, tessellates its curves or its surface, and
 * estimates its size, all under the preferences the kit was made with. PrepareFacets builds a grid
 * index over the facets, and ReleaseFacets clears it. CreateFromPatch hands that index to the
 * surface only when it was built for the same facet list; otherwise it passes none.
 */
#include "document/CurvedSurfaceKit.h"

#include <memory>

#include "mesh/NurbsObject.h"

CCurvedSurfaceKit::CCurvedSurfaceKit(const CPatchPtrArray& patches, const tagPREFERENCE& preferences)
    : m_patches(patches), m_preferences(preferences) {}

void CCurvedSurfaceKit::PrepareFacets(const std::vector<CFacet*>& facets) { m_index.Build(facets); }

void CCurvedSurfaceKit::ReleaseFacets() { m_index.Clear(); }

C3DObject* CCurvedSurfaceKit::CreateFromPatch(const std::vector<CFacet*>& facets, int patch, float angle) {
  // An out-of-range patch number gives no object; nothing is created.
  if (patch < 0 || patch >= m_patches.GetSize()) return nullptr;
  // The unique_ptr deletes the surface if building fails; on success release hands ownership to
  // the caller.
  std::unique_ptr<CNurbsObject> surface(CNurbsObject::Create(m_preferences));
  const CFacetGridIndex* index = m_index.IsBuiltFor(facets) ? &m_index : nullptr;
  if (!surface->CreateFromPatch(facets, *m_patches.GetAt(patch), angle, index)) return nullptr;
  return surface.release();
}

BOOL CCurvedSurfaceKit::TessellateCurves(C3DObject* surface, float tolerance) {
  auto* nurbs = dynamic_cast<CNurbsObject*>(surface);
  // dynamic_cast yields null for a null pointer or an object that is not a CNurbsObject, so both
  // give FALSE without tessellating.
  return nurbs != nullptr && nurbs->TessellateCurves(tolerance);
}

BOOL CCurvedSurfaceKit::TessellateSurface(C3DObject* surface, float tolerance, COLORREF faceColor) {
  auto* nurbs = dynamic_cast<CNurbsObject*>(surface);
  return nurbs != nullptr && nurbs->TessellateSurface(tolerance, faceColor);
}

void CCurvedSurfaceKit::EstimateSize(int patch, const float sizing[3], int& controlPoints, int& bytes, int flags) {
  // The outputs are zeroed first, so an out-of-range patch reports 0 control points and 0 bytes.
  controlPoints = 0;
  bytes = 0;
  if (patch < 0 || patch >= m_patches.GetSize()) return;
  std::unique_ptr<CNurbsObject> surface(CNurbsObject::Create(m_preferences));
  // Of the three sizing values only the third, sizing[2], reaches the estimate.
  surface->EstimateSize(sizing[2], *m_patches.GetAt(patch), controlPoints, bytes, flags);
}
