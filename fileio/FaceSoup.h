#pragma once
// What the face-soup formats (STL, DXF) share.
//
// CFaceSoup holds the faces of such a file while it is read: corner
// positions in a growing store, faces as store indices. A corner shares the
// vertex of the face read just before when it lies exactly on one of its
// corners; that keeps reading linear, and the exact coincident-vertex merge
// at the end joins the rest. Corners are told apart by exact equality only:
// a tolerance in model units would make distinct corners of a model in
// small units one, and its facets would vanish. BIN3D, whose faces index a
// vertex list, fills the store directly.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Geometry.h"
#include "base/Pools.h"
#include "mesh/AlgoHelpers.h"

class C3DObject;
class CFacet;
class CProgress;

// Storage for the large arrays of a reader, whose new elements are left
// for their owner to fill: the face soup sizes its arrays first and the
// threads then write their parts, so that filling them with zeros first
// would only double the work (and take the memory's first touch away from
// the threads). Large arrays come on 2 MiB pages where the system gives
// them on request (see AllocateScratch): a fresh page costs most of the
// writing. Elsewhere they come from the heap, whose pages are taken only
// as they are written, since arrays are sized for the most a file may
// hold.
template <class T>
struct CFillLaterAllocator : TScratchAllocator<T> {
  template <class U>
  struct rebind {
    using other = CFillLaterAllocator<U>;
  };
  CFillLaterAllocator() = default;
  template <class U>
  CFillLaterAllocator(const CFillLaterAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    return pool_detail::HugePagesOnRequest() ? TScratchAllocator<T>::allocate(n) : std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (pool_detail::HugePagesOnRequest())
      TScratchAllocator<T>::deallocate(p, n);
    else
      std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

class CFaceSoup {
 public:
  // The store grows by this many vertices at a time.
  static constexpr int kGrowBy = 10000;

  CFaceSoup();

  // Room for `faces` faces and `points` stored vertices (a hint from counts
  // already checked against the file's size).
  void Reserve(size_t faces, size_t points);
  // Asked between pieces of a move of the store into more room as it
  // grows (a hundred megabytes may move), so that the reader can look for
  // the user's cancel; it throws to stop. Empty: not asked.
  void SetGrowthPoll(std::function<void()> poll) { m_growthPoll = std::move(poll); }

  // The vertex index of a corner: the first corner of the previous face
  // at exactly p, else a new stored vertex.
  int AddVertex(const TVECTOR& p);
  // A new stored vertex at p, shared with nothing.
  int AddPoint(const TVECTOR& p);
  const TVECTOR& GetPosition(int index) const { return m_points[static_cast<size_t>(index)]; }
  int GetVertexCount() const { return static_cast<int>(m_points.size()); }
  // Forgets the stored vertices from `count` on, which no face may use (the
  // corners of a face that was not made).
  void DropVerticesFrom(int count);

  // Makes a face of up to four corner indices (-1: not set). Unset corners
  // are left out, and so is every corner that repeats an earlier one: the
  // same index or exactly the same position. A face left with fewer than
  // three corners is passed over (FALSE); otherwise it is kept and becomes
  // the previous face. No face therefore ends with a vertex twice, not even
  // after the final merge.
  BOOL AddFace(const int corners[4]);
  // Triangles that AddTriangles passed over, storing nothing of them.
  struct tagPASSED_OVER {
    size_t nonFinite = 0;   // a corner that is not a finite number
    size_t degenerate = 0;  // two corners exactly equal
  };
  // Adds triangles as AddVertex for each corner and AddFace for each
  // triangle would, one after another: the same faces in the same order,
  // and the same points but for those of a triangle that makes no face,
  // which are not stored. The work is shared by the worker threads, `piece`
  // triangles at a time, and the result does not depend on how. `fill`,
  // when given, is called on those threads first to fill triangles
  // [begin, end) of the array (a reader converting its records there). A
  // triangle with a corner that is not finite, or with fewer than three
  // distinct corners, is passed over and counted. `stop`, when given, is
  // asked on the calling thread every few milliseconds while the threads
  // work (the user's cancel); once it answers true the reader's cancel is
  // thrown, and the soup is to be dropped.
  static constexpr size_t kTrianglePiece = 8192;
  using TriangleFill = std::function<void(size_t begin, size_t end)>;
  tagPASSED_OVER AddTriangles(std::array<TVECTOR, 3>* triangles, size_t count, const TriangleFill& fill = {},
                              size_t piece = kTrianglePiece, const std::function<bool()>& stop = {});
  size_t GetFaceCount() const { return m_faces.size(); }
  // Corner indices of face i; the fourth is -1 for a triangle.
  const std::array<int32_t, 4>& GetFace(size_t i) const { return m_faces[i]; }

  // Builds the object's mesh from the stored vertices (all, or only those a
  // face uses) and faces, welded by exact equality: one pool vertex per set
  // of equal points and one pool facet per face, the same mesh as a pool
  // vertex for every stored vertex followed by the exact coincident-vertex
  // merge; the facets in the object's face colour. The object's vertex and
  // facet arrays must be empty. On an exception what was made so far stays
  // in the object, which the caller then deletes. With a progress the work
  // is its next phase, and the user's cancel is looked for all along: FALSE
  // when cancelled (the object then holds part of the mesh and is the
  // caller's to delete).
  BOOL MoveInto(C3DObject& object, BOOL keepUnusedVertices, CProgress* progress = nullptr);

 private:
  std::vector<TVECTOR, CFillLaterAllocator<TVECTOR>> m_points;
  std::vector<std::array<int32_t, 4>, CFillLaterAllocator<std::array<int32_t, 4>>> m_faces;
  std::array<int32_t, 4> m_previous;
  std::function<void()> m_growthPoll;
};
