#include "glview/gl/ListGeometry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "base/Parallel.h"
#include "glview/VertexBuffer.h"

namespace {

constexpr uint32_t kNone = UINT32_MAX;
// Polygons (or vertices) a task takes at a time.
constexpr int kSlice = 4096;
// The polygons a strip may gather from: a fixed run, so that the strips do
// not depend on how many threads share the runs out; small enough that the
// first run is made soon after the work starts.
constexpr int kStripRun = 16384;

bool Run(int count, int threads, const std::function<void(int)>& task, const std::function<bool()>& stop) {
  if (count <= 0) return true;
  if (stop) return ParallelFor(count, threads, task, stop);
  ParallelFor(count, threads, task);
  return true;
}

int Slices(size_t n, int slice) { return static_cast<int>((n + static_cast<size_t>(slice) - 1) / static_cast<size_t>(slice)); }

// The polygons' corners as vertex numbers, and with each vertex the
// polygons that its lists need there: those with a side of which it is the
// lower end (the sides), the triangles that begin at it (the strips).
// The strips read the corners often and keep them, four slots each (a
// polygon that is not drawn has none in its first slot, a triangle none in
// its last); the sides alone read them again from the polygons, which
// spares the buffer-sized table.
class CCornerTable {
 public:
  bool Make(const IGLViewVertexBuffer& buffer, const tagGLVIEW_LIST_GEOMETRY& g, unsigned kinds, int threads,
            const std::function<bool()>& stop) {
    m_polygonArray = buffer.GetIndexArray();
    m_vertices = buffer.GetVertexArray();
    m_geometry = &g;
    m_count = m_polygonArray != nullptr && m_vertices != nullptr ? m_polygonArray->GetCount() : 0;
    const size_t nv = m_vertices != nullptr ? static_cast<size_t>(m_vertices->GetCount()) : 0;
    const bool faces = (kinds & GLVLG_FACES) != 0, edges = (kinds & GLVLG_EDGES) != 0;
    if (faces)
      m_corners.resize(static_cast<size_t>(m_count) * 4);
    else
      m_shape.resize(static_cast<size_t>(m_count));
    // A corner's number from where it lies, where the vertices lie in one
    // block at a fixed stride (as a buffer's do): IndexOf without a call.
    m_first = nv > 0 ? reinterpret_cast<const char*>(m_vertices->GetAt(0)) : nullptr;
    m_stride = nv > 1 ? reinterpret_cast<const char*>(m_vertices->GetAt(1)) - m_first : 0;
    m_block = m_stride > 0 && reinterpret_cast<const char*>(m_vertices->GetAt(static_cast<int>(nv) - 1)) ==
                                  m_first + m_stride * static_cast<ptrdiff_t>(nv - 1);
    m_inverse = m_block ? 1.0 / static_cast<double>(m_stride) : 0;
    m_nv = nv;
    // Whether polygon k, with corners c, is listed at its corner i.
    auto listed = [edges, faces](const uint32_t* c, int n, int i) {
      if (faces && n == 3 && i == 0) return true;
      return edges && (c[(i + 1) % n] > c[i] || c[(i + n - 1) % n] > c[i]);
    };
    // Counted into the vertex's own slot, summed to where its polygons
    // end, then placed downwards: each slot ends where its polygons begin.
    // The order within a vertex's list depends on the threads, so nothing
    // may depend on it.
    m_offsets.assign(nv + 1, 0);
    if (!Run(Slices(static_cast<size_t>(m_count), kSlice), threads, [&](int slice) {
          const int last = std::min(m_count, (slice + 1) * kSlice);
          for (int k = slice * kSlice; k < last; ++k) {
            uint32_t c[4];
            const int n = Read(k, c);
            if (faces)
              std::copy(c, c + 4, m_corners.begin() + static_cast<ptrdiff_t>(k) * 4);
            else
              m_shape[static_cast<size_t>(k)] = static_cast<uint8_t>(n);
            for (int i = 0; i < n; ++i)
              if (listed(c, n, i)) std::atomic_ref<uint32_t>(m_offsets[c[i]]).fetch_add(1, std::memory_order_relaxed);
          }
        }, stop))
      return false;
    for (size_t v = 1; v < nv; ++v) m_offsets[v] += m_offsets[v - 1];
    if (nv > 0) m_offsets[nv] = m_offsets[nv - 1];
    m_polygons.resize(m_offsets[nv]);
    return Run(Slices(static_cast<size_t>(m_count), kSlice), threads, [&](int slice) {
      const int last = std::min(m_count, (slice + 1) * kSlice);
      for (int k = slice * kSlice; k < last; ++k) {
        uint32_t c[4];
        const int n = Corners(k, c);
        for (int i = 0; i < n; ++i)
          if (listed(c, n, i)) {
            const uint32_t at = std::atomic_ref<uint32_t>(m_offsets[c[i]]).fetch_sub(1, std::memory_order_relaxed) - 1;
            m_polygons[at] = static_cast<uint32_t>(k);
          }
      }
    }, stop);
  }

  int Count() const { return m_count; }
  // 3 or 4; 0 for a polygon that is not drawn.
  int Corners(int k) const {
    if (m_corners.empty()) return m_shape[static_cast<size_t>(k)];
    const uint32_t* c = &m_corners[static_cast<size_t>(k) * 4];
    return c[0] == kNone ? 0 : c[3] == kNone ? 3 : 4;
  }
  // The corners of polygon k into c; their count as Corners(k).
  int Corners(int k, uint32_t c[4]) const {
    if (m_corners.empty()) return m_shape[static_cast<size_t>(k)] == 0 ? 0 : Read(k, c);
    std::copy_n(&m_corners[static_cast<size_t>(k) * 4], 4, c);
    return c[0] == kNone ? 0 : c[3] == kNone ? 3 : 4;
  }
  // Only where the corners are kept (the strips).
  uint32_t Corner(int k, int i) const { return m_corners[static_cast<size_t>(k) * 4 + static_cast<size_t>(i)]; }
  const uint32_t* PolygonsBegin(uint32_t v) const { return m_polygons.data() + m_offsets[v]; }
  const uint32_t* PolygonsEnd(uint32_t v) const { return m_polygons.data() + m_offsets[v + 1]; }

 private:
  int IndexOf(const CGLViewVertex* v) const {
    if (!m_block) return m_vertices->IndexOf(v);
    const ptrdiff_t at = reinterpret_cast<const char*>(v) - m_first;
    if (at < 0) return -1;
    // A multiplication in place of a division; the product checks it.
    const auto i = static_cast<ptrdiff_t>(static_cast<double>(at) * m_inverse + 0.5);
    return i < static_cast<ptrdiff_t>(m_nv) && i * m_stride == at ? static_cast<int>(i) : -1;
  }

  // Polygon k's corners from the polygon itself (unused slots kNone); 0
  // where it is not drawn: other than three or four corners, or a corner
  // of another buffer or without a position.
  int Read(int k, uint32_t c[4]) const {
    const CGLViewIndex* p = m_polygonArray->GetAt(k);
    const int n = p->GetCount();
    std::fill_n(c, 4, kNone);
    bool drawn = n == 3 || n == 4;
    for (int i = 0; i < n && drawn; ++i) {
      const int v = IndexOf(p->GetVertex(i));
      drawn = v >= 0 && m_geometry->Position(static_cast<uint32_t>(v)) != nullptr;
      c[i] = static_cast<uint32_t>(v);
    }
    if (drawn) return n;
    c[0] = kNone;
    return 0;
  }

  const CGLViewIndexArray* m_polygonArray = nullptr;
  IGLViewVertexArray* m_vertices = nullptr;
  const tagGLVIEW_LIST_GEOMETRY* m_geometry = nullptr;
  const char* m_first = nullptr;
  ptrdiff_t m_stride = 0;
  bool m_block = false;
  double m_inverse = 0;
  size_t m_nv = 0;
  int m_count = 0;
  TGLViewListArray<uint32_t> m_corners;  // with the strips
  TGLViewListArray<uint8_t> m_shape;     // without: Corners(k)
  TGLViewListArray<uint32_t> m_offsets;
  TGLViewListArray<uint32_t> m_polygons;
};

// The sides made by the lower vertices of one slice: of the polygons at a
// vertex that have a side, the first gives its direction.
void MakeEdges(const CCornerTable& table, size_t vertices, int slice, std::vector<uint32_t>& part) {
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
      uint32_t c[4];
      const int n = table.Corners(static_cast<int>(*f), c);
      // Each side of the polygon at v, in the polygon's order.
      for (int i = 0; i < n; ++i) {
        const uint32_t a = c[i], b = c[(i + 1) % n];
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
}

// The normals of polygons [first, last), that of polygon k at k - first.
void MakeNormals(const CGLViewIndexArray* polygons, int first, int last, TVECTOR* normals, uint8_t* has) {
  for (int k = first; k < last; ++k) {
    const CGLViewIndex* p = polygons->GetAt(k);
    const int corners = p->GetCount();
    const auto i = static_cast<size_t>(k - first);
    has[i] = (corners == 3 || corners == 4) && p->ComputeNormal(normals[i]) ? 1 : 0;
  }
}

// One run's strips, lone triangles and quadrilaterals.
void MakeRunFaces(const CCornerTable& table, int first, int last, tagGLVIEW_LIST_PART& run) {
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

}  // namespace

// The parts and who makes them: the helpers take them in order, and the
// caller waiting for one makes it, and those before it, itself where no
// helper has taken them.
struct CGLViewListParts::tagWORK {
  const IGLViewVertexBuffer* buffer = nullptr;
  tagGLVIEW_LIST_GEOMETRY* out = nullptr;
  CCornerTable table;
  int edgeParts = 0;
  std::vector<tagGLVIEW_LIST_PART> parts;
  // By part: 0 to be made, 1 made, 2 without the memory for it.
  std::unique_ptr<std::atomic<int>[]> state;
  std::atomic<int> next{0};
  // Parts not yet made: the table goes with the last of them, before the
  // last parts are recorded.
  std::atomic<int> left{0};
  std::atomic<bool> quit{false};
  std::mutex lock;
  std::condition_variable made;
  CParallelTask helpers;

  ~tagWORK() {
    quit = true;
    try {
      helpers.Wait();
    } catch (...) {
      // The work is of no further use whatever ended it.
    }
  }

  int Count() const { return static_cast<int>(parts.size()); }

  void Make(int i) {
    tagGLVIEW_LIST_PART& part = parts[static_cast<size_t>(i)];
    int result = 1;
    try {
      if (i < edgeParts) {
        MakeEdges(table, out->vertexCount, i, part.edges);
      } else {
        const int r = i - edgeParts, first = r * kStripRun, last = std::min(table.Count(), first + kStripRun);
        part.first = static_cast<uint32_t>(first);
        part.normals.resize(static_cast<size_t>(last - first));
        part.hasNormal.resize(static_cast<size_t>(last - first));
        MakeNormals(buffer->GetIndexArray(), first, last, part.normals.data(), part.hasNormal.data());
        MakeRunFaces(table, first, last, part);
      }
    } catch (const std::bad_alloc&) {
      result = 2;
    }
    if (left.fetch_sub(1, std::memory_order_acq_rel) == 1) table = CCornerTable();
    {
      std::lock_guard<std::mutex> hold(lock);
      state[static_cast<size_t>(i)].store(result, std::memory_order_release);
    }
    made.notify_all();
  }

  // Takes the next part (none after part `upTo` where it is given).
  bool TakeNext(int upTo = -1) {
    int at = next.load();
    do {
      if (quit.load() || at >= Count() || (upTo >= 0 && at > upTo)) return false;
    } while (!next.compare_exchange_weak(at, at + 1));
    Make(at);
    return true;
  }
};

CGLViewListParts::CGLViewListParts() = default;
CGLViewListParts::~CGLViewListParts() = default;

int CGLViewListParts::Count() const { return m_work ? m_work->Count() : 0; }

unsigned CGLViewListParts::Kind(int i) const { return m_work->parts[static_cast<size_t>(i)].kind; }

const tagGLVIEW_LIST_PART* CGLViewListParts::Wait(int i, const std::function<void()>& waiting) {
  if (!m_work || i < 0 || i >= Count()) return nullptr;
  tagWORK& w = *m_work;
  std::atomic<int>& state = w.state[static_cast<size_t>(i)];
  while (state.load(std::memory_order_acquire) == 0) {
    if (w.TakeNext(i)) continue;
    {
      std::unique_lock<std::mutex> hold(w.lock);
      w.made.wait_for(hold, std::chrono::milliseconds(2), [&] { return state.load() != 0; });
    }
    if (waiting) waiting();
  }
  return state.load(std::memory_order_acquire) == 1 ? &w.parts[static_cast<size_t>(i)] : nullptr;
}

void CGLViewListParts::Release(int i) {
  if (!m_work || i < 0 || i >= Count() || m_work->state[static_cast<size_t>(i)].load(std::memory_order_acquire) == 0) return;
  tagGLVIEW_LIST_PART& part = m_work->parts[static_cast<size_t>(i)];
  const unsigned kind = part.kind;
  part = tagGLVIEW_LIST_PART();
  part.kind = kind;
}

bool GLViewStartListGeometry(const IGLViewVertexBuffer& buffer, unsigned kinds, int threads,
                             tagGLVIEW_LIST_GEOMETRY& out, CGLViewListParts& parts, const std::function<bool()>& stop) {
  parts.m_work.reset();
  out = tagGLVIEW_LIST_GEOMETRY();
  threads = std::max(threads, 1);
  try {
    auto work = std::make_unique<CGLViewListParts::tagWORK>();
    CGLViewListParts::tagWORK& w = *work;
    IGLViewVertexArray* vertices = buffer.GetVertexArray();
    const int nv = vertices != nullptr ? vertices->GetCount() : 0;
    out.vertexCount = static_cast<size_t>(nv);
    // The buffer's own array of positions where every vertex refers to its
    // slot in it; else an array of where each is.
    std::atomic<bool> packed{nv > 0 && vertices->GetAt(0)->GetPosition() != nullptr};
    const TVECTOR* base = nv > 0 ? vertices->GetAt(0)->GetPosition() : nullptr;
    const auto fill = [&] {
      if (packed) {
        out.packed = base;
        return true;
      }
      out.positions.resize(static_cast<size_t>(nv));
      return Run(Slices(static_cast<size_t>(nv), kSlice), threads, [&](int slice) {
        const int last = std::min(nv, (slice + 1) * kSlice);
        for (int i = slice * kSlice; i < last; ++i) out.positions[static_cast<size_t>(i)] = vertices->GetAt(i)->GetPosition();
      }, stop);
    };
    if (Run(Slices(static_cast<size_t>(nv), kSlice), threads, [&](int slice) {
          const int last = std::min(nv, (slice + 1) * kSlice);
          for (int i = slice * kSlice; i < last && packed.load(std::memory_order_relaxed); ++i)
            if (reinterpret_cast<uintptr_t>(vertices->GetAt(i)->GetPosition()) - reinterpret_cast<uintptr_t>(base) !=
                static_cast<uintptr_t>(i) * sizeof(TVECTOR))
              packed.store(false, std::memory_order_relaxed);
        }, stop) &&
        fill() && w.table.Make(buffer, out, kinds, threads, stop)) {
      const int n = w.table.Count();
      w.buffer = &buffer;
      w.out = &out;
      w.edgeParts = (kinds & GLVLG_EDGES) != 0 ? Slices(static_cast<size_t>(nv), kSlice) : 0;
      const int faceParts = (kinds & GLVLG_FACES) != 0 ? Slices(static_cast<size_t>(n), kStripRun) : 0;
      w.parts.resize(static_cast<size_t>(w.edgeParts + faceParts));
      for (int i = 0; i < w.Count(); ++i) w.parts[static_cast<size_t>(i)].kind = i < w.edgeParts ? GLVLG_EDGES : GLVLG_FACES;
      w.state = std::make_unique<std::atomic<int>[]>(w.parts.size());
      for (size_t i = 0; i < w.parts.size(); ++i) w.state[i].store(0);
      w.left.store(w.Count());
      parts.m_work = std::move(work);
      if (threads > 1 && w.Count() > 1) {
        const int helpers = threads - 1;
        w.helpers.Start([&w, helpers] {
          ParallelFor(helpers, helpers, [&w](int) {
            while (w.TakeNext()) {
            }
          });
        });
      }
      return true;
    }
  } catch (const std::bad_alloc&) {
  }
  parts.m_work.reset();
  out = tagGLVIEW_LIST_GEOMETRY();
  return false;
}

bool GLViewMakePolygonNormals(const CGLViewIndexArray* polygons, int threads, TGLViewListArray<TVECTOR>& normals,
                              TGLViewListArray<uint8_t>& has) {
  const int n = polygons != nullptr ? polygons->GetCount() : 0;
  try {
    normals.resize(static_cast<size_t>(n));
    has.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return false;
  }
  ParallelFor(Slices(static_cast<size_t>(n), kSlice), std::max(threads, 1), [&](int slice) {
    const int first = slice * kSlice;
    MakeNormals(polygons, first, std::min(n, first + kSlice), normals.data() + first, has.data() + first);
  });
  return true;
}

namespace {

// Makes every part and joins them into `out`; false when the stop answered
// true or a part lacked the memory.
bool JoinParts(CGLViewListParts& parts, unsigned kinds, tagGLVIEW_LIST_GEOMETRY& out, const std::function<bool()>& stop) {
  bool stopped = false;
  const auto asking = [&] { stopped = stopped || (stop && stop()); };
  std::vector<const tagGLVIEW_LIST_PART*> made;
  for (int i = 0; i < parts.Count() && !stopped; ++i) {
    made.push_back(parts.Wait(i, asking));
    if (made.back() == nullptr) return false;
  }
  if (stopped) return false;
  size_t edges = 0, vertices = 0, strips = 0, quads = 0, normals = 0;
  for (const tagGLVIEW_LIST_PART* p : made) {
    edges += p->edges.size();
    vertices += p->vertices.size();
    strips += p->starts.size();
    quads += p->quads.size();
    normals += p->normals.size();
  }
  out.edges.reserve(edges);
  out.stripVertices.reserve(vertices);
  out.stripPolygons.reserve(vertices);
  out.stripStarts.reserve(strips + 1);
  out.quads.reserve(quads);
  out.normals.reserve(normals);
  out.hasNormal.reserve(normals);
  for (const tagGLVIEW_LIST_PART* p : made) {
    out.edges.insert(out.edges.end(), p->edges.begin(), p->edges.end());
    const auto base = static_cast<uint32_t>(out.stripVertices.size());
    for (uint32_t start : p->starts) out.stripStarts.push_back(base + start);
    out.stripVertices.insert(out.stripVertices.end(), p->vertices.begin(), p->vertices.end());
    out.stripPolygons.insert(out.stripPolygons.end(), p->polygons.begin(), p->polygons.end());
    out.quads.insert(out.quads.end(), p->quads.begin(), p->quads.end());
    // The runs follow one another from polygon 0 on.
    out.normals.insert(out.normals.end(), p->normals.begin(), p->normals.end());
    out.hasNormal.insert(out.hasNormal.end(), p->hasNormal.begin(), p->hasNormal.end());
  }
  if ((kinds & GLVLG_FACES) != 0) out.stripStarts.push_back(static_cast<uint32_t>(out.stripVertices.size()));
  return true;
}

}  // namespace

bool GLViewMakeListGeometry(const IGLViewVertexBuffer& buffer, unsigned kinds, int threads,
                            tagGLVIEW_LIST_GEOMETRY& out, const std::function<bool()>& stop) {
  bool joined = false;
  {
    CGLViewListParts parts;
    if (!GLViewStartListGeometry(buffer, kinds, threads, out, parts, stop)) return false;
    try {
      joined = JoinParts(parts, kinds, out, stop);
    } catch (const std::bad_alloc&) {
    }
  }
  if (!joined) out = tagGLVIEW_LIST_GEOMETRY();
  return joined;
}
