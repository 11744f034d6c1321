/*
 * Draws buffers of each kind onto a device context, one buffer at a time, with the buffer's pen
 * and brush held by CSelectTools. The base Draw goes through unselected buffers before selected
 * ones. In draft frames drawers sample with SampleStep and project vertices themselves; otherwise
 * they use pixels projected earlier and clip at the near plane with CGLViewNearClip.
 * GLViewDrawInBands splits a large list's clip box into row bands drawn in parallel on separate
 * contexts over one surface. Its prepare step can run CGLViewBandPolygons::Work, which sorts
 * polygon indices by the bands they reach, so the wire drawer in a band visits only those
 * polygons.
 */
#include "glview/soft/SoftDrawers.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/Parallel.h"
#include "glview/soft/NearClip.h"

namespace {

// Selects a pen and brush for the lifetime of a drawer's buffer.
class CSelectTools {
 public:
  // Keeps the tools that were selected before and restores them in the destructor, so the context
  // gets them back when the drawer leaves, including an early return on abort.
  CSelectTools(CDC* dc, const CPen& pen, const CBrush& brush) : m_dc(dc) {
    m_pen = dc->SelectObject(pen);
    m_brush = dc->SelectObject(brush);
  }
  ~CSelectTools() {
    m_dc->SelectObject(m_pen);
    m_dc->SelectObject(m_brush);
  }
  CSelectTools(const CSelectTools&) = delete;
  CSelectTools& operator=(const CSelectTools&) = delete;

 private:
  CDC* m_dc;
  CPen m_pen;
  CBrush m_brush;
};

void Line(CDC* dc, const POINT32& a, const POINT32& b) {
  dc->MoveTo(a);
  dc->LineTo(b);
}

// An outline through the polygon's pixels (one pixel wide) reaches the
// rows of the box.
bool RowsReached(const CGLViewIndex& p, int screen, const RECT32& box) {
  // The lowest and highest pixel rows over all vertices.
  int y0 = p.GetVertex(0)->GetPixel(screen)->y, y1 = y0;
  for (int k = 1; k < p.GetCount(); ++k) {
    const int y = p.GetVertex(k)->GetPixel(screen)->y;
    y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  // Rows y0..y1 overlap the box rows [top, bottom). For example, rows 10..20 reach a box with top
  // 20, but not one with top 21.
  return y1 >= box.top && y0 < box.bottom;
}

// Twice the signed area of a pixel-space polygon (y down): negative for a
// polygon that runs counter-clockwise on the screen, i.e. faces the viewer.
double TwiceArea(const std::vector<tagGLVIEW_SCAN_CORNER>& c) {
  // Shoelace sum; the modulo joins the last corner to the first. The triangle (0,0), (10,0),
  // (0,10) gives 100, which is positive: clockwise on a screen whose y axis points down.
  double a = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const tagGLVIEW_SCAN_CORNER& p = c[i];
    const tagGLVIEW_SCAN_CORNER& q = c[(i + 1) % c.size()];
    a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  return a;
}

// Below this many polygons a shaded screen is drawn at once: the threads
// would cost more than they save. Outlines and points cost less per
// primitive and vertex than a shaded polygon, and each band goes through
// the list's polygons or points: their lists need kOutlineItems times as
// many before they are drawn in bands.
size_t g_bandThreshold = 50000;
constexpr size_t kOutlineItems = 4;

size_t ItemsOf(CGLViewVertexBufferPtrArray* list) {
  // Vertices plus index entries over all buffers of the list; a buffer without either array adds
  // nothing for it.
  size_t n = 0;
  for (IGLViewVertexBuffer* b : *list) {
    if (IGLViewVertexArray* v = b->GetVertexArray()) n += static_cast<size_t>(v->GetCount());
    if (CGLViewIndexArray* p = b->GetIndexArray()) n += static_cast<size_t>(p->GetCount());
  }
  return n;
}

}  // namespace

// ---- Bands ----------------------------------------------------------------------------

size_t GLViewSetBandThreshold(size_t items) {
  // Returns the previous threshold so a caller can restore it.
  const size_t old = g_bandThreshold;
  g_bandThreshold = items;
  return old;
}

// Below the threshold the list is drawn by one thread.
int GLViewBandThreads(size_t items) { return items >= g_bandThreshold ? WorkerThreadCount() : 1; }

RECT32 GLViewBandRect(const RECT32& box, int bands, int k) {
  // The 64-bit product keeps rows*k from overflowing. Bands tile the rows without gaps. For
  // example, rows 0..10 in 3 bands give [0,3), [3,6) and [6,10).
  const int64_t rows = box.bottom - box.top;
  return {box.left, box.top + static_cast<int>(rows * k / bands), box.right,
          box.top + static_cast<int>(rows * (k + 1) / bands)};
}

int GLViewDrawInBands(CDC* dc, CDrawThreadCtrl* thread, CGLViewVertexBufferPtrArray* list,
                      const std::function<int(CDC*)>& draw,
                      const std::function<void(const RECT32& box, int bands)>& prepare) {
  // Draft frames project on the fly into the shared vertices: one thread.
  const bool draft = thread != nullptr && thread->GetParams().draft;
  RECT32 box;
  // A draft frame, a missing context or surface, or an empty clip box draws once on dc itself.
  if (draft || dc == nullptr || dc->GetSurface() == nullptr || !dc->GetClipBox(box)) return draw(dc);
  const int rows = box.bottom - box.top;
  // The item count is divided by kOutlineItems, rounded up, before it meets the threshold. With
  // 50000, a list of 120000 items counts as 30000 and gets one band, while 200000 counts as 50000
  // and gets the worker count. Bands never exceed the rows, so each band has at least one row.
  const int bands = std::min(GLViewBandThreads((ItemsOf(list) + kOutlineItems - 1) / kOutlineItems), rows);
  if (bands <= 1) return draw(dc);
  // prepare sees the box and band count before any band starts.
  if (prepare) prepare(box, bands);
  std::atomic<bool> aborted{false};
  ParallelFor(bands, bands, [&](int k) {
    const RECT32 band = GLViewBandRect(box, bands, k);
    // Each band draws through its own context on the shared surface, with the same raster mix,
    // clipped to its own rows, so bands write disjoint rows.
    CDC target(dc->GetSurface());
    target.SetROP2(dc->GetROP2());
    target.SetClipRect(&band);
    if (!draw(&target)) aborted = true;
  });
  // Any band's abort makes the whole call 0; the flag does not stop the other bands.
  return aborted ? 0 : 1;
}

// ---- Base ---------------------------------------------------------------------------

int CGLViewBaseSoftDrawer::Draw(CDC* dc, CGLViewVertexBufferPtrArray* list, IGLViewScreen* screen,
                                COLORREF background) {
  // Two passes: unselected buffers first, then selected ones, so selected buffers are drawn over
  // the rest. Any buffer's abort returns 0 at once.
  for (BOOL selected : {FALSE, TRUE}) {
    for (IGLViewVertexBuffer* b : *list) {
      if ((b->IsSelected() ? TRUE : FALSE) != selected) continue;
      if (!DrawBuffer(dc, b, screen, background)) return 0;
    }
  }
  return 1;
}

COLORREF CGLViewBaseSoftDrawer::BufferColor(const IGLViewVertexBuffer* buffer, COLORREF background) {
  const float* c = buffer->GetMaterialPtr()->color;
  const float a = c[3];
  auto channel = [&](int k, int b) {
    // Blends the material colour over the background by the fourth float. For example, a=0.5,
    // c=1.0 and a black background give 127.5, which becomes 127.
    const float v = ((1 - a) * static_cast<float>(b) / 255 + a * c[k]) * 255;
    // A colour whose fourth float holds raw bits is no alpha at all.
    if (!(v > -1e9f && v < 1e9f)) return 0u;
    // Only the low byte of the integer value is kept.
    return static_cast<COLORREF>(static_cast<int>(v)) & 0xFF;
  };
  return channel(0, GetRValue(background)) | channel(1, GetGValue(background)) << 8 |
         channel(2, GetBValue(background)) << 16;
}

// Model matrix, then normalized projection, then pixel projection, for draft drawers whose
// vertices were not projected ahead of the frame.
void CGLViewBaseSoftDrawer::ProjectVertex(CGLViewVertex* v, const IGLViewVertexBuffer* buffer, const C3DTransform& t,
                                          int screen) {
  v->Transform(*buffer->GetMatrixPtr());
  v->ProjectNormalized(t, screen);
  v->ProjectPixel(t, screen);
}

// ---- Points -----------------------------------------------------------------------------

int CGLViewSoftPGDrawer::DrawBuffer(CDC* dc, IGLViewVertexBuffer* buffer, IGLViewScreen* screen,
                                    COLORREF background) {
  IGLViewVertexArray* vertices = buffer->GetVertexArray();
  // Returning 1 means nothing to draw, not an abort.
  if (vertices == nullptr || screen->IsEmpty()) return 1;
  const C3DTransform& t = *screen->GetTransform();
  const int s = screen->GetIndex();
  const COLORREF color = BufferColor(buffer, background);
  CSelectTools tools(dc, CPen(PS_SOLID, 1, color), CBrush(color));
  const bool draft = IsDraft();
  const int n = vertices->GetCount();
  // Draft frames draw every step-th vertex.
  const int step = draft ? SampleStep(n) : 1;
  // The rows drawn into (a band's, when the list is drawn in bands): a dot
  // reaches the rows of its pixel and the one above and below.
  RECT32 box;
  // An empty clip draws nothing.
  if (!dc->GetClipBox(box)) return 1;
  for (int i = 0; i < n; i += step) {
    if (IsAborted()) return 0;
    CGLViewVertex* v = vertices->GetAt(i);
    if (draft) ProjectVertex(v, buffer, t, s);
    // Between the near and far planes only, as the graphics hardware
    // clips points and as picks take them.
    if (!v->IsDrawable(s)) continue;
    const POINT32 p = *v->GetPixel(s);
    // The dot covers rows p.y-1..p.y+1 and is skipped when none of them lies in [top, bottom). For
    // example, p.y = top-2 gives p.y+1 = top-1, so the dot is skipped.
    if (p.y + 1 < box.top || p.y - 1 >= box.bottom) continue;
    // A 3-pixel-wide dot centred on the vertex's pixel.
    dc->Ellipse(p.x - 1, p.y - 1, p.x + 2, p.y + 2);
  }
  return 1;
}

// ---- Line pairs -------------------------------------------------------------------------

int CGLViewSoftLinesDrawer::DrawBuffer(CDC* dc, IGLViewVertexBuffer* buffer, IGLViewScreen* screen,
                                       COLORREF background) {
  IGLViewVertexArray* vertices = buffer->GetVertexArray();
  if (vertices == nullptr || screen->IsEmpty()) return 1;
  const C3DTransform& t = *screen->GetTransform();
  const COLORREF color = BufferColor(buffer, background);
  CSelectTools tools(dc, CPen(PS_SOLID, 1, color), CBrush::Hollow());
  const bool draft = IsDraft();
  const int n = vertices->GetCount();
  // An even step keeps pairs aligned: (0,1), (2,3) and so on; in draft frames whole pairs are
  // skipped.
  const int step = 2 * (draft ? SampleStep(n) : 1);
  // Lets DrawSegment near-clip with the screen's transform outside draft frames; the pointer is
  // cleared on both return paths.
  m_transform = &t;
  // A trailing vertex without a partner is not drawn.
  for (int i = 0; i + 1 < n; i += step) {
    if (IsAborted()) {
      m_transform = nullptr;
      return 0;
    }
    // In draft frames the transform is passed, so DrawSegment projects both ends itself.
    DrawSegment(dc, vertices->GetAt(i), vertices->GetAt(i + 1), screen->GetIndex(), color, draft ? &t : nullptr);
  }
  m_transform = nullptr;
  return 1;
}

void CGLViewSoftLinesDrawer::DrawSegment(CDC* dc, CGLViewVertex* a, CGLViewVertex* b, int screen, COLORREF color,
                                         const C3DTransform* transform) {
  const C3DTransform* t = transform;
  if (t != nullptr) {
    for (CGLViewVertex* v : {a, b}) {
      tagTMATRIX identity;
      // Uses the owner's matrix, or the local identity when the vertex has no owner.
      v->Transform(v->GetOwner() != nullptr ? *v->GetOwner()->GetMatrixPtr() : identity);
      v->ProjectNormalized(*t, screen);
      v->ProjectPixel(*t, screen);
    }
  }
  POINT32 pa = *a->GetPixel(screen), pb = *b->GetPixel(screen);
  // Near clipping needs a transform; a segment entirely in front of the near plane is dropped.
  if (t != nullptr || m_transform != nullptr) {
    const CGLViewNearClip clip(t != nullptr ? *t : *m_transform, screen);
    if (!clip.Segment(*a, *b, pa, pb)) return;
  }
  // A zero-length segment still shows as one pixel.
  if (pa == pb) {
    dc->SetPixel(pa.x, pa.y, color);
  } else {
    Line(dc, pa, pb);
  }
}

// ---- Polylines --------------------------------------------------------------------------

int CGLViewSoftPolylinesDrawer::DrawBuffer(CDC* dc, IGLViewVertexBuffer* buffer, IGLViewScreen* screen,
                                           COLORREF background) {
  IGLViewVertexArray* vertices = buffer->GetVertexArray();
  if (vertices == nullptr || screen->IsEmpty()) return 1;
  const C3DTransform& t = *screen->GetTransform();
  const int s = screen->GetIndex();
  CSelectTools tools(dc, CPen(PS_SOLID, 1, BufferColor(buffer, background)), CBrush::Hollow());
  // The clipper is built once and shared by every polyline of the buffer.
  const CGLViewNearClip clip(t, s);
  const bool draft = IsDraft();

  // One polyline through `count` vertices given by `at`.
  auto polyline = [&](int count, bool closed, auto at) {
    const int step = draft ? SampleStep(count) : 1;
    CGLViewVertex* first = nullptr;
    CGLViewVertex* previous = nullptr;
    for (int i = 0; i < count; i += step) {
      if (IsAborted()) return false;
      CGLViewVertex* v = at(i);
      if (draft) ProjectVertex(v, buffer, t, s);
      POINT32 a, b;
      if (previous != nullptr && clip.Segment(*previous, *v, a, b)) Line(dc, a, b);
      if (first == nullptr) first = v;
      previous = v;
    }
    POINT32 a, b;
    // The closing edge is drawn only outside draft frames and only when more than one vertex was
    // drawn.
    if (closed && !draft && previous != nullptr && previous != first && clip.Segment(*previous, *first, a, b))
      Line(dc, a, b);
    return true;
  };

  CGLViewIndexArray* primitives = buffer->GetIndexArray();
  // With index primitives, each one is a polyline with its own closed flag. Otherwise the whole
  // vertex array is one open polyline.
  if (primitives != nullptr && primitives->GetCount() > 0) {
    for (int k = 0; k < primitives->GetCount(); ++k) {
      const CGLViewIndex* p = primitives->GetAt(k);
      if (!polyline(p->GetCount(), p->IsClosed() != 0, [p](int i) { return p->GetVertex(i); })) return 0;
    }
    return 1;
  }
  return polyline(vertices->GetCount(), false, [vertices](int i) { return vertices->GetAt(i); }) ? 1 : 0;
}

// ---- Polygon outlines -------------------------------------------------------------------

void CGLViewBandPolygons::Work(CGLViewVertexBufferPtrArray* list, IGLViewScreen* screen, const RECT32& box, int bands) {
  // Lists from a previous call are dropped; an empty screen or no bands leaves them empty, so Of
  // returns nullptr and drawers go through all polygons.
  m_lists.clear();
  m_box = box;
  m_bands = bands;
  if (screen->IsEmpty() || bands < 1) return;
  const int s = screen->GetIndex();
  std::vector<int> tops(static_cast<size_t>(bands) + 1);
  // Band tops, plus box.bottom as the end of the last band.
  for (int k = 0; k <= bands; ++k) tops[static_cast<size_t>(k)] = k < bands ? GLViewBandRect(box, bands, k).top : box.bottom;
  // The band of a row within the box.
  auto bandOf = [&](int y) {
    // Estimates the band, then walks to the band whose rows contain y, since GLViewBandRect's
    // rounding can differ by one. With rows 0..10 in 3 bands (tops 0, 3, 6, 10), y=6 estimates
    // band 1, and because tops[2]=6, it moves to band 2.
    int k = std::clamp(static_cast<int>(static_cast<int64_t>(y - box.top) * bands / (box.bottom - box.top)), 0, bands - 1);
    while (tops[static_cast<size_t>(k) + 1] <= y) ++k;
    while (tops[static_cast<size_t>(k)] > y) --k;
    return k;
  };
  // Polygons are split into chunks of 16384, one per task. lists[band][chunk] gives each task its
  // own vectors, and reading the chunks in order keeps the polygons in index order.
  constexpr int kChunk = 16384;
  for (IGLViewVertexBuffer* b : *list) {
    CGLViewIndexArray* polygons = b->GetIndexArray();
    if (polygons == nullptr) continue;
    const int n = polygons->GetCount();
    const int chunks = (n + kChunk - 1) / kChunk;
    std::vector<std::vector<std::vector<int32_t>>>& lists = m_lists[b];
    lists.assign(static_cast<size_t>(bands), std::vector<std::vector<int32_t>>(static_cast<size_t>(chunks)));
    ParallelFor(chunks, WorkerThreadCount(), [&](int c) {
      const int end = std::min(n, (c + 1) * kChunk);
      for (int i = c * kChunk; i < end; ++i) {
        const CGLViewIndex& p = *polygons->GetAt(i);
        const int count = p.GetCount();
        int first = INT_MAX, last = INT_MIN;
        // A polygon with fewer than 3 vertices, or with any vertex failing
        // CGLViewNearClip::Trusted, is put into every band; the loop stops at the first such
        // vertex.
        bool trusted = count >= 3;
        for (int k = 0; k < count && trusted; ++k) {
          const CGLViewVertex* v = p.GetVertex(k);
          trusted = CGLViewNearClip::Trusted(*v->GetNormalized(s));
          const int y = v->GetPixel(s)->y;
          first = std::min(first, y), last = std::max(last, y);
        }
        int from = 0, to = bands - 1;
        if (trusted) {
          // A polygon whose rows miss the box is put in no band.
          if (last < box.top || first >= box.bottom) continue;
          // Its row span is cut to the box before the bands are looked up.
          from = bandOf(std::max(first, box.top));
          to = bandOf(std::min(last, box.bottom - 1));
        }
        for (int k = from; k <= to; ++k) lists[static_cast<size_t>(k)][static_cast<size_t>(c)].push_back(i);
      }
    });
  }
}

const std::vector<std::vector<int32_t>>* CGLViewBandPolygons::Of(const IGLViewVertexBuffer* buffer, int top) const {
  // nullptr when the buffer has no lists or top is no band's top, for example when the drawer is
  // not drawing in bands; the drawer then visits every polygon.
  const auto it = m_lists.find(buffer);
  if (it == m_lists.end()) return nullptr;
  for (int k = 0; k < m_bands; ++k)
    if (GLViewBandRect(m_box, m_bands, k).top == top) return &it->second[static_cast<size_t>(k)];
  return nullptr;  // not one of the bands: the drawer goes through all
}

int CGLViewSoftWirePolygonsDrawer::DrawBuffer(CDC* dc, IGLViewVertexBuffer* buffer, IGLViewScreen* screen,
                                              COLORREF background) {
  CGLViewIndexArray* polygons = buffer->GetIndexArray();
  if (polygons == nullptr || screen->IsEmpty()) return 1;
  const C3DTransform& t = *screen->GetTransform();
  const int s = screen->GetIndex();
  CSelectTools tools(dc, CPen(PS_SOLID, 1, BufferColor(buffer, background)), CBrush::Hollow());
  CGLViewNearClip clip(t, s);
  const bool draft = IsDraft();
  const int n = polygons->GetCount();
  const int step = draft ? SampleStep(n) : 1;
  std::vector<tagGLVIEW_SCAN_CORNER> corners;
  // The rows drawn into (a band's, when the screen is drawn in bands).
  RECT32 box;
  // An empty clip gives a zero box.
  if (!dc->GetClipBox(box)) box = {0, 0, 0, 0};
  // The polygons of this band when they are listed, else all.
  const std::vector<std::vector<int32_t>>* listed = m_bandPolygons != nullptr && !draft ? m_bandPolygons->Of(buffer, box.top) : nullptr;
  size_t chunk = 0, at = 0;
  // Starting from -1, the unlisted walk gives 0, step, 2*step, and so on. The listed walk reads
  // the chunk lists in order, resuming from chunk and at.
  auto next = [&](int& i) {
    if (listed == nullptr) {
      i = i < 0 ? 0 : i + step;
      return i < n;
    }
    for (; chunk < listed->size(); ++chunk, at = 0) {
      if (at < (*listed)[chunk].size()) {
        i = (*listed)[chunk][at++];
        return true;
      }
    }
    return false;
  };
  for (int i = -1; next(i);) {
    if (IsAborted()) return 0;
    CGLViewIndex* p = polygons->GetAt(i);
    if (draft) {
      p->Transform(*buffer->GetMatrixPtr());
      p->ProjectNormalized(t, s);
      p->ProjectPixel(t, s);
    }
    bool clipped;
    // Skipped when nothing lies beyond the near plane.
    if (!clip.Polygon(*p, corners, clipped)) continue;  // nothing beyond the near plane
    // An unclipped polygon is skipped when its rows miss the box; a clipped one is always drawn.
    if (!clipped && !RowsReached(*p, s, box)) continue;
    // Back faces are dropped in draft frames or when m_hideBackFaces is set. A clipped polygon is
    // judged by the sign of its corners' area, and an unclipped one by its normal's z; a polygon
    // whose normal cannot be computed is dropped. The negated tests also drop NaN.
    if (draft || m_hideBackFaces) {
      if (clipped) {
        if (!(TwiceArea(corners) < 0)) continue;
      } else {
        TVECTOR normal;
        if (!p->ComputeNormalizedNormal(normal, s) || !(normal.z > 0)) continue;
      }
    }
    if (!clipped) {
      // An unclipped polygon is drawn whole by DrawGdi.
      p->DrawGdi(dc, s);
      continue;
    }
    // Cut at the near plane: the polygon's own edges, each cut alike.
    const int c = p->GetCount();
    // Each edge, including the one from the last vertex back to the first, is clipped on its own.
    for (int k = 0; k < c; ++k) {
      POINT32 a, b;
      if (clip.Segment(*p->GetVertex(k), *p->GetVertex((k + 1) % c), a, b)) Line(dc, a, b);
    }
  }
  return 1;
}
