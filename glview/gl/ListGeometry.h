#pragma once
// What the display lists of a polygon buffer are recorded from, worked out
// on the cores before anything is sent: each side of its triangles and
// quadrilaterals once (wire frames), and its triangles as strips with the
// quadrilaterals beside them (hidden-line and shaded screens).
//
// GL draws the same pixels from these as from the polygons themselves:
// - A side keeps the direction of the first polygon that has it, so every
//   vertex still begins at least one line (a line leaves its last pixel
//   to the line that begins there).
// - A strip takes a triangle only with its corners in the triangle's own
//   order and its third corner coming last: GL then draws each triangle
//   of the strip from the same three corners in the same order as from a
//   triangle list, and flat shading lights it at the same corner.
// Only what draws the same can go into a strip, so how long the strips
// grow depends on the order of the corners; a triangle that joins no
// strip is drawn on its own. The strips come in the order of their first
// triangles, so that a regular grid's triangles are drawn in the order of
// the buffer (which decides between two polygons at the same depth).
//
// The work is spread over the threads in fixed slices of vertices (the
// sides) and runs of polygons (the strips): the result is the same
// whatever their number. The sides and strips can be had part by part as
// they are made beside the caller (CGLViewListParts), so that the caller
// records the first parts while the cores work out the rest.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/Geometry.h"
#include "glview/ViewBlock.h"

class CGLViewIndexArray;
class IGLViewVertexBuffer;

// What to work out.
enum : unsigned {
  GLVLG_EDGES = 1,  // the sides, each once
  GLVLG_FACES = 2,  // the strips, lone triangles, quadrilaterals and their normals
};

// An array of what is worked out (see TGLViewBlockAllocator).
template <class T>
using TGLViewListArray = std::vector<T, TGLViewBlockAllocator<T>>;

struct tagGLVIEW_LIST_GEOMETRY {
  // The number of vertices, and by vertex number where the vertex is drawn
  // (Position): NULL where it has no position (its polygons are left out,
  // as are polygons of other than three or four corners and those with a
  // corner of another buffer). Where the vertices' positions lie in one
  // array in their order (as a buffer's do), that array is used as it
  // stands (`packed`) and `positions` stays empty.
  size_t vertexCount = 0;
  const TVECTOR* packed = nullptr;
  TGLViewListArray<const TVECTOR*> positions;
  // The sides, two vertex numbers each, from and to.
  TGLViewListArray<uint32_t> edges;
  // The triangles as strips, in the order of their first triangles:
  // strip s runs over stripVertices[stripStarts[s] .. stripStarts[s + 1]),
  // a triangle that joins no other one making a strip of its own.
  TGLViewListArray<uint32_t> stripVertices;
  TGLViewListArray<uint32_t> stripStarts;
  // Beside each strip vertex, the polygon whose normal goes with it: the
  // triangle it completes (for the first two, the strip's first triangle).
  TGLViewListArray<uint32_t> stripPolygons;
  // The quadrilaterals by polygon number, in the buffer's order.
  TGLViewListArray<uint32_t> quads;
  // By polygon number, the normal of each triangle and quadrilateral, and
  // whether it has one (as CGLViewIndex::ComputeNormal); made part by part
  // (tagGLVIEW_LIST_PART), joined here only when all is made at once.
  TGLViewListArray<TVECTOR> normals;
  TGLViewListArray<uint8_t> hasNormal;

  const TVECTOR* Position(uint32_t v) const { return packed != nullptr ? packed + v : positions[v]; }
  int StripCount() const { return stripStarts.empty() ? 0 : static_cast<int>(stripStarts.size()) - 1; }
};

// One part of the sides or of the faces, as made beside the caller.
struct tagGLVIEW_LIST_PART {
  unsigned kind = 0;  // GLVLG_EDGES or GLVLG_FACES
  // The sides made by one slice of vertices, two vertex numbers each.
  std::vector<uint32_t> edges;
  // The strips of one run of polygons: strip s runs over
  // vertices[starts[s] .. starts[s + 1]), the last to the end; beside each
  // vertex the polygon whose normal goes with it; the run's
  // quadrilaterals by polygon number.
  std::vector<uint32_t> vertices, starts, polygons, quads;
  // The run's polygons from `first` on: the normal of polygon first + i
  // at i, and whether it has one (as tagGLVIEW_LIST_GEOMETRY's). Made with
  // the run, on the helper that makes it, so that no thread has to fault
  // in the normals of the whole buffer before the first run is recorded.
  uint32_t first = 0;
  std::vector<TVECTOR> normals;
  std::vector<uint8_t> hasNormal;

  // Polygon k of this run: its normal, NULL where it has none.
  const TVECTOR* Normal(uint32_t k) const {
    const size_t i = k - first;
    return hasNormal[i] != 0 ? &normals[i] : nullptr;
  }
};

// The parts of the sides (first) and of the faces (then), in the order in
// which they are drawn, made on the helpers beside the caller from the
// start on (GLViewStartListGeometry). Destroying it stops the work that has
// not begun and waits for what has.
class CGLViewListParts {
 public:
  CGLViewListParts();
  ~CGLViewListParts();
  CGLViewListParts(const CGLViewListParts&) = delete;
  CGLViewListParts& operator=(const CGLViewListParts&) = delete;

  int Count() const;
  // The kind of part i (GLVLG_...), known before it is made.
  unsigned Kind(int i) const;
  // Part i once it is made (made here where no helper has taken it),
  // calling `waiting` every few milliseconds meanwhile; NULL when the
  // memory for it could not be had.
  const tagGLVIEW_LIST_PART* Wait(int i, const std::function<void()>& waiting = {});
  // Lets go of what part i holds once it has been used (recorded).
  void Release(int i);

  struct tagWORK;

 private:
  friend bool GLViewStartListGeometry(const IGLViewVertexBuffer&, unsigned, int, tagGLVIEW_LIST_GEOMETRY&,
                                      CGLViewListParts&, const std::function<bool()>&);
  std::unique_ptr<tagWORK> m_work;
};

// Works out on up to `threads` threads what every part needs (the
// positions, the polygons of each vertex), asking `stop` (when given) on
// the calling thread between pieces of that work, and starts the parts of
// `kinds` on the helpers: `out` gets the positions (`out` must outlive
// `parts`); the normals come with the parts of the faces. False when the
// stop answered true, or when the memory could not be had (`out` and
// `parts` are then empty).
bool GLViewStartListGeometry(const IGLViewVertexBuffer& buffer, unsigned kinds, int threads,
                             tagGLVIEW_LIST_GEOMETRY& out, CGLViewListParts& parts,
                             const std::function<bool()>& stop = {});

// The normals of the polygons, by polygon number, on up to `threads`
// threads: for each triangle and quadrilateral, as
// CGLViewIndex::ComputeNormal (with `has` set where it has one). False when
// the memory could not be had.
bool GLViewMakePolygonNormals(const CGLViewIndexArray* polygons, int threads, TGLViewListArray<TVECTOR>& normals,
                              TGLViewListArray<uint8_t>& has);

// All of it at once: every part made and joined into `out`.
// Works out `kinds` of the buffer's polygons on up to `threads` threads,
// asking `stop` (when given) on the calling thread between pieces of the
// work. False when the stop answered true, or when the memory for it could
// not be had (`out` is then empty).
bool GLViewMakeListGeometry(const IGLViewVertexBuffer& buffer, unsigned kinds, int threads,
                            tagGLVIEW_LIST_GEOMETRY& out, const std::function<bool()>& stop = {});
