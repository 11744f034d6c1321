// Which pixels lines, rectangles, ellipses and polygons cover: pictures of
// small cases, and larger random cases against brute-force definitions.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "platform/raster/DC.h"
#include "platform/raster/tests/RasterTestUtil.h"

namespace {

// The background grey is neither the pen's black nor the brush's white, so every picture can tell
// untouched pixels apart from pen and brush pixels.
constexpr COLORREF kBack = 0x808080, kPen = 0x000000, kBrush = 0xFFFFFF;

// '.' background, '#' pen, 'o' brush, '?' anything else.
std::string Colours(const CRasterSurface& s) {
  // Builds one text line per surface row, top to bottom, each ended by a newline, so a whole
  // surface compares with an expected picture as one string and a failure shows the rows that
  // differ.
  std::string out;
  for (int y = 0; y < s.GetHeight(); ++y) {
    for (int x = 0; x < s.GetWidth(); ++x) {
      COLORREF c = s.GetPixel(x, y);
      out += c == kBack ? '.' : c == kPen ? '#' : c == kBrush ? 'o' : '?';
    }
    out += '\n';
  }
  return out;
}

// One picture case: name labels a failure, width and height size a fresh surface, draw runs on a
// DC whose brush is already white, and expected is the picture Colours must return.
struct Footprint {
  const char* name;
  int width, height;
  std::function<void(CDC&)> draw;
  std::string expected;
};

}  // namespace

TEST(RasterShapes, Footprints) {
  // The lambdas below capture this pen by reference, so it must outlive the loop that runs them;
  // it does, because both share this scope.
  const CPen thin(PS_SOLID, 1, kPen);
  const std::vector<Footprint> cases = {
      {"horizontal line leaves out its end pixel", 8, 3,
       [&](CDC& dc) { dc.SelectObject(thin), dc.MoveTo(1, 1), dc.LineTo(6, 1); },
       Rows({"........", ".#####..", "........"})},
      {"line to its own start draws nothing", 3, 3,
       [&](CDC& dc) { dc.SelectObject(thin), dc.MoveTo(1, 1), dc.LineTo(1, 1); }, Rows({"...", "...", "..."})},
      {"diagonal", 6, 6, [&](CDC& dc) { dc.SelectObject(thin), dc.MoveTo(1, 1), dc.LineTo(5, 5); },
       Rows({"......", ".#....", "..#...", "...#..", "....#.", "......"})},
      {"shallow line: one pixel per column, nearest row", 7, 3,
       [&](CDC& dc) { dc.SelectObject(thin), dc.MoveTo(0, 0), dc.LineTo(6, 2); },
       Rows({"##.....", "..###..", ".....#."})},
      {"steep line backwards", 3, 7,
       [&](CDC& dc) { dc.SelectObject(thin), dc.MoveTo(2, 6), dc.LineTo(0, 0); },
       Rows({"...", "#..", ".#.", ".#.", ".#.", "..#", "..#"})},
      {"polyline draws every corner once, not the last point", 6, 4,
       [&](CDC& dc) {
         dc.SelectObject(thin);
         // Three points give two segments. The shared corner (4, 0) is drawn once and the final
         // point (4, 3) is left out, so column 4 covers rows 0 to 2 only.
         const POINT32 p[] = {{0, 0}, {4, 0}, {4, 3}};
         dc.Polyline(p, 3);
       },
       Rows({"#####.", "....#.", "....#.", "......"})},
      {"two-pixel pen covers the end and the row below", 8, 4,
       [&](CDC& dc) { dc.SelectObject(CPen(PS_SOLID, 2, kPen)), dc.MoveTo(1, 1), dc.LineTo(5, 1); },
       Rows({"........", ".######.", ".######.", "........"})},
      {"rectangle without its right column and bottom row", 8, 6,
       [&](CDC& dc) { dc.SelectObject(thin), dc.Rectangle(1, 1, 6, 5); },
       Rows({"........", ".#####..", ".#ooo#..", ".#ooo#..", ".#####..", "........"})},
      {"rectangle with swapped corners", 8, 6,
       [&](CDC& dc) { dc.SelectObject(thin), dc.Rectangle(6, 5, 1, 1); },
       Rows({"........", ".#####..", ".#ooo#..", ".#ooo#..", ".#####..", "........"})},
      {"hollow brush outlines only", 6, 5,
       [&](CDC& dc) { dc.SelectObject(thin), dc.SelectObject(CBrush::Hollow()), dc.Rectangle(0, 0, 5, 4); },
       Rows({"#####.", "#...#.", "#...#.", "#####.", "......"})},
      {"null pen fills the box", 6, 4,
       [&](CDC& dc) { dc.SelectObject(CPen::Null()), dc.Rectangle(1, 1, 4, 3); },
       Rows({"......", ".ooo..", ".ooo..", "......"})},
      {"inside-frame pen stays in the box", 8, 7,
       [&](CDC& dc) { dc.SelectObject(CPen(PS_INSIDEFRAME, 2, kPen)), dc.Rectangle(0, 0, 7, 6); },
       Rows({"#######.", "#######.", "##ooo##.", "##ooo##.", "#######.", "#######.", "........"})},
      {"wide solid pen is centred on the outermost pixels", 11, 10,
       [&](CDC& dc) { dc.SelectObject(CPen(PS_SOLID, 3, kPen)), dc.Rectangle(2, 2, 9, 8); },
       Rows({"...........", ".#########.", ".#########.", ".#########.", ".###ooo###.", ".###ooo###.",
             ".#########.", ".#########.", ".#########.", "..........."})},
      {"empty rectangle draws nothing", 4, 4, [&](CDC& dc) { dc.SelectObject(thin), dc.Rectangle(1, 1, 1, 3); },
       Rows({"....", "....", "....", "...."})},
      {"3 x 3 dot", 5, 5,
       [&](CDC& dc) { dc.SelectObject(CPen(PS_SOLID, 1, kPen)), dc.SelectObject(CBrush(kPen)), dc.Ellipse(1, 1, 4, 4); },
       Rows({".....", ".###.", ".###.", ".###.", "....."})},
      {"ellipse filled without a pen", 6, 6, [&](CDC& dc) { dc.SelectObject(CPen::Null()), dc.Ellipse(0, 0, 5, 5); },
       Rows({".ooo..", "ooooo.", "ooooo.", "ooooo.", ".ooo..", "......"})},
      {"ellipse with frame", 9, 8, [&](CDC& dc) { dc.SelectObject(thin), dc.Ellipse(0, 0, 9, 7); },
       Rows({"..#####..", ".#ooooo#.", "#ooooooo#", "#ooooooo#", "#ooooooo#", ".#ooooo#.", "..#####..",
             "........."})},
      {"polygon fill leaves out right and bottom edges", 8, 8,
       [&](CDC& dc) {
         dc.SelectObject(CPen::Null());
         // The hypotenuse runs from (6, 0) to (0, 6). Pixels on it count as right or bottom edge
         // and stay uncovered, so row 0 fills columns 0 to 5 and row 5 only column 0.
         const POINT32 p[] = {{0, 0}, {6, 0}, {0, 6}};
         dc.Polygon(p, 3);
       },
       Rows({"oooooo..", "ooooo...", "oooo....", "ooo.....", "oo......", "o.......", "........", "........"})},
      {"polygon outline reaches every corner", 8, 8,
       [&](CDC& dc) {
         dc.SelectObject(thin);
         // This is the same triangle with a pen. The outline adds the corners and the hypotenuse
         // on top of the fill, which is why row 0 now reaches column 6 and column 0 reaches row 6.
         const POINT32 p[] = {{0, 0}, {6, 0}, {0, 6}};
         dc.Polygon(p, 3);
       },
       Rows({"#######.", "#oooo#..", "#ooo#...", "#oo#....", "#o#.....", "##......", "#.......", "........"})},
  };
  // Each case gets its own surface and DC, so the pen, brush, current position and clip of one
  // case never reach the next.
  for (const Footprint& c : cases) {
    CRasterSurface s(c.width, c.height);
    s.Fill(kBack);
    CDC dc(&s);
    // The brush is selected before draw runs, so cases that pick no brush fill with white, which
    // Colours shows as 'o'.
    dc.SelectObject(CBrush(kBrush));
    c.draw(dc);
    EXPECT_EQ(Colours(s), c.expected) << c.name;
  }
}

TEST(RasterShapes, EvenOddPolygonLeavesTheStarsCentreOpen) {
  CRasterSurface s(21, 21);
  s.Fill(kBack);
  CDC dc(&s);
  dc.SelectObject(CPen::Null());
  dc.SelectObject(CBrush(kBrush));
  // The corners are listed in star order rather than around the outline, so consecutive edges
  // cross each other and enclose the central pentagon twice.
  const POINT32 star[] = {{10, 0}, {16, 18}, {0, 7}, {20, 7}, {4, 18}};
  dc.Polygon(star, 5);
  EXPECT_EQ(s.GetPixel(10, 10), kBack);  // inside twice: a hole
  EXPECT_EQ(s.GetPixel(10, 3), kBrush);  // the top point
  EXPECT_EQ(s.GetPixel(5, 10), kBrush);
  EXPECT_EQ(s.GetPixel(15, 10), kBrush);
}

namespace {

// Even-odd containment of the point (x + 1e-4, y + 1e-7): the tiny shift
// puts pixels on left and top edges inside, on right and bottom ones out.
bool InsideByRay(const std::vector<POINT32>& poly, int px, int py) {
  // Vertices have integer coordinates, so y never equals a vertex's y. No horizontal edge or
  // vertex then lies on the ray, and each crossing is counted exactly once.
  double x = px + 1e-4, y = py + 1e-7;
  bool inside = false;
  // j trails i and starts at the last corner, so the first pair is the closing edge from the last
  // corner back to the first. Every caller here passes at least three corners.
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
    // An edge counts when its two ends lie on opposite sides of the ray's row and it meets that
    // row to the right of the point. The straddle test also keeps yj - yi from being zero in the
    // division.
    if ((yi > y) != (yj > y) && x < xi + (y - yi) * (xj - xi) / (yj - yi)) inside = !inside;
  }
  return inside;
}

}  // namespace

TEST(RasterShapes, RandomPolygonsMatchTheEvenOddRule) {
  // The seed is fixed, so the 300 polygons are the same on every run and a reported round number
  // names a reproducible case.
  std::mt19937 random(3);
  // Coordinates run past the 40 x 40 surface on every side, so the surface edges cut many
  // polygons. Random corner orders also make many of them self-intersecting.
  std::uniform_int_distribution<int> coordinate(-10, 50), corners(3, 9);
  for (int round = 0; round < 300; ++round) {
    std::vector<POINT32> poly(static_cast<size_t>(corners(random)));
    for (auto& p : poly) p = POINT32{coordinate(random), coordinate(random)};
    CRasterSurface s(40, 40);
    s.Fill(kBack);
    CDC dc(&s);
    dc.SelectObject(CPen::Null());
    dc.SelectObject(CBrush(kBrush));
    dc.Polygon(poly.data(), static_cast<int>(poly.size()));
    // ASSERT stops the test at the first differing pixel and reports its round and position.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        ASSERT_EQ(s.GetPixel(x, y) == kBrush, InsideByRay(poly, x, y)) << "round " << round << " at " << x << "," << y;
  }
}

TEST(RasterShapes, EllipsesAreSymmetricAndFillTheirBox) {
  std::mt19937 random(5);
  for (int round = 0; round < 400; ++round) {
    // Box sizes from 1 to 40 include ellipses one pixel wide and very flat ones.
    int w = 1 + static_cast<int>(random() % 40), h = 1 + static_cast<int>(random() % 40);
    // Pen widths run from 0 to 4. A PS_NULL pen draws no outline, whatever its width.
    int penWidth = static_cast<int>(random() % 5);
    int style = random() % 3 == 0 ? PS_NULL : random() % 2 ? PS_INSIDEFRAME : PS_SOLID;
    // A margin of 4 on each side holds the widest growth: 1 pixel before the box and 2 after it,
    // for a solid pen of width 4.
    CRasterSurface s(w + 8, h + 8);
    s.Fill(kBack);
    CDC dc(&s);
    dc.SelectObject(CPen(style, penWidth, kPen));
    dc.SelectObject(CBrush(kBrush));
    dc.Ellipse(4, 4, 4 + w, 4 + h);
    // Inside the box unless a wide solid pen is centred on its outermost
    // pixels, which widens it by the pen's half widths.
    int grow = style == PS_SOLID && penWidth > 1 ? (penWidth - 1) / 2 : 0;
    // A solid pen of width n adds (n - 1) / 2 pixels before the box and n / 2 after it. Width 2
    // adds 0 and 1, width 3 adds 1 and 1, and width 4 adds 1 and 2, as the two-pixel and
    // three-pixel footprints show.
    int growFar = style == PS_SOLID && penWidth > 1 ? penWidth / 2 : 0;
    // Mirror images in both axes about the centre of what is covered.
    int sumX = (4 - grow) + (4 + w + growFar) - 1, sumY = (4 - grow) + (4 + h + growFar) - 1;
    // sumX is the first plus the last covered column, so column x mirrors to sumX - x. For
    // example, a 5-wide box with no growth covers columns 4 to 8, sumX is 12, and column 4 pairs
    // with column 8.
    for (int y = 0; y < h + 8; ++y)
      for (int x = 0; x < w + 8; ++x) {
        COLORREF c = s.GetPixel(x, y);
        // Mirror positions off the surface are skipped; the box check below still covers every
        // pixel there.
        if (sumX - x >= 0 && sumX - x < w + 8) {
          ASSERT_EQ(c, s.GetPixel(sumX - x, y)) << round;
        }
        if (sumY - y >= 0 && sumY - y < h + 8) {
          ASSERT_EQ(c, s.GetPixel(x, sumY - y)) << round;
        }
      }
    for (int y = 0; y < h + 8; ++y)
      for (int x = 0; x < w + 8; ++x) {
        // The covered box is the ellipse's box widened by grow before it and by growFar after it,
        // on both axes.
        bool inBox = x >= 4 - grow && x < 4 + w + growFar && y >= 4 - grow && y < 4 + h + growFar;
        if (!inBox) {
          ASSERT_EQ(s.GetPixel(x, y), kBack) << round;
        }
      }
    // Pixel centres decide, so only ellipses that are not too flat reach
    // the middle of every side.
    if (grow == 0 && growFar == 0 && std::max(w, h) <= 2 * std::min(w, h)) {
      // This runs only when no solid pen widens the covered box, because it tests the box's own
      // sides. h / 2 and w / 2 round down, which picks the later of the two middle rows or columns
      // when a size is even.
      EXPECT_NE(s.GetPixel(4, 4 + h / 2), kBack) << round;
      EXPECT_NE(s.GetPixel(4 + w - 1, 4 + h / 2), kBack) << round;
      EXPECT_NE(s.GetPixel(4 + w / 2, 4), kBack) << round;
      EXPECT_NE(s.GetPixel(4 + w / 2, 4 + h - 1), kBack) << round;
    }
    // Without a pen the fill is the set of pixel centres inside the
    // inscribed ellipse.
    if (style == PS_NULL) {
      for (int y = 0; y < h + 8; ++y)
        for (int x = 0; x < w + 8; ++x) {
          // X and Y are twice the offset of the pixel centre (x + 0.5) from the box centre. That
          // makes X / w and Y / h the unit ellipse coordinates without fractions, and the test
          // below is the ellipse equation multiplied by w²h².
          int64_t X = 2 * (x - 4) + 1 - w, Y = 2 * (y - 4) + 1 - h;
          // For example, in a 5 x 5 box the corner pixel has X = Y = -4, and 400 + 400 = 800 >
          // 625, so it is outside. The next pixel along the top has X = -2, and 100 + 400 = 500,
          // so it is inside, as in the no-pen footprint.
          bool inside = x >= 4 && y >= 4 && X * X * h * h + Y * Y * w * w <= int64_t{w} * w * h * h;
          ASSERT_EQ(s.GetPixel(x, y) == kBrush, inside) << round << " at " << x << "," << y;
        }
    }
  }
}

TEST(RasterShapes, LinesStepOnePixelPerColumnAndStayNearTheirLine) {
  std::mt19937 random(9);
  // Endpoints run from -30 to 70, so on the 40 x 40 surface both the clip rectangle and the
  // surface edges cut the line.
  std::uniform_int_distribution<int> coordinate(-30, 70);
  for (int round = 0; round < 500; ++round) {
    int x0 = coordinate(random), y0 = coordinate(random), x1 = coordinate(random), y1 = coordinate(random);
    // The whole line on a large surface, and the same line clipped on a
    // small one, must agree where both draw.
    CRasterSurface whole(120, 120), part(40, 40);
    // The large surface draws the line shifted by 40, which places every endpoint between 10 and
    // 110, wholly on its 120 x 120 area.
    CDC big(&whole), small(&part);
    big.SelectObject(CPen(PS_SOLID, 1, 0xFFFFFF));
    small.SelectObject(CPen(PS_SOLID, 1, 0xFFFFFF));
    big.MoveTo(x0 + 40, y0 + 40);
    big.LineTo(x1 + 40, y1 + 40);
    // The clip rectangle covers columns 5 to 32 and rows 7 to 35, with right and bottom excluded.
    small.IntersectClipRect(5, 7, 33, 36);
    small.MoveTo(x0, y0);
    small.LineTo(x1, y1);
    int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    // Ties go to x, so an exact diagonal steps one pixel per column.
    bool xMajor = dx >= dy;
    std::set<int> majors;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x) {
        // A pixel still 0 counts as undrawn. The pen is white, so every drawn pixel is nonzero.
        if (whole.GetPixel(x, y) == 0) continue;
        int px = x - 40, py = y - 40;
        // Never the end pixel; one pixel per step of the major axis, within
        // half a pixel of the ideal line across it.
        ASSERT_FALSE(px == x1 && py == y1) << round;
        // The insert fails on a repeated major coordinate, which would mean two pixels on the same
        // step.
        ASSERT_TRUE(majors.insert(xMajor ? px : py).second) << round;
        double t = xMajor ? double(px - x0) / (x1 - x0) : double(py - y0) / (y1 - y0);
        double ideal = xMajor ? y0 + t * (y1 - y0) : x0 + t * (x1 - x0);
        // For example, the line (0, 0) to (6, 2) has ideal rows 1/3, 2/3, 1, 4/3 and 5/3 at
        // columns 1 to 5. The nearest rows are 0, 1, 1, 1 and 2, as the shallow-line footprint
        // shows. The 1e-9 absorbs rounding at exact halves.
        ASSERT_LE(std::fabs((xMajor ? py : px) - ideal), 0.5 + 1e-9) << round;
        bool inClip = px >= 5 && px < 33 && py >= 7 && py < 36;
        if (px >= 0 && px < 40 && py >= 0 && py < 40) {
          // The clipped drawing has a pixel exactly where the whole line has one inside the clip,
          // and none outside it.
          ASSERT_EQ(part.GetPixel(px, py) != 0, inClip) << round;
        }
      }
    // Leaving out the end pixel gives exactly max(dx, dy) pixels. For example, (1, 1) to (6, 1)
    // draws 5.
    EXPECT_EQ(static_cast<int>(majors.size()), std::max(dx, dy)) << round;
    // This is the converse check: the clipped drawing adds no pixel that the whole line lacks.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        if (part.GetPixel(x, y) != 0) {
          ASSERT_NE(whole.GetPixel(x + 40, y + 40), 0u) << round;
        }
  }
}

TEST(RasterShapes, HugeCoordinatesAreClippedWithoutWalkingTheWholeLine) {
  CRasterSurface s(50, 50);
  CDC dc(&s);
  dc.SelectObject(CPen(PS_SOLID, 1, 0xFFFFFF));
  // The diagonal through the surface from two billion pixels away.
  dc.MoveTo(-2000000000, -2000000000);
  dc.LineTo(2000000000, 2000000000);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(s.GetPixel(i, i), 0xFFFFFFu) << i;
  // A 3-wide pen centred on column 25 covers columns 24 to 26 over the whole height.
  dc.SelectObject(CPen(PS_SOLID, 3, 0x00FF00));
  dc.MoveTo(25, -2000000000);
  dc.LineTo(25, 2000000000);
  EXPECT_EQ(s.GetPixel(24, 10), 0x00FF00u);
  EXPECT_EQ(s.GetPixel(26, 49), 0x00FF00u);
  dc.SelectObject(CBrush(0x0000FF));
  // The centre of this box is (0, 0), so the surface's top-left pixel lies deep inside the fill.
  dc.Ellipse(-2000000000, -2000000000, 2000000000, 2000000000);
  EXPECT_EQ(s.GetPixel(0, 0), 0x0000FFu);
  // Pens of absurd width end in reasonable time and cover what they reach.
  dc.SelectObject(CPen(PS_SOLID, 1000000000, 0x654321));
  dc.MoveTo(0, 0);
  dc.LineTo(3, 0);
  EXPECT_EQ(s.GetPixel(49, 49), 0x654321u);
  // An inside-frame pen stays within the box 10 to 19. Pixel (20, 20) therefore keeps the colour
  // of the previous wide line.
  dc.SelectObject(CPen(PS_INSIDEFRAME, 1000000000, 0x0000FF));
  dc.Rectangle(10, 10, 20, 20);
  EXPECT_EQ(s.GetPixel(15, 15), 0x0000FFu);
  EXPECT_EQ(s.GetPixel(20, 20), 0x654321u);
  const POINT32 huge[] = {{-2000000000, -2000000000}, {2000000000, 0}, {0, 2000000000}};
  dc.SelectObject(CBrush(0x123456));
  // The inside-frame pen is still selected, yet the fill colour must show at (10, 10).
  dc.Polygon(huge, 3);
  EXPECT_EQ(s.GetPixel(10, 10), 0x123456u);
}

TEST(RasterShapes, ClipAndSurfaceEdgesCutEveryShape) {
  // Each shape drawn clipped equals the unclipped drawing inside the clip
  // and leaves everything outside it alone.
  std::vector<std::function<void(CDC&)>> shapes = {
      [](CDC& dc) { dc.SelectObject(CPen(PS_SOLID, 4, 0x112233)), dc.MoveTo(-5, 3), dc.LineTo(45, 37); },
      [](CDC& dc) { dc.SelectObject(CPen(PS_SOLID, 2, 0x112233)), dc.Rectangle(-3, 2, 30, 50); },
      [](CDC& dc) { dc.SelectObject(CPen(PS_SOLID, 1, 0x112233)), dc.Ellipse(5, -9, 48, 33); },
      [](CDC& dc) {
        const POINT32 p[] = {{-10, 20}, {20, -10}, {50, 20}, {20, 50}};
        dc.Polygon(p, 4);
      },
      [](CDC& dc) {
        // Each row y gets a span from -7 to y, a staircase whose left part lies off the surface.
        for (int y = -3; y < 45; ++y) dc.FillSpan(y, -7, y, 0x445566);
      },
  };
  for (size_t i = 0; i < shapes.size(); ++i) {
    CRasterSurface full(40, 40), clipped(40, 40);
    full.Fill(kBack);
    clipped.Fill(kBack);
    CDC a(&full), b(&clipped);
    // Swapped corners give the same rectangle, 6 to 30 by 4 to 35. The next call narrows it to 6
    // to 28.
    b.IntersectClipRect(30, 35, 6, 4);  // corners in either order
    b.IntersectClipRect(0, 0, 28, 40);
    RECT32 box;
    // The clip box is non-empty here, so GetClipBox returns true and reports the combined
    // rectangle.
    ASSERT_TRUE(b.GetClipBox(box));
    EXPECT_EQ(box, (RECT32{6, 4, 28, 35}));
    shapes[i](a);
    shapes[i](b);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        bool in = x >= 6 && x < 28 && y >= 4 && y < 35;
        ASSERT_EQ(clipped.GetPixel(x, y), in ? full.GetPixel(x, y) : kBack) << "shape " << i << " at " << x << "," << y;
      }
    // nullptr removes the clip, and the box falls back to the whole surface.
    b.SetClipRect(nullptr);
    EXPECT_TRUE(b.GetClipBox(box));
    EXPECT_EQ(box, (RECT32{0, 0, 40, 40}));
  }
}

TEST(RasterShapes, PixelsSpansAndRowsOutsideTheSurfaceOrClip) {
  CRasterSurface s(10, 4);
  CDC dc(&s);
  EXPECT_EQ(dc.SetPixel(3, 2, 0xFF123456), 0x123456u);  // the top byte is dropped
  EXPECT_EQ(dc.GetPixel(3, 2), 0x123456u);
  EXPECT_EQ(dc.SetPixel(10, 0, 1), CLR_INVALID);
  EXPECT_EQ(dc.GetPixel(-1, 0), CLR_INVALID);
  dc.IntersectClipRect(0, 0, 3, 4);
  EXPECT_EQ(dc.GetPixel(3, 2), CLR_INVALID);  // outside the clip
  dc.SetROP2(R2_XORPEN);
  EXPECT_EQ(dc.SetPixel(1, 1, 0x0000FF), 0x0000FFu);  // SetPixel copies, whatever the mix
  // Under XOR the span flips what it covers. (1, 1) holds blue from SetPixel and becomes 0, while
  // (0, 1) turns blue from 0.
  dc.FillSpan(1, -5, 100, 0x0000FF);
  EXPECT_EQ(s.GetPixel(0, 1), 0x0000FFu);
  EXPECT_EQ(s.GetPixel(1, 1), 0u);
  EXPECT_EQ(s.GetPixel(3, 1), 0u);  // the clip ends the span
  dc.SetClipRect(nullptr);
  const COLORREF row[] = {1, 2, 3, 4};
  // The row starts at row 3, column 8, so only columns 8 and 9 exist. Reading back, the last two
  // entries come back as CLR_INVALID.
  dc.SetPixelRow(3, 8, row, 4);
  COLORREF back[4];
  dc.GetPixelRow(3, 8, back, 4);
  EXPECT_EQ(back[0], 1u);
  EXPECT_EQ(back[1], 2u);
  EXPECT_EQ(back[2], CLR_INVALID);
  dc.FillSolidRect(RECT32{8, 0, 20, 1}, 0xABCDEF);  // copies, clipped to the surface
  EXPECT_EQ(s.GetPixel(9, 0), 0xABCDEFu);
  // A DC with no surface ignores drawing, and still reports 96 dpi.
  CDC none;
  none.FillSpan(0, 0, 10, 1);  // no surface: nothing, no crash
  none.MoveTo(0, 0);
  EXPECT_TRUE(none.LineTo(5, 5));
  EXPECT_EQ(none.GetDeviceCaps(LOGPIXELSX), 96);
}
