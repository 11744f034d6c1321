// The drawing device: lights and boxes, picks, fonts across engine
// changes, cameras across engine changes, and the rule that every change
// stops a frame that may be reading the scene before anything changes.

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "GLTestSupport.h"

namespace {

// The picture is 320 by 240 pixels, so its centre pixel (160, 120) is where FlatCamera puts the
// world origin.
constexpr int kW = 320, kH = 240;

// Each test gets its own off-screen GL context, made current when it is built. SetUp stops the
// test if that fails, because the OpenGL engine and the glIsList checks below need a current
// context.
class Device : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gl.Ok()) << "no off-screen GL context"; }
  COffscreenGL gl{kW, kH};
};

// The two lights sit at distances taken from the diagonal of the scene box. An empty scene counts
// as the cube of +-500, whose edges are 1000 long, so d = 1000 * sqrt(3), about 1732.05. Light 0
// goes to (-d, ., 2d) and light 1 to (., d, .).
TEST_F(Device, LightsAndCamerasFollowTheSceneBox) {
  CTestHost host(kW, kH);
  ASSERT_TRUE(host.Start(GLVE_SOFTWARE));
  // Before Fit there is no scene box, and so there are no lights yet.
  EXPECT_EQ(host.Device().GetLightInfo(), nullptr);
  // An empty scene stands in the cube of +-500.
  host.Fit();
  const tagGLVIEW_LIGHT_INFO* lights = host.Device().GetLightInfo();
  ASSERT_NE(lights, nullptr);
  ASSERT_EQ(lights->lights.size(), 2u);
  const float d = 1000 * std::sqrt(3.0f);
  EXPECT_NEAR(lights->lights[0].position[0], -d, 0.01);
  EXPECT_NEAR(lights->lights[0].position[2], 2 * d, 0.01);
  EXPECT_NEAR(lights->lights[1].position[1], d, 0.01);
  EXPECT_EQ(host.Device().SetLightInfo(*lights), 164u);

  // Flat in z: only z is widened to +-500; x and y keep their extent.
  AddPoints(host.Buffers(), GLVB_POINTS, {{-100, -50, 0}, {100, 50, 0}}, 0xFFFFFF);
  // The two points span x from -100 to 100 and y from -50 to 50, with zero depth. Only z is
  // widened to 1000, so the diagonal is sqrt(200^2 + 100^2 + 1000^2) = sqrt(1050000), about
  // 1024.70.
  host.Fit();
  lights = host.Device().GetLightInfo();
  const float flat = std::sqrt(200.0f * 200 + 100 * 100 + 1000 * 1000);
  EXPECT_NEAR(lights->lights[0].position[0], -flat, 0.01);
  EXPECT_NEAR(lights->lights[0].position[1], -flat, 0.01);
  EXPECT_NEAR(lights->lights[0].position[2], 2 * flat, 0.01);
}

// A screen looking down z with one world unit a pixel: world (x, y) is
// pixel (x + 160, 120 - y).
void FlatCamera(CTestHost& host) {
  // The ortho bounds of +-160 and +-120 are half of kW and kH, which gives one world unit per
  // pixel. The eye is at z = 500, with near 10 and far 1000, so depths from 490 down to -500 are
  // in view. UpdateProjection runs after SetCamera so that the vertex pixels follow the new
  // camera.
  tagGLVIEW_CAMERA cam{};
  cam.eye = {0, 0, 500};
  cam.up = {0, 1, 0};
  cam.nearZ = 10;
  cam.farZ = 1000;
  cam.viewport = {0, 0, kW - 1, kH - 1};
  cam.aspect = static_cast<float>(kW - 1) / (kH - 1);
  cam.orthoLeft = -160;
  cam.orthoRight = 160;
  cam.orthoTop = 120;
  cam.orthoBottom = -120;
  host.Screens().GetScreen(0)->SetCamera(cam, 0, 0, 0);
  host.Screens().UpdateProjection(&host.Buffers(), TRUE);
}

TEST_F(Device, PickBufferPrefersTheEdgeOnATie) {
  CTestHost host(kW, kH);
  ASSERT_TRUE(host.Start(GLVE_SOFTWARE));
  IGLViewVertexBuffer* point = AddPoints(host.Buffers(), GLVB_POINTS, {{0.5f, 39.5f, 0}}, 0xFFFFFF);
  IGLViewVertexBuffer* edge = AddPoints(host.Buffers(), GLVB_LINES, {{-100, 0, 0}, {100, 0, 0}}, 0xFFFFFF);
  host.Fit();
  FlatCamera(host);
  ASSERT_EQ(*point->GetVertexArray()->GetAt(0)->GetPixel(0), (POINT32{160, 80}));
  EXPECT_EQ(host.Device().PickBuffer({160, 100}), edge);  // 20 pixels from both
  EXPECT_EQ(host.Device().PickBuffer({160, 85}), point);
  EXPECT_EQ(host.Device().PickBuffer({170, 115}), edge);
  // Outside every screen: nothing.
  EXPECT_EQ(host.Device().PickBuffer({kW + 5, 10}), nullptr);
}

// All three buffers are selected, then hidden is made invisible and a is deselected. Pixel (161,
// 120) is world (1, 0), next to a. With both flags TRUE, the pick selects a and clears c, but it
// leaves the invisible buffer's selection as it was.
TEST_F(Device, SelectingExclusivelyLeavesHiddenBuffersAlone) {
  CTestHost host(kW, kH);
  ASSERT_TRUE(host.Start(GLVE_SOFTWARE));
  IGLViewVertexBuffer* a = AddPoints(host.Buffers(), GLVB_POINTS, {{0, 0, 0}}, 0xFFFFFF);
  IGLViewVertexBuffer* hidden = AddPoints(host.Buffers(), GLVB_POINTS, {{50, 0, 0}}, 0xFFFFFF);
  IGLViewVertexBuffer* c = AddPoints(host.Buffers(), GLVB_POINTS, {{-50, 0, 0}}, 0xFFFFFF);
  host.Fit();
  FlatCamera(host);
  for (IGLViewVertexBuffer* b : {a, hidden, c}) b->SetSelected(TRUE);
  hidden->SetVisible(FALSE);
  a->SetSelected(FALSE);
  EXPECT_EQ(host.Device().SelectBufferAt({161, 120}, TRUE, TRUE), a);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(c->IsSelected());
  EXPECT_TRUE(hidden->IsSelected());
}

// Hide an object, turn the camera half round, show the object again: in
// both engines it is picked where it is drawn, and the marks of its
// selected vertices and (in software) its points are drawn there, not
// where the old camera had them.
TEST_F(Device, AnObjectShownAgainAfterTheCameraTurnedIsPickedAndMarkedWhereItIsDrawn) {
  // Two distinct colours let the checks below tell a vertex mark apart from a drawn point.
  constexpr COLORREF kMark = 0x0000FF, kPoint = 0x00FFFF;
  for (int engine : {GLVE_SOFTWARE, GLVE_OPENGL}) {
    SCOPED_TRACE(engine == GLVE_SOFTWARE ? "software" : "OpenGL");
    CTestHost host(kW, kH);
    ASSERT_TRUE(host.Start(engine));
    host.SetMarks(TRUE);
    AddBox(host.Buffers(), {-20, -20, -20}, {20, 20, 20}, 0x808080);
    IGLViewVertexBuffer* object = AddBox(host.Buffers(), {60, -30, -20}, {100, 10, 20}, 0x20C020);
    IGLViewVertexBuffer* points = AddPoints(host.Buffers(), GLVB_POINTS, {{120, 60, 0}, {-70, -90, 0}}, kPoint);
    // A box has 8 vertices, so every corner is selected and gets a mark. Seen down z, the corners
    // fall on four pixels.
    for (int i = 0; i < 8; ++i) object->GetVertexArray()->GetAt(i)->SetSelected(TRUE);
    host.Fit();
    FlatCamera(host);  // world (x, y) at pixel (x + 160, 120 - y)
    host.Frame(GLVS_WIRE);

    // The frame after the turn is drawn while both buffers are hidden. Their stored pixels
    // therefore still come from the old camera when they are shown again.
    for (IGLViewVertexBuffer* b : {object, points}) b->SetVisible(FALSE);
    host.Screens().GetScreen(0)->RotateZ(180);  // now world (x, y) at pixel (160 - x, 120 + y)
    host.Frame(GLVS_WIRE);
    for (IGLViewVertexBuffer* b : {object, points}) b->SetVisible(TRUE);

    // Picked where it is drawn now, before any frame.
    IGLViewVertexBuffer* which = nullptr;
    // Pixel (80, 110) is world (80, -10) under the turned camera. That lies inside the object's x
    // range of 60 to 100 and y range of -30 to 10.
    const CGLViewIndex* facet = host.Device().PickFacet({160 - 80, 120 - 10}, &which, FALSE);
    EXPECT_NE(facet, nullptr);
    EXPECT_EQ(which, object);
    // Pixel (40, 180) is world (120, 60), the first point, under the turned camera.
    EXPECT_EQ(host.Device().PickBuffer({160 - 120, 120 + 60}), points);

    const CRasterSurface& picture = host.Frame(GLVS_WIRE);
    SavePicture(picture, engine == GLVE_SOFTWARE ? "device_shown_again_soft" : "device_shown_again_gl");
    // The 3 by 3 search allows for a one-pixel difference in rounding between the two engines.
    auto near = [&](int x, int y, COLORREF colour) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (picture.GetPixel(x + dx, y + dy) == colour) return true;
      return false;
    };
    // The marks of the corners (60 .. 100, -30 .. 10), at their new pixels
    // and not at the old ones.
    for (int x : {60, 100})
      for (int y : {-30, 10}) {
        EXPECT_TRUE(near(160 - x, 120 + y, kMark)) << x << ", " << y;
        // The same corner at its old pixel must carry no mark.
        EXPECT_FALSE(near(160 + x, 120 - y, kMark)) << x << ", " << y;
      }
    // The points likewise.
    EXPECT_TRUE(near(160 - 120, 120 + 60, kPoint));
    // World point (-70, -90) now lands on pixel (230, 30).
    EXPECT_TRUE(near(160 + 70, 120 - 90, kPoint));
    EXPECT_FALSE(near(160 + 120, 120 - 60, kPoint));
    // Pixel (90, 210) is where the old camera drew world point (-70, -90).
    EXPECT_FALSE(near(160 - 70, 120 + 90, kPoint));
  }
}

// Points before the near plane, behind the eye or beyond the far plane are
// drawn by neither engine, get no mark, and no pick takes them; the point
// in view is drawn, marked and picked in both.
TEST_F(Device, PicksMarksAndPointsAgreeOnWhatLiesBetweenTheNearAndFarPlanes) {
  // The eye is at z = 500 with near 100 and far 1000. The point at z = 0 is 500 away and in view.
  // The point at z = -800 is 1300 away, beyond far. The point at z = 450 is 50 away, in front of
  // near. The point at z = 700 lies behind the eye.
  constexpr COLORREF kMark = 0x0000FF, kPoint = 0x00FFFF;
  const struct {
    const char* name;
    TVECTOR at;
    bool drawn;
  } points[] = {
      {"in view", {50, 30, 0}, true},
      {"beyond the far plane", {-300, 200, -800}, false},
      {"between the eye and the near plane", {10, -8, 450}, false},
      {"behind the eye", {-60, -20, 700}, false},
  };
  for (int engine : {GLVE_SOFTWARE, GLVE_OPENGL}) {
    SCOPED_TRACE(engine == GLVE_SOFTWARE ? "software" : "OpenGL");
    CTestHost host(kW, kH);
    ASSERT_TRUE(host.Start(engine));
    std::vector<TVECTOR> at;
    for (const auto& p : points) at.push_back(p.at);
    IGLViewVertexBuffer* b = AddPoints(host.Buffers(), GLVB_POINTS, at, kPoint);
    host.Fit();
    tagGLVIEW_CAMERA cam{};
    cam.eye = {0, 0, 500};
    cam.up = {0, 1, 0};
    cam.nearZ = 100;
    cam.farZ = 1000;
    cam.viewport = {0, 0, kW - 1, kH - 1};
    cam.aspect = static_cast<float>(kW - 1) / (kH - 1);
    cam.perspective = 1;
    // Converts 60 degrees to radians.
    cam.fov = 60 * 0.017453292f;
    host.Screens().GetScreen(0)->SetCamera(cam, 0, 0, 0);
    host.SetMarks(TRUE);
    // picture refers to the host's own surface, so every later frame overwrites it.
    const CRasterSurface& picture = host.Frame(GLVS_POINTS);
    // A copy of the frame drawn before any vertex was selected, which holds points and no marks.
    const CRasterSurface points0 = picture;  // before the marks are asked for
    for (int i = 0; i < 4; ++i) b->GetVertexArray()->GetAt(i)->SetSelected(TRUE);
    host.Frame(GLVS_POINTS);
    SavePicture(picture, engine == GLVE_SOFTWARE ? "device_planes_soft" : "device_planes_gl");
    auto near = [](const CRasterSurface& s, const POINT32& p, COLORREF colour) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (s.GetPixel(p.x + dx, p.y + dy) == colour) return true;
      return false;
    };
    for (int i = 0; i < 4; ++i) {
      const CGLViewVertex* v = b->GetVertexArray()->GetAt(i);
      const POINT32 p = *v->GetPixel(0);
      // Even the points cut off by depth must project well inside the screen. A missing point then
      // proves the near or far plane was applied, not the screen edges, and keeps near() within
      // the surface.
      ASSERT_TRUE(p.x > 5 && p.x < kW - 5 && p.y > 5 && p.y < kH - 5) << points[i].name;
      EXPECT_EQ(near(points0, p, kPoint), points[i].drawn) << points[i].name;
      EXPECT_EQ(near(picture, p, kMark), points[i].drawn) << points[i].name;
      // PickVertex needs somewhere to put d, but the test never reads it.
      int d;
      EXPECT_EQ(host.Device().PickVertex(p, d, nullptr, FALSE) == v, points[i].drawn) << points[i].name;
    }
  }
}

// The request asks for height 140, bold and the face "Sans". A null request also creates a font.
// In the software engine no GL display lists are made.
TEST_F(Device, FontsSurviveEngineChangesAtTheirAddresses) {
  CTestHost host(kW, kH);
  ASSERT_TRUE(host.Start(GLVE_SOFTWARE));
  tagGLVIEW_FONT_REQUEST request;
  request.height = 140;
  request.bold = 1;
  request.SetFaceName("Sans");
  tagGLVIEW_FONT_INFO* font = host.Device().CreateFont(&request);
  tagGLVIEW_FONT_INFO* other = host.Device().CreateFont(nullptr);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->font, nullptr);
  EXPECT_EQ(font->listBase, GLVIEW_NO_FONT_LISTS);

  // Switching to OpenGL keeps both font records at the same addresses and builds lists for them.
  // The list for 'T' must exist in the current context.
  ASSERT_TRUE(host.Device().SelectDrawEngine(GLVE_OPENGL, &host.DC()));
  EXPECT_EQ(host.Device().GetFontCount(), 2);
  EXPECT_EQ(font->request.height, 140);
  EXPECT_STREQ(font->request.faceName, "Sans");
  ASSERT_NE(font->font, nullptr);
  ASSERT_NE(font->listBase, GLVIEW_NO_FONT_LISTS);
  EXPECT_TRUE(glIsList(font->listBase + 'T'));
  const uint32_t lists = font->listBase;

  // Switching back deletes the lists and resets listBase, while the font object stays.
  ASSERT_TRUE(host.Device().SelectDrawEngine(GLVE_SOFTWARE, &host.DC()));
  EXPECT_FALSE(glIsList(lists));
  EXPECT_EQ(font->listBase, GLVIEW_NO_FONT_LISTS);
  ASSERT_NE(font->font, nullptr);
  host.Device().DeleteFont(other);
  EXPECT_EQ(host.Device().GetFontCount(), 1);
  // Deleting with nullptr removed the one remaining font here, so the count goes from 1 to 0.
  host.Device().DeleteFont(nullptr);
  EXPECT_EQ(host.Device().GetFontCount(), 0);
}

TEST_F(Device, AnUnknownEngineFailsAndTheDeviceRecovers) {
  CTestHost host(kW, kH);
  ASSERT_TRUE(host.Start(GLVE_OPENGL));
  AddBox(host.Buffers(), {-10, -10, -10}, {10, 10, 10}, 0xFFFFFF);
  host.Fit();
  // Type 2 is neither of the two engines used here. The device is left with no engine, and both
  // Present and Draw fail.
  EXPECT_FALSE(host.Device().SelectDrawEngine(2, &host.DC()));
  EXPECT_EQ(host.Device().GetDrawEngine(), nullptr);
  EXPECT_FALSE(host.Device().Present(&host.DC(), &host, nullptr));
  EXPECT_FALSE(host.Draw());
  ASSERT_TRUE(host.Device().SelectDrawEngine(GLVE_SOFTWARE, &host.DC()));
  // Draw runs inline here, so OnDrawComplete has already counted the presented frame when the
  // check runs.
  host.Draw();
  EXPECT_EQ(host.Presented(), 1);
}

TEST_F(Device, EngineChangesKeepEveryCamera) {
  // The quad host holds four screens. Three of them are changed differently, so a mix-up between
  // screens would show.
  CTestHost host(kW, kH, true);
  ASSERT_TRUE(host.Start(GLVE_SOFTWARE));
  AddSphere(host.Buffers(), {10, 20, 30}, 50, 12, 6, 0xFFFFFF);
  host.Fit();
  host.Screens().GetScreen(0)->RotateX(25);
  host.Screens().GetScreen(1)->ZoomByDrag({10, 10}, {10, 40});
  host.Screens().GetScreen(2)->TranslateByDrag({50, 50}, {70, 45});
  auto states = [&] {
    std::vector<tagGLVIEW_TRANSFORM_STATE> s(4);
    // The states are compared as raw bytes, so every field must come back exactly as it was.
    for (int i = 0; i < 4; ++i) host.Screens().GetScreen(i)->GetState(s[static_cast<size_t>(i)]);
    return s;
  };
  const auto before = states();
  const tagTMATRIX mv = host.Screens().GetScreen(0)->GetTransform()->GetModelView();
  ASSERT_TRUE(host.Device().SelectDrawEngine(GLVE_OPENGL, &host.DC()));
  // Each screen's transform object is swapped for one of the new engine's type.
  EXPECT_NE(dynamic_cast<C3DOpenGLTransform*>(host.Screens().GetScreen(3)->GetTransform()), nullptr);
  EXPECT_EQ(std::memcmp(states().data(), before.data(), sizeof(tagGLVIEW_TRANSFORM_STATE) * 4), 0);
  EXPECT_TRUE(host.Screens().GetScreen(0)->GetTransform()->GetModelView() == mv);
  ASSERT_TRUE(host.Device().SelectDrawEngine(GLVE_SOFTWARE, &host.DC()));
  EXPECT_NE(dynamic_cast<C3DSoftTransform*>(host.Screens().GetScreen(3)->GetTransform()), nullptr);
  EXPECT_EQ(std::memcmp(states().data(), before.data(), sizeof(tagGLVIEW_TRANSFORM_STATE) * 4), 0);
}

// ---- Changes stop the frame first -----------------------------------------------------------

// What a frame reads, taken on the drawing thread.
struct Snapshot {
  int engineType;
  int fonts;
  RECT32 viewport;
  tagGLVIEW_TRANSFORM_STATE states[4];
  int modes[4];
  BOOL visible[4];
  float light[3];
  int blend;
  BOOL selected[2];
  TVECTOR vertex;
  // Four-byte fields only: no padding to compare.
  bool operator==(const Snapshot& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

// Needs the quad host's four screens, light info (which exists only after Fit) and at least two
// buffers. It reads only the first vertex of the first buffer.
Snapshot Take(CTestHost& host) {
  Snapshot s{};
  s.engineType = host.Device().GetDrawEngineType();
  s.fonts = host.Device().GetFontCount();
  s.viewport = *host.Device().GetViewportRect();
  for (int i = 0; i < 4; ++i) {
    IGLViewScreen* screen = host.Screens().GetScreen(i);
    screen->GetState(s.states[i]);
    s.modes[i] = screen->GetRenderMode();
    s.visible[i] = screen->IsVisible();
  }
  std::memcpy(s.light, host.Device().GetLightInfo()->lights[0].position, sizeof s.light);
  s.blend = host.Device().GetBlend();
  IGLViewVertexBuffer** b = host.Buffers().Begin();
  s.selected[0] = b[0]->IsSelected();
  s.selected[1] = b[1]->IsSelected();
  s.vertex = *b[0]->GetVertexArray()->GetAt(0)->GetTransformed();
  return s;
}

TEST_F(Device, EveryChangeStopsTheRunningFrameFirst) {
  // Uses the quad host because Take reads four screens.
  CTestHost host(kW, kH, true);
  ASSERT_TRUE(host.Start(GLVE_SOFTWARE));
  IGLViewVertexBuffer* sphere = AddSphere(host.Buffers(), {0, 0, 0}, 80, 12, 6, 0xFFFFFF);
  AddBox(host.Buffers(), {100, -20, -20}, {140, 20, 20}, 0x00FF00);
  host.Fit();
  host.Draw();
  // Gives MoveSelectedVertices a selected vertex to move.
  sphere->GetVertexArray()->GetAt(0)->SetSelected(TRUE);
  // The dynamic_cast to a reference would throw if the screens did not belong to the multi-screen
  // ctrl, which is the case only for the quad host.
  auto& multi = dynamic_cast<CGLViewMultiScreenCtrl&>(host.Screens());
  CGLViewVertex* v0 = sphere->GetVertexArray()->GetAt(0);
  tagGLVIEW_FONT_INFO* font = host.Device().CreateFont(nullptr);
  // A copy with light 0 moved by 7 in x, so SetLightInfo does change the snapshot.
  tagGLVIEW_LIGHT_INFO moved = *host.Device().GetLightInfo();
  moved.lights[0].position[0] += 7;

  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  // Some changes leave lasting state behind. SelectDrawEngine switches to OpenGL, which is why the
  // loop returns to the software engine after every change.
  const Change changes[] = {
      {"SetViewport", [&] { host.Device().SetViewport({0, 0, kW - 11, kH - 11}); }},
      {"Resize", [&] { host.Device().Resize({0, 0, kW - 21, kH - 1}); }},
      {"SetLightInfo", [&] { host.Device().SetLightInfo(moved); }},
      {"SetBlend", [&] { host.Device().SetBlend(!host.Device().GetBlend()); }},
      {"ZoomAll", [&] { host.Device().ZoomAll(nullptr); }},
      {"MoveSelectedVertices", [&] { host.Device().MoveSelectedVertices({3, 0, 0}); }},
      {"SetVertexPosition", [&] { host.Device().SetVertexPosition(v0, {1, 2, 90}); }},
      {"SelectBufferAt", [&] { host.Device().SelectBufferAt(*v0->GetPixel(0), FALSE, TRUE); }},
      {"SelectDrawEngine", [&] { host.Device().SelectDrawEngine(GLVE_OPENGL, &host.DC()); }},
      {"RotateX", [&] { host.Screens().GetScreen(0)->RotateX(10); }},
      {"ZoomByDrag", [&] { host.Screens().GetScreen(1)->ZoomByDrag({5, 5}, {5, 25}); }},
      {"TranslateByDrag", [&] { host.Screens().GetScreen(2)->TranslateByDrag({5, 5}, {25, 5}); }},
      {"SetRenderMode", [&] { host.Screens().GetScreen(3)->SetRenderMode(GLVS_SHADED); }},
      {"SetProjectionKind", [&] { host.Screens().GetScreen(0)->SetProjectionKind(0); }},
      {"SetVisible", [&] { host.Screens().GetScreen(2)->SetVisible(FALSE); }},
      {"SetSplit", [&] { multi.SetSplit(0.3f, 0.6f); }},
      {"SyncOrthoViews", [&] { multi.SyncOrthoViews(multi.GetScreen(1)); }},
      {"SetLayout", [&] { multi.SetLayout(2); }},
      {"DeleteFont", [&] { host.Device().DeleteFont(font); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // A frame that runs until it is told to stop, then looks at what it
    // reads: it must still be what it was when the change was asked for.
    tagDRAWTHREAD_PARAMS p = host.Thread().GetParams();
    // Makes Start run the callback on the drawing thread rather than inline.
    p.useThread = TRUE;
    host.Thread().SetParams(p);
    // Taken before the frame starts, so the frame's own view of the state can be compared with it.
    const Snapshot before = Take(host);
    Snapshot seen;
    // The change is applied only once the frame is running, or it could land before the frame
    // begins and prove nothing.
    std::atomic<bool> started{false};
    host.Thread().Start(
        [&](CDrawThreadCtrl* t) {
          started = true;
          while (!t->IsAborted()) std::this_thread::sleep_for(std::chrono::microseconds(50));
          // The snapshot is taken after the abort signal. If the change had already altered state
          // by then, the snapshot would differ from before.
          seen = Take(host);
          return FALSE;
        },
        nullptr);
    while (!started) std::this_thread::yield();
    change.apply();
    // The change returns only once the frame has stopped.
    EXPECT_FALSE(host.Thread().IsRunning());
    EXPECT_TRUE(seen == before);
    // Guards against a change that has no effect on any field of the snapshot.
    EXPECT_FALSE(Take(host) == before) << "the change changed nothing";
    // Back to a known state for the next change.
    host.Device().SelectDrawEngine(GLVE_SOFTWARE, &host.DC());
  }
}

}  // namespace
