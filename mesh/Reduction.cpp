// Polygon reduction: vertices are collapsed into a neighbour, cheapest
// first, where the cost favours short edges on flat surface.
//
// The work runs on a compact copy of the mesh (positions, corner triples,
// normals and per-vertex facet lists indexed by position), because a
// collapse order driven by cost jumps all over the mesh and the entities
// are too large for the caches; the entities are rewired once at the end.
// Ridges are implicit: the neighbours of a vertex are the other corners of
// its facets, and a side used by one facet is a boundary side.
//
// The vertices waiting for a collapse sit in an indexed priority queue, so
// that after a collapse only the neighbours are re-costed and moved, in
// O(log n) each. Equal costs come out in a fixed order: a vertex re-costed
// later goes first, as a vertex that moves into a run of equal costs is put
// at its front.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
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
// A vertex without facets has no neighbour to go to; it is simply dropped,
// before any real collapse.
constexpr float kLooseVertexCost = 0.01f;

using Id = int32_t;

// One neighbour w of the vertex being costed: how many of its facets have
// w, and the first two of them (positions in its facet list).
struct Neighbour {
  Id w;
  int shared;  // facets of u that have w: 1 on a boundary side
  int first, second;
};

class CCompactMesh {
 public:
  std::vector<TVECTOR> pos;
  std::vector<std::vector<Id>> facetsOf;  // per vertex, the live facets
  std::vector<std::array<Id, 3>> tri;
  std::vector<TVECTOR> normal;
  std::vector<uint8_t> dead;
  std::vector<float> cost;
  std::vector<Id> target;  // -1: none
  std::vector<uint8_t> removed;

  void Load(const CVertexPtrArray& vertices, const CFacetPtrArray& facets) {
    const int nv = vertices.GetSize(), nf = facets.GetSize();
    pos.resize(static_cast<size_t>(nv));
    facetsOf.resize(static_cast<size_t>(nv));
    for (int i = 0; i < nv; ++i) {
      pos[i] = vertices[i]->GetPosition();
      vertices[i]->index = i;
    }
    tri.resize(static_cast<size_t>(nf));
    normal.resize(static_cast<size_t>(nf));
    dead.assign(static_cast<size_t>(nf), 0);
    for (int f = 0; f < nf; ++f) {
      const CFacet* e = facets[f];
      for (int k = 0; k < 3; ++k) {
        tri[f][k] = e->v[k]->index;
        facetsOf[static_cast<size_t>(e->v[k]->index)].push_back(f);
      }
      UpdateNormal(f);
    }
    cost.assign(static_cast<size_t>(nv), kNoCost);
    target.assign(static_cast<size_t>(nv), -1);
    removed.assign(static_cast<size_t>(nv), 0);
  }

  void UpdateNormal(Id f) {
    const TVECTOR p[3] = {pos[tri[f][0]], pos[tri[f][1]], pos[tri[f][2]]};
    CalcLoopNormal(normal[f], p, 3);
  }

  bool Has(Id f, Id v) const { return tri[f][0] == v || tri[f][1] == v || tri[f][2] == v; }
};

// The neighbourhood of one vertex u, gathered once per costing: the other
// corners of each of its facets and its ring of neighbours. Everything the
// costing asks about u is answered from here, in small arrays, instead of
// going back to the mesh.
class CVertexRing {
 public:
  struct Corner {
    Id w;
    int facet;  // position in u's facet list
  };

  // The other corners of u's facets, in facet order and corner order; the
  // ring lists them in order of first appearance.
  void Gather(const CCompactMesh& m, Id u) {
    m_u = u;
    m_corners.clear();
    m_ring.clear();
    const std::vector<Id>& fs = m.facetsOf[u];
    for (int j = 0, k = static_cast<int>(fs.size()); j < k; ++j)
      for (Id w : m.tri[fs[j]]) {
        if (w == u) continue;
        m_corners.push_back({w, j});
        Add(w, j);
      }
  }

  Id Centre() const { return m_u; }
  const std::vector<Neighbour>& Ring() const { return m_ring; }
  bool Contains(Id x) const {
    for (const Neighbour& n : m_ring)
      if (n.w == x) return true;
    return false;
  }

  // Calls fn(j) for every facet j (position in u's list) that has n.w, in
  // list order (a facet with a repeated corner may come twice).
  template <class Fn>
  void ForSharedFacets(const Neighbour& n, Fn fn) const {
    if (n.shared <= 2) {
      fn(n.first);
      if (n.shared == 2) fn(n.second);
      return;
    }
    for (const Corner& c : m_corners)
      if (c.w == n.w) fn(c.facet);
  }

 private:
  void Add(Id w, int j) {
    for (Neighbour& n : m_ring)
      if (n.w == w) {
        if (++n.shared == 2) n.second = j;
        return;
      }
    m_ring.push_back({w, 1, j, -1});
  }

  Id m_u = -1;
  std::vector<Corner> m_corners;
  std::vector<Neighbour> m_ring;
};

class CReduction {
 public:
  explicit CReduction(CCompactMesh& m) : m_mesh(m), m_queue(static_cast<int>(m.pos.size())) {}

  void Cost(Id u);
  // The first costing of every vertex, in array order.
  void CostFirst(Id u) {
    Cost(u);
    if (IsReducible(u)) m_first.push_back({m_mesh.cost[u], u, u});
  }
  void Start() { m_queue.Build(std::move(m_first)); }
  bool IsEmpty() const { return m_queue.IsEmpty(); }
  // Collapses the cheapest reducible vertex; returns the facets removed.
  int CollapseNext() { return Collapse(m_queue.Pop()); }

 private:
  bool IsReducible(Id u) const;
  float CollapseCost(const Neighbour& n) const;
  bool CanCollapse(const Neighbour& n);
  bool KeepsFacing(Id f, Id u, const TVECTOR& to) const;
  int Collapse(Id u);
  static void Erase(std::vector<Id>& list, Id f) { list.erase(std::find(list.begin(), list.end(), f)); }

  CCompactMesh& m_mesh;
  CCostQueue m_queue;
  int32_t m_order = 0;  // re-costed vertices get ever smaller order numbers
  // Scratch of one costing, reused so that costing allocates nothing once
  // warmed up.
  CVertexRing m_ringU;  // the vertex being costed
  std::vector<double> m_bend;  // k x k over u's facets: (1 - n_i . n_j) / 2
  std::vector<uint8_t> m_isShared;  // per facet of u: has the candidate
  std::vector<Neighbour> m_candidates, m_neighbours;
  std::vector<float> m_costs;
  std::vector<Id> m_facets;
  std::vector<CCostQueue::Entry> m_first;
};

// The cost of collapsing u onto its neighbour n.w: the edge length weighted
// by how much the facets of u bend away from the facets that the collapse
// removes (those that have both u and n.w). A vertex whose facets all share
// n.w and are coplanar costs nothing.
float CReduction::CollapseCost(const Neighbour& n) const {
  const size_t k = m_mesh.facetsOf[m_ringU.Centre()].size();
  double curvature = 0;
  for (size_t j = 0; j < k; ++j) {
    const double* row = &m_bend[j * k];
    double m = 1;
    m_ringU.ForSharedFacets(n, [&](int s) { m = std::min(m, row[s]); });
    curvature = std::max(curvature, m);
  }
  const TVECTOR d = m_mesh.pos[m_ringU.Centre()] - m_mesh.pos[n.w];
  return static_cast<float>(static_cast<double>(d.Length()) * curvature);
}

// Facet f of u keeps facing within 60 degrees when u moves to `to`.
bool CReduction::KeepsFacing(Id f, Id u, const TVECTOR& to) const {
  const TVECTOR& before = m_mesh.normal[f];
  if (before.IsZero()) return true;  // a facet without area cannot turn over
  TVECTORD p[3];
  for (int k = 0; k < 3; ++k) {
    const Id c = m_mesh.tri[f][k];
    const TVECTOR& q = c == u ? to : m_mesh.pos[c];
    p[k] = {q.x, q.y, q.z};
  }
  const TVECTORD n = (p[1] - p[0]).Cross(p[2] - p[0]);
  const double d = n.Dot(TVECTORD(before.x, before.y, before.z));
  return d > 0 && d * d >= kMinTurnCos * kMinTurnCos * n.Dot(n);
}

// Whether u may move onto its neighbour n.w without damaging the surface:
// - every vertex next to both must be the third corner of a facet that has
//   both (otherwise the collapse would fold two sheets together), and
// - no facet of u that survives may turn over, stand on its edge or vanish.
bool CReduction::CanCollapse(const Neighbour& n) {
  const Id u = m_ringU.Centre(), w = n.w;
  const std::vector<Id>& fs = m_mesh.facetsOf[u];
  m_isShared.assign(fs.size(), 0);
  m_ringU.ForSharedFacets(n, [&](int j) { m_isShared[static_cast<size_t>(j)] = 1; });
  auto isThird = [&](Id x) {
    bool third = false;
    m_ringU.ForSharedFacets(n, [&](int j) { third = third || m_mesh.Has(fs[static_cast<size_t>(j)], x); });
    return third;
  };
  for (Id g : m_mesh.facetsOf[w])
    for (Id x : m_mesh.tri[g])
      if (x != w && x != u && m_ringU.Contains(x) && !isThird(x)) return false;
  const TVECTOR to = m_mesh.pos[w];
  for (size_t j = 0; j < fs.size(); ++j)
    if (!m_isShared[j] && !KeepsFacing(fs[j], u, to)) return false;
  return true;
}

// The cheapest admissible neighbour (the first of equal costs wins); a
// vertex whose every neighbour is inadmissible has none and costs +inf.
void CReduction::Cost(Id u) {
  m_mesh.target[u] = -1;
  const std::vector<Id>& fs = m_mesh.facetsOf[u];
  const size_t k = fs.size();
  m_ringU.Gather(m_mesh, u);
  if (k == 0) {
    m_mesh.cost[u] = kLooseVertexCost;
    return;
  }
  m_mesh.cost[u] = kNoCost;
  m_bend.resize(k * k);
  for (size_t i = 0; i < k; ++i) {
    const TVECTOR& ni = m_mesh.normal[fs[i]];
    m_bend[i * k + i] = (1.0 - static_cast<double>(ni.Dot(ni))) / 2.0;
    for (size_t j = i + 1; j < k; ++j)
      m_bend[i * k + j] = m_bend[j * k + i] = (1.0 - static_cast<double>(ni.Dot(m_mesh.normal[fs[j]]))) / 2.0;
  }
  m_candidates.assign(m_ringU.Ring().begin(), m_ringU.Ring().end());
  std::vector<float>& costs = m_costs;
  costs.clear();
  // Costs first, then admissibility from the cheapest up: most vertices
  // pass at the first try.
  for (const Neighbour& n : m_candidates) costs.push_back(CollapseCost(n));
  while (!m_candidates.empty()) {
    size_t best = 0;
    for (size_t c = 1; c < m_candidates.size(); ++c)
      if (costs[c] < costs[best]) best = c;
    if (CanCollapse(m_candidates[best])) {
      m_mesh.cost[u] = costs[best];
      m_mesh.target[u] = m_candidates[best].w;
      return;
    }
    m_candidates.erase(m_candidates.begin() + static_cast<std::ptrdiff_t>(best));
    costs.erase(costs.begin() + static_cast<std::ptrdiff_t>(best));
  }
}

// Loose vertices go; others need a target, and a vertex on the boundary
// only slides along a boundary side. Asks the ring of the last costing.
bool CReduction::IsReducible(Id u) const {
  if (m_mesh.removed[u]) return false;
  if (m_mesh.facetsOf[u].empty()) return true;
  const Id t = m_mesh.target[u];
  if (t < 0) return false;
  bool onBoundary = false;
  for (const Neighbour& n : m_ringU.Ring()) {
    if (n.shared >= 2) continue;
    if (n.w == t) return true;
    onBoundary = true;
  }
  return !onBoundary;
}

int CReduction::Collapse(Id u) {
  const Id v = m_mesh.target[u];
  m_mesh.removed[u] = 1;
  if (v < 0) return 0;  // a loose vertex

  m_ringU.Gather(m_mesh, u);
  m_neighbours.assign(m_ringU.Ring().begin(), m_ringU.Ring().end());
  int removedFacets = 0;
  m_facets.clear();
  m_facets.swap(m_mesh.facetsOf[u]);
  for (Id f : m_facets) {
    if (m_mesh.Has(f, v)) {
      m_mesh.dead[f] = 1;
      for (Id c : m_mesh.tri[f])
        if (c != u) Erase(m_mesh.facetsOf[c], f);
      ++removedFacets;
    } else {
      for (Id& c : m_mesh.tri[f])
        if (c == u) c = v;
      m_mesh.facetsOf[v].push_back(f);
      m_mesh.UpdateNormal(f);
    }
  }
  for (const Neighbour& n : m_neighbours) {
    if (m_mesh.removed[n.w]) continue;
    Cost(n.w);  // leaves n.w's ring in m_ringU for IsReducible
    if (IsReducible(n.w)) {
      m_queue.Set(n.w, m_mesh.cost[n.w], --m_order);
    } else {
      m_queue.Remove(n.w);
    }
  }
  return removedFacets;
}

// Rewires the entities to the compact mesh: removed facets and collapsed
// vertices are destroyed, facets with a new corner are re-registered.
void WriteBack(const CCompactMesh& m, CVertexPtrArray& vertices, CFacetPtrArray& facets) {
  for (int f = 0; f < facets.GetSize(); ++f) {
    CFacet* e = facets[f];
    e->flags &= ~FF_MARKED;
    if (m.dead[f]) {
      e->flags |= FF_MARKED;
      continue;
    }
    CVertex* c[3] = {vertices[m.tri[f][0]], vertices[m.tri[f][1]], vertices[m.tri[f][2]]};
    if (c[0] == e->v[0] && c[1] == e->v[1] && c[2] == e->v[2]) continue;
    e->Unlink();
    e->SetVertices(c[0], c[1], c[2], nullptr);
  }
  facets.DeleteMarked();
  int i = 0;
  vertices.KeepIf([&](CVertex* v) {
    if (!m.removed[i++] || v->GetFacetCount() > 0) return true;
    CVertex::Delete(v);
    return false;
  });
  vertices.Renumber();
}

}  // namespace

BOOL CollapseToTarget(CVertexPtrArray& vertices, CFacetPtrArray& facets, CRidgePtrArray& ridges, int target,
                      CProgress& progress) {
  // The collapses rewire vertices and facets behind any ridges' backs.
  vertices.ClearRidgeLists();
  facets.ClearRidgeSlots();
  ridges.DeleteAll();
  // The compact copy holds triangles only.
  facets.SplitQuads(FALSE, nullptr);
  CCompactMesh mesh;
  try {
    mesh.Load(vertices, facets);
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
  CReduction reduction(mesh);
  const int nv = vertices.GetSize();
  for (Id i = 0; i < nv; ++i) {
    // A cancel here leaves the mesh untouched.
    if (!progress.SetPos(i)) return FALSE;
    reduction.CostFirst(i);
  }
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
  } catch (const std::bad_alloc&) {
    // The compact mesh is consistent between any two of its steps.
    WriteBack(mesh, vertices, facets);
    AfxThrowMemoryException();
  }
  WriteBack(mesh, vertices, facets);
  return result;
}
