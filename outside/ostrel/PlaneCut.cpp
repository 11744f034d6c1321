#include "outside/ostrel/PlaneCut.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "outside/ostrel/Cap.h"

namespace {

// The plane in the object's own coordinates: d(p) = p . n + c, with the
// distances of all vertices and the side each one is on.
struct CSides {
  double n[3];
  double c;
  std::vector<double> d;
  std::vector<uint8_t> pos;   // d >= 0
  std::vector<uint8_t> zero;  // d == 0
};

void Classify(const CExchangeMesh& o, const CCutPlane& plane, CSides& s) {
  const double* m = o.matrix;
  const double* N = plane.normal;
  // World = p A + t (row vectors), so d = p . (A N) + (t - P) . N.
  for (int i = 0; i < 3; ++i) s.n[i] = m[4 * i] * N[0] + m[4 * i + 1] * N[1] + m[4 * i + 2] * N[2];
  s.c = (m[12] - plane.point[0]) * N[0] + (m[13] - plane.point[1]) * N[1] + (m[14] - plane.point[2]) * N[2];
  const int32_t nv = o.VertexCount();
  s.d.resize(static_cast<size_t>(nv));
  s.pos.resize(static_cast<size_t>(nv));
  s.zero.resize(static_cast<size_t>(nv));
  for (int32_t v = 0; v < nv; ++v) {
    const double tx = o.xyz[3 * v] * s.n[0], ty = o.xyz[3 * v + 1] * s.n[1], tz = o.xyz[3 * v + 2] * s.n[2];
    double d = tx + ty + tz + s.c;
    // What rounding leaves of a point on the plane is the plane.
    if (std::fabs(d) <= 1e-12 * (std::fabs(tx) + std::fabs(ty) + std::fabs(tz) + std::fabs(s.c))) d = 0;
    s.d[v] = d;
    s.pos[v] = d >= 0;
    s.zero[v] = d == 0;
  }
}

uint64_t EdgeKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(a) << 32) | b;
}
// A point of the section that is an original vertex.
uint64_t OnKey(uint32_t v) { return (static_cast<uint64_t>(v) << 32) | v; }

// The crossing of edge p (positive side) - q (negative side): exactly p
// when p lies on the plane.
void CrossPoint(const CExchangeMesh& o, const CSides& s, int32_t p, int32_t q, double out[3]) {
  if (s.zero[p]) {
    for (int k = 0; k < 3; ++k) out[k] = o.xyz[3 * p + k];
    return;
  }
  const double t = s.d[q] / (s.d[q] - s.d[p]);
  for (int k = 0; k < 3; ++k) out[k] = o.xyz[3 * q + k] + (o.xyz[3 * p + k] - o.xyz[3 * q + k]) * t;
}

// Visits every facet as a polygon; a quad whose corners alternate between
// the sides is visited as its two triangles, so that each polygon crosses
// the plane at most twice.
template <class F>
void ForEachPolygon(const CExchangeMesh& o, const CSides& s, F visit) {
  const int32_t nf = o.FacetCount();
  for (int32_t f = 0; f < nf; ++f) {
    const int32_t* c = o.Facet(f);
    const int n = o.FacetSize(f);
    if (n == 4 && s.pos[c[0]] == s.pos[c[2]] && s.pos[c[1]] == s.pos[c[3]] && s.pos[c[0]] != s.pos[c[1]]) {
      const int32_t t1[3] = {c[0], c[1], c[2]}, t2[3] = {c[2], c[3], c[0]};
      visit(t1, 3);
      visit(t2, 3);
    } else {
      visit(c, n);
    }
  }
}

void WorldPoint(const double* m, const double p[3], double* w) {
  for (int j = 0; j < 3; ++j) w[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
}

// ---- pieces ---------------------------------------------------------------

// A piece while it is built: corners below `base` are the object's own
// vertices, the others new ones (points on cut edges, and on the negative
// side the copies of vertices on the plane).
struct CPieceBuilder {
  uint32_t base;
  bool positive;
  std::vector<double> newXyz;
  std::vector<uint32_t> corners;
  std::vector<int32_t> start{0};
  std::vector<int32_t> isolated;

  uint32_t AddNew(const double p[3]) {
    newXyz.insert(newXyz.end(), p, p + 3);
    return base + static_cast<uint32_t>(newXyz.size() / 3 - 1);
  }
  void Add(const uint32_t* c, int n) {
    corners.insert(corners.end(), c, c + n);
    start.push_back(static_cast<int32_t>(corners.size()));
  }
  // Drops repeated corners; a polygon of five corners becomes a quad and a
  // triangle.
  void AddPolygon(uint32_t* c, int n) {
    int k = 0;
    for (int i = 0; i < n; ++i)
      if (k == 0 || c[k - 1] != c[i]) c[k++] = c[i];
    while (k > 1 && c[k - 1] == c[0]) --k;
    if (k < 3) return;
    if (k <= 4) {
      Add(c, k);
      return;
    }
    for (int i = 1; i + 1 < k;) {
      const int m = i + 2 < k ? 4 : 3;
      const uint32_t f[4] = {c[0], c[i], c[i + 1], m == 4 ? c[i + 2] : 0};
      Add(f, m);
      i += m - 2;
    }
  }
  const double* Position(const CExchangeMesh& o, uint32_t e) const {
    return e < base ? &o.xyz[3 * static_cast<size_t>(e)] : &newXyz[3 * static_cast<size_t>(e - base)];
  }
  bool IsSection(const CSides& s, uint32_t e) const { return e >= base || (positive && s.zero[e]); }
  int32_t FacetCount() const { return static_cast<int32_t>(start.size() - 1); }
};

// Chains directed edges (from, to) into closed loops that pass each vertex
// once: where a chain comes back to a vertex it passed, the part in between
// is a loop of its own (two loops touching in a vertex). Open chains are
// left.
std::vector<std::vector<uint32_t>> ClosedLoops(std::vector<std::pair<uint32_t, uint32_t>> edges) {
  std::sort(edges.begin(), edges.end());
  std::vector<uint8_t> used(edges.size(), 0);
  std::vector<std::vector<uint32_t>> loops;
  auto nextFrom = [&](uint32_t v) -> size_t {
    auto it = std::lower_bound(edges.begin(), edges.end(), std::make_pair(v, uint32_t{0}));
    for (size_t k = static_cast<size_t>(it - edges.begin()); k < edges.size() && edges[k].first == v; ++k)
      if (!used[k]) return k;
    return edges.size();
  };
  std::unordered_map<uint32_t, size_t> at;  // vertex -> place in the chain
  for (size_t s = 0; s < edges.size(); ++s) {
    if (used[s]) continue;
    std::vector<uint32_t> chain{edges[s].first};
    at.clear();
    at[chain[0]] = 0;
    size_t cur = s;
    for (;;) {
      used[cur] = 1;
      const uint32_t to = edges[cur].second;
      const auto seen = at.find(to);
      if (seen != at.end()) {
        const size_t p = seen->second;
        loops.emplace_back(chain.begin() + static_cast<std::ptrdiff_t>(p), chain.end());
        for (size_t k = p + 1; k < chain.size(); ++k) at.erase(chain[k]);
        chain.resize(p + 1);
        if (p == 0) break;
      } else {
        at[to] = chain.size();
        chain.push_back(to);
      }
      cur = nextFrom(to);
      if (cur == edges.size()) break;
    }
  }
  return loops;
}

// Closes the piece where the cut opened it: the section edges used by one
// facet only form loops, which are filled facing away from the piece.
void CapPiece(CPieceBuilder& b, const CExchangeMesh& o, const CSides& s) {
  struct Use {
    uint64_t key;
    uint32_t from, to;
  };
  std::vector<Use> uses;
  const int32_t nf = b.FacetCount();
  for (int32_t f = 0; f < nf; ++f) {
    const uint32_t* c = b.corners.data() + b.start[f];
    const int n = b.start[f + 1] - b.start[f];
    for (int q = 0; q < n; ++q) {
      const uint32_t a = c[q], e = c[(q + 1) % n];
      if (a != e && b.IsSection(s, a) && b.IsSection(s, e)) uses.push_back({EdgeKey(a, e), a, e});
    }
  }
  std::sort(uses.begin(), uses.end(), [](const Use& x, const Use& y) {
    return x.key != y.key ? x.key < y.key : (x.from != y.from ? x.from < y.from : x.to < y.to);
  });
  std::vector<std::pair<uint32_t, uint32_t>> open;
  for (size_t i = 0; i < uses.size();) {
    size_t j = i;
    while (j < uses.size() && uses[j].key == uses[i].key) ++j;
    if (j - i == 1) open.push_back({uses[i].to, uses[i].from});  // the cap runs the other way
    i = j;
  }
  if (open.empty()) return;
  const std::vector<std::vector<uint32_t>> loops = ClosedLoops(std::move(open));
  if (loops.empty()) return;

  // A frame in the plane whose normal points out of the piece.
  double nd[3] = {s.n[0], s.n[1], s.n[2]};
  const double len = std::sqrt(nd[0] * nd[0] + nd[1] * nd[1] + nd[2] * nd[2]);
  if (!(len > 0)) return;
  for (double& x : nd) x /= b.positive ? -len : len;
  int small = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(nd[k]) < std::fabs(nd[small])) small = k;
  double axis[3] = {0, 0, 0};
  axis[small] = 1;
  double e1[3] = {axis[1] * nd[2] - axis[2] * nd[1], axis[2] * nd[0] - axis[0] * nd[2], axis[0] * nd[1] - axis[1] * nd[0]};
  const double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
  for (double& x : e1) x /= l1;
  const double e2[3] = {nd[1] * e1[2] - nd[2] * e1[1], nd[2] * e1[0] - nd[0] * e1[2], nd[0] * e1[1] - nd[1] * e1[0]};

  std::vector<uint32_t> ids;
  std::vector<double> xy;
  std::vector<std::vector<int32_t>> local(loops.size());
  for (size_t l = 0; l < loops.size(); ++l) {
    for (uint32_t e : loops[l]) {
      const double* p = b.Position(o, e);
      local[l].push_back(static_cast<int32_t>(ids.size()));
      ids.push_back(e);
      xy.push_back(p[0] * e1[0] + p[1] * e1[1] + p[2] * e1[2]);
      xy.push_back(p[0] * e2[0] + p[1] * e2[1] + p[2] * e2[2]);
    }
  }
  std::vector<int32_t> triangles;
  FillLoops(xy, local, triangles);
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const uint32_t c[3] = {ids[static_cast<size_t>(triangles[t])], ids[static_cast<size_t>(triangles[t + 1])],
                           ids[static_cast<size_t>(triangles[t + 2])]};
    // Where loops touch, a triangle may meet one vertex twice; its two
    // other sides run both ways between the same vertices, so leaving it
    // out keeps the cap closed.
    if (c[0] != c[1] && c[1] != c[2] && c[2] != c[0]) b.Add(c, 3);
  }
}

// The finished piece: the object's vertices that it uses, in their order
// and at their exact positions, then the new ones.
bool FinishPiece(const CPieceBuilder& b, const CExchangeMesh& o, CExchangeMesh& out) {
  if (b.FacetCount() == 0 && b.isolated.empty()) return false;
  const size_t newCount = b.newXyz.size() / 3;
  std::vector<int32_t> map(b.base + newCount, -1);
  for (uint32_t e : b.corners) map[e] = 0;
  for (int32_t v : b.isolated) map[static_cast<size_t>(v)] = 0;
  std::copy(o.matrix, o.matrix + 16, out.matrix);
  out.Clear();
  int32_t next = 0;
  for (size_t e = 0; e < map.size(); ++e) {
    if (map[e] < 0) continue;
    map[e] = next++;
    const double* p = b.Position(o, static_cast<uint32_t>(e));
    out.xyz.insert(out.xyz.end(), p, p + 3);
  }
  out.corners.resize(b.corners.size());
  for (size_t k = 0; k < b.corners.size(); ++k) out.corners[k] = map[b.corners[k]];
  out.start = b.start;
  return true;
}

}  // namespace

bool MakeCutPlane(const double point[3], const double normal[3], CCutPlane& plane) {
  double len = 0;
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(point[k]) || !std::isfinite(normal[k])) return false;
    len += normal[k] * normal[k];
  }
  len = std::sqrt(len);
  if (!(len > 0) || !std::isfinite(len)) return false;
  for (int k = 0; k < 3; ++k) {
    plane.point[k] = point[k];
    plane.normal[k] = normal[k] / len;
  }
  return true;
}

void AppendCrossLines(const CExchangeMesh& o, const CCutPlane& plane, std::vector<CExchangeMesh>& lines) {
  CSides s;
  Classify(o, plane, s);
  // One segment per polygon that crosses: from where the polygon enters the
  // positive side to where it leaves it, so that segments of neighbouring
  // polygons follow one another.
  struct Segment {
    uint64_t from, to;
  };
  std::vector<Segment> segments;
  std::unordered_map<uint64_t, int32_t> pointOf;
  std::vector<double> points;  // world positions
  auto point = [&](uint64_t key, int32_t p, int32_t q) {
    if (pointOf.count(key)) return;
    double x[3], w[3];
    CrossPoint(o, s, p, q, x);
    WorldPoint(o.matrix, x, w);
    pointOf.emplace(key, static_cast<int32_t>(points.size() / 3));
    points.insert(points.end(), w, w + 3);
  };
  ForEachPolygon(o, s, [&](const int32_t* c, int n) {
    uint64_t entry = 0, exit = 0;
    int crossings = 0;
    for (int i = 0; i < n; ++i) {
      const int32_t a = c[i], b = c[(i + 1) % n];
      if (s.pos[a] == s.pos[b]) continue;
      const int32_t p = s.pos[a] ? a : b, q = s.pos[a] ? b : a;
      const uint64_t key = s.zero[p] ? OnKey(static_cast<uint32_t>(p)) : EdgeKey(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
      point(key, p, q);
      (s.pos[a] ? exit : entry) = key;
      ++crossings;
    }
    if (crossings == 2 && entry != exit) segments.push_back({entry, exit});
  });
  // Two polygons meeting at an edge that only touches the plane give the
  // same segment both ways: no section there.
  {
    std::vector<std::pair<std::pair<uint64_t, uint64_t>, size_t>> order;
    for (size_t i = 0; i < segments.size(); ++i) order.push_back({{segments[i].from, segments[i].to}, i});
    std::sort(order.begin(), order.end());
    std::vector<uint8_t> gone(segments.size(), 0);
    for (size_t i = 0; i < segments.size(); ++i) {
      if (gone[i]) continue;
      const std::pair<uint64_t, uint64_t> back{segments[i].to, segments[i].from};
      for (auto it = std::lower_bound(order.begin(), order.end(), std::make_pair(back, size_t{0}));
           it != order.end() && it->first == back; ++it) {
        if (!gone[it->second]) {
          gone[i] = gone[it->second] = 1;
          break;
        }
      }
    }
    std::vector<Segment> kept;
    for (size_t i = 0; i < segments.size(); ++i)
      if (!gone[i]) kept.push_back(segments[i]);
    segments.swap(kept);
  }

  // Chains: open ones first from their loose ends, then the loops.
  std::vector<std::pair<uint64_t, size_t>> outgoing;
  std::vector<uint64_t> incoming;
  for (size_t i = 0; i < segments.size(); ++i) {
    outgoing.push_back({segments[i].from, i});
    incoming.push_back(segments[i].to);
  }
  std::sort(outgoing.begin(), outgoing.end());
  std::sort(incoming.begin(), incoming.end());
  std::vector<uint8_t> used(segments.size(), 0);
  auto follow = [&](size_t first) {
    CExchangeMesh line;
    std::vector<uint64_t> keys{segments[first].from};
    size_t cur = first;
    for (;;) {
      used[cur] = 1;
      keys.push_back(segments[cur].to);
      if (segments[cur].to == keys[0]) break;
      size_t next = segments.size();
      for (auto it = std::lower_bound(outgoing.begin(), outgoing.end(), std::make_pair(segments[cur].to, size_t{0}));
           it != outgoing.end() && it->first == segments[cur].to; ++it) {
        if (!used[it->second]) {
          next = it->second;
          break;
        }
      }
      if (next == segments.size()) break;
      cur = next;
    }
    for (uint64_t k : keys) {
      const double* w = &points[3 * static_cast<size_t>(pointOf[k])];
      line.AddVertex(w[0], w[1], w[2]);
    }
    lines.push_back(std::move(line));
  };
  for (size_t i = 0; i < segments.size(); ++i)
    if (!used[i] && !std::binary_search(incoming.begin(), incoming.end(), segments[i].from)) follow(i);
  for (size_t i = 0; i < segments.size(); ++i)
    if (!used[i]) follow(i);
}

void AppendCutPieces(const CExchangeMesh& o, const CCutPlane& plane, bool fill, std::vector<CExchangeMesh>& pieces) {
  CSides s;
  Classify(o, plane, s);
  const uint32_t nv = static_cast<uint32_t>(o.VertexCount());
  CPieceBuilder pos{nv, true}, neg{nv, false};
  // Points made on the plane, by edge or by vertex on the plane: their
  // number in the positive and in the negative piece.
  std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> made;
  auto crossing = [&](int32_t a, int32_t b) -> std::pair<uint32_t, uint32_t> {
    const int32_t p = s.pos[a] ? a : b, q = s.pos[a] ? b : a;
    const uint64_t key = s.zero[p] ? OnKey(static_cast<uint32_t>(p)) : EdgeKey(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    double x[3];
    CrossPoint(o, s, p, q, x);
    const std::pair<uint32_t, uint32_t> ids{s.zero[p] ? static_cast<uint32_t>(p) : pos.AddNew(x), neg.AddNew(x)};
    made.emplace(key, ids);
    return ids;
  };
  auto onCopy = [&](int32_t v) {
    auto it = made.find(OnKey(static_cast<uint32_t>(v)));
    if (it != made.end()) return it->second.second;
    const uint32_t id = neg.AddNew(&o.xyz[3 * static_cast<size_t>(v)]);
    made.emplace(OnKey(static_cast<uint32_t>(v)), std::make_pair(static_cast<uint32_t>(v), id));
    return id;
  };

  std::vector<uint8_t> hasFacet(nv, 0);
  for (int32_t c : o.corners) hasFacet[static_cast<size_t>(c)] = 1;
  for (uint32_t v = 0; v < nv; ++v)
    if (!hasFacet[v]) (s.pos[v] ? pos : neg).isolated.push_back(static_cast<int32_t>(v));

  ForEachPolygon(o, s, [&](const int32_t* c, int n) {
    bool anyPos = false, anyNeg = false, allZero = true;
    for (int i = 0; i < n; ++i) {
      (s.pos[c[i]] ? anyPos : anyNeg) = true;
      allZero = allZero && s.zero[c[i]];
    }
    uint32_t cp[8], cn[8];
    if (!anyPos || (anyPos && !anyNeg && !allZero)) {
      for (int i = 0; i < n; ++i) cp[i] = static_cast<uint32_t>(c[i]);
      (anyPos ? pos : neg).Add(cp, n);
      return;
    }
    if (allZero) {
      // Lying in the plane: it bounds the piece on the side it faces away
      // from.
      double nx = 0, ny = 0, nz = 0;
      for (int i = 0; i < n; ++i) {
        const double* a = &o.xyz[3 * static_cast<size_t>(c[i])];
        const double* b = &o.xyz[3 * static_cast<size_t>(c[(i + 1) % n])];
        nx += (a[1] - b[1]) * (a[2] + b[2]);
        ny += (a[2] - b[2]) * (a[0] + b[0]);
        nz += (a[0] - b[0]) * (a[1] + b[1]);
      }
      if (nx * s.n[0] + ny * s.n[1] + nz * s.n[2] > 0) {
        for (int i = 0; i < n; ++i) cn[i] = onCopy(c[i]);
        neg.Add(cn, n);
      } else {
        for (int i = 0; i < n; ++i) cp[i] = static_cast<uint32_t>(c[i]);
        pos.Add(cp, n);
      }
      return;
    }
    int np = 0, nn = 0;
    for (int i = 0; i < n; ++i) {
      const int32_t a = c[i], b = c[(i + 1) % n];
      (s.pos[a] ? cp[np++] : cn[nn++]) = static_cast<uint32_t>(a);
      if (s.pos[a] != s.pos[b]) {
        const auto ids = crossing(a, b);
        cp[np++] = ids.first;
        cn[nn++] = ids.second;
      }
    }
    pos.AddPolygon(cp, np);
    neg.AddPolygon(cn, nn);
  });

  for (CPieceBuilder* b : {&pos, &neg}) {
    if (fill) CapPiece(*b, o, s);
    CExchangeMesh piece;
    if (FinishPiece(*b, o, piece)) pieces.push_back(std::move(piece));
  }
}
