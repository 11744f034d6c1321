// The z-buffer of shaded screens. Every polygon of every buffer of the list
// is rasterised at pixel centres into pixel cells: each cell keeps the
// nearest opaque fragment and a list of the transparent fragments not
// behind it. When a band of rows is done, each row is resolved (the
// transparent fragments sorted by depth and blended by their alpha over
// the opaque colour, or over the colour already in the picture) and
// written back; pixels without fragments keep what the picture has.
//
// The rules that keep the picture whole:
// - A pixel belongs to a polygon when its centre lies inside; an edge shared
//   by two polygons is computed the same way for both (from its upper end),
//   and a centre exactly on it goes to one side only, so a closed surface
//   has neither holes nor pixels blended twice.
// - Rows and columns are whole pixels; nothing accumulates a step.
// - Polygons reaching in front of the near plane are clipped there in clip
//   space before the divide, so corners behind the eye never reach the
//   raster and close-up geometry stays.
// - The abort flag is polled every few polygons and every row.
//
// Memory stays within one budget (cells and transparent fragments
// together), however many layers the scene stacks and however many threads
// draw (each has an equal share):
// - The cells take at most half of it. On one thread a screen the size of a
//   window is one band of cells and its opaque polygons go straight into
//   them; a larger picture (a printed page), or a screen drawn on several
//   threads, is done in bands of cells, each drawing the polygons listed
//   under its rows by the first walk.
// - Transparent polygons are drawn after the opaque ones (which changes no
//   pixel: an opaque fragment only competes with opaque ones, and a
//   transparent one behind the final opaque one is dropped anyway), in
//   bands of rows whose fragments fit the rest of the budget, down to one
//   row. An upper bound of every row's fragments (each polygon's box) is
//   known from the first walk over the polygons; each band walks its list
//   in the same order, so that a pixel lists its fragments in the order the
//   polygons came. A row whose bound passes the room has its fragments
//   counted pixel by pixel (a walk that keeps none) and is drawn in pieces
//   of columns that fit, down to one pixel: a pixel's own fragments are
//   sorted together, so they are the one thing held whole whatever their
//   number.
// A band touches only its own rows of cells, pixels and fragments.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Parallel.h"
#include "glview/soft/NearClip.h"
#include "glview/soft/SoftDrawers.h"

namespace {

constexpr float kNoDepth = std::numeric_limits<float>::infinity();
size_t g_budget = size_t{32} << 20;
constexpr unsigned kPollMask = 63;  // poll every 64 polygons
constexpr float kTol = 1e-5f;

// a lies farther than b beyond the tolerance.
inline bool Farther(float a, float b) { return a - b - kTol > kTol; }

using ScanCorner = tagGLVIEW_SCAN_CORNER;

// One transparent fragment; `next` links the fragments of one pixel.
struct tagZVAL {
  float z;
  COLORREF color;
  float alpha;
  int32_t next;
};

// One pixel of the band.
struct ZCell {
  float z;         // nearest opaque fragment, kNoDepth when none
  COLORREF color;  // its colour
  int32_t head;    // newest transparent fragment, -1 when none
};

// A fragment being resolved.
struct Layer {
  float z;
  COLORREF color;
  float alpha;
};

// The layers blended over `under`, farthest first: each channel
// c = (1 - alpha) c + alpha x the layer's, truncated, kept within 0..255.
COLORREF BlendLayers(COLORREF under, const Layer* layers, size_t n) {
#if defined(__SSE2__)
  // The three channels at once, with the same single-precision steps.
  const __m128i zero = _mm_setzero_si128();
  auto floats = [&](COLORREF c) {
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(c & 0xFFFFFF));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
  };
  const __m128 lo = _mm_setzero_ps(), hi = _mm_set1_ps(255);
  __m128 c = floats(under);
  for (size_t i = 0; i < n; ++i) {
    const __m128 mix = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1 - layers[i].alpha), c),
                                  _mm_mul_ps(_mm_set1_ps(layers[i].alpha), floats(layers[i].color)));
    c = _mm_min_ps(_mm_max_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(mix)), lo), hi);
  }
  const __m128i words = _mm_packs_epi32(_mm_cvttps_epi32(c), zero);
  return static_cast<COLORREF>(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero)));
#else
  for (size_t i = 0; i < n; ++i) {
    const float alpha = layers[i].alpha;
    auto channel = [&](int shift) {
      const float u = static_cast<float>((under >> shift) & 0xFF), o = static_cast<float>((layers[i].color >> shift) & 0xFF);
      const int v = static_cast<int>((1 - alpha) * u + alpha * o);
      return static_cast<COLORREF>(std::clamp(v, 0, 255)) << shift;
    };
    under = channel(0) | channel(8) | channel(16);
  }
  return under;
#endif
}

// Sorts the layers farthest first. A layer passes one that came before it
// only when it lies farther beyond the tolerance, so layers at one depth
// keep the order they came in. Layers that came farthest first, or nearest
// first, cost one look each; others are sorted by insertion in runs of 32,
// and the runs merged: O(n log n) whatever order the layers came in. The
// tolerance makes "farther" intransitive: where three depths of more than
// 32 layers chain within it, the merge may order them unlike an insertion.
void SortFartherFirst(Layer* a, size_t n, std::vector<Layer>& scratch) {
  constexpr size_t kRun = 32;
  if (n < 2) return;
  size_t passes = 0;  // neighbours where the later one lies farther
  for (size_t i = 1; i < n; ++i) passes += Farther(a[i].z, a[i - 1].z);
  if (passes == 0) return;
  if (passes == n - 1) {
    // Each farther than all before it (beyond the tolerance): no ties.
    std::reverse(a, a + n);
    return;
  }
  for (size_t first = 0; first < n; first += kRun) {
    const size_t last = std::min(n, first + kRun);
    for (size_t i = first + 1; i < last; ++i) {
      const Layer v = a[i];
      size_t j = i;
      for (; j > first && Farther(v.z, a[j - 1].z); --j) a[j] = a[j - 1];
      a[j] = v;
    }
  }
  if (n <= kRun) return;
  scratch.resize(n);
  Layer* from = a;
  Layer* to = scratch.data();
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) to[k++] = Farther(from[j].z, from[i].z) ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != a) std::copy(from, from + n, a);
}

// The memory of the pixel cells, kept from frame to frame so that a frame
// neither clears a million cells nor waits for fresh pages before it first
// looks at the abort flag. Cells not in use are always empty; a frame
// given up halfway leaves the rows it touched to be emptied by the next.
struct CellStore {
  std::vector<ZCell> cells;
  std::vector<int> rowMin, rowMax;  // touched columns [min, max) per row of the band
  int left = 0, width = 0;          // geometry of the rows touched
  bool dirty = false;

  void Clean() {
    if (!dirty) return;
    for (size_t r = 0; r < rowMin.size(); ++r)
      for (int x = rowMin[r]; x < rowMax[r]; ++x) cells[r * static_cast<size_t>(width) + static_cast<size_t>(x - left)] = ZCell{kNoDepth, 0, -1};
    dirty = false;
  }
};

// One store per thread that draws bands.
std::mutex g_storeLock;
CellStore g_stores[kMaxWorkerThreads];  // guarded by g_storeLock

int CeilPixel(float v) {
  // Far outside any picture; keeps the conversion defined.
  v = std::clamp(v, -1e9f, 1e9f);
  return static_cast<int>(std::ceil(v));
}

// The first row and the row after the last whose pixel centres a polygon
// spanning y0..y1 may cover; likewise for columns.
inline int FirstCentre(float v0) { return CeilPixel(v0 - 0.5f); }

// Cells for the rows [cellTop, cellTop + cellRows) x columns [left, right),
// and the transparent fragments of the rows being drawn.
class CZBuffer {
 public:
  CZBuffer(CellStore* store, int left, int right, int cellRows) : m_left(left), m_right(right), m_store(store) {
    m_store->Clean();
    const size_t cells = static_cast<size_t>(right - left) * static_cast<size_t>(cellRows);
    if (m_store->cells.size() < cells) m_store->cells.resize(cells, ZCell{kNoDepth, 0, -1});
    m_store->rowMin.assign(static_cast<size_t>(cellRows), right);
    m_store->rowMax.assign(static_cast<size_t>(cellRows), left);
    m_store->left = left;
    m_store->width = right - left;
    m_store->dirty = true;  // until every row is resolved
    m_cells = m_store->cells.data();
    m_rowMin = m_store->rowMin.data();
    m_rowMax = m_store->rowMax.data();
    m_cellRows = cellRows;
  }
  ~CZBuffer() {
    bool clean = true;
    for (int r = 0; r < m_cellRows && clean; ++r) clean = m_rowMin[r] >= m_rowMax[r];
    m_store->dirty = !clean;
  }
  CZBuffer(const CZBuffer&) = delete;
  CZBuffer& operator=(const CZBuffer&) = delete;

  // The rows the cells stand for; every row of the previous ones is
  // resolved.
  void SetCellRows(int top) { m_cellTop = top; }
  // The rows the next polygons are drawn into, within the cells' rows.
  void SetRows(int top, int bottom) {
    m_top = top;
    m_bottom = bottom;
  }
  // The columns the next transparent polygons are drawn into (all unless
  // set).
  void SetColumns(int left, int right) {
    m_spanLeft = left;
    m_spanRight = right;
  }
  // From here to StopCounting, transparent polygons are not drawn but
  // counted: how many fragments each pixel of the row drawn would list.
  void StartCounting() {
    m_counting = true;
    m_counts.assign(static_cast<size_t>(m_right - m_left), 0);
  }
  const std::vector<uint32_t>& StopCounting() {
    m_counting = false;
    return m_counts;
  }
  // Empties the transparent fragments (every row holding some is resolved)
  // and makes room for `count` without growing on the way.
  void StartFragments(size_t count) {
    m_frags.clear();
    if (m_frags.capacity() < count) {
      std::vector<tagZVAL>().swap(m_frags);  // not both blocks at once
      m_frags.reserve(count);
    }
  }

  // Fills the polygon (even-odd) at pixel centres. Its colour is asked for
  // once, when it first takes a pixel: most polygons of a dense mesh cover
  // no pixel centre, or only pixels that nearer ones hold already.
  template <class ColorOf>
  void Rasterize(const ScanCorner* c, int n, ColorOf&& colorOf, float alpha, bool opaque) {
    LazyColor<ColorOf> color{colorOf};
    float yMin = c[0].y, yMax = c[0].y;
    for (int i = 1; i < n; ++i) yMin = std::min(yMin, c[i].y), yMax = std::max(yMax, c[i].y);
    const int r0 = std::max(m_top, FirstCentre(yMin));
    const int r1 = std::min(m_bottom, FirstCentre(yMax));
    for (int r = r0; r < r1; ++r) {
      const float yc = static_cast<float>(r) + 0.5f;
      float xs[kMaxCrossings], zs[kMaxCrossings];
      int k = 0;
      for (int i = 0; i < n && k < kMaxCrossings; ++i) {
        const ScanCorner* a = &c[i];
        const ScanCorner* b = &c[i + 1 == n ? 0 : i + 1];
        if (a->y > b->y) std::swap(a, b);  // every edge from its upper end
        if (!(a->y <= yc && yc < b->y)) continue;
        const float t = (yc - a->y) / (b->y - a->y);
        const float x = a->x + t * (b->x - a->x), z = a->z + t * (b->z - a->z);
        int j = k++;
        for (; j > 0 && xs[j - 1] > x; --j) xs[j] = xs[j - 1], zs[j] = zs[j - 1];
        xs[j] = x, zs[j] = z;
      }
      const int left = opaque ? m_left : m_spanLeft, right = opaque ? m_right : m_spanRight;
      for (int j = 0; j + 1 < k; j += 2) {
        const int c0 = std::max(left, FirstCentre(xs[j]));
        const int c1 = std::min(right, FirstCentre(xs[j + 1]));
        if (c0 < c1) Span(r, c0, c1, xs[j], zs[j], xs[j + 1], zs[j + 1], color, alpha, opaque);
      }
    }
  }

  // Asked every few thousand transparent fragments resolved: true gives
  // the frame up.
  void SetAbort(const std::function<bool()>* aborted) { m_aborted = aborted; }

  // Resolves row r into the picture's row of pixels and empties its cells.
  // False when the frame was given up halfway (a pixel may stack a great
  // many fragments); the cells of the row are then left to the next frame
  // to empty.
  bool DrawLine(COLORREF* pixels, int r) {
    if (!DrawColumns(pixels, r, m_left, m_right)) return false;
    const size_t row = static_cast<size_t>(r - m_cellTop);
    m_rowMin[row] = m_right;
    m_rowMax[row] = m_left;
    return true;
  }
  // Resolves the columns [left, right) of row r and empties their cells;
  // the row is done when DrawLine has passed over it.
  bool DrawColumns(COLORREF* pixels, int r, int left, int right) {
    const size_t row = static_cast<size_t>(r - m_cellTop);
    const int c0 = std::max(left, m_rowMin[row]), c1 = std::min(right, m_rowMax[row]);
    ZCell* cells = &m_cells[row * static_cast<size_t>(m_right - m_left)];
    for (int x = c0; x < c1; ++x) {
      ZCell& cell = cells[x - m_left];
      if (cell.head < 0) {
        if (cell.z == kNoDepth) continue;  // no fragment: the picture stays
        pixels[x] = cell.color;
      } else if (!ResolveTransparent(cell, pixels[x])) {
        return false;
      }
      cell = ZCell{kNoDepth, 0, -1};
    }
    return true;
  }

  size_t Fragments() const { return m_frags.size(); }
  // The memory this frame uses (the room made for fragments is touched
  // only as far as they fill it).
  size_t Bytes() const {
    return static_cast<size_t>(m_cellRows) * (static_cast<size_t>(m_right - m_left) * sizeof(ZCell) + 2 * sizeof(int)) +
           m_frags.size() * sizeof(tagZVAL) + m_counts.capacity() * sizeof(uint32_t);
  }

 private:
  static constexpr int kMaxCrossings = 64;

  template <class ColorOf>
  struct LazyColor {
    ColorOf& of;
    COLORREF value = 0;
    bool known = false;
    COLORREF Get() {
      if (!known) value = of(), known = true;
      return value;
    }
  };

  // Columns [c0, c1) of row r, between the crossings at x0 and x1.
  template <class Color>
  void Span(int r, int c0, int c1, float x0, float z0, float x1, float z1, Color& color, float alpha, bool opaque) {
    const size_t row = static_cast<size_t>(r - m_cellTop);
    const float dz = x1 > x0 ? (z1 - z0) / (x1 - x0) : 0.0f;
    ZCell* cells = &m_cells[row * static_cast<size_t>(m_right - m_left) + static_cast<size_t>(c0 - m_left)];
    if (!opaque && m_counting) {
      // The same test as below, keeping nothing.
      uint32_t* counts = &m_counts[static_cast<size_t>(c0 - m_left)];
      for (int x = c0; x < c1; ++x) {
        const float z = z0 + (static_cast<float>(x) + 0.5f - x0) * dz;
        if (!Farther(z, cells[x - c0].z)) ++counts[x - c0];
      }
      return;
    }
    m_rowMin[row] = std::min(m_rowMin[row], c0);
    m_rowMax[row] = std::max(m_rowMax[row], c1);
    if (opaque) {
      for (int x = c0; x < c1; ++x) {
        const float z = z0 + (static_cast<float>(x) + 0.5f - x0) * dz;
        ZCell& cell = cells[x - c0];
        // Of fragments at one depth (within the tolerance) the later one
        // lies in front.
        if (!Farther(z, cell.z)) cell.z = z, cell.color = color.Get();
      }
      return;
    }
    for (int x = c0; x < c1; ++x) {
      const float z = z0 + (static_cast<float>(x) + 0.5f - x0) * dz;
      ZCell& cell = cells[x - c0];
      if (Farther(z, cell.z)) continue;  // behind the opaque fragment
      m_frags.push_back(tagZVAL{z, color.Get(), alpha, cell.head});
      cell.head = static_cast<int32_t>(m_frags.size() - 1);
    }
  }

  // The transparent fragments not behind the opaque one, from the farthest
  // to the nearest (equal depths in the order they came), blended over it
  // into `picture`. False when the frame was given up.
  bool ResolveTransparent(const ZCell& cell, COLORREF& picture) {
    m_layers.clear();
    for (int32_t f = cell.head; f >= 0; f = m_frags[static_cast<size_t>(f)].next) {
      const tagZVAL& v = m_frags[static_cast<size_t>(f)];
      if (!Farther(v.z, cell.z)) m_layers.push_back(Layer{v.z, v.color, v.alpha});
      if (++m_resolved >= kPollFragments) {
        m_resolved = 0;
        if (m_aborted != nullptr && (*m_aborted)()) return false;
      }
    }
    std::reverse(m_layers.begin(), m_layers.end());  // the order they came in
    SortFartherFirst(m_layers.data(), m_layers.size(), m_scratch);
    picture = BlendLayers(cell.z == kNoDepth ? picture : cell.color, m_layers.data(), m_layers.size());
    return true;
  }

  // Fragments resolved between two looks at the abort flag: well under a
  // millisecond.
  static constexpr unsigned kPollFragments = 1u << 14;
  const std::function<bool()>* m_aborted = nullptr;
  unsigned m_resolved = 0;

  int m_left, m_right;
  int m_spanLeft = m_left, m_spanRight = m_right;
  bool m_counting = false;
  std::vector<uint32_t> m_counts;
  int m_cellTop = 0;
  int m_top = 0, m_bottom = 0;
  CellStore* m_store;
  ZCell* m_cells;
  int* m_rowMin;
  int* m_rowMax;
  int m_cellRows;
  std::vector<tagZVAL> m_frags;
  std::vector<Layer> m_layers, m_scratch;
};

// How a buffer's polygons are drawn.
struct BufferShade {
  bool drawn = false;
  bool opaque = true;
  float alpha = 1;
};

BufferShade Shade(IGLViewVertexBuffer* buffer, bool blend) {
  BufferShade s;
  if (!buffer->IsVisible() || buffer->GetIndexArray() == nullptr) return s;
  s.alpha = buffer->GetMaterialPtr()->diffuse[3];
  s.opaque = !blend || IsEqualTol(s.alpha, 1);
  // Fully transparent polygons change no pixel.
  s.drawn = s.opaque || IsBeyondTol(s.alpha);
  return s;
}

thread_local tagGLVIEW_ZBUFFER_STATS t_stats;

// Polygons of one buffer, [first, last): what one task of the first walk
// projects.
struct Chunk {
  CGLViewIndexArray* polygons;
  const tagGLVIEW_MATERIAL* material;
  BufferShade shade;
  int first, last;
  // Filled by the walk.
  size_t drawn = 0, clipped = 0;
  std::vector<int64_t> rowFragments;  // differences; empty without transparent polygons
};
constexpr int kChunkPolygons = 1 << 13;

// A polygon whose colour a band worked out without keeping it, for the
// thread that drew the frame to keep.
struct Foreign {
  CGLViewIndex* polygon;
  const Chunk* chunk;
};

}  // namespace

const tagGLVIEW_ZBUFFER_STATS& GLViewLastZBufferStats() { return t_stats; }

size_t GLViewSetZBufferBudget(size_t bytes) {
  const size_t old = g_budget;
  g_budget = std::max<size_t>(bytes, 1);
  return old;
}

// The picture is the same however the rows fall into bands and however
// many threads draw them: every band meets the polygons that reach its rows
// in the order of the buffers, and a pixel's fragments are only ever
// compared with each other.
//
// The first walk projects every polygon once (in chunks, on the machine's
// cores) and lists each under the bands of rows it reaches. Then each
// thread takes bands one after the other into cells of its own and draws
// the polygons listed there, projected again. A polygon's colour is worked
// out when it first takes a pixel and kept by the band of its first row;
// other bands keep theirs aside for the drawing thread, so no two threads
// write one polygon. On one thread with the whole screen in one band the
// first walk draws the opaque polygons at once, without lists.
int CGLViewSoftRenderPolygonsDrawer::Draw(CDC* dc, CGLViewVertexBufferPtrArray* list, IGLViewScreen* screen,
                                          COLORREF background) {
  t_stats = tagGLVIEW_ZBUFFER_STATS();
  if (IsDraft()) {
    // During a drag shaded screens are drawn as outlines.
    CGLViewSoftWirePolygonsDrawer wire(m_thread, FALSE);
    wire.Draw(dc, list, screen, background);
    return 1;
  }
  if (screen == nullptr || screen->IsEmpty() || dc == nullptr || dc->GetSurface() == nullptr) return 1;
  const C3DTransform& t = *screen->GetTransform();
  const int index = screen->GetIndex();

  // The pixels drawn: the viewport (right and bottom edges left to the
  // neighbour, as the clip has them) within the device context's clip.
  const RECT32& vp = t.GetCamera().viewport;
  RECT32 clip;
  if (!dc->GetClipBox(clip)) return 1;
  clip.left = std::max(clip.left, vp.left);
  clip.top = std::max(clip.top, vp.top);
  clip.right = std::min(clip.right, vp.right);
  clip.bottom = std::min(clip.bottom, vp.bottom);
  if (clip.left >= clip.right || clip.top >= clip.bottom) return 1;
  CRasterSurface& surface = *dc->GetSurface();

  const tagDRAWTHREAD_PARAMS* params = m_thread != nullptr ? &m_thread->GetParams() : nullptr;
  static const tagGLVIEW_LIGHT_INFO kNoLights;
  const tagGLVIEW_LIGHT_INFO& lights = params != nullptr && params->lights != nullptr ? *params->lights : kNoLights;
  const bool blend = params == nullptr || params->blend;
  const TVECTOR view = (t.GetCamera().target - t.GetCamera().eye).Normalized();

  // The chunks, in the order of the buffers.
  std::vector<Chunk> chunks;
  size_t total = 0;
  for (IGLViewVertexBuffer* buffer : *list) {
    const BufferShade shade = Shade(buffer, blend);
    if (!shade.drawn) continue;
    CGLViewIndexArray* polygons = buffer->GetIndexArray();
    const int count = polygons->GetCount();
    total += static_cast<size_t>(count);
    for (int first = 0; first < count; first += kChunkPolygons)
      chunks.push_back(Chunk{polygons, buffer->GetMaterialPtr(), shade, first, std::min(count, first + kChunkPolygons)});
  }

  // Bands of rows: on one thread as many as the cells' half of the budget
  // asks for (one for a screen the size of a window); on several, a few per
  // thread so that they share the work where the scene is dense, each
  // thread's cells within its share of the budget.
  const int width = clip.right - clip.left, height = clip.bottom - clip.top;
  const size_t rowBytes = static_cast<size_t>(width) * sizeof(ZCell);
  int threads = std::min(GLViewBandThreads(total), height);
  const int cellRows =
      static_cast<int>(std::clamp<size_t>(g_budget / 2 / static_cast<size_t>(threads) / rowBytes, 1, static_cast<size_t>(height)));
  // (A band's rows are counted in 16 bits in the polygon lists.)
  const int bandRows = std::min(threads > 1 ? std::min(cellRows, (height + 4 * threads - 1) / (4 * threads)) : cellRows, 0xFFFF);
  const int bands = (height + bandRows - 1) / bandRows;
  threads = std::min(threads, bands);
  const bool direct = bands == 1;
  const size_t cellBytes = static_cast<size_t>(bandRows) * rowBytes;
  const int64_t fragmentRoom = static_cast<int64_t>(
      (g_budget > cellBytes * static_cast<size_t>(threads) ? g_budget - cellBytes * static_cast<size_t>(threads) : 0) /
      static_cast<size_t>(threads) / sizeof(tagZVAL));

  // Cells kept from frame to frame; another frame drawing at the same time
  // (another controller) gets memory of its own.
  std::unique_lock<std::mutex> hold(g_storeLock, std::try_to_lock);
  std::vector<CellStore> own(hold.owns_lock() ? 0 : static_cast<size_t>(threads));
  std::vector<std::unique_ptr<CZBuffer>> zbuffers;
  for (int w = 0; w < threads; ++w)
    zbuffers.push_back(std::make_unique<CZBuffer>(hold.owns_lock() ? &g_stores[w] : &own[static_cast<size_t>(w)],
                                                  clip.left, clip.right, bandRows));

  // The colour of a polygon that takes a pixel: kept in the polygon, or
  // worked out the same way without touching it.
  auto keepColor = [&](CGLViewIndex& polygon, const Chunk& chunk) {
    TVECTOR normal;
    polygon.ComputeTransformedNormal(normal);
    polygon.SetAlpha(chunk.shade.alpha);
    return polygon.ComputeColor(view, *chunk.material, lights);
  };
  auto colorOf = [&](const CGLViewIndex& polygon, const Chunk& chunk) {
    TVECTOR normal;
    if (!polygon.GetTransformedNormal(normal)) normal = *polygon.GetNormal();
    return CGLViewIndex::ShadeColor(normal, view, *chunk.material, lights);
  };

  // The first walk.
  std::atomic<bool> aborted{false};
  // The polygons listed under each band, per chunk: lists[chunk x bands +
  // band]; the band of a polygon's first row lists it as i, the others as
  // ~i. A transparent polygon is followed by its rows within the band (the
  // first and the one after the last, from the band's first, 16 bits each),
  // so that the bands of fragments within a band pass over the polygons
  // that do not reach them without projecting them again. With one band
  // only the transparent ones are listed.
  std::vector<std::vector<int32_t>> lists(chunks.size() * static_cast<size_t>(bands));
  if (direct) {
    zbuffers[0]->SetCellRows(clip.top);
    zbuffers[0]->SetRows(clip.top, clip.bottom);
  }
  ParallelFor(static_cast<int>(chunks.size()), threads, [&](int c) {
    Chunk& chunk = chunks[static_cast<size_t>(c)];
    CGLViewNearClip projector(t, index);
    std::vector<ScanCorner> corners;
    // One band lists the chunk's transparent polygons at most once each.
    if (direct && !chunk.shade.opaque) lists[static_cast<size_t>(c)].reserve(2 * static_cast<size_t>(chunk.last - chunk.first));
    for (int i = chunk.first; i < chunk.last; ++i) {
      if (((i - chunk.first) & kPollMask) == 0 && (aborted || IsAborted())) {
        aborted = true;
        return;
      }
      CGLViewIndex& polygon = *chunk.polygons->GetAt(i);
      if (polygon.GetCount() < 3) continue;
      bool clipped;
      if (!projector.Polygon(polygon, corners, clipped)) continue;
      const int n = static_cast<int>(corners.size());
      float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
      for (int k = 1; k < n; ++k) {
        x0 = std::min(x0, corners[k].x), x1 = std::max(x1, corners[k].x);
        y0 = std::min(y0, corners[k].y), y1 = std::max(y1, corners[k].y);
      }
      // Wholly outside the pixels drawn (no centre can be inside).
      if (!(x1 > clip.left + 0.5f - 1 && x0 < clip.right - 0.5f + 1 && y1 > clip.top + 0.5f - 1 &&
            y0 < clip.bottom - 0.5f + 1))
        continue;
      ++chunk.drawn;
      if (clipped) ++chunk.clipped;
      if (direct && chunk.shade.opaque) {
        zbuffers[0]->Rasterize(corners.data(), n, [&] { return keepColor(polygon, chunk); }, chunk.shade.alpha, true);
        continue;
      }
      const int top = std::max(clip.top, FirstCentre(y0)), bottom = std::min(clip.bottom, FirstCentre(y1));
      if (top >= bottom) continue;
      if (!chunk.shade.opaque) {
        // Transparent polygons are coloured here, once.
        keepColor(polygon, chunk);
        // No span of a row reaches beyond the polygon's box.
        const int c0 = std::max(clip.left, FirstCentre(x0)), c1 = std::min(clip.right, FirstCentre(x1));
        if (c0 < c1) {
          if (chunk.rowFragments.empty()) chunk.rowFragments.assign(static_cast<size_t>(height) + 1, 0);
          chunk.rowFragments[static_cast<size_t>(top - clip.top)] += c1 - c0;
          chunk.rowFragments[static_cast<size_t>(bottom - clip.top)] -= c1 - c0;
        }
      }
      const int firstBand = (top - clip.top) / bandRows, lastBand = (bottom - 1 - clip.top) / bandRows;
      for (int k = firstBand; k <= lastBand; ++k) {
        std::vector<int32_t>& l = lists[static_cast<size_t>(c) * static_cast<size_t>(bands) + static_cast<size_t>(k)];
        l.push_back(k == firstBand ? i : ~i);
        if (!chunk.shade.opaque) {
          const int bandTop = clip.top + k * bandRows;
          const int from = std::max(top, bandTop) - bandTop, to = std::min(bottom, bandTop + bandRows) - bandTop;
          l.push_back(static_cast<int32_t>(static_cast<uint32_t>(from) << 16 | static_cast<uint32_t>(to)));
        }
      }
    }
  });
  if (aborted) return 0;

  // Every row's transparent fragments, bounded from above.
  std::vector<int64_t> rowFragments(static_cast<size_t>(height) + 1, 0);
  size_t listBytes = 0;
  for (Chunk& chunk : chunks) {
    t_stats.polygons += chunk.drawn;
    t_stats.clipped += chunk.clipped;
    for (size_t r = 0; r < chunk.rowFragments.size(); ++r) rowFragments[r] += chunk.rowFragments[r];
    std::vector<int64_t>().swap(chunk.rowFragments);
  }
  for (const std::vector<int32_t>& l : lists) listBytes += l.capacity() * sizeof(int32_t);
  for (int r = 1; r <= height; ++r) rowFragments[static_cast<size_t>(r)] += rowFragments[static_cast<size_t>(r) - 1];

  // The bands.
  struct WorkerResult {
    size_t bands = 0, fragments = 0, peak = 0;
    std::vector<Foreign> foreign;
  };
  std::vector<WorkerResult> results(static_cast<size_t>(threads));
  std::atomic<int> next{0};
  const std::function<bool()> abort = [&] {
    if (aborted.load(std::memory_order_relaxed) || IsAborted()) aborted = true;
    return aborted.load(std::memory_order_relaxed);
  };
  auto drawBands = [&](int w) {
    CZBuffer& zbuffer = *zbuffers[static_cast<size_t>(w)];
    zbuffer.SetAbort(&abort);
    WorkerResult& result = results[static_cast<size_t>(w)];
    std::vector<ScanCorner> corners;
    CGLViewNearClip projector(t, index);
    unsigned counter = 0;
    // The listed polygons of one kind, projected again and drawn into the
    // rows [top, bottom) of the band.
    auto drawListed = [&](int band, bool opaque, int top, int bottom) {
      zbuffer.SetRows(top, bottom);
      for (size_t c = 0; c < chunks.size(); ++c) {
        const Chunk& chunk = chunks[c];
        if (chunk.shade.opaque != opaque) continue;
        const std::vector<int32_t>& l = lists[c * static_cast<size_t>(bands) + static_cast<size_t>(band)];
        const int bandTop = clip.top + band * bandRows;
        for (size_t at = 0; at < l.size(); at += opaque ? 1 : 2) {
          if ((++counter & kPollMask) == 0 && (aborted || IsAborted())) {
            aborted = true;
            return false;
          }
          const int32_t entry = l[at];
          if (!opaque) {
            const uint32_t rows = static_cast<uint32_t>(l[at + 1]);
            if (bandTop + static_cast<int>(rows & 0xFFFF) <= top || bandTop + static_cast<int>(rows >> 16) >= bottom) continue;
          }
          CGLViewIndex& polygon = *chunk.polygons->GetAt(entry >= 0 ? entry : ~entry);
          bool clipped;
          if (!projector.Polygon(polygon, corners, clipped)) continue;
          const int n = static_cast<int>(corners.size());
          if (!opaque) {
            zbuffer.Rasterize(corners.data(), n, [&] { return polygon.GetColor(); }, chunk.shade.alpha, false);
          } else if (entry >= 0) {
            zbuffer.Rasterize(corners.data(), n, [&] { return keepColor(polygon, chunk); }, chunk.shade.alpha, true);
          } else {
            zbuffer.Rasterize(corners.data(), n, [&] {
              result.foreign.push_back(Foreign{&polygon, &chunk});
              return colorOf(polygon, chunk);
            }, chunk.shade.alpha, true);
          }
        }
      }
      return true;
    };
    // Row r, whose fragments would pass the room, in pieces of columns
    // whose fragments (counted first, with the counts in the room) fit,
    // each at least one pixel.
    auto drawRowInPieces = [&](int band, int r) {
      zbuffer.StartCounting();
      const bool counted = drawListed(band, false, r, r + 1);
      const std::vector<uint32_t>& counts = zbuffer.StopCounting();
      if (!counted) return false;
      const int64_t room = fragmentRoom - static_cast<int64_t>(counts.capacity() * sizeof(uint32_t) / sizeof(tagZVAL));
      COLORREF* pixels = surface.GetRow(r);
      for (int left = clip.left, right; left < clip.right; left = right) {
        int64_t fragments = counts[static_cast<size_t>(left - clip.left)];
        for (right = left + 1; right < clip.right; ++right) {
          const int64_t more = counts[static_cast<size_t>(right - clip.left)];
          if (fragments + more > room) break;
          fragments += more;
        }
        ++result.bands;
        zbuffer.SetColumns(left, right);
        zbuffer.StartFragments(static_cast<size_t>(fragments));
        const bool drawn = fragments == 0 || drawListed(band, false, r, r + 1);
        zbuffer.SetColumns(clip.left, clip.right);
        if (!drawn) return false;
        result.fragments += zbuffer.Fragments();
        result.peak = std::max(result.peak, zbuffer.Bytes());
        if (abort() || !zbuffer.DrawColumns(pixels, r, left, right)) return false;
      }
      return zbuffer.DrawLine(pixels, r);
    };
    for (int band = next++; band < bands; band = next++) {
      const int cellTop = clip.top + band * bandRows, cellBottom = std::min(clip.bottom, cellTop + bandRows);
      zbuffer.SetCellRows(cellTop);
      if (!direct && !drawListed(band, true, cellTop, cellBottom)) return;
      // Bands of rows whose transparent fragments fit the room left.
      for (int top = cellTop, bottom; top < cellBottom; top = bottom) {
        int64_t fragments = rowFragments[static_cast<size_t>(top - clip.top)];
        for (bottom = top + 1; bottom < cellBottom; ++bottom) {
          const int64_t more = rowFragments[static_cast<size_t>(bottom - clip.top)];
          if (fragments + more > fragmentRoom) break;
          fragments += more;
        }
        if (fragments > fragmentRoom) {
          // One row over the room: in pieces of columns.
          if (!drawRowInPieces(band, top)) return;
          continue;
        }
        ++result.bands;
        zbuffer.StartFragments(static_cast<size_t>(fragments));
        if (fragments > 0 && !drawListed(band, false, top, bottom)) return;
        result.fragments += zbuffer.Fragments();
        result.peak = std::max(result.peak, zbuffer.Bytes());
        for (int r = top; r < bottom; ++r) {
          if (abort() || !zbuffer.DrawLine(surface.GetRow(r), r)) return;
        }
      }
    }
  };
  ParallelFor(threads, threads, [&](int w) {
    try {
      drawBands(w);
    } catch (...) {
      aborted = true;  // the others stop too; the failure is passed on
      throw;
    }
  });
  if (aborted) return 0;

  size_t peak = listBytes + rowFragments.capacity() * sizeof(int64_t);
  for (const WorkerResult& r : results) {
    t_stats.bands += r.bands;
    t_stats.fragments += r.fragments;
    peak += r.peak;
    for (const Foreign& f : r.foreign) keepColor(*f.polygon, *f.chunk);
  }
  t_stats.peakBytes = peak;
  return 1;
}
