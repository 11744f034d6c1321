// The 3D cursor and the transformer's guide line on a picture of our own.

#include <gtest/gtest.h>

#include "editor/core/Overlays.h"
#include "glview/Transform.h"
#include "platform/raster/DC.h"
#include "platform/raster/Surface.h"

namespace {

// A top view of the box (-100..100)^3 onto a 200 x 200 picture.
C3DSoftTransform TopView() {
  // An orthographic camera looking down from z = 1000 with y up, so world x runs right and world y
  // up on the picture; -100..100 spans the 200 pixels.
  C3DSoftTransform t;
  tagGLVIEW_CAMERA cam{};
  cam.eye = TVECTOR(0, 0, 1000);
  cam.target = TVECTOR(0, 0, 0);
  cam.up = TVECTOR(0, 1, 0);
  cam.nearZ = 1;
  cam.farZ = 2000;
  // The viewport's corners are inclusive, 0..199, which makes 200 units fall on 199 pixel steps;
  // the position checks below allow a pixel of slack for it.
  cam.viewport = RECT32{0, 0, 199, 199};
  cam.perspective = 0;
  cam.aspect = 1;
  cam.orthoLeft = -100;
  cam.orthoRight = 100;
  cam.orthoTop = 100;
  cam.orthoBottom = -100;
  t.SetCamera(cam, 0, 0, 0);
  t.Update();
  return t;
}

// Reads the picture one row at a time into a w * h vector; row y starts at index y * w.
std::vector<COLORREF> Pixels(const CDC& dc, int w, int h) {
  std::vector<COLORREF> p(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y) dc.GetPixelRow(y, 0, &p[static_cast<size_t>(y * w)], w);
  return p;
}

}  // namespace

TEST(Cursor, PlacedOnTheBoxCentreWithAThirtiethOfItsDiagonal) {
  C3DCursor cursor;
  // The box (0,0,0)..(30,40,0) has its centre at (15,20,0) and a diagonal of 50, so the size
  // expected is 50 / 30.
  cursor.Place(TVECTOR(0, 0, 0), TVECTOR(30, 40, 0));
  EXPECT_NEAR(cursor.GetSize(), 50.0f / 30.0f, 1e-5);
  EXPECT_TRUE(*cursor.GetPosition() == TVECTOR(15, 20, 0));
}

TEST(Cursor, MovesInTheScreensPlaneThroughTheAnchorAndDrawsItselfAway) {
  C3DSoftTransform top = TopView();
  C3DCursor cursor;
  cursor.Place(TVECTOR(-10, -10, 4), TVECTOR(10, 10, 6));  // anchor at z = 5
  // On this view pixel (150, 50) is about x = -100 + 150 = 50 and y = 100 - 50 = 50; the depth
  // comes from the plane through the anchor, z = 5.
  cursor.MoveOnScreen(POINT32{150, 50}, 1, top, false);
  const TVECTOR p = *cursor.GetPosition();
  EXPECT_NEAR(p.z, 5.0f, 1e-3);
  EXPECT_NEAR(p.x, 50.0f, 1.0f);
  EXPECT_NEAR(p.y, 50.0f, 1.0f);
  EXPECT_TRUE(cursor.GetAnchor() == TVECTOR(0, 0, 5));

  CRasterSurface surface;
  surface.Create(200, 200);
  CDC dc(&surface);
  dc.FillSolidRect(0, 0, 200, 200, 0x336699);
  const std::vector<COLORREF> before = Pixels(dc, 200, 200);
  // The cross is drawn by inverting the pixels below it, so its centre on 0x336699 reads 0xFFFFFF
  // - 0x336699, and the same Draw a second time puts back every pixel.
  cursor.Draw(&dc, 1, top, false);
  EXPECT_NE(Pixels(dc, 200, 200), before);
  EXPECT_EQ(dc.GetPixel(150, 50), 0xFFFFFF - 0x336699);  // the centre of the cross
  cursor.Draw(&dc, 1, top, false);
  EXPECT_EQ(Pixels(dc, 200, 200), before);

  // Drawn at a new place with the old one erased: only the new cross shows.
  cursor.Draw(&dc, 1, top, false);
  cursor.MoveOnScreen(POINT32{60, 120}, 1, top, false);
  // With its last argument true, Draw first clears the cross at the old place, so pixel (150, 50)
  // shows the background again and only (60, 120) is changed.
  cursor.Draw(&dc, 1, top, true);
  EXPECT_EQ(dc.GetPixel(150, 50), 0x336699);
  EXPECT_NE(dc.GetPixel(60, 120), 0x336699);
  cursor.ReturnToAnchor();
  EXPECT_TRUE(*cursor.GetPosition() == TVECTOR(0, 0, 5));
}

TEST(Transformer, ValuesAndTheGuideLine) {
  CTransformer t;
  TVECTOR v;
  // A new transformer has no centre yet, so GetCentre reports failure.
  EXPECT_FALSE(t.GetCentre(v));
  const TVECTOR c(0, 0, 0), a(50, 0, 0), b(0, 50, 0);
  t.SetCentre(&c);
  t.SetStart(a);
  EXPECT_TRUE(t.IsStarted());
  t.SetCurrent(&a);
  // Setting a second current point turns the first one into the previous point.
  t.SetCurrent(&b);
  ASSERT_TRUE(t.GetPrevious(v));
  EXPECT_TRUE(v == a);

  C3DSoftTransform top = TopView();
  CRasterSurface surface;
  surface.Create(200, 200);
  CDC dc(&surface);
  dc.FillSolidRect(0, 0, 200, 200, 0x000000);
  // The guide line runs from the centre's pixel to the current point's pixel; the pixel halfway
  // between them lies on it, white on black, and a second Draw takes it away again.
  t.Draw(&dc, top, false);
  POINT32 cp, bp;
  ASSERT_TRUE(t.CentrePixel(top, cp) && t.CurrentPixel(top, bp));
  EXPECT_EQ(dc.GetPixel((cp.x + bp.x) / 2, (cp.y + bp.y) / 2), 0xFFFFFF);
  t.Draw(&dc, top, false);
  EXPECT_EQ(dc.GetPixel((cp.x + bp.x) / 2, (cp.y + bp.y) / 2), 0x000000);

  // Clearing the current point also clears the start, while the centre stays until Reset.
  t.SetCurrent(nullptr);
  EXPECT_FALSE(t.GetCurrent(v));
  EXPECT_FALSE(t.GetStart(v));
  t.Reset();
  EXPECT_FALSE(t.GetCentre(v));
  EXPECT_FALSE(t.IsStarted());
}
