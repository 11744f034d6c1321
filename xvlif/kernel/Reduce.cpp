// Polygon reduction by edge collapse.
//
// The faces are cut into triangles, then vertices are removed one at a time
// by moving them onto a neighbour (the remaining vertices keep their
// positions). The next vertex to go is the one whose move changes the shape
// least, measured by the squared distances to the planes of its original
// triangles (quadric error). Vertices on a boundary, on a border between
// materials or where the surface is not a simple disc never move, so
// boundaries and material regions keep their outlines. A move is refused
// when it would turn a triangle by more than the given angle (so none ever
// flips) or make two triangles share more than one edge. Ties are broken by
// vertex number, so the result depends only on the input.
#include <algorithm>
#include <cmath>

#include "KernelInternal.h"

namespace {

// The symmetric 4x4 matrix of summed squared plane distances.
struct Quadric {
  double a[10] = {};
  void AddPlane(const ltVec3& n, double d, double w) {
    const double p[4] = {n.x, n.y, n.z, d};
    int k = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = i; j < 4; ++j) a[k++] += w * p[i] * p[j];
  }
  void Add(const Quadric& o) {
    for (int i = 0; i < 10; ++i) a[i] += o.a[i];
  }
  double Eval(const ltVec3& v) const {
    const double p[4] = {v.x, v.y, v.z, 1.0};
    double s = 0;
    int k = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = i; j < 4; ++j) s += (i == j ? 1.0 : 2.0) * a[k++] * p[i] * p[j];
    return s;
  }
};

// A binary min-heap of vertices with one entry each, ordered by cost and
// then by vertex number; an entry's cost can change in place.
class VertexHeap {
 public:
  void Reset(size_t vertices) {
    m_pos.assign(vertices, -1);
    m_cost.assign(vertices, 0.0);
    m_heap.clear();
  }
  bool Empty() const { return m_heap.empty(); }
  int32_t Top() const { return m_heap.front(); }

  void Set(int32_t v, double cost) {
    m_cost[static_cast<size_t>(v)] = cost;
    int32_t& at = m_pos[static_cast<size_t>(v)];
    if (at < 0) {
      at = static_cast<int32_t>(m_heap.size());
      m_heap.push_back(v);
    }
    Fix(static_cast<size_t>(at));
  }

  void Remove(int32_t v) {
    const int32_t at = m_pos[static_cast<size_t>(v)];
    if (at < 0) return;
    const int32_t last = m_heap.back();
    m_heap.pop_back();
    m_pos[static_cast<size_t>(v)] = -1;
    if (last == v) return;
    m_heap[static_cast<size_t>(at)] = last;
    m_pos[static_cast<size_t>(last)] = at;
    Fix(static_cast<size_t>(at));
  }

 private:
  bool Less(int32_t a, int32_t b) const {
    const double ca = m_cost[static_cast<size_t>(a)], cb = m_cost[static_cast<size_t>(b)];
    return ca != cb ? ca < cb : a < b;
  }
  void Place(size_t i, int32_t v) {
    m_heap[i] = v;
    m_pos[static_cast<size_t>(v)] = static_cast<int32_t>(i);
  }
  void Fix(size_t i) {
    const int32_t v = m_heap[i];
    while (i > 0 && Less(v, m_heap[(i - 1) / 2])) {
      Place(i, m_heap[(i - 1) / 2]);
      i = (i - 1) / 2;
    }
    for (;;) {
      size_t c = 2 * i + 1;
      if (c >= m_heap.size()) break;
      if (c + 1 < m_heap.size() && Less(m_heap[c + 1], m_heap[c])) ++c;
      if (!Less(m_heap[c], v)) break;
      Place(i, m_heap[c]);
      i = c;
    }
    Place(i, v);
  }

  std::vector<int32_t> m_heap;
  std::vector<int32_t> m_pos;  // per vertex: index in m_heap, -1 when absent
  std::vector<double> m_cost;
};

class Reducer {
 public:
  Reducer(ltBody& body, double cosLimit) : m_body(body), m_cosLimit(cosLimit) {}

  void Run(double ratio) {
    Triangulate();
    const size_t target = static_cast<size_t>(std::ceil(ratio * static_cast<double>(m_tris.size())));
    BuildAdjacency();
    FreezeBorders();
    BuildQuadrics();
    m_heap.Reset(m_body.points.size());
    m_target.assign(m_body.points.size(), -1);
    for (int32_t u = 0; u < static_cast<int32_t>(m_body.points.size()); ++u) Schedule(u);
    while (m_live > target && !m_heap.Empty()) {
      const int32_t u = m_heap.Top();
      const int32_t v = m_target[static_cast<size_t>(u)];
      Neighbours(u, m_nu);
      // Moves are checked again: the neighbourhood may have changed since.
      if (m_alive[static_cast<size_t>(v)] && CanCollapse(u, v, m_nu))
        Collapse(u, v);
      else
        ScheduleWith(u, m_nu);
    }
    WriteBack();
  }

 private:
  using Tri = std::array<int32_t, 3>;

  void Triangulate() {
    for (const ltFace& f : m_body.faces) {
      const int32_t* c = &m_body.corners[static_cast<size_t>(f.first)];
      for (int32_t i = 1; i + 1 < f.count; ++i) {
        m_tris.push_back({c[0], c[i], c[i + 1]});
        m_triMaterial.push_back(f.material);
      }
    }
    m_triAlive.assign(m_tris.size(), 1);
    m_live = m_tris.size();
  }

  void BuildAdjacency() {
    m_star.assign(m_body.points.size(), {});
    for (size_t t = 0; t < m_tris.size(); ++t)
      for (int32_t c : m_tris[t]) m_star[static_cast<size_t>(c)].push_back(static_cast<int32_t>(t));
    m_alive.assign(m_body.points.size(), 1);
    m_frozen.assign(m_body.points.size(), 0);
    m_mark.assign(m_body.points.size(), 0);
  }

  // Boundary and non-manifold edges (not exactly two triangles), material
  // borders, and vertices whose triangles do not form one closed fan.
  void FreezeBorders() {
    struct Edge {
      uint64_t key;  // lower vertex in the high half
      int32_t tri;
    };
    std::vector<Edge> edges;
    edges.reserve(m_tris.size() * 3);
    for (size_t t = 0; t < m_tris.size(); ++t)
      for (int k = 0; k < 3; ++k) {
        auto a = static_cast<uint32_t>(m_tris[t][k]), b = static_cast<uint32_t>(m_tris[t][(k + 1) % 3]);
        edges.push_back({(static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b), static_cast<int32_t>(t)});
      }
    std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.key < y.key; });
    for (size_t i = 0; i < edges.size();) {
      size_t j = i;
      while (j < edges.size() && edges[j].key == edges[i].key) ++j;
      bool border = j - i != 2 || m_triMaterial[static_cast<size_t>(edges[i].tri)] !=
                                      m_triMaterial[static_cast<size_t>(edges[i + 1].tri)];
      if (border) {
        m_frozen[static_cast<size_t>(edges[i].key >> 32)] = true;
        m_frozen[static_cast<size_t>(edges[i].key & 0xFFFFFFFFu)] = true;
      }
      i = j;
    }
    for (size_t v = 0; v < m_star.size(); ++v)
      if (!m_frozen[v] && (m_star[v].empty() || !IsOneFan(static_cast<int32_t>(v)))) m_frozen[v] = 1;
  }

  // Walks around `v` from triangle to triangle across shared edges.
  bool IsOneFan(int32_t v) const {
    const std::vector<int32_t>& star = m_star[static_cast<size_t>(v)];
    int32_t t = star[0];
    size_t steps = 0;
    do {
      int32_t next = NextAround(v, t);
      if (next < 0) return false;
      t = next;
      ++steps;
    } while (t != star[0] && steps <= star.size());
    return t == star[0] && steps == star.size();
  }

  // The other triangle of `v`'s star across the edge of `t` that leaves `v`
  // after it.
  int32_t NextAround(int32_t v, int32_t t) const {
    const Tri& tri = m_tris[static_cast<size_t>(t)];
    int k = tri[0] == v ? 0 : tri[1] == v ? 1 : 2;
    int32_t w = tri[(k + 2) % 3];
    for (int32_t o : m_star[static_cast<size_t>(v)])
      if (o != t && Contains(m_tris[static_cast<size_t>(o)], w)) return o;
    return -1;
  }

  static bool Contains(const Tri& t, int32_t v) { return t[0] == v || t[1] == v || t[2] == v; }

  ltVec3 TriNormal(const Tri& t, int32_t from = -1, int32_t to = -1) const {
    auto at = [&](int32_t c) { return m_body.points[static_cast<size_t>(c == from ? to : c)]; };
    return Cross(at(t[1]) - at(t[0]), at(t[2]) - at(t[0]));
  }

  void BuildQuadrics() {
    m_quadric.assign(m_body.points.size(), {});
    for (const Tri& t : m_tris) {
      ltVec3 n = TriNormal(t);
      double area2 = Length(n);
      if (!(area2 > 0)) continue;
      ltVec3 unit = n * (1.0 / area2);
      double d = -Dot(unit, m_body.points[static_cast<size_t>(t[0])]);
      for (int32_t c : t) m_quadric[static_cast<size_t>(c)].AddPlane(unit, d, 0.5 * area2);
    }
  }

  void Neighbours(int32_t u, std::vector<int32_t>& out) {
    out.clear();
    const uint32_t g = NextGeneration();
    for (int32_t t : m_star[static_cast<size_t>(u)])
      if (m_triAlive[static_cast<size_t>(t)])
        for (int32_t c : m_tris[static_cast<size_t>(t)])
          if (c != u && m_mark[static_cast<size_t>(c)] != g) {
            m_mark[static_cast<size_t>(c)] = g;
            out.push_back(c);
          }
    std::sort(out.begin(), out.end());
  }

  uint32_t NextGeneration() {
    if (++m_generation == 0) {
      std::fill(m_mark.begin(), m_mark.end(), 0);
      m_generation = 1;
    }
    return m_generation;
  }

  // Whether a live triangle has both vertices; searched from the one with
  // fewer triangles, so that a vertex of high valence costs little.
  bool HasEdge(int32_t a, int32_t b) const {
    const auto& sa = m_star[static_cast<size_t>(a)];
    const auto& sb = m_star[static_cast<size_t>(b)];
    const bool fromA = sa.size() <= sb.size();
    for (int32_t t : fromA ? sa : sb)
      if (m_triAlive[static_cast<size_t>(t)] && Contains(m_tris[static_cast<size_t>(t)], fromA ? b : a)) return true;
    return false;
  }

  // `around` holds the neighbours of u (from Neighbours).
  bool CanCollapse(int32_t u, int32_t v, const std::vector<int32_t>& around) const {
    // The two vertices may share only the two neighbours across edge u-v.
    int common = 0;
    for (int32_t w : around)
      if (w != v && HasEdge(w, v) && ++common > 2) return false;
    if (common != 2) return false;
    for (int32_t t : m_star[static_cast<size_t>(u)]) {
      const Tri& tri = m_tris[static_cast<size_t>(t)];
      if (!m_triAlive[static_cast<size_t>(t)] || Contains(tri, v)) continue;
      const ltVec3 before = TriNormal(tri), after = TriNormal(tri, u, v);
      const double bb = Dot(before, before), aa = Dot(after, after), ba = Dot(before, after);
      if (!(aa > 0)) return false;
      // The angle between the normals stays within the limit (no square roots).
      if (bb > 0 && (m_cosLimit >= 0 ? (ba < 0 || ba * ba < m_cosLimit * m_cosLimit * bb * aa)
                                     : (ba < 0 && ba * ba > m_cosLimit * m_cosLimit * bb * aa)))
        return false;
    }
    return true;
  }

  // Finds the cheapest allowed move of u and queues it.
  void Schedule(int32_t u) {
    const auto su = static_cast<size_t>(u);
    if (!m_alive[su] || m_frozen[su]) {
      m_heap.Remove(u);
      return;
    }
    Neighbours(u, m_nu);
    ScheduleWith(u, m_nu);
  }
  // `ring` holds the neighbours of a live, movable u.
  void ScheduleWith(int32_t u, const std::vector<int32_t>& ring) {
    const auto su = static_cast<size_t>(u);
    m_options.clear();
    for (int32_t v : ring) {
      Quadric q = m_quadric[su];
      q.Add(m_quadric[static_cast<size_t>(v)]);
      m_options.push_back({q.Eval(m_body.points[static_cast<size_t>(v)]), v});
    }
    std::sort(m_options.begin(), m_options.end());
    for (const auto& [cost, v] : m_options) {
      if (CanCollapse(u, v, ring)) {
        m_target[su] = v;
        m_heap.Set(u, cost);
        return;
      }
    }
    m_heap.Remove(u);
  }

  void Collapse(int32_t u, int32_t v) {
    const auto su = static_cast<size_t>(u), sv = static_cast<size_t>(v);
    for (int32_t t : m_star[su]) {
      auto st = static_cast<size_t>(t);
      if (!m_triAlive[st]) continue;
      Tri& tri = m_tris[st];
      if (Contains(tri, v)) {
        m_triAlive[st] = 0;
        --m_live;
      } else {
        for (int32_t& c : tri)
          if (c == u) c = v;
        m_star[sv].push_back(t);
      }
    }
    m_star[su].clear();
    m_alive[su] = 0;
    m_heap.Remove(u);
    m_quadric[sv].Add(m_quadric[su]);
    std::erase_if(m_star[sv], [&](int32_t t) { return !m_triAlive[static_cast<size_t>(t)]; });
    Neighbours(v, m_around);
    if (m_frozen[sv])
      m_heap.Remove(v);
    else
      ScheduleWith(v, m_around);
    for (int32_t w : m_around) {
      std::erase_if(m_star[static_cast<size_t>(w)], [&](int32_t t) { return !m_triAlive[static_cast<size_t>(t)]; });
      Schedule(w);
    }
  }

  void WriteBack() {
    std::vector<int32_t> number(m_body.points.size(), -1);
    std::vector<ltVec3> points;
    std::vector<int32_t> corners;
    std::vector<ltFace> faces;
    for (size_t t = 0; t < m_tris.size(); ++t) {
      if (!m_triAlive[t]) continue;
      ltFace f{static_cast<int32_t>(corners.size()), 3, m_triMaterial[t]};
      for (int32_t c : m_tris[t]) {
        auto sc = static_cast<size_t>(c);
        if (number[sc] < 0) {
          number[sc] = static_cast<int32_t>(points.size());
          points.push_back(m_body.points[sc]);
        }
        corners.push_back(number[sc]);
      }
      faces.push_back(f);
    }
    m_body.points = std::move(points);
    m_body.corners = std::move(corners);
    m_body.faces = std::move(faces);
  }

  ltBody& m_body;
  double m_cosLimit;
  std::vector<Tri> m_tris;
  std::vector<int32_t> m_triMaterial;
  std::vector<uint8_t> m_triAlive;
  size_t m_live = 0;
  std::vector<std::vector<int32_t>> m_star;  // triangles around each vertex
  std::vector<uint8_t> m_alive, m_frozen;
  std::vector<Quadric> m_quadric;
  VertexHeap m_heap;               // vertices with an allowed move, cheapest first
  std::vector<int32_t> m_target;  // per vertex: where its cheapest allowed move goes
  std::vector<int32_t> m_nu, m_around;
  std::vector<std::pair<double, int32_t>> m_options;
  std::vector<uint32_t> m_mark;  // per vertex, compared with m_generation
  uint32_t m_generation = 0;
};

}  // namespace

void ltReduceBodies(ltScene& scene, const std::vector<ltBody*>& bodies, int mode, double ratio, double angle) {
  ltRequireModule("geometry");
  scene.RequireEditing();
  if (mode != ltReduceModeKeepBorders) throw ltErrInvalid("unknown reduction mode");
  if (!(ratio > 0 && ratio <= 1)) throw ltErrInvalid("the reduction ratio must lie in (0, 1]");
  if (!(angle > 0 && angle <= 3.141592653589793)) throw ltErrInvalid("the reduction angle must lie in (0, pi]");
  if (ratio == 1) return;
  for (ltBody* body : bodies) {
    if (!body) continue;
    body->Validate();
    Reducer(*body, std::cos(angle)).Run(ratio);
    body->SetForm(body->FormFlags());
  }
}
