/*
 * Exercises a single CGLViewScreen and the controllers that hold several: engine switching,
 * fitting the camera's extents, viewport changes, rotation, the title and axis triad overlay,
 * fitting a scene with ZoomAll, and the quad layout's splitters, hit testing, drag feedback and
 * linked orthographic views. Drawing goes through FakeEngine and FakeEngine2D, whose call strings
 * let the overlay tests check exact pixels and order. Scenes are one buffer holding the eight
 * corners of a box; a test projects them with the screen's transform and index before reading
 * their pixel bounds, so Project must come before GetPixelBox.
 */
#include <gtest/gtest.h>

#include "platform/StringTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "FakeEngines.h"
#include "glview/ScreenCtrl.h"
#include "glview/VertexBufferCtrl.h"
#include "platform/raster/DC.h"

namespace {

// The orthographic extents are 100 by 100 but centred at y = 10, so tests can see whether fitting
// keeps the middle.
tagGLVIEW_CAMERA OrthoCamera(RECT32 viewport) {
  tagGLVIEW_CAMERA c{};
  c.eye = {0, 0, 100};
  c.up = {0, 1, 0};
  c.nearZ = 10;
  c.farZ = 200;
  c.viewport = viewport;
  c.perspective = 0;
  c.fov = 0.5f;
  c.aspect = 1;
  c.orthoLeft = -50, c.orthoRight = 50, c.orthoTop = 60, c.orthoBottom = -40;
  return c;
}

// Reads the extents from the transform's camera after any fitting, not from the camera that was
// passed in.
double Width(const C3DTransform* t) { return t->GetCamera().orthoRight - t->GetCamera().orthoLeft; }
double Height(const C3DTransform* t) { return t->GetCamera().orthoTop - t->GetCamera().orthoBottom; }

TEST(Screen, ANewScreenIsAnInactiveVisibleWireScreenWithACornerTriad) {
  CGLViewScreen s;
  s.Init(0, GLVE_SOFTWARE);
  EXPECT_FALSE(s.IsActive());
  EXPECT_TRUE(s.IsVisible());
  EXPECT_EQ(s.GetRenderMode(), GLVS_WIRE);
  EXPECT_NE(dynamic_cast<C3DSoftTransform*>(s.GetTransform()), nullptr);
  tagGLVIEW_SCREEN_PARAM p;
  s.GetDrawParams(p);
  EXPECT_EQ(p.triadPlacement, GLVT_CORNER);
  EXPECT_STREQ(p.title, "");
  // An engine type outside the known ones leaves the screen with no transform, which then counts
  // as empty.
  s.SetEngineType(7);
  EXPECT_EQ(s.GetTransform(), nullptr);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(Screen, SwitchingTheEngineKeepsCameraAnglesAndMatrices) {
  CGLViewScreen s;
  s.Init(2, GLVE_SOFTWARE);
  s.SetCamera(OrthoCamera({0, 0, 199, 99}), 30, 10, -20);
  s.TranslateByDrag({10, 10}, {30, 20});
  tagGLVIEW_TRANSFORM_STATE before, after;
  s.GetState(before);
  tagTMATRIX mv = s.GetTransform()->GetModelView(), proj = s.GetTransform()->GetProjection();
  s.SetEngineType(GLVE_OPENGL);
  EXPECT_NE(dynamic_cast<C3DOpenGLTransform*>(s.GetTransform()), nullptr);
  s.GetState(after);
  // The state is compared byte for byte, so switching must carry angles, translation and camera
  // across exactly rather than recompute them.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(s.GetTransform()->GetModelView(), mv);
  EXPECT_EQ(s.GetTransform()->GetProjection(), proj);
}

TEST(Screen, SetCameraFitsTheOrthographicExtentsToTheViewport) {
  struct Case {
    RECT32 viewport;
    float left, right, top, bottom;  // given
    double width, height;            // expected, same middle
  } cases[] = {
      {{0, 0, 199, 99}, -50, 50, 50, -50, 200, 100},   // wide viewport widens
      {{0, 0, 99, 199}, -50, 50, 50, -50, 100, 200},   // tall viewport heightens
      {{0, 0, 199, 99}, 0, 400, 100, 0, 400, 200},     // wider extents heighten
  };
  // A 200 x 100 viewport has aspect 2, so 100 x 100 extents widen to 200 x 100, while 400 x 100
  // extents on it grow in height to 400 / 2 = 200; extents only grow, and the sums checked below
  // show the centre stays.
  for (const Case& k : cases) {
    CGLViewScreen s;
    s.Init(1, GLVE_SOFTWARE);
    tagGLVIEW_CAMERA c = OrthoCamera(k.viewport);
    c.orthoLeft = k.left, c.orthoRight = k.right, c.orthoTop = k.top, c.orthoBottom = k.bottom;
    s.SetCamera(c, 0, 0, 0);
    const tagGLVIEW_CAMERA& got = s.GetTransform()->GetCamera();
    EXPECT_FLOAT_EQ(Width(s.GetTransform()), k.width);
    EXPECT_FLOAT_EQ(Height(s.GetTransform()), k.height);
    EXPECT_FLOAT_EQ(got.orthoLeft + got.orthoRight, k.left + k.right);
    EXPECT_FLOAT_EQ(got.orthoTop + got.orthoBottom, k.top + k.bottom);
  }
}

TEST(Screen, ANewViewportKeepsTheOrthographicScale) {
  CGLViewScreen s;
  s.Init(1, GLVE_SOFTWARE);
  s.SetCamera(OrthoCamera({0, 0, 200, 100}), 0, 0, 0);
  double w = Width(s.GetTransform());
  s.SetViewportRect({0, 0, 200, 50});  // only the height shrinks
  // Units per pixel stay fixed, so a viewport that loses height loses picture height while the
  // width holds.
  EXPECT_FLOAT_EQ(Width(s.GetTransform()), w);
  EXPECT_FLOAT_EQ(Height(s.GetTransform()), w / 4);
  // The viewport change is flagged on the transform.
  EXPECT_EQ(s.GetTransform()->GetViewportChanged(), 1);
  s.SetViewportRect({0, 0, 400, 50});  // only the width grows
  EXPECT_FLOAT_EQ(Height(s.GetTransform()), w / 4);
  EXPECT_FLOAT_EQ(Width(s.GetTransform()), 2 * w);

  // A viewport without area keeps the picture, and the old one comes back.
  tagTMATRIX proj = s.GetTransform()->GetProjection();
  // Zero width leaves the last projection in place, and restoring the size brings back the same
  // scale.
  s.SetViewportRect({0, 0, 0, 50});
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetTransform()->GetProjection(), proj);
  s.SetViewportRect({0, 0, 400, 50});
  EXPECT_FALSE(s.IsEmpty());
  EXPECT_FLOAT_EQ(Width(s.GetTransform()), 2 * w);
}

TEST(Screen, RotatingTwiceByNinetyEqualsSettingTheAnglesOnce) {
  CGLViewScreen a, b;
  for (CGLViewScreen* s : {&a, &b}) {
    s->Init(0, GLVE_SOFTWARE);
    tagGLVIEW_CAMERA c = OrthoCamera({0, 0, 99, 99});
    c.target = {1, 2, 3};
    s->SetCamera(c, 20, 30, 40);
  }
  // Two quarter turns about Y add 180 to the starting 30, giving 210, while the other angles stay
  // put.
  a.RotateY(90);
  a.RotateY(90);
  const float angles[3] = {20, 210, 40};
  b.SetAngles(angles);
  float got[3];
  a.GetAngles(got);
  EXPECT_FLOAT_EQ(got[1], 210);
  // The composed turns must match the matrix built straight from the final angles, within 1e-4 per
  // element.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.GetTransform()->GetModelView().m[i], b.GetTransform()->GetModelView().m[i], 1e-4);
}

TEST(Screen, TitleAndAxisTriadAt96PixelsPerInch) {
  CGLViewScreen s;
  s.Init(1, GLVE_SOFTWARE);
  s.SetCamera(OrthoCamera({0, 0, 299, 199}), 0, 0, 0);  // top view: X right, Y up, Z at the viewer
  tagGLVIEW_SCREEN_PARAM p;
  s.GetDrawParams(p);
  p.SetTitle("Top");
  s.SetDrawParams(p);
  tagGLVIEW_VIEW_PARAM vp;
  FakeEngine engine;
  FakeEngine2D e2(&engine);
  s.DrawOverlay(&e2, nullptr, &vp);  // no device context: 96 pixels per inch
  // Inactive title colours; the triad 30 pixels in from the left and bottom
  // edges, arms 19 pixels long, Z pointing at the viewer left out.
  std::vector<std::string> expected = {
      "text 0 0  Top  colour 0",
      "text 49 169 X colour " + std::to_string(0x0000FF),
      "pen 1 " + std::to_string(0x0000FF),
      "line 30 169 49 169",
      "delete pen",
      "text 30 150 Y colour " + std::to_string(0x00FF00),
      "pen 1 " + std::to_string(0x00FF00),
      "line 30 169 30 150",
      "delete pen",
  };
  // The viewport bottom is 199, so the triad origin lies at 199 - 30 = 169, and the arms end at 30
  // + 19 = 49 and 169 - 19 = 150; each letter is drawn before its pen is made, used for one line
  // and deleted.
  EXPECT_EQ(e2.calls, expected);
  int32_t attributes[4];
  e2.GetTextAttributes(attributes);
  // Each label is drawn in its own colour, yet the text colour is back to its earlier value
  // afterwards.
  EXPECT_EQ(attributes[GLVTA_TEXT_COLOR], 0);  // restored
}

TEST(Screen, TheAxisAlongTheLineOfSightIsLeftOut) {
  struct Case {
    float angles[3];
    const char* letters;
  } cases[] = {{{0, 0, 0}, "XY"}, {{90, 0, 0}, "XZ"}, {{90, 0, 90}, "YZ"}, {{60, 0, -30}, "XYZ"}};
  for (const Case& k : cases) {
    CGLViewScreen s;
    s.Init(1, GLVE_SOFTWARE);
    s.SetCamera(OrthoCamera({0, 0, 299, 199}), k.angles[0], k.angles[1], k.angles[2]);
    tagGLVIEW_VIEW_PARAM vp;
    FakeEngine engine;
    FakeEngine2D e2(&engine);
    s.DrawAxisTriad(&e2, nullptr, &vp);
    std::string letters;
    for (const std::string& call : e2.calls)
      if (call.rfind("text", 0) == 0) letters += call[call.find(' ', call.find(' ', 5) + 1) + 1];
    EXPECT_EQ(letters, k.letters) << k.angles[0] << " " << k.angles[2];
  }
}

// A perspective camera close to the origin: each arm still points where a
// short step along its axis projects (a long one ended behind the eye and
// turned the arm round).
TEST(Screen, TheTriadOfACloseCameraPointsAlongItsAxes) {
  // Near and far planes scale with the distance, keeping their ratio at 1000.
  for (float distance : {2.0f, 50.0f, 5000.0f}) {
    CGLViewScreen s;
    s.Init(1, GLVE_SOFTWARE);
    tagGLVIEW_CAMERA c = OrthoCamera({0, 0, 299, 199});
    c.perspective = 1;
    c.fov = 0.5f;
    c.aspect = 1.5f;
    c.eye = {0, 0, distance};
    c.nearZ = distance / 100, c.farZ = distance * 10;
    s.SetCamera(c, 60, 0, -30);
    tagGLVIEW_VIEW_PARAM vp;
    FakeEngine engine;
    FakeEngine2D e2(&engine);
    s.DrawAxisTriad(&e2, nullptr, &vp);
    const C3DTransform& t = *s.GetTransform();
    int arms = 0;
    for (const std::string& call : e2.calls) {
      if (call.rfind("line", 0) != 0) continue;
      int x0, y0, x1, y1;
      ASSERT_EQ(std::sscanf(call.c_str(), "line %d %d %d %d", &x0, &y0, &x1, &y1), 4);
      // The camera looks at the origin, so a short step from it projects
      // along the axis' direction in view space (screen y runs down).
      TVECTOR axis;
      (arms == 0 ? axis.x : arms == 1 ? axis.y : axis.z) = 1;
      const TVECTOR seen = t.GetModelView().TransformVector(axis);
      const double ax = x1 - x0, ay = y1 - y0, bx = seen.x, by = -seen.y;
      const double cosine = (ax * bx + ay * by) / std::hypot(ax, ay) / std::hypot(bx, by);
      // A cosine above 0.99 allows about 8 degrees between the drawn arm and the axis' direction
      // on screen.
      EXPECT_GT(cosine, 0.99) << "distance " << distance << " arm " << arms;
      ++arms;
    }
    EXPECT_EQ(arms, 3) << distance;
  }
}

// A scene of one box, as the picking tests build it.
class ZoomScene : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loops below fill the eight vertices x-major, index = 4 x + 2 y + z over the two values
    // of each: x = 50, y = -10, z = 40 gives index 5.
    IGLViewVertexBuffer* b = ctrl.CreateBuffer(GLVB_POLYGONS, 8, 0);
    int i = 0;
    for (float x : {-30.f, 50.f})
      for (float y : {-10.f, 20.f})
        for (float z : {0.f, 40.f}) b->SetVertex(i++, {x, y, z}, nullptr);
    ctrl.AddBuffer(b, nullptr);
  }

  // The pixel box of the scene after projecting onto the screen.
  RECT32 PixelBox(IGLViewScreen& s) {
    // Projecting into the screen's slot must run before GetPixelBox reads the bounds.
    ctrl.Project(*s.GetTransform(), s.GetIndex(), TRUE);
    POINT32 a, b;
    EXPECT_TRUE(ctrl.GetPixelBox(*s.GetTransform(), s.GetIndex(), a, b));
    return {a.x, a.y, b.x, b.y};
  }

  CGLViewVertexBufferCtrl ctrl;
};

TEST_F(ZoomScene, ZoomAllFitsTheSceneWithinTheMargin) {
  for (int perspective : {1, 0}) {
    CGLViewScreenCtrl screens;
    FakeEngine engine;
    ASSERT_TRUE(screens.Init(nullptr, GLVE_SOFTWARE, &engine));
    IGLViewScreen& s = *screens.GetScreen(0);
    RECT32 rect = {0, 0, 399, 299};
    screens.Layout(rect, {-30, -10, 0}, {50, 20, 40});
    s.SetProjectionKind(perspective);
    // The pan puts the scene off centre, so the centring checks below prove ZoomAll recentres as
    // well as scales.
    s.TranslateByDrag({0, 0}, {77, -13});  // panned away first
    POINT32 margin = {20, 20};
    s.ZoomAll(&ctrl, &margin);
    RECT32 box = PixelBox(s);
    SCOPED_TRACE(perspective);
    // The margin is measured at the scale before the fit, so it comes out
    // a little narrower (about 20 x 299 / 339 pixels here).
    EXPECT_GE(box.left, 20 - 4);
    EXPECT_GE(box.top, 20 - 4);
    EXPECT_LE(box.right, 399 - 20 + 4);
    EXPECT_LE(box.bottom, 299 - 20 + 4);
    // As large as the margin allows in at least one direction.
    EXPECT_TRUE(box.left <= 24 || box.top <= 24 || box.right >= 375 || box.bottom >= 275);
    // Centred.
    EXPECT_NEAR((box.left + box.right) / 2.0, 200, 3);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, 150, 3);
  }
}

// The cameras are laid out for one scene and the fit then meets another:
// the empty scene's default box before the first import, or a model much
// smaller or larger than the one laid out for. Every screen of the quad
// view must show the whole scene centred and filling it within the margin,
// with nothing cut by the clipping planes.
TEST(QuadZoom, ZoomAllFitsASceneOtherThanTheOneLaidOutFor) {
  const TVECTOR emptyLo(-500, -500, -500), emptyHi(500, 500, 500);
  struct Case {
    const char* name;
    TVECTOR layoutLo, layoutHi;  // the box the cameras were laid out for
    TVECTOR lo, hi;              // the scene at the fit
    int fits;
  } cases[] = {
      {"small model after the empty scene", emptyLo, emptyHi, {-0.46f, 0, -1.62f}, {0.46f, 1.52f, 1.62f}, 1},
      {"fitted twice", emptyLo, emptyHi, {-0.46f, 0, -1.62f}, {0.46f, 1.52f, 1.62f}, 2},
      {"small model off the origin", emptyLo, emptyHi, {120, 40, -3}, {122, 41, 1}, 1},
      {"large model after the empty scene", emptyLo, emptyHi, {-20000, -5000, 0}, {20000, 5000, 30000}, 1},
      {"the model laid out for", {-0.46f, 0, -1.62f}, {0.46f, 1.52f, 1.62f}, {-0.46f, 0, -1.62f},
       {0.46f, 1.52f, 1.62f}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CGLViewVertexBufferCtrl ctrl;
    IGLViewVertexBuffer* b = ctrl.CreateBuffer(GLVB_POLYGONS, 8, 0);
    int i = 0;
    for (float x : {k.lo.x, k.hi.x})
      for (float y : {k.lo.y, k.hi.y})
        for (float z : {k.lo.z, k.hi.z}) b->SetVertex(i++, {x, y, z}, nullptr);
    ctrl.AddBuffer(b, nullptr);
    CGLViewMultiScreenCtrl screens;
    FakeEngine engine;
    ASSERT_TRUE(screens.Init(nullptr, GLVE_SOFTWARE, &engine));
    // The cameras are laid out for the case's layout box, then fitted to a scene box that may
    // differ greatly from it.
    screens.Layout({0, 0, 1099, 667}, k.layoutLo, k.layoutHi);
    const POINT32 margin = {10, 10};
    // A second fit must land where the first did, so repeated fits cannot drift.
    for (int f = 0; f < k.fits; ++f) screens.ZoomAll(&ctrl, &margin);
    for (int s = 0; s < screens.GetCount(); ++s) {
      IGLViewScreen& screen = *screens.GetScreen(s);
      SCOPED_TRACE(screen.GetIndex());
      ctrl.Project(*screen.GetTransform(), screen.GetIndex(), TRUE);
      POINT32 a, c;
      ASSERT_TRUE(ctrl.GetPixelBox(*screen.GetTransform(), screen.GetIndex(), a, c));
      const RECT32 vp = *screen.GetViewportRect();
      EXPECT_GE(a.x, vp.left + 10 - 4);
      EXPECT_GE(a.y, vp.top + 10 - 4);
      EXPECT_LE(c.x, vp.right - 10 + 4);
      EXPECT_LE(c.y, vp.bottom - 10 + 4);
      // 16 is the 10-pixel margin plus 6 pixels of slack: at least one edge of the box must come
      // that close to the viewport border, so the scene fills the screen in some direction.
      EXPECT_TRUE(a.x <= vp.left + 16 || a.y <= vp.top + 16 || c.x >= vp.right - 16 || c.y >= vp.bottom - 16)
          << "box " << a.x << " " << a.y << " " << c.x << " " << c.y;
      EXPECT_NEAR((a.x + c.x) / 2.0, (vp.left + vp.right) / 2.0, 3);
      EXPECT_NEAR((a.y + c.y) / 2.0, (vp.top + vp.bottom) / 2.0, 3);
      for (int v = 0; v < 8; ++v) {
        // A normalised depth outside -1..1 means the near or far plane would clip that corner.
        const float z = b->GetVertexArray()->GetAt(v)->GetNormalized(screen.GetIndex())->z;
        EXPECT_TRUE(z >= -1 && z <= 1) << "corner " << v << " cut at depth " << z;
      }
    }
  }
}

TEST_F(ZoomScene, AScreenWithoutAreaIsNotZoomed) {
  CGLViewScreen s;
  s.Init(0, GLVE_SOFTWARE);
  tagGLVIEW_CAMERA c = OrthoCamera({0, 0, 99, 99});
  s.SetCamera(c, 0, 0, 0);
  // Left equal to right leaves no width, so the screen counts as without area.
  s.SetViewportRect({50, 0, 50, 99});
  tagGLVIEW_TRANSFORM_STATE before, after;
  s.GetState(before);
  s.ZoomAll(&ctrl, nullptr);
  s.ZoomByDrag({0, 0}, {0, 30});
  s.GetState(after);
  // Neither ZoomAll nor ZoomByDrag may touch such a screen's state, compared byte for byte.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// ---- Controllers ------------------------------------------------------------------

class RecordingHost : public IGLViewHost {
 public:
  CDC* GetFeedbackDC() override { return feedback; }
  CDC* feedback = nullptr;
  // Capture and cursor are remembered so tests can check what the controller asked of the host;
  // feedback is the device context handed out for drag feedback, null unless a test sets it.
  void CaptureMouse() override { captured = true; }
  void ReleaseMouse() override { captured = false; }
  void SetCursor(int id) override { cursor = id; }
  bool captured = false;
  int cursor = 0;
};

class Quad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ctrl.Init(nullptr, GLVE_SOFTWARE, &engine));
    // An 800 x 600 rectangle with the cameras laid out for a 20-unit cube round the origin.
    ctrl.Layout({0, 0, 799, 599}, {-10, -10, -10}, {10, 10, 10});
  }
  RECT32 Viewport(int i) { return *ctrl.GetScreen(i)->GetViewportRect(); }

  FakeEngine engine;
  CGLViewMultiScreenCtrl ctrl;
  RecordingHost host;
};

TEST(QuadTitles, TheScreensAreTitledInTheLanguageOfTheTexts) {
  // Texts are set before Init and reset right after it, so the titles must be read at Init and
  // kept, not looked up later.
  SetString(IDS_SCREEN_PERSPECTIVE, "Perspektive");
  SetString(IDS_SCREEN_TOP, "Oben");
  SetString(IDS_SCREEN_FRONT, "Vorne");
  SetString(IDS_SCREEN_SIDE, "Seite");
  FakeEngine engine;
  CGLViewMultiScreenCtrl ctrl;
  ASSERT_TRUE(ctrl.Init(nullptr, GLVE_SOFTWARE, &engine));
  ResetStringTable();
  const char* titles[] = {"Perspektive", "Oben", "Vorne", "Seite"};
  for (int i = 0; i < 4; ++i) {
    tagGLVIEW_SCREEN_PARAM p;
    ctrl.GetScreen(i)->GetDrawParams(p);
    EXPECT_STREQ(p.title, titles[i]);
  }
}

TEST_F(Quad, TheFourScreensAndTheirQuadrants) {
  EXPECT_EQ(ctrl.GetCount(), 4);
  const char* titles[] = {"Perspective", "Top", "Front", "Side"};
  // Screen 0 takes the top-right quadrant, 1 the top-left, 2 the bottom-left and 3 the
  // bottom-right; only screen 0 uses a perspective projection.
  const RECT32 quadrants[] = {{400, 0, 799, 299}, {0, 0, 399, 299}, {0, 300, 399, 599}, {400, 300, 799, 599}};
  for (int i = 0; i < 4; ++i) {
    tagGLVIEW_SCREEN_PARAM p;
    ctrl.GetScreen(i)->GetDrawParams(p);
    EXPECT_STREQ(p.title, titles[i]);
    EXPECT_EQ(ctrl.GetScreen(i)->GetProjectionKind(), i == 0 ? 1 : 0);
    EXPECT_EQ(Viewport(i), quadrants[i]) << i;
  }
  EXPECT_EQ(ctrl.GetActiveScreen(), ctrl.GetScreen(0));
  // The border column and row belong to no screen.
  EXPECT_EQ(ctrl.ScreenAtPoint({399, 100}), nullptr);
  EXPECT_EQ(ctrl.ScreenAtPoint({100, 299}), nullptr);
  // Column 399 and row 299 lie inside screen 1's viewport rectangle yet hit nothing, while (398,
  // 298) just inside them does.
  EXPECT_EQ(ctrl.ScreenAtPoint({398, 298}), ctrl.GetScreen(1));
  EXPECT_EQ(ctrl.ScreenAtPoint({400, 300}), ctrl.GetScreen(3));
}

TEST_F(Quad, SplitsRoundTheSplitterButTruncateTheBorder) {
  struct Case {
    int width;
    float split;
    int border, splitter;
  } cases[] = {{100, 0.3333f, 33, 33}, {100, 0.335f, 33, 34}, {100, 0.f, 0, 0}, {100, 1.f, 100, 100}};
  for (const Case& k : cases) {
    ctrl.SetRect({0, 0, k.width, 100});
    ctrl.SetSplit(k.split, 0.5f);
    EXPECT_EQ(Viewport(1).right, k.border) << k.split;
    EXPECT_EQ(ctrl.SplitterPoint().x, k.splitter) << k.split;
  }
  // Any SetSplit call leaves the split marked as modified.
  EXPECT_TRUE(ctrl.IsSplitModified());
}

TEST_F(Quad, SplitterHitTestsAndCursors) {
  // The splitters cross at (400, 300).
  struct Case {
    POINT32 point;
    int hit;
    int cursor;
  } cases[] = {
      {{405, 305}, 3, GLVIEW_CURSOR_SIZEALL}, {{395, 295}, 3, GLVIEW_CURSOR_SIZEALL},
      {{406, 302}, 1, GLVIEW_CURSOR_SIZENS},  {{398, 100}, 2, GLVIEW_CURSOR_SIZEWE},
      {{100, 306}, 0, 0},                     {{100, 100}, 0, 0},
  };
  for (const Case& k : cases) {
    host.cursor = 0;
    // Codes here are 3 near the crossing, 1 on the horizontal splitter, 2 on the vertical one and
    // 0 elsewhere; (406, 302) misses the vertical splitter by 6 pixels while (405, 305) hits both,
    // so the grab band reaches 5 pixels from a line but not 6.
    EXPECT_EQ(ctrl.HitTest(k.point), k.hit);
    EXPECT_EQ(ctrl.OnSetCursor(k.point, &host), k.hit != 0);
    // A miss leaves the cursor untouched, which the reset to 0 before each case reveals.
    EXPECT_EQ(host.cursor, k.cursor);
  }
}

TEST_F(Quad, OneScreenAloneCoversTheRectangle) {
  // Screen 2 alone covers the whole rectangle and becomes active; with no splitters the old
  // crossing hits nothing.
  ctrl.SetLayout(2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ctrl.GetScreen(i)->IsVisible(), i == 2);
  EXPECT_EQ(Viewport(2), (RECT32{0, 0, 799, 599}));
  EXPECT_EQ(ctrl.GetActiveScreen(), ctrl.GetScreen(2));
  EXPECT_TRUE(ctrl.GetScreen(2)->IsActive());
  EXPECT_EQ(ctrl.HitTest({400, 300}), 0);
  EXPECT_FALSE(ctrl.OnSetCursor({400, 300}, &host));
  EXPECT_EQ(ctrl.ScreenAtPoint({700, 100}), ctrl.GetScreen(2));
  ctrl.SetRect({0, 0, 399, 299});
  EXPECT_EQ(Viewport(2), (RECT32{0, 0, 399, 299}));
}

TEST_F(Quad, DraggingASplitterToTheEdgeLeavesScreensWithoutArea) {
  // One pixel right of the vertical splitter at 400 starts a vertical drag and captures the mouse
  // without changing the active screen.
  ctrl.OnLButtonDown({401, 100}, &host);
  EXPECT_TRUE(host.captured);
  EXPECT_EQ(ctrl.GetDragKind(), CGLViewMultiScreenCtrl::kVertical);
  EXPECT_EQ(ctrl.GetActiveScreen(), ctrl.GetScreen(0));
  EXPECT_FALSE(ctrl.OnMouseMove({900, 100}, 0, &host));  // taken by the drag
  // Releasing far past the right edge clamps the split to 1.0, leaving the right-hand column
  // without width.
  EXPECT_TRUE(ctrl.OnLButtonUp({1200, 100}, &host));
  EXPECT_FALSE(host.captured);
  float split[2];
  ctrl.GetSplit(split);
  EXPECT_FLOAT_EQ(split[0], 1.0f);
  EXPECT_TRUE(ctrl.IsSplitModified());
  // The perspective and side screens have no width: not hit, not drawn.
  EXPECT_TRUE(ctrl.GetScreen(0)->IsEmpty());
  EXPECT_TRUE(ctrl.GetScreen(3)->IsEmpty());
  // (799, 100) lay in screen 0; with screen 0 empty it hits nothing, and DrawOverlays skips its
  // title.
  EXPECT_EQ(ctrl.ScreenAtPoint({799, 100}), nullptr);
  FakeEngine2D e2(&engine);
  ctrl.DrawOverlays(&e2, nullptr, nullptr);
  int titles = 0;
  for (const std::string& call : e2.calls) titles += call.find("Perspective") != std::string::npos;
  EXPECT_EQ(titles, 0);
  // Without a drag the move is the caller's.
  EXPECT_TRUE(ctrl.OnMouseMove({100, 100}, 0, &host));
  EXPECT_FALSE(ctrl.OnLButtonUp({100, 100}, &host));
  // Dragged back, the screens have area again.
  ctrl.OnLButtonDown({799, 100}, &host);
  ctrl.OnLButtonUp({400, 100}, &host);
  EXPECT_FALSE(ctrl.GetScreen(0)->IsEmpty());
}

TEST_F(Quad, DragFeedbackUndoesItself) {
  CRasterSurface picture(800, 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) picture.SetPixel(x, y, RGB(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
  const CRasterSurface before = picture;
  CDC dc(&picture);
  host.feedback = &dc;
  // The crossing, the vertical splitter and the horizontal one are pressed in turn.
  for (POINT32 press : {POINT32{400, 300}, POINT32{401, 100}, POINT32{100, 302}}) {
    ctrl.OnLButtonDown(press, &host);
    ASSERT_NE(ctrl.GetDragKind(), 0);
    ctrl.OnMouseMove({press.x + 37, press.y - 21}, 0, &host);
    // Feedback is drawn straight into the picture through the host's device context during the
    // drag.
    EXPECT_FALSE(picture == before);
    ctrl.OnMouseMove({press.x + 60, press.y + 80}, 0, &host);
    ctrl.OnMouseMove(press, 0, &host);  // back where it started: every line inverted twice
    EXPECT_TRUE(picture == before) << press.x << ", " << press.y;
    ctrl.OnLButtonUp(press, &host);
  }
}

TEST_F(Quad, TheOrthographicViewsFollowTheTopView) {
  IGLViewScreen* top = ctrl.GetScreen(1);
  // Zoom the top view to 200 units wide.
  C3DTransform* t = top->GetTransform();
  // ZoomBy divides the extents by its factor, so a factor of width / 200 leaves them 200 wide: 40
  // / (40 / 200) = 200.
  t->ZoomBy(static_cast<float>(Width(t) / 200));
  ASSERT_NEAR(Width(t), 200, 1e-3);
  // The front view takes the top view's width, and the side view takes the front view's height.
  ctrl.SyncOrthoViews(top);
  C3DTransform* front = ctrl.GetScreen(2)->GetTransform();
  C3DTransform* side = ctrl.GetScreen(3)->GetTransform();
  EXPECT_NEAR(Width(front), 200, 1e-3);
  EXPECT_NEAR(Height(side), Height(front), 1e-3);
  // Heights follow their viewports' shapes.
  const RECT32& v = front->GetCamera().viewport;
  EXPECT_NEAR(Height(front), 200.0 * (v.bottom - v.top) / (v.right - v.left), 1e-3);
  // With no source the sizes are matched to the larger.
  front->ZoomBy(0.5f);
  ctrl.SyncOrthoViews(nullptr);
  EXPECT_NEAR(Width(t), Width(front), 1e-3);
  EXPECT_NEAR(Height(side), Height(front), 1e-3);
}

}  // namespace
