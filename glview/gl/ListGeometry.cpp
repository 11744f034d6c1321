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
  bool Make(const IGLViewVertexBuffer& buffer, const std::vector<const TVECTOR*>& positions, int threads,
            const std::function<bool()>& stop) {
    const CGLViewIndexArray* polygons = buffer.GetIndexArray();
    const IGLViewVertexArray* vertices = buffer.GetVertexArray();
    m_count = polygons != nullptr && vertices != nullptr ? polygons->GetCount() : 0;
    const size_t nv = positions.size();
    m_corners.assign(static_cast<size_t>(m_count) * 4, kNone);
    if (!Run(Slices(static_cast<size_t>(m_count), kSlice), threads, [&](int slice) {
          const int last = std::min(m_count, (slice + 1) * kSlice);
          for (int k = slice * kSlice; k < last; ++k) {
            const CGLViewIndex* p = polygons->GetAt(k);
            const int n = p->GetCount();
            if (n != 3 && n != 4) continue;
            uint32_t c[4] = {kNone, kNone, kNone, kNone};
            bool drawn = true;
            for (int i = 0; i < n && drawn; ++i) {
              const int v = vertices->IndexOf(p->GetVertex(i));
              drawn = v >= 0 && positions[static_cast<size_t>(v)] != nullptr;
              c[i] = static_cast<uint32_t>(v);
            }
            if (drawn) std::copy(c, c + 4, m_corners.begin() + static_cast<ptrdiff_t>(k) * 4);
          }
        }, stop))
      return false;
    // The polygons of each vertex: counted, then placed. The order within a
    // vertex's list depends on the threads, so nothing may depend on it.
    m_offsets.assign(nv + 1, 0);
    if (!Run(Slices(static_cast<size_t>(m_count), kSlice), threads, [&](int slice) {
          const int last = std::min(m_count, (slice + 1) * kSlice);
          for (int k = slice * kSlice; k < last; ++k)
            for (int i = 0; i < Corners(k); ++i)
              std::atomic_ref<uint32_t>(m_offsets[Corner(k, i) + 1]).fetch_add(1, std::memory_order_relaxed);
        }, stop))
      return false;
    for (size_t v = 0; v < nv; ++v) m_offsets[v + 1] += m_offsets[v];
    m_polygons.assign(m_offsets[nv], 0);
    std::vector<uint32_t> next(m_offsets.begin(), m_offsets.end() - 1);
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
  // Polygon k has a side between a and b, either way round.
  bool HasSide(uint32_t k, uint32_t a, uint32_t b) const {
    const int n = Corners(static_cast<int>(k));
    for (int j = 0; j < n; ++j) {
      const uint32_t x = Corner(static_cast<int>(k), j), y = Corner(static_cast<int>(k), (j + 1) % n);
      if ((x == a && y == b) || (x == b && y == a)) return true;
    }
    return false;
  }

 private:
  int m_count = 0;
  std::vector<uint32_t> m_corners;
  std::vector<uint32_t> m_offsets;
  std::vector<uint32_t> m_polygons;
};

// Joins the parts in their order into `out`.
template <class T>
void Join(std::vector<std::vector<T>>& parts, std::vector<T>& out) {
  size_t n = 0;
  for (const auto& p : parts) n += p.size();
  out.clear();
  out.reserve(n);
  for (auto& p : parts) {
    out.insert(out.end(), p.begin(), p.end());
    std::vector<T>().swap(p);
  }
}

bool MakeEdges(const CCornerTable& table, int threads, tagGLVIEW_LIST_GEOMETRY& out, const std::function<bool()>& stop) {
  const int n = table.Count();
  std::vector<std::vector<uint32_t>> parts(static_cast<size_t>(Slices(static_cast<size_t>(n), kSlice)));
  if (!Run(static_cast<int>(parts.size()), threads, [&](int slice) {
        std::vector<uint32_t>& part = parts[static_cast<size_t>(slice)];
        const int last = std::min(n, (slice + 1) * kSlice);
        for (int k = slice * kSlice; k < last; ++k) {
          const int corners = table.Corners(k);
          for (int i = 0; i < corners; ++i) {
            const uint32_t a = table.Corner(k, i), b = table.Corner(k, (i + 1) % corners);
            if (a == b) continue;
            bool first = true;
            for (int j = 0; j < i && first; ++j) {
              const uint32_t x = table.Corner(k, j), y = table.Corner(k, (j + 1) % corners);
              first = !((x == a && y == b) || (x == b && y == a));
            }
            for (const uint32_t* f = table.PolygonsBegin(a); f != table.PolygonsEnd(a) && first; ++f)
              first = !(*f < static_cast<uint32_t>(k) && table.HasSide(*f, a, b));
            if (!first) continue;
            part.push_back(a);
            part.push_back(b);
          }
        }
      }, stop))
    return false;
  Join(parts, out.edges);
  return true;
}

// One run's strips, lone triangles and quadrilaterals.
struct tagRUN_FACES {
  std::vector<uint32_t> vertices, starts, polygons, quads;
};

void MakeRunFaces(const CCornerTable& table, int first, int last, tagRUN_FACES& run) {
  std::vector<uint8_t> used(static_cast<size_t>(last - first), 0);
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
  out.normals.assign(static_cast<size_t>(n), TVECTOR());
  out.hasNormal.assign(static_cast<size_t>(n), 0);
  if (!Run(Slices(static_cast<size_t>(n), kSlice), threads, [&](int slice) {
        const int last = std::min(n, (slice + 1) * kSlice);
        for (int k = slice * kSlice; k < last; ++k)
          if (table.Corners(k) != 0)
            out.hasNormal[static_cast<size_t>(k)] = polygons->GetAt(k)->ComputeNormal(out.normals[static_cast<size_t>(k)]) ? 1 : 0;
      }, stop))
    return false;
  std::vector<tagRUN_FACES> runs(static_cast<size_t>(Slices(static_cast<size_t>(n), kStripRun)));
  if (!Run(static_cast<int>(runs.size()), threads, [&](int r) {
        MakeRunFaces(table, r * kStripRun, std::min(n, (r + 1) * kStripRun), runs[static_cast<size_t>(r)]);
      }, stop))
    return false;
  size_t vertices = 0, strips = 0, quads = 0;
  for (const tagRUN_FACES& r : runs) {
    vertices += r.vertices.size();
    strips += r.starts.size();
    quads += r.quads.size();
  }
  out.stripVertices.reserve(vertices);
  out.stripPolygons.reserve(vertices);
  out.stripStarts.reserve(strips + 1);
  out.quads.reserve(quads);
  for (tagRUN_FACES& r : runs) {
    const auto base = static_cast<uint32_t>(out.stripVertices.size());
    for (uint32_t s : r.starts) out.stripStarts.push_back(base + s);
    out.stripVertices.insert(out.stripVertices.end(), r.vertices.begin(), r.vertices.end());
    out.stripPolygons.insert(out.stripPolygons.end(), r.polygons.begin(), r.polygons.end());
    out.quads.insert(out.quads.end(), r.quads.begin(), r.quads.end());
    r = tagRUN_FACES();
  }
  out.stripStarts.push_back(static_cast<uint32_t>(out.stripVertices.size()));
  return true;
}

bool Make(const IGLViewVertexBuffer& buffer, unsigned kinds, int threads, tagGLVIEW_LIST_GEOMETRY& out,
          const std::function<bool()>& stop) {
  IGLViewVertexArray* vertices = buffer.GetVertexArray();
  const int nv = vertices != nullptr ? vertices->GetCount() : 0;
  out.positions.assign(static_cast<size_t>(nv), nullptr);
  if (!Run(Slices(static_cast<size_t>(nv), kSlice), threads, [&](int slice) {
        const int last = std::min(nv, (slice + 1) * kSlice);
        for (int i = slice * kSlice; i < last; ++i) out.positions[static_cast<size_t>(i)] = vertices->GetAt(i)->GetPosition();
      }, stop))
    return false;
  CCornerTable table;
  if (!table.Make(buffer, out.positions, threads, stop)) return false;
  if ((kinds & GLVLG_EDGES) != 0 && !MakeEdges(table, threads, out, stop)) return false;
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
