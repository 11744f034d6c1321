// Polygon sets (join, weld) and the two body builders.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "KernelInternal.h"

// ---- Polygon sets -----------------------------------------------------------

size_t ltPolygonSet::FaceCount() const {
  return static_cast<size_t>(std::count(faceIndices.begin(), faceIndices.end(), kFaceEnd));
}

void ltPolygonSet::Join(const ltPolygonSet& other) {
  if (vertices.size() + other.vertices.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw ltErrInvalid("too many vertices in one polygon set");
  const auto base = static_cast<int32_t>(vertices.size());
  vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
  faceIndices.reserve(faceIndices.size() + other.faceIndices.size());
  for (int32_t w : other.faceIndices) faceIndices.push_back(w == kFaceEnd ? kFaceEnd : w + base);
}

namespace {

struct CellKey {
  int64_t x, y, z;
  bool operator==(const CellKey&) const = default;
};
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}
int64_t CellOf(double v, double cell) {
  double c = std::floor(v / cell);
  // Far-out values share the outermost cells; distances still decide.
  constexpr double kLimit = 4.0e18;
  if (!(c > -kLimit)) return static_cast<int64_t>(-kLimit);
  if (c > kLimit) return static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(c);
}

// An open-addressing table from 64-bit hashes to vertex numbers; `same`
// decides whether a stored vertex matches the one looked for.
class VertexTable {
 public:
  explicit VertexTable(size_t count) {
    size_t capacity = 16;
    while (capacity < 2 * count) capacity *= 2;
    m_slots.assign(capacity, Slot{0, -1});
  }
  // The vertex stored for `hash` that `same` accepts, or -1.
  template <typename Same>
  int32_t Find(uint64_t hash, Same same) const {
    for (size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
      const Slot& s = m_slots[i];
      if (s.vertex < 0) return -1;
      if (s.hash == hash && same(s.vertex)) return s.vertex;
    }
  }
  // Stores or replaces the entry for which `same` holds.
  template <typename Same>
  void Put(uint64_t hash, int32_t vertex, Same same) {
    for (size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
      Slot& s = m_slots[i];
      if (s.vertex < 0 || (s.hash == hash && same(s.vertex))) {
        s = Slot{hash, vertex};
        return;
      }
    }
  }

 private:
  struct Slot {
    uint64_t hash;
    int32_t vertex;
  };
  std::vector<Slot> m_slots;
};

uint64_t HashOf(const CellKey& k) {
  return Mix(Mix(Mix(static_cast<uint64_t>(k.x)) ^ static_cast<uint64_t>(k.y)) ^ static_cast<uint64_t>(k.z));
}
CellKey BitsOf(const ltVec3& v) {
  return {std::bit_cast<int64_t>(v.x), std::bit_cast<int64_t>(v.y), std::bit_cast<int64_t>(v.z)};
}

// For each vertex the vertex it is welded to: the first vertex within the
// tolerance (itself when there is none). Exact copies, the common case, are
// found by hashing; the others land in a grid of cells four tolerances wide,
// and only the cells that the tolerance reaches are searched.
std::vector<int32_t> WeldTargets(const std::vector<ltVec3>& v, double tolerance) {
  std::vector<int32_t> target(v.size());
  const double cell = tolerance > 0 ? 4 * tolerance : 1.0;
  const double tol2 = tolerance * tolerance;
  auto cellOf = [&](const ltVec3& p) { return CellKey{CellOf(p.x, cell), CellOf(p.y, cell), CellOf(p.z, cell)}; };
  VertexTable exact(v.size());
  VertexTable head(tolerance > 0 ? v.size() : 0);  // cell -> last kept vertex in it
  std::vector<int32_t> next(v.size(), -1);          // chain of kept vertices in a cell
  for (size_t i = 0; i < v.size(); ++i) {
    const CellKey bits = BitsOf(v[i]);
    const uint64_t bitsHash = HashOf(bits);
    auto sameBits = [&](int32_t j) { return BitsOf(v[static_cast<size_t>(j)]) == bits; };
    if (int32_t j = exact.Find(bitsHash, sameBits); j >= 0) {
      target[i] = target[static_cast<size_t>(j)];
      continue;
    }
    exact.Put(bitsHash, static_cast<int32_t>(i), sameBits);
    target[i] = static_cast<int32_t>(i);
    if (!(tolerance > 0)) continue;
    const CellKey lo = cellOf(v[i] - ltVec3{tolerance, tolerance, tolerance});
    const CellKey hi = cellOf(v[i] + ltVec3{tolerance, tolerance, tolerance});
    int32_t best = -1;
    for (int64_t x = lo.x; x <= hi.x; ++x)
      for (int64_t y = lo.y; y <= hi.y; ++y)
        for (int64_t z = lo.z; z <= hi.z; ++z) {
          const CellKey k{x, y, z};
          int32_t first = head.Find(HashOf(k), [&](int32_t j) { return cellOf(v[static_cast<size_t>(j)]) == k; });
          for (int32_t j = first; j >= 0; j = next[static_cast<size_t>(j)]) {
            ltVec3 d = v[i] - v[static_cast<size_t>(j)];
            if (Dot(d, d) <= tol2 && (best < 0 || j < best)) best = j;
          }
        }
    if (best >= 0) {
      target[i] = best;
      continue;
    }
    const CellKey own = cellOf(v[i]);
    auto sameCell = [&](int32_t j) { return cellOf(v[static_cast<size_t>(j)]) == own; };
    next[i] = head.Find(HashOf(own), sameCell);
    head.Put(HashOf(own), static_cast<int32_t>(i), sameCell);
  }
  return target;
}

}  // namespace

void ltPolygonSet::Weld(double tolerance) {
  if (!(tolerance >= 0) || !std::isfinite(tolerance)) throw ltErrInvalid("the weld tolerance must be 0 or more");
  std::vector<int32_t> target = WeldTargets(vertices, tolerance);
  // Kept vertices stay in their order.
  std::vector<int32_t> number(vertices.size(), -1);
  std::vector<ltVec3> kept;
  for (size_t i = 0; i < vertices.size(); ++i) {
    if (target[i] == static_cast<int32_t>(i)) {
      number[i] = static_cast<int32_t>(kept.size());
      kept.push_back(vertices[i]);
    }
  }
  std::vector<int32_t> faces;
  faces.reserve(faceIndices.size());
  std::vector<int32_t> face;
  for (int32_t w : faceIndices) {
    if (w != kFaceEnd) {
      if (w < 0 || static_cast<size_t>(w) >= vertices.size()) throw ltErrInvalid("a corner lies outside the set");
      int32_t c = number[static_cast<size_t>(target[static_cast<size_t>(w)])];
      if (face.empty() || face.back() != c) face.push_back(c);
      continue;
    }
    while (face.size() > 1 && face.front() == face.back()) face.pop_back();
    if (face.size() >= 3) {
      faces.insert(faces.end(), face.begin(), face.end());
      faces.push_back(kFaceEnd);
    }
    face.clear();
  }
  vertices = std::move(kept);
  faceIndices = std::move(faces);
}

// ---- Builders ---------------------------------------------------------------

namespace {

// A face of the polygon data with at least three different corners.
struct DataFace {
  size_t first;
  int32_t count;
  int32_t index;  // position in the data
};

std::vector<DataFace> UsableFaces(const ltPolygonSet& data, size_t& faceCount) {
  std::vector<DataFace> faces;
  const auto n = static_cast<int64_t>(data.vertices.size());
  for (const ltVec3& p : data.vertices)
    if (!IsFinite(p)) throw ltErrInvalid("a vertex of the polygon data is not finite");
  size_t start = 0;
  int32_t index = 0;
  std::vector<int32_t> seen;
  for (size_t i = 0; i < data.faceIndices.size(); ++i) {
    int32_t w = data.faceIndices[i];
    if (w != ltPolygonSet::kFaceEnd) {
      if (w < 0 || w >= n) throw ltErrInvalid("a corner of the polygon data lies outside its vertices");
      continue;
    }
    seen.assign(data.faceIndices.begin() + static_cast<ptrdiff_t>(start),
                data.faceIndices.begin() + static_cast<ptrdiff_t>(i));
    std::sort(seen.begin(), seen.end());
    bool distinct = std::adjacent_find(seen.begin(), seen.end()) == seen.end();
    if (seen.size() >= 3 && distinct) faces.push_back({start, static_cast<int32_t>(i - start), index});
    ++index;
    start = i + 1;
  }
  if (start != data.faceIndices.size()) throw ltErrInvalid("the last face of the polygon data has no end");
  faceCount = static_cast<size_t>(index);
  return faces;
}

// A directed edge of a face.
struct DirEdge {
  uint64_t key;  // lower vertex in the high half, higher in the low half
  bool forward;  // runs from the lower vertex to the higher
  int32_t face;  // into the usable faces
};

std::vector<DirEdge> EdgesOf(const ltPolygonSet& data, const std::vector<DataFace>& faces) {
  std::vector<DirEdge> edges;
  for (size_t f = 0; f < faces.size(); ++f) {
    const DataFace& df = faces[f];
    for (int32_t i = 0; i < df.count; ++i) {
      int32_t a = data.faceIndices[df.first + static_cast<size_t>(i)];
      int32_t b = data.faceIndices[df.first + static_cast<size_t>((i + 1) % df.count)];
      auto lo = static_cast<uint64_t>(std::min(a, b)), hi = static_cast<uint64_t>(std::max(a, b));
      edges.push_back({(lo << 32) | hi, a < b, static_cast<int32_t>(f)});
    }
  }
  std::sort(edges.begin(), edges.end(), [](const DirEdge& x, const DirEdge& y) { return x.key < y.key; });
  return edges;
}

int32_t Find(std::vector<int32_t>& parent, int32_t x) {
  while (parent[static_cast<size_t>(x)] != x) {
    parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
    x = parent[static_cast<size_t>(x)];
  }
  return x;
}

// Groups faces into shells joined by shared edges; empty when an edge has
// more than two faces or two faces run along it the same way.
bool ShellsOf(const ltPolygonSet& data, const std::vector<DataFace>& faces, std::vector<int32_t>& shell) {
  std::vector<DirEdge> edges = EdgesOf(data, faces);
  std::vector<int32_t> parent(faces.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (size_t i = 0; i < edges.size();) {
    size_t j = i;
    while (j < edges.size() && edges[j].key == edges[i].key) ++j;
    if (j - i > 2) return false;
    if (j - i == 2) {
      if (edges[i].forward == edges[i + 1].forward) return false;
      parent[static_cast<size_t>(Find(parent, edges[i].face))] = Find(parent, edges[i + 1].face);
    }
    i = j;
  }
  shell.resize(faces.size());
  for (size_t f = 0; f < faces.size(); ++f) shell[f] = Find(parent, static_cast<int32_t>(f));
  return true;
}

// Makes one body per group (groups in the order of their first face); each
// body takes only the vertices its faces use, in the order they are used.
ltBuildResult MakeBodies(ltScene& scene, const ltPolygonSet& data, const std::vector<DataFace>& faces,
                         const std::vector<int32_t>& group, size_t faceCount) {
  ltBuildResult result;
  result.faces.resize(faceCount);
  if (faces.empty()) return result;
  std::unordered_map<int32_t, int32_t> rank;
  std::vector<int32_t> groupRank(faces.size());
  for (size_t f = 0; f < faces.size(); ++f)
    groupRank[f] = rank.try_emplace(group[f], static_cast<int32_t>(rank.size())).first->second;
  std::vector<size_t> order(faces.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return groupRank[a] < groupRank[b]; });

  ltNode& node = scene.AddNode("Mesh");
  std::vector<int32_t> number(data.vertices.size(), -1);  // data vertex -> point of the current body
  std::vector<size_t> numbered;
  std::vector<int32_t> corners;
  ltBody* body = nullptr;
  int32_t current = -1;
  for (size_t f : order) {
    if (groupRank[f] != current) {
      current = groupRank[f];
      for (size_t v : numbered) number[v] = -1;
      numbered.clear();
      node.items.push_back(ltShape{ltShapeBody, std::make_unique<ltBody>()});
      body = node.items.back().body.get();
      result.bodies.push_back(body);
    }
    corners.clear();
    for (int32_t i = 0; i < faces[f].count; ++i) {
      auto v = static_cast<size_t>(data.faceIndices[faces[f].first + static_cast<size_t>(i)]);
      if (number[v] < 0) {
        number[v] = static_cast<int32_t>(body->points.size());
        numbered.push_back(v);
        body->points.push_back(data.vertices[v]);
      }
      corners.push_back(number[v]);
    }
    result.faces[static_cast<size_t>(faces[f].index)] = ltFaceRef{body, body->FaceCount()};
    body->AddFace(corners.data(), static_cast<int32_t>(corners.size()));
  }
  return result;
}

}  // namespace

ltBuildResult ltBuildShellBodies(ltScene& scene, const ltPolygonSet& data) {
  ltRequireModule("geometry");
  scene.RequireEditing();
  size_t faceCount = 0;
  std::vector<DataFace> faces = UsableFaces(data, faceCount);
  std::vector<int32_t> shell;
  if (!ShellsOf(data, faces, shell)) {
    ltBuildResult none;
    none.faces.resize(faceCount);
    return none;
  }
  return MakeBodies(scene, data, faces, shell, faceCount);
}

ltBuildResult ltBuildMeshBody(ltScene& scene, const ltPolygonSet& data) {
  ltRequireModule("geometry");
  scene.RequireEditing();
  size_t faceCount = 0;
  std::vector<DataFace> faces = UsableFaces(data, faceCount);
  return MakeBodies(scene, data, faces, std::vector<int32_t>(faces.size(), 0), faceCount);
}
