#pragma once
// The drawers of the software engine. The engine hands each screen's
// visible vertex buffers to drawers, one class per kind of primitive and
// render mode; a drawer draws into the engine's back surface on the
// drawing thread and polls for an abort between primitives, so that a new
// frame can start at once. Draft frames (during a drag) sample the
// geometry and project it on the fly; other frames use the projections
// cached in the display vertices, and large lists are drawn in horizontal
// bands of rows on the machine's cores, to the same pixels.

#include <climits>
#include <functional>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "glview/DrawThread.h"
#include "glview/Screen.h"
#include "glview/VertexBufferCtrl.h"
#include "platform/raster/DC.h"

class IGLViewSoftDrawer {
 public:
  virtual ~IGLViewSoftDrawer() = default;
  // Draws every buffer of the list; 1 done, 0 aborted.
  virtual int Draw(CDC* dc, CGLViewVertexBufferPtrArray* list, IGLViewScreen* screen, COLORREF background) = 0;
  // Draws one buffer; 1 done, 0 aborted.
  virtual int DrawBuffer(CDC* dc, IGLViewVertexBuffer* buffer, IGLViewScreen* screen, COLORREF background) = 0;
};

class CGLViewBaseSoftDrawer : public IGLViewSoftDrawer {
 public:
  // The list's buffers may be drawn in bands of rows on several threads,
  // one drawer per band.
  static constexpr bool kBands = true;

  explicit CGLViewBaseSoftDrawer(CDrawThreadCtrl* thread) : m_thread(thread) {}

  // The unselected buffers first, then the selected ones on top; the first
  // abort stops the list.
  int Draw(CDC* dc, CGLViewVertexBufferPtrArray* list, IGLViewScreen* screen, COLORREF background) override;

  // The colour of a buffer's points and lines: the material colour over
  // the background by its alpha.
  static COLORREF BufferColor(const IGLViewVertexBuffer* buffer, COLORREF background);
  // The draft sampling step for n items: n / 100, at least 1.
  static int SampleStep(int n) { return n / 100 > 1 ? n / 100 : 1; }

 protected:
  BOOL IsAborted() const { return m_thread != nullptr && m_thread->IsAborted(); }
  BOOL IsDraft() const { return m_thread != nullptr && m_thread->GetParams().draft; }
  // The pixel of a vertex on the screen: projected now in a draft frame,
  // else the cached one. FALSE when it lies behind the near plane.
  static void ProjectVertex(CGLViewVertex* v, const IGLViewVertexBuffer* buffer, const C3DTransform& t, int screen);

  CDrawThreadCtrl* m_thread;
};

// Points: a 3 x 3 dot per vertex.
class CGLViewSoftPGDrawer : public CGLViewBaseSoftDrawer {
 public:
  using CGLViewBaseSoftDrawer::CGLViewBaseSoftDrawer;
  int DrawBuffer(CDC* dc, IGLViewVertexBuffer* buffer, IGLViewScreen* screen, COLORREF background) override;
};

// Independent segments, vertices taken in pairs.
class CGLViewSoftLinesDrawer : public CGLViewBaseSoftDrawer {
 public:
  using CGLViewBaseSoftDrawer::CGLViewBaseSoftDrawer;
  int DrawBuffer(CDC* dc, IGLViewVertexBuffer* buffer, IGLViewScreen* screen, COLORREF background) override;
  // One segment with the current pen; projects both ends first when a
  // transform is given. Coinciding ends set one pixel.
  virtual void DrawSegment(CDC* dc, CGLViewVertex* a, CGLViewVertex* b, int screen, COLORREF color,
                           const C3DTransform* transform);

 private:
  // The screen's transform while a buffer is drawn, for the near plane.
  const C3DTransform* m_transform = nullptr;
};

// Polylines: each primitive, or all vertices in order when there is none.
class CGLViewSoftPolylinesDrawer : public CGLViewBaseSoftDrawer {
 public:
  using CGLViewBaseSoftDrawer::CGLViewBaseSoftDrawer;
  int DrawBuffer(CDC* dc, IGLViewVertexBuffer* buffer, IGLViewScreen* screen, COLORREF background) override;
};

// The polygons each band of rows draws on one screen, listed once on the
// machine's cores for all the bands that draw the screen (from the rows
// each polygon's outline reaches), so that a band goes through its own
// polygons only. A polygon with a corner off the cached projection (cut at
// the near plane) or with fewer than three corners is listed in every
// band: its band decides when it is drawn.
class CGLViewBandPolygons {
 public:
  // Lists the polygons of the list's buffers on `screen` for the `bands`
  // bands GLViewBandRect cuts `box` into.
  void Work(CGLViewVertexBufferPtrArray* list, IGLViewScreen* screen, const RECT32& box, int bands);
  // The buffer's polygons the band whose first row is `top` draws, in
  // order: lists of polygon indices one after the other; nullptr when not
  // worked.
  const std::vector<std::vector<int32_t>>* Of(const IGLViewVertexBuffer* buffer, int top) const;

 private:
  RECT32 m_box{};
  int m_bands = 0;
  // Per buffer and band: the lists of its chunks of polygons.
  std::unordered_map<const IGLViewVertexBuffer*, std::vector<std::vector<std::vector<int32_t>>>> m_lists;
};

// Polygon outlines; with hide-back-faces only those facing the viewer.
class CGLViewSoftWirePolygonsDrawer : public CGLViewBaseSoftDrawer {
 public:
  explicit CGLViewSoftWirePolygonsDrawer(CDrawThreadCtrl* thread, BOOL hideBackFaces = FALSE)
      : CGLViewBaseSoftDrawer(thread), m_hideBackFaces(hideBackFaces) {}
  int DrawBuffer(CDC* dc, IGLViewVertexBuffer* buffer, IGLViewScreen* screen, COLORREF background) override;
  // The polygons listed for the bands of the screen drawn; the drawer
  // draws those of the band its device context's rows are.
  void SetBandPolygons(const CGLViewBandPolygons* listed) { m_bandPolygons = listed; }

 protected:
  BOOL m_hideBackFaces;

 private:
  const CGLViewBandPolygons* m_bandPolygons = nullptr;
};

// Hidden lines: the outlines of the polygons that face the viewer.
class CGLViewSoftHideLinePolygonsDrawer : public CGLViewSoftWirePolygonsDrawer {
 public:
  explicit CGLViewSoftHideLinePolygonsDrawer(CDrawThreadCtrl* thread) : CGLViewSoftWirePolygonsDrawer(thread, TRUE) {}
};

// Shaded polygons through the scan-line z-buffer (ZBuffer.cpp).
class CGLViewSoftRenderPolygonsDrawer : public CGLViewBaseSoftDrawer {
 public:
  // Bands its screen itself, sharing one projection of the polygons.
  static constexpr bool kBands = false;

  using CGLViewBaseSoftDrawer::CGLViewBaseSoftDrawer;
  int Draw(CDC* dc, CGLViewVertexBufferPtrArray* list, IGLViewScreen* screen, COLORREF background) override;
  int DrawBuffer(CDC*, IGLViewVertexBuffer*, IGLViewScreen*, COLORREF) override { return 1; }
};

// Draws a list of a screen with `draw` (given a device context, returns 1
// done, 0 aborted): for a large list of a frame that is not a draft, in
// horizontal bands of the device context's clip on the machine's cores,
// each band through a device context of its own clipped to its rows (every
// band draws every primitive in the same order, so each pixel gets what it
// would get at once); else once with `dc`. An exception of any band is
// passed on once all have stopped. `prepare`, when given, runs once before
// the bands when the list is drawn in bands, with the clip box and the
// number of bands.
int GLViewDrawInBands(CDC* dc, CDrawThreadCtrl* thread, CGLViewVertexBufferPtrArray* list,
                      const std::function<int(CDC*)>& draw,
                      const std::function<void(const RECT32& box, int bands)>& prepare = nullptr);
// Band k of the `bands` bands of rows GLViewDrawInBands cuts `box` into.
RECT32 GLViewBandRect(const RECT32& box, int bands, int k);
// The fewest polygons a shaded screen has to hold to be drawn in bands (a
// list of outlines or points some times as many primitives and vertices;
// 1: every list, for tests); returns the old value.
size_t GLViewSetBandThreshold(size_t items);
// The threads that draw `items` primitives and vertices in bands; 1 when
// they are too few to gain from it.
int GLViewBandThreads(size_t items);

// A list of buffers bound to one drawer class: Draw builds that drawer on
// the stack and lets it draw the list (a drawer per band when the class
// may be banded).
template <class Drawer>
class TGLViewVtBufPtrArray : public CGLViewVertexBufferPtrArray {
 public:
  BOOL Draw(CDC* dc, CDrawThreadCtrl* thread, IGLViewScreen* screen, COLORREF background) override {
    if constexpr (std::is_base_of_v<CGLViewSoftWirePolygonsDrawer, Drawer>) {
      CGLViewBandPolygons listed;
      bool worked = false;
      auto draw = [&](CDC* target) {
        Drawer drawer(thread);
        if (worked) drawer.SetBandPolygons(&listed);
        return drawer.Draw(target, this, screen, background);
      };
      return GLViewDrawInBands(dc, thread, this, draw, [&](const RECT32& box, int bands) {
        listed.Work(this, screen, box, bands);
        worked = true;
      });
    } else {
      auto draw = [&](CDC* target) {
        Drawer drawer(thread);
        return drawer.Draw(target, this, screen, background);
      };
      if constexpr (Drawer::kBands) return GLViewDrawInBands(dc, thread, this, draw);
      return draw(dc);
    }
  }
};

// What a z-buffer frame used, for the benchmarks and tests.
struct tagGLVIEW_ZBUFFER_STATS {
  size_t polygons = 0;        // polygons rasterised
  size_t clipped = 0;         // of them clipped at the near plane
  size_t fragments = 0;       // transparent fragments listed
  size_t bands = 0;           // bands of rows (or pieces of a row) resolved, on all threads together
  size_t peakBytes = 0;       // largest memory of the pixel cells, fragment lists and polygon lists
};
// The statistics of the last shaded screen drawn on this thread.
const tagGLVIEW_ZBUFFER_STATS& GLViewLastZBufferStats();
// Memory of the z-buffer's pixel cells and transparent fragments together
// (32 MiB): a screen whose fragments would pass it is drawn in bands of
// rows, down to one row, and a row in pieces, down to one pixel (a pixel's
// own fragments are held together, however many). Returns the old value;
// set only while no frame is drawn.
size_t GLViewSetZBufferBudget(size_t bytes);
