#pragma once
// Device contexts of the raster layer: 2D drawing on a CRasterSurface with
// the classic rules of the system's drawing calls, so that code written
// against memory device contexts, pens, brushes, raster mixes, block
// transfers and text draws the same pixels here.
//
// Pixel rules:
// - A line leaves out its end pixel; polylines and polygon outlines
//   therefore draw every corner once.
// - Rectangles and ellipses cover their bounding box without its right
//   column and bottom row: Rectangle(0, 0, 4, 3) covers x 0..3, y 0..2.
// - Polygons are filled by the even-odd rule at pixel centres; a pixel on
//   a left or top edge is inside, one on a right or bottom edge outside.
// - Pen strokes, brush fills and spans are combined with the destination
//   by the current raster mix (SetROP2), bit by bit; every pixel of one
//   call is mixed exactly once, so XOR, NOT and NOTXOR drawn twice restore
//   the picture. SetPixel, text, FillSolidRect and SetPixelRow copy.
// - Everything is clipped to the surface and the clip rectangle.
//
// A CDC is used by one thread at a time; each thread may have its own.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/Types.h"
#include "platform/raster/GlyphFont.h"
#include "platform/raster/Surface.h"

// ---- Raster mixes (SetROP2) -----------------------------------------------------

// The 16 mixes of pen P and destination D. Code - 1 is the truth table:
// result bit = ((code - 1) >> (2 x P + D)) & 1.
enum : int {
  R2_BLACK = 1,        // 0
  R2_NOTMERGEPEN = 2,  // ~(P | D)
  R2_MASKNOTPEN = 3,   // ~P & D
  R2_NOTCOPYPEN = 4,   // ~P
  R2_MASKPENNOT = 5,   // P & ~D
  R2_NOT = 6,          // ~D
  R2_XORPEN = 7,       // P ^ D
  R2_NOTMASKPEN = 8,   // ~(P & D)
  R2_MASKPEN = 9,      // P & D
  R2_NOTXORPEN = 10,   // ~(P ^ D)
  R2_NOP = 11,         // D
  R2_MERGENOTPEN = 12, // ~P | D
  R2_COPYPEN = 13,     // P
  R2_MERGEPENNOT = 14, // P | ~D
  R2_MERGEPEN = 15,    // P | D
  R2_WHITE = 16,       // 1
};

// One mix applied to one pixel (result masked to 24 bits). A code outside
// 1..16 acts as R2_COPYPEN.
COLORREF RasterApplyMix(int rop2, COLORREF pen, COLORREF destination);

// ---- Block-transfer operations (BitBlt, PatBlt, StretchDIBits) ----------------

// Ternary raster operations: bits 16..23 hold the truth table over pattern
// (brush) P, source S and destination D, index 4P + 2S + D. Every one of the
// 256 is supported; these are the named ones.
constexpr DWORD SRCCOPY = 0x00CC0020;      // S
constexpr DWORD SRCPAINT = 0x00EE0086;     // S | D
constexpr DWORD SRCAND = 0x008800C6;       // S & D
constexpr DWORD SRCINVERT = 0x00660046;    // S ^ D
constexpr DWORD SRCERASE = 0x00440328;     // S & ~D
constexpr DWORD NOTSRCCOPY = 0x00330008;   // ~S
constexpr DWORD NOTSRCERASE = 0x001100A6;  // ~(S | D)
constexpr DWORD MERGECOPY = 0x00C000CA;    // P & S
constexpr DWORD MERGEPAINT = 0x00BB0226;   // ~S | D
constexpr DWORD PATCOPY = 0x00F00021;      // P
constexpr DWORD PATPAINT = 0x00FB0A09;     // P | ~S | D
constexpr DWORD PATINVERT = 0x005A0049;    // P ^ D
constexpr DWORD DSTINVERT = 0x00550009;    // ~D
constexpr DWORD BLACKNESS = 0x00000042;    // 0
constexpr DWORD WHITENESS = 0x00FF0062;    // 1

// One ternary operation applied to one pixel (result masked to 24 bits).
COLORREF RasterApplyRop3(DWORD rop, COLORREF pattern, COLORREF source, COLORREF destination);

constexpr int GDI_ERROR = -1;

// ---- Pens and brushes ---------------------------------------------------------

enum : int {
  PS_SOLID = 0,
  PS_NULL = 5,
  PS_INSIDEFRAME = 6,  // wide pens stay inside a rectangle's or ellipse's box
};

// A pen is a value: selecting one copies it into the device context.
// Width 0 and 1 draw one pixel wide. Any style other than PS_NULL and
// PS_INSIDEFRAME draws as PS_SOLID.
class CPen {
 public:
  CPen() = default;  // black, solid, 1 pixel
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color);
  static CPen Null() { return CPen(PS_NULL, 1, 0); }

  int GetStyle() const { return m_style; }
  int GetWidth() const { return m_width; }
  COLORREF GetColor() const { return m_color; }
  bool IsNull() const { return m_style == PS_NULL; }
  bool operator==(const CPen&) const = default;

 private:
  int m_style = PS_SOLID;
  int m_width = 1;
  COLORREF m_color = 0;
};

enum : int {
  BS_SOLID = 0,
  BS_HOLLOW = 1,  // also BS_NULL: shapes are outlined only
};

class CBrush {
 public:
  CBrush() = default;  // white, solid (the default brush of a device context)
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color);
  static CBrush Hollow();

  int GetStyle() const { return m_style; }
  COLORREF GetColor() const { return m_color; }
  bool IsHollow() const { return m_style == BS_HOLLOW; }
  bool operator==(const CBrush&) const = default;

 private:
  int m_style = BS_SOLID;
  COLORREF m_color = 0xFFFFFF;
};

// ---- Bitmaps ------------------------------------------------------------------

class CDC;

// A bitmap owns a surface. A DIB section also remembers the bitmap info it
// was made with, which is the layout its bits are read back in.
class CBitmap {
 public:
  CBitmap() = default;
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  // A surface of the size with the reference's resolution (96 dpi without
  // one). FALSE for a negative or too large size, or no memory.
  BOOL CreateCompatibleBitmap(const CDC* reference, int width, int height);
  // A DIB section: the header's width and |height| (1, 4, 8, 16, 24 or 32
  // bits, BI_RGB); the colour table is kept for read-back. FALSE otherwise.
  BOOL CreateDIBSection(const CDC* reference, const BITMAPINFO32& info);
  BOOL DeleteObject();

  bool IsValid() const { return m_surface != nullptr; }
  bool IsDibSection() const { return m_dib != nullptr; }
  CRasterSurface* GetSurface() const { return m_surface.get(); }
  const BITMAPINFO32* GetDibInfo() const { return m_dib.get(); }
  SIZE32 GetSize() const;

 private:
  std::unique_ptr<CRasterSurface> m_surface;
  std::unique_ptr<BITMAPINFO32> m_dib;
};

// ---- Fonts --------------------------------------------------------------------

constexpr int LF_FACESIZE = 32;
constexpr int32_t FW_DONTCARE = 0;
constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_BOLD = 700;

// A font request in its classic layout. lfHeight: < 0 the character (em)
// height in pixels, > 0 the cell height, 0 the default (the built-in font's
// 11-pixel characters in a 13-pixel cell).
struct LOGFONT32 {
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = FW_DONTCARE;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  char lfFaceName[LF_FACESIZE] = {};
};

// A font object: the request it was made for and its immutable glyphs.
class CFont {
 public:
  CFont() = default;
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // Heights in pixels as LOGFONT32 says; glyphs from the installed font
  // source or the built-in font (RasterMakeGlyphFont).
  BOOL CreateFontIndirect(const LOGFONT32& request);
  // lfHeight in tenths of a point, turned into pixels with the reference's
  // vertical resolution (96 dpi without one): a character height of
  // MulDiv(tenths, dpi, 720).
  BOOL CreatePointFontIndirect(const LOGFONT32& request, const CDC* reference = nullptr);
  BOOL CreatePointFont(int tenthsOfPoint, const char* faceName, const CDC* reference = nullptr);
  // Glyphs made elsewhere (the editor's toolkit fonts, tests).
  BOOL CreateFromGlyphs(std::shared_ptr<const CGlyphFont> glyphs, const LOGFONT32* request = nullptr);
  BOOL DeleteObject();

  bool IsValid() const { return m_glyphs != nullptr; }
  const LOGFONT32& GetLogFont() const { return m_request; }
  const std::shared_ptr<const CGlyphFont>& GetGlyphs() const { return m_glyphs; }

 private:
  LOGFONT32 m_request;
  std::shared_ptr<const CGlyphFont> m_glyphs;
};

// ---- Text ---------------------------------------------------------------------

enum : UINT {
  TA_NOUPDATECP = 0,
  TA_UPDATECP = 1,  // draw at the current position and move it past the text
  TA_LEFT = 0,
  TA_RIGHT = 2,
  TA_CENTER = 6,
  TA_TOP = 0,
  TA_BOTTOM = 8,
  TA_BASELINE = 24,
};

enum : int {
  TRANSPARENT = 1,
  OPAQUE = 2,  // the text's cell box is filled with the background colour first
};

struct TEXTMETRIC32 {
  int32_t tmHeight = 0;
  int32_t tmAscent = 0;
  int32_t tmDescent = 0;
  int32_t tmInternalLeading = 0;
  int32_t tmAveCharWidth = 0;
  int32_t tmMaxCharWidth = 0;
};

// ---- Device capabilities --------------------------------------------------------

enum : int {
  HORZRES = 8,
  VERTRES = 10,
  BITSPIXEL = 12,
  PLANES = 14,
  LOGPIXELSX = 88,
  LOGPIXELSY = 90,
};

// ---- Device context ---------------------------------------------------------------

class CDC {
 public:
  // A device context without a surface: it draws nothing and stands for a
  // device by its capabilities (SetDeviceCaps).
  CDC();
  // Draws on a surface it does not own (a window's picture, a printed page).
  explicit CDC(CRasterSurface* surface);
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // A memory device context like the reference (its resolution and depth;
  // 96 dpi and 32 bits without one), with no bitmap selected and every
  // attribute at its default. FALSE when this one is already created.
  BOOL CreateCompatibleDC(const CDC* reference);
  // Back to a device context without a surface, attributes at default.
  BOOL DeleteDC();
  bool IsMemoryDC() const { return m_memory; }

  // Draws on this surface from now on (not owned; nullptr: none).
  void AttachSurface(CRasterSurface* surface);
  // The surface drawn on: the selected bitmap's, else the attached one.
  CRasterSurface* GetSurface() const { return m_surface; }

  // Capabilities of a device context without a surface; one with a
  // surface reports the surface's size and resolution.
  void SetDeviceCaps(int width, int height, int dpiX, int dpiY, int bitsPerPixel = 32);
  // HORZRES, VERTRES, BITSPIXEL (32; or as set), PLANES (1), LOGPIXELSX,
  // LOGPIXELSY; 0 for any other index.
  int GetDeviceCaps(int index) const;

  // A device context for a printed page (pages are rendered and copied
  // straight to the target, with no front surface in between).
  BOOL IsPrinting() const { return m_printing; }
  void SetPrinting(BOOL printing) { m_printing = printing; }

  // ---- Selection; each returns what was selected before ----
  CBitmap* SelectObject(CBitmap* bitmap);  // memory device contexts only; nullptr: none
  CPen SelectObject(const CPen& pen);
  CBrush SelectObject(const CBrush& brush);
  // nullptr selects the default font (the built-in one). The device context
  // keeps the glyphs alive even when the font object is deleted first.
  const CFont* SelectObject(const CFont* font);
  const CPen& GetCurrentPen() const { return m_pen; }
  const CBrush& GetCurrentBrush() const { return m_brush; }
  const CFont* GetCurrentFont() const { return m_font; }
  const CGlyphFont& GetGlyphFont() const { return *m_glyphs; }

  // ---- Mix and clip ----
  int SetROP2(int rop2);  // returns the previous mix; codes outside 1..16 act as R2_COPYPEN
  int GetROP2() const { return m_rop2; }
  // Clip rectangles exclude their right and bottom edge. IntersectClipRect
  // narrows the clip; SetClipRect (nullptr: none) replaces it.
  void IntersectClipRect(int left, int top, int right, int bottom);
  void IntersectClipRect(const RECT32& rect) { IntersectClipRect(rect.left, rect.top, rect.right, rect.bottom); }
  void SetClipRect(const RECT32* rect);
  void SelectClipRgn(std::nullptr_t) { SetClipRect(nullptr); }
  // The area drawing reaches (clip within the surface), right and bottom
  // excluded; FALSE when it is empty.
  BOOL GetClipBox(RECT32& box) const;

  // ---- Pixels and spans ----
  // Copies the colour (no mix); returns it, or CLR_INVALID outside.
  COLORREF SetPixel(int x, int y, COLORREF color);
  BOOL SetPixelV(int x, int y, COLORREF color) { return SetPixel(x, y, color) != CLR_INVALID; }
  // CLR_INVALID outside the surface or the clip.
  COLORREF GetPixel(int x, int y) const;
  // Pixels x0 <= x < x1 of row y with the colour through the current mix.
  void FillSpan(int y, int x0, int x1, COLORREF color);
  // Copies n colours to row y from x on (clipped; no mix).
  void SetPixelRow(int y, int x, const COLORREF* colors, int n);
  // Reads n pixels of row y from x on; CLR_INVALID where outside.
  void GetPixelRow(int y, int x, COLORREF* colors, int n) const;
  // Fills the rectangle (right and bottom excluded) with the colour (no mix).
  void FillSolidRect(const RECT32& rect, COLORREF color);
  void FillSolidRect(int x, int y, int width, int height, COLORREF color);

  // ---- Lines and shapes (current pen, brush and mix) ----
  POINT32 MoveTo(int x, int y);  // returns the previous position
  POINT32 MoveTo(const POINT32& p) { return MoveTo(p.x, p.y); }
  // From the current position to the point, leaving the point out (wide
  // pens cover it); the point becomes the current position.
  BOOL LineTo(int x, int y);
  BOOL LineTo(const POINT32& p) { return LineTo(p.x, p.y); }
  POINT32 GetCurrentPosition() const { return m_position; }
  // Segments between consecutive points; the current position is untouched.
  BOOL Polyline(const POINT32* points, int count);
  BOOL Rectangle(int left, int top, int right, int bottom);
  BOOL Rectangle(const RECT32& rect) { return Rectangle(rect.left, rect.top, rect.right, rect.bottom); }
  BOOL Ellipse(int left, int top, int right, int bottom);
  BOOL Ellipse(const RECT32& rect) { return Ellipse(rect.left, rect.top, rect.right, rect.bottom); }
  // Filled by the even-odd rule with the brush, outlined with the pen
  // (closing edge included). FALSE for fewer than two points.
  BOOL Polygon(const POINT32* points, int count);

  // ---- Block transfers ----
  // w x h pixels from (xSrc, ySrc) of the source to (x, y) of this one,
  // through the ternary operation (the pattern is the current brush's
  // colour, 0 for a hollow brush). The source may be this device context
  // (overlap handled) and may be nullptr for operations without S.
  BOOL BitBlt(int x, int y, int width, int height, const CDC* source, int xSrc, int ySrc, DWORD rop);
  BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
  // DIB rows (layout of info: bit count, width, height and its sign) to the
  // device. StretchDIBits scales the source block to the destination block
  // by nearest pixel (sizes must be positive: nothing is drawn otherwise);
  // it returns the number of source rows, GDI_ERROR for a layout it cannot
  // read.
  int StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, const void* bits, const BITMAPINFO32& info, UINT usage, DWORD rop);
  // Rows startScan .. startScan + numScans - 1 of the DIB (counted from its
  // bottom row for a bottom-up DIB) at their place in the w x h block whose
  // lower left source corner is (xSrc, ySrc); copies. Returns the rows set,
  // 0 on failure.
  int SetDIBitsToDevice(int xDest, int yDest, int width, int height, int xSrc, int ySrc, int startScan,
                        int numScans, const void* bits, const BITMAPINFO32& info, UINT usage);

  // ---- Text ----
  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return m_textColor; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return m_bkColor; }
  int SetBkMode(int mode);  // TRANSPARENT or OPAQUE; returns the previous mode
  int GetBkMode() const { return m_bkMode; }
  UINT SetTextAlign(UINT flags);  // returns the previous flags
  UINT GetTextAlign() const { return m_textAlign; }
  // UTF-8 text at the point, placed by the alignment flags: the point is
  // the left, centre or right of the text, and its top, baseline or bottom.
  BOOL TextOut(int x, int y, std::string_view text);
  SIZE32 GetTextExtent(std::string_view text) const;
  BOOL GetTextMetrics(TEXTMETRIC32& metrics) const;

 private:
  struct Clip {
    int left, top, right, bottom;  // right and bottom excluded; empty when left >= right or top >= bottom
  };
  Clip EffectiveClip() const;
  void ResetAttributes();
  void UpdateSurface();

  CRasterSurface* m_attached = nullptr;
  CRasterSurface* m_surface = nullptr;
  CBitmap* m_bitmap = nullptr;
  bool m_memory = false;
  BOOL m_printing = FALSE;
  int m_capsWidth = 0, m_capsHeight = 0;
  int m_capsDpiX = RASTER_DEFAULT_DPI, m_capsDpiY = RASTER_DEFAULT_DPI;
  int m_capsBits = 32;

  CPen m_pen;
  CBrush m_brush;
  const CFont* m_font = nullptr;
  std::shared_ptr<const CGlyphFont> m_glyphs;
  int m_rop2 = R2_COPYPEN;
  bool m_hasClip = false;
  Clip m_clip{0, 0, 0, 0};
  POINT32 m_position;
  COLORREF m_textColor = 0;
  COLORREF m_bkColor = 0xFFFFFF;
  int m_bkMode = OPAQUE;
  UINT m_textAlign = TA_LEFT | TA_TOP;
};
