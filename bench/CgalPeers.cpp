/*
 * Wraps a CGAL surface mesh behind an opaque type so the benchmarks can build it from a generated
 * mesh, collapse edges or subdivide it in place, count its faces and read it back as triangles.
 * Each function after MakeCgalMesh works on the mesh it returns.
 */
#include "bench/CgalPeers.h"

#include <CGAL/Simple_cartesian.h>
#include <CGAL/Subdivision_method_3/subdivision_methods_3.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Count_ratio_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>

#include <vector>

using Kernel = CGAL::Simple_cartesian<double>;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

struct CgalMesh {
  Mesh mesh;
};

void CgalMeshDeleter::operator()(CgalMesh* m) const { delete m; }

CgalMeshPtr MakeCgalMesh(const GenMesh& g) {
  CgalMeshPtr m(new CgalMesh);
  std::vector<Mesh::Vertex_index> v;
  v.reserve(static_cast<size_t>(g.VertexCount()));
  for (int i = 0; i < g.VertexCount(); ++i) v.push_back(m->mesh.add_vertex({g.xyz[3 * i], g.xyz[3 * i + 1], g.xyz[3 * i + 2]}));
  // Each face takes four corner slots; kNone in the fourth marks a triangle.
  for (size_t i = 0; i < g.corners.size(); i += 4) {
    if (g.corners[i + 3] == GenMesh::kNone) {
      m->mesh.add_face(v[g.corners[i]], v[g.corners[i + 1]], v[g.corners[i + 2]]);
    } else {
      m->mesh.add_face(v[g.corners[i]], v[g.corners[i + 1]], v[g.corners[i + 2]], v[g.corners[i + 3]]);
    }
  }
  return m;
}

void CgalCollapseEdges(CgalMesh& m, double ratio) {
  namespace SMS = CGAL::Surface_mesh_simplification;
  SMS::Count_ratio_stop_predicate<Mesh> stop(ratio);
  SMS::edge_collapse(m.mesh, stop);
  // Compacts away collapsed elements so vertex indices run densely from zero, which the index
  // table in CgalTriangles relies on.
  m.mesh.collect_garbage();
}

void CgalCatmullClark(CgalMesh& m) {
  CGAL::Subdivision_method_3::CatmullClark_subdivision(m.mesh, CGAL::parameters::number_of_iterations(1));
}

int CgalFaceCount(const CgalMesh& m) { return static_cast<int>(m.mesh.number_of_faces()); }

TriMesh CgalTriangles(const CgalMesh& m) {
  TriMesh t;
  std::vector<uint32_t> index(m.mesh.num_vertices(), 0);
  uint32_t n = 0;
  for (Mesh::Vertex_index v : m.mesh.vertices()) {
    const Kernel::Point_3& p = m.mesh.point(v);
    t.xyz.insert(t.xyz.end(), {float(p.x()), float(p.y()), float(p.z())});
    // Output numbers follow iteration order, not the mesh's own indices.
    index[v.idx()] = n++;
  }
  for (Mesh::Face_index f : m.mesh.faces()) {
    std::vector<uint32_t> c;
    for (Mesh::Vertex_index v : CGAL::vertices_around_face(m.mesh.halfedge(f), m.mesh)) c.push_back(index[v.idx()]);
    // Fans from the first corner: quad a,b,c,d gives (a,b,c) and (a,c,d).
    for (size_t k = 1; k + 1 < c.size(); ++k) t.tri.insert(t.tri.end(), {c[0], c[k], c[k + 1]});
  }
  return t;
}
