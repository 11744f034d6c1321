// Two threads drawing on two surfaces at once, sharing one font.

#include <gtest/gtest.h>

#include <thread>

#include "platform/raster/DC.h"

namespace {

// Draws a fixed picture from seed alone: a solid background, then shapes, spans and centred text
// in mixed pens, brushes and mixes. Starting with FillSolidRect makes each redraw independent of
// what the surface held before.
void DrawFrame(CRasterSurface& s, const CFont& font, int seed) {
  CDC dc(&s);
  dc.FillSolidRect(RECT32{0, 0, s.GetWidth(), s.GetHeight()}, 0x203040);
  dc.SelectObject(&font);
  for (int i = 0; i < 40; ++i) {
    // k stays from 0 to 96, which keeps shape positions on the 160 x 160 surface.
    int k = (seed * 31 + i * 17) % 97;
    dc.SetROP2(i % 3 == 0 ? R2_XORPEN : R2_COPYPEN);
    dc.SelectObject(CPen(i % 2 ? PS_SOLID : PS_INSIDEFRAME, 1 + i % 4, RGB(k * 2, i * 6, 255 - k)));
    dc.SelectObject(i % 5 ? CBrush(RGB(i * 5, k, 90)) : CBrush::Hollow());
    dc.Ellipse(k, i * 3, k + 30, i * 3 + 20);
    const POINT32 tri[] = {{i * 4, 0}, {150 - k, 100 + i}, {k, 150}};
    dc.Polygon(tri, 3);
    dc.MoveTo(0, k);
    dc.LineTo(160, 160 - k);
    for (int y = 0; y < 10; ++y) dc.FillSpan(i + y * 9, k, k + 50, RGB(y * 20, 100, i));
    dc.SetTextAlign(TA_CENTER | TA_BASELINE);
    dc.TextOut(80, 20 + i * 3, "Perspective");
  }
  // The frame is copied to a second surface, and that copy is XORed back at an offset of 3, so two
  // DCs read and write pixels in one frame.
  CRasterSurface copy(s.GetWidth(), s.GetHeight());
  CDC back(&copy);
  back.BitBlt(0, 0, s.GetWidth(), s.GetHeight(), &dc, 0, 0, SRCCOPY);
  dc.BitBlt(3, 3, 100, 100, &back, 0, 0, SRCINVERT);
}

}  // namespace

// Both reference pictures are drawn on one thread first. Each thread then redraws only its own
// surface while both share one font.
TEST(RasterThreads, TwoThreadsDrawTheirOwnSurfaces) {
  CFont font;
  ASSERT_TRUE(font.CreatePointFont(120, "System"));
  CRasterSurface expectA(160, 160), expectB(160, 160);
  DrawFrame(expectA, font, 1);
  DrawFrame(expectB, font, 2);
  CRasterSurface a(160, 160), b(160, 160);
  // Each flag is written by one thread only and read after join.
  bool sameA = true, sameB = true;
  std::thread first([&] {
    for (int i = 0; i < 30; ++i) {
      DrawFrame(a, font, 1);
      sameA = sameA && a == expectA;
    }
  });
  std::thread second([&] {
    for (int i = 0; i < 30; ++i) {
      DrawFrame(b, font, 2);
      sameB = sameB && b == expectB;
    }
  });
  first.join();
  second.join();
  EXPECT_TRUE(sameA);
  EXPECT_TRUE(sameB);
  // The two seeds give different pictures, so a thread drawing the other's frame would be caught.
  EXPECT_FALSE(expectA == expectB);
}
