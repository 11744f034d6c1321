// Off-screen device contexts, display polygons drawn on a device context,
// and the draw modes as the pixel layer carries them out.

#include <gtest/gtest.h>

#include <memory>

#include "glview/DrawEngine.h"
#include "glview/ViewIndex.h"
#include "glview/ViewVertex.h"
#include "glview/VirtualDC.h"

namespace {

// A window's picture: a surface and a device context on it.
struct Window {
  CRasterSurface surface;
  CDC dc;
  Window(int w, int h, COLORREF fill) : surface(w, h), dc(&surface) { surface.Fill(fill); }
};

}  // namespace

TEST(VirtualDC, CreatingTwiceWithTheSameSizeKeepsTheBitmapAndItsPicture) {
  Window window(50, 40, 0);
  CVirtualDC v;
  ASSERT_TRUE(v.Create(&window.dc, RECT32{10, 5, 29, 19}));  // 20 x 15, right and bottom inclusive
  CBitmap* first = v.GetBitmap();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetSize(), (SIZE32{20, 15}));
  EXPECT_TRUE(v.IsMemoryDC());
  v.SetPixel(3, 4, 0x123456);
  ASSERT_TRUE(v.Create(&window.dc, RECT32{0, 0, 19, 14}));
  EXPECT_EQ(v.GetBitmap(), first);
  EXPECT_EQ(v.GetPixel(3, 4), 0x123456u);
  EXPECT_EQ(v.GetRect(), (RECT32{0, 0, 19, 14}));
  ASSERT_TRUE(v.Create(&window.dc, RECT32{0, 0, 20, 14}));  // one wider: a new bitmap
  EXPECT_EQ(v.GetBitmap()->GetSize(), (SIZE32{21, 15}));
  EXPECT_EQ(v.GetPixel(3, 4), 0u);
  v.Release();
  EXPECT_EQ(v.GetBitmap(), nullptr);
  EXPECT_FALSE(v.IsMemoryDC());
  EXPECT_FALSE(v.BltTo(&window.dc, nullptr, SRCCOPY));  // nothing without a bitmap
  v.CopyTo(&window.dc);
}

TEST(VirtualDC, BitmapFollowsTheReferencesResolution) {
  CRasterSurface page(10, 10, 600, 600);
  CDC printer(&page);
  printer.SetPrinting(TRUE);
  CVirtualDC v;
  ASSERT_TRUE(v.Create(&printer, RECT32{0, 0, 99, 49}));
  EXPECT_EQ(v.GetDeviceCaps(LOGPIXELSX), 600);
  EXPECT_EQ(v.GetDeviceCaps(LOGPIXELSY), 600);
  EXPECT_EQ(v.GetDeviceCaps(HORZRES), 100);
  EXPECT_FALSE(v.IsPrinting());
}

TEST(VirtualDC, CopyToCopiesAllAndBltToOnePixelLessWithoutARectangle) {
  Window window(12, 10, 0x010101);
  CVirtualDC v;
  ASSERT_TRUE(v.Create(&window.dc, RECT32{2, 1, 6, 4}));  // 5 x 4
  v.FillSolidRect(RECT32{0, 0, 5, 4}, 0xABCDEF);
  ASSERT_TRUE(v.BltTo(&window.dc, nullptr, SRCCOPY));
  // (6 - 2) x (4 - 1) pixels at the rectangle's top-left corner.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      bool copied = x >= 2 && x < 6 && y >= 1 && y < 4;
      ASSERT_EQ(window.surface.GetPixel(x, y), copied ? 0xABCDEFu : 0x010101u) << x << "," << y;
    }
  RECT32 target{5, 5, 8, 7};
  ASSERT_TRUE(v.BltTo(&window.dc, &target, SRCINVERT));
  EXPECT_EQ(window.surface.GetPixel(5, 5), 0xABCDEFu ^ 0x010101u);
  EXPECT_EQ(window.surface.GetPixel(8, 5), 0x010101u);
  Window other(12, 10, 0);
  v.CopyTo(&other.dc);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(other.surface.GetPixel(x, y), x < 5 && y < 4 ? 0xABCDEFu : 0u);
}

TEST(VirtualDibDC, TwentyFourBitSectionAndItsBits) {
  Window window(20, 20, 0);
  CVirtualDibDC v;
  ASSERT_TRUE(v.Create(&window.dc, RECT32{0, 0, 6, 2}));  // 7 x 3
  const BITMAPINFO32* info = v.GetBitmapInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->bmiHeader.biSize, 40u);
  EXPECT_EQ(info->bmiHeader.biWidth, 7);
  EXPECT_EQ(info->bmiHeader.biHeight, 3);
  EXPECT_EQ(info->bmiHeader.biPlanes, 1);
  EXPECT_EQ(info->bmiHeader.biBitCount, 24);
  EXPECT_EQ(info->bmiHeader.biCompression, BI_RGB);
  EXPECT_TRUE(info->bmiColors.empty());
  v.SetPixel(0, 0, RGB(1, 2, 3));  // top left: last stored row
  v.SetPixel(6, 2, RGB(4, 5, 6));  // bottom right: first stored row
  const BYTE* bits = v.GetBits();
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(bits[18], 6);  // blue, green, red of x 6 in the first row
  EXPECT_EQ(bits[19], 5);
  EXPECT_EQ(bits[20], 4);
  EXPECT_EQ(bits[21], 0);  // padding of a 21-byte row
  EXPECT_EQ(bits[2 * 24 + 0], 3);
  EXPECT_EQ(bits[2 * 24 + 2], 1);
  // BltTo copies the whole DIB, its own size, to the rectangle's corner.
  RECT32 at{10, 10, 11, 11};
  ASSERT_TRUE(v.BltTo(&window.dc, &at, SRCCOPY));
  EXPECT_EQ(window.surface.GetPixel(10, 10), RGB(1, 2, 3));
  EXPECT_EQ(window.surface.GetPixel(16, 12), RGB(4, 5, 6));
  v.Release();
  EXPECT_EQ(v.GetBitmapInfo(), nullptr);
  EXPECT_EQ(v.GetBits(), nullptr);
  EXPECT_FALSE(v.BltTo(&window.dc, nullptr, SRCCOPY));
}

namespace {

// A display that refuses 24-bit sections.
class CNo24DibDC : public CVirtualDibDC {
 public:
  std::vector<int> asked;

 protected:
  std::unique_ptr<CBitmap> CreateSection(CDC* reference, const BITMAPINFO32& info) override {
    asked.push_back(info.bmiHeader.biBitCount);
    if (info.bmiHeader.biBitCount == 24) return nullptr;
    return CVirtualDibDC::CreateSection(reference, info);
  }
};

}  // namespace

TEST(VirtualDibDC, FallsBackToTheDisplaysDepth) {
  struct Case {
    int displayBits;
    bool created;
    std::vector<int> asked;
    size_t tableEntries;
  } cases[] = {
      {8, true, {24, 8}, 256},
      {1, true, {24, 1}, 2},
      {4, true, {24, 4}, 16},
      {32, false, {24, 24}, 0},  // 32 and 16 are taken as 24, which was refused
      {16, false, {24, 24}, 0},
  };
  for (const Case& c : cases) {
    CDC display;
    display.SetDeviceCaps(800, 600, 96, 96, c.displayBits);
    CNo24DibDC v;
    EXPECT_EQ(v.Create(&display, RECT32{0, 0, 9, 4}), c.created ? TRUE : FALSE) << c.displayBits;
    EXPECT_EQ(v.asked, c.asked) << c.displayBits;
    if (!c.created) continue;
    const BITMAPINFO32* info = v.GetBitmapInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->bmiHeader.biBitCount, c.displayBits);
    ASSERT_EQ(info->bmiColors.size(), c.tableEntries);
    if (c.tableEntries == 256) {
      // The system palette, red and blue in the table's order.
      EXPECT_EQ(info->bmiColors[1].rgbRed, 128);
      EXPECT_EQ(info->bmiColors[1].rgbBlue, 0);
    }
    if (c.tableEntries == 2) {
      EXPECT_EQ(info->bmiColors[0].rgbGreen, 0);
      EXPECT_EQ(info->bmiColors[1].rgbGreen, 255);
    }
    // Black and white survive any of these depths on the way to a window.
    v.FillSolidRect(RECT32{0, 0, 10, 5}, 0xFFFFFF);
    v.SetPixel(2, 1, 0);
    Window window(12, 6, 0x123456);
    ASSERT_TRUE(v.BltTo(&window.dc, nullptr, SRCCOPY));
    EXPECT_EQ(window.surface.GetPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(window.surface.GetPixel(2, 1), 0u);
    EXPECT_EQ(window.surface.GetPixel(9, 4), 0xFFFFFFu);  // its own size: 10 x 5
    EXPECT_EQ(window.surface.GetPixel(10, 4), 0x123456u);
  }
}

TEST(DisplayPolygon, DrawGdiUsesTheCurrentPenAndBrush) {
  CGLViewVertex v[4];
  const POINT32 corners[4] = {{1, 1}, {8, 1}, {8, 6}, {1, 6}};
  CGLViewIndex quad;
  for (int i = 0; i < 4; ++i) {
    *v[i].GetPixel(0) = corners[i];
    quad.AddVertex(&v[i]);
  }
  CRasterSurface s(10, 8);
  s.Fill(0x808080);
  CDC dc(&s);
  dc.SelectObject(CPen(PS_SOLID, 1, 0x0000FF));
  dc.SelectObject(CBrush::Hollow());
  quad.DrawGdi(&dc, 0);
  // Outline only, every corner once.
  int outline = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      bool edge = (x == 1 || x == 8 || y == 1 || y == 6) && x >= 1 && x <= 8 && y >= 1 && y <= 6;
      ASSERT_EQ(s.GetPixel(x, y), edge ? 0x0000FFu : 0x808080u) << x << "," << y;
      outline += edge;
    }
  EXPECT_EQ(outline, 24);
  // Drawn again with XOR of the pen and the background, every outline
  // pixel goes back to the background: each was mixed once.
  dc.SetROP2(R2_XORPEN);
  dc.SelectObject(CPen(PS_SOLID, 1, 0x0000FF ^ 0x808080));
  quad.DrawGdi(&dc, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(s.GetPixel(x, y), 0x808080u) << x << "," << y;
  // With a solid brush and no pen: the inside up to the right and bottom edges.
  dc.SetROP2(R2_COPYPEN);
  dc.SelectObject(CPen::Null());
  dc.SelectObject(CBrush(0x00FF00));
  quad.DrawGdi(&dc, 0);
  EXPECT_EQ(s.GetPixel(1, 1), 0x00FF00u);
  EXPECT_EQ(s.GetPixel(7, 5), 0x00FF00u);
  EXPECT_NE(s.GetPixel(8, 5), 0x00FF00u);
  EXPECT_NE(s.GetPixel(7, 6), 0x00FF00u);
  quad.DrawGdi(nullptr, 0);  // no device context: nothing
}

TEST(DrawModes, EachModesRasterMixDoesWhatTheModeSays) {
  // The mode table's mix codes, carried out by the pixel layer, agree with
  // the modes' own bitwise meaning.
  for (int mode = -1; mode <= 16; ++mode) {
    const tagGLVIEW_DRAWMODE_INFO& info = GLViewDrawModeInfo(mode);
    for (uint32_t p : {0x000000u, 0xFFFFFFu, 0xCCCCCCu, 0x3C5A96u})
      for (uint32_t d : {0x000000u, 0xFFFFFFu, 0xAAAAAAu, 0x0F1E2Du}) {
        CRasterSurface s(1, 1);
        s.Fill(d);
        CDC dc(&s);
        dc.SetROP2(info.rasterMix);
        dc.FillSpan(0, 0, 1, p);
        ASSERT_EQ(s.GetPixel(0, 0), GLViewApplyDrawMode(mode, p, d) & 0xFFFFFF) << "mode " << mode;
      }
  }
}
