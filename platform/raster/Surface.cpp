/*
 * Holds a picture as a vector of COLORREF pixels and converts it to and from external formats.
 * Pixel access checks coordinates, and every stored colour is masked with RASTER_COLOR_MASK.
 * RasterGetDIBits packs surface rows into device-independent bitmap rows of 1 to 32 bits, mapping
 * indexed depths through NearestEntry. RasterBuildBmpFile wraps those rows in a file header, an
 * info header and a colour table, and RasterWriteBmp writes that block to disk. PNG writing and
 * reading go through libpng in helpers with no destructor-owning locals because of its longjmp
 * error handling, and a failed write removes the partial file.
 */
#include "platform/raster/Surface.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/Exceptions.h"

// ---- Surface -------------------------------------------------------------------

CRasterSurface::CRasterSurface(int width, int height, int dpiX, int dpiY) {
  // A failed Create, from a bad size or a failed allocation, becomes CMemoryException, since a
  // constructor cannot return FALSE.
  if (!Create(width, height, dpiX, dpiY)) throw CMemoryException();
}

BOOL CRasterSurface::Create(int width, int height, int dpiX, int dpiY) {
  if (width < 0 || height < 0) return FALSE;
  // The product is computed in 64 bits, so width times height cannot overflow int before the limit
  // check. Every failure returns before any member changes.
  int64_t count = int64_t{width} * height;
  if (count > RASTER_MAX_PIXELS) return FALSE;
  try {
    // The pixels are allocated in a temporary and swapped in, so a bad_alloc leaves the surface as
    // it was.
    std::vector<COLORREF> pixels(static_cast<size_t>(count), 0u);
    m_pixels.swap(pixels);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  m_width = width;
  m_height = height;
  SetDpi(dpiX, dpiY);
  return TRUE;
}

void CRasterSurface::Destroy() {
  // Swapping with an empty vector also releases the capacity, which clear would keep.
  std::vector<COLORREF>().swap(m_pixels);
  m_width = m_height = 0;
}

void CRasterSurface::SetDpi(int dpiX, int dpiY) {
  // A DPI of zero or less falls back to RASTER_DEFAULT_DPI.
  m_dpiX = dpiX > 0 ? dpiX : RASTER_DEFAULT_DPI;
  m_dpiY = dpiY > 0 ? dpiY : RASTER_DEFAULT_DPI;
}

COLORREF CRasterSurface::GetPixel(int x, int y) const {
  // Reads outside the surface give CLR_INVALID instead of touching memory, and SetPixel ignores
  // writes there.
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
  return GetRow(y)[x];
}

void CRasterSurface::SetPixel(int x, int y, COLORREF color) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  GetRow(y)[x] = color & RASTER_COLOR_MASK;
}

void CRasterSurface::Fill(COLORREF color) { std::fill(m_pixels.begin(), m_pixels.end(), color & RASTER_COLOR_MASK); }

bool CRasterSurface::operator==(const CRasterSurface& other) const {
  // DPI is not compared, so surfaces with equal size and pixels are equal whatever their
  // resolution.
  return m_width == other.m_width && m_height == other.m_height && m_pixels == other.m_pixels;
}

// ---- DIB layouts ---------------------------------------------------------------

uint32_t RasterDibRowBytes(int width, int bitsPerPixel) {
  // Rows are padded to a multiple of 4 bytes: width 5 at 24 bits is 120 bits, and (120+31)/32*4 =
  // 16 bytes. Inputs of zero or less give 0.
  if (width <= 0 || bitsPerPixel <= 0) return 0;
  return static_cast<uint32_t>((int64_t{width} * bitsPerPixel + 31) / 32 * 4);
}

bool RasterIsDibDepth(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Only indexed depths have a colour table: 1 bit gives 2 entries, 4 gives 16 and 8 gives 256.
// Direct depths give 0.
int RasterDibColorCount(int bits) { return bits >= 1 && bits <= 8 ? 1 << bits : 0; }

const std::vector<RGBQUAD32>& RasterSystemPalette() {
  // Built once on first use: the 10 low static colours, the 216-colour cube in steps of 51, a grey
  // ramp, then the 10 high colours, 256 entries in all.
  static const std::vector<RGBQUAD32> palette = [] {
    auto q = [](int r, int g, int b) {
      // Entries are ordered blue, green, red, reserved, as in a DIB colour table.
      return RGBQUAD32{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0};
    };
    std::vector<RGBQUAD32> p;
    p.reserve(256);
    // The ten static colours at each end of an 8-bit palette.
    const int low[10][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                            {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
    const int high[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
                             {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
    for (auto& c : low) p.push_back(q(c[0], c[1], c[2]));
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) p.push_back(q(r * 51, g * 51, b * 51));
    // The greys fill entries 226 up to 246: i runs from 1 to 20, giving levels 12 to 240.
    for (int i = 1; p.size() < 246; ++i) p.push_back(q(i * 12, i * 12, i * 12));
    for (auto& c : high) p.push_back(q(c[0], c[1], c[2]));
    return p;
  }();
  return palette;
}

namespace {

// These helpers use little-endian byte order, as the DIB and BMP headers do, whatever the host's
// order.
void Put16(BYTE* p, uint16_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void Put32(BYTE* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
uint16_t Get16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Nearest colour-table entry by squared RGB distance; the first of equals.
class NearestEntry {
 public:
  // The matcher keeps a reference, so the table must outlive it; RasterGetDIBits keeps its own
  // copy alive for the whole call.
  explicit NearestEntry(const std::vector<RGBQUAD32>& table) : m_table(table) {}
  int operator()(COLORREF c) {
    // A one-entry cache lets runs of one colour skip the linear search.
    if (c == m_lastColor) return m_lastIndex;
    int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    int best = 0;
    // The start value is above any real distance, whose largest is 3*255*255 = 195075. The strict
    // < keeps the first of equal entries.
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < m_table.size(); ++i) {
      int dr = r - m_table[i].rgbRed, dg = g - m_table[i].rgbGreen, db = b - m_table[i].rgbBlue;
      int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(i);
      }
    }
    m_lastColor = c;
    m_lastIndex = best;
    return best;
  }

 private:
  const std::vector<RGBQUAD32>& m_table;
  COLORREF m_lastColor = CLR_INVALID;
  int m_lastIndex = 0;
};

// One row of colours into the DIB layout.
void PackRow(const COLORREF* colors, int width, int bits, NearestEntry* nearest, BYTE* out) {
  // For 1, 4 and 8 bits, indices are ORed into out, so the row must start zeroed; RasterGetDIBits
  // fills the buffer with zeros first. nearest is only used at those depths.
  switch (bits) {
    case 32:
      for (int x = 0; x < width; ++x) {
        COLORREF c = colors[x];
        out[4 * x] = static_cast<BYTE>(GetBValue(c));
        out[4 * x + 1] = static_cast<BYTE>(GetGValue(c));
        out[4 * x + 2] = static_cast<BYTE>(GetRValue(c));
        // The fourth byte of a 32-bit BI_RGB pixel is unused and is written as 0.
        out[4 * x + 3] = 0;
      }
      break;
    case 24:
      for (int x = 0; x < width; ++x) {
        COLORREF c = colors[x];
        out[3 * x] = static_cast<BYTE>(GetBValue(c));
        out[3 * x + 1] = static_cast<BYTE>(GetGValue(c));
        out[3 * x + 2] = static_cast<BYTE>(GetRValue(c));
      }
      break;
    case 16:
      for (int x = 0; x < width; ++x) {
        COLORREF c = colors[x];
        // The layout is 5-5-5: red in bits 10..14, green in 5..9 and blue in 0..4, each losing its
        // low three bits, with the top bit 0. For example, RGB(255,128,8) gives 31<<10 | 16<<5 | 1
        // = 0x7E01.
        uint16_t v = static_cast<uint16_t>(((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3));
        Put16(out + 2 * x, v);
      }
      break;
    default: {  // 1, 4, 8: indices, leftmost pixel in the high bits
      int perByte = 8 / bits;
      for (int x = 0; x < width; ++x) {
        int index = (*nearest)(colors[x]);
        // At 4 bits, x=0 shifts by 4 and x=1 by 0, so the left pixel takes the high nibble. At 1
        // bit, x=0 takes bit 7.
        int shift = (perByte - 1 - x % perByte) * bits;
        out[x / perByte] = static_cast<BYTE>(out[x / perByte] | (index << shift));
      }
      break;
    }
  }
}

}  // namespace

// Field offsets follow the 40-byte info header, and signed fields are written as their
// two's-complement bit patterns.
void RasterWriteInfoHeader(const BITMAPINFOHEADER32& h, BYTE out[BITMAPINFOHEADER_SIZE]) {
  Put32(out, h.biSize);
  Put32(out + 4, static_cast<uint32_t>(h.biWidth));
  Put32(out + 8, static_cast<uint32_t>(h.biHeight));
  Put16(out + 12, h.biPlanes);
  Put16(out + 14, h.biBitCount);
  Put32(out + 16, h.biCompression);
  Put32(out + 20, h.biSizeImage);
  Put32(out + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
  Put32(out + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
  Put32(out + 32, h.biClrUsed);
  Put32(out + 36, h.biClrImportant);
}

BITMAPINFOHEADER32 RasterReadInfoHeader(const BYTE in[BITMAPINFOHEADER_SIZE]) {
  BITMAPINFOHEADER32 h;
  h.biSize = Get32(in);
  h.biWidth = static_cast<int32_t>(Get32(in + 4));
  h.biHeight = static_cast<int32_t>(Get32(in + 8));
  h.biPlanes = Get16(in + 12);
  h.biBitCount = Get16(in + 14);
  h.biCompression = Get32(in + 16);
  h.biSizeImage = Get32(in + 20);
  h.biXPelsPerMeter = static_cast<int32_t>(Get32(in + 24));
  h.biYPelsPerMeter = static_cast<int32_t>(Get32(in + 28));
  h.biClrUsed = Get32(in + 32);
  h.biClrImportant = Get32(in + 36);
  return h;
}

BOOL RasterGetDIBits(const CRasterSurface& surface, const BITMAPINFO32& info, std::vector<BYTE>& bits) {
  const BITMAPINFOHEADER32& h = info.bmiHeader;
  // Only uncompressed BI_RGB output at a DIB depth with a non-negative width is produced.
  // INT32_MIN is refused because its negation overflows.
  if (h.biCompression != BI_RGB || !RasterIsDibDepth(h.biBitCount) || h.biWidth < 0) return FALSE;
  if (h.biHeight == INT32_MIN) return FALSE;
  int width = h.biWidth;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // A positive height means bottom-up rows and a negative one top-down rows, as DIBs define.
  bool bottomUp = h.biHeight > 0;
  int depth = h.biBitCount;
  // This copy of the colour table stays alive for the reference NearestEntry keeps.
  std::vector<RGBQUAD32> table = info.bmiColors;
  if (RasterDibColorCount(depth) > 0 && table.empty()) return FALSE;
  uint32_t rowBytes = RasterDibRowBytes(width, depth);
  uint64_t total = uint64_t{rowBytes} * static_cast<uint64_t>(height);
  // Images over 2^32 bytes are refused before anything is allocated.
  if (total > (uint64_t{1} << 32)) return FALSE;
  try {
    bits.assign(static_cast<size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  // A zero-sized request succeeds with an empty buffer; zero height with a positive width also
  // gives total 0.
  if (width == 0 || height == 0) return TRUE;

  NearestEntry nearest(table);
  std::vector<COLORREF> row(static_cast<size_t>(width), 0u);
  // The requested size may differ from the surface's. Columns and rows past the surface are packed
  // as colour 0, and surface pixels past the request are dropped.
  int copyWidth = std::min(width, surface.GetWidth());
  for (int y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0u);
    if (y < surface.GetHeight() && copyWidth > 0) std::copy_n(surface.GetRow(y), copyWidth, row.begin());
    // Surface row y counts from the top, so in bottom-up output it lands in file row height-1-y.
    int fileRow = bottomUp ? height - 1 - y : y;
    PackRow(row.data(), width, depth, &nearest, bits.data() + static_cast<size_t>(fileRow) * rowBytes);
  }
  return TRUE;
}

uint32_t RasterBuildBmpFile(const CRasterSurface& surface, int width, int height, int bits, std::vector<BYTE>& block) {
  // Returns the block size, or 0 for an invalid depth or size or when packing fails. A file too
  // large for its size field, or a failed allocation, throws CMemoryException instead.
  if (!RasterIsDibDepth(bits) || width < 0 || height < 0) return 0;
  BITMAPINFO32 info;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biBitCount = static_cast<uint16_t>(bits);
  int colors = RasterDibColorCount(bits);
  // 1-bit files get black and white. 4-bit files take the first 8 and the last 8 system entries,
  // drawn from the static colours at each end. 8-bit files take the whole system palette.
  if (colors == 2) {
    info.bmiColors = {RGBQUAD32{0, 0, 0, 0}, RGBQUAD32{255, 255, 255, 0}};
  } else if (colors == 16) {
    const auto& system = RasterSystemPalette();
    info.bmiColors.assign(system.begin(), system.begin() + 8);
    info.bmiColors.insert(info.bmiColors.end(), system.end() - 8, system.end());
  } else if (colors == 256) {
    info.bmiColors = RasterSystemPalette();
  }
  uint32_t rowBytes = RasterDibRowBytes(width, bits);
  uint64_t image = uint64_t{rowBytes} * static_cast<uint64_t>(height);
  // Pixel data starts after the file header, the info header and 4 bytes per colour entry; 256
  // entries add 1024 bytes.
  uint64_t offset = BITMAPFILEHEADER_SIZE + BITMAPINFOHEADER_SIZE + 4 * info.bmiColors.size();
  // The BMP file-size field is 32 bits, so a larger file cannot be described.
  if (offset + image > UINT32_MAX) throw CMemoryException();
  info.bmiHeader.biSizeImage = static_cast<uint32_t>(image);

  std::vector<BYTE> rows;
  try {
    if (!RasterGetDIBits(surface, info, rows)) return 0;
    block.assign(static_cast<size_t>(offset + image), 0);
  } catch (const std::bad_alloc&) {
    throw CMemoryException();
  }
  BYTE* p = block.data();
  p[0] = 'B';
  p[1] = 'M';
  // The file header holds 'BM', the total size, two reserved zero words and the offset of the
  // pixel data.
  Put32(p + 2, static_cast<uint32_t>(offset + image));
  Put16(p + 6, 0);
  Put16(p + 8, 0);
  Put32(p + 10, static_cast<uint32_t>(offset));
  RasterWriteInfoHeader(info.bmiHeader, p + BITMAPFILEHEADER_SIZE);
  BYTE* table = p + BITMAPFILEHEADER_SIZE + BITMAPINFOHEADER_SIZE;
  for (size_t i = 0; i < info.bmiColors.size(); ++i) {
    table[4 * i] = info.bmiColors[i].rgbBlue;
    table[4 * i + 1] = info.bmiColors[i].rgbGreen;
    table[4 * i + 2] = info.bmiColors[i].rgbRed;
    table[4 * i + 3] = info.bmiColors[i].rgbReserved;
  }
  // rows is empty for a zero-sized picture, when there is nothing to copy.
  if (!rows.empty()) std::memcpy(p + offset, rows.data(), rows.size());
  return static_cast<uint32_t>(offset + image);
}

// ---- Files -----------------------------------------------------------------------

namespace {

// Callers may pass a null error to ignore messages.
void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// Used as the unique_ptr deleter, so every return path of RasterReadPng closes the file.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

}  // namespace

BOOL RasterWriteBmp(const CRasterSurface& surface, const std::string& path, std::string* error) {
  std::vector<BYTE> block;
  uint32_t size = 0;
  try {
    // Always written at 24 bits and at the surface's own size, so no colour table is needed.
    size = RasterBuildBmpFile(surface, surface.GetWidth(), surface.GetHeight(), 24, block);
  } catch (const CMemoryException&) {
    SetError(error, "out of memory");
    return FALSE;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    SetError(error, path + ": " + std::strerror(errno));
    return FALSE;
  }
  bool ok = std::fwrite(block.data(), 1, size, f) == size;
  // fclose runs even after a short write, and its failure also counts, since buffered data can
  // fail to reach the disk at close. A failed file is removed so no truncated BMP is left.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    SetError(error, path + ": cannot write");
    std::remove(path.c_str());
    return FALSE;
  }
  return TRUE;
}

namespace {

// libpng reports errors through longjmp; everything with a destructor lives
// outside the functions that call it.
bool WritePngRows(FILE* f, int width, int height, BYTE** rows, std::string* error) {
  // libpng's default error handling longjmps back to the setjmp below; png and info are freed on
  // each exit.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // setjmp returns nonzero when libpng reports an error later in this function.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    SetError(error, "cannot write PNG");
    return false;
  }
  png_init_io(png, f);
  // The format is 8-bit RGB with no alpha, matching the three bytes per pixel that RasterWritePng
  // prepares.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool ReadPngRows(FILE* f, std::vector<BYTE>& pixels, png_uint_32& width, png_uint_32& height, std::string* error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // The row-pointer vector is held through a raw pointer so that a longjmp does not skip a
  // destructor; each exit deletes it.
  std::vector<BYTE*>* rowPointers = new std::vector<BYTE*>();
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    delete rowPointers;
    SetError(error, "not a readable PNG file");
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  // The size is checked in 64 bits before anything is allocated, so a header claiming huge
  // dimensions fails early.
  if (uint64_t{width} * height > static_cast<uint64_t>(CRasterSurface::RASTER_MAX_PIXELS)) {
    png_destroy_read_struct(&png, &info, nullptr);
    delete rowPointers;
    SetError(error, "PNG image too large");
    return false;
  }
  // These transforms turn every PNG into 8-bit RGB: palette and low-depth grey are expanded,
  // 16-bit samples reduced, alpha dropped and grey copied to three channels, while png_read_image
  // handles interlacing.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  // Updating the info applies the transforms, so each row below is width*3 bytes.
  png_read_update_info(png, info);
  pixels.assign(static_cast<size_t>(width) * height * 3, 0);
  rowPointers->resize(height);
  for (png_uint_32 y = 0; y < height; ++y) (*rowPointers)[y] = pixels.data() + static_cast<size_t>(y) * width * 3;
  png_read_image(png, rowPointers->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  delete rowPointers;
  return true;
}

}  // namespace

BOOL RasterWritePng(const CRasterSurface& surface, const std::string& path, std::string* error) {
  // An empty surface is refused, since PNG has no zero-sized images.
  if (surface.IsEmpty()) {
    SetError(error, "empty picture");
    return FALSE;
  }
  int width = surface.GetWidth(), height = surface.GetHeight();
  std::vector<BYTE> rgb;
  std::vector<BYTE*> rows;
  try {
    // The RGB bytes are built before the file is opened, so an allocation failure leaves no file
    // behind.
    rgb.resize(static_cast<size_t>(width) * height * 3);
    rows.resize(static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    SetError(error, "out of memory");
    return FALSE;
  }
  for (int y = 0; y < height; ++y) {
    const COLORREF* src = surface.GetRow(y);
    BYTE* dst = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      dst[3 * x] = static_cast<BYTE>(GetRValue(src[x]));
      dst[3 * x + 1] = static_cast<BYTE>(GetGValue(src[x]));
      dst[3 * x + 2] = static_cast<BYTE>(GetBValue(src[x]));
    }
    rows[y] = dst;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    SetError(error, path + ": " + std::strerror(errno));
    return FALSE;
  }
  bool ok = WritePngRows(f, width, height, rows.data(), error);
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    // A message set by libpng is kept; otherwise a generic one is given.
    if (error != nullptr && error->empty()) *error = path + ": cannot write";
    std::remove(path.c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL RasterReadPng(const std::string& path, CRasterSurface& surface, std::string* error) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    SetError(error, path + ": " + std::strerror(errno));
    return FALSE;
  }
  BYTE signature[8] = {};
  // The 8-byte signature is checked first, so a file that is not a PNG is told apart from a
  // damaged PNG. The file is then rewound so libpng reads it from the start.
  if (std::fread(signature, 1, 8, f.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    SetError(error, path + ": not a PNG file");
    return FALSE;
  }
  std::rewind(f.get());
  std::vector<BYTE> rgb;
  png_uint_32 width = 0, height = 0;
  if (!ReadPngRows(f.get(), rgb, width, height, error)) return FALSE;
  // The image is decoded into a separate surface and moved in only on success, so a failed read
  // leaves the caller's surface unchanged. The caller's DPI is carried over because no resolution
  // is read from the file.
  CRasterSurface result;
  if (!result.Create(static_cast<int>(width), static_cast<int>(height))) {
    SetError(error, "out of memory");
    return FALSE;
  }
  for (png_uint_32 y = 0; y < height; ++y) {
    COLORREF* dst = result.GetRow(static_cast<int>(y));
    const BYTE* src = rgb.data() + static_cast<size_t>(y) * width * 3;
    // RGB takes red, green and blue in the order libpng produced them.
    for (png_uint_32 x = 0; x < width; ++x) dst[x] = RGB(src[3 * x], src[3 * x + 1], src[3 * x + 2]);
  }
  result.SetDpi(surface.GetDpiX(), surface.GetDpiY());
  surface = std::move(result);
  return TRUE;
}
