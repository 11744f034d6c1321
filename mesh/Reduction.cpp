// Polygon reduction: vertices are collapsed into a neighbour, cheapest
// first, where the cost favours short edges on flat surface.
//
// The work runs on a compact copy of the mesh (a record per vertex with its
// position and facet list, a record per facet with its corners and normal),
// because a collapse order driven by cost jumps all over the mesh and the
// entities are too large for the caches; the entities are rewired once at
// the end. Ridges are implicit: the neighbours of a vertex are the other
// corners of its facets, and a side used by one facet is a boundary side.
// On large meshes the time goes into waiting for memory, so the layout and
// the late admissibility test below aim at touching fewer cold cache lines
// per collapse.
//
// Beyond the cost, a collapse must keep the surface sound: facets may not
// turn far from the input surface they came from, a boundary keeps its
// corners, and no part collapses into a double-sided sheet or to nothing
// (see CanCollapse and IsReducible).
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
#include <span>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/Parallel.h"
#include "base/Progress.h"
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
constexpr Id kRemoved = -2;  // the target of a vertex that is gone

// Starts reading the cache line at p (a hint; no effect on results).
inline void Prefetch(const void* p) { __builtin_prefetch(p); }

// Grows `v` to `n` records a block at a time, keeping the window alive
// between blocks: the fresh memory of a large scan's records is slow to
// come on a busy machine.
template <class V>
void ResizeAlive(V& v, size_t n) {
  constexpr size_t kBlock = size_t{1} << 16;
  v.reserve(n);
  while (v.size() < n) {
    v.resize(std::min(n, v.size() + kBlock));
    CProgress::KeepRunningAliveNow();
  }
}

// A boundary vertex where the boundary turns by more than this is a corner
// of the outline and stays where it is; below it, noise along a straight
// or gently curved edge still lets the boundary thin out.
constexpr double kCornerTurnCos = 0.9396926207859084;  // cos 20 degrees

// Per vertex, the facets it is a corner of, all in one pool: each list has
// a slot with room to grow, and a list that outgrows its slot moves to the
// end of the pool with twice the room. Lists keep their order (a facet
// joins at the end, a removed facet closes its gap), which the tie-breaks
// of the costing rely on. The slots themselves sit in the vertex records.
struct FacetSlot {
  uint32_t start, count, cap;
};

class CFacetPool {
 public:
  // Lays out empty slots for lists of the given lengths.
  template <class Slots, class Count>
  void Reserve(Slots& slots, Count count) {
    size_t start = 0;
    for (auto& s : slots) {
      const uint32_t cap = count(s) + kSlack;
      s.list = {static_cast<uint32_t>(start), 0, cap};
      start += cap;
    }
    m_pool.reserve(start + start / 4);
    ResizeAlive(m_pool, start);
  }

  const Id* Begin(const FacetSlot& s) const { return &m_pool[s.start]; }

  void Append(FacetSlot& s, Id f) {
    if (s.count == s.cap) Grow(s);
    m_pool[s.start + s.count++] = f;
  }
  void Erase(FacetSlot& s, Id f) {
    Id* first = &m_pool[s.start];
    Id* last = first + s.count;
    Id* at = std::find(first, last, f);
    std::copy(at + 1, last, at);
    --s.count;
  }

 private:
  // Most vertices of a triangle mesh gain a few facets over a reduction;
  // this little room spares them a move.
  static constexpr uint32_t kSlack = 2;

  void Grow(FacetSlot& s) {
    const size_t start = m_pool.size();
    const uint32_t cap = std::max<uint32_t>(2 * s.cap, 8);
    m_pool.resize(start + cap);
    std::copy_n(m_pool.begin() + s.start, s.count, m_pool.begin() + static_cast<std::ptrdiff_t>(start));
    s.start = static_cast<uint32_t>(start);
    s.cap = cap;
  }

  TScratchVector<Id> m_pool;
};

// One facet: its corners, its cached unit normal and its unit normal in
// the input (the surface it stands for, from which it may turn only so far
// over all collapses together; kept in 16-bit steps, plenty for a bound of
// 60 degrees), in half a cache line.
struct alignas(32) FacetRec {
  std::array<Id, 3> c;
  TVECTOR n;
  int16_t input[3];

  static constexpr float kInputScale = 32767.0f;
  void SetInput(const TVECTOR& u) {
    const float at[3] = {u.x, u.y, u.z};
    for (int k = 0; k < 3; ++k) input[k] = static_cast<int16_t>(std::lround(std::clamp(at[k], -1.0f, 1.0f) * kInputScale));
  }
  TVECTOR Input() const { return TVECTOR(input[0], input[1], input[2]) / kInputScale; }
};

// One vertex: its position, its facet list and, once costed, its cost and
// target (-1: none; kRemoved once collapsed), in half a cache line.
struct alignas(32) VertexRec {
  TVECTOR pos;
  float cost;
  Id target;
  FacetSlot list;
};

// A quad's corners as its two triangles: the first keeps the quad's
// place, the second comes after every facet.
constexpr int kFirst[3] = {0, 1, 2}, kSecond[3] = {0, 2, 3};

class CCompactMesh {
 public:
  TScratchVector<VertexRec> vert;
  TScratchVector<FacetRec> facet;
  CFacetPool pool;
  TScratchVector<uint8_t> dead;  // per facet

  // The facets, and the quads at `quads` as their two triangles: c0 c1 c2
  // in the quad's place, c0 c2 c3 after every facet, in the quads' order
  // (as CFacetPtrArray::SplitQuads leaves them without ridges).
  void Load(const CVertexPtrArray& vertices, const CFacetPtrArray& facets, const std::vector<int32_t>& quads) {
    const int nv = vertices.GetSize(), n = facets.GetSize();
    const int nf = n + static_cast<int>(quads.size());
    ResizeAlive(vert, static_cast<size_t>(nv));
    ForEachKeepingAlive(nv, [&](int i) {
      vert[i] = {vertices[i]->GetPosition(), kNoCost, -1, {}};
      vertices[i]->index = i;
    });
    ResizeAlive(facet, static_cast<size_t>(nf));
    dead.assign(static_cast<size_t>(nf), 0);
    // The list lengths go through the slots' counts first.
    ForEachKeepingAlive(nf, [&](int f) {
      const CFacet* e = facets[f < n ? f : quads[static_cast<size_t>(f - n)]];
      const int* corners = f < n ? kFirst : kSecond;
      for (int k = 0; k < 3; ++k) {
        facet[f].c[k] = e->v[corners[k]]->index;
        ++vert[static_cast<size_t>(facet[f].c[k])].list.count;
      }
      UpdateNormal(f);
      facet[f].SetInput(facet[f].n);
    });
    pool.Reserve(vert, [](const VertexRec& r) { return r.list.count; });
    ForEachKeepingAlive(nf, [&](int f) {
      for (Id c : facet[f].c) AddFacet(c, f);
    });
  }

  const Id* FacetsOf(Id v) const { return pool.Begin(vert[v].list); }
  uint32_t FacetCount(Id v) const { return vert[v].list.count; }
  void AddFacet(Id v, Id f) { pool.Append(vert[v].list, f); }
  void RemoveFacet(Id v, Id f) { pool.Erase(vert[v].list, f); }
  void ClearFacets(Id v) { vert[v].list.count = 0; }

  bool IsRemoved(Id v) const { return vert[v].target == kRemoved; }

  void UpdateNormal(Id f) {
    const std::array<Id, 3>& c = facet[f].c;
    const TVECTOR p[3] = {vert[c[0]].pos, vert[c[1]].pos, vert[c[2]].pos};
    TriangleLoopNormal(facet[f].n, p);
  }

  bool Has(Id f, Id v) const {
    const std::array<Id, 3>& c = facet[f].c;
    return c[0] == v || c[1] == v || c[2] == v;
  }
};

// One neighbour w of the vertex being costed: how many of its facets have
// w, and the first two of them (positions in its facet list).
struct Neighbour {
  Id w;
  int shared;  // facets of u that have w: 1 on a boundary side
  int first, second;
};

// The neighbourhood of one vertex u, gathered once per costing: the other
// corners and the normal of each of its facets, and its ring of neighbours.
// Everything the costing asks about u is answered from these small arrays
// instead of going back to the mesh.
class CVertexRing {
 public:
  void Gather(const CCompactMesh& m, Id u) {
    m_u = u;
    const int k = static_cast<int>(m.FacetCount(u));
    m_k = k;
    m_facets = m.FacetsOf(u);
    // Grown only: the first k (2k) entries are rewritten in full below. The
    // normals are read in fours, up to k rounded up to four.
    const size_t need = (static_cast<size_t>(k) + 3) & ~size_t{3};
    if (m_nx.size() < need) {
      const size_t room = 2 * need;
      m_other.resize(2 * room);
      m_nx.resize(room);
      m_ny.resize(room);
      m_nz.resize(room);
      m_ring.resize(2 * room);
    }
    const FacetRec* __restrict facets = m.facet.data();
    const VertexRec* verts = m.vert.data();
    const Id* __restrict list = m_facets;
    float* __restrict nx = m_nx.data();
    float* __restrict ny = m_ny.data();
    float* __restrict nz = m_nz.data();
    Id* __restrict others = m_other.data();
    Neighbour* __restrict ring = m_ring.data();
    size_t r = 0;
    uint64_t mask = 0;
    // Counts w in for facet j: a new ring vertex, or one more shared facet.
    // A ring vertex is looked up by the low bits of its id first (the ring
    // vertex that last took those bits) and only on a clash searched for.
    uint32_t* __restrict last = m_last;
    auto add = [&](Id w, int j) {
      const uint32_t low = static_cast<uint32_t>(w) & 63;
      const uint64_t bit = uint64_t{1} << low;
      if ((mask & bit) != 0) {
        size_t i = last[low];
        if (ring[i].w != w) {
          for (i = 0; i < r && ring[i].w != w; ++i) {
          }
        }
        if (i < r) {
          if (++ring[i].shared == 2) ring[i].second = j;
          return;
        }
      }
      last[low] = static_cast<uint32_t>(r);
      ring[r++] = {w, 1, j, -1};  // at most two per facet: room was made
      Prefetch(&verts[w]);  // its position is read by the costing
      mask |= bit;
    };
    for (int j = 0; j < k; ++j) {
      const FacetRec& f = facets[list[j]];
      nx[j] = f.n.x;
      ny[j] = f.n.y;
      nz[j] = f.n.z;
      // The other corners in corner order, picked without branches (where
      // u sits in a facet is anyone's guess); a facet with u twice has one.
      const Id a = f.c[0], b = f.c[1], c = f.c[2];
      Id o0 = a == u ? b : a, o1 = c == u ? b : c;
      if ((a == u) + (b == u) + (c == u) == 1) {
        others[2 * j] = o0;
        others[2 * j + 1] = o1;
        add(o0, j);
        add(o1, j);
        continue;
      }
      int o = 0;
      o0 = o1 = -1;
      for (Id w : f.c)
        if (w != u && o < 2) (o++ == 0 ? o0 : o1) = w;
      others[2 * j] = o0;
      others[2 * j + 1] = o1;
      if (o > 0) add(o0, j);
      if (o > 1) add(o1, j);
    }
    m_r = r;
    m_mask = mask;
  }

  Id Centre() const { return m_u; }
  int FacetCount() const { return m_k; }
  Id Facet(int j) const { return m_facets[j]; }
  TVECTOR Normal(int j) const { return {m_nx[j], m_ny[j], m_nz[j]}; }
  // The facets' normals, one coordinate per array.
  const float* NormalX() const { return m_nx.data(); }
  const float* NormalY() const { return m_ny.data(); }
  const float* NormalZ() const { return m_nz.data(); }
  std::span<const Neighbour> Ring() const { return {m_ring.data(), m_r}; }
  // Whether facet j has x as a corner (x not the centre).
  bool FacetHas(int j, Id x) const { return m_other[2 * j] == x || m_other[2 * j + 1] == x; }

  bool Contains(Id x) const {
    if (((m_mask >> (static_cast<uint32_t>(x) & 63)) & 1) == 0) return false;
    for (const Neighbour& n : Ring())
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
    for (int j = 0; j < m_k; ++j) {
      if (m_other[2 * j] == n.w) fn(j);
      if (m_other[2 * j + 1] == n.w) fn(j);
    }
  }

 private:
  Id m_u = -1;
  int m_k = 0;
  const Id* m_facets = nullptr;  // valid until the lists change
  std::vector<Id> m_other;       // 2 per facet, -1 where there is none
  std::vector<float> m_nx, m_ny, m_nz;
  std::vector<Neighbour> m_ring;
  size_t m_r = 0;       // ring vertices in m_ring
  uint64_t m_mask = 0;  // a bit per ring vertex id modulo 64: quick misses
  uint32_t m_last[64] = {};  // per id modulo 64 with its bit set: a ring position
};

// The costing of one vertex at a time: its candidates, their costs and the
// cheapest admissible one, from the mesh as it is.
//
// A vertex's cost is that of its cheapest admissible neighbour, and the
// admissibility test reads the neighbour's own neighbourhood, which is most
// of the memory traffic of a costing. A vertex inside the surface is
// therefore queued at the cost of its cheapest neighbour, which can only be
// lower than its true cost, and the test is made when it reaches the front
// of the queue: admissible, it is the cheapest vertex of all; refused, it
// is re-queued at its true cost with its place among equal costs kept. The
// test then always sees the mesh as it is at the collapse. Boundary
// vertices are tested at once, as whether they are reducible at all
// depends on their target.
class CCoster {
 public:
  explicit CCoster(CCompactMesh& m) : m_mesh(m) {}

  // The costing after a change next to u (and the first one): its cost and
  // target in its record.
  void Recost(Id u);
  // Whether u may be queued; asks the ring of u's last costing.
  bool IsReducible(Id u) const;

 protected:
  size_t Candidates(Id u);
  void Cost(Id u);
  void ChooseAdmissible(Id u, size_t r);
  void Dots();
  float CollapseCost(const Neighbour& n) const;
  bool CanCollapse(const Neighbour& n) const;
  bool KeepsFacing(int j, const TVECTOR& to) const;

  CCompactMesh& m_mesh;
  // Scratch of one costing, reused so that costing allocates nothing once
  // warmed up.
  CVertexRing m_ringU;         // the vertex being costed
  std::vector<float> m_dot;    // k rows over u's facets: n_i . n_j
  size_t m_stride = 0;         // of a row of m_dot
  std::vector<float> m_costs;  // per ring neighbour
  std::vector<uint8_t> m_refused;
};

// The collapses, cheapest first: the queue of the costed vertices, and
// each collapse with the re-costing of its neighbours.
class CReduction : private CCoster {
 public:
  explicit CReduction(CCompactMesh& m) : CCoster(m), m_queue(static_cast<int>(m.vert.size())) {
    // Each vertex is queued once at most: the first costs never move their
    // array, which on a scan would be one long copy the window waits for.
    m_first.reserve(m.vert.size());
  }

  // The first costing of the vertices [begin, end): each vertex's costing
  // reads the mesh and writes only its own record, so the costings share
  // the cores; the reducible ones are queued in vertex order.
  void CostFirst(Id begin, Id end);
  void Start() {
    m_queue.Build(m_first);
    m_first = {};
  }
  bool IsEmpty() const { return m_queue.IsEmpty(); }
  // Collapses the cheapest reducible vertex; returns the facets removed
  // (0 also when the queue ran empty).
  int CollapseNext();

 private:
  bool Confirm(const CCostQueue::Entry& top);
  int Collapse(Id u);
  void PrefetchRings() const;
  void PrefetchFacets(Id w) const;

  CCostQueue m_queue;
  int32_t m_order = 0;  // re-costed vertices get ever smaller order numbers
  std::vector<Id> m_neighbours, m_facets;
  std::vector<CCostQueue::Entry> m_first;
  std::vector<uint8_t> m_reducible;  // of the vertices of one CostFirst
};

// Vertices per task of the first costing: large enough that a task is not
// mostly its start, small enough to share out evenly.
constexpr Id kCostTask = 4096;

void CReduction::CostFirst(Id begin, Id end) {
  const Id n = end - begin;
  m_reducible.assign(static_cast<size_t>(n), 0);
  const int tasks = static_cast<int>((n + kCostTask - 1) / kCostTask);
  const int threads = n >= 4 * kCostTask ? WorkerThreadCount() : 1;
  auto costTask = [&](CCoster& coster, int t) {
    const Id from = begin + t * kCostTask, to = std::min(end, from + kCostTask);
    for (Id u = from; u < to; ++u) {
      coster.Recost(u);
      m_reducible[static_cast<size_t>(u - begin)] = coster.IsReducible(u) ? 1 : 0;
    }
  };
  if (threads == 1) {
    for (int t = 0; t < tasks; ++t) costTask(*this, t);
  } else {
    ParallelFor(tasks, threads, [&](int t) {
      CCoster coster(m_mesh);
      costTask(coster, t);
    });
  }
  for (Id u = begin; u < end; ++u)
    if (m_reducible[static_cast<size_t>(u - begin)]) m_first.push_back({m_mesh.vert[u].cost, u, u, 0});
}

// How far each pair of u's facets faces apart: the dot product of their
// unit normals. The costing's bend of a pair, (1 - d) / 2 in double, falls
// as d grows, so the smallest and largest bends are those of the largest
// and smallest d, and only the one that decides is turned into a bend.
void CCoster::Dots() {
  const size_t k = static_cast<size_t>(m_ringU.FacetCount());
  // Rows padded to a multiple of four, so that whole rows go four at a time.
  const size_t stride = (k + 3) & ~size_t{3};
  if (m_dot.size() < k * stride) m_dot.resize(2 * k * stride);
  m_stride = stride;
  float* __restrict d = m_dot.data();
  const float* __restrict x = m_ringU.NormalX();
  const float* __restrict y = m_ringU.NormalY();
  const float* __restrict z = m_ringU.NormalZ();
  // Each entry as TVECTOR::Dot computes it: (x x' + y y') + z z'.
  for (size_t i = 0; i < k; ++i) {
    const float xi = x[i], yi = y[i], zi = z[i];
    float* __restrict row = d + i * stride;
    size_t j = 0;
#ifdef __SSE2__
    const __m128 vx = _mm_set1_ps(xi), vy = _mm_set1_ps(yi), vz = _mm_set1_ps(zi);
    for (; j + 4 <= stride; j += 4) {
      const __m128 xy = _mm_add_ps(_mm_mul_ps(vx, _mm_loadu_ps(x + j)), _mm_mul_ps(vy, _mm_loadu_ps(y + j)));
      _mm_storeu_ps(row + j, _mm_add_ps(xy, _mm_mul_ps(vz, _mm_loadu_ps(z + j))));
    }
#endif
    for (; j < k; ++j) row[j] = xi * x[j] + yi * y[j] + zi * z[j];
  }
}

// The cost of collapsing u onto its neighbour n.w: the edge length weighted
// by how much the facets of u bend away from the facets that the collapse
// removes (those that have both u and n.w): the largest over u's facets of
// the smallest bend towards a removed facet, each bend at most 1, none
// below 0. A vertex whose facets all share n.w and are coplanar costs
// nothing.
float CCoster::CollapseCost(const Neighbour& n) const {
  const size_t k = static_cast<size_t>(m_ringU.FacetCount());
  const float* dot = m_dot.data();
  // The same in dot products: the smallest over u's facets of the largest
  // dot towards a removed facet, each at least -1, the whole at most 1.
  float least = 1.0f;
  if (n.shared <= 2) {
    // The matrix is symmetric: the columns of the shared facets are rows.
    const float* a = dot + static_cast<size_t>(n.first) * m_stride;
    const float* b = dot + static_cast<size_t>(n.shared == 2 ? n.second : n.first) * m_stride;
    size_t j = 0;
#ifdef __SSE2__
    // Four facets at a time; min and max are exact, so the order of the
    // reduction does not matter.
    if (k >= 4) {
      __m128 low = _mm_set1_ps(1.0f);
      const __m128 floor = _mm_set1_ps(-1.0f);
      for (; j + 4 <= k; j += 4)
        low = _mm_min_ps(low, _mm_max_ps(_mm_max_ps(_mm_loadu_ps(a + j), _mm_loadu_ps(b + j)), floor));
      low = _mm_min_ps(low, _mm_movehl_ps(low, low));
      low = _mm_min_ss(low, _mm_shuffle_ps(low, low, 1));
      least = _mm_cvtss_f32(low);
    }
#endif
    for (; j < k; ++j) least = std::min(least, std::max(std::max(a[j], b[j]), -1.0f));
  } else {
    for (size_t j = 0; j < k; ++j) {
      const float* row = dot + j * m_stride;
      float most = -1.0f;
      m_ringU.ForSharedFacets(n, [&](int s) { most = std::max(most, row[s]); });
      least = std::min(least, most);
    }
  }
  const double curvature = (1.0 - static_cast<double>(least)) / 2.0;
  const TVECTOR d = m_mesh.vert[m_ringU.Centre()].pos - m_mesh.vert[n.w].pos;
  return static_cast<float>(static_cast<double>(d.Length()) * curvature);
}

// Facet j of u keeps facing within 60 degrees, both of where it faces now
// and of where it faced in the input, when u moves to `to`. Bounding only
// the turn of one collapse would let small turns add up until a facet
// stands across the surface it came from.
bool CCoster::KeepsFacing(int j, const TVECTOR& to) const {
  const TVECTOR before = m_ringU.Normal(j);
  if (before.IsZero()) return true;  // a facet without area cannot turn over
  const Id u = m_ringU.Centre();
  const Id f = m_ringU.Facet(j);
  TVECTOR p[3];
  const std::array<Id, 3>& c = m_mesh.facet[f].c;
  for (int i = 0; i < 3; ++i) p[i] = c[i] == u ? to : m_mesh.vert[c[i]].pos;
  const TVECTORD n = TriangleNormalD(p);
  const TVECTOR input = m_mesh.facet[f].Input();
  return FacesWithin(n, before) && (input.IsZero() || FacesWithin(n, input));
}

// Whether u may move onto its neighbour n.w without damaging the surface:
// - every vertex next to both must be the third corner of a facet that has
//   both (otherwise the collapse would fold two sheets together);
// - no facet of u may land on the three corners of a facet of n.w (a
//   tetrahedron would become a double-sided triangle), so a closed part
//   keeps at least four vertices;
// - n.w must keep a facet, so that no part and no object is emptied;
// - no facet of u that survives may turn over, stand on its edge, vanish or
//   turn far from the input surface.
bool CCoster::CanCollapse(const Neighbour& n) const {
  const Id u = m_ringU.Centre(), w = n.w;
  const Id* gs = m_mesh.FacetsOf(w);
  bool keepsAFacet = false;
  for (uint32_t i = 0, count = m_mesh.FacetCount(w); i < count; ++i) {
    const std::array<Id, 3>& c = m_mesh.facet[gs[i]].c;
    if (c[0] == u || c[1] == u || c[2] == u) continue;  // goes with the collapse
    keepsAFacet = true;
    Id common[2];
    int commonCount = 0;
    for (Id x : c) {
      if (x == w || !m_ringU.Contains(x)) continue;
      bool third = false;
      m_ringU.ForSharedFacets(n, [&](int j) { third = third || m_ringU.FacetHas(j, x); });
      if (!third) return false;
      if (commonCount < 2) common[commonCount++] = x;
    }
    if (commonCount == 2 && common[0] != common[1]) {
      for (int j = 0, k = m_ringU.FacetCount(); j < k; ++j)
        if (m_ringU.FacetHas(j, common[0]) && m_ringU.FacetHas(j, common[1])) return false;
    }
  }
  if (!keepsAFacet) return false;
  const TVECTOR to = m_mesh.vert[w].pos;
  for (int j = 0, k = m_ringU.FacetCount(); j < k; ++j)
    if (!m_ringU.FacetHas(j, w) && !KeepsFacing(j, to)) return false;
  return true;
}

// Gathers u's ring and the cost of collapsing onto each neighbour; returns
// the number of neighbours (none for a loose vertex).
size_t CCoster::Candidates(Id u) {
  m_ringU.Gather(m_mesh, u);
  if (m_ringU.FacetCount() == 0) return 0;
  Dots();
  const std::span<const Neighbour> ring = m_ringU.Ring();
  const size_t r = ring.size();
  if (m_costs.size() < r) m_costs.resize(2 * r);
  for (size_t c = 0; c < r; ++c) m_costs[c] = CollapseCost(ring[c]);
  return r;
}

// The cheapest admissible neighbour (the first of equal costs wins); a
// vertex whose every neighbour is inadmissible has none and costs +inf.
void CCoster::Cost(Id u) {
  const size_t r = Candidates(u);
  if (r == 0) {
    m_mesh.vert[u].target = -1;
    m_mesh.vert[u].cost = kLooseVertexCost;
    return;
  }
  ChooseAdmissible(u, r);
}

// Of the r candidates just costed, the cheapest that CanCollapse admits
// (the first of equal costs); none: cost +inf and no target.
void CCoster::ChooseAdmissible(Id u, size_t r) {
  VertexRec& rec = m_mesh.vert[u];
  rec.target = -1;
  rec.cost = kNoCost;
  const std::span<const Neighbour> ring = m_ringU.Ring();
  m_refused.assign(r, 0);
  // Admissibility from the cheapest up: most vertices pass at the first try.
  for (size_t left = r; left > 0; --left) {
    size_t best = 0;
    while (m_refused[best]) ++best;
    for (size_t c = best + 1; c < r; ++c)
      if (!m_refused[c] && m_costs[c] < m_costs[best]) best = c;
    if (CanCollapse(ring[best])) {
      rec.cost = m_costs[best];
      rec.target = ring[best].w;
      return;
    }
    m_refused[best] = 1;
  }
}

// The costing after a change next to u: the cheapest neighbour, tested
// only later (see the class), except on the boundary.
void CCoster::Recost(Id u) {
  VertexRec& rec = m_mesh.vert[u];
  const size_t r = Candidates(u);
  if (r == 0) {
    rec.target = -1;
    rec.cost = kLooseVertexCost;
    return;
  }
  const std::span<const Neighbour> ring = m_ringU.Ring();
  if (std::any_of(ring.begin(), ring.end(), [](const Neighbour& n) { return n.shared < 2; })) {
    ChooseAdmissible(u, r);
    return;
  }
  size_t best = 0;
  for (size_t c = 1; c < r; ++c)
    if (m_costs[c] < m_costs[best]) best = c;
  rec.cost = m_costs[best];
  rec.target = ring[best].w;
}

// Whether the vertex at the front of the queue may go now; otherwise it
// has been re-queued at its true cost or dropped.
bool CReduction::Confirm(const CCostQueue::Entry& top) {
  const Id u = top.id;
  const Id t = m_mesh.vert[u].target;
  if (t < 0) return true;  // a loose vertex
  // Its neighbourhood has not changed since its costing (else it would have
  // been re-costed), so its target is still its cheapest neighbour.
  m_ringU.Gather(m_mesh, u);
  for (const Neighbour& n : m_ringU.Ring())
    if (n.w == t && CanCollapse(n)) return true;
  Cost(u);
  if (!IsReducible(u)) {
    m_queue.Remove(u);
    return false;
  }
  if (m_mesh.vert[u].cost <= top.cost) return true;
  m_queue.Set(u, m_mesh.vert[u].cost, top.order);
  return false;
}

int CReduction::CollapseNext() {
  while (!m_queue.IsEmpty()) {
    const CCostQueue::Entry top = m_queue.Top();
    if (Confirm(top)) {
      m_queue.Pop();
      return Collapse(top.id);
    }
  }
  return 0;
}

// Loose vertices go; others need a target, and a vertex on the boundary
// only slides along a boundary side, and only where the boundary runs on
// nearly straight: a corner of the outline, or a vertex where two boundary
// loops touch, stays. Asks the ring of the last costing.
bool CCoster::IsReducible(Id u) const {
  if (m_mesh.IsRemoved(u)) return false;
  if (m_mesh.FacetCount(u) == 0) return true;
  const Id t = m_mesh.vert[u].target;
  if (t < 0) return false;
  Id side[2];
  int sides = 0;
  bool alongSide = false;
  for (const Neighbour& n : m_ringU.Ring()) {
    if (n.shared >= 2) continue;
    if (sides < 2) side[sides] = n.w;
    ++sides;
    alongSide = alongSide || n.w == t;
  }
  if (sides == 0) return true;
  if (!alongSide || sides != 2) return false;
  const TVECTOR& p = m_mesh.vert[u].pos;
  const TVECTOR in = p - m_mesh.vert[side[0]].pos, out = m_mesh.vert[side[1]].pos - p;
  const TVECTORD a(in.x, in.y, in.z), b(out.x, out.y, out.z);
  const double d = a.Dot(b);
  return d > 0 && d * d >= kCornerTurnCos * kCornerTurnCos * a.Dot(a) * b.Dot(b);
}

// The neighbours of a collapse are re-costed one after the other, and each
// costing waits on records scattered over the mesh: their reads are started
// ahead, so that the waits overlap. The vertex records first, then each
// neighbour's facet list, then (one neighbour ahead) its facet records.
void CReduction::PrefetchRings() const {
  for (Id w : m_neighbours) Prefetch(&m_mesh.vert[w]);
  for (Id w : m_neighbours) Prefetch(m_mesh.FacetsOf(w));
  if (!m_neighbours.empty()) PrefetchFacets(m_neighbours[0]);
}

void CReduction::PrefetchFacets(Id w) const {
  const Id* list = m_mesh.FacetsOf(w);
  for (uint32_t i = 0, n = m_mesh.FacetCount(w); i < n; ++i) Prefetch(&m_mesh.facet[list[i]]);
}

int CReduction::Collapse(Id u) {
  const Id v = m_mesh.vert[u].target;
  m_mesh.vert[u].target = kRemoved;
  if (v < 0) return 0;  // a loose vertex

  // Confirm has just gathered u's ring, and nothing has changed since.
  if (m_ringU.Centre() != u) m_ringU.Gather(m_mesh, u);
  m_neighbours.clear();
  for (const Neighbour& n : m_ringU.Ring()) m_neighbours.push_back(n.w);
  m_facets.assign(m_mesh.FacetsOf(u), m_mesh.FacetsOf(u) + m_mesh.FacetCount(u));
  m_mesh.ClearFacets(u);
  int removedFacets = 0;
  for (Id f : m_facets) {
    // A facet with u twice is listed twice; it is dealt with once, and the
    // lists keep one entry per corner.
    if (m_mesh.dead[f] || !m_mesh.Has(f, u)) continue;
    std::array<Id, 3>& c = m_mesh.facet[f].c;
    if (m_mesh.Has(f, v)) {
      m_mesh.dead[f] = 1;
      for (Id x : c)
        if (x != u) m_mesh.RemoveFacet(x, f);
      ++removedFacets;
    } else {
      for (Id& x : c) {
        if (x != u) continue;
        x = v;
        m_mesh.AddFacet(v, f);
      }
      m_mesh.UpdateNormal(f);
    }
  }
  PrefetchRings();
  for (size_t i = 0; i < m_neighbours.size(); ++i) {
    const Id w = m_neighbours[i];
    if (i + 1 < m_neighbours.size()) PrefetchFacets(m_neighbours[i + 1]);
    if (m_mesh.IsRemoved(w)) continue;
    Recost(w);  // leaves w's ring in m_ringU for IsReducible
    if (IsReducible(w)) {
      m_queue.Set(w, m_mesh.vert[w].cost, --m_order);
    } else {
      m_queue.Remove(w);
    }
  }
  return removedFacets;
}

// Rewires the entities to the compact mesh: removed facets and collapsed
// vertices are destroyed, facets with a new corner are re-registered. The
// quads at `quads` end as their two triangles, the second made only when
// it stays: the entities end exactly as after CFacetPtrArray::SplitQuads
// (without ridges) and the reduction, list orders and caches included,
// without ever holding the whole split.
void WriteBack(const CCompactMesh& m, CVertexPtrArray& vertices, CFacetPtrArray& facets,
               const std::vector<int32_t>& quads) {
  // Past the last cancel: the window is only kept alive.
  const int n = facets.GetSize();
  const auto q = static_cast<int>(quads.size());
  auto corner = [&](int f, int k) { return vertices[m.facet[f].c[static_cast<size_t>(k)]]; };
  auto changed = [&](const CFacet* e, int f, const int (&corners)[3]) {
    for (int k = 0; k < 3; ++k)
      if (corner(f, k) != e->v[corners[k]]) return true;
    return false;
  };

  // What can fail comes first: room for the second triangles that stay
  // (the facets that go give up their slots first), and what they take
  // from their quads, which may go.
  struct Second {
    COLORREF colour;
    uint32_t flags;
    bool changed;
  };
  std::vector<Second> seconds;
  int going = 0, staying = 0;
  for (int f = 0; f < n; ++f) going += m.dead[f] ? 1 : 0;
  for (int j = 0; j < q; ++j) staying += m.dead[n + j] ? 0 : 1;
  CallOrThrowMemory([&] {
    facets.Reserve(n - going + staying);
    seconds.reserve(static_cast<size_t>(staying));
  });
  if (staying > going) CFacet::Pool().Prepare(static_cast<size_t>(staying - going));
  for (int j = 0; j < q; ++j) {
    if (m.dead[n + j]) continue;
    const CFacet* e = facets[quads[static_cast<size_t>(j)]];
    seconds.push_back({e->colour, e->flags & ~FF_MARKED, changed(e, n + j, kSecond)});
  }

  // The facets that go leave their corners' lists, and their places.
  ForEachKeepingAlive(n, [&](int f) {
    if (!m.dead[f]) return;
    CFacet::Delete(facets[f]);
    facets.SetAt(f, nullptr);
  });
  auto make = [&](const Second& s, int f) {
    CFacet* e = CFacet::New();
    e->colour = s.colour;
    e->flags = s.flags;
    e->SetVertices(corner(f, 0), corner(f, 1), corner(f, 2), nullptr);
    return e;
  };
  // The split, quad by quad: a second triangle that stays as it was made
  // is registered at its corners; then the first drops the quad's fourth
  // corner and caches its normal.
  std::vector<CFacet*> made(static_cast<size_t>(q), nullptr);
  size_t s = 0;
  ForEachKeepingAlive(q, [&](int j) {
    if (!m.dead[n + j]) {
      const Second& second = seconds[s++];
      if (!second.changed) made[static_cast<size_t>(j)] = make(second, n + j);
    }
    CFacet* e = facets[quads[static_cast<size_t>(j)]];
    if (e == nullptr) return;
    CVertex* fourth = e->v[3];
    e->SetVertices(e->v[0], e->v[1], e->v[2], nullptr);
    fourth->RemoveFacet(e);
    e->GetNormal(TRUE);
  });
  // Facets with a new corner, in the order of the split's array.
  ForEachKeepingAlive(n, [&](int f) {
    CFacet* e = facets[f];
    if (e == nullptr) return;
    e->flags &= ~FF_MARKED;
    if (!changed(e, f, kFirst)) return;
    e->Unlink();
    e->SetVertices(corner(f, 0), corner(f, 1), corner(f, 2), nullptr);
  });
  s = 0;
  ForEachKeepingAlive(q, [&](int j) {
    if (m.dead[n + j]) return;
    const Second& second = seconds[s++];
    if (second.changed) made[static_cast<size_t>(j)] = make(second, n + j);
  });
  facets.KeepIf([](CFacet* e) { return e != nullptr; });
  for (CFacet* e : made)
    if (e != nullptr) facets.Add(e);

  int i = 0;
  vertices.KeepIf(KeepingAlive([&](CVertex* v) {
    if (!m.IsRemoved(i++) || v->GetFacetCount() > 0) return true;
    CVertex::Delete(v);
    return false;
  }));
  vertices.Renumber();
}

// The positions of the quads, for the compact mesh to split; none when a
// quad has a corner twice, whose split the entities make themselves.
std::vector<int32_t> QuadsToSplit(CFacetPtrArray& facets) {
  std::vector<int32_t> quads;
  bool cornerTwice = false;
  ForEachKeepingAlive(facets.GetSize(), [&](int f) {
    const CFacet* e = facets[f];
    if (cornerTwice || e->count != 4) return;
    const CVertex* const* v = e->v;
    cornerTwice = v[0] == v[1] || v[0] == v[2] || v[0] == v[3] || v[1] == v[2] || v[1] == v[3] || v[2] == v[3];
    if (!cornerTwice) CallOrThrowMemory([&] { quads.push_back(f); });
  });
  if (cornerTwice) {
    facets.SplitQuads(FALSE, nullptr);
    return {};
  }
  return quads;
}

}  // namespace

BOOL CollapseToTarget(CVertexPtrArray& vertices, CFacetPtrArray& facets, CRidgePtrArray& ridges, int target,
                      CProgress& progress) {
  // The collapses rewire vertices and facets behind any ridges' backs.
  vertices.ClearRidgeLists();
  facets.ClearRidgeSlots();
  ridges.DeleteAll();
  // The compact copy holds triangles only: the quads are split there, and
  // the entities follow in WriteBack. A reduction that ends before (a
  // cancel during the costing, no memory) splits them as it leaves.
  const std::vector<int32_t> quads = QuadsToSplit(facets);
  bool wroteBack = false;
  auto splitAsLeft = [&] {
    if (!wroteBack && !quads.empty()) facets.SplitQuads(FALSE, nullptr);
  };
  BOOL result = TRUE;
  try {
    CCompactMesh mesh;
    try {
      mesh.Load(vertices, facets, quads);
    } catch (const std::bad_alloc&) {
      AfxThrowMemoryException();
    }
    CReduction reduction(mesh);
    const int nv = vertices.GetSize();
    // The progress goes vertex by vertex as the costing would, a batch at a
    // time ahead of it; a cancel here leaves the mesh untouched.
    constexpr Id kBatch = 16 * kCostTask;
    try {
      for (Id begin = 0; begin < nv; begin += kBatch) {
        const Id end = std::min<Id>(nv, begin + kBatch);
        for (Id i = begin; i < end && result; ++i)
          if (!progress.SetPos(i)) result = FALSE;
        if (!result) break;
        reduction.CostFirst(begin, end);
      }
      if (result) reduction.Start();
    } catch (const std::bad_alloc&) {
      AfxThrowMemoryException();
    }
    if (result) {
      int removed = 0;
      const int start = facets.GetSize() + static_cast<int>(quads.size());
      try {
        // Ends at the target, or earlier when no vertex can be collapsed any more.
        while (start - removed > target && !reduction.IsEmpty()) {
          // The position moves a step per 1% of the work, which takes long on
          // a large scan: the cancel is polled between.
          if (!progress.SetPos(nv + removed) || progress.PollCancel()) {
            result = FALSE;
            break;
          }
          removed += reduction.CollapseNext();
        }
      } catch (const std::bad_alloc&) {
        // The compact mesh is consistent between any two of its steps.
        wroteBack = true;
        WriteBack(mesh, vertices, facets, quads);
        AfxThrowMemoryException();
      }
      wroteBack = true;
      WriteBack(mesh, vertices, facets, quads);
    }
  } catch (...) {
    try {
      splitAsLeft();
    } catch (...) {
      // The first failure is the one to pass on.
    }
    throw;
  }
  splitAsLeft();
  return result;
}
