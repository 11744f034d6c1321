#pragma once
// The mesh algorithms over an object's vertex, facet and ridge arrays. The
// 3D object's drivers (SplitQuads, PropagateOrientation, ExtractPartingLine,
// ReducePolygons, Smooth) build and drop the ridges around these and report
// errors; the functions here do the work and can be run on any arrays.

#include "platform/Types.h"

class CFacet;
class CFacetPtrArray;
class CProgress;
class CRidgePtrArray;
class CVertexPtrArray;

// Makes the facets reachable from `seed` across ridges with exactly two
// facets agree with the seed's turning sense. The ridges must be current.
void PropagateOrientation(CFacetPtrArray& facets, CFacet* seed);

// Removes every facet with a corner at the lowest z of the mesh (within the
// tolerance) and the vertices that lost their last facet with them. Any
// ridges must be dropped by the caller afterwards. FALSE when the mesh has
// no facet (nothing is changed then).
BOOL ExtractPartingLine(CVertexPtrArray& vertices, CFacetPtrArray& facets);

// Collapses vertices, cheapest first, until at most `target` facets are
// left or no vertex can be collapsed any more; then destroys the collapsed
// vertices and the removed facets. Quads are split first. Ridges are not
// needed: any the mesh has are deleted first. The progress counts one per vertex costed, then one per facet
// removed. FALSE when the user cancelled: during the costing nothing but
// the quad split has changed; later the collapses made so far are kept.
BOOL CollapseToTarget(CVertexPtrArray& vertices, CFacetPtrArray& facets, CRidgePtrArray& ridges, int target,
                      CProgress& progress);

// One step of quad subdivision (face, edge and vertex points) over the
// whole mesh or, with selectedOnly, over its selected facets. The ridges
// must be current and are left with their facets but without meaning (the
// caller deletes them). FALSE when the user cancelled.
BOOL SmoothMesh(CVertexPtrArray& vertices, CFacetPtrArray& facets, CRidgePtrArray& ridges, BOOL selectedOnly,
                CProgress& progress);

// Before smoothing: cuts the corner triangles off boundary quads and fairs
// one boundary loop (see SmoothMesh). The ridges must be current and stay
// current.
void PrepareSmoothBoundary(CVertexPtrArray& vertices, CFacetPtrArray& facets, CRidgePtrArray& ridges,
                           BOOL selectedOnly);
