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
#include <queue>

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

struct Candidate {
  double cost;
  int32_t u, v;
  uint32_t stamp;
  bool operator>(const Candidate& o) const { return std::tie(cost, u, v) > std::tie(o.cost, o.u, o.v); }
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
    for (int32_t u = 0; u < static_cast<int32_t>(m_body.points.size()); ++u) Schedule(u);
    while (m_live > target && !m_queue.empty()) {
      Candidate c = m_queue.top();
      m_queue.pop();
      if (!m_alive[static_cast<size_t>(c.u)] || c.stamp != m_stamp[static_cast<size_t>(c.u)]) continue;
      if (!m_alive[static_cast<size_t>(c.v)] || !CanCollapse(c.u, c.v)) {
        Schedule(c.u);
        continue;
      }
      Collapse(c.u, c.v);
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
    m_triAlive.assign(m_tris.size(), true);
    m_live = m_tris.size();
  }

  void BuildAdjacency() {
    m_star.assign(m_body.points.size(), {});
    for (size_t t = 0; t < m_tris.size(); ++t)
      for (int32_t c : m_tris[t]) m_star[static_cast<size_t>(c)].push_back(static_cast<int32_t>(t));
    m_alive.assign(m_body.points.size(), true);
    m_frozen.assign(m_body.points.size(), false);
    m_stamp.assign(m_body.points.size(), 0);
  }

  // Boundary and non-manifold edges (not exactly two triangles), material
  // borders, and vertices whose triangles do not form one closed fan.
  void FreezeBorders() {
    std::vector<std::pair<std::pair<int32_t, int32_t>, int32_t>> edges;
    edges.reserve(m_tris.size() * 3);
    for (size_t t = 0; t < m_tris.size(); ++t)
      for (int k = 0; k < 3; ++k) {
        int32_t a = m_tris[t][k], b = m_tris[t][(k + 1) % 3];
        edges.push_back({{std::min(a, b), std::max(a, b)}, static_cast<int32_t>(t)});
      }
    std::sort(edges.begin(), edges.end());
    for (size_t i = 0; i < edges.size();) {
      size_t j = i;
      while (j < edges.size() && edges[j].first == edges[i].first) ++j;
      bool border = j - i != 2 || m_triMaterial[static_cast<size_t>(edges[i].second)] !=
                                      m_triMaterial[static_cast<size_t>(edges[i + 1].second)];
      if (border) {
        m_frozen[static_cast<size_t>(edges[i].first.first)] = true;
        m_frozen[static_cast<size_t>(edges[i].first.second)] = true;
      }
      i = j;
    }
    for (size_t v = 0; v < m_star.size(); ++v)
      if (!m_frozen[v] && (m_star[v].empty() || !IsOneFan(static_cast<int32_t>(v)))) m_frozen[v] = true;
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

  void Neighbours(int32_t u, std::vector<int32_t>& out) const {
    out.clear();
    for (int32_t t : m_star[static_cast<size_t>(u)])
      if (m_triAlive[static_cast<size_t>(t)])
        for (int32_t c : m_tris[static_cast<size_t>(t)])
          if (c != u) out.push_back(c);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

  bool CanCollapse(int32_t u, int32_t v) {
    // The two vertices may share only the two neighbours across edge u-v.
    Neighbours(u, m_nu);
    Neighbours(v, m_nv);
    size_t common = 0;
    for (size_t i = 0, j = 0; i < m_nu.size() && j < m_nv.size();) {
      if (m_nu[i] < m_nv[j]) {
        ++i;
      } else if (m_nv[j] < m_nu[i]) {
        ++j;
      } else {
        ++common, ++i, ++j;
      }
    }
    if (common != 2) return false;
    for (int32_t t : m_star[static_cast<size_t>(u)]) {
      const Tri& tri = m_tris[static_cast<size_t>(t)];
      if (!m_triAlive[static_cast<size_t>(t)] || Contains(tri, v)) continue;
      ltVec3 before = TriNormal(tri), after = TriNormal(tri, u, v);
      double lb = Length(before), la = Length(after);
      if (!(la > 0)) return false;
      if (lb > 0 && Dot(before, after) < m_cosLimit * lb * la) return false;
    }
    return true;
  }

  void Schedule(int32_t u) {
    const auto su = static_cast<size_t>(u);
    ++m_stamp[su];
    if (!m_alive[su] || m_frozen[su]) return;
    std::vector<int32_t> around;
    Neighbours(u, around);
    Candidate best{0, -1, -1, m_stamp[su]};
    for (int32_t v : around) {
      if (!CanCollapse(u, v)) continue;
      Quadric q = m_quadric[su];
      q.Add(m_quadric[static_cast<size_t>(v)]);
      double cost = q.Eval(m_body.points[static_cast<size_t>(v)]);
      if (best.v < 0 || cost < best.cost) best = Candidate{cost, u, v, m_stamp[su]};
    }
    if (best.v >= 0) m_queue.push(best);
  }

  void Collapse(int32_t u, int32_t v) {
    const auto su = static_cast<size_t>(u), sv = static_cast<size_t>(v);
    for (int32_t t : m_star[su]) {
      auto st = static_cast<size_t>(t);
      if (!m_triAlive[st]) continue;
      Tri& tri = m_tris[st];
      if (Contains(tri, v)) {
        m_triAlive[st] = false;
        --m_live;
      } else {
        for (int32_t& c : tri)
          if (c == u) c = v;
        m_star[sv].push_back(t);
      }
    }
    m_star[su].clear();
    m_alive[su] = false;
    m_quadric[sv].Add(m_quadric[su]);
    std::erase_if(m_star[sv], [&](int32_t t) { return !m_triAlive[static_cast<size_t>(t)]; });
    std::vector<int32_t> around;
    Neighbours(v, around);
    Schedule(v);
    for (int32_t w : around) {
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
  std::vector<bool> m_triAlive;
  size_t m_live = 0;
  std::vector<std::vector<int32_t>> m_star;  // triangles around each vertex
  std::vector<bool> m_alive, m_frozen;
  std::vector<uint32_t> m_stamp;
  std::vector<Quadric> m_quadric;
  std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> m_queue;
  std::vector<int32_t> m_nu, m_nv;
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
