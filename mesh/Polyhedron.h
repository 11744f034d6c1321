#pragma once
// A small self-contained polygon body whose every vertex owns a display
// vertex: the grey box around each object and the cut plane's quad.

#include "mesh/Facet.h"
#include "base/Geometry.h"
#include "mesh/Vertex.h"

class CArchive;
class C3DTransform;
class IGLViewDrawEngine2D;

class CPolyhedron {
 public:
  CPolyhedron() = default;
  CPolyhedron(const CPolyhedron&) = delete;
  CPolyhedron& operator=(const CPolyhedron&) = delete;
  virtual ~CPolyhedron() { Clear(); }

  // Deletes the facets, then the display vertices and the vertices.
  void Clear();
  // Fills an empty polyhedron with the axis box from p (minimum corner) to
  // q (maximum corner); sides of zero area are left out.
  void CreateBox(const TVECTOR& p, const TVECTOR& q);
  void TransformVertices(const tagTMATRIX& m);
  void ProjectNormalized(int screen, const C3DTransform& transform);
  void ProjectPixel(int screen, const C3DTransform& transform);
  // The outline of every facet; the caller selects the pen.
  void DrawEdges(IGLViewDrawEngine2D* engine, int screen) const;
  // Appends the points where the facets' sides cross the plane; FALSE when
  // a facet failed (it is reported).
  BOOL IntersectPlane(const TVECTOR& point, const TVECTOR& normal, CVertexPtrArray& out) const;
  void Serialize(CArchive& ar);

  const CVertexPtrArray& GetVertices() const { return m_vertices; }
  const CFacetPtrArray& GetFacets() const { return m_facets; }

 private:
  // A pool vertex at p with a display vertex of its own.
  CVertex* NewDisplayedVertex(const TVECTOR& p);

  CVertexPtrArray m_vertices;
  CFacetPtrArray m_facets;
};
