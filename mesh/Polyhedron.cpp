/*
 * Keeps a small polygon body in which every vertex gets its own display vertex as it is created or
 * loaded. CreateBox builds eight corners and up to six quads over them. TransformVertices,
 * ProjectNormalized and ProjectPixel pass each call on to every vertex, and DrawEdges reads each
 * vertex's pixel for the given screen. Serialize writes the vertices, then each one's position,
 * then the facets, and reads them back in the same order.
 */
#include "mesh/Polyhedron.h"

#include <memory>

#include "glview/DrawEngine.h"
#include "glview/ViewVertex.h"
#include "platform/Archive.h"

void CPolyhedron::Clear() {
  m_facets.DeleteAll();
  for (CVertex* v : m_vertices) {
    v->ReleaseRenderVertex();
    CVertex::Delete(v);
  }
  m_vertices.RemoveAll();
}

CVertex* CPolyhedron::NewDisplayedVertex(const TVECTOR& p) {
  CVertex* v = m_vertices.AddNewVertex(p);
  // The raw pointer is handed to the vertex; Clear frees it through ReleaseRenderVertex before
  // deleting the vertex.
  v->renderVertex = Allocate<CGLViewVertex>().release();
  v->renderVertex->SetPosition(p, v);
  return v;
}

void CPolyhedron::CreateBox(const TVECTOR& p, const TVECTOR& q) {
  // Each row is one side of the box, as indices into corners: 0-3 lie on the q.z face and 4-7 on
  // the p.z face.
  static const int kQuads[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {6, 7, 3, 2}, {5, 1, 0, 4}, {5, 6, 2, 1}, {4, 0, 3, 7}};
  try {
    const TVECTOR corners[8] = {{p.x, p.y, q.z}, {q.x, p.y, q.z}, {q.x, q.y, q.z}, {p.x, q.y, q.z},
                                {p.x, p.y, p.z}, {q.x, p.y, p.z}, {q.x, q.y, p.z}, {p.x, q.y, p.z}};
    for (const TVECTOR& c : corners) NewDisplayedVertex(c);
    for (const auto& quad : kQuads) {
      try {
        m_facets.AddFacet(m_vertices[quad[0]], m_vertices[quad[1]], m_vertices[quad[2]], m_vertices[quad[3]]);
      } catch (const CFacetCreationException&) {
        // A side of zero area: the box is flat in one axis.
      }
    }
  } catch (...) {
    // A failed vertex or facet allocation leaves the polyhedron empty rather than half built, and
    // the error goes on to the caller.
    Clear();
    throw;
  }
}

void CPolyhedron::TransformVertices(const tagTMATRIX& m) {
  for (CVertex* v : m_vertices) v->TransformRenderVertex(m);
}

void CPolyhedron::ProjectNormalized(int screen, const C3DTransform& transform) {
  for (CVertex* v : m_vertices) v->ProjectNormalized(screen, transform);
}

void CPolyhedron::ProjectPixel(int screen, const C3DTransform& transform) {
  for (CVertex* v : m_vertices) v->ProjectPixel(screen, transform);
}

void CPolyhedron::DrawEdges(IGLViewDrawEngine2D* engine, int screen) const {
  for (const CFacet* f : m_facets) {
    for (int j = 0; j < f->count; ++j) {
      // The (j + 1) % count step closes the outline: on a quad, j = 3 draws back to corner 0.
      engine->DrawLineBetween(*f->v[j]->GetPixel(screen), *f->v[(j + 1) % f->count]->GetPixel(screen));
    }
  }
}

BOOL CPolyhedron::IntersectPlane(const TVECTOR& point, const TVECTOR& normal, CVertexPtrArray& out) const {
  BOOL all = TRUE;
  for (const CFacet* f : m_facets) {
    try {
      f->IntersectPlane(point, normal, out);
    } catch (const CException& e) {
      e.ReportError();
      // The loop goes on, so later facets still add their crossings; out may then hold only part
      // of them.
      all = FALSE;
    }
  }
  return all;
}

void CPolyhedron::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    m_vertices.Renumber();
    m_vertices.Serialize(ar);
    for (const CVertex* v : m_vertices) {
      // The display vertex's position is used when there is one, falling back to the vertex's own.
      const TVECTOR* at = v->renderVertex != nullptr ? v->renderVertex->GetPosition() : nullptr;
      const TVECTOR p = at != nullptr ? *at : v->GetPosition();
      ar << p.x << p.y << p.z;
    }
    m_facets.Serialize(ar, m_vertices);
    return;
  }
  // Loading replaces any current content; each vertex read gets a fresh display vertex at its
  // stored position.
  Clear();
  m_vertices.Serialize(ar);
  for (CVertex* v : m_vertices) {
    TVECTOR p;
    ar >> p.x >> p.y >> p.z;
    v->renderVertex = Allocate<CGLViewVertex>().release();
    v->renderVertex->SetPosition(p, v);
  }
  m_facets.Serialize(ar, m_vertices);
}
