/*
 * Keeps a print area in twips on the paper and to an aspect ratio, lays out a scaled picture of
 * the page, and turns mouse drags on the picture back into twips. The geometry runs in 64 bits,
 * and MulDiv64 rounds every scaled value. Layout must run before the pixel conversions, HitTest
 * and Drag, since they scale by the picture's width. Without paper, areas pass through unchanged
 * and the pictures are empty.
 */
#include "PrintArea.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMin32 = -kMax32;

// The range is symmetric, so INT32_MIN itself is never produced.
int32_t Hold(int64_t v) { return static_cast<int32_t>(std::clamp(v, kMin32, kMax32)); }

struct Rect64 {
  int64_t left, top, right, bottom;
};

RECT32 ToRect32(const Rect64& r) { return RECT32{Hold(r.left), Hold(r.top), Hold(r.right), Hold(r.bottom)}; }

bool PtIn(const RECT32& r, POINT32 p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// One side of the area onto the paper: the near edge to 0 (a span wholly
// before the paper moves onto it with its length, one across the edge is
// cut there)...
void NearEdgeOnPaper(int64_t& lo, int64_t& hi) {
  // For example, lo −300, hi −100 becomes 0..200 and keeps its length of 200, while lo −100, hi
  // 400 becomes 0..400, cut at the edge.
  if (hi < 0) hi -= lo;
  lo = 0;
}

// ...and the far edge to the paper's `limit` (a span wholly beyond it
// comes back; one that would then start before 0 keeps its length from 0).
void FarEdgeOnPaper(int64_t& lo, int64_t& hi, int64_t limit) {
  // With limit 1000, the span 1200..1500 becomes 700..1000. The span 1500..3000 first becomes
  // −500..1000 and then 0..1500, leaving the later steps of ClampArea to shorten it.
  if (lo > limit) lo -= hi - limit;
  hi = limit;
  if (lo < 0) {
    hi = limit - lo;
    lo = 0;
  }
}

}  // namespace

double TwipsToUnit(int twips, BOOL metric) {
  // A twip is 25.4 / 1440 millimetres or 1 / 1440 inch.
  return twips * (metric ? 0.017638888888888888 : 0.0006944444444444445);
}

BOOL UnitToTwips(double value, BOOL metric, int& twips) {
  // A millimetre is 1440 / 25.4 twips; for example, 10 mm gives 566.93, which is stored as 567.
  const double t = value * (metric ? 56.69291338582677 : 1440.0);
  if (!std::isfinite(t)) return FALSE;
  const double r = t >= 0 ? std::floor(t + 0.5) : std::ceil(t - 0.5);
  if (r > static_cast<double>(kMax32) || r < static_cast<double>(kMin32)) return FALSE;
  twips = static_cast<int>(r);
  return TRUE;
}

BOOL PaperTwips(int pixels, int pixelsPerInch, int& twips) {
  if (pixels <= 0 || pixelsPerInch <= 0) return FALSE;
  // For example, 4800 pixels at 600 per inch give 11520 twips; a result that rounds to 0 is
  // refused.
  twips = static_cast<int>(MulDiv64(pixels, 1440, pixelsPerInch));
  return twips > 0;
}

int64_t MulDiv64(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  __int128 num = static_cast<__int128>(a) * b;
  __int128 den = c;
  // Moving the sign into the numerator lets the half-divisor step round both signs away from zero:
  // 7 / 2 gives 4 and −7 / 2 gives −4.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const __int128 q = num >= 0 ? (num + den / 2) / den : (num - den / 2) / den;
  if (q > kMax32) return kMax32;
  if (q < kMin32) return kMin32;
  return static_cast<int64_t>(q);
}

// ---------------------------------------------------------------------------

BOOL CPrintAreaCalc::SetPaper(int width, int height) {
  if (width <= 0 || height <= 0) {
    // Unlike SetAspect, a bad size clears the old paper, so HasPaper becomes false.
    m_paperW = m_paperH = 0;
    return FALSE;
  }
  m_paperW = width;
  m_paperH = height;
  return TRUE;
}

BOOL CPrintAreaCalc::SetAspect(int width, int height) {
  if (width <= 0 || height <= 0) return FALSE;
  m_aspectW = width;
  m_aspectH = height;
  return TRUE;
}

RECT32 CPrintAreaCalc::ClampArea(const RECT32& area, int mode) const {
  if (!HasPaper()) return area;
  const int64_t W = m_paperW, H = m_paperH, aw = m_aspectW, ah = m_aspectH;
  Rect64 r{area.left, area.top, area.right, area.bottom};
  if (mode == CLAMP_MOVE) {
    if (r.left < 0) r.right -= r.left, r.left = 0;
    if (r.top < 0) r.bottom -= r.top, r.top = 0;
    if (r.right > W) r.left -= r.right - W, r.right = W;
    if (r.bottom > H) r.top -= r.bottom - H, r.bottom = H;
    return ToRect32(r);
  }
  // Steps: the edges onto the paper (noting which side now leads), then
  // the ratio from the leading side, then a final fit.
  if (r.left < 0) {
    NearEdgeOnPaper(r.left, r.right);
    // A crossed left or right edge makes the width lead; a crossed top then hands the lead to the
    // height, and a crossed bottom below does the same.
    mode = CLAMP_WIDTH;
  }
  if (r.right > W) {
    FarEdgeOnPaper(r.left, r.right, W);
    mode = CLAMP_WIDTH;
  }
  if (r.top < 0) {
    NearEdgeOnPaper(r.top, r.bottom);
    mode = CLAMP_HEIGHT;
  }
  bool heightLeads = false;
  if (r.bottom > H) {
    FarEdgeOnPaper(r.top, r.bottom, H);
    heightLeads = true;
  } else if (mode == CLAMP_WIDTH) {
    // For example, with paper 1000 × 800, ratio 4 : 3 and an area 0..1200 by 0..500, the right
    // edge is cut to 1000 and the height becomes 750, giving 0, 0, 1000, 750.
    r.bottom = r.top + MulDiv64(r.right - r.left, ah, aw);
    if (r.bottom > H) {
      r.bottom = H;
      r.right = r.left + MulDiv64(H - r.top, aw, ah);
    }
  } else if (mode == CLAMP_HEIGHT) {
    heightLeads = true;
  }
  if (heightLeads) {
    r.right = r.left + MulDiv64(r.bottom - r.top, aw, ah);
    if (r.right > W) {
      r.right = W;
      r.bottom = r.top + MulDiv64(W - r.left, ah, aw);
    }
  }
  // The final fit brings the side that overflows more back to the paper and derives the other side
  // from the ratio.
  const int64_t overW = r.right - r.left - W, overH = r.bottom - r.top - H;
  if (overW > 0 || overH > 0) {
    if (overH < overW) {
      r.right = W;
      r.bottom = r.top + MulDiv64(W - r.left, ah, aw);
    } else {
      r.bottom = H;
      r.right = r.left + MulDiv64(H - r.top, aw, ah);
    }
  }
  return ToRect32(r);
}

// ---------------------------------------------------------------------------
// The picture

void CPrintAreaCalc::Layout(const RECT32& frame) {
  m_frame = frame;
  m_picture = RECT32{};
  if (!HasPaper()) return;
  RECT32 p{frame.left + 5, frame.top + 5, frame.right, frame.bottom};
  // An inverted frame gives a size of 0. For example, a 200 × 200 space with paper 8000 × 10000
  // gives 1.6 million, which is not above 2 million, so the height fills the space and the width
  // becomes 160.
  const int64_t w = std::max(p.right - p.left, 0), h = std::max(p.bottom - p.top, 0);
  // Which side of the frame the paper fills: compare h / H with w / W.
  if (h * m_paperW > w * m_paperH)
    p.bottom = Hold(p.top + MulDiv64(m_paperH, w, m_paperW));
  else
    p.right = Hold(p.left + MulDiv64(m_paperW, h, m_paperH));
  m_picture = p;
}

RECT32 CPrintAreaCalc::Shadow() const {
  if (!HasPaper()) return RECT32{};
  return RECT32{m_picture.left + 5, m_picture.top + 5, m_picture.right + 5, m_picture.bottom + 5};
}

int CPrintAreaCalc::TwipsToPixels(int64_t twips) const {
  if (!HasPaper()) return 0;
  return static_cast<int>(MulDiv64(twips, m_picture.right - m_picture.left, m_paperW));
}

int CPrintAreaCalc::PixelsToTwips(int64_t pixels) const {
  const int w = m_picture.right - m_picture.left;
  if (!HasPaper() || w <= 0) return 0;
  return static_cast<int>(MulDiv64(pixels, m_paperW, w));
}

RECT32 CPrintAreaCalc::AreaPicture(const RECT32& area) const {
  if (!HasPaper()) return RECT32{};
  return RECT32{m_picture.left + TwipsToPixels(area.left), m_picture.top + TwipsToPixels(area.top),
                m_picture.left + TwipsToPixels(area.right), m_picture.top + TwipsToPixels(area.bottom)};
}

RECT32 CPrintAreaCalc::Handle(const RECT32& area, int corner) const {
  const RECT32 a = AreaPicture(area);
  const int x = corner == DRAG_TOP_LEFT || corner == DRAG_BOTTOM_LEFT ? a.left : a.right;
  const int y = corner == DRAG_TOP_LEFT || corner == DRAG_TOP_RIGHT ? a.top : a.bottom;
  // The handle is a 10 × 10 square centred on the corner; PtIn leaves out its right and bottom
  // edges.
  return RECT32{x - 5, y - 5, x + 5, y + 5};
}

int CPrintAreaCalc::HitTest(const RECT32& area, POINT32 point) const {
  if (!HasPaper()) return DRAG_NONE;
  // Handles are tested before the area, so a press on a corner inside the area takes hold of the
  // corner.
  for (int corner : {DRAG_TOP_LEFT, DRAG_TOP_RIGHT, DRAG_BOTTOM_LEFT, DRAG_BOTTOM_RIGHT})
    if (PtIn(Handle(area, corner), point)) return corner;
  return PtIn(AreaPicture(area), point) ? DRAG_MOVE : DRAG_NONE;
}

RECT32 CPrintAreaCalc::Drag(const RECT32& area, int mode, int dx, int dy) const {
  if (!HasPaper() || mode == DRAG_NONE) return area;
  Rect64 r{area.left, area.top, area.right, area.bottom};
  if (mode == DRAG_MOVE) {
    const int64_t tx = PixelsToTwips(dx), ty = PixelsToTwips(dy);
    r.left += tx, r.right += tx, r.top += ty, r.bottom += ty;
    return ClampArea(ToRect32(r), CLAMP_MOVE);
  }
  const int64_t tx = PixelsToTwips(dx);
  if (mode == DRAG_TOP_LEFT || mode == DRAG_BOTTOM_LEFT)
    r.left += tx;
  else
    r.right += tx;
  const int64_t width = r.right - r.left;
  // A corner dragged onto or past the opposite edge leaves the area as it was.
  if (width <= 0) return area;
  const int64_t height = MulDiv64(width, m_aspectH, m_aspectW);
  // A top corner moves the top edge so the bottom stays in place; a bottom corner does the
  // reverse. For example, width 400 at ratio 4 : 3 gives height 300.
  if (mode == DRAG_TOP_LEFT || mode == DRAG_TOP_RIGHT)
    r.top = r.bottom - height;
  else
    r.bottom = r.top + height;
  return ClampArea(ToRect32(r), CLAMP_NONE);
}
