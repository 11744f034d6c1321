#include "fileio/FaceSoup.h"

#include <algorithm>
#include <functional>
#include <new>
#include <type_traits>

#include "base/Parallel.h"
#include "base/Pieces.h"
#include "base/Progress.h"
#include "fileio/ImportReader.h"
#include "mesh/3DObject.h"
#include "mesh/ExactOrder.h"
#include "platform/Exceptions.h"

namespace {

// Leaves out every corner that `same` pairs with an earlier kept corner;
// the corners after it move forward. Returns the new count.
template <class Same>
int DropRepeats(int32_t* corners, int count, Same same) {
  int kept = 0;
  for (int j = 0; j < count; ++j) {
    bool repeat = false;
    for (int k = 0; k < kept && !repeat; ++k) repeat = same(corners[k], corners[j]);
    if (!repeat) corners[kept++] = corners[j];
  }
  for (int j = kept; j < count; ++j) corners[j] = -1;
  return kept;
}

// Finds the set of exactly equal points a point belongs to: an open
// addressing table from position to the set's number, over the keys of the
// exact order (-0 equal to +0; a point with a NaN equal to none).
class CExactWeld {
 public:
  // Makes the table for `points` points, empty, filling it through
  // inPolledPieces(n, body); false when that answered false (the user's cancel).
  template <class PolledPieces>
  bool Make(size_t points, PolledPieces inPolledPieces) {
    if (points == 0) return true;
    size_t size = 1024;
    while (size < points + points / 2) size *= 2;
    m_slots.resize(size);
    m_mask = size - 1;
    return inPolledPieces(size, [this](size_t begin, size_t end) { std::fill(&m_slots[begin], &m_slots[0] + end, kEmpty); });
  }

  // The set of point i, whose sets so far have their first points in
  // `first`; first.size() when it starts a new one (the caller adds it).
  uint32_t Find(const TVECTOR* points, const std::vector<uint32_t>& first, uint32_t i) {
    const tagEXACT_POINT p = ExactPoint(points[i], i);
    const uint32_t fresh = static_cast<uint32_t>(first.size());
    if (p.key[0] == kExactNaNKey || p.key[1] == kExactNaNKey || p.key[2] == kExactNaNKey) return fresh;
    uint64_t h = (p.key[0] * 0x9E3779B97F4A7C15ull) ^ (p.key[1] * 0xC2B2AE3D27D4EB4Full) ^ (p.key[2] * 0x165667B19E3779F9ull);
    h ^= h >> 29;
    for (size_t at = static_cast<size_t>(h) & m_mask;; at = (at + 1) & m_mask) {
      const uint32_t set = m_slots[at];
      if (set == kEmpty) {
        m_slots[at] = fresh;
        return fresh;
      }
      if (IsSameExactPoint(ExactPoint(points[first[set]], 0), p)) return set;
    }
  }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  std::vector<uint32_t, CFillLaterAllocator<uint32_t>> m_slots;
  size_t m_mask = 0;
};

// The weld's steps as the next phase of a progress: the position is set
// every few thousand steps and the user's cancel looked for as often as
// the progress wants it.
class CWeldSteps {
 public:
  CWeldSteps(CProgress* progress, size_t total) : m_progress(progress) {
    if (m_progress != nullptr) m_progress->NextPhase(static_cast<int>(std::min<size_t>(total, INT32_MAX)));
  }
  // FALSE once the user cancelled.
  bool Step() {
    if (m_progress == nullptr) return true;
    if ((++m_done & 0xFFF) == 0 && !m_progress->SetPos(static_cast<int>(std::min<size_t>(m_done, INT32_MAX))))
      return false;
    return !m_progress->PollCancel();
  }
  // For work between the steps, as often as per item; FALSE once the user
  // cancelled.
  bool Poll() { return m_progress == nullptr || !m_progress->PollCancel(); }
  // The user's cancel for work done in pieces or on the cores, asked after
  // each piece and every few milliseconds (it reads the clock): TRUE once
  // the user cancelled. Empty without a progress.
  std::function<bool()> Stop() const {
    if (m_progress == nullptr) return {};
    return [progress = m_progress] { return progress->PollCancelNow() != FALSE; };
  }
  // Calls body(begin, end) over [0, n) in pieces of a fraction of a
  // millisecond's work, looking for the user's cancel after each; FALSE
  // once the user cancelled.
  template <class Body>
  bool InPolledPieces(size_t n, Body body) const {
    return InPieces(n, size_t{1} << 15, Stop(), body);
  }

 private:
  CProgress* m_progress;
  size_t m_done = 0;
};

// The face made last while triangles are added: its corners' positions
// and indices. An index is a stored point's own, or one to be worked out
// later: a new point counted from some base (>= 0), or the k-th corner of
// a face whose indices are not known yet (-1 - k).
struct tagLAST_FACE {
  int count = 0;  // 0: no face yet
  TVECTOR p[4];
  int64_t index[4];
};

bool IsFiniteTriangle(const std::array<TVECTOR, 3>& t) {
  return t[0].IsFinite() && t[1].IsFinite() && t[2].IsFinite();
}

// A finite triangle becomes a face unless two corners are exactly equal
// (AddFace would drop the repeat and be left with two).
bool MakesFace(const std::array<TVECTOR, 3>& t) {
  return !t[0].IsIdentical(t[1]) && !t[0].IsIdentical(t[2]) && !t[1].IsIdentical(t[2]);
}

// Goes through triangles [begin, end) as AddVertex and AddFace would after
// the face `last`: a corner exactly on a corner of the last face takes its
// index, any other is the new point `point` (counted up), and each face
// made becomes the last. With `points`, new points are stored at their
// index and faces (counted from `face`) in `faces`; without, they are only
// counted. Triangles passed over (a corner that is not finite, or two
// corners exactly equal) store nothing and are counted in `passed`.
void WalkTriangles(const std::array<TVECTOR, 3>* triangles, size_t begin, size_t end, tagLAST_FACE& last,
                   int64_t& point, size_t& face, CFaceSoup::tagPASSED_OVER& passed, TVECTOR* points = nullptr,
                   std::array<int32_t, 4>* faces = nullptr) {
  for (size_t t = begin; t < end; ++t) {
    const std::array<TVECTOR, 3>& c = triangles[t];
    if (!IsFiniteTriangle(c)) {
      ++passed.nonFinite;
      continue;
    }
    // No point of a triangle that makes no face is kept: it would be a
    // vertex of no facet.
    if (!MakesFace(c)) {
      ++passed.degenerate;
      continue;
    }
    int64_t index[3];
    for (int k = 0; k < 3; ++k) {
      int m = 0;
      while (m < last.count && !last.p[m].IsIdentical(c[static_cast<size_t>(k)])) ++m;
      if (m < last.count) {
        index[k] = last.index[m];
      } else {
        index[k] = point++;
        if (points != nullptr) points[index[k]] = c[static_cast<size_t>(k)];
      }
    }
    if (faces != nullptr) {
      faces[face] = {static_cast<int32_t>(index[0]), static_cast<int32_t>(index[1]), static_cast<int32_t>(index[2]), -1};
    }
    ++face;
    last.count = 3;
    for (int k = 0; k < 3; ++k) {
      last.p[k] = c[static_cast<size_t>(k)];
      last.index[k] = index[k];
    }
  }
}

// WalkTriangles with the work shared by `threads` threads, `piece`
// triangles at a time, each filled first by `fill` when given. `store`
// makes room for a number of points and faces and gives the arrays.
template <class Store>
CFaceSoup::tagPASSED_OVER WalkTrianglesInPieces(std::array<TVECTOR, 3>* triangles, size_t count,
                                                const CFaceSoup::TriangleFill& fill, size_t piece, int threads,
                                                tagLAST_FACE& last, int64_t& point, size_t& face, Store store,
                                                const std::function<bool()>& stop) {
  const size_t pieces = (count + piece - 1) / piece;
  // Which corners a triangle shares depends only on the face before it. So
  // each piece is first gone through on its own from its first face on,
  // that face's indices left open; then, piece after piece, the triangles
  // up to that first face are gone through after the face before them,
  // which fixes where each piece's points and faces begin and what its
  // last face's indices are; last, every piece stores its points and faces
  // in its own part of the store.
  struct tagPIECE {
    size_t first = 0;  // its first triangle that makes a face; its end when none does
    tagLAST_FACE last;  // its last face, indices counted from its first face
    int64_t points = 0;  // new points after its first face
    size_t faces = 0;    // faces after its first face
    CFaceSoup::tagPASSED_OVER passed;
  };
  std::vector<tagPIECE> pieceOf(pieces);
  auto bounds = [&](size_t q) { return std::pair{q * piece, std::min(count, (q + 1) * piece)}; };
  auto work = [&](const std::function<void(int)>& task) {
    if (!ParallelFor(static_cast<int>(pieces), threads, task, stop)) CImportReader::ThrowCancelled();
  };
  work([&](int at) {
    // Worked on a copy: the pieces' records share cache lines.
    tagPIECE s;
    const auto [begin, end] = bounds(static_cast<size_t>(at));
    if (fill) fill(begin, end);
    size_t t = begin;
    for (; t < end && !(IsFiniteTriangle(triangles[t]) && MakesFace(triangles[t])); ++t) {}
    s.first = t;
    if (t < end) {
      s.last.count = 3;
      for (int k = 0; k < 3; ++k) {
        s.last.p[k] = triangles[t][static_cast<size_t>(k)];
        s.last.index[k] = -1 - k;
      }
      WalkTriangles(triangles, t + 1, end, s.last, s.points, s.faces, s.passed);
    }
    pieceOf[static_cast<size_t>(at)] = s;
  });

  CFaceSoup::tagPASSED_OVER passed;
  std::vector<tagLAST_FACE> before(pieces);  // the face before each piece
  std::vector<std::pair<int64_t, size_t>> startOf(pieces);  // where its points and faces begin
  for (size_t q = 0; q < pieces; ++q) {
    const tagPIECE& s = pieceOf[q];
    const auto [begin, end] = bounds(q);
    before[q] = last;
    startOf[q] = {point, face};
    WalkTriangles(triangles, begin, std::min(end, s.first + 1), last, point, face, passed);
    passed.nonFinite += s.passed.nonFinite;
    passed.degenerate += s.passed.degenerate;
    if (s.first == end) continue;
    // `last` is now the piece's first face, with its indices.
    tagLAST_FACE tail = s.last;
    for (int k = 0; k < 3; ++k) {
      const int64_t i = s.last.index[k];
      tail.index[k] = i >= 0 ? point + i : last.index[-1 - i];
    }
    last = tail;
    point += s.points;
    face += s.faces;
  }
  // As AddPoint: every index must fit an int32_t.
  if (point > static_cast<int64_t>(INT32_MAX)) AfxThrowMemoryException();
  const std::pair<TVECTOR*, std::array<int32_t, 4>*> stored = store(point, face);
  TVECTOR* const points = stored.first;
  std::array<int32_t, 4>* const faces = stored.second;
  work([&](int at) {
    const size_t q = static_cast<size_t>(at);
    const auto [begin, end] = bounds(q);
    tagLAST_FACE from = before[q];
    auto [p, f] = startOf[q];
    CFaceSoup::tagPASSED_OVER counted;  // counted above already
    WalkTriangles(triangles, begin, end, from, p, f, counted, points, faces);
  });
  return passed;
}

// Gives `store` room for `room` items. They move in pieces, `poll` (when
// given) asked after each: the room comes as fresh pages, which the system
// may take long to supply.
template <class V>
void GrowStore(V& store, size_t room, const std::function<void()>& poll) {
  V bigger;
  bigger.reserve(room);
  bigger.resize(store.size());  // not filled: written below
  constexpr size_t kPiece = (size_t{1} << 20) / sizeof(typename V::value_type);
  for (size_t at = 0; at < store.size(); at += kPiece) {
    const size_t end = std::min(store.size(), at + kPiece);
    std::copy(store.begin() + static_cast<ptrdiff_t>(at), store.begin() + static_cast<ptrdiff_t>(end),
              bigger.begin() + static_cast<ptrdiff_t>(at));
    if (poll) poll();
  }
  store.swap(bigger);
}

}  // namespace

CFaceSoup::CFaceSoup() : m_previous{-1, -1, -1, -1} {
  CallOrThrowMemory([&] { m_points.reserve(kGrowBy); });
}

void CFaceSoup::Reserve(size_t faces, size_t points) {
  CallOrThrowMemory([&] {
    m_faces.reserve(faces);
    m_points.reserve(std::max(m_points.capacity(), points));
  });
}

int CFaceSoup::AddVertex(const TVECTOR& p) {
  for (int32_t i : m_previous) {
    if (i >= 0 && m_points[static_cast<size_t>(i)].IsIdentical(p)) return i;
  }
  return AddPoint(p);
}

int CFaceSoup::AddPoint(const TVECTOR& p) {
  // Geometric growth: steps of a fixed size would copy the store over and
  // over on million-triangle files.
  if (m_points.size() >= static_cast<size_t>(INT32_MAX)) AfxThrowMemoryException();
  CallOrThrowMemory([&] {
    if (m_points.size() == m_points.capacity())
      GrowStore(m_points, std::max<size_t>(2 * m_points.capacity(), kGrowBy), m_growthPoll);
    m_points.push_back(p);
  });
  return static_cast<int>(m_points.size() - 1);
}

void CFaceSoup::DropVerticesFrom(int count) {
  if (count >= 0 && static_cast<size_t>(count) < m_points.size()) m_points.resize(static_cast<size_t>(count));
}

BOOL CFaceSoup::AddFace(const int corners[4]) {
  std::array<int32_t, 4> face{-1, -1, -1, -1};
  int count = 0;
  for (int k = 0; k < 4; ++k) {
    if (corners[k] >= 0) face[static_cast<size_t>(count++)] = corners[k];
  }
  // Exactly equal positions merge at the end, so they count as one corner.
  count = DropRepeats(face.data(), count, [this](int32_t a, int32_t b) {
    return a == b || m_points[static_cast<size_t>(a)].IsIdentical(m_points[static_cast<size_t>(b)]);
  });
  if (count < 3) return FALSE;
  CallOrThrowMemory([&] {
    if (m_faces.size() == m_faces.capacity())
      GrowStore(m_faces, std::max<size_t>(2 * m_faces.capacity(), kGrowBy), m_growthPoll);
    m_faces.push_back(face);
  });
  m_previous = face;
  return TRUE;
}

CFaceSoup::tagPASSED_OVER CFaceSoup::AddTriangles(std::array<TVECTOR, 3>* triangles, size_t count,
                                                  const TriangleFill& fill, size_t piece,
                                                  const std::function<bool()>& stop) {
  if (count == 0) return {};
  piece = std::max<size_t>(piece, 1);
  const size_t pieces = (count + piece - 1) / piece;
  if (pieces > static_cast<size_t>(INT32_MAX)) AfxThrowMemoryException();
  const int threads = WorkerThreadCount();
  tagLAST_FACE last;
  for (int32_t i : m_previous) {
    if (i < 0) break;
    last.p[last.count] = m_points[static_cast<size_t>(i)];
    last.index[last.count++] = i;
  }
  int64_t point = static_cast<int64_t>(m_points.size());
  size_t face = m_faces.size();
  tagPASSED_OVER passed;
  if (threads == 1 && point + 3 * static_cast<int64_t>(count) <= static_cast<int64_t>(INT32_MAX)) {
    // One thread goes through the triangles once, into room for the most
    // they can give.
    CallOrThrowMemory([&] {
      m_points.resize(static_cast<size_t>(point) + 3 * count);
      m_faces.resize(face + count);
    });
    for (size_t begin = 0; begin < count; begin += piece) {
      const size_t end = std::min(count, begin + piece);
      if (fill) fill(begin, end);
      WalkTriangles(triangles, begin, end, last, point, face, passed, m_points.data(), m_faces.data());
      if (stop && stop()) CImportReader::ThrowCancelled();
    }
    m_points.resize(static_cast<size_t>(point));
    m_faces.resize(face);
  } else {
    passed = WalkTrianglesInPieces(triangles, count, fill, piece, threads, last, point, face,
                                    [this](int64_t points, size_t faces) {
                                      CallOrThrowMemory([&] {
                                        m_points.resize(static_cast<size_t>(points));
                                        m_faces.resize(faces);
                                      });
                                      return std::pair{m_points.data(), m_faces.data()};
                                    },
                                    stop);
  }
  if (last.count > 0) {
    m_previous = {-1, -1, -1, -1};
    for (int k = 0; k < last.count; ++k) m_previous[static_cast<size_t>(k)] = static_cast<int32_t>(last.index[k]);
  }
  return passed;
}

BOOL CFaceSoup::MoveInto(C3DObject& object, BOOL keepUnusedVertices, CProgress* progress) {
  CVertexPtrArray& vertices = *object.m_pVertices;
  CFacetPtrArray& facets = *object.m_pFacets;
  const size_t np = m_points.size(), nf = m_faces.size();
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  // Points hashed, vertices, facet lists, facets, vertex links.
  CWeldSteps steps(progress, 3 * np + 2 * nf);
  auto inPolledPieces = [&](size_t n, auto body) { return steps.InPolledPieces(n, body); };
  // Large arrays are not filled on allocation: each is written in pieces
  // (or in counted steps), so that the user's cancel is looked for all
  // along, also while the system supplies their pages.
  std::vector<uint32_t, CFillLaterAllocator<uint32_t>> vertexOf;  // per stored point: its set, then its vertex; kNone when unused
  std::vector<uint32_t> first;     // per set: its first point
  std::vector<uint32_t, CFillLaterAllocator<uint32_t>> rank;  // per set: its vertex
  bool cancelled = false;

  // The stored points weld by exact equality before any entity exists: one
  // pool vertex per set of equal points, in the exact order of their
  // positions, at the first point of its set, with that point's store
  // index; the same result as making a vertex of every point and merging
  // them afterwards. Equal points are found by hashing, so that only one
  // point per vertex goes through the sort: a file lists most positions
  // several times, and the sort and its scratch are the larger cost.
  CallOrThrowMemory([&] {
    vertexOf.resize(np);
    const uint32_t unset = keepUnusedVertices ? 0 : kNone;
    cancelled = !inPolledPieces(np, [&](size_t begin, size_t end) { std::fill(&vertexOf[begin], &vertexOf[0] + end, unset); });
    if (!keepUnusedVertices) {
      for (size_t f = 0; f < nf && !cancelled; ++f) {
        for (int32_t i : m_faces[f])
          if (i >= 0) vertexOf[static_cast<size_t>(i)] = 0;
        cancelled = !steps.Poll();
      }
    }
    if (cancelled) return;
    // Room for a set per point, so that the list never moves (a copy
    // into fresh pages would hold up the looks for the user's cancel);
    // what is not used is never touched.
    first.reserve(np);
    CExactWeld weld;
    if (!weld.Make(np, inPolledPieces)) {
      cancelled = true;
      return;
    }
    for (size_t i = 0; i < np && !cancelled; ++i) {
      cancelled = !steps.Step();
      if (vertexOf[i] == kNone) continue;
      const uint32_t set = weld.Find(m_points.data(), first, static_cast<uint32_t>(i));
      if (set == static_cast<uint32_t>(first.size())) first.push_back(static_cast<uint32_t>(i));
      vertexOf[i] = set;
    }
    weld = CExactWeld();
    if (cancelled) return;
    // Sets are numbered in the order of their first points, so ordering
    // them stably by position keeps equal positions (none here but points
    // with a NaN, each a set of its own) in the order of the store.
    const size_t sets = first.size();
    std::vector<tagEXACT_POINT> order;
    order.reserve(sets);
    for (size_t k = 0; k < sets && !cancelled; ++k) {
      order.push_back(ExactPoint(m_points[first[k]], static_cast<uint32_t>(k)));
      cancelled = !steps.Poll();
    }
    if (cancelled || !SortExact(order, steps.Stop())) {
      cancelled = true;
      return;
    }
    rank.resize(sets);
    // Written in the order of the positions, all over: its pages come
    // first, between looks for the user's cancel.
    if (!FaultInPages(rank.data(), sets * sizeof(uint32_t), steps.Stop())) {
      cancelled = true;
      return;
    }
    std::vector<uint32_t, CFillLaterAllocator<uint32_t>> byRank(sets);
    cancelled = !inPolledPieces(sets, [&](size_t begin, size_t end) {
      for (size_t k = begin; k < end; ++k) {
        rank[order[k].pos] = static_cast<uint32_t>(k);
        byRank[k] = first[order[k].pos];
      }
    });
    if (cancelled) return;
    order = {};
    first.assign(byRank.begin(), byRank.end());  // now per vertex: its first point
  });
  if (cancelled) return FALSE;
  if (!inPolledPieces(np, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
          if (vertexOf[i] != kNone) vertexOf[i] = rank[vertexOf[i]];
      }))
    return FALSE;
  rank = {};
  const size_t nv = first.size();
  // The entities' memory is made and faulted in on the cores first; the
  // entities themselves are made below in their order.
  if (!CVertex::Pool().Prepare(nv, steps.Stop()) || !CFacet::Pool().Prepare(nf, steps.Stop())) return FALSE;
  vertices.Reserve(static_cast<int>(nv));
  for (size_t v = 0; v < nv; ++v) {
    const uint32_t i = first[v];
    CVertex* made = CVertex::NewAt(m_points[i]);
    made->index = static_cast<int32_t>(i);
    try {
      vertices.Add(made);
    } catch (...) {
      CVertex::Delete(made);
      throw;
    }
    if (!steps.Step()) return FALSE;
  }
  first = {};
  m_points.clear();
  m_points.shrink_to_fit();

  // Each facet once, its corners the welded vertices. A vertex lists its
  // facets as the merge would leave them: those of its first point, then
  // those of its next point, each in facet order. Faces have no corner
  // twice, welded or not (AddFace sees to it), so no facet is listed twice.
  facets.Reserve(static_cast<int>(nf));
  const COLORREF colour = object.GetFaceColor();
  std::vector<uint32_t, CFillLaterAllocator<uint32_t>> start, faceAt;  // faces by stored point
  CallOrThrowMemory([&] {
    // start[i] is first the end of point i's run; filling the runs from
    // the back leaves it at the run's beginning.
    start.resize(np + 1);
    cancelled = !inPolledPieces(np + 1, [&](size_t begin, size_t end) { std::fill(&start[begin], &start[0] + end, 0u); });
    for (size_t f = 0; f < nf && !cancelled; ++f) {
      for (int32_t i : m_faces[f])
        if (i >= 0) ++start[static_cast<size_t>(i)];
      cancelled = !steps.Poll();
    }
    if (cancelled) return;
    cancelled = !inPolledPieces(np, [&](size_t begin, size_t end) {
      for (size_t i = begin + 1; i <= end; ++i) start[i] += start[i - 1];
    });
    if (cancelled) return;
    faceAt.resize(start[np]);  // every place is written below
    for (size_t f = nf; f-- > 0 && !cancelled;) {
      for (int32_t i : m_faces[f])
        if (i >= 0) faceAt[--start[static_cast<size_t>(i)]] = static_cast<uint32_t>(f);
      cancelled = !steps.Step();
    }
  });
  if (cancelled) return FALSE;
  for (size_t n = 0; n < nf; ++n) {
    const auto& face = m_faces[n];
    if (n + 4 < nf) {
      for (int32_t i : m_faces[n + 4])
        if (i >= 0) __builtin_prefetch(&vertexOf[static_cast<size_t>(i)]);
    }
    CFacet* f = CFacet::New();
    try {
      facets.Add(f);
    } catch (...) {
      CFacet::Delete(f);
      throw;
    }
    int count = 0;
    for (int32_t i : face)
      if (i >= 0) f->v[count++] = vertices[static_cast<int>(vertexOf[static_cast<size_t>(i)])];
    f->count = count;
    f->colour = colour;
    if (!steps.Step()) return FALSE;
  }
  m_faces.clear();
  m_faces.shrink_to_fit();
  // Points in store order: a vertex meets its points in that order. The
  // vertices lie in the exact order, scattered from the points' point of
  // view, so each is fetched a few points ahead.
  CFacet* const* made = facets.GetData();
  CVertex* const* vertexAt = vertices.GetData();
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < np; ++i) {
    if (i + kAhead < np && vertexOf[i + kAhead] != kNone) __builtin_prefetch(vertexAt[vertexOf[i + kAhead]]);
    if (start[i] == start[i + 1]) continue;
    CVertex* vertex = vertexAt[vertexOf[i]];
    for (uint32_t at = start[i]; at < start[i + 1]; ++at) vertex->AddNewFacet(made[faceAt[at]]);
    if (!steps.Step()) return FALSE;
  }
  // The work's arrays, some hundred megabytes, go back to the system one
  // at a time with the user's cancel looked for between them: on a busy
  // machine that takes a while.
  const std::function<bool()> stop = steps.Stop();
  auto release = [&stop](auto& array) {
    std::remove_reference_t<decltype(array)>().swap(array);
    return !stop || !stop();
  };
  return release(faceAt) && release(start) && release(vertexOf) && release(first) && release(rank) ? TRUE : FALSE;
}
