#include "fileio/FaceSoup.h"

#include <algorithm>
#include <new>

#include "mesh/3DObject.h"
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

void CFaceSoup::MoveInto(C3DObject& object, BOOL keepUnusedVertices) {
  CVertexPtrArray& vertices = *object.m_pVertices;
  CFacetPtrArray& facets = *object.m_pFacets;

  // Pool vertex of each stored vertex that is kept (NULL: not kept).
  std::vector<CVertex*> made;
  CallOrThrowMemory([&] { made.assign(m_points.size(), nullptr); });
  std::vector<bool> used;
  if (!keepUnusedVertices) {
    CallOrThrowMemory([&] { used.assign(m_points.size(), false); });
    for (const auto& face : m_faces) {
      for (int32_t i : face) {
        if (i >= 0) used[static_cast<size_t>(i)] = true;
      }
    }
  }
  vertices.Reserve(static_cast<int>(m_points.size()));
  for (size_t i = 0; i < m_points.size(); ++i) {
    if (!keepUnusedVertices && !used[i]) continue;
    CVertex* v = CVertex::NewAt(m_points[i]);
    v->index = static_cast<int32_t>(i);
    try {
      vertices.Add(v);
    } catch (...) {
      CVertex::Delete(v);
      throw;
    }
    made[i] = v;
  }

  facets.Reserve(static_cast<int>(m_faces.size()));
  for (const auto& face : m_faces) {
    CFacet* f = CFacet::New();
    try {
      facets.Add(f);
    } catch (...) {
      CFacet::Delete(f);
      throw;
    }
    auto corner = [&](int k) { return face[static_cast<size_t>(k)] >= 0 ? made[static_cast<size_t>(face[static_cast<size_t>(k)])] : nullptr; };
    f->SetVertices(corner(0), corner(1), corner(2), corner(3));
  }
  m_faces.clear();
  m_faces.shrink_to_fit();
  m_points.clear();
  m_points.shrink_to_fit();

  // Exact equality, no ridges yet, no progress; the vertices merged away are
  // our own pool vertices, so they go.
  vertices.MergeCoincidentVertices(facets, *object.m_pRidges, nullptr, TRUE);
}

