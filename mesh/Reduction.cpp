// Polygon reduction: vertices are collapsed into a neighbour, cheapest
// first, where the cost favours short edges on flat surface.
//
// The vertices waiting for a collapse sit in an indexed priority queue
// (their `index` is their slot), so that after a collapse only the
// neighbours are re-costed and moved, in O(log n) each. Equal costs come out
// in a fixed order: a vertex re-costed later goes first, as a vertex that
// moves into a run of equal costs is put at its front.

#include <cmath>
#include <limits>
#include <vector>

#include "document/Progress.h"
#include "mesh/AlgoHelpers.h"
#include "mesh/CostQueue.h"
#include "mesh/Facet.h"
#include "mesh/MeshAlgorithms.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"

namespace {

constexpr float kNoCost = std::numeric_limits<float>::infinity();
// A vertex without ridges has no neighbour to go to; it is simply dropped,
// before any real collapse.
constexpr float kLooseVertexCost = 0.01f;

using CostQueue = TCostQueue<CVertex>;

CVertex* OtherEnd(const CRidge* r, const CVertex* u) { return r->start == u ? r->end : r->start; }

// Small fixed buffers for the facets around one vertex; a vertex with more
// facets than this falls back to the heap.
template <class T>
class TSmallList {
 public:
  void Clear() { m_size = 0; }
  void Add(T p) {
    if (m_size < kInline) {
      m_inline[m_size] = p;
    } else {
      if (m_size == kInline) m_more.assign(m_inline, m_inline + kInline);
      m_more.push_back(p);
    }
    ++m_size;
  }
  int GetSize() const { return m_size; }
  T operator[](int i) const { return m_size <= kInline ? m_inline[i] : m_more[static_cast<size_t>(i)]; }

 private:
  static constexpr int kInline = 16;
  T m_inline[kInline];
  std::vector<T> m_more;
  int m_size = 0;
};

// The cost of collapsing u onto its neighbour v: the edge length weighted
// by how much the facets of u bend away from the facets that the collapse
// removes (those that have both u and v).
float CollapseCost(CVertex* u, CVertex* v) {
  CFacet* shared[16];
  int nShared = 0;
  for (CFacet* f : u->facets)
    if (f->HasVertex(v) && nShared < 16) shared[nShared++] = f;

  double curvature = 0;
  for (CFacet* f : u->facets) {
    const TVECTOR nf = f->GetNormal();
    double m = 1;
    for (int s = 0; s < nShared; ++s) {
      const TVECTOR ns = shared[s]->GetNormal();
      m = std::min(m, (1.0 - static_cast<double>(nf.Dot(ns))) / 2.0);
    }
    curvature = std::max(curvature, m);
  }
  const TVECTOR d = u->GetPosition() - v->GetPosition();
  return static_cast<float>(static_cast<double>(d.Length()) * curvature);
}

// Whether u may move onto v without damaging the surface:
// - every vertex next to both must be the third corner of a facet that has
//   both (otherwise the collapse would fold two sheets together), and
// - no facet of u that survives the collapse may turn over, stand on its
//   edge or vanish.
bool CanCollapse(CVertex* u, CVertex* v) {
  for (int i = 0, n = u->GetRidgeCount(); i < n; ++i) {
    CVertex* w = OtherEnd(u->GetRidge(i), u);
    if (w == v || w == u || v->FindRidge(w) == nullptr) continue;
    bool opposite = false;
    for (CFacet* f : u->facets) {
      if (f->HasVertex(v) && f->HasVertex(w)) {
        opposite = true;
        break;
      }
    }
    if (!opposite) return false;
  }
  return KeepsFacetsFacing(u, v->GetPosition(), v);
}

// Recomputes the vertex's cheapest admissible neighbour and its cost.
void UpdateCollapseCost(CVertex* u) {
  const int n = u->GetRidgeCount();
  if (n == 0) {
    u->collapseCost = kLooseVertexCost;
    u->collapseTarget = nullptr;
    return;
  }
  float cost = kNoCost;
  CVertex* target = nullptr;
  for (int i = 0; i < n; ++i) {
    CVertex* w = u->GetRidgeOtherEnd(i);
    if (w == nullptr) continue;
    const float c = CollapseCost(u, w);
    // The first of equal costs wins.
    if (c < cost && CanCollapse(u, w)) {
      cost = c;
      target = w;
    }
  }
  u->collapseCost = cost;
  u->collapseTarget = target;
}

// A vertex may be collapsed when it is loose, or when it has a target and
// either lies inside the surface or slides along its own boundary.
bool IsReducible(const CVertex* u) {
  const int n = u->GetRidgeCount();
  if (n == 0) return true;
  if (u->collapseTarget == nullptr) return false;
  bool onBoundary = false;
  for (int i = 0; i < n; ++i) {
    const CRidge* r = u->GetRidge(i);
    if (r->GetFacetCount() >= 2) continue;
    if (r->HasEnd(u->collapseTarget)) return true;
    onBoundary = true;
  }
  return !onBoundary;
}

class CReduction {
 public:
  void Start(CVertexPtrArray& vertices) {
    std::vector<CostQueue::Entry> entries;
    entries.reserve(static_cast<size_t>(vertices.GetSize()));
    for (int i = 0; i < vertices.GetSize(); ++i) {
      CVertex* v = vertices[i];
      v->index = -1;
      if (IsReducible(v)) entries.push_back({v->collapseCost, i, v});
    }
    m_queue.Build(std::move(entries));
  }

  bool IsEmpty() const { return m_queue.IsEmpty(); }

  // Collapses the cheapest reducible vertex; returns the facets removed.
  int CollapseNext() { return CollapseVertex(m_queue.Pop()); }

 private:
  int CollapseVertex(CVertex* u);
  void RemoveSharedFacets(CVertex* u, CVertex* v, int& removed);
  void MoveRidges(CVertex* u, CVertex* v);
  void Requeue(CVertex* w) {
    UpdateCollapseCost(w);
    if (IsReducible(w)) {
      m_queue.Set(w, w->collapseCost, --m_order);
    } else {
      m_queue.Remove(w);
    }
  }

  CostQueue m_queue;
  int32_t m_order = 0;  // re-costed vertices get ever smaller order numbers
  TSmallList<CFacet*> m_facetScratch;
  TSmallList<CRidge*> m_ridgeScratch;
  TSmallList<CVertex*> m_neighbours;
};

void CReduction::RemoveSharedFacets(CVertex* u, CVertex* v, int& removed) {
  m_facetScratch.Clear();
  for (CFacet* f : u->facets) m_facetScratch.Add(f);
  for (int i = 0; i < m_facetScratch.GetSize(); ++i) {
    CFacet* f = m_facetScratch[i];
    if (f->HasVertex(v)) {
      f->Unlink();
      f->SetVertices(nullptr, nullptr, nullptr, nullptr);
      f->flags |= FF_MARKED;
      ++removed;
    } else {
      f->ReplaceVertex(u, v);
    }
  }
}

// u's ridges now end at v; one that duplicates a ridge of v hands its
// facets over and is dropped.
void CReduction::MoveRidges(CVertex* u, CVertex* v) {
  m_ridgeScratch.Clear();
  for (int i = 0, n = u->GetRidgeCount(); i < n; ++i) m_ridgeScratch.Add(u->GetRidge(i));
  u->RemoveRidge(nullptr);
  for (int i = 0; i < m_ridgeScratch.GetSize(); ++i) {
    CRidge* r = m_ridgeScratch[i];
    if (r->start == u) {
      r->start = v;
    } else {
      r->end = v;
    }
    CRidge* twin = v->FindRidge(OtherEnd(r, v));
    if (twin == nullptr) {
      v->AddRidge(r);
      continue;
    }
    for (CFacet* f : r->facets) {
      twin->AddFacet(f);
      f->ReplaceRidge(r, twin);
    }
    r->RemoveFacet(nullptr);
    r->Detach();
    r->mark = 1;
  }
}

int CReduction::CollapseVertex(CVertex* u) {
  CVertex* v = u->collapseTarget;
  u->flags |= VF_REMOVED;
  if (v == nullptr) return 0;  // a loose vertex

  m_neighbours.Clear();
  for (int i = 0, n = u->GetRidgeCount(); i < n; ++i) {
    CVertex* w = u->GetRidgeOtherEnd(i);
    if (w != nullptr) m_neighbours.Add(w);
  }
  if (CRidge* uv = u->FindRidge(v)) {
    uv->mark = 1;
    uv->Detach();
  }
  int removed = 0;
  RemoveSharedFacets(u, v, removed);
  MoveRidges(u, v);
  for (int i = 0; i < m_neighbours.GetSize(); ++i) {
    CVertex* w = m_neighbours[i];
    if ((w->flags & VF_REMOVED) == 0) Requeue(w);
  }
  return removed;
}

}  // namespace

BOOL CollapseToTarget(CVertexPtrArray& vertices, CFacetPtrArray& facets, int target, CProgress& progress) {
  const int nv = vertices.GetSize();
  for (int i = 0; i < nv; ++i) {
    // A cancel here leaves the mesh untouched.
    if (!progress.SetPos(i)) return FALSE;
    CVertex* v = vertices[i];
    v->flags &= ~VF_REMOVED;
    UpdateCollapseCost(v);
  }
  for (CFacet* f : facets) f->flags &= ~FF_MARKED;

  CReduction reduction;
  reduction.Start(vertices);
  BOOL result = TRUE;
  int removed = 0;
  const int start = facets.GetSize();
  // Ends at the target, or earlier when no vertex can be collapsed any more.
  while (start - removed > target && !reduction.IsEmpty()) {
    if (!progress.SetPos(nv + removed)) {
      result = FALSE;
      break;
    }
    removed += reduction.CollapseNext();
  }

  facets.DeleteMarked();
  vertices.KeepIf([](CVertex* v) {
    if ((v->flags & VF_REMOVED) == 0) return true;
    CVertex::Delete(v);
    return false;
  });
  vertices.Renumber();
  return result;
}
