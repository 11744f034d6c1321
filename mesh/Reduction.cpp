// Polygon reduction: vertices are collapsed into a neighbour, cheapest
// first, where the cost favours short edges on flat surface.
//
// The vertices waiting for a collapse sit in an indexed priority queue
// (their `index` is their slot), so that after a collapse only the
// neighbours are re-costed and moved, in O(log n) each. Equal costs come out
// in a fixed order: a vertex re-costed later goes first, as a vertex that
// moves into a run of equal costs is put at its front.

#include <algorithm>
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


CVertex* OtherEnd(const CRidge* r, const CVertex* u) { return r->start == u ? r->end : r->start; }

// CFacet::HasVertex, inlined: the costing asks it millions of times.
bool Has(const CFacet* f, const CVertex* v) {
  return f->v[0] == v || f->v[1] == v || f->v[2] == v || (f->count == 4 && f->v[3] == v);
}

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

// Finds a vertex's cheapest admissible neighbour. The facets around the
// vertex, their normals and the bend between each pair are gathered once
// per vertex; the scratch is reused, so costing allocates nothing once
// warmed up.
class CCoster {
 public:
  void Update(CVertex* u);

 private:
  struct Candidate {
    float cost;
    CVertex* w;
  };

  float CollapseCost(const CVertex* u, const CVertex* w);
  bool CanCollapse(CVertex* u, CVertex* w);

  std::vector<CFacet*> m_facets;  // around u
  std::vector<TVECTOR> m_normals;
  std::vector<double> m_bend;  // k x k: (1 - n_i . n_j) / 2
  std::vector<int> m_shared;  // the facets around u that have the candidate
  std::vector<Candidate> m_candidates;
  std::vector<CVertex*> m_ringU, m_ringW;
};

// The cost of collapsing u onto its neighbour w: the edge length weighted
// by how much the facets of u bend away from the facets that the collapse
// removes (those that have both u and w). An edge without shared facets
// bends fully (1); a vertex whose facets all share w and are coplanar
// costs nothing.
float CCoster::CollapseCost(const CVertex* u, const CVertex* w) {
  const size_t k = m_facets.size();
  m_shared.clear();
  for (size_t j = 0; j < k; ++j)
    if (Has(m_facets[j], w)) m_shared.push_back(static_cast<int>(j));
  double curvature = 0;
  if (m_shared.empty()) {
    curvature = k > 0 ? 1 : 0;
  } else {
    for (size_t j = 0; j < k; ++j) {
      const double* row = &m_bend[j * k];
      double m = 1;
      for (int s : m_shared) m = std::min(m, row[s]);
      curvature = std::max(curvature, m);
    }
  }
  const TVECTOR d = u->GetPosition() - w->GetPosition();
  return static_cast<float>(static_cast<double>(d.Length()) * curvature);
}

// Whether u may move onto w without damaging the surface:
// - every vertex next to both must be the third corner of a facet that has
//   both (otherwise the collapse would fold two sheets together), and
// - no facet of u that survives may turn over, stand on its edge or vanish.
bool CCoster::CanCollapse(CVertex* u, CVertex* w) {
  m_ringW.clear();
  for (int i = 0, n = w->GetRidgeCount(); i < n; ++i) m_ringW.push_back(OtherEnd(w->GetRidge(i), w));
  for (CVertex* x : m_ringU) {
    if (x == w || std::find(m_ringW.begin(), m_ringW.end(), x) == m_ringW.end()) continue;
    bool opposite = false;
    for (CFacet* f : m_facets) {
      if (Has(f, w) && Has(f, x)) {
        opposite = true;
        break;
      }
    }
    if (!opposite) return false;
  }
  const TVECTOR to = w->GetPosition();
  for (size_t j = 0; j < m_facets.size(); ++j) {
    CFacet* f = m_facets[j];
    if (Has(f, w) || m_normals[j].IsZero()) continue;
    if (!KeepsFacing(f, u, to, m_normals[j])) return false;
  }
  return true;
}

// Recomputes collapseTarget and collapseCost. A vertex without ridges is
// loose; a vertex whose every neighbour is inadmissible has no target and
// an infinite cost.
void CCoster::Update(CVertex* u) {
  u->collapseTarget = nullptr;
  const int n = u->GetRidgeCount();
  if (n == 0) {
    u->collapseCost = kLooseVertexCost;
    return;
  }
  u->collapseCost = kNoCost;

  m_facets.assign(u->facets.begin(), u->facets.end());
  const size_t k = m_facets.size();
  m_normals.resize(k);
  m_bend.resize(k * k);
  for (size_t j = 0; j < k; ++j) m_normals[j] = m_facets[j]->GetNormal();
  for (size_t i = 0; i < k; ++i) {
    m_bend[i * k + i] = (1.0 - static_cast<double>(m_normals[i].Dot(m_normals[i]))) / 2.0;
    for (size_t j = i + 1; j < k; ++j)
      m_bend[i * k + j] = m_bend[j * k + i] = (1.0 - static_cast<double>(m_normals[i].Dot(m_normals[j]))) / 2.0;
  }

  m_ringU.clear();
  m_candidates.clear();
  for (int i = 0; i < n; ++i) {
    CVertex* w = OtherEnd(u->GetRidge(i), u);
    if (w == u) continue;  // a ridge from u to itself
    m_ringU.push_back(w);
    m_candidates.push_back({CollapseCost(u, w), w});
  }
  // The cheapest admissible candidate; the first in ridge order of equal
  // costs wins. Most vertices pass at the first try.
  while (!m_candidates.empty()) {
    auto best = m_candidates.begin();
    for (auto c = best + 1; c != m_candidates.end(); ++c)
      if (c->cost < best->cost) best = c;
    if (CanCollapse(u, best->w)) {
      u->collapseCost = best->cost;
      u->collapseTarget = best->w;
      return;
    }
    m_candidates.erase(best);
  }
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
  explicit CReduction(CVertexPtrArray& vertices) : m_vertices(vertices), m_queue(vertices.GetSize()) {}

  void Cost(CVertex* v) { m_coster.Update(v); }

  // Queues every reducible vertex; a vertex's index becomes its id in the
  // queue (its position in the array).
  void Start() {
    std::vector<CCostQueue::Entry> entries;
    entries.reserve(static_cast<size_t>(m_vertices.GetSize()));
    for (int i = 0; i < m_vertices.GetSize(); ++i) {
      CVertex* v = m_vertices[i];
      v->index = i;
      if (IsReducible(v)) entries.push_back({v->collapseCost, i, i});
    }
    m_queue.Build(std::move(entries));
  }

  bool IsEmpty() const { return m_queue.IsEmpty(); }

  // Collapses the cheapest reducible vertex; returns the facets removed.
  int CollapseNext() { return CollapseVertex(m_vertices[m_queue.Pop()]); }

 private:
  int CollapseVertex(CVertex* u);
  void RemoveSharedFacets(CVertex* u, CVertex* v, int& removed);
  void MoveRidges(CVertex* u, CVertex* v);
  void Requeue(CVertex* w) {
    m_coster.Update(w);
    if (IsReducible(w)) {
      m_queue.Set(w->index, w->collapseCost, --m_order);
    } else {
      m_queue.Remove(w->index);
    }
  }

  CVertexPtrArray& m_vertices;
  CCostQueue m_queue;
  CCoster m_coster;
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
    if (Has(f, v)) {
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
    CVertex* w = OtherEnd(u->GetRidge(i), u);
    if (w != u) m_neighbours.Add(w);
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

// Destroys the removed facets and the collapsed vertices. A vertex that
// still has a facet or ridge (a collapse that failed half-way) stays.
void Compact(CVertexPtrArray& vertices, CFacetPtrArray& facets) {
  facets.DeleteMarked();
  vertices.KeepIf([](CVertex* v) {
    if ((v->flags & VF_REMOVED) == 0) return true;
    v->flags &= ~VF_REMOVED;
    if (v->GetFacetCount() > 0 || v->GetRidgeCount() > 0) return true;
    CVertex::Delete(v);
    return false;
  });
  vertices.Renumber();
}

}  // namespace

BOOL CollapseToTarget(CVertexPtrArray& vertices, CFacetPtrArray& facets, int target, CProgress& progress) {
  const int nv = vertices.GetSize();
  CReduction reduction(vertices);
  for (int i = 0; i < nv; ++i) {
    // A cancel here leaves the mesh untouched.
    if (!progress.SetPos(i)) return FALSE;
    CVertex* v = vertices[i];
    v->flags &= ~VF_REMOVED;
    reduction.Cost(v);
  }
  for (CFacet* f : facets) f->flags &= ~FF_MARKED;
  reduction.Start();
  BOOL result = TRUE;
  int removed = 0;
  const int start = facets.GetSize();
  try {
    // Ends at the target, or earlier when no vertex can be collapsed any more.
    while (start - removed > target && !reduction.IsEmpty()) {
      if (!progress.SetPos(nv + removed)) {
        result = FALSE;
        break;
      }
      removed += reduction.CollapseNext();
    }
  } catch (...) {
    Compact(vertices, facets);
    throw;
  }
  Compact(vertices, facets);
  return result;
}
