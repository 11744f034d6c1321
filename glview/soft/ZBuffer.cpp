// The z-buffer of shaded screens. Every polygon of every buffer of the list
// is rasterised at pixel centres into a band of pixel cells: each cell keeps
// the nearest opaque fragment and a list of the transparent fragments in
// front of it. When the band is done, each pixel row is resolved (the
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
// Screens the size of a window are one band; a larger picture (a printed
// page) is done in bands of about a million cells, its polygons kept as
// pixel-space records meanwhile.

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "glview/soft/NearClip.h"
#include "glview/soft/SoftDrawers.h"

namespace {

constexpr float kNoDepth = std::numeric_limits<float>::infinity();
int64_t g_maxBandCells = int64_t{1} << 20;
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

COLORREF Blend(COLORREF under, COLORREF over, float alpha) {
  auto channel = [&](int shift) {
    float u = static_cast<float>((under >> shift) & 0xFF), o = static_cast<float>((over >> shift) & 0xFF);
    const int v = static_cast<int>((1 - alpha) * u + alpha * o);
    return static_cast<COLORREF>(std::clamp(v, 0, 255)) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

// Rows [top, bottom) x columns [left, right) of pixel cells, with the
// transparent fragments of the band.
// The memory of the pixel cells, kept from frame to frame so that a frame
// neither clears a million cells nor waits for fresh pages before it first
// looks at the abort flag. Cells not in use are always empty; a frame
// given up halfway leaves the rows it touched to be emptied by the next.
struct CellStore {
  std::vector<ZCell> cells;
  std::vector<int> rowMin, rowMax;  // touched columns [min, max) per band row
  int left = 0, width = 0;          // geometry of the rows touched
  bool dirty = false;

  void Clean() {
    if (!dirty) return;
    for (size_t r = 0; r < rowMin.size(); ++r)
      for (int x = rowMin[r]; x < rowMax[r]; ++x) cells[r * static_cast<size_t>(width) + static_cast<size_t>(x - left)] = ZCell{kNoDepth, 0, -1};
    dirty = false;
  }
};

std::mutex g_storeLock;
CellStore g_store;  // guarded by g_storeLock

class CZBuffer {
 public:
  CZBuffer(int left, int right, int bandRows, bool blend)
      : m_left(left), m_right(right), m_blend(blend), m_hold(g_storeLock, std::try_to_lock) {
    // Another frame drawing at the same time (another controller) gets
    // memory of its own.
    m_store = m_hold.owns_lock() ? &g_store : &m_own;
    m_store->Clean();
    const size_t cells = static_cast<size_t>(right - left) * static_cast<size_t>(bandRows);
    if (m_store->cells.size() < cells) m_store->cells.resize(cells, ZCell{kNoDepth, 0, -1});
    m_store->rowMin.assign(static_cast<size_t>(bandRows), right);
    m_store->rowMax.assign(static_cast<size_t>(bandRows), left);
    m_store->left = left;
    m_store->width = right - left;
    m_store->dirty = true;  // until every row is resolved
    m_cells = m_store->cells.data();
    m_rowMin = m_store->rowMin.data();
    m_rowMax = m_store->rowMax.data();
    m_rows = bandRows;
  }
  ~CZBuffer() {
    bool clean = true;
    for (int r = 0; r < m_rows && clean; ++r) clean = m_rowMin[r] >= m_rowMax[r];
    m_store->dirty = !clean;
  }
  CZBuffer(const CZBuffer&) = delete;
  CZBuffer& operator=(const CZBuffer&) = delete;

  void SetBand(int top, int bottom) {
    m_top = top;
    m_bottom = bottom;
    m_frags.clear();
  }

  // Fills the polygon (even-odd) at pixel centres.
  void Rasterize(const ScanCorner* c, int n, COLORREF color, float alpha, bool opaque) {
    float yMin = c[0].y, yMax = c[0].y;
    for (int i = 1; i < n; ++i) yMin = std::min(yMin, c[i].y), yMax = std::max(yMax, c[i].y);
    const int r0 = std::max(m_top, CeilRow(yMin - 0.5f));
    const int r1 = std::min(m_bottom, CeilRow(yMax - 0.5f));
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
      for (int j = 0; j + 1 < k; j += 2) Span(r, xs[j], zs[j], xs[j + 1], zs[j + 1], color, alpha, opaque);
    }
  }

  // Resolves row r into the picture's row of pixels and empties its cells.
  void DrawLine(COLORREF* pixels, int r) {
    const size_t row = static_cast<size_t>(r - m_top);
    const int c0 = m_rowMin[row], c1 = m_rowMax[row];
    ZCell* cells = &m_cells[row * static_cast<size_t>(m_right - m_left)];
    for (int x = c0; x < c1; ++x) {
      ZCell& cell = cells[x - m_left];
      if (cell.head < 0) {
        if (cell.z == kNoDepth) continue;  // no fragment: the picture stays
        pixels[x] = cell.color;
      } else {
        pixels[x] = ResolveTransparent(cell, pixels[x]);
      }
      cell = ZCell{kNoDepth, 0, -1};
    }
    m_rowMin[row] = m_right;
    m_rowMax[row] = m_left;
  }

  size_t Fragments() const { return m_frags.size(); }
  size_t Bytes() const {
    return m_store->cells.capacity() * sizeof(ZCell) + m_frags.capacity() * sizeof(tagZVAL) +
           (m_store->rowMin.capacity() + m_store->rowMax.capacity()) * sizeof(int);
  }

 private:
  static constexpr int kMaxCrossings = 64;

  static int CeilRow(float v) {
    // Far outside any picture; keeps the conversion defined.
    v = std::clamp(v, -1e9f, 1e9f);
    return static_cast<int>(std::ceil(v));
  }

  void Span(int r, float x0, float z0, float x1, float z1, COLORREF color, float alpha, bool opaque) {
    const int c0 = std::max(m_left, CeilRow(x0 - 0.5f));
    const int c1 = std::min(m_right, CeilRow(x1 - 0.5f));
    if (c0 >= c1) return;
    const size_t row = static_cast<size_t>(r - m_top);
    m_rowMin[row] = std::min(m_rowMin[row], c0);
    m_rowMax[row] = std::max(m_rowMax[row], c1);
    const float dz = x1 > x0 ? (z1 - z0) / (x1 - x0) : 0.0f;
    ZCell* cells = &m_cells[row * static_cast<size_t>(m_right - m_left) + static_cast<size_t>(c0 - m_left)];
    if (opaque) {
      for (int x = c0; x < c1; ++x) {
        const float z = z0 + (static_cast<float>(x) + 0.5f - x0) * dz;
        ZCell& cell = cells[x - c0];
        // Of fragments at one depth (within the tolerance) the later one
        // lies in front.
        if (!Farther(z, cell.z)) cell.z = z, cell.color = color;
      }
      return;
    }
    for (int x = c0; x < c1; ++x) {
      const float z = z0 + (static_cast<float>(x) + 0.5f - x0) * dz;
      ZCell& cell = cells[x - c0];
      if (Farther(z, cell.z)) continue;  // behind an opaque fragment already
      m_frags.push_back(tagZVAL{z, color, alpha, cell.head});
      cell.head = static_cast<int32_t>(m_frags.size() - 1);
    }
  }

  // The transparent fragments not behind the opaque one, from the farthest
  // to the nearest (equal depths in the order they came), blended over it.
  COLORREF ResolveTransparent(const ZCell& cell, COLORREF picture) {
    m_sorted.clear();
    for (int32_t f = cell.head; f >= 0; f = m_frags[static_cast<size_t>(f)].next) {
      const tagZVAL& z = m_frags[static_cast<size_t>(f)];
      if (!Farther(z.z, cell.z)) m_sorted.push_back(&z);
    }
    std::reverse(m_sorted.begin(), m_sorted.end());
    for (size_t i = 1; i < m_sorted.size(); ++i) {
      const tagZVAL* v = m_sorted[i];
      size_t j = i;
      for (; j > 0 && Farther(v->z, m_sorted[j - 1]->z); --j) m_sorted[j] = m_sorted[j - 1];
      m_sorted[j] = v;
    }
    COLORREF out = cell.z == kNoDepth ? picture : cell.color;
    for (const tagZVAL* v : m_sorted) out = Blend(out, v->color, v->alpha);
    return out;
  }

  int m_left, m_right;
  int m_top = 0, m_bottom = 0;
  bool m_blend;
  std::unique_lock<std::mutex> m_hold;
  CellStore m_own;
  CellStore* m_store;
  ZCell* m_cells;
  int* m_rowMin;
  int* m_rowMax;
  int m_rows;
  std::vector<tagZVAL> m_frags;
  std::vector<const tagZVAL*> m_sorted;
};

// A polygon kept for the later bands of a large picture.
struct ScanRecord {
  uint32_t first;  // into the corner store
  uint32_t count;
  COLORREF color;
  float alpha;
  int32_t rowTop, rowBottom;  // rows [top, bottom) it may cover
  bool opaque;
};

thread_local tagGLVIEW_ZBUFFER_STATS t_stats;

}  // namespace

const tagGLVIEW_ZBUFFER_STATS& GLViewLastZBufferStats() { return t_stats; }

int64_t GLViewSetZBufferBandCells(int64_t cells) {
  const int64_t old = g_maxBandCells;
  g_maxBandCells = std::max<int64_t>(cells, 1);
  return old;
}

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

  const int width = clip.right - clip.left, height = clip.bottom - clip.top;
  const int bandRows = static_cast<int>(std::clamp<int64_t>(g_maxBandCells / width, 1, height));
  const bool oneBand = bandRows >= height;
  CZBuffer zbuffer(clip.left, clip.right, bandRows, blend);
  if (oneBand) zbuffer.SetBand(clip.top, clip.bottom);
  std::vector<ScanCorner> corners;
  std::vector<ScanCorner> store;
  std::vector<ScanRecord> records;
  CGLViewNearClip projector(t, index);

  unsigned counter = 0;
  for (IGLViewVertexBuffer* buffer : *list) {
    if (IsAborted()) return 0;
    CGLViewIndexArray* polygons = buffer->GetIndexArray();
    if (!buffer->IsVisible() || polygons == nullptr) continue;
    const tagGLVIEW_MATERIAL& material = *buffer->GetMaterialPtr();
    const float alpha = material.diffuse[3];
    const bool opaque = !blend || IsEqualTol(alpha, 1);
    // Fully transparent polygons change no pixel.
    if (!opaque && !IsBeyondTol(alpha)) continue;
    const int count = polygons->GetCount();
    for (int i = 0; i < count; ++i) {
      if ((++counter & kPollMask) == 0 && IsAborted()) return 0;
      CGLViewIndex& polygon = *polygons->GetAt(i);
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
      TVECTOR normal;
      polygon.ComputeTransformedNormal(normal);
      const COLORREF color = polygon.ComputeColor(view, material, lights);
      polygon.SetAlpha(alpha);
      ++t_stats.polygons;
      if (clipped) ++t_stats.clipped;
      if (oneBand) {
        zbuffer.Rasterize(corners.data(), n, color, alpha, opaque);
        continue;
      }
      ScanRecord r;
      r.first = static_cast<uint32_t>(store.size());
      r.count = static_cast<uint32_t>(n);
      r.color = color;
      r.alpha = alpha;
      r.opaque = opaque;
      r.rowTop = static_cast<int32_t>(std::floor(std::clamp(y0 - 0.5f, -1e9f, 1e9f)));
      r.rowBottom = static_cast<int32_t>(std::ceil(std::clamp(y1 + 0.5f, -1e9f, 1e9f)));
      store.insert(store.end(), corners.begin(), corners.end());
      records.push_back(r);
    }
  }

  size_t peak = zbuffer.Bytes() + store.capacity() * sizeof(ScanCorner) + records.capacity() * sizeof(ScanRecord);
  for (int top = clip.top; top < clip.bottom; top += bandRows) {
    const int bottom = std::min(clip.bottom, top + bandRows);
    if (!oneBand) {
      zbuffer.SetBand(top, bottom);
      for (const ScanRecord& r : records) {
        if ((++counter & kPollMask) == 0 && IsAborted()) return 0;
        if (r.rowBottom <= top || r.rowTop >= bottom) continue;
        zbuffer.Rasterize(&store[r.first], static_cast<int>(r.count), r.color, r.alpha, r.opaque);
      }
    }
    t_stats.fragments = std::max(t_stats.fragments, zbuffer.Fragments());
    peak = std::max(peak, zbuffer.Bytes() + store.capacity() * sizeof(ScanCorner) +
                              records.capacity() * sizeof(ScanRecord));
    for (int r = top; r < bottom; ++r) {
      if (IsAborted()) return 0;
      zbuffer.DrawLine(surface.GetRow(r), r);
    }
  }
  t_stats.peakBytes = peak;
  return 1;
}
