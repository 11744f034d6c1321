/*
 * Tests C3DSoftTransform and C3DOpenGLTransform, which turn a camera, three angles and a
 * translation into model-view and projection matrices and map points between world, view,
 * normalised device and pixel coordinates. The two classes must agree within 2e-5 per element, and
 * CopyFrom moves a whole state across exactly. Before any SetCamera the matrices stay identity
 * even after RebuildMatrices. Zoom, pan and drag calls change the camera and rebuild the matrices,
 * and leave the state unchanged when the viewport has no area or the camera is degenerate.
 */
#include "glview/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Radians per degree; angles below are written as degrees times this.
constexpr float kDeg = 0.017453292f;

tagGLVIEW_CAMERA MakeCamera(RECT32 viewport = {0, 0, 199, 99}) {
  tagGLVIEW_CAMERA c{};
  c.eye = {0, 0, 10};
  c.target = {0, 0, 0};
  c.up = {0, 1, 0};
  c.nearZ = 1;
  c.farZ = 100;
  c.viewport = viewport;
  c.perspective = 1;
  c.fov = 60 * kDeg;
  // Aspect counts pixels inclusively: {0, 0, 199, 99} gives 200 / 100 = 2.
  c.aspect = float(viewport.right - viewport.left + 1) / float(viewport.bottom - viewport.top + 1);
  c.orthoLeft = -20;
  c.orthoRight = 20;
  c.orthoTop = 10;
  c.orthoBottom = -10;
  return c;
}

void ExpectMatrixNear(const tagTMATRIX& a, const tagTMATRIX& b, float tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

bool IsFiniteMatrix(const tagTMATRIX& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

TEST(Transform, NewTransformHasDefaultsAndComputesNothingBeforeSetCamera) {
  C3DSoftTransform t;
  const tagGLVIEW_CAMERA& c = t.GetCamera();
  EXPECT_EQ(c.viewport, (RECT32{0, 0, 640, 480}));
  EXPECT_EQ(c.perspective, 1);
  EXPECT_FLOAT_EQ(c.fov, 95 * kDeg);
  EXPECT_TRUE(t.GetModelView().IsIdentity());
  EXPECT_TRUE(t.GetProjection().IsIdentity());
  EXPECT_EQ(t.GetProjectionChanged(), 1);
  EXPECT_EQ(t.GetViewportChanged(), 1);
  t.RebuildMatrices();
  EXPECT_TRUE(t.GetModelView().IsIdentity());
}

TEST(Transform, KnownLookAtAndPerspectiveInBothForms) {
  tagGLVIEW_CAMERA c = MakeCamera({0, 0, 99, 99});
  c.eye = {0, 0, 5};
  c.fov = 90 * kDeg;
  c.aspect = 1;
  c.nearZ = 1;
  c.farZ = 3;
  C3DSoftTransform soft;
  C3DOpenGLTransform gl;
  for (C3DTransform* t : {static_cast<C3DTransform*>(&soft), static_cast<C3DTransform*>(&gl)}) {
    t->SetCamera(c, 0, 0, 0);
    tagTMATRIX mv;
    // The eye five units along +z looking at the origin makes the model-view a plain shift of -5
    // in z.
    mv.SetTranslate({0, 0, -5});
    ExpectMatrixNear(t->GetModelView(), mv, 1e-6f);
    const tagTMATRIX& p = t->GetProjection();
    // Standard perspective terms: a 90 degree field of view at aspect 1 puts cot(45) = 1 on the
    // diagonal, -(far + near) / (far - near) = -4 / 2 = -2, and -2 far near / (far - near) = -6 /
    // 2 = -3.
    EXPECT_NEAR(p.m[0], 1, 1e-6);
    EXPECT_NEAR(p.m[5], 1, 1e-6);
    EXPECT_NEAR(p.m[10], -2, 1e-6);
    EXPECT_EQ(p.m[11], -1);
    EXPECT_NEAR(p.m[14], -3, 1e-6);
    EXPECT_EQ(p.m[15], 0);
  }
}

TEST(Transform, BothFormsGiveTheSameMatrices) {
  struct Case {
    int perspective;
    TVECTOR angles;
    TVECTOR translation;
    TVECTOR up;
  } cases[] = {
      {1, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}},
      {1, {30, -45, 10}, {1, -2, 0.5f}, {0, 1, 0}},
      {0, {-60, 20, 170}, {0, 0, 0}, {0.2f, 1, 0.1f}},
      {0, {90, 0, 0}, {3, 3, 3}, {0, 0.5f, 1}},
  };
  for (const Case& k : cases) {
    tagGLVIEW_CAMERA c = MakeCamera();
    c.perspective = k.perspective;
    c.up = k.up;
    C3DSoftTransform soft;
    C3DOpenGLTransform gl;
    soft.SetCamera(c, k.angles.x, k.angles.y, k.angles.z);
    gl.SetCamera(c, k.angles.x, k.angles.y, k.angles.z);
    soft.SetTranslation(k.translation);
    gl.SetTranslation(k.translation);
    ExpectMatrixNear(soft.GetModelView(), gl.GetModelView(), 2e-5f);
    ExpectMatrixNear(soft.GetProjection(), gl.GetProjection(), 2e-5f);

    // Switching classes keeps the view whole.
    C3DOpenGLTransform copy;
    // CopyFrom takes the matrices as they are, so equality is exact; a rebuild afterwards
    // recomputes them and only agrees within tolerance.
    copy.CopyFrom(soft);
    EXPECT_EQ(copy.GetModelView(), soft.GetModelView());
    EXPECT_EQ(copy.GetInverseProjection(), soft.GetInverseProjection());
    copy.RebuildMatrices();
    ExpectMatrixNear(copy.GetModelView(), soft.GetModelView(), 2e-5f);
  }
}

TEST(Transform, PixelMappingIsInclusive) {
  C3DSoftTransform t;
  t.GetCamera().viewport = {0, 0, 99, 99};
  POINT32 p;
  // x = 1 maps to pixel 100, one past the right edge 99, so 100 pixels span -1 to 1 at 0.02 per
  // pixel; y is flipped.
  t.NormalizedToPixel({1, -1, 0}, p);
  EXPECT_EQ(p, (POINT32{100, 100}));
  t.NormalizedToPixel({-1, 1, 0}, p);
  EXPECT_EQ(p, (POINT32{0, 0}));
  TVECTOR n;
  ASSERT_TRUE(t.PixelToNormalized({0, 0}, 0.5f, n));
  EXPECT_FLOAT_EQ(n.x, -1);
  EXPECT_FLOAT_EQ(n.y, 1);
  EXPECT_FLOAT_EQ(n.z, 0.5f);
  float dx, dy;
  // 50 pixels at 0.02 each give 1.0, and 25 pixels down give -0.5 since y runs up in normalised
  // space.
  ASSERT_TRUE(t.PixelToNormalizedDelta({50, 25}, dx, dy));
  EXPECT_FLOAT_EQ(dx, 1.0f);
  EXPECT_FLOAT_EQ(dy, -0.5f);
  // Far outside the int range the pixel saturates instead of overflowing.
  t.NormalizedToPixel({1e20f, -std::numeric_limits<float>::infinity(), 0}, p);
  EXPECT_EQ(p.x, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(p.y, std::numeric_limits<int32_t>::max());
  // NaN gives 0, and a huge negative y still saturates at the maximum because y is flipped.
  t.NormalizedToPixel({std::nanf(""), -1e20f, 0}, p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, std::numeric_limits<int32_t>::max());
}

TEST(Transform, WorldRoundTripsThroughNormalizedAndView) {
  for (int perspective : {1, 0}) {
    tagGLVIEW_CAMERA c = MakeCamera();
    c.perspective = perspective;
    C3DSoftTransform t;
    t.SetCamera(c, 20, 35, -10);
    t.SetTranslation({0.5f, -1, 0});
    TVECTOR p(1.5f, -2, 3), n, back;
    float w;
    // The inverse mapping takes the w produced by the forward one.
    t.WorldToNormalized(p, n, &w);
    t.NormalizedToWorld(n, w, back);
    EXPECT_NEAR(back.x, p.x, 1e-4);
    EXPECT_NEAR(back.y, p.y, 1e-4);
    EXPECT_NEAR(back.z, p.z, 1e-4);
    TVECTOR v = t.GetModelView().Transform(p), n2;
    t.ViewToNormalized(v, n2, &w);
    t.NormalizedToView(n2, w, back);
    EXPECT_NEAR(back.x, v.x, 1e-4);
    EXPECT_NEAR(back.z, v.z, 1e-4);
  }
}

TEST(Transform, DraggingMovesTheTargetWithTheCursor) {
  for (int perspective : {1, 0}) {
    tagGLVIEW_CAMERA c = MakeCamera();
    c.perspective = perspective;
    C3DSoftTransform t;
    t.SetCamera(c, 10, 20, 0);
    POINT32 before;
    // Projects the target with an identity object matrix, giving the pixel where the target
    // appears.
    t.ProjectPoint(c.target, tagTMATRIX(), before);
    t.TranslateByDrag(before, {before.x + 30, before.y - 12});
    POINT32 after;
    // The world point that was at the target follows the cursor.
    t.ProjectPoint(c.target, tagTMATRIX(), after);
    EXPECT_NEAR(after.x, before.x + 30, 1);
    EXPECT_NEAR(after.y, before.y - 12, 1);

    C3DSoftTransform v;
    v.SetCamera(c, 10, 20, 0);
    // Moving the view by a drag must likewise carry the target's pixel with the cursor.
    v.TranslateViewByDrag(before, {before.x - 20, before.y + 7});
    v.ProjectPoint(c.target, tagTMATRIX(), after);
    EXPECT_NEAR(after.x, before.x - 20, 1);
    EXPECT_NEAR(after.y, before.y + 7, 1);
  }
}

TEST(Transform, ZoomByDragClampsTheFieldOfView) {
  C3DSoftTransform t;
  t.SetCamera(MakeCamera(), 0, 0, 0);
  // A 100000-pixel drag drives the field of view to a fixed bound in each direction, and the
  // projection stays finite there.
  t.ZoomByDrag({100, 0}, {100, 100000});  // far downwards: out
  EXPECT_FLOAT_EQ(t.GetCamera().fov, 3.1241395f);
  t.SetCamera(MakeCamera(), 0, 0, 0);
  t.ZoomByDrag({100, 100000}, {100, 0});  // far upwards: in
  EXPECT_FLOAT_EQ(t.GetCamera().fov, 0.0017453294f);
  EXPECT_TRUE(IsFiniteMatrix(t.GetProjection()));
}

TEST(Transform, ZoomByDragZoomsInWhenDraggingUpInBothProjections) {
  C3DSoftTransform t;
  t.SetCamera(MakeCamera(), 0, 0, 0);
  float fov = t.GetCamera().fov;
  t.ZoomByDrag({100, 60}, {100, 40});
  EXPECT_LT(t.GetCamera().fov, fov);
  // The orthographic height starts at 10 - (-10) = 20, so the upward drag must shrink it as well.
  EXPECT_LT(t.GetCamera().orthoTop - t.GetCamera().orthoBottom, 20.0f);
  // The orthographic extents keep their aspect and centre.
  const tagGLVIEW_CAMERA& c = t.GetCamera();
  // MakeCamera's extents are 40 x 20, ratio 2, centred on x = 0.
  EXPECT_NEAR((c.orthoRight - c.orthoLeft) / (c.orthoTop - c.orthoBottom), 2.0, 1e-5);
  EXPECT_NEAR(c.orthoLeft + c.orthoRight, 0, 1e-5);
  // Dragging more than the picture's height never turns the picture over.
  tagGLVIEW_CAMERA o = MakeCamera();
  o.perspective = 0;
  t.SetCamera(o, 0, 0, 0);
  // Dragging from row 99 up to -5000 goes far beyond the 100-pixel picture height.
  t.ZoomByDrag({100, 99}, {100, -5000});
  EXPECT_GT(t.GetCamera().orthoTop, t.GetCamera().orthoBottom);
}

TEST(Transform, ZoomByFactorAndToRect) {
  C3DSoftTransform t;
  t.SetCamera(MakeCamera(), 0, 0, 0);
  float tanHalf = std::tan(t.GetCamera().fov / 2);
  t.ZoomBy(2);
  // ZoomBy(2) halves tan(fov / 2) and halves the orthographic height from 20 to 10.
  EXPECT_NEAR(std::tan(t.GetCamera().fov / 2), tanHalf / 2, 1e-6);
  EXPECT_NEAR(t.GetCamera().orthoTop - t.GetCamera().orthoBottom, 10, 1e-5);

  // A rectangle around the centre, half the viewport's size: twice as close.
  t.SetCamera(MakeCamera(), 0, 0, 0);
  t.ZoomToRect({49, 24, 149, 74});  // centred on the viewport centre (99, 49)
  EXPECT_NEAR(std::tan(t.GetCamera().fov / 2), tanHalf / 2, 1e-3);
  // A rectangle centred on the viewport leaves the target in place.
  EXPECT_NEAR(t.GetCamera().target.x, 0, 1e-3);

  // An empty rectangle changes nothing.
  tagGLVIEW_TRANSFORM_STATE before, after;
  t.GetState(before);
  // A rectangle of zero width, then one of zero height.
  t.ZoomToRect({10, 10, 10, 40});
  t.ZoomToRect({30, 5, 60, 5});
  t.GetState(after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST(Transform, DegenerateCameraKeepsThePreviousMatrices) {
  C3DSoftTransform t;
  t.SetCamera(MakeCamera(), 0, 0, 0);
  tagTMATRIX mv = t.GetModelView(), proj = t.GetProjection(), inv = t.GetInverseModelView();
  struct Bad {
    const char* what;
    void (*spoil)(tagGLVIEW_CAMERA&);
  } cases[] = {
      {"eye on target", [](tagGLVIEW_CAMERA& c) { c.eye = c.target; }},
      {"near on far", [](tagGLVIEW_CAMERA& c) { c.farZ = c.nearZ + 1e-5f; }},
      {"no aspect", [](tagGLVIEW_CAMERA& c) { c.aspect = 0; }},
      {"no field of view", [](tagGLVIEW_CAMERA& c) { c.fov = 0; }},
  };
  for (const Bad& b : cases) {
    tagGLVIEW_CAMERA c = MakeCamera();
    // Each bad camera follows a fresh good one, so the kept matrices must be the good camera's,
    // the same in all four cases.
    b.spoil(c);
    t.SetCamera(MakeCamera(), 0, 0, 0);
    t.SetCamera(c, 0, 0, 0);
    EXPECT_EQ(t.GetModelView(), mv) << b.what;
    EXPECT_EQ(t.GetProjection(), proj) << b.what;
    EXPECT_EQ(t.GetInverseModelView(), inv) << b.what;
  }
  // An up vector along the line of sight falls back to another up.
  tagGLVIEW_CAMERA c = MakeCamera();
  c.up = {0, 0, 1};
  t.SetCamera(c, 0, 0, 0);
  EXPECT_TRUE(IsFiniteMatrix(t.GetModelView()));
  // Element 14 is the shift along the line of sight, still the eye's distance of 10.
  EXPECT_NEAR(t.GetModelView().m[14], -10, 1e-5);
}

TEST(Transform, ViewportWithoutAreaIsNotDrawnPickedOrZoomed) {
  for (RECT32 empty : {RECT32{0, 0, 0, 0}, RECT32{10, 0, 9, 50}, RECT32{0, 40, 99, 40}}) {
    tagGLVIEW_CAMERA c = MakeCamera(empty);
    // Aspect 0 as well, so the camera is degenerate in two ways at once.
    c.aspect = 0;
    C3DSoftTransform t;
    t.SetCamera(c, 0, 0, 0);
    EXPECT_TRUE(t.IsViewportEmpty());
    EXPECT_TRUE(IsFiniteMatrix(t.GetProjection()));
    EXPECT_TRUE(IsFiniteMatrix(t.GetInverseProjection()));
    TVECTOR n;
    EXPECT_FALSE(t.PixelToNormalized({5, 5}, 0, n));
    // Even on failure the output holds finite numbers.
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y));
    float dx, dy;
    EXPECT_FALSE(t.PixelToNormalizedDelta({5, 5}, dx, dy));
    TVECTOR d;
    EXPECT_FALSE(t.PixelDeltaToWorld({0, 0}, {5, 5}, d));
    tagGLVIEW_TRANSFORM_STATE before, after;
    t.GetState(before);
    t.ZoomByDrag({0, 0}, {0, 30});
    t.ZoomBy(3);
    t.ZoomToRect({0, 0, 30, 30});
    t.TranslateByDrag({0, 0}, {7, 7});
    t.GetState(after);
    // None of the zoom or pan calls may change the state.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  }
}

TEST(Transform, SetStateKeepsTheViewportAndFitsTheOrthographicWidth) {
  C3DSoftTransform a;
  tagGLVIEW_CAMERA c = MakeCamera({0, 0, 199, 99});
  c.perspective = 0;
  a.SetCamera(c, 15, 25, 35);
  a.SetTranslation({1, 2, 0});
  tagGLVIEW_TRANSFORM_STATE s;
  a.GetState(s);

  C3DSoftTransform b;
  b.GetCamera().viewport = {0, 0, 99, 99};
  // b's own viewport is square, 100 x 100.
  b.SetCamera(MakeCamera({0, 0, 99, 99}), 0, 0, 0);
  // SetState keeps b's viewport; the orthographic height of 20 comes across and the width is
  // refitted to the square viewport, 20 x 1 = 20, while angles and translation are copied.
  b.SetState(s);
  const tagGLVIEW_CAMERA& r = b.GetCamera();
  EXPECT_EQ(r.viewport, (RECT32{0, 0, 99, 99}));
  EXPECT_FLOAT_EQ(r.orthoTop - r.orthoBottom, 20);
  EXPECT_FLOAT_EQ(r.orthoRight - r.orthoLeft, 20);
  EXPECT_EQ(b.GetTranslation().IsIdentical({1, 2, 0}), true);
  EXPECT_EQ(b.GetAngles().IsIdentical({15, 25, 35}), true);
}

}  // namespace
