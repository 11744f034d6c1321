// The raster mixes: what each one does to pen strokes, brush fills and
// spans, that the self-inverse ones undo themselves, and that one drawing
// call mixes every pixel once.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "platform/raster/DC.h"
#include "platform/raster/tests/RasterTestUtil.h"

namespace {

// One mix as a reference: its code, a name for failure messages, and what it makes of pen p and
// destination d. The lambdas work on full 32-bit values, so those using ~ set the top byte and
// callers mask the result to 24 bits before comparing.
struct MixCase {
  int code;
  const char* name;
  std::function<uint32_t(uint32_t p, uint32_t d)> result;
};

// The mixes by their documented meaning.
const std::vector<MixCase>& MixTable() {
  // Built once on first use and shared by every test in the file.
  static const std::vector<MixCase> table = {
      {R2_BLACK, "BLACK", [](uint32_t, uint32_t) { return 0u; }},
      {R2_NOTMERGEPEN, "NOTMERGEPEN", [](uint32_t p, uint32_t d) { return ~(p | d); }},
      {R2_MASKNOTPEN, "MASKNOTPEN", [](uint32_t p, uint32_t d) { return ~p & d; }},
      {R2_NOTCOPYPEN, "NOTCOPYPEN", [](uint32_t p, uint32_t) { return ~p; }},
      {R2_MASKPENNOT, "MASKPENNOT", [](uint32_t p, uint32_t d) { return p & ~d; }},
      {R2_NOT, "NOT", [](uint32_t, uint32_t d) { return ~d; }},
      {R2_XORPEN, "XORPEN", [](uint32_t p, uint32_t d) { return p ^ d; }},
      {R2_NOTMASKPEN, "NOTMASKPEN", [](uint32_t p, uint32_t d) { return ~(p & d); }},
      {R2_MASKPEN, "MASKPEN", [](uint32_t p, uint32_t d) { return p & d; }},
      {R2_NOTXORPEN, "NOTXORPEN", [](uint32_t p, uint32_t d) { return ~(p ^ d); }},
      {R2_NOP, "NOP", [](uint32_t, uint32_t d) { return d; }},
      {R2_MERGENOTPEN, "MERGENOTPEN", [](uint32_t p, uint32_t d) { return ~p | d; }},
      {R2_COPYPEN, "COPYPEN", [](uint32_t p, uint32_t) { return p; }},
      {R2_MERGEPENNOT, "MERGEPENNOT", [](uint32_t p, uint32_t d) { return p | ~d; }},
      {R2_MERGEPEN, "MERGEPEN", [](uint32_t p, uint32_t d) { return p | d; }},
      {R2_WHITE, "WHITE", [](uint32_t, uint32_t) { return 0xFFFFFFu; }},
  };
  return table;
}

// Ways of putting the pen or brush colour on pixels.
struct Primitive {
  const char* name;
  std::function<void(CDC&, COLORREF)> draw;
};

// Each entry selects its own pen and brush, both in colour c, so frame and fill of one shape must
// come out as the same expected colour. Every shape stays inside a 20 x 20 surface.
const std::vector<Primitive>& Primitives() {
  static const std::vector<Primitive> list = {
      {"span", [](CDC& dc, COLORREF c) { dc.FillSpan(3, 2, 17, c); }},
      {"thin line",
       [](CDC& dc, COLORREF c) {
         dc.SelectObject(CPen(PS_SOLID, 1, c));
         dc.MoveTo(1, 1);
         dc.LineTo(18, 13);
       }},
      {"wide line",
       [](CDC& dc, COLORREF c) {
         dc.SelectObject(CPen(PS_SOLID, 4, c));
         dc.MoveTo(3, 15);
         dc.LineTo(16, 4);
       }},
      {"rectangle frame and fill",
       [](CDC& dc, COLORREF c) {
         dc.SelectObject(CPen(PS_INSIDEFRAME, 2, c));
         dc.SelectObject(CBrush(c));
         dc.Rectangle(2, 2, 15, 12);
       }},
      {"ellipse frame and fill",
       [](CDC& dc, COLORREF c) {
         dc.SelectObject(CPen(PS_SOLID, 1, c));
         dc.SelectObject(CBrush(c));
         dc.Ellipse(1, 2, 19, 17);
       }},
      {"polygon frame and fill",
       [](CDC& dc, COLORREF c) {
         dc.SelectObject(CPen(PS_SOLID, 1, c));
         dc.SelectObject(CBrush(c));
         // Joined in the order given, the five points cross each other, so the fill meets a
         // self-crossing outline.
         const POINT32 star[] = {{10, 0}, {16, 18}, {0, 7}, {19, 7}, {4, 18}};
         dc.Polygon(star, 5);
       }},
  };
  return list;
}

}  // namespace

TEST(RasterMix, TruthTableOnEveryKindOfStrokeAndFill) {
  // Pen 1100 and destination 1010 in every nibble meet all four bit pairs.
  const COLORREF pen = 0xCCCCCC, destination = 0xAAAAAA;
  for (const Primitive& primitive : Primitives()) {
    // The pixels the primitive reaches.
    CRasterSurface footprint(20, 20);
    // Drawing white onto the new, black surface marks each pixel the primitive reaches as nonzero;
    // that footprint decides which pixels must carry the mix.
    CDC probe(&footprint);
    primitive.draw(probe, 0xFFFFFF);
    // Reset for each mix, so after the loop it holds the count from the last mix; the footprint is
    // the same for all of them.
    int reached = 0;
    for (const MixCase& mix : MixTable()) {
      CRasterSurface s(20, 20);
      s.Fill(destination);
      CDC dc(&s);
      dc.SetROP2(mix.code);
      primitive.draw(dc, pen);
      // For example XORPEN gives 0xCCCCCC ^ 0xAAAAAA = 0x666666, and NOTMERGEPEN gives ~(0xCC |
      // 0xAA) = 0x11 in each byte once the mask drops the top byte.
      COLORREF expected = mix.result(pen, destination) & 0xFFFFFF;
      reached = 0;
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
          // Pixels outside the footprint must keep the destination, so a mix that touches pixels
          // beyond the shape also fails.
          bool inside = footprint.GetPixel(x, y) != 0;
          reached += inside;
          ASSERT_EQ(s.GetPixel(x, y), inside ? expected : destination)
              << primitive.name << " " << mix.name << " at " << x << "," << y;
        }
    }
    // More than 10 reached pixels stops a primitive that draws almost nothing from passing
    // trivially.
    EXPECT_GT(reached, 10) << primitive.name;
  }
  // A fixed seed gives the same 200 pairs per mix on every run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (const MixCase& mix : MixTable())
    for (int i = 0; i < 200; ++i) {
      uint32_t p = random() & 0xFFFFFF, d = random() & 0xFFFFFF;
      ASSERT_EQ(RasterApplyMix(mix.code, p, d), mix.result(p, d) & 0xFFFFFF) << mix.name;
    }
  // A code outside 1..16 copies.
  CDC dc;
  // 99 is outside the mix codes, and the DC stores it as R2_COPYPEN; RasterApplyMix with code 0
  // likewise returns the pen value unchanged.
  dc.SetROP2(99);
  EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
  EXPECT_EQ(RasterApplyMix(0, 0x123456, 0xABCDEF), 0x123456u);
}

namespace {

// Everything that mixes, one drawing call each: strokes of every width and
// style, frames, fills, self-crossing outlines, spans.
std::vector<std::function<void(CDC&, COLORREF, COLORREF)>> SceneCalls() {
  // A fresh list on each call. Every entry takes two colours, a and b, so a test can tell pen and
  // brush results apart.
  std::vector<std::function<void(CDC&, COLORREF, COLORREF)>> calls;
  const int widths[] = {0, 1, 2, 3, 5};
  int k = 0;
  for (int w : widths)
    for (int angle = 0; angle < 8; ++angle, ++k) {
      // The angle picks one of four dx values (-16, -5, 6, 17) and one of two dy values (-11, 12).
      // For angle 0 and k 0 the line runs from (40, 30) to (40 - 32, 30 - 11) = (8, 19).
      int dx = (angle % 4) * 11 - 16, dy = (angle / 4) * 23 - 11;
      // k keeps counting across all widths (0..39), so the start points differ between widths; k 8
      // starts at (41, 33).
      int x = 40 + k % 7, y = 30 + k % 5;
      // Captures by value, because w, x, y, dx and dy are loop locals that no longer exist when
      // the call runs.
      calls.push_back([=](CDC& dc, COLORREF a, COLORREF) {
        dc.SelectObject(CPen(PS_SOLID, w, a));
        dc.MoveTo(x, y);
        dc.LineTo(x + dx * 2, y + dy);
      });
    }
  calls.push_back([](CDC& dc, COLORREF a, COLORREF b) {
    dc.SelectObject(CPen(PS_INSIDEFRAME, 3, a));
    dc.SelectObject(CBrush(b));
    dc.Rectangle(3, 4, 30, 22);
  });
  // A hollow brush leaves only the 4-wide frame to mix.
  calls.push_back([](CDC& dc, COLORREF, COLORREF b) {
    dc.SelectObject(CPen(PS_SOLID, 4, b));
    dc.SelectObject(CBrush::Hollow());
    dc.Rectangle(50, 40, 75, 58);
  });
  calls.push_back([](CDC& dc, COLORREF a, COLORREF b) {
    dc.SelectObject(CPen(PS_SOLID, 1, a));
    dc.SelectObject(CBrush(b));
    dc.Ellipse(10, 30, 37, 55);
  });
  calls.push_back([](CDC& dc, COLORREF a, COLORREF b) {
    dc.SelectObject(CPen(PS_SOLID, 3, b));
    dc.SelectObject(CBrush(a));
    dc.Ellipse(45, 2, 78, 25);
  });
  calls.push_back([](CDC& dc, COLORREF a, COLORREF b) {
    const POINT32 star[] = {{20, 40}, {36, 78}, {0, 54}, {44, 54}, {6, 78}};
    dc.SelectObject(CPen(PS_SOLID, 2, a));
    dc.SelectObject(CBrush(b));
    dc.Polygon(star, 5);
  });
  calls.push_back([](CDC& dc, COLORREF a, COLORREF b) {
    // The edges (50, 2)-(78, 30) and (78, 2)-(50, 30) cross at (64, 16), where the fill's two
    // halves meet.
    const POINT32 bowtie[] = {{50, 2}, {78, 30}, {78, 2}, {50, 30}};
    dc.SelectObject(CPen(PS_SOLID, 1, a));
    dc.SelectObject(CBrush(b));
    dc.Polygon(bowtie, 4);
  });
  calls.push_back([](CDC& dc, COLORREF, COLORREF b) {
    // The path returns to (50, 60) and then sets off again, so several segments cover the same
    // pixels near their crossings.
    const POINT32 zigzag[] = {{50, 60}, {78, 79}, {50, 79}, {78, 60}, {50, 60}, {64, 79}};
    dc.SelectObject(CPen(PS_SOLID, 1, b));
    dc.Polyline(zigzag, 6);
  });
  calls.push_back([](CDC& dc, COLORREF a, COLORREF) {
    const POINT32 zigzag[] = {{2, 60}, {30, 79}, {2, 79}, {30, 60}, {2, 60}};
    dc.SelectObject(CPen(PS_SOLID, 3, a));
    dc.Polyline(zigzag, 5);
  });
  calls.push_back([](CDC& dc, COLORREF a, COLORREF) {
    // One span per row from 60 to 69, from x = 2y - 120 to 3y - 150: 0 to 30 on row 60, 18 to 57
    // on row 69.
    for (int y = 60; y < 70; ++y) dc.FillSpan(y, 2 * y - 120, 3 * y - 150, a);
  });
  return calls;
}

void DrawScene(CDC& dc, COLORREF a, COLORREF b) {
  for (auto& call : SceneCalls()) call(dc, a, b);
}

}  // namespace

TEST(RasterMix, SelfInverseMixesDrawnTwiceRestoreThePicture) {
  for (int mix : {R2_NOT, R2_XORPEN, R2_NOTXORPEN}) {
    CRasterSurface s(80, 80);
    // A different seed for each mix, so each mix starts from its own noise.
    FillNoise(s, 11 + mix);
    CRasterSurface before = s;
    CDC dc(&s);
    dc.SetROP2(mix);
    DrawScene(dc, 0x3366CC, 0xF0A01E);
    // The first pass must change something, or the restore check below would pass with nothing
    // drawn.
    EXPECT_FALSE(s == before);
    DrawScene(dc, 0x3366CC, 0xF0A01E);
    EXPECT_TRUE(s == before) << "mix " << mix;
    // The pattern blits that undo themselves.
    dc.SelectObject(CBrush(0x5A5A5A));
    // Each pair cancels itself. The DSTINVERT rectangle reaches from x -5 and down to y 100, past
    // the 80 x 80 surface, so only its clipped part is inverted both times.
    dc.PatBlt(5, 5, 60, 60, PATINVERT);
    dc.PatBlt(5, 5, 60, 60, PATINVERT);
    dc.PatBlt(-5, 10, 30, 90, DSTINVERT);
    dc.PatBlt(-5, 10, 30, 90, DSTINVERT);
    EXPECT_TRUE(s == before) << "blits";
  }
}

TEST(RasterMix, EachPixelIsMixedOncePerCall) {
  // P | ~D applied twice gives P | D, which differs from applying it once.
  const COLORREF d = 0x808080, pen = 0x0000FF, brush = 0xFF0000;
  // With ~d = 0x7F7F7F, one pass gives 0x7F7FFF for the pen and 0xFF7F7F for the brush. A second
  // pass on the pen gives 0x0000FF | 0x808080 = 0x8080FF, which matches neither.
  const COLORREF penOnce = pen | (~d & 0xFFFFFF), brushOnce = brush | (~d & 0xFFFFFF);
  int call = 0;
  for (auto& draw : SceneCalls()) {
    CRasterSurface s(80, 80);
    s.Fill(d);
    CDC dc(&s);
    dc.SetROP2(R2_MERGEPENNOT);
    draw(dc, pen, brush);
    int changed = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x) {
        COLORREF c = s.GetPixel(x, y);
        // Any pixel mixed twice would hold P | D and fail here, whichever of pen or brush reached
        // it.
        ASSERT_TRUE(c == d || c == penOnce || c == brushOnce)
            << "call " << call << ": " << std::hex << c << " at " << std::dec << x << "," << y;
        changed += c != d;
      }
    // At least six changed pixels, so every call in the scene draws something.
    EXPECT_GT(changed, 5) << "call " << call;
    ++call;
  }
}
