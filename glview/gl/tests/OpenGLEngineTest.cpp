// The OpenGL engine drawn through Mesa's off-screen GL, side by side with
// the software engine on the same scenes.

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <set>

#include "GLTestSupport.h"
#include "base/Progress.h"
#include "glview/soft/SoftDrawEngine.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr COLORREF kBack = 0x302010;

class OpenGLEngine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gl.Ok()) << "no off-screen GL context"; }
  COffscreenGL gl{kW, kH};
};

// ---- Camera matrices ------------------------------------------------------------------

struct CameraCase {
  TVECTOR eye, target, up;
  int perspective;
  float angles[3];
  TVECTOR translation;
};

TEST_F(OpenGLEngine, CameraMatricesOfBothFormsAgreeWithGLAndGLU) {
  const CameraCase cases[] = {
      {{0, 0, 500}, {0, 0, 0}, {0, 1, 0}, 1, {60, 0, -30}, {0, 0, 0}},
      {{10, 20, 900}, {10, 20, -3}, {0, 1, 0}, 0, {90, 0, 90}, {5, -7, 0}},
      {{-300, 120, 40}, {25, -60, 12}, {0, 0, 1}, 1, {13, 77, -140}, {-20, 3, 1}},
      {{0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 0, {0, 0, 0}, {0.25f, 0.5f, 0}},
  };
  for (const CameraCase& c : cases) {
    tagGLVIEW_CAMERA cam{};
    cam.eye = c.eye;
    cam.target = c.target;
    cam.up = c.up;
    cam.farZ = 2 * (c.eye - c.target).Length();
    cam.nearZ = 0.1f * cam.farZ;
    cam.viewport = {0, 0, 639, 479};
    cam.perspective = c.perspective;
    cam.fov = 0.8f;
    cam.aspect = 640.0f / 480.0f;
    cam.orthoLeft = -120;
    cam.orthoRight = 130;
    cam.orthoTop = 90;
    cam.orthoBottom = -95;
    C3DSoftTransform soft;
    C3DOpenGLTransform ogl;
    for (C3DTransform* t : {static_cast<C3DTransform*>(&soft), static_cast<C3DTransform*>(&ogl)}) {
      t->SetCamera(cam, c.angles[0], c.angles[1], c.angles[2]);
      t->SetTranslation(c.translation);
    }
    // What GL and GLU make of the rotated camera.
    const tagGLVIEW_CAMERA& r = soft.GetCamera();
    GLfloat modelView[16], projection[16];
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(c.translation.x, c.translation.y, c.translation.z);
    gluLookAt(r.eye.x, r.eye.y, r.eye.z, r.target.x, r.target.y, r.target.z, r.up.x, r.up.y, r.up.z);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (c.perspective) {
      gluPerspective(r.fov * 57.295776, r.aspect, r.nearZ, r.farZ);
    } else {
      glOrtho(r.orthoLeft, r.orthoRight, r.orthoBottom, r.orthoTop, r.nearZ, r.farZ);
    }
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // Within 1e-5 of the size of the entry's row (the translation row
    // reaches hundreds; its float rounding is relative to that).
    auto rowScale = [](const float* m, int i) {
      float s = 1;
      for (int j = i / 4 * 4; j < i / 4 * 4 + 4; ++j) s = std::max(s, std::fabs(m[j]));
      return s;
    };
    for (int i = 0; i < 16; ++i) {
      const float mvTol = 1e-5f * rowScale(modelView, i), pTol = 1e-5f * rowScale(projection, i);
      EXPECT_NEAR(soft.GetModelView().m[i], modelView[i], mvTol) << "modelview " << i;
      EXPECT_NEAR(ogl.GetModelView().m[i], modelView[i], mvTol) << "modelview " << i;
      EXPECT_NEAR(soft.GetProjection().m[i], projection[i], pTol) << "projection " << i;
      EXPECT_NEAR(ogl.GetProjection().m[i], projection[i], pTol) << "projection " << i;
    }
  }
}

// ---- Both engines on one scene -------------------------------------------------------------

// A lit sphere of triangles and quads, a box, a point cloud and line pairs.
void BuildScene(IGLViewVertexBufferCtrl& b) {
  AddSphere(b, {0, 0, 0}, 100, 24, 12, 0x20C0F0);
  AddBox(b, {130, -60, -40}, {210, 40, 30}, 0x40F040);
  std::vector<TVECTOR> points, lines;
  for (int i = 0; i < 40; ++i) points.push_back({-200.0f + 9 * i, -150.0f + 3 * i, 20.0f});
  for (int i = 0; i < 10; ++i) {
    lines.push_back({-220.0f, 120.0f - 12 * i, 0});
    lines.push_back({-120.0f + 5 * i, 150.0f - 9 * i, 10});
  }
  AddPoints(b, GLVB_POINTS, points, 0xF0F0F0);
  AddPoints(b, GLVB_LINES, lines, 0x2020F0);
}

struct Pictures {
  CRasterSurface soft, gl;
};

Pictures RenderBoth(int mode, bool quad = false) {
  Pictures out;
  for (int engine : {GLVE_SOFTWARE, GLVE_OPENGL}) {
    CTestHost host(kW, kH, quad);
    EXPECT_TRUE(host.Start(engine));
    BuildScene(host.Buffers());
    host.Fit();
    (engine == GLVE_SOFTWARE ? out.soft : out.gl) = host.Frame(mode);
  }
  return out;
}

TEST_F(OpenGLEngine, PointsAndWireAgreeWithTheSoftwareEngineWithinAPixel) {
  for (bool quad : {false, true}) {
    for (int mode : {GLVS_POINTS, GLVS_WIRE, GLVS_HIDDENLINE}) {
      const Pictures p = RenderBoth(mode, quad);
      SavePicture(p.soft, "soft_mode" + std::to_string(mode) + (quad ? "_quad" : ""));
      SavePicture(p.gl, "gl_mode" + std::to_string(mode) + (quad ? "_quad" : ""));
      const auto a = Coverage(p.soft, kBack), b = Coverage(p.gl, kBack);
      const int na = CountOf(a), nb = CountOf(b);
      SCOPED_TRACE("mode " + std::to_string(mode) + (quad ? " quad" : ""));
      ASSERT_GT(na, 800);
      EXPECT_NEAR(nb, na, na / 5);
      // Every drawn pixel of one engine has one of the other next to it.
      EXPECT_LE(Unmatched(a, b, kW, kH), na / 200);
      EXPECT_LE(Unmatched(b, a, kW, kH), nb / 200);
    }
  }
}

TEST_F(OpenGLEngine, ShadedCoverageAgreesWithTheSoftwareEngine) {
  const Pictures p = RenderBoth(GLVS_SHADED);
  SavePicture(p.soft, "soft_shaded");
  SavePicture(p.gl, "gl_shaded");
  const auto a = Coverage(p.soft, kBack), b = Coverage(p.gl, kBack);
  const int na = CountOf(a), nb = CountOf(b);
  ASSERT_GT(na, 10000);
  EXPECT_NEAR(nb, na, na / 100);
  EXPECT_LE(Unmatched(a, b, kW, kH), na / 500);
  EXPECT_LE(Unmatched(b, a, kW, kH), nb / 500);
  // Lit, not flat colour: the sphere shows many shades.
  std::set<COLORREF> shades;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (b[static_cast<size_t>(y * kW + x)]) shades.insert(p.gl.GetPixel(x, y));
  EXPECT_GT(shades.size(), 30u);
}

// ---- Lighting of transformed buffers --------------------------------------------------------

// A square in the plane through the origin with the given corner order,
// its matrix set; drawn shaded, facing a fixed camera.
COLORREF LitColour(const std::vector<TVECTOR>& corners, const tagTMATRIX& matrix, CRasterSurface* frame = nullptr) {
  CTestHost host(kW, kH);
  EXPECT_TRUE(host.Start(GLVE_OPENGL));
  IGLViewVertexBuffer* b = host.Buffers().CreateBuffer(GLVB_POLYGONS, 4, 1);
  for (int i = 0; i < 4; ++i) b->SetVertex(i, corners[static_cast<size_t>(i)], nullptr);
  const int v[4] = {0, 1, 2, 3};
  b->SetIndex(0, v, 4, 1, nullptr);
  b->SetMaterial(MaterialOf(0xC0C0C0));
  b->SetMatrix(matrix);
  host.Buffers().AddBuffer(b, nullptr);
  host.Device().Compile();
  // The same lights and camera whatever the matrix: a fixed box.
  host.Device().Resize(host.Client());
  tagGLVIEW_CAMERA cam{};
  cam.eye = {0, 0, 400};
  cam.up = {0, 1, 0};
  cam.nearZ = 10;
  cam.farZ = 1000;
  cam.viewport = host.Client();
  cam.perspective = 1;
  cam.fov = 0.9f;
  cam.aspect = static_cast<float>(kW - 1) / (kH - 1);
  host.Screens().GetScreen(0)->SetCamera(cam, 0, 0, 0);
  host.Device().SetLightInfo(GLViewDefaultLights({-100, -100, -100}, {100, 100, 100}));
  const CRasterSurface& picture = host.Frame(GLVS_SHADED);
  if (frame != nullptr) *frame = picture;
  return picture.GetPixel(kW / 2, kH / 2);
}

int ChannelDistance(COLORREF a, COLORREF b) {
  return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                   std::abs(GetBValue(a) - GetBValue(b))});
}

TEST_F(OpenGLEngine, ScaledBuffersAreLitAsTheirShapeIsAndFlatStaysFlat) {
  // A flat square in z = 0, squashed (0.25 x 3) and tilted about y by its
  // buffer's matrix, is lit exactly as the same square whose corners are
  // placed there already.
  const std::vector<TVECTOR> flat = {{-320, -20, 0}, {320, -20, 0}, {320, 20, 0}, {-320, 20, 0}};
  tagTMATRIX m, tilt;
  m.m[0] = 0.25f;
  m.m[5] = 3;
  tilt.SetRotateY(0.6f);
  m.Multiply(tilt);  // row vectors: squash first, then tilt
  std::vector<TVECTOR> placed, big;
  for (const TVECTOR& p : flat) {
    placed.push_back(m.Transform(p));
    big.push_back(m.Transform(p) * 20.0f);
  }
  const tagTMATRIX identity;
  CRasterSurface frame;
  const COLORREF reference = LitColour(placed, identity, &frame);
  SavePicture(frame, "gl_lit_square");
  ASSERT_NE(reference, kBack);
  // Flat shading: one colour over the whole square.
  for (int dx : {-20, 0, 20})
    for (int dy : {-20, 0, 20}) EXPECT_EQ(frame.GetPixel(kW / 2 + dx, kH / 2 + dy), reference);
  EXPECT_LE(ChannelDistance(LitColour(flat, m), reference), 2);
  // Twenty times larger and shrunk back by the matrix: same brightness.
  tagTMATRIX shrink;
  shrink.m[0] = shrink.m[5] = shrink.m[10] = 0.05f;
  EXPECT_LE(ChannelDistance(LitColour(big, shrink), reference), 2);
}

// ---- Overlays, text, background ----------------------------------------------------------------

// Draws with the 2D engine of either engine onto a picture of kBack.
CRasterSurface Overlay(int engineType, const std::function<void(IGLViewDrawEngine2D&)>& draw) {
  CTestHost host(kW, kH);
  EXPECT_TRUE(host.Start(engineType));
  host.Fit();
  host.Screens().GetScreen(0)->SetVisible(FALSE);  // no triad
  host.overlay = [&](IGLViewDrawEngine2D* e2) { draw(*e2); };
  return host.Frame(GLVS_WIRE);
}

TEST_F(OpenGLEngine, OverlaysOfBothEnginesCoverTheSamePixels) {
  tagGLVIEW_FONT_INFO font;
  auto draw = [&](IGLViewDrawEngine2D& e) {
    tagGLVIEW_PEN pen, old;
    e.CreatePen(1, 0x00FFFF, pen);
    e.SelectPen(pen, &old);
    tagGLVIEW_BRUSH brush;
    e.CreateBrush(TRUE, 0x0000FF, brush);
    e.SelectBrush(brush, nullptr);
    e.DrawRectangle({10, 10, 60, 40});
    e.DrawLine(70, 12, 150, 47);
    e.DrawLine(70, 50, 70, 90);
    const POINT32 lasso[] = {{20, 100}, {90, 110}, {50, 130}, {95, 170}, {15, 160}};
    e.DrawPolygon(lasso, 5);
    e.DrawPoint(200, 30, 0xFFFFFF, 3);
    e.DrawPoint(220, 30, 0xFFFFFF, 1);
    e.CreateFont(nullptr, nullptr, font);
    e.SelectFont(&font);
    const int32_t attrs[4][4] = {{0xFFFFFF, 0, 0, GLVIEW_BK_TRANSPARENT},           // left, top
                                 {0xFFFFFF, 0, TA_RIGHT, GLVIEW_BK_TRANSPARENT},    // ends at x
                                 {0xFFFFFF, 0x808080, TA_CENTER, GLVIEW_BK_OPAQUE},  // centred on x
                                 {0xFFFFFF, 0, TA_BASELINE, GLVIEW_BK_TRANSPARENT}};
    for (int i = 0; i < 4; ++i) e.DrawText(200, 60 + 30 * i, " Top ", attrs[i], nullptr);
    e.DeleteFont(font);
  };
  const CRasterSurface soft = Overlay(GLVE_SOFTWARE, draw);
  const CRasterSurface gl = Overlay(GLVE_OPENGL, draw);
  SavePicture(soft, "soft_overlay");
  SavePicture(gl, "gl_overlay");
  // Rectangles, polygons, dots and text are pixel for pixel the same;
  // lines may step differently by a pixel.
  int differ = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool line = x >= 68 && x <= 152 && y >= 10 && y <= 92;
      if (!line && soft.GetPixel(x, y) != gl.GetPixel(x, y)) ++differ;
    }
  EXPECT_EQ(differ, 0);
  const auto a = Coverage(soft, kBack), b = Coverage(gl, kBack);
  EXPECT_EQ(Unmatched(a, b, kW, kH), 0);
  EXPECT_EQ(Unmatched(b, a, kW, kH), 0);
}

// A font as the editor's source makes them from the system's fonts: a
// space without pixels, and letters beyond ASCII (Latin-1 and an
// ideograph); every pixel full or empty, so both engines set the same.
std::shared_ptr<const CGlyphFont> LettersFont() {
  CGlyphFontBuilder builder(11, 3, 0);
  std::vector<BYTE> mask(8 * 11);
  auto add = [&](char32_t c) {
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 8; ++x) mask[y * 8 + x] = (x * 7 + y * 3 + static_cast<int>(c % 13)) % 5 < 2 ? 255 : 0;
    builder.AddGlyph(c, 9, 0, -11, 8, 11, mask.data(), 8);
  };
  for (char32_t c = 33; c < 127; ++c) add(c);
  for (char32_t c : {U'\u00F4', U'\u00E9', U'\u8996'}) add(c);
  builder.AddGlyph(U' ', 4, 0, 0, 0, 0, nullptr, 0);
  builder.SetDefaultChar(U'?');
  return builder.Build();
}

// Text with letters beyond ASCII: the OpenGL engine sets the pixels the
// software engine sets, the letters' own and not the default character's;
// a letter the font lacks is the default character in both.
TEST_F(OpenGLEngine, TextBeyondAsciiShowsItsOwnLettersInBothEngines) {
  const std::shared_ptr<const CGlyphFont> letters = LettersFont();
  RasterSetFontSource([&](const LOGFONT32&, int) { return letters; });
  auto drawing = [](const char* first, const char* second) {
    return [=](IGLViewDrawEngine2D& e) {
      tagGLVIEW_FONT_INFO font;
      ASSERT_TRUE(e.CreateFont(nullptr, nullptr, font));
      e.SelectFont(&font);
      const int32_t attrs[4] = {0xFFFFFF, 0x808080, 0, GLVIEW_BK_OPAQUE};
      e.DrawText(20, 40, first, attrs, nullptr);
      e.DrawText(20, 80, second, attrs, nullptr);
      e.DeleteFont(font);
    };
  };
  const auto text = drawing(" C\u00F4t\u00E9 ", " \u8996\u56F3 ");
  const CRasterSurface soft = Overlay(GLVE_SOFTWARE, text);
  const CRasterSurface gl = Overlay(GLVE_OPENGL, text);
  const CRasterSurface substituted = Overlay(GLVE_OPENGL, drawing(" C?t? ", " ?? "));
  RasterSetFontSource(nullptr);
  SavePicture(soft, "soft_letters");
  SavePicture(gl, "gl_letters");
  int differ = 0, fromSubstituted = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      differ += soft.GetPixel(x, y) != gl.GetPixel(x, y) ? 1 : 0;
      fromSubstituted += gl.GetPixel(x, y) != substituted.GetPixel(x, y) ? 1 : 0;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(fromSubstituted, 20);
  // The text's cell is as wide as its letters: the background reaches the
  // end of the last space.
  EXPECT_EQ(gl.GetPixel(20 + 4 + 4 * 9 + 3, 45), 0x808080u);
}

TEST_F(OpenGLEngine, InvertingOverlaysUndoThemselves) {
  CTestHost host(kW, kH);
  ASSERT_TRUE(host.Start(GLVE_OPENGL));
  BuildScene(host.Buffers());
  host.Fit();
  const CRasterSurface before = host.Frame(GLVS_SHADED);
  int passes = 2;
  for (int mode : {GLVDM_XORPEN, GLVDM_NOT, GLVDM_NOTXORPEN}) {
    host.overlay = [&, mode](IGLViewDrawEngine2D* e) {
      const int old = e->SetDrawMode(mode);
      EXPECT_EQ(old, GLVDM_COPY);
      tagGLVIEW_PEN pen;
      e->CreatePen(1, 0x5A3C96, pen);
      e->SelectPen(pen, nullptr);
      tagGLVIEW_BRUSH brush;
      e->CreateBrush(TRUE, 0x123456, brush);
      e->SelectBrush(brush, nullptr);
      for (int k = 0; k < passes; ++k) {
        e->DrawRectangle({30, 30, 120, 90});
        e->DrawEllipse({100, 60, 181, 141});
        e->DrawLine(5, 200, 300, 150);
        const POINT32 band[] = {{200, 20}, {300, 40}, {250, 60}, {310, 110}, {190, 100}};
        e->DrawPolygon(band, 5);
        e->DrawPoint(260, 200, 0x00FF00, 5);
      }
      e->SetDrawMode(old);
    };
    host.Device().Present(&host.DC(), &host, nullptr);
    EXPECT_TRUE(host.Picture() == before) << "mode " << mode;
  }
  // Drawn once, the overlay shows.
  passes = 1;
  host.Device().Present(&host.DC(), &host, nullptr);
  EXPECT_FALSE(host.Picture() == before);
}

TEST_F(OpenGLEngine, GradientRowsMatchTheSoftwareEngine) {
  CRasterSurface pictures[2];
  for (int engine : {GLVE_SOFTWARE, GLVE_OPENGL}) {
    CTestHost host(kW, kH);
    ASSERT_TRUE(host.Start(engine));
    host.Fit();
    host.SetBackColors(0x102030, 0xF0C080);
    pictures[engine] = host.Frame(GLVS_WIRE);
  }
  for (int y = 0; y < kH; y += 7) {
    const COLORREF s = pictures[0].GetPixel(kW - 5, y), g = pictures[1].GetPixel(kW - 5, y);
    EXPECT_LE(ChannelDistance(s, g), 2) << "row " << y;
  }
  EXPECT_LE(ChannelDistance(pictures[1].GetPixel(kW - 5, 0), 0x102030), 1);
  EXPECT_LE(ChannelDistance(pictures[1].GetPixel(kW - 5, kH - 1), 0xF0C080), 1);
}

// ---- Display lists, repaints, read-back -------------------------------------------------------

TEST_F(OpenGLEngine, DisplayListsHoldTrianglesAndQuadsOnlyAndAreReleased) {
  CTestHost host(kW, kH);
  ASSERT_TRUE(host.Start(GLVE_OPENGL));
  // One triangle, one quad, one pentagon side by side.
  IGLViewVertexBuffer* b = host.Buffers().CreateBuffer(GLVB_POLYGONS, 12, 3);
  const TVECTOR p[12] = {{-300, -50, 0}, {-200, -50, 0}, {-250, 50, 0}, {-150, -50, 0}, {-50, -50, 0}, {-50, 50, 0},
                         {-150, 50, 0},  {50, -50, 0},   {150, -50, 0}, {180, 20, 0},   {100, 60, 0}, {30, 20, 0}};
  for (int i = 0; i < 12; ++i) b->SetVertex(i, p[i], nullptr);
  const int tri[3] = {0, 1, 2}, quad[4] = {3, 4, 5, 6}, penta[5] = {7, 8, 9, 10, 11};
  b->SetIndex(0, tri, 3, 1, nullptr);
  b->SetIndex(1, quad, 4, 1, nullptr);
  b->SetIndex(2, penta, 5, 1, nullptr);
  b->SetMaterial(MaterialOf(0xFFFFFF));
  host.Buffers().AddBuffer(b, nullptr);
  host.Fit();
  const int list = b->GetDisplayList();
  ASSERT_GT(list, 0);
  EXPECT_TRUE(glIsList(static_cast<GLuint>(list)));
  const CRasterSurface& frame = host.Frame(GLVS_SHADED);
  // The pentagon's vertices are in the box, but it is not drawn.
  const auto covered = Coverage(frame, kBack);
  int left = 0, middle = 0, right = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (covered[static_cast<size_t>(y * kW + x)]) (x < kW * 3 / 8 ? left : x < kW * 5 / 8 ? middle : right)++;
  EXPECT_GT(left, 100);
  EXPECT_GT(middle, 100);
  EXPECT_LT(right, 10);  // the axis triad at most
  // Compiling again replaces the list; a switch to software releases it.
  host.Device().Compile();
  EXPECT_FALSE(glIsList(static_cast<GLuint>(list)) && b->GetDisplayList() != list);
  const int second = b->GetDisplayList();
  ASSERT_TRUE(host.Device().SelectDrawEngine(GLVE_SOFTWARE, &host.DC()));
  EXPECT_FALSE(glIsList(static_cast<GLuint>(second)));
  EXPECT_EQ(b->GetDisplayList(), -1);
}

// A square of polygons at x offset `at`, added to the controller.
IGLViewVertexBuffer* AddSquare(IGLViewVertexBufferCtrl& buffers, float at) {
  IGLViewVertexBuffer* b = buffers.CreateBuffer(GLVB_POLYGONS, 4, 1);
  const TVECTOR p[4] = {{at - 60, -60, 0}, {at + 60, -60, 0}, {at + 60, 60, 0}, {at - 60, 60, 0}};
  for (int i = 0; i < 4; ++i) b->SetVertex(i, p[i], nullptr);
  const int quad[4] = {0, 1, 2, 3};
  b->SetIndex(0, quad, 4, 1, nullptr);
  b->SetMaterial(MaterialOf(0xFFFFFF));
  buffers.AddBuffer(b, nullptr);
  return b;
}

// Covered pixels left and right of the middle, above the axis triad.
std::pair<int, int> CoveredHalves(const CRasterSurface& frame) {
  const auto covered = Coverage(frame, kBack);
  int left = 0, right = 0;
  for (int y = 0; y < kH * 2 / 3; ++y)
    for (int x = 0; x < kW; ++x)
      if (covered[static_cast<size_t>(y * kW + x)]) (x < kW / 2 ? left : right)++;
  return {left, right};
}

TEST_F(OpenGLEngine, DisplayListsAreRecordedAgainOnlyWhenTheirGeometryChanged) {
  CTestHost host(kW, kH);
  ASSERT_TRUE(host.Start(GLVE_OPENGL));
  auto& engine = dynamic_cast<CGLViewOpenGLDrawEngine&>(*host.Device().GetDrawEngine());
  IGLViewVertexBuffer* left = AddSquare(host.Buffers(), -150);
  AddSquare(host.Buffers(), 150);
  host.Fit();
  ASSERT_EQ(engine.GetRecordedListCount(), 2);
  const int leftList = left->GetDisplayList();
  // Nothing changed: both lists stay.
  host.Device().Compile();
  EXPECT_EQ(engine.GetRecordedListCount(), 2);
  EXPECT_EQ(left->GetDisplayList(), leftList);
  // A buffer built again with the same geometry takes its old list over.
  host.Buffers().RemoveBuffer(left);
  left = AddSquare(host.Buffers(), -150);
  host.Device().Compile();
  EXPECT_EQ(engine.GetRecordedListCount(), 2);
  EXPECT_EQ(left->GetDisplayList(), leftList);
  auto [l, r] = CoveredHalves(host.Frame(GLVS_SHADED));
  EXPECT_GT(l, 100);
  EXPECT_GT(r, 100);
  // One corner moved: that list alone is recorded again, and the frame
  // shows the square where it now is.
  for (int i = 0; i < 4; ++i) left->SetVertex(i, {i == 0 || i == 3 ? 90.0f : 210.0f, i < 2 ? -60.0f : 60.0f, 0}, nullptr);
  host.Device().Compile();
  EXPECT_EQ(engine.GetRecordedListCount(), 3);
  std::tie(l, r) = CoveredHalves(host.Frame(GLVS_SHADED));
  EXPECT_LT(l, 10);
  EXPECT_GT(r, 100);
  // A buffer that goes for good takes its list with it at the next compile.
  const int moved = left->GetDisplayList();
  host.Buffers().RemoveBuffer(left);
  EXPECT_TRUE(glIsList(static_cast<GLuint>(moved)));
  host.Device().Compile();
  EXPECT_FALSE(glIsList(static_cast<GLuint>(moved)));
}

// A list that is replaced goes before its successor is recorded, whether
// its buffer changed or went and another came, so that a scan's display
// never takes its memory twice; a buffer of the same geometry still takes
// its old list over.
TEST_F(OpenGLEngine, AReplacedDisplayListGoesBeforeItsSuccessorIsRecorded) {
  enum class Change { moveInPlace, newBuffer, newBufferBesideSameGeometry };
  for (Change change : {Change::moveInPlace, Change::newBuffer, Change::newBufferBesideSameGeometry}) {
    SCOPED_TRACE(static_cast<int>(change));
    CTestHost host(kW, kH);
    ASSERT_TRUE(host.Start(GLVE_OPENGL));
    auto& engine = dynamic_cast<CGLViewOpenGLDrawEngine&>(*host.Device().GetDrawEngine());
    IGLViewVertexBuffer* left = AddSquare(host.Buffers(), -150);
    IGLViewVertexBuffer* right = AddSquare(host.Buffers(), 150);
    host.Fit();
    ASSERT_EQ(engine.GetMostListsAlive(), 2);
    const int leftList = left->GetDisplayList(), rightList = right->GetDisplayList();
    if (change == Change::moveInPlace) {
      for (int i = 0; i < 4; ++i) left->SetVertex(i, {i == 0 || i == 3 ? -120.0f : -20.0f, i < 2 ? -60.0f : 60.0f, 0}, nullptr);
    } else {
      host.Buffers().RemoveBuffer(left);
      left = AddSquare(host.Buffers(), -100);
      if (change == Change::newBufferBesideSameGeometry) {
        host.Buffers().RemoveBuffer(right);
        right = AddSquare(host.Buffers(), 150);
      }
    }
    host.Device().Compile();
    EXPECT_EQ(engine.GetRecordedListCount(), 3);
    EXPECT_EQ(engine.GetMostListsAlive(), 2);
    EXPECT_FALSE(glIsList(static_cast<GLuint>(leftList)) && left->GetDisplayList() != leftList);
    EXPECT_EQ(right->GetDisplayList(), rightList);
    const auto [l, r] = CoveredHalves(host.Frame(GLVS_SHADED));
    EXPECT_GT(l, 100);
    EXPECT_GT(r, 100);
  }
}

TEST_F(OpenGLEngine, RepaintsReuseTheKeptSceneAndReadBackIgnoresTheSwap) {
  CTestHost host(kW, kH);
  ASSERT_TRUE(host.Start(GLVE_OPENGL));
  BuildScene(host.Buffers());
  host.Fit();
  // After a swap the back buffer is undefined: make it visibly so.
  host.onSwap = [] {
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  };
  auto& engine = dynamic_cast<CGLViewOpenGLDrawEngine&>(*host.Device().GetDrawEngine());
  const CRasterSurface first = host.Frame(GLVS_SHADED);
  EXPECT_EQ(engine.GetRenderCount(), 1);
  EXPECT_EQ(host.Swaps(), 1);
  EXPECT_EQ(first.GetPixel(kW / 2, kH / 2) & 0xFFFFFF, engine.GetFrontImage().GetPixel(kW / 2, kH / 2));
  EXPECT_NE(first.GetPixel(2, 2), 0xFF00FFu);

  // A repaint without a new frame: the same picture, no new rendering.
  host.Device().Present(&host.DC(), &host, nullptr);
  EXPECT_EQ(engine.GetRenderCount(), 1);
  EXPECT_TRUE(host.Picture() == first);
  // ... with fresh overlays.
  host.overlay = [](IGLViewDrawEngine2D* e) { e->DrawPoint(40, 40, 0x00FF00, 5); };
  host.Device().Present(&host.DC(), &host, nullptr);
  EXPECT_EQ(host.Picture().GetPixel(40, 40), 0x00FF00u);
  EXPECT_EQ(engine.GetRenderCount(), 1);

  // The read-back is the presented picture, not what the swap left.
  std::vector<BYTE> bmp;
  const uint32_t size = host.Device().ReadImage(&host.DC(), bmp);
  ASSERT_GT(size, 54u);
  ASSERT_EQ(bmp[0], 'B');
  const int w = kW - 1, h = kH - 1;  // (right - left) x (bottom - top)
  const size_t row = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  EXPECT_EQ(size, 54 + row * static_cast<size_t>(h));
  auto pixel = [&](int x, int y) {  // bottom-up BGR
    const BYTE* p = bmp.data() + 54 + row * static_cast<size_t>(h - 1 - y) + 3 * static_cast<size_t>(x);
    return RGB(p[2], p[1], p[0]);
  };
  EXPECT_EQ(pixel(40, 40), 0x00FF00u);
  EXPECT_EQ(pixel(kW / 2, kH / 2), host.Picture().GetPixel(kW / 2, kH / 2));
}

// ---- What the lists send, and when they are recorded ---------------------------------------

CGLViewOpenGLDrawEngine& EngineOf(CTestHost& host) {
  return dynamic_cast<CGLViewOpenGLDrawEngine&>(*host.Device().GetDrawEngine());
}

// Pixels where two pictures differ.
int DifferingPixels(const CRasterSurface& a, const CRasterSurface& b) {
  int n = 0;
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x) n += a.GetPixel(x, y) != b.GetPixel(x, y) ? 1 : 0;
  return n;
}

// Every render mode on one screen and on four: the pictures of the lists
// (each side once, strips) are those of the polygons drawn as they are
// (triangles and quads; wire frames as their outlines), pixel for pixel.
TEST_F(OpenGLEngine, EveryRenderModeDrawsWhatThePolygonsThemselvesDraw) {
  struct Scene {
    const char* name;
    std::function<void(IGLViewVertexBufferCtrl&)> build;
  };
  const Scene scenes[] = {
      {"sphere, box, points and lines", BuildScene},
      {"a scan's grid", [](IGLViewVertexBufferCtrl& b) { AddGrid(b, 40, 300, false, 0xC0A080); }},
      {"a scrambled grid", [](IGLViewVertexBufferCtrl& b) { AddGrid(b, 40, 300, true, 0x80C0A0); }},
  };
  for (const Scene& scene : scenes) {
    for (bool quad : {false, true}) {
      CTestHost host(kW, kH, quad);
      ASSERT_TRUE(host.Start(GLVE_OPENGL));
      host.SetBackColors(0x605040, 0xD0C0B0);
      scene.build(host.Buffers());
      host.Fit();
      CGLViewOpenGLDrawEngine& engine = EngineOf(host);
      for (int mode : {GLVS_POINTS, GLVS_WIRE, GLVS_HIDDENLINE, GLVS_SHADED}) {
        SCOPED_TRACE(std::string(scene.name) + (quad ? ", four screens" : ", one screen") + ", mode " + std::to_string(mode));
        const CRasterSurface lists = host.Frame(mode);
        engine.SetPolygonLists(true);
        const CRasterSurface polygons = host.Frame(mode);
        engine.SetPolygonLists(false);
        const std::string name = "lists_" + std::to_string(&scene - scenes) + (quad ? "_quad" : "") + "_mode" + std::to_string(mode);
        SavePicture(lists, name);
        SavePicture(polygons, name + "_polygons");
        EXPECT_GT(CountOf(Coverage(lists, kBack)), 1000);
        if (mode != GLVS_WIRE) {
          EXPECT_EQ(DifferingPixels(lists, polygons), 0);
          continue;
        }
        // A pixel on which a line runs exactly along its edge or through
        // its corner belongs to the line drawn one way round and not the
        // other. The outlines drew each shared side both ways, the lists
        // draw it once: such a pixel may go, beside pixels of its line
        // that stay. Nothing else differs.
        std::set<COLORREF> colours;
        for (IGLViewVertexBuffer** it = host.Buffers().Begin(); it != host.Buffers().End(); ++it) {
          COLORREF colour = 0;
          DWORD extra = 0;
          (*it)->GetColor(colour, extra);
          if ((*it)->GetType() == GLVB_POLYGONS) colours.insert(colour);
        }
        auto line = [&](const CRasterSurface& p, int x, int y) { return colours.count(p.GetPixel(x, y)) != 0; };
        int differing = 0, lines = 0;
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            lines += line(polygons, x, y) ? 1 : 0;
            if (lists.GetPixel(x, y) == polygons.GetPixel(x, y)) continue;
            ++differing;
            EXPECT_TRUE(line(polygons, x, y) && !line(lists, x, y)) << "(" << x << ", " << y << ") is no line's pixel gone";
            bool beside = false;
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx)
                beside = beside || ((dx != 0 || dy != 0) && x + dx >= 0 && y + dy >= 0 && x + dx < kW && y + dy < kH &&
                                    lists.GetPixel(x + dx, y + dy) == polygons.GetPixel(x, y));
            EXPECT_TRUE(beside) << "(" << x << ", " << y << ") is beside no pixel of its line";
          }
        EXPECT_LE(differing, lines / 100 + 2);
      }
    }
  }
}

// What GL itself counts while `draw` runs: vertices sent, fragments shaded.
struct tagPIPELINE {
  uint64_t vertices = 0, fragments = 0;
};
tagPIPELINE CountPipeline(const std::function<void()>& draw) {
  using Gen = void (*)(GLsizei, GLuint*);
  using BeginEnd = void (*)(GLenum, GLuint);
  using End = void (*)(GLenum);
  using Get = void (*)(GLuint, GLenum, GLuint64*);
  const auto gen = reinterpret_cast<Gen>(OSMesaGetProcAddress("glGenQueries"));
  const auto del = reinterpret_cast<Gen>(OSMesaGetProcAddress("glDeleteQueries"));
  const auto begin = reinterpret_cast<BeginEnd>(OSMesaGetProcAddress("glBeginQuery"));
  const auto end = reinterpret_cast<End>(OSMesaGetProcAddress("glEndQuery"));
  const auto get = reinterpret_cast<Get>(OSMesaGetProcAddress("glGetQueryObjectui64v"));
  tagPIPELINE out;
  if (gen == nullptr || del == nullptr || begin == nullptr || end == nullptr || get == nullptr) return out;
  constexpr GLenum kVerticesSubmitted = 0x82EE, kFragmentInvocations = 0x82F4, kResult = 0x8866;
  GLuint q[2];
  gen(2, q);
  begin(kVerticesSubmitted, q[0]);
  begin(kFragmentInvocations, q[1]);
  draw();
  end(kVerticesSubmitted);
  end(kFragmentInvocations);
  GLuint64 v = 0, f = 0;
  get(q[0], kResult, &v);
  get(q[1], kResult, &f);
  del(2, q);
  out.vertices = v;
  out.fragments = f;
  return out;
}

// A frame sends each vertex once where a strip can take it, and draws each
// side of a wire frame once: what GL counts says so.
TEST_F(OpenGLEngine, AFrameSendsEachVertexOnceAndDrawsEachSideOnce) {
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (extensions == nullptr || std::strstr(extensions, "GL_ARB_pipeline_statistics_query") == nullptr)
    GTEST_SKIP() << "this GL counts nothing";
  CTestHost host(kW, kH);
  ASSERT_TRUE(host.Start(GLVE_OPENGL));
  // 20 x 20 points 15 pixels apart or so: lines meet only at the vertices.
  constexpr int kN = 20, kTriangles = 2 * (kN - 1) * (kN - 1);
  AddGrid(host.Buffers(), kN, 260, false, 0xFFFFFF);
  host.Fit();
  host.Frame(GLVS_WIRE);
  tagPIPELINE counted[4];
  for (int mode : {GLVS_POINTS, GLVS_WIRE, GLVS_HIDDENLINE, GLVS_SHADED})
    counted[mode] = CountPipeline([&] { host.Frame(mode); });
  ASSERT_GT(counted[GLVS_WIRE].vertices, 0u) << "nothing counted";
  // (The axis triad and the frame's own drawing add a few hundred.)
  EXPECT_LE(counted[GLVS_POINTS].vertices, static_cast<uint64_t>(kN * kN + 300));
  // Triangles one vertex each, and two to start each row's strip.
  for (int mode : {GLVS_HIDDENLINE, GLVS_SHADED})
    EXPECT_LE(counted[mode].vertices, static_cast<uint64_t>(kTriangles + 6 * kN + 300)) << "mode " << mode;
  // Seen from above every face is a front face, whose outlines hidden-line
  // screens draw: each side twice, where wire frames draw it once.
  EXPECT_LE(counted[GLVS_WIRE].fragments, counted[GLVS_HIDDENLINE].fragments * 3 / 4)
      << counted[GLVS_WIRE].fragments << " fragments for wire, " << counted[GLVS_HIDDENLINE].fragments << " for hidden lines";
}

TEST_F(OpenGLEngine, ListsAreRecordedInPiecesForTheRenderModesShown) {
  CTestHost host(kW, kH);
  ASSERT_TRUE(host.Start(GLVE_OPENGL));
  // 2 x 299 x 299 triangles: about 270,000 sides, more than one piece.
  IGLViewVertexBuffer* b = AddGrid(host.Buffers(), 300, 300, false, 0xFFFFFF);
  host.SetRenderMode(GLVS_WIRE);
  host.Fit();
  CGLViewOpenGLDrawEngine& engine = EngineOf(host);
  const int list = b->GetDisplayList();
  // Wire frames: the sides alone, in pieces.
  const int sides = engine.CountLists(list);
  EXPECT_GE(sides, 1 + 3);
  EXPECT_EQ(engine.GetRecordedListCount(), 1);
  host.Frame(GLVS_WIRE);
  EXPECT_EQ(engine.CountLists(list), sides);
  // A shaded frame records the strips as it first needs them, once.
  const CRasterSurface shaded = host.Frame(GLVS_SHADED);
  const int both = engine.CountLists(list);
  EXPECT_GT(both, sides);
  EXPECT_TRUE(host.Frame(GLVS_SHADED) == shaded);
  EXPECT_EQ(engine.CountLists(list), both);
  // Nothing changed: nothing is recorded again.
  host.Device().Compile();
  EXPECT_EQ(engine.GetRecordedListCount(), 1);
  EXPECT_EQ(b->GetDisplayList(), list);
  // Changed while the screens are shaded: the strips alone.
  b->SetVertex(0, {-150, -150, 40}, nullptr);
  host.Device().Compile();
  EXPECT_EQ(engine.GetRecordedListCount(), 2);
  EXPECT_EQ(engine.CountLists(b->GetDisplayList()), both - sides + 1);
}

// Counts the progress's looks that keep the window alive, running `look`
// at each; its clock moves on 20 ms a reading.
class CLookingSink : public CNullProgressSink {
 public:
  explicit CLookingSink(std::function<void()> look) : m_look(std::move(look)) {}
  void KeepAlive(bool) override {
    ++looks;
    if (m_look) m_look();
  }
  int looks = 0;

 private:
  std::function<void()> m_look;
};

struct tagSTEPPING_CLOCK {
  int64_t now = 0;
  int64_t operator()() { return now += 20; }
};

// The GL lists that exist, by asking GL about every name up to `top`.
int LiveLists(GLuint top) {
  int n = 0;
  for (GLuint name = 1; name <= top; ++name) n += glIsList(name) ? 1 : 0;
  return n;
}

TEST_F(OpenGLEngine, ARecompileKeepsTheWindowAliveAndFreesTheOldListsFirst) {
  CTestHost host(kW, kH);
  ASSERT_TRUE(host.Start(GLVE_OPENGL));
  IGLViewVertexBuffer* b = AddGrid(host.Buffers(), 300, 300, false, 0xFFFFFF);
  host.SetRenderMode(GLVS_WIRE);
  host.Fit();
  const GLuint top = 4096;
  const int before = LiveLists(top);
  ASSERT_GE(before, 4);
  // The same grid moved a little: every list is recorded anew. Between its
  // pieces the window is kept alive, and the old lists are gone by then.
  for (int i = 0; i < 300 * 300; ++i) {
    TVECTOR p = *b->GetVertexArray()->GetAt(i)->GetPosition();
    p.z += 1;
    b->SetVertex(i, p, nullptr);
  }
  int most = 0;
  CLookingSink sink([&] { most = std::max(most, LiveLists(top)); });
  CProgress progress(&sink, tagSTEPPING_CLOCK());
  progress.Begin("", 0, 1, 1, 1, FALSE);
  host.Device().Compile();
  progress.End();
  EXPECT_GE(sink.looks, 3) << "looks between the pieces";
  EXPECT_LE(most, before) << "lists alive at once while the new ones were recorded";
  EXPECT_EQ(LiveLists(top), before);
}

// The strips go into the lists part by part as the helpers make them: the
// same pieces and the same picture whatever the number of threads, and no
// look that may paint the window while a piece is open (its GL calls would
// go into the list).
TEST_F(OpenGLEngine, StripsAreSentAsTheirPartsComeTheSameWhateverTheThreads) {
  const char* had = std::getenv("ZV_THREADS");
  const std::string kept = had != nullptr ? had : "";
  struct tagRESULT {
    int pieces;
    CRasterSurface picture;
  };
  std::vector<tagRESULT> results;
  for (const char* threads : {"1", "2", "8"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    setenv("ZV_THREADS", threads, 1);
    CTestHost host(kW, kH);
    ASSERT_TRUE(host.Start(GLVE_OPENGL));
    // 2 x 399 x 399 triangles: the strips fill more than one piece.
    IGLViewVertexBuffer* b = AddGrid(host.Buffers(), 400, 300, false, 0xFFFFFF);
    host.SetRenderMode(GLVS_SHADED);
    host.Fit();
    // Recorded anew under a progress that looks at every chance.
    b->SetVertex(0, {-150, -150, 40}, nullptr);
    int inside = 0;
    CLookingSink sink([&] {
      GLint open = 0;
      glGetIntegerv(GL_LIST_INDEX, &open);
      inside += open != 0 ? 1 : 0;
    });
    CProgress progress(&sink, tagSTEPPING_CLOCK());
    progress.Begin("", 0, 1, 1, 1, FALSE);
    host.Device().Compile();
    progress.End();
    EXPECT_EQ(inside, 0) << "looks while a list was open, of " << sink.looks;
    EXPECT_GE(sink.looks, 2);
    results.push_back({EngineOf(host).CountLists(b->GetDisplayList()), host.Frame(GLVS_SHADED)});
  }
  if (had != nullptr) {
    setenv("ZV_THREADS", kept.c_str(), 1);
  } else {
    unsetenv("ZV_THREADS");
  }
  ASSERT_EQ(results.size(), 3u);
  EXPECT_GE(results[0].pieces, 1 + 2);
  for (size_t i = 1; i < results.size(); ++i) {
    EXPECT_EQ(results[i].pieces, results[0].pieces) << i;
    EXPECT_EQ(DifferingPixels(results[i].picture, results[0].picture), 0) << i;
  }
}

TEST_F(OpenGLEngine, AFramePaintedOverBetweenItsPiecesEndsAsIfDrawnWhole) {
  // Wire frames and shaded screens; and every vertex selected, whose marks
  // on each screen come after the scene.
  struct tagCASE {
    int mode;
    bool marked;
  } const cases[] = {{GLVS_WIRE, false}, {GLVS_SHADED, false}, {GLVS_WIRE, true}};
  int unmarkedLooks = 0;
  for (const tagCASE& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.marked ? ", marked" : ""));
    CTestHost host(kW, kH, true);
    ASSERT_TRUE(host.Start(GLVE_OPENGL));
    host.SetBackColors(0x605040, 0xD0C0B0);
    IGLViewVertexBuffer* grid = AddGrid(host.Buffers(), 300, 300, false, 0xFFFFFF);
    if (c.marked) {
      host.SetMarks(TRUE);
      for (int i = 0; i < grid->GetVertexArray()->GetCount(); ++i) grid->GetVertexArray()->GetAt(i)->SetSelected(TRUE);
    }
    host.SetRenderMode(c.mode);
    host.Fit();
    CGLViewOpenGLDrawEngine& engine = EngineOf(host);
    const CRasterSurface whole = host.Frame(c.mode);
    // The window's paint draws its picture through the same GL buffer (here
    // a plain colour) while the frame is drawn.
    engine.SetFrameKeepAlivePeriod(0);
    CLookingSink sink([] {
      glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
      glDisable(GL_SCISSOR_TEST);
      glClearColor(1, 0, 1, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glPopAttrib();
    });
    CProgress progress(&sink, tagSTEPPING_CLOCK());
    progress.Begin("", 0, 1, 1, 1, FALSE);
    const CRasterSurface interrupted = host.Frame(c.mode);
    progress.End();
    EXPECT_GE(sink.looks, 4) << "looks between the screens and pieces";
    if (c.mode == GLVS_WIRE && !c.marked) unmarkedLooks = sink.looks;
    // The marks of each screen are followed by a look as well.
    if (c.marked) {
      EXPECT_GT(sink.looks, unmarkedLooks);
    }
    EXPECT_EQ(DifferingPixels(interrupted, whole), 0);
  }
}

TEST_F(OpenGLEngine, FontsAreGlyphListsAndRecordBadRequests) {
  CGLViewOpenGLDrawEngine engine;
  engine.Init(nullptr);
  tagGLVIEW_FONT_INFO info;
  ASSERT_TRUE(engine.CreateFont(nullptr, nullptr, info));
  EXPECT_STREQ(info.request.faceName, "System");
  EXPECT_EQ(info.request.height, 100);
  ASSERT_NE(info.listBase, GLVIEW_NO_FONT_LISTS);
  for (GLuint c : {0u, 'A' + 0u, 127u}) EXPECT_TRUE(glIsList(info.listBase + c));
  const uint32_t base = info.listBase;
  engine.DeleteFont(info);
  EXPECT_FALSE(glIsList(base));
  EXPECT_EQ(info.listBase, GLVIEW_NO_FONT_LISTS);
  EXPECT_EQ(info.font, nullptr);
}

}  // namespace
