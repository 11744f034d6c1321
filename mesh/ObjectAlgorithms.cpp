// The 3D object's drivers of the mesh algorithms: they build and drop the
// ridges around the work, run the progress and report errors.

#include <algorithm>
#include <cstdint>

#include "base/Progress.h"
#include "mesh/3DObject.h"
#include "mesh/MeshAlgorithms.h"
#include "platform/StringTable.h"

namespace {

void BeginProgress(CProgress& progress, int total) {
  progress.Begin(LoadString(IDS_PLEASE_WAIT), 0, std::min(total, 100), 1, total, TRUE);
}

}  // namespace

int C3DObject::SplitQuads(BOOL nonPlanarOnly) {
  if (m_pFacets == nullptr) return 0;
  // Ridges the object holds must stay true to the facets.
  CRidgePtrArray* ridges = m_pRidges != nullptr && !m_pRidges->IsEmpty() ? m_pRidges : nullptr;
  return m_pFacets->SplitQuads(nonPlanarOnly, ridges);
}

void C3DObject::PropagateOrientation(CFacet* seed) {
  if (seed == nullptr || m_pFacets == nullptr) return;
  // Ridges left from before an edit may be stale; the walk needs true ones.
  BuildRidges(nullptr);
  ::PropagateOrientation(*m_pFacets, seed);
}

BOOL C3DObject::ExtractPartingLine() {
  if (m_pFacets == nullptr) return FALSE;
  DeleteRidges();
  return ::ExtractPartingLine(*m_pVertices, *m_pFacets);
}

BOOL C3DObject::ReducePolygons(int percent, tagREDUCTION_COUNT* count) {
  const int before = m_pFacets != nullptr ? m_pFacets->GetSize() : 0;
  if (count != nullptr) *count = {before, before};
  if (m_pFacets == nullptr) return TRUE;
  // The target counts the facets as the user sees them, quads as one, the
  // count the dialog offered: the split below must not double it.
  const auto target = static_cast<int>(static_cast<int64_t>(before) * percent / 100);
  if (target == 0) return TRUE;
  // The split of a large scan's quads takes a while: it runs under the
  // progress already (keeping the window alive), the work counted after it.
  CProgress progress;
  BeginProgress(progress, m_pFacets->GetSize() + m_pVertices->GetSize() - target);
  // With ridges the split may take the other diagonal at a boundary
  // corner, so it is made here on the entities. Without, the reduction
  // splits the quads in its own compact copy and makes only the triangles
  // that stay: the whole split never takes memory at once.
  int quads = 0;
  if (m_pRidges != nullptr && !m_pRidges->IsEmpty()) {
    SplitQuads(FALSE);
  } else {
    for (const CFacet* f : *m_pFacets) quads += f->count == 4 ? 1 : 0;
  }
  progress.NextPhase(m_pFacets->GetSize() + quads + m_pVertices->GetSize() - target);
  BOOL ok = FALSE;
  try {
    // The reduction finds its neighbours from the facets and drops any
    // ridges, which would go stale.
    ok = CollapseToTarget(*m_pVertices, *m_pFacets, *m_pRidges, target, progress);
  } catch (const CException& e) {
    progress.End();
    DeleteRidges();
    if (count != nullptr) *count = {target, m_pFacets->GetSize()};
    e.ReportError();
    return FALSE;
  }
  progress.End();
  DeleteRidges();
  if (count != nullptr) *count = {target, m_pFacets->GetSize()};
  return ok;
}

void C3DObject::PrepareSmoothBoundary(BOOL selectedOnly) {
  ::PrepareSmoothBoundary(*m_pVertices, *m_pFacets, *m_pRidges, selectedOnly);
}

BOOL C3DObject::DoSmooth() {
  if (m_pFacets == nullptr) return TRUE;
  const BOOL selectedOnly = HasSelectedArea();
  BuildRidges(nullptr);
  PrepareSmoothBoundary(selectedOnly);
  CProgress progress;
  BeginProgress(progress, m_pFacets->GetSize() + m_pVertices->GetSize());
  const BOOL ok = SmoothMesh(*m_pVertices, *m_pFacets, *m_pRidges, selectedOnly, progress);
  progress.End();
  DeleteRidges();
  return ok;
}

BOOL C3DObject::Smooth() {
  try {
    return DoSmooth();
  } catch (const CException& e) {
    DeleteRidges();
    e.ReportError();
    return FALSE;
  }
}
