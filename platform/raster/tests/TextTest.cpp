// Text: extents, placement by the alignment flags, glyph pixels, fonts by
// point size and resolution, fonts from masks made elsewhere.

#include <gtest/gtest.h>

#include <vector>

#include "platform/Numbers.h"
#include "platform/raster/DC.h"
#include "platform/raster/tests/RasterTestUtil.h"

namespace {

constexpr COLORREF kBack = 0x808080;

// The smallest box around the pixels that are not the background
// (right and bottom excluded); empty when there are none.
RECT32 Bounds(const CRasterSurface& s, COLORREF background) {
  RECT32 box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int y = 0; y < s.GetHeight(); ++y)
    for (int x = 0; x < s.GetWidth(); ++x)
      if (s.GetPixel(x, y) != background) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box.left == INT32_MAX ? RECT32{} : box;
}

}  // namespace

TEST(RasterText, ExtentsOfTheBuiltInFont) {
  CDC dc;
  struct Case {
    const char* text;
    int width;
  } cases[] = {
      {"", 0},
      {"Top", 18},
      {" Perspective ", 78},
      {"\xC3\xA9", 6},          // e acute: one glyph of two bytes
      {"\xE2\x82\xAC", 6},      // the euro sign: not in the font, drawn as '?'
      {"a\xFF" "b", 18},        // a stray byte counts as one character
      {"\xE2\x82", 12},         // a cut-off sequence: each byte on its own
  };
  for (const Case& c : cases) EXPECT_EQ(dc.GetTextExtent(c.text), (SIZE32{c.width, 13})) << c.text;
  TEXTMETRIC32 m;
  ASSERT_TRUE(dc.GetTextMetrics(m));
  EXPECT_EQ(m.tmHeight, 13);
  EXPECT_EQ(m.tmAscent, 11);
  EXPECT_EQ(m.tmDescent, 2);
  EXPECT_EQ(m.tmAveCharWidth, 6);
}

TEST(RasterText, AlignmentFlagsPlaceTheCellBox) {
  // "Ab" is 12 x 13 pixels with its baseline 11 below its top; drawn
  // opaque, the cell box is exactly what changes.
  struct Case {
    UINT align;
    RECT32 box;
  } cases[] = {
      {TA_LEFT | TA_TOP, {20, 20, 32, 33}},
      {TA_RIGHT | TA_TOP, {8, 20, 20, 33}},
      {TA_CENTER | TA_TOP, {14, 20, 26, 33}},
      {TA_LEFT | TA_BOTTOM, {20, 7, 32, 20}},
      {TA_LEFT | TA_BASELINE, {20, 9, 32, 22}},
      {TA_CENTER | TA_BOTTOM, {14, 7, 26, 20}},  // the axis letters' alignment
      {TA_RIGHT | TA_BASELINE, {8, 9, 20, 22}},
  };
  for (const Case& c : cases) {
    CRasterSurface s(40, 40);
    s.Fill(kBack);
    CDC dc(&s);
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(0x00FFFF);
    dc.SetTextColor(0x0000FF);
    EXPECT_EQ(dc.SetTextAlign(c.align), UINT{TA_LEFT | TA_TOP});
    ASSERT_TRUE(dc.TextOut(20, 20, "Ab"));
    EXPECT_EQ(Bounds(s, kBack), c.box) << c.align;
    // Transparent text changes only the glyphs' own pixels, inside the box.
    CRasterSurface t(40, 40);
    t.Fill(kBack);
    CDC tdc(&t);
    tdc.SetBkMode(TRANSPARENT);
    tdc.SetTextAlign(c.align);
    tdc.TextOut(20, 20, "Ab");
    RECT32 glyphs = Bounds(t, kBack);
    EXPECT_GE(glyphs.left, c.box.left);
    EXPECT_LE(glyphs.right, c.box.right);
    EXPECT_GE(glyphs.top, c.box.top);
    EXPECT_LE(glyphs.bottom, c.box.bottom);
    int changed = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) changed += t.GetPixel(x, y) != kBack;
    EXPECT_GT(changed, 10);
    EXPECT_LT(changed, 12 * 13 / 2);
  }
}

TEST(RasterText, GlyphPixelsIgnoreTheMixAndFollowTheClip) {
  CRasterSurface s(8, 13);
  s.Fill(kBack);
  CDC dc(&s);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(0);
  dc.SetROP2(R2_XORPEN);  // text is never mixed
  dc.TextOut(1, 0, "T");
  EXPECT_EQ(Picture(s, kBack), Rows({"........", "........", ".#####..", "...#....", "...#....", "...#....", "...#....",
                                     "...#....", "...#....", "...#....", "...#....", "........", "........"}));
  // The same glyph half outside the surface and the clip.
  CRasterSurface c(8, 13);
  c.Fill(kBack);
  CDC cdc(&c);
  cdc.SetBkMode(TRANSPARENT);
  cdc.IntersectClipRect(0, 0, 8, 5);
  cdc.TextOut(-2, 0, "T");
  EXPECT_EQ(Picture(c, kBack), Rows({"........", "........", "###.....", "#.......", "#.......", "........", "........",
                                     "........", "........", "........", "........", "........", "........"}));
  cdc.TextOut(-100000, -100000, "far away");  // nothing, quickly
  cdc.TextOut(2000000000, 0, "far away");
}

TEST(RasterText, CurrentPositionMovesPastTheText) {
  CRasterSurface s(60, 20);
  CDC dc(&s);
  dc.SetTextAlign(TA_UPDATECP);
  dc.MoveTo(5, 3);
  dc.TextOut(0, 0, "abc");
  EXPECT_EQ(dc.GetCurrentPosition(), (POINT32{23, 3}));
  dc.TextOut(0, 0, "d");
  EXPECT_EQ(dc.GetCurrentPosition(), (POINT32{29, 3}));
  EXPECT_NE(s.GetPixel(5, 3), 0u);  // opaque white background at the first position
  dc.SetTextAlign(TA_UPDATECP | TA_RIGHT);
  dc.TextOut(0, 0, "xy");
  EXPECT_EQ(dc.GetCurrentPosition(), (POINT32{17, 3}));
}

TEST(RasterText, PointFontsFollowTheResolution) {
  struct Case {
    int dpi, tenths, height;
  } cases[] = {
      {96, 100, 13},   // 10 points on a screen: the built-in font as it is
      {96, 80, 13},    // nearest whole scale
      {600, 100, 104}, // a printed page: 83-pixel characters, scale 8
      {300, 120, 65},  // 12 points at 300 dpi: 50-pixel characters, scale 5
  };
  for (const Case& c : cases) {
    CRasterSurface page(10, 10, c.dpi, c.dpi);
    CDC dc(&page);
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(c.tenths, "System", &dc));
    EXPECT_EQ(font.GetLogFont().lfHeight, -MulDiv(c.tenths, c.dpi, 720));
    EXPECT_STREQ(font.GetLogFont().lfFaceName, "System");
    dc.SelectObject(&font);
    EXPECT_EQ(dc.GetTextExtent("x").cy, c.height) << c.dpi << " " << c.tenths;
  }
  // Without a reference, 96 dpi.
  CFont font;
  ASSERT_TRUE(font.CreatePointFont(100, "System"));
  EXPECT_EQ(font.GetGlyphs()->GetHeight(), 13);
}

TEST(RasterText, FontsFromMasksAndTheFontSource) {
  // A font of one glyph: a 2 x 2 mask, half covered in its right column,
  // hanging one row below the baseline.
  const BYTE mask[] = {255, 128, 255, 128};
  auto build = [&] {
    CGlyphFontBuilder builder(3, 1);
    builder.AddGlyph(U'x', 4, 1, -1, 2, 2, mask, 2);
    builder.SetDefaultChar(U'x');
    return builder.Build();
  };
  std::vector<int> heights;
  RasterSetFontSource([&](const LOGFONT32& request, int pixelHeight) -> std::shared_ptr<const CGlyphFont> {
    heights.push_back(pixelHeight);
    if (std::string(request.lfFaceName) != "Masks") return nullptr;
    return build();
  });
  CRasterSurface s(10, 6);
  s.Fill(0);
  CDC dc(&s);
  CFont masks, other;
  ASSERT_TRUE(masks.CreatePointFont(100, "Masks", &dc));
  ASSERT_TRUE(other.CreatePointFont(100, "Elsewhere", &dc));
  RasterSetFontSource(nullptr);
  EXPECT_EQ(heights, (std::vector<int>{13, 13}));
  EXPECT_EQ(other.GetGlyphs(), CGlyphFont::BuiltIn(1));  // the source declined
  dc.SelectObject(&masks);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(0xFFFFFF);
  dc.SetTextAlign(TA_BASELINE);
  EXPECT_EQ(dc.GetTextExtent("xx"), (SIZE32{8, 4}));
  dc.TextOut(2, 3, "x?");  // '?' falls back to the default glyph
  EXPECT_EQ(s.GetPixel(3, 2), 0xFFFFFFu);
  EXPECT_EQ(s.GetPixel(4, 2), 0x808080u);  // coverage 128 of white over black
  EXPECT_EQ(s.GetPixel(3, 3), 0xFFFFFFu);
  EXPECT_EQ(s.GetPixel(7, 2), 0xFFFFFFu);
  EXPECT_EQ(s.GetPixel(2, 2), 0u);
  // The device context keeps the glyphs when the font object goes first.
  masks.DeleteObject();
  EXPECT_EQ(dc.GetTextExtent("x").cx, 4);
  dc.SelectObject(static_cast<const CFont*>(nullptr));
  EXPECT_EQ(dc.GetTextExtent("x").cx, 6);
}
