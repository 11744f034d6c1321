#include "fileio/FaceSoup.h"

#include <algorithm>
#include <new>

#include "base/Progress.h"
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

 private:
  CProgress* m_progress;
  size_t m_done = 0;
};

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
  CallOrThrowMemory([&] { m_points.push_back(p); });
  return static_cast<int>(m_points.size() - 1);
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
  CallOrThrowMemory([&] { m_faces.push_back(face); });
  m_previous = face;
  return TRUE;
}

BOOL CFaceSoup::MoveInto(C3DObject& object, BOOL keepUnusedVertices, CProgress* progress) {
  CVertexPtrArray& vertices = *object.m_pVertices;
  CFacetPtrArray& facets = *object.m_pFacets;
  const size_t np = m_points.size(), nf = m_faces.size();
  // Points in, runs, vertices, facet lists, facets, vertex links.
  CWeldSteps steps(progress, 4 * np + 2 * nf);
  bool cancelled = false;

  // The stored points weld by exact equality before any entity exists: one
  // pool vertex per run of equal points, in the exact order, at the first
  // point of its run, with that point's store index; the same result as
  // making a vertex of every point and merging them afterwards.
  std::vector<uint32_t> vertexOf;  // per stored point: its vertex, or kNone
  std::vector<uint32_t> first;     // per vertex: its first point in the order below
  std::vector<uint32_t> member;    // the welded points, run by run
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  CallOrThrowMemory([&] {
    vertexOf.assign(np, kNone);
    std::vector<bool> used(keepUnusedVertices ? 0 : np, false);
    if (!keepUnusedVertices) {
      for (const auto& face : m_faces)
        for (int32_t i : face)
          if (i >= 0) used[static_cast<size_t>(i)] = true;
    }
    std::vector<tagEXACT_POINT> order;
    order.reserve(np);
    for (size_t i = 0; i < np && !cancelled; ++i) {
      if (keepUnusedVertices || used[i]) order.push_back(ExactPoint(m_points[i], static_cast<uint32_t>(i)));
      cancelled = !steps.Step();
    }
    if (cancelled || !SortExact(order, [&] { return progress != nullptr && progress->CheckCancel(); })) {
      cancelled = true;
      return;
    }
    member.resize(order.size());
    for (size_t k = 0; k < order.size() && !cancelled; ++k) {
      if (k == 0 || !IsSameExactPoint(order[k - 1], order[k])) first.push_back(static_cast<uint32_t>(k));
      member[k] = order[k].pos;
      vertexOf[order[k].pos] = static_cast<uint32_t>(first.size() - 1);
      cancelled = !steps.Step();
    }
  });
  if (cancelled) return FALSE;
  const size_t nv = first.size();
  vertices.Reserve(static_cast<int>(nv));
  for (size_t v = 0; v < nv; ++v) {
    const uint32_t i = member[first[v]];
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
  m_points.clear();
  m_points.shrink_to_fit();

  // Each facet once, its corners the welded vertices. A vertex lists its
  // facets as the merge would leave them: those of the first point of its
  // run, then those of the next point, each in facet order. Faces have no
  // corner twice, welded or not (AddFace sees to it).
  facets.Reserve(static_cast<int>(nf));
  std::vector<uint32_t> start, faceAt;  // faces by stored point
  CallOrThrowMemory([&] {
    start.assign(np + 1, 0);
    for (const auto& face : m_faces)
      for (int32_t i : face)
        if (i >= 0) ++start[static_cast<size_t>(i) + 1];
    for (size_t i = 0; i < np; ++i) start[i + 1] += start[i];
    faceAt.resize(start[np]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t f = 0; f < nf && !cancelled; ++f) {
      for (int32_t i : m_faces[f])
        if (i >= 0) faceAt[fill[static_cast<size_t>(i)]++] = static_cast<uint32_t>(f);
      cancelled = !steps.Step();
    }
  });
  if (cancelled) return FALSE;
  for (const auto& face : m_faces) {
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
    if (!steps.Step()) return FALSE;
  }
  for (size_t v = 0; v < nv; ++v) {
    CVertex* vertex = vertices[static_cast<int>(v)];
    const size_t end = v + 1 < nv ? first[v + 1] : member.size();
    for (size_t k = first[v]; k < end; ++k) {
      const uint32_t i = member[k];
      for (uint32_t at = start[i]; at < start[i + 1]; ++at) vertex->AddFacet(facets[static_cast<int>(faceAt[at])]);
    }
    if (!steps.Step()) return FALSE;
  }
  m_faces.clear();
  m_faces.shrink_to_fit();
  return TRUE;
}
