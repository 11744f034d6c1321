/*
 * Checks the plain records and free functions behind the engines: the draw mode table and how a
 * mode mixes pen and destination colours, the draw mode and text attributes a 2D engine takes from
 * its 3D engine, font request defaults, the default material and colour channel conversion, and
 * the two default lights placed round a scene box. RecordingEngine2D and StateEngine implement
 * every pure method with no effect, so only the base classes' own bookkeeping is observed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "glview/DrawEngine.h"
#include "glview/GLViewDefs.h"

namespace {

// Every mode against its two engine codes: the raster mix code minus one is
// the mode's truth table over (pen, destination) = (1100, 1010); the GL
// logic op is the same table with its bits reversed.
TEST(DrawModes, TableMatchesTheMixOfEveryMode) {
  for (int mode = 0; mode < 16; ++mode) {
    const tagGLVIEW_DRAWMODE_INFO& info = GLViewDrawModeInfo(mode);
    EXPECT_EQ(info.mode, mode);
    // Pen 0xC and destination 0xA place all four (pen, destination) bit pairs in the low nibble,
    // so the masked result is the mode's truth table; an exclusive-or mode gives 0110.
    uint32_t table = GLViewApplyDrawMode(mode, 0xC, 0xA) & 0xF;
    EXPECT_EQ(static_cast<uint32_t>(info.rasterMix - 1), table) << "mode " << mode;
    // The copy mode carries no logic op, so it skips the reversed-table check.
    if (mode == GLVDM_COPY) {
      EXPECT_EQ(info.glLogicOp, 0u);
      continue;
    }
    // Mirrors the four bits, bit 0 to bit 3, 1 to 2, 2 to 1 and 3 to 0: a table of 1000 becomes
    // 0001, and 0110 stays 0110.
    uint32_t reversed = ((table & 1) << 3) | ((table & 2) << 1) | ((table & 4) >> 1) | ((table & 8) >> 3);
    EXPECT_EQ(info.glLogicOp, 0x1500u + reversed) << "mode " << mode;
  }
}

TEST(DrawModes, ValuesOutsideTheTableCopy) {
  // Negative, just-past-the-end and far-out modes all fall back to copy, which returns the pen
  // colour unchanged.
  for (int mode : {-1, 16, 1000}) {
    EXPECT_EQ(GLViewNormalizeDrawMode(mode), GLVDM_COPY);
    EXPECT_EQ(GLViewApplyDrawMode(mode, 0x123456, 0xABCDEF), 0x123456u);
  }
}

class RecordingEngine2D : public CGLViewBaseDrawEngine2D {
 public:
  using CGLViewBaseDrawEngine2D::CGLViewBaseDrawEngine2D;
  void DrawPoint(int, int, COLORREF, int) override {}
  BOOL CreatePen(int, COLORREF, tagGLVIEW_PEN&) override { return TRUE; }
  void DeletePen(tagGLVIEW_PEN&) override {}
  void SelectPen(const tagGLVIEW_PEN&, tagGLVIEW_PEN*) override {}
  BOOL CreateBrush(BOOL, COLORREF, tagGLVIEW_BRUSH&) override { return TRUE; }
  void DeleteBrush(tagGLVIEW_BRUSH&) override {}
  void SelectBrush(const tagGLVIEW_BRUSH&, tagGLVIEW_BRUSH*) override {}
  void DrawLine(int, int, int, int) override {}
  void DrawRectangle(const RECT32&) override {}
  void DrawEllipse(const RECT32&) override {}
  void DrawPolygon(const POINT32*, int) override {}
  void SelectFont(const tagGLVIEW_FONT_INFO*) override {}
  // Starts at -1 so a test can tell that ApplyDrawMode was never reached.
  int applied = -1;

 protected:
  void ApplyDrawMode(int mode) override { applied = mode; }
  void DrawTextNow(int, int, const char*) override {}
};

class StateEngine : public CGLViewBaseDrawEngine {
 public:
  BOOL Init(CDC*) override { return TRUE; }
  void SetClip(const RECT32*) override {}
  BOOL ProjectPoint(const TVECTOR&, const tagTMATRIX&, IGLViewScreen*, POINT32&) override { return FALSE; }
  BOOL Compile(IGLViewVertexBufferCtrl*) override { return TRUE; }
  BOOL StartDraw(CDrawThreadCtrl*) override { return TRUE; }
  BOOL Present(CDC*, IGLViewHost*, IGLViewVertexBufferCtrl*, IGLViewScreenCtrl*, const tagGLVIEW_LIGHT_INFO*,
               const RECT32*) override {
    return TRUE;
  }
  BOOL CreateFont(CDC*, const tagGLVIEW_FONT_REQUEST*, tagGLVIEW_FONT_INFO&) override { return FALSE; }
  void DeleteFont(tagGLVIEW_FONT_INFO&) override {}
  uint32_t ReadImage(CDC*, std::vector<BYTE>&) override { return 0; }
  void ReleaseDisplayList(int) override {}
};

TEST(DrawModes, SetDrawModeReturnsTheModeInForceThroughThe2DEngine) {
  StateEngine engine;
  EXPECT_EQ(engine.GetDrawMode(), GLVDM_COPY);
  RecordingEngine2D e2d(&engine);
  // SetDrawMode returns the mode in force before the call and passes the new one down through
  // ApplyDrawMode.
  EXPECT_EQ(e2d.SetDrawMode(GLVDM_XORPEN), GLVDM_COPY);
  EXPECT_EQ(e2d.applied, GLVDM_XORPEN);
  // An out-of-range mode still returns the previous mode, and the 2D engine's changes never reach
  // the 3D engine, which stays at copy.
  EXPECT_EQ(e2d.SetDrawMode(99), GLVDM_XORPEN);
  EXPECT_EQ(engine.GetDrawMode(), GLVDM_COPY);
  // A 2D engine built later starts from the engine's mode.
  engine.SetDrawMode(GLVDM_NOT);
  RecordingEngine2D later(&engine);
  EXPECT_EQ(later.GetDrawMode(), GLVDM_NOT);
}

TEST(EngineState, ViewportKeepsItsSizeRectangleAndTextAttributesDefault) {
  StateEngine engine;
  engine.SetViewport({10, 20, 109, 69});
  // The size rectangle is the viewport moved to the origin: 109 - 10 = 99 and 69 - 20 = 49.
  EXPECT_EQ(engine.GetSizeRect(), (RECT32{0, 0, 99, 49}));
  EXPECT_EQ(engine.GetBlend(), 1);
  RecordingEngine2D e2d(&engine);
  int32_t attr[4];
  e2d.GetTextAttributes(attr);
  EXPECT_EQ(attr[GLVTA_TEXT_COLOR], 0);
  EXPECT_EQ(attr[GLVTA_BK_COLOR], 0xA0A0A0);
  EXPECT_EQ(attr[GLVTA_ALIGN], 0);
  EXPECT_EQ(attr[GLVTA_BK_MODE], GLVIEW_BK_TRANSPARENT);
  const int32_t red[4] = {0xFF, 0, 0, GLVIEW_BK_OPAQUE};
  int32_t previous[4];
  // DrawText hands back the attributes in force before, here the defaults, and the given ones stay
  // in force afterwards, as the background mode read below shows.
  e2d.DrawText(1, 2, "x", red, previous);
  EXPECT_EQ(std::memcmp(previous, attr, sizeof attr), 0);
  e2d.GetTextAttributes(attr);
  EXPECT_EQ(attr[GLVTA_BK_MODE], GLVIEW_BK_OPAQUE);
}

TEST(Fonts, NullRequestIsTenPointSystem) {
  tagGLVIEW_FONT_REQUEST r = GLViewResolveFontRequest(nullptr);
  EXPECT_EQ(r.height, 100);
  EXPECT_EQ(r.GetWeight(), GLVIEW_FONT_WEIGHT_DEFAULT);
  EXPECT_EQ(r.italic, 0);
  EXPECT_EQ(r.charSet, 0);
  EXPECT_STREQ(r.faceName, "System");
  r.bold = 1;
  EXPECT_EQ(r.GetWeight(), 700);
  // Overlong face names are cut to 31 bytes.
  r.SetFaceName("A face name that is much longer than thirty-one bytes");
  EXPECT_EQ(std::strlen(r.faceName), 31u);
  tagGLVIEW_FONT_INFO info;
  EXPECT_EQ(info.listBase, 1281u);
}

TEST(Material, DefaultAndChannelConversion) {
  tagGLVIEW_MATERIAL m = tagGLVIEW_MATERIAL::Default();
  const float expected[21] = {0, 0, 0, 1, 0, 128 / 255.0f, 1, 1, 0.8f, 0.8f, 0.8f, 1, 0.8f, 0.8f, 0.8f, 1, 0, 0, 0, 1, 50};
  // Reads the material's 21 floats as one run from the colour onwards, so the check relies on
  // those fields lying next to each other without padding.
  const float* f = &m.color[0];
  for (int i = 0; i < 21; ++i) EXPECT_NEAR(f[i], expected[i], 1e-6) << i;
  EXPECT_EQ(FloatToChannel(ChannelToFloat(128)), 128);
  EXPECT_EQ(FloatToChannel(1.0f), 255);
  // Conversion clamps: above 1 gives 255, below 0 gives 0, and NaN also gives 0.
  EXPECT_EQ(FloatToChannel(2.0f), 255);
  EXPECT_EQ(FloatToChannel(-1.0f), 0);
  EXPECT_EQ(FloatToChannel(std::nanf("")), 0);
}

TEST(Lights, DefaultLightsStandOnOppositeSidesOfTheBox) {
  tagGLVIEW_LIGHT_INFO info = GLViewDefaultLights({-500, -500, -500}, {500, 500, 500});
  ASSERT_EQ(info.lights.size(), 2u);
  EXPECT_EQ(info.GetSize(), 164u);
  // The box's diagonal, sqrt(3 x 1000^2) = 1000 sqrt(3), used as the unit of the light positions.
  float d = 1000 * std::sqrt(3.0f);
  const tagGLVIEW_LIGHT& l0 = info.lights[0];
  const tagGLVIEW_LIGHT& l1 = info.lights[1];
  EXPECT_NEAR(l0.position[0], -d, 1e-2);
  EXPECT_NEAR(l0.position[1], -d, 1e-2);
  EXPECT_NEAR(l0.position[2], 2 * d, 1e-2);
  EXPECT_NEAR(l1.position[0], d, 1e-2);
  EXPECT_NEAR(l1.position[2], -2 * d, 1e-2);
  for (const tagGLVIEW_LIGHT& l : info.lights) {
    EXPECT_EQ(l.enabled, 1);
    EXPECT_EQ(l.kind, 2);
    EXPECT_FLOAT_EQ(l.ambient[0], 0.1f);
    EXPECT_FLOAT_EQ(l.ambient[3], 1.0f);
    EXPECT_FLOAT_EQ(l.diffuse[2], 1.0f);
    EXPECT_NEAR(std::sqrt(l.direction[0] * l.direction[0] + l.direction[1] * l.direction[1] +
                          l.direction[2] * l.direction[2]),
                1, 1e-6);
  }
  // Light 0 sits at (-1, -1, 2) d, and the unit vector from there to the origin is (1, 1, -2) /
  // sqrt(6), whose z part is this.
  EXPECT_NEAR(l0.direction[2], -2 / std::sqrt(6.0f), 1e-6);
  EXPECT_NEAR(l1.direction[0], -1 / std::sqrt(6.0f), 1e-6);
}

}  // namespace
