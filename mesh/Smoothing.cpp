// One step of quad subdivision with smoothing: every facet gets a face
// point, every ridge an edge point, every old vertex moves to a weighted
// average of its neighbourhood, and every facet becomes one quad per corner.
//
// The vertex pass works in array order and its result depends on that
// order: moving a vertex makes the face points of its facets stale, and a
// later vertex that needs one recomputes it from the corners as they are
// then. Staleness is kept as FF_MARKED on the facet and the face point is
// recomputed in place, which gives the same numbers as discarding and
// re-creating it without churning through the vertex pool.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Pieces.h"
#include "base/Progress.h"
#include "mesh/AlgoHelpers.h"
#include "mesh/Facet.h"
#include "mesh/MeshAlgorithms.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"

namespace {

void SetCoordinates(CVertex* v, const TVECTOR& p) {
  v->x = p.x;
  v->y = p.y;
  v->z = p.z;
}

// The facet's face point, (re)computed when missing or stale, with the same
// arithmetic as CFacet::UpdateFacePoint.
CVertex* FacePoint(CFacet* f) {
  if (f->facePoint == nullptr) {
    f->UpdateFacePoint();
  } else if ((f->flags & FF_MARKED) != 0) {
    float sx = 0, sy = 0, sz = 0;
    for (int i = 0; i < f->count; ++i) {
      sx += f->v[i]->x;
      sy += f->v[i]->y;
      sz += f->v[i]->z;
    }
    const auto n = static_cast<float>(f->count);
    SetCoordinates(f->facePoint, {sx / n, sy / n, sz / n});
  }
  f->flags &= ~FF_MARKED;
  return f->facePoint;
}

int CountSelectedFacets(const CRidge* r) {
  int n = 0;
  for (const CFacet* f : r->facets) n += f->IsSelected() ? 1 : 0;
  return n;
}

// The midpoint of the ridge. With a selection only ridges of refined facets
// get one, and not the seam between a refined and an unrefined facet.
void UpdateEdgePoint(CRidge* r, BOOL selectedOnly) {
  CVertex::Delete(r->edgePoint);
  r->edgePoint = nullptr;
  if (selectedOnly) {
    const int selected = CountSelectedFacets(r);
    if (selected == 0 || (r->GetFacetCount() == 2 && selected == 1)) return;
  }
  r->edgePoint = CVertex::NewAt((r->start->GetPosition() + r->end->GetPosition()) * 0.5f);
  if (r->start->IsSelected() && r->end->IsSelected()) r->edgePoint->SetSelected(TRUE);
}

// Inside the surface the edge point moves to the average of the two ends
// and the two face points; elsewhere it stays at the midpoint.
void SmoothEdgePoint(CRidge* r, BOOL selectedOnly) {
  CVertex* e = r->edgePoint;
  if (e == nullptr || r->GetFacetCount() != 2) return;
  if (selectedOnly && (!r->start->IsSelected() || !r->end->IsSelected())) return;
  const TVECTOR sum = r->start->GetPosition() + r->end->GetPosition() + FacePoint(r->GetFacet(0))->GetPosition() +
                      FacePoint(r->GetFacet(1))->GetPosition();
  SetCoordinates(e, sum / 4.0f);
}

// The new position of an old vertex; FALSE when it stays where it is.
bool SmoothedPosition(CVertex* p, BOOL selectedOnly, TVECTOR& out) {
  if (selectedOnly && !p->IsSelected()) return false;
  const int k = p->GetFacetCount();
  const int m = p->GetRidgeCount();
  if (m < k || m == 0) return false;
  const TVECTOR pos = p->GetPosition();
  TVECTOR es;
  if (k < m) {
    // On the boundary: only the boundary ridges pull.
    int d = 0;
    for (int i = 0; i < m; ++i) {
      const CRidge* r = p->GetRidge(i);
      if (r->GetFacetCount() != 1) continue;
      if (r->edgePoint == nullptr) return false;
      es += r->edgePoint->GetPosition();
      ++d;
    }
    if (d == 0) return false;
    const float beta = 0.375f / static_cast<float>(d);
    out = es * beta + pos * (1.0f - static_cast<float>(d) * beta);
    return true;
  }
  for (int i = 0; i < m; ++i) {
    const CRidge* r = p->GetRidge(i);
    if (r->edgePoint == nullptr) return false;
    es += r->edgePoint->GetPosition();
  }
  TVECTOR fs;
  for (CFacet* f : p->facets) fs += FacePoint(f)->GetPosition();
  const auto mm = static_cast<float>(m * m);
  out = pos * (static_cast<float>(m - 2) / static_cast<float>(m)) + es / mm + fs / mm;
  return true;
}

class CSmoothStep {
 public:
  CSmoothStep(CVertexPtrArray& vertices, CFacetPtrArray& facets, CRidgePtrArray& ridges, BOOL selectedOnly)
      : m_vertices(vertices), m_facets(facets), m_ridges(ridges), m_selectedOnly(selectedOnly) {}

  BOOL Run(CProgress& progress);

 private:
  // `stop` is asked while the room is faulted in (a progress's Cancel).
  void Reserve(const std::function<bool()>& stop);
  void SmoothVertex(CVertex* p);
  bool IsRefined(const CFacet* f) const { return !m_selectedOnly || f->IsSelected(); }
  void Subdivide(CFacet* f);
  void Relink(int facetCount);
  void MakeFacet(CFacet* from, CVertex* a, CVertex* b, CVertex* c, CVertex* d);
  void TakeNewPoints();
  void ReplaceFacets();
  void Abandon();
  void SyncMovedVertices();

  CVertexPtrArray& m_vertices;
  CFacetPtrArray& m_facets;
  CRidgePtrArray& m_ridges;
  const BOOL m_selectedOnly;
  std::vector<CVertex*> m_moved;
  int m_oldCount = 0;  // the facets before the step; new ones are appended
};

void CSmoothStep::SmoothVertex(CVertex* p) {
  TVECTOR to;
  if (!SmoothedPosition(p, m_selectedOnly, to)) return;
  SetCoordinates(p, to);
  for (CFacet* f : p->facets) f->flags |= FF_MARKED;
  m_moved.push_back(p);
}

void CSmoothStep::MakeFacet(CFacet* from, CVertex* a, CVertex* b, CVertex* c, CVertex* d) {
  CFacet* f = CFacet::New();
  m_facets.Add(f);  // after the old facets; room was reserved
  // A fresh facet on distinct corners: nothing to trim, repeat or drop.
  f->v[0] = a;
  f->v[1] = b;
  f->v[2] = c;
  f->v[3] = d;
  f->count = d != nullptr ? 4 : 3;
  for (int i = 0; i < f->count; ++i) f->v[i]->AddNewFacet(f);
  f->colour = from->colour;
}

// One quad per corner between the face point and the edge points of the
// corner's two sides; a side without an edge point (towards an unrefined
// neighbour) is closed with a triangle.
void CSmoothStep::Subdivide(CFacet* f) {
  if (!IsRefined(f)) return;
  f->AlignRidges();
  const int n = f->count;
  CVertex* e[4] = {};
  for (int i = 0; i < n; ++i) e[i] = f->ridges[i] != nullptr ? f->ridges[i]->edgePoint : nullptr;
  CVertex* fp = FacePoint(f);
  for (int i = 0; i < n; ++i) {
    CVertex* before = e[(i + n - 1) % n];
    CVertex* after = e[i];
    if (before != nullptr && after != nullptr) {
      MakeFacet(f, fp, before, f->v[i], after);
    } else if (before != nullptr) {
      MakeFacet(f, fp, before, f->v[i], nullptr);
    } else if (after != nullptr) {
      MakeFacet(f, fp, f->v[i], after, nullptr);
    }
  }
  for (int i = 0; i < n; ++i)
    if (e[i] == nullptr) MakeFacet(f, fp, f->v[i], f->v[(i + 1) % n], nullptr);
  // The old facet leaves its corners' lists at once (it is deleted at the
  // end): a corner then trades one old facet for one new one and its list
  // neither grows nor moves.
  for (int i = 0; i < n; ++i) f->v[i]->RemoveFacet(f);
}

// After a cancel: the refined facets among the first facetCount rejoin
// their corners' lists.
void CSmoothStep::Relink(int facetCount) {
  for (int i = 0; i < facetCount; ++i) {
    CFacet* f = m_facets[i];
    if (!IsRefined(f)) continue;
    for (int k = 0; k < f->count; ++k) f->v[k]->AddFacet(f);
  }
}

// Edge points and then face points join the vertex array after the old
// vertices; with a selection, points outside it are dropped.
void CSmoothStep::TakeNewPoints() {
  ForEachKeepingAlive(m_ridges, [&](CRidge* r) {
    CVertex* e = r->edgePoint;
    if (e == nullptr) return;
    r->edgePoint = nullptr;
    if (m_selectedOnly && !e->IsSelected()) {
      CVertex::Delete(e);
    } else {
      m_vertices.Add(e);  // room was reserved
    }
  });
  m_facets.TakeFacePoints(m_vertices, m_selectedOnly);
}

// The old facets are the first m_oldCount of the array, the new ones
// follow: the refined old ones go, the rest keep their places.
void CSmoothStep::ReplaceFacets() {
  int i = 0;
  m_facets.KeepIf(KeepingAlive([&](CFacet* f) {
    if (i++ >= m_oldCount || !IsRefined(f)) return true;
    CFacet::Delete(f);
    return false;
  }));
}

// Moved vertices tell their display vertices and drop the caches of the
// facets that stay. Without a selection no old facet stays and the new ones
// have no caches yet, so a vertex without display has nothing to tell.
void CSmoothStep::SyncMovedVertices() {
  ForEachKeepingAlive(m_moved, [&](CVertex* p) {
    if (m_selectedOnly || p->renderVertex != nullptr) p->SetPosition(p->GetPosition());
  });
  m_moved.clear();
}

// After a cancel: the facets made so far go, the face points (some of them
// stale) are dropped, and the mesh is left consistent for the undo.
void CSmoothStep::Abandon() {
  for (int i = m_facets.GetSize(); i-- > m_oldCount;) CFacet::Delete(m_facets[i]);
  m_facets.SetSize(m_oldCount);
  for (CFacet* f : m_facets) {
    f->flags &= ~FF_MARKED;
    CVertex::Delete(f->TakeFacePoint());
  }
  SyncMovedVertices();
}

// Room for everything that will be appended, so that nothing between the
// first new facet and the end can fail half-way. A facet yields one facet
// per corner next to an edge point plus one per side without one.
void CSmoothStep::Reserve(const std::function<bool()>& stop) {
  int64_t facets = 0;
  ForEachKeepingAlive(m_facets, [&](const CFacet* f) {
    if (m_selectedOnly && !f->IsSelected()) return;
    int missing = 0;
    for (int i = 0; i < f->count; ++i) missing += f->ridges[i] == nullptr || f->ridges[i]->edgePoint == nullptr ? 1 : 0;
    facets += f->count + missing;
  });
  m_facets.Reserve(static_cast<int>(m_facets.GetSize() + facets));
  CFacet::Pool().Prepare(static_cast<size_t>(facets), stop);
  m_vertices.Reserve(m_vertices.GetSize() + m_ridges.GetSize() + m_facets.GetSize());
  m_moved.reserve(static_cast<size_t>(m_vertices.GetSize()));
}

BOOL CSmoothStep::Run(CProgress& progress) {
  const int nv = m_vertices.GetSize();
  const int nf = m_facets.GetSize();
  m_oldCount = nf;
  for (CFacet* f : m_facets) f->flags &= ~FF_MARKED;
  // A face point for every facet and, over the whole mesh, an edge point
  // for every ridge: their memory faulted in on the cores first. Until the
  // first new facet a cancel is answered at once: the points made go (the
  // edge points with the ridges).
  const std::function<bool()> stop = [&] { return progress.PollCancelNow() != FALSE; };
  auto cancelled = [&] {
    if (!progress.WasCancelled() && !progress.PollCancel()) return false;
    Abandon();
    return true;
  };
  CVertex::Pool().Prepare(static_cast<size_t>(nf) + (m_selectedOnly ? 0 : static_cast<size_t>(m_ridges.GetSize())),
                          stop);
  if (cancelled()) return FALSE;
  for (CFacet* f : m_facets) {
    f->UpdateFacePoint();
    if (cancelled()) return FALSE;
  }
  for (CRidge* r : m_ridges) {
    UpdateEdgePoint(r, m_selectedOnly);
    if (cancelled()) return FALSE;
  }
  for (CRidge* r : m_ridges) {
    SmoothEdgePoint(r, m_selectedOnly);
    if (cancelled()) return FALSE;
  }
  Reserve(stop);
  if (cancelled()) return FALSE;

  for (int i = 0; i < nv; ++i) {
    if (!progress.SetPos(i)) {
      Abandon();
      return FALSE;
    }
    SmoothVertex(m_vertices[i]);
  }
  for (int i = 0; i < nf; ++i) {
    if (!progress.SetPos(nv + i)) {
      Relink(i);
      Abandon();
      return FALSE;
    }
    Subdivide(m_facets[i]);
  }
  // Facets not refined (outside the selection) keep no scratch mark.
  for (int i = 0; i < nf; ++i) m_facets[i]->flags &= ~FF_MARKED;
  TakeNewPoints();
  ReplaceFacets();
  // The old vertices listed their old and new facets at once for a while;
  // what fits inline again goes back there.
  ForEachKeepingAlive(nv, [&](int i) { m_vertices[i]->facets.ShrinkToFit(); });
  SyncMovedVertices();
  return TRUE;
}

// --- Boundary preparation ------------------------------------------------------

int BoundarySideCount(const CFacet* f) {
  int n = 0;
  for (int i = 0; i < f->count; ++i) n += f->ridges[i] != nullptr && f->ridges[i]->GetFacetCount() == 1 ? 1 : 0;
  return n;
}

bool IsBoundary(const CRidge* r) { return r->GetFacetCount() == 1; }
CVertex* FarEnd(const CRidge* r, const CVertex* from) { return r->start == from ? r->end : r->start; }

// The first boundary ridge at v other than `except`.
CRidge* OtherBoundaryRidge(const CVertex* v, const CRidge* except) {
  for (int i = 0, n = v->GetRidgeCount(); i < n; ++i) {
    CRidge* r = v->GetRidge(i);
    if (r != except && IsBoundary(r)) return r;
  }
  return nullptr;
}

// Splits the quads that have a boundary side and cuts off the triangles
// that then have two boundary sides, so that no corner of the boundary is
// a single facet.
void CutBoundaryCorners(CVertexPtrArray& vertices, CFacetPtrArray& facets, CRidgePtrArray& ridges,
                        BOOL selectedOnly) {
  for (CFacet* f : facets) f->flags &= ~FF_MARKED;
  const int nr = ridges.GetSize();
  int quads = 0;
  for (int i = 0; i < nr; ++i) quads += IsBoundary(ridges[i]) && ridges[i]->GetFacet(0)->count == 4 ? 1 : 0;
  facets.Reserve(facets.GetSize() + quads);
  bool any = false;
  for (int i = 0; i < nr; ++i) {
    CRidge* r = ridges[i];
    if (!IsBoundary(r)) continue;
    CFacet* f = r->GetFacet(0);
    if (f->count != 4 || (selectedOnly && !f->IsSelected())) continue;
    CFacet* half = f->SplitQuad(FALSE, &ridges);
    if (half == nullptr) continue;
    facets.Add(half);
    for (CFacet* t : {f, half}) {
      if (BoundarySideCount(t) < 2) continue;
      t->flags |= FF_MARKED;
      any = true;
    }
  }
  if (!any) return;

  DeleteMarkedFacetsAndOrphans(vertices, facets, &ridges, false);
}

void ProjectOntoLine(CVertex* p, const TVECTOR& a, const TVECTOR& b, BOOL selectedOnly) {
  if (selectedOnly && !p->IsSelected()) return;
  const TVECTORD da(a.x, a.y, a.z);
  const TVECTORD d = TVECTORD(b.x, b.y, b.z) - da;
  const double len2 = d.Dot(d);
  const TVECTORD q = TVECTORD(p->x, p->y, p->z) - da;
  const TVECTORD at = da + d * (q.Dot(d) / len2);
  const TVECTOR to(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z));
  // Straightening a sharp corner of the boundary would fold its facets.
  if (KeepsFacetsFacing(p, to)) p->SetPosition(to);
}

// Walks one boundary loop (the one of the last boundary ridge) and puts
// each pair of neighbouring boundary vertices onto the straight line
// through the vertices beyond them, which takes out the saw teeth that the
// corner cuts leave.
void FairBoundary(CRidgePtrArray& ridges, BOOL selectedOnly) {
  CRidge* cur = nullptr;
  int boundaryCount = 0;
  for (CRidge* r : ridges) {
    if (!IsBoundary(r)) continue;
    r->start->flags &= ~VF_REMOVED;  // VF_REMOVED marks visited vertices here
    r->end->flags &= ~VF_REMOVED;
    cur = r;
    ++boundaryCount;
  }
  if (cur == nullptr) return;
  auto visited = [](const CVertex* v) { return (v->flags & VF_REMOVED) != 0; };
  CVertex* d = cur->start;
  CVertex* c = cur->end;
  // Every step moves on by at least one boundary ridge; the bound only
  // guards against a walk that a tangled boundary could keep going.
  for (int guard = 2 * boundaryCount + 2; guard > 0; --guard) {
    CRidge* atD = OtherBoundaryRidge(d, cur);
    CRidge* atC = OtherBoundaryRidge(c, cur);
    CRidge* next = nullptr;
    CVertex* from = nullptr;
    if (atD != nullptr && atC != nullptr) {
      const TVECTOR w = FarEnd(atD, d)->GetPosition();
      CVertex* bv = FarEnd(atC, c);
      const TVECTOR b = bv->GetPosition();
      if (IsBeyondTol((b - w).Length())) {
        ProjectOntoLine(d, w, b, selectedOnly);
        ProjectOntoLine(c, w, b, selectedOnly);
      }
      d->flags |= VF_REMOVED;
      c->flags |= VF_REMOVED;
      from = bv;
      next = OtherBoundaryRidge(bv, atC);
    } else if (atC != nullptr) {
      from = c;
      next = atC;
    } else if (atD != nullptr) {
      from = d;
      next = atD;
    }
    if (next == nullptr || visited(from)) break;
    cur = next;
    d = from;
    c = FarEnd(next, from);
  }
  for (CRidge* r : ridges) {
    if (!IsBoundary(r)) continue;
    r->start->flags &= ~VF_REMOVED;
    r->end->flags &= ~VF_REMOVED;
  }
}

}  // namespace

void PrepareSmoothBoundary(CVertexPtrArray& vertices, CFacetPtrArray& facets, CRidgePtrArray& ridges,
                           BOOL selectedOnly) {
  CutBoundaryCorners(vertices, facets, ridges, selectedOnly);
  FairBoundary(ridges, selectedOnly);
}

BOOL SmoothMesh(CVertexPtrArray& vertices, CFacetPtrArray& facets, CRidgePtrArray& ridges, BOOL selectedOnly,
                CProgress& progress) {
  CSmoothStep step(vertices, facets, ridges, selectedOnly);
  return step.Run(progress);
}
