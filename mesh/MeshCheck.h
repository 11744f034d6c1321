#pragma once
// Consistency checks of a mesh's adjacency, for tests and diagnostics: run
// after any algorithm that rewires vertices, facets or ridges.

#include <string>
#include <vector>

class CVertexPtrArray;
class CFacetPtrArray;
class CRidgePtrArray;

struct MeshCheckOptions {
  // Every facet side must have a ridge, and no two ridges may join the same
  // two vertices (what BuildRidges leaves).
  bool ridgesComplete = false;
  // Facets must not use one vertex twice.
  bool noRepeatedCorners = false;
};

// Every fault found (at most `limit`), in words; empty when the mesh is
// consistent:
// - no NULL and no pointer twice in any array;
// - every facet has 3 or 4 corners of the vertex array, and each corner
//   lists the facet exactly once; every facet a vertex lists is a facet of
//   the array that has the vertex as a corner;
// - with ridges: both ends are vertices of the array and list the ridge;
//   every facet a ridge lists is in the array, has the ridge's ends as one
//   of its sides and holds the ridge in a slot; every ridge in a facet's
//   slots or a vertex's list is in the ridge array and lists that facet or
//   ends at that vertex.
std::vector<std::string> CheckMesh(const CVertexPtrArray& vertices, const CFacetPtrArray& facets,
                                   const CRidgePtrArray* ridges, const MeshCheckOptions& options = {},
                                   size_t limit = 20);

// Sides used by exactly one facet, counted from the facets' corners alone.
size_t CountBoundarySides(const CFacetPtrArray& facets);
// Sides used by three or more facets.
size_t CountNonManifoldSides(const CFacetPtrArray& facets);
