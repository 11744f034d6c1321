#pragma once
// The pixel surface that every off-screen picture of the renderer lives in,
// and the device-independent bitmap blocks read back from it.
//
// A surface is a block of 32-bit pixels, top row first, each pixel the
// COLORREF of its colour (0x00BBGGRR: bytes R, G, B, 0 in memory), so that
// colours go in and out without conversion and a row can be handed to wx or
// GL as RGBX bytes. The unused top byte is always 0. A surface carries its
// own resolution (pixels per inch), which text sizes and printed layouts
// follow.
//
// A surface is plain data: one thread at a time may use it, and two
// threads may each use their own surfaces at once.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

// GetPixel's answer outside the surface or the clip.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
constexpr COLORREF RASTER_COLOR_MASK = 0x00FFFFFFu;

constexpr int RASTER_DEFAULT_DPI = 96;

class CRasterSurface {
 public:
  CRasterSurface() = default;
  // Black pixels; throws CMemoryException when they cannot be allocated.
  CRasterSurface(int width, int height, int dpiX = RASTER_DEFAULT_DPI, int dpiY = RASTER_DEFAULT_DPI);

  // (Re)allocates width x height black pixels. FALSE (surface unchanged)
  // for a negative size, a size beyond RASTER_MAX_PIXELS, or no memory.
  // A size of 0 in either direction gives an empty surface that draws
  // nothing.
  BOOL Create(int width, int height, int dpiX = RASTER_DEFAULT_DPI, int dpiY = RASTER_DEFAULT_DPI);
  void Destroy();

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  bool IsEmpty() const { return m_width <= 0 || m_height <= 0; }
  int GetDpiX() const { return m_dpiX; }
  int GetDpiY() const { return m_dpiY; }
  void SetDpi(int dpiX, int dpiY);

  // Row y, left pixel first; no bounds check (0 <= y < height).
  COLORREF* GetRow(int y) { return m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width); }
  const COLORREF* GetRow(int y) const {
    return m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width);
  }
  COLORREF* GetPixels() { return m_pixels.data(); }
  const COLORREF* GetPixels() const { return m_pixels.data(); }

  // CLR_INVALID outside the surface.
  COLORREF GetPixel(int x, int y) const;
  // Ignored outside the surface; the top byte is dropped.
  void SetPixel(int x, int y, COLORREF color);
  void Fill(COLORREF color);

  bool operator==(const CRasterSurface& other) const;

  // At most 2^28 pixels (1 GiB) in one surface.
  static constexpr int64_t RASTER_MAX_PIXELS = int64_t{1} << 28;

 private:
  std::vector<COLORREF> m_pixels;
  int m_width = 0;
  int m_height = 0;
  int m_dpiX = RASTER_DEFAULT_DPI;
  int m_dpiY = RASTER_DEFAULT_DPI;
};

// ---- Device-independent bitmaps ---------------------------------------------

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t DIB_RGB_COLORS = 0;
constexpr int BITMAPFILEHEADER_SIZE = 14;
constexpr int BITMAPINFOHEADER_SIZE = 40;

// The 40-byte bitmap info header, field for field. Written and read byte by
// byte in little-endian order (RasterWriteInfoHeader, RasterReadInfoHeader).
struct BITMAPINFOHEADER32 {
  uint32_t biSize = BITMAPINFOHEADER_SIZE;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // positive: bottom-up rows; negative: top-down
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 24;
  uint32_t biCompression = BI_RGB;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

// One colour-table entry in the file's blue-green-red order.
struct RGBQUAD32 {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};

// Header plus colour table (2^bits entries for 1, 4 and 8 bits; none for
// 16, 24 and 32 bits).
struct BITMAPINFO32 {
  BITMAPINFOHEADER32 bmiHeader;
  std::vector<RGBQUAD32> bmiColors;
};

// Bytes of one row: ((width x bits + 31) / 32) x 4.
uint32_t RasterDibRowBytes(int width, int bitsPerPixel);
// The bit depths a DIB may have here: 1, 4, 8, 16 (5-5-5), 24 and 32.
bool RasterIsDibDepth(int bitsPerPixel);
// Entries of the colour table for a depth (2^bits up to 8 bits, else 0).
int RasterDibColorCount(int bitsPerPixel);

// 256 entries standing for the system palette of an 8-bit display: the 20
// static colours at 0..9 and 246..255, a 6 x 6 x 6 colour cube from 10 on,
// grey steps after it.
const std::vector<RGBQUAD32>& RasterSystemPalette();

void RasterWriteInfoHeader(const BITMAPINFOHEADER32& header, BYTE out[BITMAPINFOHEADER_SIZE]);
BITMAPINFOHEADER32 RasterReadInfoHeader(const BYTE in[BITMAPINFOHEADER_SIZE]);

// The rows of the width x height block at the surface's top-left corner in
// the layout the header names (width, height with its sign, bit count;
// colour table for depths up to 8 bits, nearest entry by RGB distance).
// Pixels beyond the surface read as black. `bits` receives
// RasterDibRowBytes x |height| bytes. FALSE for an unsupported depth or
// compression.
BOOL RasterGetDIBits(const CRasterSurface& surface, const BITMAPINFO32& info, std::vector<BYTE>& bits);

// An in-memory BMP file of the width x height block at the surface's
// top-left corner: the 14-byte file header ("BM", total size, two zero
// reserved words, pixel offset), the 40-byte info header, the colour table
// when the depth has one, then the rows bottom-up, each padded to a
// multiple of 4 bytes, in the depth asked for (a caller that wants 16 and
// 32 taken as 24 maps them first). Returns the total size (0 for a depth that is not a DIB depth or a negative size); throws
// CMemoryException when the block cannot be allocated.
uint32_t RasterBuildBmpFile(const CRasterSurface& surface, int width, int height, int bitsPerPixel,
                            std::vector<BYTE>& block);

// ---- Files -------------------------------------------------------------------

// The whole surface as a 24-bit BMP or an 8-bit RGB PNG (libpng). FALSE with
// a reason in `error` when the file cannot be written; a half-written file
// is removed.
BOOL RasterWriteBmp(const CRasterSurface& surface, const std::string& path, std::string* error = nullptr);
BOOL RasterWritePng(const CRasterSurface& surface, const std::string& path, std::string* error = nullptr);
// A PNG file into a new surface (alpha dropped, 16-bit channels cut to 8,
// grey and palette expanded). FALSE with a reason in `error`.
BOOL RasterReadPng(const std::string& path, CRasterSurface& surface, std::string* error = nullptr);
