// Copies between surfaces, DIB blits and the read-back block.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "platform/raster/DC.h"
#include "platform/raster/tests/RasterTestUtil.h"

namespace {

struct RopCase {
  DWORD rop;
  const char* name;
  std::function<uint32_t(uint32_t p, uint32_t s, uint32_t d)> result;
};

}  // namespace

TEST(RasterBlit, TernaryOperations) {
  const std::vector<RopCase> named = {
      {SRCCOPY, "SRCCOPY", [](uint32_t, uint32_t s, uint32_t) { return s; }},
      {SRCPAINT, "SRCPAINT", [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
      {SRCAND, "SRCAND", [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
      {SRCINVERT, "SRCINVERT", [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
      {SRCERASE, "SRCERASE", [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
      {NOTSRCCOPY, "NOTSRCCOPY", [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
      {NOTSRCERASE, "NOTSRCERASE", [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
      {MERGECOPY, "MERGECOPY", [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
      {MERGEPAINT, "MERGEPAINT", [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
      {PATCOPY, "PATCOPY", [](uint32_t p, uint32_t, uint32_t) { return p; }},
      {PATPAINT, "PATPAINT", [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
      {PATINVERT, "PATINVERT", [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
      {DSTINVERT, "DSTINVERT", [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
      {BLACKNESS, "BLACKNESS", [](uint32_t, uint32_t, uint32_t) { return 0u; }},
      {WHITENESS, "WHITENESS", [](uint32_t, uint32_t, uint32_t) { return ~0u; }},
      {0x00B8074A, "PSDPxax", [](uint32_t p, uint32_t s, uint32_t d) { return ((d ^ p) & s) ^ p; }},
  };
  std::mt19937 random(1);
  for (const RopCase& c : named) {
    uint32_t p = random() & 0xFFFFFF, sv = random() & 0xFFFFFF, d = random() & 0xFFFFFF;
    CRasterSurface src(6, 5), dst(6, 5);
    src.Fill(sv);
    dst.Fill(d);
    CDC from(&src), to(&dst);
    to.SelectObject(CBrush(p));
    ASSERT_TRUE(to.BitBlt(1, 1, 4, 3, &from, 0, 0, c.rop)) << c.name;
    EXPECT_EQ(dst.GetPixel(2, 2), c.result(p, sv, d) & 0xFFFFFF) << c.name;
    EXPECT_EQ(dst.GetPixel(0, 0), d) << c.name;
    EXPECT_EQ(dst.GetPixel(5, 4), d) << c.name;
  }
  // Pattern F0, source CC and destination AA in every byte give the
  // operation's table byte back, for all 256 operations.
  for (DWORD t = 0; t < 256; ++t) {
    COLORREF r = RasterApplyRop3(t << 16, 0xF0F0F0, 0xCCCCCC, 0xAAAAAA);
    ASSERT_EQ(r, t * 0x010101u) << t;
  }
  // Operations without a source need none; those with one fail without it.
  CRasterSurface s(3, 3);
  CDC dc(&s);
  EXPECT_TRUE(dc.PatBlt(0, 0, 3, 3, WHITENESS));
  EXPECT_EQ(s.GetPixel(2, 2), 0xFFFFFFu);
  EXPECT_FALSE(dc.PatBlt(0, 0, 3, 3, SRCCOPY));
  EXPECT_FALSE(dc.BitBlt(0, 0, 3, 3, nullptr, 0, 0, SRCCOPY));
}

TEST(RasterBlit, CopiesAreClippedToBothSurfacesAndMayOverlap) {
  CRasterSurface src(10, 8), dst(12, 9);
  FillNoise(src, 4);
  dst.Fill(0x010101);
  CDC from(&src), to(&dst);
  // Starts left of the destination and reaches past the source's bottom.
  to.BitBlt(-2, 3, 9, 9, &from, 1, 2, SRCCOPY);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) {
      int sx = x + 2 + 1, sy = y - 3 + 2;
      bool copied = x < 7 && y >= 3 && sy < 8 && sx < 10;
      ASSERT_EQ(dst.GetPixel(x, y), copied ? src.GetPixel(sx, sy) : 0x010101u) << x << "," << y;
    }
  // Within one surface, in both directions.
  for (int shift : {3, -3}) {
    CRasterSurface self(20, 20);
    FillNoise(self, 8);
    CRasterSurface before = self;
    CDC dc(&self);
    dc.BitBlt(shift, shift / 3, 20, 20, &dc, 0, 0, SRCCOPY);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        int sx = x - shift, sy = y - shift / 3;
        bool copied = sx >= 0 && sx < 20 && sy >= 0 && sy < 20;
        ASSERT_EQ(self.GetPixel(x, y), copied ? before.GetPixel(sx, sy) : before.GetPixel(x, y)) << shift;
      }
  }
}

TEST(RasterBlit, DibLayoutsRoundTripThroughTheDevice) {
  CRasterSurface src(7, 5);
  FillNoise(src, 12);
  src.SetPixel(0, 0, 0xFFFFFF);
  src.SetPixel(6, 4, 0x000000);
  for (int depth : {1, 4, 8, 16, 24, 32})
    for (int sign : {1, -1}) {
      BITMAPINFO32 info;
      info.bmiHeader.biWidth = 7;
      info.bmiHeader.biHeight = 5 * sign;
      info.bmiHeader.biBitCount = static_cast<uint16_t>(depth);
      if (RasterDibColorCount(depth) > 0) {
        const auto& system = RasterSystemPalette();
        for (int i = 0; i < RasterDibColorCount(depth); ++i) info.bmiColors.push_back(system[i * 255 / std::max(1, RasterDibColorCount(depth) - 1)]);
      }
      std::vector<BYTE> bits;
      ASSERT_TRUE(RasterGetDIBits(src, info, bits));
      ASSERT_EQ(bits.size(), RasterDibRowBytes(7, depth) * 5u);
      CRasterSurface back(9, 7), back2(9, 7);
      CDC dc(&back), dc2(&back2);
      EXPECT_EQ(dc.StretchDIBits(1, 1, 7, 5, 0, 0, 7, 5, bits.data(), info, DIB_RGB_COLORS, SRCCOPY), 5);
      EXPECT_EQ(dc2.SetDIBitsToDevice(1, 1, 7, 5, 0, 0, 0, 5, bits.data(), info, DIB_RGB_COLORS), 5);
      EXPECT_TRUE(back == back2) << depth << " " << sign;
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
          COLORREF want = src.GetPixel(x, y), got = back.GetPixel(x + 1, y + 1);
          if (depth >= 24) {
            ASSERT_EQ(got, want) << depth;
          } else if (depth == 16) {
            ASSERT_EQ(got & 0xF8F8F8, want & 0xF8F8F8);
          }
        }
      // White and black stay exact in every depth (both are in every table).
      EXPECT_EQ(back.GetPixel(1, 1), 0xFFFFFFu) << depth;
      EXPECT_EQ(back.GetPixel(7, 5), 0u) << depth;
    }
  // Twice the size: each pixel becomes a 2 x 2 block.
  BITMAPINFO32 info;
  info.bmiHeader.biWidth = 7;
  info.bmiHeader.biHeight = 5;
  info.bmiHeader.biBitCount = 24;
  std::vector<BYTE> bits;
  ASSERT_TRUE(RasterGetDIBits(src, info, bits));
  CRasterSurface big(14, 10);
  CDC dc(&big);
  dc.StretchDIBits(0, 0, 14, 10, 0, 0, 7, 5, bits.data(), info, DIB_RGB_COLORS, SRCCOPY);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 14; ++x) ASSERT_EQ(big.GetPixel(x, y), src.GetPixel(x / 2, y / 2));
  info.bmiHeader.biCompression = 1;  // run-length coding is not read
  EXPECT_EQ(dc.StretchDIBits(0, 0, 7, 5, 0, 0, 7, 5, bits.data(), info, DIB_RGB_COLORS, SRCCOPY), GDI_ERROR);
  EXPECT_EQ(dc.SetDIBitsToDevice(0, 0, 7, 5, 0, 0, 0, 5, bits.data(), info, DIB_RGB_COLORS), 0);
}

TEST(RasterReadBack, BmpBlockLayout) {
  // 5 x 3 pixels of 24 bits: rows of 15 bytes padded to 16, bottom row first.
  CRasterSurface s(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) s.SetPixel(x, y, RGB(x * 40, y * 100, 7));
  std::vector<BYTE> block;
  ASSERT_EQ(RasterBuildBmpFile(s, 5, 3, 24, block), 54u + 48u);
  ASSERT_EQ(block.size(), 102u);
  auto u16 = [&](size_t at) { return block[at] | (block[at + 1] << 8); };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | (u16(at + 2) << 16)); };
  EXPECT_EQ(block[0], 'B');
  EXPECT_EQ(block[1], 'M');
  EXPECT_EQ(u32(2), 102u);   // file size
  EXPECT_EQ(u32(6), 0u);     // two reserved words
  EXPECT_EQ(u32(10), 54u);   // pixel offset
  EXPECT_EQ(u32(14), 40u);   // header size
  EXPECT_EQ(u32(18), 5u);    // width
  EXPECT_EQ(u32(22), 3u);    // height: positive, rows bottom-up
  EXPECT_EQ(u16(26), 1);     // planes
  EXPECT_EQ(u16(28), 24);    // bits per pixel
  EXPECT_EQ(u32(30), 0u);    // no compression
  EXPECT_EQ(u32(34), 48u);   // image size
  EXPECT_EQ(u32(46), 0u);    // no colour table
  for (int row = 0; row < 3; ++row) {
    int y = 2 - row;  // the first stored row is the bottom one
    const BYTE* r = block.data() + 54 + 16 * row;
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(r[3 * x], 7) << row;  // blue, green, red
      EXPECT_EQ(r[3 * x + 1], y * 100) << row;
      EXPECT_EQ(r[3 * x + 2], x * 40) << row;
    }
    EXPECT_EQ(r[15], 0) << "padding";
  }
  // A block smaller than the surface reads its top-left corner; an 8-bit one
  // carries 256 table entries before the rows.
  ASSERT_EQ(RasterBuildBmpFile(s, 4, 2, 24, block), 54u + 2 * 12u);
  EXPECT_EQ(block[54 + 12 + 3 * 3 + 2], 120);  // top row, x 3 (second stored row)
  ASSERT_EQ(RasterBuildBmpFile(s, 5, 3, 8, block), 54u + 1024u + 3 * 8u);
  EXPECT_EQ(u32(10), 54u + 1024u);
  EXPECT_EQ(RasterBuildBmpFile(s, 5, 3, 7, block), 0u);
  EXPECT_EQ(RasterDibRowBytes(5, 24), 16u);
  EXPECT_EQ(RasterDibRowBytes(1, 1), 4u);
  EXPECT_EQ(RasterDibRowBytes(33, 1), 8u);
}
