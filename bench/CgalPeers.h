#pragma once
// CGAL's surface mesh with its edge-collapse simplification and its
// Catmull-Clark subdivision, as peers in the benchmarks (benchmark only).
// Kept in a file of its own so that only one source pays for CGAL's
// headers.

#include <memory>

#include "bench/MeshDistance.h"
#include "mesh/tests/MeshGen.h"

struct CgalMesh;
struct CgalMeshDeleter {
  void operator()(CgalMesh* m) const;
};
using CgalMeshPtr = std::unique_ptr<CgalMesh, CgalMeshDeleter>;

// The mesh with its triangles and quads as they are.
CgalMeshPtr MakeCgalMesh(const GenMesh& g);
// Edge collapse with CGAL's default cost and placement (Lindstrom-Turk)
// until `ratio` of the edges are left.
void CgalCollapseEdges(CgalMesh& m, double ratio);
// One step of Catmull-Clark subdivision.
void CgalCatmullClark(CgalMesh& m);
int CgalFaceCount(const CgalMesh& m);
// The faces as triangles (fans).
TriMesh CgalTriangles(const CgalMesh& m);
