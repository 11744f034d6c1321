/*
 * Implements a software device context that draws into a raster surface of COLORREF pixels. Pen,
 * brush, font and bitmap objects carry drawing state, and CDC holds the selected ones, a mix mode,
 * an optional clip and a current position. Each drawing call first cuts its target to
 * EffectiveClip, which is the surface bounds intersected with the clip, and then writes rows
 * through the mix helpers at the top. Lines step with exact integer rounding, framed shapes are
 * built as per-row intervals eroded into frame and interior, and polygons fill by the even-odd
 * rule, merging runs where a mix must touch a pixel only once. Block transfers apply a ternary
 * operation per pixel or decode DIB rows, and text blends glyph coverage masks.
 */
#include "platform/raster/DC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/Numbers.h"

// ---- Mixes ------------------------------------------------------------------------

namespace {

// Codes outside R2_BLACK..R2_WHITE fall back to copying the pen, so rop2 - 1 stays within the four
// table bits PenMix reads.
int NormalizeRop2(int rop2) { return rop2 >= R2_BLACK && rop2 <= R2_WHITE ? rop2 : R2_COPYPEN; }

// One mix with a fixed pen, as (D & keep) | (~D & flip): bit (2P + D) of
// code - 1 is the result for pen bit P and destination bit D.
struct PenMix {
  // keep holds the result bit where the destination bit is 1, and flip holds it where the
  // destination bit is 0, each chosen per bit by the pen bit.
  COLORREF keep, flip;
  PenMix(int rop2, COLORREF p) {
    unsigned t = static_cast<unsigned>(rop2 - 1);
    auto all = [](bool b) { return b ? ~COLORREF{0} : COLORREF{0}; };
    // Bits 2 and 8 of t are the results for D = 1 with P = 0 and with P = 1; bits 1 and 4 are
    // those for D = 0. Example: t = 6 gives keep = ~p and flip = p, so the mix yields d ^ p.
    keep = (~p & all(t & 2)) | (p & all(t & 8));
    flip = (~p & all(t & 1)) | (p & all(t & 4));
    // Masked so that a table turning zero pen bits into ones never sets bits outside the colour.
    keep &= RASTER_COLOR_MASK;
    flip &= RASTER_COLOR_MASK;
  }
  COLORREF operator()(COLORREF d) const { return (d & keep) | (~d & flip); }
};

inline COLORREF MixBits(int rop2, COLORREF p, COLORREF d) { return PenMix(rop2, p)(d); }

// The mix gives the same whatever the destination holds.
bool MixIgnoresDestination(int rop2) {
  // The D = 1 bits (1 and 3) are shifted onto the D = 0 bits (0 and 2); if they are equal, both
  // destination values give the same result for either pen bit. Example: t = 12 (the pen itself)
  // gives 6 & 5 = 4 against 12 & 5 = 4, so they are equal; t = 6 (pen XOR destination) gives 1
  // against 4.
  unsigned t = static_cast<unsigned>(rop2 - 1);
  return ((t >> 1) & 0x5) == (t & 0x5);
}

// Pixel x of a row through the mix; the cases that are pure fills or pure
// bit flips run as plain loops.
void MixRow(int rop2, COLORREF* row, int n, COLORREF pen) {
  // The pen is masked once here, so every fill and XOR below stays within the colour bits.
  pen &= RASTER_COLOR_MASK;
  switch (rop2) {
    case R2_COPYPEN: std::fill_n(row, n, pen); return;
    case R2_BLACK: std::fill_n(row, n, 0u); return;
    case R2_WHITE: std::fill_n(row, n, RASTER_COLOR_MASK); return;
    case R2_NOTCOPYPEN: std::fill_n(row, n, ~pen & RASTER_COLOR_MASK); return;
    case R2_NOP: return;
    case R2_NOT:
      for (int i = 0; i < n; ++i) row[i] ^= RASTER_COLOR_MASK;
      return;
    case R2_XORPEN:
      for (int i = 0; i < n; ++i) row[i] ^= pen;
      return;
    case R2_NOTXORPEN:
      for (int i = 0; i < n; ++i) row[i] ^= ~pen & RASTER_COLOR_MASK;
      return;
    case R2_MASKPEN:
      for (int i = 0; i < n; ++i) row[i] &= pen;
      return;
    case R2_MERGEPEN:
      for (int i = 0; i < n; ++i) row[i] |= pen;
      return;
    // Other mixes go bit by bit through a PenMix that is built once per row.
    default: {
      PenMix mix(rop2, pen);
      for (int i = 0; i < n; ++i) row[i] = mix(row[i]);
      return;
    }
  }
}

struct Box {
  int left, top, right, bottom;  // right and bottom excluded
  bool Empty() const { return left >= right || top >= bottom; }
};

// C++ division truncates toward zero, so an inexact negative quotient is moved down: FloorDiv(-7,
// 2) goes from -3 to -4. The 128-bit operands hold products of 64-bit coordinates without
// overflow.
int64_t FloorDiv(__int128 a, __int128 b) {  // b > 0
  __int128 q = a / b;
  if ((a % b != 0) && (a < 0)) --q;
  return static_cast<int64_t>(q);
}
// CeilDiv(7, 2) goes from 3 to 4, while CeilDiv(-7, 2) stays at -3.
int64_t CeilDiv(__int128 a, __int128 b) {  // b > 0
  __int128 q = a / b;
  if ((a % b != 0) && (a > 0)) ++q;
  return static_cast<int64_t>(q);
}

// Saturates 64-bit coordinate sums into int, so edges far off the surface keep their order instead
// of wrapping.
int ClampToInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// ---- Line stepping ---------------------------------------------------------------

// The pixels of the line from (x0, y0) to (x1, y1): along the major axis one
// pixel per step, the minor coordinate rounded with halves going back toward
// the start. The end pixel is left out unless includeEnd. Only the steps
// whose pixel lies in the box are visited: visit(x, y).
template <class Visit>
void StepLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool includeEnd, const Box& box, Visit&& visit) {
  if (box.Empty()) return;
  int64_t dx = x1 - x0, dy = y1 - y0;
  // Ties (|dx| == |dy|) step along x.
  bool xMajor = std::llabs(dx) >= std::llabs(dy);
  if (x0 >= box.left && x0 < box.right && y0 >= box.top && y0 < box.bottom && x1 >= box.left && x1 < box.right &&
      y1 >= box.top && y1 < box.bottom) {
    // Wholly inside (the common case): every step, no range arithmetic.
    int64_t n = std::max(std::llabs(dx), std::llabs(dy)), a = std::min(std::llabs(dx), std::llabs(dy));
    int64_t steps = includeEnd ? n + 1 : n;
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int x = static_cast<int>(x0), y = static_cast<int>(y0);
    // rem starts at n - 1, so a minor step comes exactly when 2 a i + n - 1 reaches a multiple of
    // 2 n, as in f(i) below. Example: (0,0) to (4,1) has n = 4 and a = 1; rem goes 3, 5, 7, then 9
    // wraps to 1, giving (0,0), (1,0), (2,0), (3,1). The half-way y of 0.5 at x = 2 rounds back to
    // 0. max(n, 1) keeps twoN positive for a zero-length line.
    int64_t twoN = 2 * std::max<int64_t>(n, 1), twoA = 2 * a, rem = n > 0 ? n - 1 : 0;
    for (int64_t i = 0; i < steps; ++i) {
      visit(x, y);
      rem += twoA;
      bool minor = rem >= twoN;
      if (minor) rem -= twoN;
      if (xMajor) {
        x += sx;
        if (minor) y += sy;
      } else {
        y += sy;
        if (minor) x += sx;
      }
    }
    return;
  }
  // Work in (u, v): u the major axis, v the minor one.
  int64_t u0 = xMajor ? x0 : y0, v0 = xMajor ? y0 : x0;
  int64_t du = xMajor ? dx : dy, dv = xMajor ? dy : dx;
  int64_t su = du < 0 ? -1 : 1, sv = dv < 0 ? -1 : 1;
  int64_t n = std::llabs(du), a = std::llabs(dv);
  int64_t steps = includeEnd ? n + 1 : n;
  if (steps <= 0) return;
  // The u and v bounds are inclusive, hence the - 1 on the excluded right and bottom edges.
  int64_t uLo = xMajor ? box.left : box.top, uHi = (xMajor ? box.right : box.bottom) - 1;
  int64_t vLo = xMajor ? box.top : box.left, vHi = (xMajor ? box.bottom : box.right) - 1;

  // Steps i whose u = u0 + su * i lies in [uLo, uHi].
  int64_t iLo = 0, iHi = steps - 1;
  if (su > 0) {
    // Example: u0 = -5 moving right into a box starting at 0 skips the first five steps, so iLo =
    // 0 - (-5) = 5.
    iLo = std::max(iLo, uLo - u0);
    iHi = std::min(iHi, uHi - u0);
  } else {
    iLo = std::max(iLo, u0 - uHi);
    iHi = std::min(iHi, u0 - uLo);
  }
  if (iLo > iHi) return;
  // Minor offset f(i) = floor((2 a i + n - 1) / (2 n)); n == 0 only for a
  // single end pixel, where f = 0.
  __int128 twoN = 2 * static_cast<__int128>(std::max<int64_t>(n, 1));
  __int128 c = n > 0 ? n - 1 : 0;
  // f(i) must lie in [mLo, mHi] for v in [vLo, vHi].
  int64_t mLo = sv > 0 ? vLo - v0 : v0 - vHi;
  int64_t mHi = sv > 0 ? vHi - v0 : v0 - vLo;
  // A line with no minor movement keeps f = 0 throughout, so either every step left in the u range
  // is inside in v or none is.
  if (a == 0) {
    if (0 < mLo || 0 > mHi) return;
  } else {
    // f(i) >= mLo <=> 2 a i + c >= 2 n mLo; f(i) <= mHi <=> 2 a i + c < 2 n (mHi + 1).
    iLo = std::max(iLo, CeilDiv(twoN * mLo - c, 2 * static_cast<__int128>(a)));
    iHi = std::min(iHi, FloorDiv(twoN * (static_cast<__int128>(mHi) + 1) - c - 1, 2 * static_cast<__int128>(a)));
  }
  if (iLo > iHi) return;
  // The remainder at iLo is rebuilt exactly from f(iLo), so stepping resumes mid-line with the
  // same rounding as an unclipped run; rem lies in [0, twoN).
  __int128 numerator = 2 * static_cast<__int128>(a) * iLo + c;
  int64_t f = FloorDiv(numerator, twoN);
  int64_t rem = static_cast<int64_t>(numerator - static_cast<__int128>(f) * twoN);
  int64_t twoN64 = static_cast<int64_t>(twoN), twoA = 2 * a;
  int64_t u = u0 + su * iLo, v = v0 + sv * f;
  for (int64_t i = iLo; i <= iHi; ++i) {
    if (xMajor)
      visit(static_cast<int>(u), static_cast<int>(v));
    else
      visit(static_cast<int>(v), static_cast<int>(u));
    u += su;
    rem += twoA;
    if (rem >= twoN64) {
      rem -= twoN64;
      v += sv;
    }
  }
}

// Pens wider than this draw as this wide.
constexpr int kMaxPenWidth = 1 << 14;

int64_t ISqrt(uint64_t m);

// The extents of a wide pen's tip around a pixel: columns lo..hi by row
// offset, the pixels whose centres lie in a disc of the pen's width (a
// square up to width 3).
struct PenTip {
  int lo = 0, hi = 0;
  std::vector<int> left, right;  // per row offset lo..hi: column offsets
  explicit PenTip(int width) {
    width = std::clamp(width, 1, kMaxPenWidth);
    // An even width puts its extra pixel after the centre: width 4 covers -1..2 and width 5 covers
    // -2..2.
    lo = -(width - 1) / 2;
    hi = width / 2;
    // For even widths the disc centre sits half a pixel right of and below the pixel, so offsets
    // are doubled and shifted by one to keep the test in integers.
    int shift = width % 2 == 0 ? 1 : 0;
    int64_t limit = int64_t{width} * width;
    for (int dy = lo; dy <= hi; ++dy) {
      // (2 dx - shift)^2 + (2 dy - shift)^2 <= width^2
      int64_t e = 2 * int64_t{dy} - shift, room = limit - e * e;
      // A row the disc misses stays empty, with l > r.
      int l = hi + 1, r = lo - 1;
      if (room >= 0) {
        int64_t m = ISqrt(static_cast<uint64_t>(room));
        // (2 dx - shift)^2 <= room gives shift - m <= 2 dx <= shift + m, and the result is clamped
        // to the tip's extent. Example: width 4 with dy = -1 gives e = -3, room = 7 and m = 2, so
        // the columns run from ceil(-1/2) = 0 to floor(3/2) = 1; dy = 0 gives columns -1..2.
        l = static_cast<int>(std::max<int64_t>(lo, CeilDiv(shift - m, 2)));
        r = static_cast<int>(std::min<int64_t>(hi, FloorDiv(shift + m, 2)));
      }
      left.push_back(l);
      right.push_back(r);
    }
  }
};

// Rows of a shape as one interval each ([l, r], empty when l > r), for the
// rows top..top + count - 1.
struct RowSpans {
  int top = 0;
  std::vector<int> l, r;
  void Reset(int t, int count) {
    top = t;
    // Each row starts empty as INT32_MAX > INT32_MIN, so the first Add sets both of its ends.
    l.assign(static_cast<size_t>(std::max(count, 0)), INT32_MAX);
    r.assign(static_cast<size_t>(std::max(count, 0)), INT32_MIN);
  }
  int Count() const { return static_cast<int>(l.size()); }
  void Add(int y, int x0, int x1) {
    int i = y - top;
    // Rows outside the sized range are dropped, so callers may add tip rows beyond it.
    if (i < 0 || i >= Count()) return;
    l[i] = std::min(l[i], x0);
    r[i] = std::max(r[i], x1);
  }
};

// One run of pixels [x0, x1) on row y.
struct Run {
  int y, x0, x1;
  // Ordered by row and then by start; MergeRuns and the fill subtraction in Polygon walk runs in
  // this order.
  bool operator<(const Run& o) const { return y != o.y ? y < o.y : x0 < o.x0; }
};

// Sorts and merges runs so that no pixel is listed twice.
void MergeRuns(std::vector<Run>& runs) {
  std::sort(runs.begin(), runs.end());
  size_t out = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].x0 >= runs[i].x1) continue;
    // After sorting, overlapping or touching runs on one row are adjacent, so they join into the
    // last kept run. Example: [2,5) and [5,8) become [2,8).
    if (out > 0 && runs[out - 1].y == runs[i].y && runs[i].x0 <= runs[out - 1].x1) {
      runs[out - 1].x1 = std::max(runs[out - 1].x1, runs[i].x1);
    } else {
      runs[out++] = runs[i];
    }
  }
  runs.resize(out);
}

// ---- Ellipse rows -------------------------------------------------------------------

int64_t ISqrt(uint64_t m) {
  // The floating-point guess can be inexact for large m; the two loops walk it to the largest s
  // with s * s <= m.
  uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<long double>(m)));
  while (s > 0 && s * s > m) --s;
  while ((s + 1) * (s + 1) <= m) ++s;
  return static_cast<int64_t>(s);
}

// The columns of row y inside the ellipse inscribed in the box, by pixel
// centres: with X = 2x + 1 - (L + R), Y = 2y + 1 - (T + B), A = R - L and
// B' = B - T, inside when X^2 B'^2 + Y^2 A^2 <= A^2 B'^2. Exact, and
// symmetric in both axes. FALSE when the row has no pixel.
bool EllipseRow(const Box& e, int y, int& x0, int& x1) {
  int64_t A = int64_t{e.right} - e.left, B = int64_t{e.bottom} - e.top;
  if (A <= 0 || B <= 0) return false;
  int64_t Y = 2 * int64_t{y} + 1 - (int64_t{e.top} + e.bottom);
  // If |Y| > B', the row's centre lies outside the box vertically.
  if (std::llabs(Y) > B) return false;
  int64_t xMax;
  // Up to 2^15 per side, A^2 (B'^2 - Y^2) is at most 2^60 and fits in 64 bits. Up to 2^24 the
  // product needs 128 bits, but the quotient is at most A^2 <= 2^48. Beyond that, long double
  // gives an approximate root.
  if (A <= (int64_t{1} << 15) && B <= (int64_t{1} << 15)) {
    uint64_t k = static_cast<uint64_t>(A * A) * static_cast<uint64_t>(B * B - Y * Y);
    xMax = ISqrt(k / static_cast<uint64_t>(B * B));
  } else if (A <= (int64_t{1} << 24) && B <= (int64_t{1} << 24)) {
    unsigned __int128 k = static_cast<unsigned __int128>(A) * A * static_cast<uint64_t>(B * B - Y * Y);
    uint64_t m = static_cast<uint64_t>(k / (static_cast<unsigned __int128>(B) * B));
    xMax = ISqrt(m);
  } else {
    long double q = static_cast<long double>(A) * std::sqrt(1.0L - (static_cast<long double>(Y) / B) * (static_cast<long double>(Y) / B));
    xMax = static_cast<int64_t>(std::floor(q));
  }
  // X has the parity of A + 1.
  if (((xMax - (A + 1)) & 1) != 0) --xMax;
  if (xMax < 0) return false;
  // c - xMax and c + xMax are even, so halving is exact. Example: a box 0..4 on row 0 gives Y =
  // -3, k / B'^2 = 7, xMax = 2, which drops to 1, so the columns are (3 - 1) / 2 = 1 to (3 + 1) /
  // 2 = 2.
  int64_t c = int64_t{e.left} + e.right - 1;
  x0 = ClampToInt((c - xMax) / 2);
  x1 = ClampToInt((c + xMax) / 2);
  return true;
}

}  // namespace

COLORREF RasterApplyMix(int rop2, COLORREF pen, COLORREF destination) {
  return MixBits(NormalizeRop2(rop2), pen & RASTER_COLOR_MASK, destination & RASTER_COLOR_MASK);
}

// Each set bit k of the table byte adds the minterm with pattern bit 4, source bit 2 and
// destination bit 1 of k, bit by bit across the colour. Example: 0xCC sets bits 2, 3, 6 and 7,
// exactly those with the source bit, so the result is s.
COLORREF RasterApplyRop3(DWORD rop, COLORREF p, COLORREF s, COLORREF d) {
  unsigned t = (rop >> 16) & 0xFF;
  COLORREF r = 0;
  for (unsigned k = 0; k < 8; ++k) {
    if (!(t & (1u << k))) continue;
    COLORREF term = ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
    r |= term;
  }
  return r & RASTER_COLOR_MASK;
}

// ---- Pens, brushes, bitmaps, fonts ------------------------------------------------------

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  // Any style other than null or inside-frame draws as solid; negative widths become 0, which
  // draws as a thin line.
  m_style = style == PS_NULL || style == PS_INSIDEFRAME ? style : PS_SOLID;
  m_width = std::max(0, width);
  m_color = color & RASTER_COLOR_MASK;
  return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  m_style = BS_SOLID;
  m_color = color & RASTER_COLOR_MASK;
  return TRUE;
}

CBrush CBrush::Hollow() {
  CBrush b;
  b.m_style = BS_HOLLOW;
  b.m_color = 0;
  return b;
}

BOOL CBitmap::CreateCompatibleBitmap(const CDC* reference, int width, int height) {
  int dpiX = reference != nullptr ? reference->GetDeviceCaps(LOGPIXELSX) : RASTER_DEFAULT_DPI;
  int dpiY = reference != nullptr ? reference->GetDeviceCaps(LOGPIXELSY) : RASTER_DEFAULT_DPI;
  // The new surface replaces the old one only after Create succeeds, so on failure the bitmap
  // keeps what it had.
  std::unique_ptr<CRasterSurface> surface(new (std::nothrow) CRasterSurface());
  if (!surface || !surface->Create(width, height, dpiX, dpiY)) return FALSE;
  m_surface = std::move(surface);
  // A bitmap made this way carries no DIB description.
  m_dib.reset();
  return TRUE;
}

BOOL CBitmap::CreateDIBSection(const CDC* reference, const BITMAPINFO32& info) {
  const BITMAPINFOHEADER32& h = info.bmiHeader;
  if (h.biSize < BITMAPINFOHEADER_SIZE || h.biPlanes != 1 || h.biCompression != BI_RGB ||
      !RasterIsDibDepth(h.biBitCount) || h.biWidth < 0 || h.biHeight == INT32_MIN)
    return FALSE;
  // Depths with a colour table need at least one entry.
  if (RasterDibColorCount(h.biBitCount) > 0 && info.bmiColors.empty()) return FALSE;
  // A negative height marks a top-down image; INT32_MIN was rejected above because it has no
  // positive counterpart.
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  std::unique_ptr<BITMAPINFO32> copy(new (std::nothrow) BITMAPINFO32());
  if (!copy || !CreateCompatibleBitmap(reference, h.biWidth, height)) return FALSE;
  try {
    *copy = info;
  } catch (const std::bad_alloc&) {
    // Drops the surface just created, so the bitmap is left empty rather than holding a surface
    // without its DIB description.
    m_surface.reset();
    return FALSE;
  }
  m_dib = std::move(copy);
  return TRUE;
}

BOOL CBitmap::DeleteObject() {
  if (!m_surface) return FALSE;
  m_surface.reset();
  m_dib.reset();
  return TRUE;
}

SIZE32 CBitmap::GetSize() const {
  if (!m_surface) return SIZE32{};
  return SIZE32{m_surface->GetWidth(), m_surface->GetHeight()};
}

namespace {

// The character height in pixels a request stands for: a positive height
// is the cell, of which the built-in font's characters take 11/13.
int CharacterHeight(int32_t lfHeight) {
  // Zero asks for the built-in 11. A cell of 13 gives (143 + 6) / 13 = 11. Heights are capped at
  // 2^20 pixels.
  if (lfHeight == 0) return 11;
  if (lfHeight < 0) return static_cast<int>(std::min<int64_t>(-static_cast<int64_t>(lfHeight), 1 << 20));
  return static_cast<int>(std::min<int64_t>((int64_t{lfHeight} * 11 + 6) / 13, 1 << 20));
}

}  // namespace

BOOL CFont::CreateFontIndirect(const LOGFONT32& request) {
  LOGFONT32 r = request;
  // The face name is terminated within its array before it is passed on and stored.
  r.lfFaceName[LF_FACESIZE - 1] = '\0';
  std::shared_ptr<const CGlyphFont> glyphs = RasterMakeGlyphFont(r, CharacterHeight(r.lfHeight));
  // On failure the font keeps its previous request and glyphs.
  if (!glyphs) return FALSE;
  m_request = r;
  m_glyphs = std::move(glyphs);
  return TRUE;
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT32& request, const CDC* reference) {
  int dpi = reference != nullptr ? reference->GetDeviceCaps(LOGPIXELSY) : RASTER_DEFAULT_DPI;
  LOGFONT32 r = request;
  // lfHeight is in tenths of a point here: 120 at 96 dpi gives 120 * 96 / 720 = 16 pixels. It is
  // stored negative so CharacterHeight reads it as the character height, with at least one pixel.
  int pixels = MulDiv(std::abs(request.lfHeight), dpi, 720);
  if (pixels < 0) pixels = 0;
  r.lfHeight = -std::max(1, pixels);
  return CreateFontIndirect(r);
}

BOOL CFont::CreatePointFont(int tenthsOfPoint, const char* faceName, const CDC* reference) {
  LOGFONT32 r;
  r.lfHeight = tenthsOfPoint;
  // Copies at most LF_FACESIZE - 1 bytes; CreateFontIndirect terminates the name in any case.
  if (faceName != nullptr) std::strncpy(r.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreatePointFontIndirect(r, reference);
}

BOOL CFont::CreateFromGlyphs(std::shared_ptr<const CGlyphFont> glyphs, const LOGFONT32* request) {
  if (!glyphs) return FALSE;
  m_request = request != nullptr ? *request : LOGFONT32{};
  m_request.lfFaceName[LF_FACESIZE - 1] = '\0';
  m_glyphs = std::move(glyphs);
  return TRUE;
}

BOOL CFont::DeleteObject() {
  if (!m_glyphs) return FALSE;
  m_glyphs.reset();
  return TRUE;
}

// ---- Device context: set-up ----------------------------------------------------------------

CDC::CDC() { ResetAttributes(); }

// m_attached keeps the given surface so UpdateSurface can return to it whenever no bitmap is
// selected.
CDC::CDC(CRasterSurface* surface) : m_attached(surface), m_surface(surface) { ResetAttributes(); }

CDC::~CDC() = default;

// Resets to the built-in glyphs, the copy mix, no clip, the origin, black text on an opaque white
// background, and top-left alignment.
void CDC::ResetAttributes() {
  m_pen = CPen();
  m_brush = CBrush();
  m_font = nullptr;
  m_glyphs = CGlyphFont::BuiltIn(1);
  m_rop2 = R2_COPYPEN;
  m_hasClip = false;
  m_clip = Clip{0, 0, 0, 0};
  m_position = POINT32{};
  m_textColor = 0;
  m_bkColor = 0xFFFFFF;
  m_bkMode = OPAQUE;
  m_textAlign = TA_LEFT | TA_TOP;
}

// A selected bitmap's surface takes precedence over an attached one; SelectObject, AttachSurface,
// CreateCompatibleDC and DeleteDC call this after changing either.
void CDC::UpdateSurface() { m_surface = m_bitmap != nullptr ? m_bitmap->GetSurface() : m_attached; }

BOOL CDC::CreateCompatibleDC(const CDC* reference) {
  // A DC that is already a memory DC refuses until DeleteDC clears the flag.
  if (m_memory) return FALSE;
  m_memory = true;
  m_bitmap = nullptr;
  m_attached = nullptr;
  if (reference != nullptr) {
    m_capsDpiX = reference->GetDeviceCaps(LOGPIXELSX);
    m_capsDpiY = reference->GetDeviceCaps(LOGPIXELSY);
    m_capsBits = reference->GetDeviceCaps(BITSPIXEL);
  }
  // Until a bitmap is selected, a memory DC reports a 1 x 1 device, since it has no surface.
  m_capsWidth = m_capsHeight = 1;
  ResetAttributes();
  UpdateSurface();
  return TRUE;
}

BOOL CDC::DeleteDC() {
  m_memory = false;
  m_bitmap = nullptr;
  m_attached = nullptr;
  m_printing = FALSE;
  ResetAttributes();
  UpdateSurface();
  return TRUE;
}

void CDC::AttachSurface(CRasterSurface* surface) {
  m_attached = surface;
  UpdateSurface();
}

// The size and dpi given here answer GetDeviceCaps only while no surface is in use, while the bit
// depth always comes from here; non-positive dpi and depth fall back to defaults.
void CDC::SetDeviceCaps(int width, int height, int dpiX, int dpiY, int bitsPerPixel) {
  m_capsWidth = std::max(0, width);
  m_capsHeight = std::max(0, height);
  m_capsDpiX = dpiX > 0 ? dpiX : RASTER_DEFAULT_DPI;
  m_capsDpiY = dpiY > 0 ? dpiY : RASTER_DEFAULT_DPI;
  m_capsBits = bitsPerPixel > 0 ? bitsPerPixel : 32;
}

int CDC::GetDeviceCaps(int index) const {
  switch (index) {
    case HORZRES: return m_surface != nullptr ? m_surface->GetWidth() : m_capsWidth;
    case VERTRES: return m_surface != nullptr ? m_surface->GetHeight() : m_capsHeight;
    case BITSPIXEL: return m_capsBits;
    case PLANES: return 1;
    case LOGPIXELSX: return m_surface != nullptr ? m_surface->GetDpiX() : m_capsDpiX;
    case LOGPIXELSY: return m_surface != nullptr ? m_surface->GetDpiY() : m_capsDpiY;
    default: return 0;
  }
}

// Only memory DCs take a bitmap, and other DCs return null unchanged. Selecting null falls back to
// the attached surface, if there is one.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (!m_memory) return nullptr;
  CBitmap* old = m_bitmap;
  m_bitmap = bitmap;
  UpdateSurface();
  return old;
}

// Pens and brushes are copied in, and the previous one is returned by value.
CPen CDC::SelectObject(const CPen& pen) {
  CPen old = m_pen;
  m_pen = pen;
  return old;
}

CBrush CDC::SelectObject(const CBrush& brush) {
  CBrush old = m_brush;
  m_brush = brush;
  return old;
}

const CFont* CDC::SelectObject(const CFont* font) {
  const CFont* old = m_font;
  // A null or invalid font selects the built-in glyphs. The glyphs are taken out of the font, so
  // drawing reads them directly.
  if (font != nullptr && font->IsValid()) {
    m_font = font;
    m_glyphs = font->GetGlyphs();
  } else {
    m_font = nullptr;
    m_glyphs = CGlyphFont::BuiltIn(1);
  }
  return old;
}

int CDC::SetROP2(int rop2) {
  int old = m_rop2;
  m_rop2 = NormalizeRop2(rop2);
  return old;
}

void CDC::IntersectClipRect(int left, int top, int right, int bottom) {
  // Corners may come in either order. The intersection with an existing clip may be empty (left >=
  // right), and it then stays empty through later intersections.
  Clip c{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  if (m_hasClip) {
    c.left = std::max(c.left, m_clip.left);
    c.top = std::max(c.top, m_clip.top);
    c.right = std::min(c.right, m_clip.right);
    c.bottom = std::min(c.bottom, m_clip.bottom);
  }
  m_clip = c;
  m_hasClip = true;
}

void CDC::SetClipRect(const RECT32* rect) {
  // Null removes the clip; a rectangle replaces the clip outright rather than intersecting with
  // it.
  if (rect == nullptr) {
    m_hasClip = false;
    return;
  }
  m_hasClip = true;
  m_clip = Clip{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom), std::max(rect->left, rect->right),
                std::max(rect->top, rect->bottom)};
}

CDC::Clip CDC::EffectiveClip() const {
  // Drawing calls start here. With no surface the box is empty, which stops each of them before it
  // reads a row.
  if (m_surface == nullptr) return Clip{0, 0, 0, 0};
  Clip c{0, 0, m_surface->GetWidth(), m_surface->GetHeight()};
  if (m_hasClip) {
    c.left = std::max(c.left, m_clip.left);
    c.top = std::max(c.top, m_clip.top);
    c.right = std::min(c.right, m_clip.right);
    c.bottom = std::min(c.bottom, m_clip.bottom);
  }
  return c;
}

BOOL CDC::GetClipBox(RECT32& box) const {
  Clip c = EffectiveClip();
  if (c.left >= c.right || c.top >= c.bottom) {
    box = RECT32{};
    return FALSE;
  }
  box = RECT32{c.left, c.top, c.right, c.bottom};
  return TRUE;
}

// ---- Pixels and spans ------------------------------------------------------------------

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  Clip c = EffectiveClip();
  if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) return CLR_INVALID;
  color &= RASTER_COLOR_MASK;
  // Writes the colour as given, bypassing the mix mode.
  m_surface->GetRow(y)[x] = color;
  return color;
}

COLORREF CDC::GetPixel(int x, int y) const {
  Clip c = EffectiveClip();
  if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) return CLR_INVALID;
  return m_surface->GetRow(y)[x];
}

void CDC::FillSpan(int y, int x0, int x1, COLORREF color) {
  Clip c = EffectiveClip();
  if (y < c.top || y >= c.bottom) return;
  x0 = std::max(x0, c.left);
  x1 = std::min(x1, c.right);
  if (x0 >= x1) return;
  // Unlike FillSolidRect, spans go through the current mix.
  MixRow(m_rop2, m_surface->GetRow(y) + x0, x1 - x0, color);
}

void CDC::SetPixelRow(int y, int x, const COLORREF* colors, int n) {
  Clip c = EffectiveClip();
  if (y < c.top || y >= c.bottom || n <= 0) return;
  // Uses 64-bit ends because x + n can exceed INT32_MAX. Indexing by i - x keeps each pixel paired
  // with its own entry when the left end is clipped.
  int64_t x0 = std::max<int64_t>(x, c.left), x1 = std::min<int64_t>(int64_t{x} + n, c.right);
  if (x0 >= x1) return;
  COLORREF* row = m_surface->GetRow(y);
  for (int64_t i = x0; i < x1; ++i) row[i] = colors[i - x] & RASTER_COLOR_MASK;
}

void CDC::GetPixelRow(int y, int x, COLORREF* colors, int n) const {
  if (n <= 0) return;
  Clip c = EffectiveClip();
  if (y < c.top || y >= c.bottom) {
    std::fill_n(colors, n, CLR_INVALID);
    return;
  }
  const COLORREF* row = m_surface->GetRow(y);
  for (int i = 0; i < n; ++i) {
    int64_t px = int64_t{x} + i;
    // Pixels outside the clip read as CLR_INVALID one by one, so all n entries are written.
    colors[i] = px >= c.left && px < c.right ? row[px] : CLR_INVALID;
  }
}

void CDC::FillSolidRect(const RECT32& rect, COLORREF color) {
  Clip c = EffectiveClip();
  // Corners may come in either order; the fill overwrites pixels and ignores the mix.
  int l = std::max(std::min(rect.left, rect.right), c.left), r = std::min(std::max(rect.left, rect.right), c.right);
  int t = std::max(std::min(rect.top, rect.bottom), c.top), b = std::min(std::max(rect.top, rect.bottom), c.bottom);
  if (l >= r || t >= b) return;
  color &= RASTER_COLOR_MASK;
  for (int y = t; y < b; ++y) std::fill_n(m_surface->GetRow(y) + l, r - l, color);
}

void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF color) {
  // Width and height are added in 64 bits and saturated, so a huge width reaches the clip edge
  // instead of wrapping.
  FillSolidRect(RECT32{x, y, ClampToInt(int64_t{x} + width), ClampToInt(int64_t{y} + height)}, color);
}

// ---- Lines and shapes ---------------------------------------------------------------------

namespace {

// Where the pixels of one drawing call go: straight into the surface
// through the mix, or into a list of runs when pixels must be merged or
// subtracted before they are mixed once.
struct Target {
  CRasterSurface* surface;
  Box clip;
  int rop2;
  COLORREF color;
  std::vector<Run>* collect;  // non-null: gather runs instead of drawing
  // Built once from the pen, so Pixel does no table work per pixel.
  PenMix mix;

  Target(CRasterSurface* s, const Box& c, int r, COLORREF pen, std::vector<Run>* runs)
      : surface(s), clip(c), rop2(r), color(pen & RASTER_COLOR_MASK), collect(runs), mix(r, pen) {}

  void Pixel(int x, int y) {  // inside the clip
    if (collect != nullptr) {
      collect->push_back(Run{y, x, x + 1});
      return;
    }
    COLORREF& p = surface->GetRow(y)[x];
    p = rop2 == R2_COPYPEN ? color : mix(p);
  }
  void Span(int y, int x0, int x1) {  // [x0, x1), clipped here
    if (y < clip.top || y >= clip.bottom) return;
    x0 = std::max(x0, clip.left);
    x1 = std::min(x1, clip.right);
    if (x0 >= x1) return;
    if (collect != nullptr) {
      collect->push_back(Run{y, x0, x1});
      return;
    }
    MixRow(rop2, surface->GetRow(y) + x0, x1 - x0, color);
  }
};

// A line with the pen: thin lines leave out their end; wide ones are the
// union of the pen tip over every pixel of the line, end included.
void PenLine(Target& t, int width, int x0, int y0, int x1, int y1) {
  // Thin lines leave out their last pixel, so segments meeting at a vertex draw it once, through
  // the segment that starts there.
  if (width <= 1) {
    StepLine(x0, y0, x1, y1, false, t.clip, [&](int x, int y) { t.Pixel(x, y); });
    return;
  }
  PenTip tip(width);
  // A centre pixel outside the clip can still have a tip reaching into it, so stepping uses the
  // clip grown by the tip's extent. Example: a tip of -1..2 needs centres from clip.left - 2
  // through clip.right.
  Box reach{ClampToInt(int64_t{t.clip.left} - tip.hi), ClampToInt(int64_t{t.clip.top} - tip.hi),
            ClampToInt(int64_t{t.clip.right} - tip.lo), ClampToInt(int64_t{t.clip.bottom} - tip.lo)};
  int yTop = std::max(std::min(y0, y1), reach.top), yBottom = std::min(std::max(y0, y1), reach.bottom - 1);
  if (yTop > yBottom) return;
  RowSpans rows;
  // Row storage covers the centre rows plus the tip's rows above and below them.
  rows.Reset(yTop + tip.lo, yBottom - yTop + 1 + (tip.hi - tip.lo));
  // Each centre widens every tip row it touches; RowSpans keeps only the outermost columns,
  // treating the union as one interval per row.
  StepLine(x0, y0, x1, y1, true, reach, [&](int x, int y) {
    for (int dy = tip.lo; dy <= tip.hi; ++dy) {
      int k = dy - tip.lo;
      rows.Add(y + dy, x + tip.left[k], x + tip.right[k]);
    }
  });
  for (int i = 0; i < rows.Count(); ++i)
    if (rows.l[i] <= rows.r[i]) t.Span(rows.top + i, rows.l[i], ClampToInt(int64_t{rows.r[i]} + 1));
}

// Outer rows of a closed shape, and its interior by eroding the rows with a
// plus of arm `width` (rows above and below, columns left and right), so the
// frame is `width` pixels thick along both axes.
template <class RowFn>
void DrawFramedShape(CRasterSurface* surface, const Box& clip, int rop2, const CPen& pen, const CBrush& brush,
                     const Box& outer, RowFn&& rowOf) {
  bool drawPen = !pen.IsNull();
  bool drawBrush = !brush.IsHollow();
  if (outer.Empty() || clip.Empty() || (!drawPen && !drawBrush)) return;
  // A frame at least as thick as the shape is wide covers all of it.
  int64_t extent = std::max(int64_t{outer.right} - outer.left, int64_t{outer.bottom} - outer.top);
  // w is the frame thickness, from 1 up to the shape's larger side. With no pen, w is 0 and the
  // erosion leaves the whole row as interior.
  int w = drawPen ? static_cast<int>(std::clamp<int64_t>(pen.GetWidth(), 1, std::min<int64_t>(extent, kMaxPenWidth))) : 0;
  int yTop = std::max(outer.top, clip.top), yBottom = std::min(outer.bottom, clip.bottom);
  if (yTop >= yBottom) return;
  // Rows from yTop - w to yBottom - 1 + w.
  int first = ClampToInt(int64_t{yTop} - w);
  int count = ClampToInt(int64_t{yBottom} - yTop + 2 * int64_t{w});
  // Small shapes (dots, marks) keep their rows on the stack.
  int loLocal[64], hiLocal[64];
  std::vector<int> loHeap, hiHeap;
  int* lo = loLocal;
  int* hi = hiLocal;
  if (count > 64) {
    loHeap.resize(static_cast<size_t>(count));
    hiHeap.resize(static_cast<size_t>(count));
    lo = loHeap.data();
    hi = hiHeap.data();
  }
  // Rows outside the shape, and rows rowOf rejects, are stored empty (l > r).
  for (int i = 0; i < count; ++i) {
    int64_t y = int64_t{first} + i;
    int l = 0, r = -1;
    if (y >= outer.top && y < outer.bottom && !rowOf(static_cast<int>(y), l, r)) {
      l = 0;
      r = -1;
    }
    if (y < outer.top || y >= outer.bottom) {
      l = 0;
      r = -1;
    }
    lo[i] = l;
    hi[i] = r;
  }
  Target penTarget{surface, clip, rop2, pen.GetColor(), nullptr};
  Target brushTarget{surface, clip, rop2, brush.GetColor(), nullptr};
  for (int y = yTop; y < yBottom; ++y) {
    int i = y - first;
    if (lo[i] > hi[i]) continue;
    // The interior of a row is its interval shrunk by w on each side, then cut by every row within
    // w above and below it. An empty neighbour means no interior. Example: a 0..10 square with w =
    // 2 has rows 0 and 1 all frame and row 5 with interior 2..7.
    int64_t il = int64_t{lo[i]} + w, ir = int64_t{hi[i]} - w;
    for (int k = i - w; k <= i + w && il <= ir; ++k) {
      if (lo[k] > hi[k]) {
        il = 1;
        ir = 0;
        break;
      }
      il = std::max<int64_t>(il, lo[k]);
      ir = std::min<int64_t>(ir, hi[k]);
    }
    int64_t right = int64_t{hi[i]} + 1;
    if (il > ir) {  // no interior on this row
      if (drawPen) penTarget.Span(y, lo[i], ClampToInt(right));
      continue;
    }
    if (drawPen) {
      // The left frame [lo, il), the right frame (ir, hi] and the interior [il, ir] never overlap,
      // so each pixel is mixed once.
      penTarget.Span(y, lo[i], ClampToInt(il));
      penTarget.Span(y, ClampToInt(ir + 1), ClampToInt(right));
    }
    if (drawBrush) brushTarget.Span(y, ClampToInt(il), ClampToInt(ir + 1));
  }
}

// The box a pen's frame occupies around the path of a rectangle or ellipse:
// the box itself for inside-frame and one-pixel pens, else widened so the
// pen is centred on the box's outermost pixels.
Box FrameBox(int left, int top, int right, int bottom, const CPen& pen) {
  int64_t l = std::min(left, right), r = std::max(left, right);
  int64_t t = std::min(top, bottom), b = std::max(top, bottom);
  // A null pen counts as width 1, so it does not widen the box.
  int w = pen.IsNull() ? 1 : std::clamp(pen.GetWidth(), 1, kMaxPenWidth);
  // Example: width 3 on a box 10..20 widens it by -1 and +1 to 9..21, so the pen's middle column
  // lies on columns 10 and 19. Empty boxes are not widened.
  if (w > 1 && pen.GetStyle() != PS_INSIDEFRAME && r > l && b > t) {
    int lo = -(w - 1) / 2, hi = w / 2;
    l += lo;
    t += lo;
    r += hi;
    b += hi;
  }
  return Box{ClampToInt(l), ClampToInt(t), ClampToInt(r), ClampToInt(b)};
}

}  // namespace

POINT32 CDC::MoveTo(int x, int y) {
  POINT32 old = m_position;
  m_position = POINT32{x, y};
  return old;
}

BOOL CDC::LineTo(int x, int y) {
  POINT32 from = m_position;
  // The position moves even when nothing is drawn, including with a null pen or an empty clip.
  m_position = POINT32{x, y};
  if (m_pen.IsNull()) return TRUE;
  Clip c = EffectiveClip();
  Target t{m_surface, Box{c.left, c.top, c.right, c.bottom}, m_rop2, m_pen.GetColor(), nullptr};
  if (t.clip.Empty()) return TRUE;
  // The thin-line end pixel is left out, so the next LineTo from here draws it.
  PenLine(t, m_pen.GetWidth(), from.x, from.y, x, y);
  return TRUE;
}

namespace {

// A mix that gives the same when applied twice.
bool MixIsIdempotent(int rop2) {
  // Mixes act bitwise, so all-zero and all-one pens and destinations cover every bit case. XOR
  // fails because applying it twice restores the destination.
  for (COLORREF p : {0u, 1u})
    for (COLORREF d : {0u, 1u}) {
      COLORREF once = MixBits(rop2, p ? RASTER_COLOR_MASK : 0, d ? RASTER_COLOR_MASK : 0);
      if (MixBits(rop2, p ? RASTER_COLOR_MASK : 0, once) != once) return false;
    }
  return true;
}

// Runs of one colour through the mix, each pixel once.
void ApplyRuns(CRasterSurface* surface, int rop2, COLORREF color, const std::vector<Run>& runs) {
  for (const Run& r : runs) MixRow(rop2, surface->GetRow(r.y) + r.x0, r.x1 - r.x0, color);
}

// The segments of a polyline or polygon outline with the pen. Pixels where
// segments meet or cross are drawn once when the mix would not give the
// same result twice.
void DrawOutline(CRasterSurface* surface, const Box& clip, int rop2, const CPen& pen, const POINT32* points, int count,
                 bool closed, std::vector<Run>* outline) {
  Target t{surface, clip, rop2, pen.GetColor(), outline};
  std::vector<Run> runs;
  // A caller collecting the outline receives unmerged runs. Otherwise, for a mix that is not
  // idempotent, runs are gathered, merged and mixed once, so a pixel shared by segments is not
  // mixed twice.
  bool merge = outline == nullptr && !MixIsIdempotent(rop2);
  if (merge) t.collect = &runs;
  // A closed outline adds the segment from the last point back to the first through the modulo
  // below.
  int segments = closed ? count : count - 1;
  for (int i = 0; i < segments; ++i) {
    const POINT32& a = points[i];
    const POINT32& b = points[(i + 1) % count];
    PenLine(t, pen.GetWidth(), a.x, a.y, b.x, b.y);
  }
  if (merge) {
    MergeRuns(runs);
    ApplyRuns(surface, rop2, pen.GetColor(), runs);
  }
}

}  // namespace

BOOL CDC::Polyline(const POINT32* points, int count) {
  // Null points or fewer than two fail; a null pen succeeds without drawing.
  if (points == nullptr || count < 2) return FALSE;
  if (m_pen.IsNull()) return TRUE;
  Clip c = EffectiveClip();
  Box clip{c.left, c.top, c.right, c.bottom};
  if (clip.Empty()) return TRUE;
  DrawOutline(m_surface, clip, m_rop2, m_pen, points, count, false, nullptr);
  return TRUE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  Clip c = EffectiveClip();
  Box clip{c.left, c.top, c.right, c.bottom};
  Box outer = FrameBox(left, top, right, bottom, m_pen);
  // Every row of the frame box spans its full width, so rowOf accepts every row.
  DrawFramedShape(m_surface, clip, m_rop2, m_pen, m_brush, outer, [&](int, int& l, int& r) {
    l = outer.left;
    r = outer.right - 1;
    return true;
  });
  return TRUE;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
  Clip c = EffectiveClip();
  Box clip{c.left, c.top, c.right, c.bottom};
  Box outer = FrameBox(left, top, right, bottom, m_pen);
  DrawFramedShape(m_surface, clip, m_rop2, m_pen, m_brush, outer,
                  [&](int y, int& l, int& r) { return EllipseRow(outer, y, l, r); });
  return TRUE;
}

BOOL CDC::Polygon(const POINT32* points, int count) {
  if (points == nullptr || count < 2) return FALSE;
  Clip c = EffectiveClip();
  Box clip{c.left, c.top, c.right, c.bottom};
  if (clip.Empty()) return TRUE;
  bool drawPen = !m_pen.IsNull();
  bool drawBrush = !m_brush.IsHollow();

  // Fill spans by the even-odd rule at pixel centres: an edge counts on
  // rows from its upper end to just above its lower end, and a span runs
  // from the first crossing's pixel to just before the second's.
  std::vector<Run> fill;
  // Fills need at least three points.
  if (drawBrush && count >= 3) {
    int64_t yMin = INT64_MAX, yMax = INT64_MIN;
    for (int i = 0; i < count; ++i) {
      yMin = std::min<int64_t>(yMin, points[i].y);
      yMax = std::max<int64_t>(yMax, points[i].y);
    }
    // yBottom is exclusive, matching edges that count only up to just above their lower end.
    int64_t yTop = std::max<int64_t>(yMin, clip.top), yBottom = std::min<int64_t>(yMax, clip.bottom);
    std::vector<int64_t> xs;
    for (int64_t y = yTop; y < yBottom; ++y) {
      xs.clear();
      for (int i = 0; i < count; ++i) {
        const POINT32& a = points[i];
        const POINT32& b = points[(i + 1) % count];
        // Horizontal edges add no crossing to any row.
        if (a.y == b.y) continue;
        const POINT32& up = a.y < b.y ? a : b;
        const POINT32& down = a.y < b.y ? b : a;
        if (y < up.y || y >= down.y) continue;
        // First pixel column at or right of the crossing: ceil(x).
        __int128 num = static_cast<__int128>(y - up.y) * (int64_t{down.x} - up.x);
        int64_t den = int64_t{down.y} - up.y;
        xs.push_back(int64_t{up.x} + CeilDiv(num, den));
      }
      std::sort(xs.begin(), xs.end());
      // Sorted crossings pair into inside spans; a crossing without a partner is ignored.
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        int64_t x0 = std::max<int64_t>(xs[k], clip.left), x1 = std::min<int64_t>(xs[k + 1], clip.right);
        if (x0 < x1) fill.push_back(Run{static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1)});
      }
    }
  }

  if (!drawPen) {
    // The paired spans on a row are disjoint, so each fill pixel is mixed once.
    ApplyRuns(m_surface, m_rop2, m_brush.GetColor(), fill);
    return TRUE;
  }
  if (fill.empty() || MixIgnoresDestination(m_rop2)) {
    // The pen drawn over the fill gives each pixel its final value.
    ApplyRuns(m_surface, m_rop2, m_brush.GetColor(), fill);
    DrawOutline(m_surface, clip, m_rop2, m_pen, points, count, true, nullptr);
    return TRUE;
  }
  // Each pixel mixed once: the fill without the outline, then the outline.
  std::vector<Run> outline;
  // The outline runs are only collected here, then merged so they can be subtracted from the fill.
  DrawOutline(m_surface, clip, m_rop2, m_pen, points, count, true, &outline);
  MergeRuns(outline);
  size_t o = 0;
  for (const Run& f : fill) {
    while (o < outline.size() && (outline[o].y < f.y || (outline[o].y == f.y && outline[o].x1 <= f.x0))) ++o;
    int x = f.x0;
    for (size_t k = o; k < outline.size() && outline[k].y == f.y && outline[k].x0 < f.x1; ++k) {
      if (outline[k].x0 > x) MixRow(m_rop2, m_surface->GetRow(f.y) + x, outline[k].x0 - x, m_brush.GetColor());
      x = std::max(x, outline[k].x1);
    }
    if (x < f.x1) MixRow(m_rop2, m_surface->GetRow(f.y) + x, f.x1 - x, m_brush.GetColor());
  }
  // The outline goes last, each of its pixels mixed once with the pen colour.
  ApplyRuns(m_surface, m_rop2, m_pen.GetColor(), outline);
  return TRUE;
}

// ---- Block transfers -----------------------------------------------------------------------

namespace {

// A ternary operation's truth table sits in bits 16..23 of its code.
unsigned RopTable(DWORD rop) { return (rop >> 16) & 0xFF; }
bool RopUsesSource(DWORD rop) {
  unsigned t = RopTable(rop);
  // The S = 1 bits (mask 0xCC) are shifted onto their S = 0 partners (mask 0x33); if they are
  // equal, the source never affects the result. Example: 0xF0 gives 0x30 against 0x30.
  return ((t & 0xCC) >> 2) != (t & 0x33);
}

// One row of a ternary operation; fast loops for the common ones.
void RopRow(DWORD rop, COLORREF pattern, const COLORREF* src, COLORREF* dst, int n) {
  // Each case agrees with RasterApplyRop3 for its table: 0xCC gives the source, 0xAA the
  // destination, 0xF0 the pattern, 0x33 NOT source, 0x66 XOR, 0x88 AND, 0xEE OR, and 0x55 NOT
  // destination.
  switch (RopTable(rop)) {
    case 0xCC: std::memmove(dst, src, sizeof(COLORREF) * static_cast<size_t>(n)); return;
    case 0xAA: return;
    case 0x00: std::fill_n(dst, n, 0u); return;
    case 0xFF: std::fill_n(dst, n, RASTER_COLOR_MASK); return;
    case 0xF0: std::fill_n(dst, n, pattern & RASTER_COLOR_MASK); return;
    case 0x33:
      for (int i = 0; i < n; ++i) dst[i] = ~src[i] & RASTER_COLOR_MASK;
      return;
    case 0x66:
      for (int i = 0; i < n; ++i) dst[i] ^= src[i];
      return;
    case 0x88:
      for (int i = 0; i < n; ++i) dst[i] &= src[i];
      return;
    case 0xEE:
      for (int i = 0; i < n; ++i) dst[i] |= src[i];
      return;
    case 0x55:
      for (int i = 0; i < n; ++i) dst[i] ^= RASTER_COLOR_MASK;
      return;
    default:
      // A missing source reads as 0; BitBlt passes none only when RopUsesSource says the result
      // ignores the source.
      for (int i = 0; i < n; ++i) dst[i] = RasterApplyRop3(rop, pattern, src != nullptr ? src[i] : 0, dst[i]);
      return;
  }
}

// Reads DIB pixels of one row into colours.
class DibReader {
 public:
  DibReader(const BITMAPINFO32& info, const BYTE* bits) : m_info(info), m_bits(bits) {
    m_width = info.bmiHeader.biWidth;
    m_height = info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight;
    m_depth = info.bmiHeader.biBitCount;
    m_rowBytes = RasterDibRowBytes(m_width, m_depth);
  }
  bool Valid() const {
    const BITMAPINFOHEADER32& h = m_info.bmiHeader;
    return m_bits != nullptr && h.biCompression == BI_RGB && RasterIsDibDepth(m_depth) && h.biWidth >= 0 &&
           h.biHeight != INT32_MIN && (RasterDibColorCount(m_depth) == 0 || !m_info.bmiColors.empty());
  }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  // A positive height stores the bottom row first.
  bool BottomUp() const { return m_info.bmiHeader.biHeight > 0; }
  // Row k of the block as stored (k = 0 is the first row in memory).
  COLORREF Pixel(int k, int x) const {
    const BYTE* row = m_bits + static_cast<size_t>(k) * m_rowBytes;
    switch (m_depth) {
      case 32:
      case 24: {
        // 24-bit and 32-bit pixels store blue, green and red in that order; the fourth byte of a
        // 32-bit pixel is not read.
        const BYTE* p = row + static_cast<size_t>(x) * (m_depth / 8);
        return RGB(p[2], p[1], p[0]);
      }
      case 16: {
        unsigned v = static_cast<unsigned>(row[2 * x] | (row[2 * x + 1] << 8));
        // 16-bit pixels are 5-5-5 with red highest. expand repeats the top bits in the low ones,
        // so 31 becomes 255 and 0 stays 0.
        auto expand = [](unsigned c) { return static_cast<int>((c << 3) | (c >> 2)); };
        return RGB(expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31));
      }
      default: {
        int perByte = 8 / m_depth;
        // Palette depths pack pixels from the high bits down; at 4 bits, x = 0 is the high nibble.
        int shift = (perByte - 1 - x % perByte) * m_depth;
        unsigned index = (row[x / perByte] >> shift) & ((1u << m_depth) - 1);
        // Indexes beyond the colour table read as black.
        if (index >= m_info.bmiColors.size()) return 0;
        const RGBQUAD32& q = m_info.bmiColors[index];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
      }
    }
  }

 private:
  const BITMAPINFO32& m_info;
  const BYTE* m_bits;
  int m_width = 0, m_height = 0, m_depth = 0;
  uint32_t m_rowBytes = 0;
};

}  // namespace

BOOL CDC::BitBlt(int x, int y, int width, int height, const CDC* source, int xSrc, int ySrc, DWORD rop) {
  // Empty or negative sizes draw nothing and succeed.
  if (width <= 0 || height <= 0) return TRUE;
  Clip c = EffectiveClip();
  if (c.left >= c.right || c.top >= c.bottom) return TRUE;
  bool usesSource = RopUsesSource(rop);
  const CRasterSurface* src = nullptr;
  if (usesSource) {
    // An operation that reads a source fails without a source surface.
    if (source == nullptr || source->m_surface == nullptr) return FALSE;
    src = source->m_surface;
  }
  // The destination block, clipped; with a source, also to the source surface.
  int64_t x0 = x, y0 = y, x1 = int64_t{x} + width, y1 = int64_t{y} + height;
  x0 = std::max<int64_t>(x0, c.left);
  y0 = std::max<int64_t>(y0, c.top);
  x1 = std::min<int64_t>(x1, c.right);
  y1 = std::min<int64_t>(y1, c.bottom);
  if (src != nullptr) {
    int64_t ox = int64_t{xSrc} - x, oy = int64_t{ySrc} - y;  // source = destination + offset
    // Example: x = 10 with xSrc = 0 gives ox = -10, so x0 >= 10 keeps source columns at 0 or more.
    x0 = std::max<int64_t>(x0, -ox);
    y0 = std::max<int64_t>(y0, -oy);
    x1 = std::min<int64_t>(x1, src->GetWidth() - ox);
    y1 = std::min<int64_t>(y1, src->GetHeight() - oy);
    if (x0 >= x1 || y0 >= y1) return TRUE;
    int n = static_cast<int>(x1 - x0);
    // The brush colour is the pattern, and a hollow brush gives 0.
    COLORREF pattern = m_brush.IsHollow() ? 0 : m_brush.GetColor();
    bool same = src == m_surface;
    std::vector<COLORREF> copy;
    // When source and destination share a surface, the source block is copied first, so rows
    // written early are not read back as source.
    if (same) {
      copy.resize(static_cast<size_t>(n) * static_cast<size_t>(y1 - y0));
      for (int64_t row = y0; row < y1; ++row)
        std::memcpy(copy.data() + static_cast<size_t>(row - y0) * n, src->GetRow(static_cast<int>(row + oy)) + (x0 + ox),
                    sizeof(COLORREF) * static_cast<size_t>(n));
    }
    for (int64_t row = y0; row < y1; ++row) {
      const COLORREF* s = same ? copy.data() + static_cast<size_t>(row - y0) * n
                               : src->GetRow(static_cast<int>(row + oy)) + (x0 + ox);
      RopRow(rop, pattern, s, m_surface->GetRow(static_cast<int>(row)) + x0, n);
    }
    return TRUE;
  }
  if (x0 >= x1 || y0 >= y1) return TRUE;
  COLORREF pattern = m_brush.IsHollow() ? 0 : m_brush.GetColor();
  for (int64_t row = y0; row < y1; ++row)
    RopRow(rop, pattern, nullptr, m_surface->GetRow(static_cast<int>(row)) + x0, static_cast<int>(x1 - x0));
  return TRUE;
}

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
  // Pattern blits refuse operations that read a source, then run BitBlt without one.
  if (RopUsesSource(rop)) return FALSE;
  return BitBlt(x, y, width, height, nullptr, 0, 0, rop);
}

int CDC::StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                       int srcHeight, const void* bits, const BITMAPINFO32& info, UINT usage, DWORD rop) {
  DibReader dib(info, static_cast<const BYTE*>(bits));
  // A bad usage or DIB returns GDI_ERROR; an empty source or destination size returns 0.
  if (usage != DIB_RGB_COLORS || !dib.Valid()) return GDI_ERROR;
  if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
  Clip c = EffectiveClip();
  COLORREF pattern = m_brush.IsHollow() ? 0 : m_brush.GetColor();
  int64_t y0 = std::max<int64_t>(yDest, c.top), y1 = std::min<int64_t>(int64_t{yDest} + destHeight, c.bottom);
  int64_t x0 = std::max<int64_t>(xDest, c.left), x1 = std::min<int64_t>(int64_t{xDest} + destWidth, c.right);
  // A fully clipped call still returns srcHeight, as a drawn one does.
  if (x0 >= x1 || y0 >= y1) return srcHeight;
  // Source rows count from the image's bottom for a bottom-up DIB.
  std::vector<COLORREF> src(static_cast<size_t>(x1 - x0));
  for (int64_t dy = y0; dy < y1; ++dy) {
    // Nearest-neighbour scaling; dy - yDest is never negative, so division floors. Example:
    // destHeight 4 over srcHeight 2 maps rows 0, 1, 2, 3 to 0, 0, 1, 1.
    int64_t j = (dy - yDest) * srcHeight / destHeight;  // row of the source block from its top
    int64_t stored;  // row index in memory
    if (dib.BottomUp()) {
      // For bottom-up images ySrc counts from the bottom, so block row j from the top is stored at
      // ySrc + srcHeight - 1 - j.
      int64_t fromBottom = int64_t{ySrc} + srcHeight - 1 - j;
      stored = fromBottom;
    } else {
      stored = int64_t{ySrc} + j;
    }
    bool rowInside = stored >= 0 && stored < dib.Height();
    COLORREF* dst = m_surface->GetRow(static_cast<int>(dy)) + x0;
    for (int64_t dx = x0; dx < x1; ++dx) {
      int64_t sx = int64_t{xSrc} + (dx - xDest) * srcWidth / destWidth;
      bool inside = rowInside && sx >= 0 && sx < dib.Width();
      src[dx - x0] = inside ? dib.Pixel(static_cast<int>(stored), static_cast<int>(sx)) : CLR_INVALID;
    }
    for (int64_t k = 0; k < x1 - x0; ++k) {
      if (src[k] == CLR_INVALID) continue;  // outside the image: left as it is
      // Every pixel goes through the general ternary formula rather than RopRow's fast cases.
      dst[k] = RasterApplyRop3(rop, pattern, src[k], dst[k]);
    }
  }
  return srcHeight;
}

int CDC::SetDIBitsToDevice(int xDest, int yDest, int width, int height, int xSrc, int ySrc, int startScan,
                           int numScans, const void* bits, const BITMAPINFO32& info, UINT usage) {
  DibReader dib(info, static_cast<const BYTE*>(bits));
  if (usage != DIB_RGB_COLORS || !dib.Valid() || width <= 0 || height <= 0 || numScans <= 0 || startScan < 0)
    return 0;
  Clip c = EffectiveClip();
  int rows = 0;
  for (int k = 0; k < numScans; ++k) {
    // Stored row k is image row startScan + k, counted from the bottom for
    // bottom-up images and from the top otherwise.
    int64_t r = int64_t{startScan} + k;
    // Scan lines past the image end the loop; rows counts each line read, whether or not it lands
    // in the block or the clip.
    if (r >= dib.Height()) break;
    ++rows;
    if (r < ySrc || r >= int64_t{ySrc} + height) continue;
    int64_t dy = dib.BottomUp() ? int64_t{yDest} + (int64_t{ySrc} + height - 1 - r) : int64_t{yDest} + (r - ySrc);
    if (dy < c.top || dy >= c.bottom) continue;
    COLORREF* dst = m_surface->GetRow(static_cast<int>(dy));
    for (int i = 0; i < width; ++i) {
      int64_t sx = int64_t{xSrc} + i, dx = int64_t{xDest} + i;
      if (sx < 0 || sx >= dib.Width() || dx < c.left || dx >= c.right) continue;
      // bits begins at startScan, so stored row k is read rather than r; pixels are written
      // directly, with no raster operation.
      dst[dx] = dib.Pixel(k, static_cast<int>(sx));
    }
  }
  return rows;
}

// ---- Text --------------------------------------------------------------------------------------

COLORREF CDC::SetTextColor(COLORREF color) {
  COLORREF old = m_textColor;
  m_textColor = color & RASTER_COLOR_MASK;
  return old;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  COLORREF old = m_bkColor;
  m_bkColor = color & RASTER_COLOR_MASK;
  return old;
}

int CDC::SetBkMode(int mode) {
  int old = m_bkMode;
  // Unknown modes leave the mode unchanged; the old mode is returned either way.
  if (mode == TRANSPARENT || mode == OPAQUE) m_bkMode = mode;
  return old;
}

UINT CDC::SetTextAlign(UINT flags) {
  UINT old = m_textAlign;
  // Flags are kept as given; TextOut reads the horizontal, vertical and update-position bits.
  m_textAlign = flags;
  return old;
}

SIZE32 CDC::GetTextExtent(std::string_view text) const { return m_glyphs->MeasureText(text); }

BOOL CDC::GetTextMetrics(TEXTMETRIC32& m) const {
  m.tmHeight = m_glyphs->GetHeight();
  m.tmAscent = m_glyphs->GetAscent();
  m.tmDescent = m_glyphs->GetDescent();
  m.tmInternalLeading = m_glyphs->GetInternalLeading();
  m.tmAveCharWidth = m_glyphs->GetAverageWidth();
  m.tmMaxCharWidth = m_glyphs->GetMaxWidth();
  return TRUE;
}

BOOL CDC::TextOut(int x, int y, std::string_view text) {
  const CGlyphFont& font = *m_glyphs;
  bool updateCp = (m_textAlign & TA_UPDATECP) != 0;
  // With TA_UPDATECP, the current position replaces x and y. Left-aligned text then moves it
  // forward by the extent and right-aligned text moves it back; centred text leaves it.
  if (updateCp) {
    x = m_position.x;
    y = m_position.y;
  }
  SIZE32 extent = font.MeasureText(text);
  UINT horizontal = m_textAlign & TA_CENTER;  // bits 1 and 2
  UINT vertical = m_textAlign & TA_BASELINE;  // bits 3 and 4
  int64_t left = x;
  if (horizontal == TA_RIGHT)
    left = int64_t{x} - extent.cx;
  else if (horizontal == TA_CENTER)
    left = int64_t{x} - extent.cx / 2;
  int64_t top = y;
  // TA_BASELINE takes y as the baseline, so the top is the ascent above it; TA_BOTTOM takes y as
  // the cell's bottom.
  if (vertical == TA_BASELINE)
    top = int64_t{y} - font.GetAscent();
  else if (vertical == TA_BOTTOM)
    top = int64_t{y} - font.GetHeight();
  if (updateCp) {
    if (horizontal == TA_LEFT) m_position.x = ClampToInt(int64_t{x} + extent.cx);
    if (horizontal == TA_RIGHT) m_position.x = ClampToInt(int64_t{x} - extent.cx);
  }
  Clip c = EffectiveClip();
  if (c.left >= c.right || c.top >= c.bottom) return TRUE;
  // The opaque background fills the whole measured box before the glyphs, overwriting pixels and
  // ignoring the mix.
  if (m_bkMode == OPAQUE)
    FillSolidRect(RECT32{ClampToInt(left), ClampToInt(top), ClampToInt(left + extent.cx), ClampToInt(top + extent.cy)},
                  m_bkColor);
  int64_t baseline = top + font.GetAscent();
  int64_t penX = left;
  int tr = GetRValue(m_textColor), tg = GetGValue(m_textColor), tb = GetBValue(m_textColor);
  for (size_t pos = 0; pos < text.size();) {
    const tagRASTER_GLYPH* g = font.FindGlyph(RasterDecodeUtf8(text, pos));
    // A code point without a glyph draws nothing and does not advance the pen.
    if (g == nullptr) continue;
    const BYTE* mask = font.GetMask(*g);
    int64_t gx = penX + g->left, gy = baseline + g->top;
    // Glyph rows and columns are cut to the clip first, so every row fetched and column written
    // lies inside it.
    int64_t rowFrom = std::max<int64_t>(0, c.top - gy), rowTo = std::min<int64_t>(g->height, c.bottom - gy);
    int64_t colFrom = std::max<int64_t>(0, c.left - gx), colTo = std::min<int64_t>(g->width, c.right - gx);
    for (int64_t row = rowFrom; row < rowTo; ++row) {
      COLORREF* dst = m_surface->GetRow(static_cast<int>(gy + row));
      const BYTE* m = mask + row * g->width;
      for (int64_t col = colFrom; col < colTo; ++col) {
        unsigned a = m[col];
        // Mask values are coverage from 0 to 255: 0 is skipped, 255 sets the text colour, and
        // other values blend with rounding.
        if (a == 0) continue;
        COLORREF& p = dst[gx + col];
        if (a == 255) {
          p = m_textColor;
          continue;
        }
        // Example: a = 128 with text 255 over 0 gives (32640 + 127) / 255 = 128.
        auto blend = [a](int fg, int bg) { return (fg * static_cast<int>(a) + bg * (255 - static_cast<int>(a)) + 127) / 255; };
        p = RGB(blend(tr, GetRValue(p)), blend(tg, GetGValue(p)), blend(tb, GetBValue(p)));
      }
    }
    penX += g->advance;
  }
  return TRUE;
}
