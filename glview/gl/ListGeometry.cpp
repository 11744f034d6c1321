#include "glview/gl/ListGeometry.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "base/Parallel.h"
#include "glview/VertexBuffer.h"

namespace {

constexpr uint32_t kNone = UINT32_MAX;
// Polygons (or vertices) a task takes at a time.
constexpr int kSlice = 4096;
// The polygons a strip may gather from: a fixed run, so that the strips do
// not depend on how many threads share the runs out.
constexpr int kStripRun = 65536;

bool Run(int count, int threads, const std::function<void(int)>& task, const std::function<bool()>& stop) {
  if (count <= 0) return true;
  if (stop) return ParallelFor(count, threads, task, stop);
  ParallelFor(count, threads, task);
  return true;
}

int Slices(size_t n, int slice) { return static_cast<int>((n + static_cast<size_t>(slice) - 1) / static_cast<size_t>(slice)); }

// The polygons' corners as vertex numbers, four slots each: a polygon that
// is not drawn has none in its first slot, a triangle none in its last.
// With each vertex, the polygons that have it.
class CCornerTable {
 public:
  bool Make(const IGLViewVertexBuffer& buffer, const TGLViewListArray<const TVECTOR*>& positions, int threads,
            const std::function<bool()>& stop) {
    const CGLViewIndexArray* polygons = buffer.GetIndexArray();
    const IGLViewVertexArray* vertices = buffer.GetVertexArray();
    m_count = polygons != nullptr && vertices != nullptr ? polygons->GetCount() : 0;
    const size_t nv = positions.size();
    m_corners.resize(static_cast<size_t>(m_count) * 4);
    // The polygons of each vertex: counted with the corners, then placed.
    // The order within a vertex's list depends on the threads, so nothing
    // may depend on it.
    m_offsets.assign(nv + 1, 0);
    if (!Run(Slices(static_cast<size_t>(m_count), kSlice), threads, [&](int slice) {
          const int last = std::min(m_count, (slice + 1) * kSlice);
          for (int k = slice * kSlice; k < last; ++k) {
            const CGLViewIndex* p = polygons->GetAt(k);
            const int n = p->GetCount();
            uint32_t c[4] = {kNone, kNone, kNone, kNone};
            bool drawn = n == 3 || n == 4;
            for (int i = 0; i < n && drawn; ++i) {
              const int v = vertices->IndexOf(p->GetVertex(i));
              drawn = v >= 0 && positions[static_cast<size_t>(v)] != nullptr;
              c[i] = static_cast<uint32_t>(v);
            }
            if (!drawn) c[0] = kNone;
            std::copy(c, c + 4, m_corners.begin() + static_cast<ptrdiff_t>(k) * 4);
            for (int i = 0; drawn && i < n; ++i)
              std::atomic_ref<uint32_t>(m_offsets[c[i] + 1]).fetch_add(1, std::memory_order_relaxed);
          }
        }, stop))
      return false;
    for (size_t v = 0; v < nv; ++v) m_offsets[v + 1] += m_offsets[v];
    m_polygons.resize(m_offsets[nv]);
    TGLViewListArray<uint32_t> next(m_offsets.begin(), m_offsets.end() - 1);
    return Run(Slices(static_cast<size_t>(m_count), kSlice), threads, [&](int slice) {
      const int last = std::min(m_count, (slice + 1) * kSlice);
      for (int k = slice * kSlice; k < last; ++k)
        for (int i = 0; i < Corners(k); ++i) {
          const uint32_t at = std::atomic_ref<uint32_t>(next[Corner(k, i)]).fetch_add(1, std::memory_order_relaxed);
          m_polygons[at] = static_cast<uint32_t>(k);
        }
    }, stop);
  }

  int Count() const { return m_count; }
  // 3 or 4; 0 for a polygon that is not drawn.
  int Corners(int k) const {
    const uint32_t* c = &m_corners[static_cast<size_t>(k) * 4];
    return c[0] == kNone ? 0 : c[3] == kNone ? 3 : 4;
  }
  uint32_t Corner(int k, int i) const { return m_corners[static_cast<size_t>(k) * 4 + static_cast<size_t>(i)]; }
  const uint32_t* PolygonsBegin(uint32_t v) const { return m_polygons.data() + m_offsets[v]; }
  const uint32_t* PolygonsEnd(uint32_t v) const { return m_polygons.data() + m_offsets[v + 1]; }

 private:
  int m_count = 0;
  TGLViewListArray<uint32_t> m_corners;
  TGLViewListArray<uint32_t> m_offsets;
  TGLViewListArray<uint32_t> m_polygons;
};

// Joins the parts in their order into `out`, copied on the cores.
template <class T>
void Join(std::vector<std::vector<T>>& parts, TGLViewListArray<T>& out, int threads) {
  std::vector<size_t> at(parts.size() + 1, 0);
  for (size_t i = 0; i < parts.size(); ++i) at[i + 1] = at[i] + parts[i].size();
  out.resize(at.back());
  ParallelFor(static_cast<int>(parts.size()), threads, [&](int i) {
    std::vector<T>& part = parts[static_cast<size_t>(i)];
    std::copy(part.begin(), part.end(), out.begin() + static_cast<ptrdiff_t>(at[static_cast<size_t>(i)]));
    std::vector<T>().swap(part);
  });
}

// Each side is made by its lower vertex: of the polygons at that vertex
// that have the side, the first gives its direction.
bool MakeEdges(const CCornerTable& table, size_t vertices, int threads, tagGLVIEW_LIST_GEOMETRY& out,
               const std::function<bool()>& stop) {
  std::vector<std::vector<uint32_t>> parts(static_cast<size_t>(Slices(vertices, kSlice)));
  if (!Run(static_cast<int>(parts.size()), threads, [&](int slice) {
        std::vector<uint32_t>& part = parts[static_cast<size_t>(slice)];
        struct tagSIDE {
          uint32_t other, polygon;
          int side;  // its place in the polygon
          bool out;  // from the lower vertex to the other
        };
        std::vector<tagSIDE> sides;
        const uint32_t last = static_cast<uint32_t>(std::min(vertices, (static_cast<size_t>(slice) + 1) * kSlice));
        for (uint32_t v = static_cast<uint32_t>(slice) * kSlice; v < last; ++v) {
          sides.clear();
          for (const uint32_t* f = table.PolygonsBegin(v); f != table.PolygonsEnd(v); ++f) {
            const int k = static_cast<int>(*f), n = table.Corners(k);
            // Each side of the polygon at v, in the polygon's order.
            for (int i = 0; i < n; ++i) {
              const uint32_t a = table.Corner(k, i), b = table.Corner(k, (i + 1) % n);
              if (a == v && b > v) sides.push_back({b, *f, i, true});
              if (b == v && a > v) sides.push_back({a, *f, i, false});
            }
          }
          // The first polygon (then its first side) of each other vertex;
          // the sides made in the order of the other vertices.
          std::sort(sides.begin(), sides.end(), [](const tagSIDE& x, const tagSIDE& y) {
            if (x.other != y.other) return x.other < y.other;
            return x.polygon != y.polygon ? x.polygon < y.polygon : x.side < y.side;
          });
          for (size_t i = 0; i < sides.size(); ++i) {
            if (i > 0 && sides[i].other == sides[i - 1].other) continue;
            part.push_back(sides[i].out ? v : sides[i].other);
            part.push_back(sides[i].out ? sides[i].other : v);
          }
        }
      }, stop))
    return false;
  Join(parts, out.edges, threads);
  return true;
}

// One run's strips, lone triangles and quadrilaterals.
struct tagRUN_FACES {
  std::vector<uint32_t> vertices, starts, polygons, quads;
};

void MakeRunFaces(const CCornerTable& table, int first, int last, tagRUN_FACES& run) {
  std::vector<uint8_t> used(static_cast<size_t>(last - first), 0);
  run.vertices.reserve(3 * static_cast<size_t>(last - first));
  run.polygons.reserve(3 * static_cast<size_t>(last - first));
  auto isFree = [&](uint32_t f) {
    return f >= static_cast<uint32_t>(first) && f < static_cast<uint32_t>(last) && !used[f - static_cast<uint32_t>(first)] &&
           table.Corners(static_cast<int>(f)) == 3;
  };
  for (int k = first; k < last; ++k) {
    const int corners = table.Corners(k);
    if (corners == 4) run.quads.push_back(static_cast<uint32_t>(k));
    if (corners != 3 || used[static_cast<size_t>(k - first)]) continue;
    used[static_cast<size_t>(k - first)] = 1;
    const size_t start = run.vertices.size();
    for (int i = 0; i < 3; ++i) {
      run.vertices.push_back(table.Corner(k, i));
      run.polygons.push_back(static_cast<uint32_t>(k));
    }
    // Triangle q of a strip is drawn from its vertices q, q + 1, q + 2,
    // the first two swapped where q is odd; the next triangle must have
    // them as its first two corners, in that order.
    for (size_t q = 1;; ++q) {
      const uint32_t a = run.vertices[run.vertices.size() - 2], b = run.vertices.back();
      const uint32_t x = q % 2 == 0 ? a : b, y = q % 2 == 0 ? b : a;
      uint32_t best = kNone;
      for (const uint32_t* f = table.PolygonsBegin(x); f != table.PolygonsEnd(x); ++f)
        if (*f < best && isFree(*f) && table.Corner(static_cast<int>(*f), 0) == x && table.Corner(static_cast<int>(*f), 1) == y)
          best = *f;
      if (best == kNone) break;
      used[best - static_cast<uint32_t>(first)] = 1;
      run.vertices.push_back(table.Corner(static_cast<int>(best), 2));
      run.polygons.push_back(best);
    }
    run.starts.push_back(static_cast<uint32_t>(start));
  }
}

bool MakeFaces(const IGLViewVertexBuffer& buffer, const CCornerTable& table, int threads, tagGLVIEW_LIST_GEOMETRY& out,
               const std::function<bool()>& stop) {
  const int n = table.Count();
  const CGLViewIndexArray* polygons = buffer.GetIndexArray();
  out.normals.resize(static_cast<size_t>(n));
  out.hasNormal.resize(static_cast<size_t>(n));
  if (!Run(Slices(static_cast<size_t>(n), kSlice), threads, [&](int slice) {
        const int last = std::min(n, (slice + 1) * kSlice);
        for (int k = slice * kSlice; k < last; ++k) {
          const size_t i = static_cast<size_t>(k);
          out.hasNormal[i] = table.Corners(k) != 0 && polygons->GetAt(k)->ComputeNormal(out.normals[i]) ? 1 : 0;
        }
      }, stop))
    return false;
  std::vector<tagRUN_FACES> runs(static_cast<size_t>(Slices(static_cast<size_t>(n), kStripRun)));
  if (!Run(static_cast<int>(runs.size()), threads, [&](int r) {
        MakeRunFaces(table, r * kStripRun, std::min(n, (r + 1) * kStripRun), runs[static_cast<size_t>(r)]);
      }, stop))
    return false;
  // Each run's part copied into place on the cores.
  std::vector<size_t> vertices(runs.size() + 1, 0), strips(runs.size() + 1, 0), quads(runs.size() + 1, 0);
  for (size_t r = 0; r < runs.size(); ++r) {
    vertices[r + 1] = vertices[r] + runs[r].vertices.size();
    strips[r + 1] = strips[r] + runs[r].starts.size();
    quads[r + 1] = quads[r] + runs[r].quads.size();
  }
  out.stripVertices.resize(vertices.back());
  out.stripPolygons.resize(vertices.back());
  // Each strip's start, and the end of the last.
  out.stripStarts.resize(strips.back() + 1);
  out.quads.resize(quads.back());
  ParallelFor(static_cast<int>(runs.size()), threads, [&](int i) {
    const size_t r = static_cast<size_t>(i);
    tagRUN_FACES& run = runs[r];
    const auto base = static_cast<uint32_t>(vertices[r]);
    std::copy(run.vertices.begin(), run.vertices.end(), out.stripVertices.begin() + static_cast<ptrdiff_t>(vertices[r]));
    std::copy(run.polygons.begin(), run.polygons.end(), out.stripPolygons.begin() + static_cast<ptrdiff_t>(vertices[r]));
    for (size_t s = 0; s < run.starts.size(); ++s) out.stripStarts[strips[r] + s] = base + run.starts[s];
    std::copy(run.quads.begin(), run.quads.end(), out.quads.begin() + static_cast<ptrdiff_t>(quads[r]));
    run = tagRUN_FACES();
  });
  out.stripStarts.back() = static_cast<uint32_t>(out.stripVertices.size());
  return true;
}

bool Make(const IGLViewVertexBuffer& buffer, unsigned kinds, int threads, tagGLVIEW_LIST_GEOMETRY& out,
          const std::function<bool()>& stop) {
  IGLViewVertexArray* vertices = buffer.GetVertexArray();
  const int nv = vertices != nullptr ? vertices->GetCount() : 0;
  out.positions.resize(static_cast<size_t>(nv));
  if (!Run(Slices(static_cast<size_t>(nv), kSlice), threads, [&](int slice) {
        const int last = std::min(nv, (slice + 1) * kSlice);
        for (int i = slice * kSlice; i < last; ++i) out.positions[static_cast<size_t>(i)] = vertices->GetAt(i)->GetPosition();
      }, stop))
    return false;
  CCornerTable table;
  if (!table.Make(buffer, out.positions, threads, stop)) return false;
  if ((kinds & GLVLG_EDGES) != 0 && !MakeEdges(table, out.positions.size(), threads, out, stop)) return false;
  if ((kinds & GLVLG_FACES) != 0 && !MakeFaces(buffer, table, threads, out, stop)) return false;
  return true;
}

}  // namespace

bool GLViewMakeListGeometry(const IGLViewVertexBuffer& buffer, unsigned kinds, int threads,
                            tagGLVIEW_LIST_GEOMETRY& out, const std::function<bool()>& stop) {
  out = tagGLVIEW_LIST_GEOMETRY();
  try {
    if (Make(buffer, kinds, std::max(threads, 1), out, stop)) return true;
  } catch (const std::bad_alloc&) {
  }
  out = tagGLVIEW_LIST_GEOMETRY();
  return false;
}
