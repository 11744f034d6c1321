#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TinyScene.h"

namespace {

// The camera of screen 0 as an orthographic top view of the box.
void TopView(CGLViewOffscreen& view, const TVECTOR& min, const TVECTOR& max) {
  IGLViewScreen* s = view.Screens().GetScreen(0);
  tagGLVIEW_CAMERA c = s->GetTransform()->GetCamera();
  c.target = (min + max) * 0.5f;
  c.eye = c.target + TVECTOR(0, 0, 100);
  c.up = {0, 1, 0};
  c.nearZ = 1;
  c.farZ = 1000;
  c.perspective = 0;
  // Orthographic extents are view units: around the target.
  c.orthoLeft = min.x - c.target.x, c.orthoRight = max.x - c.target.x;
  c.orthoTop = max.y - c.target.y, c.orthoBottom = min.y - c.target.y;
  s->SetCamera(c, 0, 0, 0);
}

// The picture the last frame rendered, before marks and overlays.
const CRasterSurface& Rendered(CGLViewOffscreen& view) { return *view.Engine().GetShownSurface()->GetSurface(); }

COLORREF Half(COLORREF c) { return RGB(GetRValue(c) / 2, GetGValue(c) / 2, GetBValue(c) / 2); }

// ---- Golden pictures ----------------------------------------------------------------

TEST(SoftEngine, GoldenPicturesOfEveryRenderMode) {
  const char* source = std::getenv("ZV_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string dir = std::string(source) + "/glview/soft/tests/golden/";
  const char* update = std::getenv("ZV_UPDATE_GOLDEN");
  for (const tagTINY_GOLDEN& k : TinyGoldens()) {
    CGLViewOffscreen view(k.quad);
    ASSERT_TRUE(DrawTinyGolden(view, k));
    const std::string path = dir + k.name + ".png";
    if (update != nullptr) {
      ASSERT_TRUE(RasterWritePng(view.Picture(), path));
      continue;
    }
    CRasterSurface golden;
    std::string error;
    ASSERT_TRUE(RasterReadPng(path, golden, &error)) << path << ": " << error;
    EXPECT_TRUE(view.Picture() == golden) << k.name << " differs from " << path
                                          << " (ZV_UPDATE_GOLDEN=1 writes new goldens; look at them first, and"
                                          << " GoldenOracleTest checks them)";
  }
}

// ---- The z-buffer against a brute-force depth rasteriser ------------------------------

struct Tri {
  double x[3], y[3], z[3];
  COLORREF color;
};

// Distance from (px, py) to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

TEST(SoftEngine, AnOpaqueSceneMatchesABruteForceDepthRasteriser) {
  for (int perspective : {1, 0}) {
    CGLViewOffscreen view(false);
    NoTriad(view);
    view.SetBackColors(0x102030, 0x102030);
    std::mt19937 rng(7 + perspective);
    std::uniform_real_distribution<float> u(-50, 50);
    std::vector<Polygon> polygons;
    for (int i = 0; i < 60; ++i) {
      TVECTOR c(u(rng), u(rng), u(rng));
      polygons.push_back({c, c + TVECTOR(u(rng), u(rng), u(rng)) * 0.5f, c + TVECTOR(u(rng), u(rng), u(rng)) * 0.5f});
    }
    IGLViewVertexBuffer* buffer = AddPolygons(view, polygons, Material(0x4090E0));
    view.Resize(200, 150);
    view.Screens().GetScreen(0)->SetProjectionKind(perspective);
    view.Screens().GetScreen(0)->RotateX(20);
    view.SetRenderMode(GLVS_SHADED);
    ASSERT_TRUE(view.Draw());
    const CRasterSurface& picture = Rendered(view);

    // The triangles in pixel space, from the cached projections.
    const C3DTransform& t = *view.Screens().GetScreen(0)->GetTransform();
    const RECT32& vp = t.GetCamera().viewport;
    std::vector<Tri> tris;
    for (int i = 0; i < buffer->GetIndexArray()->GetCount(); ++i) {
      const CGLViewIndex* p = buffer->GetIndexArray()->GetAt(i);
      Tri tri;
      for (int k = 0; k < 3; ++k) {
        const TVECTOR* n = p->GetVertex(k)->GetNormalized(0);
        tri.x[k] = (vp.right - vp.left + 1) * (n->x + 1.0) / 2 + vp.left;
        tri.y[k] = (1.0 - n->y) * (vp.bottom - vp.top + 1) / 2 + vp.top;
        tri.z[k] = n->z;
      }
      tri.color = p->GetColor();
      tris.push_back(tri);
    }
    int compared = 0, covered = 0;
    for (int y = vp.top; y < vp.bottom; ++y) {
      for (int x = vp.left; x < vp.right; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        bool edge = false;
        double nearest = INFINITY, second = INFINITY;
        COLORREF expected = 0x102030;
        for (const Tri& tri : tris) {
          for (int k = 0; k < 3 && !edge; ++k)
            edge = SegmentDistance(px, py, tri.x[k], tri.y[k], tri.x[(k + 1) % 3], tri.y[(k + 1) % 3]) < 1.0;
          double w[3];
          for (int k = 0; k < 3; ++k) {
            const int a = (k + 1) % 3, b = (k + 2) % 3;
            w[k] = (tri.x[b] - tri.x[a]) * (py - tri.y[a]) - (tri.y[b] - tri.y[a]) * (px - tri.x[a]);
          }
          const double area = w[0] + w[1] + w[2];
          if (area == 0 || !((w[0] >= 0 && w[1] >= 0 && w[2] >= 0) || (w[0] <= 0 && w[1] <= 0 && w[2] <= 0))) continue;
          const double z = (w[0] * tri.z[0] + w[1] * tri.z[1] + w[2] * tri.z[2]) / area;
          if (z < nearest) {
            second = nearest;
            nearest = z;
            expected = tri.color;
          } else if (z < second) {
            second = z;
          }
        }
        // Edge pixels, and pixels where two surfaces nearly touch, are
        // left to the fill rules.
        if (edge || second - nearest < 1e-4) continue;
        ++compared;
        if (nearest != INFINITY) ++covered;
        ASSERT_EQ(picture.GetPixel(x, y), expected) << "pixel " << x << ", " << y << " perspective " << perspective;
      }
    }
    EXPECT_GT(covered, 800);
    EXPECT_GT(compared - covered, 2000);
  }
}

TEST(SoftEngine, APictureDrawnInBandsEqualsOneDrawnWhole) {
  CGLViewOffscreen view(false);
  AddSphere(view, 40, 20, 0.6f);
  AddPolygons(view, {{{-150, -150, -20}, {150, -150, -20}, {150, 150, 20}, {-150, 150, 20}}}, Material(0x40C0C0));
  view.Resize(150, 110);
  view.SetRenderMode(GLVS_SHADED);
  ASSERT_TRUE(view.Draw());
  const CRasterSurface whole = Rendered(view);
  const size_t old = GLViewSetZBufferBudget(32 << 10);  // bands of a few rows
  ASSERT_TRUE(view.Draw());
  GLViewSetZBufferBudget(old);
  EXPECT_GT(GLViewLastZBufferStats().bands, 10u);
  EXPECT_TRUE(Rendered(view) == whole);
}

// ---- Transparency and watertightness ------------------------------------------------------

TEST(SoftEngine, HalfTransparentOverBlackGivesHalfTheColour) {
  CGLViewOffscreen view(false);
  NoTriad(view);
  view.SetBackColors(0, 0);
  IGLViewVertexBuffer* b = AddPolygons(view, {{{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}}, Material(0xFFFFFF, 0.5f));
  view.Resize(80, 60);
  TopView(view, {-20, -20, 0}, {20, 20, 0});
  view.SetRenderMode(GLVS_SHADED);
  ASSERT_TRUE(view.Draw());
  const COLORREF lit = b->GetIndexArray()->GetAt(0)->GetColor();
  EXPECT_EQ(Rendered(view).GetPixel(40, 30), Half(lit));
  EXPECT_EQ(Rendered(view).GetPixel(2, 2), 0u);
  // Without blending the polygon is opaque.
  view.Engine().SetBlend(0);
  ASSERT_TRUE(view.Draw());
  EXPECT_EQ(Rendered(view).GetPixel(40, 30), lit);
}

TEST(SoftEngine, OpaqueInFrontHidesWhateverTheBlendFlag) {
  for (int blend : {0, 1}) {
    CGLViewOffscreen view(false);
    NoTriad(view);
    view.Engine().SetBlend(blend);
    AddPolygons(view, {{{-10, -10, 5}, {10, -10, 5}, {10, 10, 5}, {-10, 10, 5}}}, Material(0xFF0000));
    IGLViewVertexBuffer* back = AddPolygons(view, {{{-15, -15, 0}, {15, -15, 0}, {15, 15, 0}, {-15, 15, 0}}}, Material(0x00FF00));
    IGLViewVertexBuffer* front = *view.Buffers().Begin();
    view.Resize(80, 60);
    TopView(view, {-20, -20, 0}, {20, 20, 5});
    view.SetRenderMode(GLVS_SHADED);
    ASSERT_TRUE(view.Draw());
    EXPECT_EQ(Rendered(view).GetPixel(40, 30), front->GetIndexArray()->GetAt(0)->GetColor());
    EXPECT_EQ(Rendered(view).GetPixel(40, 7), back->GetIndexArray()->GetAt(0)->GetColor());
  }
}

TEST(SoftEngine, AQuadGridHasNoHoleAndNoPixelBlendedTwice) {
  // A jittered grid of quads, half transparent over black: every pixel
  // inside it must be exactly half the colour, in a top view and in a
  // turned perspective view.
  const int n = 23;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  std::vector<TVECTOR> grid;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      bool inner = i > 0 && j > 0 && i < n && j < n;
      grid.push_back({i + (inner ? jitter(rng) : 0), j + (inner ? jitter(rng) : 0), 0});
    }
  std::vector<Polygon> quads;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      auto at = [&](int a, int b) { return grid[static_cast<size_t>(b * (n + 1) + a)]; };
      quads.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  for (int perspective : {0, 1}) {
    CGLViewOffscreen view(false);
    NoTriad(view);
    view.SetBackColors(0, 0);
    IGLViewVertexBuffer* b = AddPolygons(view, quads, Material(0xFFFFFF, 0.5f));
    view.Resize(173, 151);
    if (perspective) {
      view.Screens().GetScreen(0)->RotateZ(17);
    } else {
      TopView(view, {-1, -1, 0}, {n + 1.f, n + 1.f, 0});
    }
    view.SetRenderMode(GLVS_SHADED);
    ASSERT_TRUE(view.Draw());
    // Flat and lit alike: one colour for the whole grid.
    const COLORREF lit = b->GetIndexArray()->GetAt(0)->GetColor();
    const CRasterSurface& picture = Rendered(view);
    // The grid's outline in pixels; pixels more than 1.5 pixels inside it
    // are checked.
    const C3DTransform& t = *view.Screens().GetScreen(0)->GetTransform();
    POINT32 corner[4];
    t.ProjectPoint({0, 0, 0}, tagTMATRIX(), corner[0]);
    t.ProjectPoint({static_cast<float>(n), 0, 0}, tagTMATRIX(), corner[1]);
    t.ProjectPoint({static_cast<float>(n), static_cast<float>(n), 0}, tagTMATRIX(), corner[2]);
    t.ProjectPoint({0, static_cast<float>(n), 0}, tagTMATRIX(), corner[3]);
    int inside = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 172; ++x) {
        bool in = true;
        for (int k = 0; k < 4 && in; ++k) {
          const POINT32& a = corner[k];
          const POINT32& c = corner[(k + 1) % 4];
          const double cross = (c.x - a.x) * (y + 0.5 - a.y) - (c.y - a.y) * (x + 0.5 - a.x);
          const double len = std::hypot(c.x - a.x, c.y - a.y);
          in = cross / len < -2.5;  // the grid runs counter-clockwise on the screen (y down)
        }
        if (!in) continue;
        ++inside;
        ASSERT_EQ(picture.GetPixel(x, y), Half(lit)) << "pixel " << x << ", " << y << " perspective " << perspective;
      }
    EXPECT_GT(inside, 5000);
  }
}

// ---- Transparent layers and the z-buffer's budget -------------------------------------------

// One layer of a stack: a rectangle parallel to the ground, seen from above.
struct Layer {
  float x0, y0, x1, y1;
  int level;     // its depth: a higher level is nearer the eye
  float offset;  // a nudge in depth far within the tolerance
  float alpha;
  int color;  // one value for red, green and blue of the material (0..255)
};

float LayerZ(const Layer& l) { return static_cast<float>(l.level) * 2 + l.offset; }

// The flat colour of a face turned to the viewer under the default lights,
// without specular light, worked out by hand: the first light shines at
// (1, 1, -2) / sqrt(6), so its diffuse factor is 2 / sqrt(6); the second
// light adds its ambient term alone (0.1 x 255 + 0.5, truncated: 26).
int LitChannel(int c) {
  const double value = 0.1f + static_cast<double>(static_cast<float>(c / 255.0)) * (2 / std::sqrt(6.0));
  const double scaled = value * 255;
  const int first = scaled > 254.5 ? 255 : static_cast<int>(scaled + 0.5);
  return std::min(255, first + 26);
}

// The picture's pixel under the layers that cover it, worked out by hand:
// the layers from the farthest to the nearest (layers at one depth in the
// order they were drawn), each channel c = (1 - alpha) c + alpha x the
// layer's channel, truncated; an opaque layer replaces c.
COLORREF HandBlend(COLORREF background, const std::vector<Layer>& drawn) {
  std::vector<Layer> layers = drawn;
  std::stable_sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) { return a.level < b.level; });
  int c[3] = {GetRValue(background), GetGValue(background), GetBValue(background)};
  for (const Layer& l : layers)
    for (int& channel : c) {
      const int lit = LitChannel(l.color);
      channel = l.alpha == 1 ? lit : static_cast<int>((1 - l.alpha) * channel + l.alpha * lit);
    }
  return RGB(c[0], c[1], c[2]);
}

// Draws the layers in the given order over a flat background, seen from
// above, and checks the picture at each point against the hand-worked
// blend of the layers covering it.
void ExpectHandBlend(const std::vector<Layer>& layers, const std::vector<TVECTOR>& points, const char* what) {
  const COLORREF background = RGB(200, 120, 40);
  CGLViewOffscreen view(false);
  NoTriad(view);
  view.SetBackColors(background, background);
  std::vector<IGLViewVertexBuffer*> buffers;
  for (const Layer& l : layers) {
    const float z = LayerZ(l);
    tagGLVIEW_MATERIAL m = Material(RGB(l.color, l.color, l.color), l.alpha);
    m.specular[0] = m.specular[1] = m.specular[2] = 0;
    buffers.push_back(AddPolygons(view, {{{l.x0, l.y0, z}, {l.x1, l.y0, z}, {l.x1, l.y1, z}, {l.x0, l.y1, z}}}, m));
  }
  view.Resize(80, 60);
  TopView(view, {-20, -20, 0}, {20, 20, 0});
  view.SetRenderMode(GLVS_SHADED);
  ASSERT_TRUE(view.Draw());
  // The flat colours are the hand-worked ones.
  for (size_t i = 0; i < layers.size(); ++i) {
    const int lit = LitChannel(layers[i].color);
    ASSERT_EQ(buffers[i]->GetIndexArray()->GetAt(0)->GetColor(), RGB(lit, lit, lit)) << what;
  }
  const C3DTransform& t = *view.Screens().GetScreen(0)->GetTransform();
  for (const TVECTOR& p : points) {
    std::vector<Layer> covering;
    for (const Layer& l : layers)
      if (l.x0 < p.x && p.x < l.x1 && l.y0 < p.y && p.y < l.y1) covering.push_back(l);
    POINT32 pixel;
    t.ProjectPoint(p, tagTMATRIX(), pixel);
    EXPECT_EQ(Rendered(view).GetPixel(pixel.x, pixel.y), HandBlend(background, covering))
        << what << ": " << covering.size() << " layers at " << p.x << ", " << p.y;
  }
}

TEST(SoftEngine, TransparentLayersBlendFarthestToNearestInEverySubmissionOrder) {
  // Three transparent layers at three depths, a fourth at the depth of the
  // middle one (nudged farther, within the tolerance: a tie, decided by the
  // order of drawing) and an opaque layer among them, overlapping so that
  // the points below see different stacks. Every order of drawing.
  const std::vector<Layer> layers = {
      {-16, -16, 8, 16, 0, 0, 0.25f, 90},      {-8, -16, 16, 16, 2, 0, 0.5f, 230},
      {-16, -12, 16, 12, 4, 0, 0.75f, 20},     {-16, 4, 16, 16, 2, -0.001f, 0.5f, 150},
      {-16, -16, 16, -4, 1, 0, 1.0f, 170},
  };
  std::vector<TVECTOR> points;
  for (float x : {-12.f, 0.f, 12.f})
    for (float y : {-14.f, -8.f, 0.f, 8.f, 14.f, 18.f}) points.push_back({x, y, 0});
  std::vector<int> order = {0, 1, 2, 3, 4};
  int orders = 0;
  do {
    std::vector<Layer> drawn;
    for (int i : order) drawn.push_back(layers[static_cast<size_t>(i)]);
    std::string what = "order";
    for (int i : order) what += " " + std::to_string(i);
    ExpectHandBlend(drawn, points, what.c_str());
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 120);
}

TEST(SoftEngine, FortyLayersInAnyOrderBlendAsWorkedByHand) {
  // More layers on a pixel than are sorted by insertion alone: drawn
  // nearest first, farthest first and shuffled, with ties among them.
  std::vector<Layer> layers;
  const float alphas[] = {0.25f, 0.5f, 0.75f};
  for (int i = 0; i < 40; ++i) {
    const float inset = static_cast<float>(i % 5);  // stacks of 35 to 40 layers
    layers.push_back({-16 + inset, -16, 16, 16 - inset, i % 7 == 3 ? i - 1 : i, i % 11 == 5 ? 0.001f : 0,
                      alphas[i % 3], 10 + (i * 37) % 230});
  }
  std::vector<TVECTOR> points = {{0, 0, 0}, {-14, 14, 0}, {-11.5f, 11.5f, 0}, {14, -14, 0}};
  struct Case {
    const char* what;
    int shuffle;  // seed; 0: as listed
    bool reverse;
  } cases[] = {{"farthest first", 0, false}, {"nearest first", 0, true}, {"shuffled", 1, false},
               {"shuffled", 2, false}, {"shuffled", 3, false}};
  for (const Case& k : cases) {
    std::vector<Layer> drawn = layers;
    if (k.reverse) std::reverse(drawn.begin(), drawn.end());
    if (k.shuffle) std::shuffle(drawn.begin(), drawn.end(), std::mt19937(static_cast<unsigned>(k.shuffle)));
    ExpectHandBlend(drawn, points, k.what);
  }
}

TEST(SoftEngine, ManyLayersAreDrawnInBandsWithinTheBudgetToTheSamePicture) {
  CGLViewOffscreen view(false);
  ManyLayers(view, 40);
  view.Resize(97, 71);
  view.Screens().GetScreen(0)->RotateX(25);
  view.SetRenderMode(GLVS_SHADED);
  ASSERT_TRUE(view.Draw());
  ASSERT_EQ(GLViewLastZBufferStats().bands, 1u);
  const CRasterSurface whole = Rendered(view);
  struct Case {
    size_t budget;
    size_t bands;  // at least
  } cases[] = {
      {1, 70},             // one row per band, cells of one row
      {16 << 10, 12},      // cells of the whole screen would not fit
      {64 << 10, 4},       // cells of the whole screen, fragments in bands
      {1 << 20, 1},
  };
  for (const Case& k : cases) {
    const size_t old = GLViewSetZBufferBudget(k.budget);
    const BOOL drawn = view.Draw();
    GLViewSetZBufferBudget(old);
    ASSERT_TRUE(drawn);
    EXPECT_GE(GLViewLastZBufferStats().bands, k.bands) << k.budget;
    EXPECT_TRUE(Rendered(view) == whole) << k.budget;
  }
}

TEST(SoftEngine, TheZBufferStaysWithinItsBudgetHoweverManyLayers) {
  // Full-window layers: every pixel lists every layer, 40 of them a row of
  // 76 KiB; 400 of them a row of 744 KiB, more than the whole budget, so
  // that the row is drawn in pieces.
  const size_t budget = 256 << 10;
  for (int count : {10, 40, 400}) {
    CGLViewOffscreen view(false);
    NoTriad(view);
    const float step = std::min(1.0f, 40.0f / static_cast<float>(count));  // all within the camera's depth
    for (int i = 0; i < count; ++i) {
      const float z = static_cast<float>(i) * step;
      AddPolygons(view, {{{-50, -50, z}, {50, -50, z}, {50, 50, z}, {-50, 50, z}}},
                  Material(0x808080 + static_cast<COLORREF>(i % 7) * 0x0F0703, 0.1f));
    }
    view.Resize(120, 90);
    TopView(view, {-20, -20, 0}, {20, 20, 0});
    view.SetRenderMode(GLVS_SHADED);
    ASSERT_TRUE(view.Draw());
    const CRasterSurface whole = Rendered(view);
    const size_t old = GLViewSetZBufferBudget(budget);
    const BOOL drawn = view.Draw();
    GLViewSetZBufferBudget(old);
    ASSERT_TRUE(drawn);
    const tagGLVIEW_ZBUFFER_STATS& s = GLViewLastZBufferStats();
    EXPECT_EQ(s.fragments, static_cast<size_t>(count) * 119 * 89);
    EXPECT_GE(s.bands, count == 400 ? 3u * 89 : 10u);
    // The budget, and the lists of the polygons and the rows' bounds.
    EXPECT_LE(s.peakBytes, budget + 4096 + static_cast<size_t>(count) * 8) << count << " layers";
    EXPECT_TRUE(Rendered(view) == whole) << count << " layers";
  }
}

// ---- The eye plane ------------------------------------------------------------------------

TEST(SoftEngine, AGroundReachingBehindTheEyeFillsTheLowerHalf) {
  // The camera stands 1 above a huge ground and looks along it: the ground
  // covers the picture below the horizon, and nothing above it.
  CGLViewOffscreen view(false);
  NoTriad(view);
  view.SetBackColors(0, 0);
  const float g = 10000;
  IGLViewVertexBuffer* ground = AddPolygons(view, {{{-g, -g, 0}, {g, -g, 0}, {g, g, 0}, {-g, g, 0}}}, Material(0x80FF80));
  view.Resize(100, 80);
  EyeOnTheGround(view);
  for (int mode : {GLVS_SHADED, GLVS_WIRE}) {
    view.SetRenderMode(mode);
    ASSERT_TRUE(view.Draw());
    const CRasterSurface& picture = Rendered(view);
    const COLORREF lit = ground->GetIndexArray()->GetAt(0)->GetColor();
    if (mode == GLVS_SHADED) {
      EXPECT_GE(GLViewLastZBufferStats().clipped, 1u);
      for (int x = 0; x < 99; ++x) {
        EXPECT_EQ(picture.GetPixel(x, 78), lit) << x;  // the ground at the bottom
        EXPECT_EQ(picture.GetPixel(x, 5), 0u) << x;    // the sky stays
      }
    } else {
      // The outline runs along the bottom and sides only where the ground
      // reaches the picture's border; no mirrored edge crosses the sky.
      for (int y = 0; y < 35; ++y)
        for (int x = 0; x < 99; ++x) EXPECT_EQ(picture.GetPixel(x, y), 0u) << x << ", " << y;
    }
  }
}

// ---- Frames on the drawing thread -----------------------------------------------------------

TEST(SoftEngine, AbortAndRestartShowOnlyTheLastFrame) {
  CGLViewOffscreen view(true);
  AddSphere(view, 200, 100);
  view.Resize(320, 240);
  view.SetRenderMode(GLVS_SHADED);
  ASSERT_TRUE(view.Draw());  // inline: the picture to expect
  const CRasterSurface expected = view.Picture();
  view.Picture().Fill(0);

  // Frames started one after the other abort their predecessors; only the
  // last one is presented, and it is whole.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(view.Draw(true));
    if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int before = view.Presented();
  // Repaints while the worker draws show the last complete frame and touch
  // nothing the worker uses.
  for (int i = 0; i < 3 && view.Thread().IsRunning(); ++i)
    view.Engine().Present(&view.WindowDC(), &view, &view.Buffers(), &view.Screens(), &view.Lights(), nullptr);
  while (view.Thread().IsRunning()) std::this_thread::yield();
  view.Thread().DispatchCompletions();
  EXPECT_EQ(view.Presented(), before + 1);
  EXPECT_TRUE(view.Picture() == expected);

  // A frame stopped halfway is never shown.
  view.Picture().Fill(0);
  ASSERT_TRUE(view.Draw(true));
  view.Thread().Stop();
  view.Thread().DispatchCompletions();
  EXPECT_EQ(view.Presented(), before + 1);
  EXPECT_EQ(view.Picture().GetPixel(160, 120), 0u);
  // A repaint in the meantime presents the last complete frame.
  view.Engine().Present(&view.WindowDC(), &view, &view.Buffers(), &view.Screens(), &view.Lights(), nullptr);
  EXPECT_TRUE(view.Picture() == expected);
}

// ---- Draft frames, sampling and the outline drawers ---------------------------------------------

// Pixels of one colour in the picture.
int CountColor(const CRasterSurface& s, COLORREF c) {
  int n = 0;
  for (int y = 0; y < s.GetHeight(); ++y)
    for (int x = 0; x < s.GetWidth(); ++x) n += s.GetPixel(x, y) == c;
  return n;
}

TEST(SoftEngine, DraftFramesSampleAHundredItemsPerBuffer) {
  struct Case {
    int points;
    int drawn;
  } cases[] = {{250, 125}, {99, 99}, {1, 1}};
  for (const Case& k : cases) {
    CGLViewOffscreen view(false);
    NoTriad(view);
    view.SetBackColors(0xFFFFFF, 0xFFFFFF);
    std::vector<TVECTOR> points;
    for (int i = 0; i < k.points; ++i) points.push_back({static_cast<float>(i % 25) * 5, static_cast<float>(i / 25) * 5, 0});
    AddVertices(view, GLVB_POINTS, points, Material(0x000000));
    view.Resize(300, 200);
    TopView(view, {-5, -5, 0}, {130, 60, 0});
    ASSERT_TRUE(view.Draw(false, true));
    const int draft = CountColor(Rendered(view), 0);
    ASSERT_TRUE(view.Draw());
    const int full = CountColor(Rendered(view), 0);
    // The dots do not touch, so their pixels count the points drawn.
    ASSERT_GT(draft, 0);
    EXPECT_EQ(static_cast<int64_t>(draft) * k.points, static_cast<int64_t>(full) * k.drawn) << k.points;
  }
}

TEST(SoftEngine, OutlineDrawers) {
  CGLViewOffscreen view(false);
  NoTriad(view);
  view.SetBackColors(0xFFFFFF, 0xFFFFFF);
  // An odd line pair buffer: the fifth vertex draws nothing.
  AddVertices(view, GLVB_LINES, {{0, 0, 0}, {40, 0, 0}, {0, 10, 0}, {40, 10, 0}, {60, 60, 0}}, Material(0x0000FF));
  // A polygon seen edge-on and one facing away: hidden-line mode drops both.
  AddPolygons(view, {{{50, 0, 0}, {60, 0, 0}, {60, 0, 10}}, {{50, 20, 0}, {50, 30, 0}, {60, 20, 0}}}, Material(0x00FF00));
  view.Resize(160, 120);
  TopView(view, {-5, -5, 0}, {70, 70, 0});
  view.SetRenderMode(GLVS_HIDDENLINE);
  ASSERT_TRUE(view.Draw());
  EXPECT_GT(CountColor(Rendered(view), 0x0000FF), 80);  // the two segments
  EXPECT_EQ(CountColor(Rendered(view), 0x00FF00), 0);
  view.SetRenderMode(GLVS_WIRE);
  ASSERT_TRUE(view.Draw());
  EXPECT_GT(CountColor(Rendered(view), 0x00FF00), 10);  // both outlines in wire mode
  // Near (60, 60) nothing was drawn by the leftover vertex.
  POINT32 p;
  view.Screens().GetScreen(0)->GetTransform()->ProjectPoint({60, 60, 0}, tagTMATRIX(), p);
  EXPECT_EQ(Rendered(view).GetPixel(p.x, p.y), 0xFFFFFFu);
}

TEST(SoftEngine, SelectedBuffersAreDrawnOverTheOthers) {
  CGLViewOffscreen view(false);
  NoTriad(view);
  IGLViewVertexBuffer* selected = AddVertices(view, GLVB_LINES, {{0, 0, 0}, {40, 0, 0}}, Material(0x0000FF));
  IGLViewVertexBuffer* other = AddVertices(view, GLVB_LINES, {{0, 0, 0}, {40, 0, 0}}, Material(0x00FF00));
  other->SetSelected(FALSE);
  selected->SetSelected(TRUE);
  view.Resize(100, 80);
  TopView(view, {-5, -20, 0}, {45, 20, 0});
  ASSERT_TRUE(view.Draw());
  EXPECT_GT(CountColor(Rendered(view), 0x0000FF), 30);
  EXPECT_EQ(CountColor(Rendered(view), 0x00FF00), 0);
}

// ---- Background, marks, empty screens and read-back ----------------------------------------------

TEST(SoftEngine, TheBackgroundIsFlatOrAGradientOfSingleRows) {
  CGLViewOffscreen view(false);
  NoTriad(view);
  view.Resize(50, 40);
  view.SetBackColors(0x102030, 0x102030);
  ASSERT_TRUE(view.Draw());
  EXPECT_EQ(CountColor(Rendered(view), 0x102030), 50 * 40);
  view.SetBackColors(0x000000, 0xC8C8C8);
  ASSERT_TRUE(view.Draw());
  const int n = 40;
  for (int y = 0; y < n; ++y) {
    const int v = 0xC8 * y / n;
    for (int x = 0; x < 50; ++x) ASSERT_EQ(Rendered(view).GetPixel(x, y), RGB(v, v, v)) << y;
  }
}

TEST(SoftEngine, MarksAreDrawnOnPresentButNotInDrafts) {
  CGLViewOffscreen view(false);
  NoTriad(view);
  view.SetBackColors(0xFFFFFF, 0xFFFFFF);
  IGLViewVertexBuffer* b = AddVertices(view, GLVB_POLYLINES, {{0, 0, 0}, {40, 0, 0}, {40, 30, 0}}, Material(0x000000));
  b->GetVertexArray()->GetAt(0)->SetSelected(TRUE);
  b->GetVertexArray()->GetAt(1)->SetSelected(TRUE);
  view.Resize(100, 80);
  TopView(view, {-5, -5, 0}, {45, 35, 0});
  view.SetRenderMode(GLVS_WIRE);
  ASSERT_TRUE(view.Draw());
  EXPECT_EQ(CountColor(Rendered(view), 0x0000FF), 0);  // not in the frame itself
  const int marked = CountColor(view.Picture(), 0x0000FF);
  EXPECT_GT(marked, 20);  // two dots and the edge between them
  ASSERT_TRUE(view.Draw(false, true));
  EXPECT_EQ(CountColor(view.Picture(), 0x0000FF), 0);
  view.SetMarks(FALSE);
  ASSERT_TRUE(view.Draw());
  EXPECT_EQ(CountColor(view.Picture(), 0x0000FF), 0);
}

TEST(SoftEngine, AScreenWithoutAreaIsNotDrawn) {
  CGLViewOffscreen view(true);
  view.SetBackColors(0x808080, 0x808080);
  AddSphere(view, 20, 10);
  view.Resize(200, 150);
  auto& quad = static_cast<CGLViewMultiScreenCtrl&>(view.Screens());
  quad.SetSplit(1.0f, 0.5f);  // the perspective and side views lose their width
  ASSERT_TRUE(view.Screens().GetScreen(0)->IsActive());
  view.SetRenderMode(GLVS_SHADED);
  ASSERT_TRUE(view.Draw());
  // The last column keeps the background, and the active perspective
  // view's title (yellow) is nowhere; the splitter stays at the edge.
  for (int y = 0; y < 150; ++y) EXPECT_EQ(Rendered(view).GetPixel(199, y), 0x808080u) << y;
  EXPECT_EQ(CountColor(view.Picture(), 0x00FFFF), 0);
  EXPECT_EQ(view.Picture().GetPixel(199, 100), 0x7F7F7Fu);
}

TEST(SoftEngine, APageIsDrawnInlineIntoADibWithItsOverlays) {
  CGLViewOffscreen view(false);
  view.SetBackColors(0xFFFFFF, 0xFFFFFF);
  IGLViewVertexBuffer* sphere = AddSphere(view, 20, 10);
  view.Resize(100, 80);
  view.SetRenderMode(GLVS_SHADED);
  ASSERT_TRUE(view.Draw());

  CRasterSurface page(300, 240, 300, 300);
  const int presented = view.Presented();
  CDC printer(&page);
  ASSERT_TRUE(PrintPage(view, printer));  // inline: done and presented
  EXPECT_EQ(view.Presented(), presented + 1);
  EXPECT_NE(dynamic_cast<CVirtualDibDC*>(view.Engine().GetRenderSurface()), nullptr);
  // The sphere fills the middle of the page; the axis triad (8 mm in at
  // 300 pixels per inch) lies over it.
  COLORREF centre = page.GetPixel(200, 60);
  bool lit = false;
  for (int i = 0; i < sphere->GetIndexArray()->GetCount() && !lit; ++i) lit = sphere->GetIndexArray()->GetAt(i)->GetColor() == centre;
  EXPECT_TRUE(lit) << std::hex << centre;
  EXPECT_GT(CountColor(page, 0x0000FF), 10);  // the X arm of the triad
}

TEST(SoftEngine, ReadImageGivesABottomUpBmpOfTheFrontPicture) {
  CGLViewOffscreen view(false);
  view.Resize(21, 10);
  view.SetBackColors(0x000000, 0x000000);
  ASSERT_TRUE(view.Draw());
  std::vector<BYTE> bmp;
  const uint32_t size = view.Engine().ReadImage(&view.WindowDC(), bmp);
  // Width and height one less than the surface (the viewport's right and
  // bottom are inclusive); 24 bits, rows padded to 4 bytes.
  const uint32_t row = ((20 * 24 + 31) / 32) * 4;
  ASSERT_EQ(size, 54 + row * 9);
  ASSERT_EQ(bmp.size(), size);
  auto le32 = [&](size_t at) { return bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | static_cast<uint32_t>(bmp[at + 3]) << 24; };
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(le32(2), size);
  EXPECT_EQ(le32(10), 54u);
  EXPECT_EQ(le32(18), 20u);
  EXPECT_EQ(le32(22), 9u);
  EXPECT_EQ(bmp[28], 24);
  // The first row stored is the picture's row 8 (bottom-up).
  const COLORREF c = view.Engine().GetFrontSurface()->GetSurface()->GetPixel(0, 8);
  EXPECT_EQ(bmp[54], GetBValue(c));
  EXPECT_EQ(bmp[55], GetGValue(c));
  EXPECT_EQ(bmp[56], GetRValue(c));
}

}  // namespace
