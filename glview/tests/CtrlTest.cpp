#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "FakeEngines.h"
#include "glview/VertexBufferCtrl.h"

namespace {

tagGLVIEW_CAMERA Camera() {
  tagGLVIEW_CAMERA c{};
  c.eye = {0, 0, 10};
  c.up = {0, 1, 0};
  c.nearZ = 1;
  c.farZ = 100;
  c.viewport = {0, 0, 199, 199};
  c.perspective = 1;
  c.fov = 60 * 0.017453292f;
  c.aspect = 1;
  c.orthoLeft = c.orthoBottom = -5;
  c.orthoRight = c.orthoTop = 5;
  return c;
}

class Scene : public ::testing::Test {
 protected:
  Scene() { transform.SetCamera(Camera(), 0, 0, 0); }

  // A buffer of points whose pixels are set directly.
  IGLViewVertexBuffer* PixelBuffer(const std::vector<POINT32>& pixels, int type = GLVB_POINTS) {
    IGLViewVertexBuffer* b = ctrl.CreateBuffer(type, static_cast<int>(pixels.size()), 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
      CGLViewVertex* v = b->SetVertex(static_cast<int>(i), {0, 0, 0}, nullptr);
      *v->GetPixel(0) = pixels[i];
    }
    ctrl.AddBuffer(b, nullptr);
    return b;
  }

  // A buffer of closed polygons in world coordinates, projected.
  IGLViewVertexBuffer* WorldBuffer(const std::vector<std::vector<TVECTOR>>& polygons, int type = GLVB_POLYGONS) {
    int vertices = 0;
    for (const auto& p : polygons) vertices += static_cast<int>(p.size());
    IGLViewVertexBuffer* b = ctrl.CreateBuffer(type, vertices, static_cast<int>(polygons.size()));
    int next = 0;
    for (size_t k = 0; k < polygons.size(); ++k) {
      std::vector<int> corners;
      for (const TVECTOR& p : polygons[k]) {
        b->SetVertex(next, p, nullptr);
        corners.push_back(next++);
      }
      b->SetIndex(static_cast<int>(k), corners.data(), static_cast<int>(corners.size()), 1, nullptr);
    }
    ctrl.AddBuffer(b, nullptr);
    b->TransformIfChanged();
    b->Project(transform, 0, TRUE);
    return b;
  }

  POINT32 PixelOf(const TVECTOR& world) const {
    POINT32 p;
    transform.ProjectPoint(world, tagTMATRIX(), p);
    return p;
  }

  C3DSoftTransform transform;
  CGLViewVertexBufferCtrl ctrl;
};

std::vector<TVECTOR> Square(float cx, float cy, float half, float z) {
  return {{cx - half, cy - half, z}, {cx + half, cy - half, z}, {cx + half, cy + half, z}, {cx - half, cy + half, z}};
}

TEST_F(Scene, PickVertexTiesKeepTheFirstBufferAndSkipsHiddenOnes) {
  IGLViewVertexBuffer* first = PixelBuffer({{50, 50}, {13, 10}});
  IGLViewVertexBuffer* second = PixelBuffer({{7, 10}});
  int d;
  IGLViewVertexBuffer* which;
  CGLViewVertex* v = ctrl.PickVertex(transform, 0, {10, 10}, d, &which, FALSE);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(which, first);
  EXPECT_EQ(v, first->GetVertexArray()->GetAt(1));

  first->SetVisible(FALSE);
  ctrl.PickVertex(transform, 0, {10, 10}, d, &which, FALSE);
  EXPECT_EQ(which, second);
  second->SetPickable(FALSE);
  EXPECT_EQ(ctrl.PickVertex(transform, 0, {10, 10}, d, &which, FALSE), nullptr);
  EXPECT_EQ(d, GLVIEW_NO_DISTANCE);
  EXPECT_EQ(which, nullptr);

  second->SetPickable(TRUE);
  second->SetSelected(FALSE);
  EXPECT_EQ(ctrl.PickVertex(transform, 0, {10, 10}, d, &which, TRUE), nullptr);
  EXPECT_NE(ctrl.PickVertex(transform, 0, {10, 10}, d, &which, FALSE), nullptr);
}

TEST_F(Scene, PickEdgeOnlyWhereTheCursorSeesTheEdgeAtMoreThanARightAngle) {
  IGLViewVertexBuffer* b = PixelBuffer({{90, 103}, {110, 103}}, GLVB_LINES);
  CGLViewVertex *from, *to;
  int d;
  IGLViewVertexBuffer* which;
  ASSERT_TRUE(ctrl.PickEdge(transform, 0, {100, 100}, from, to, d, &which, FALSE));
  EXPECT_EQ(d, 3);
  EXPECT_EQ(from, b->GetVertexArray()->GetAt(0));
  EXPECT_EQ(to, b->GetVertexArray()->GetAt(1));
  EXPECT_EQ(which, b);
  EXPECT_FALSE(ctrl.PickEdge(transform, 0, {115, 100}, from, to, d, &which, FALSE));  // beyond one end
  EXPECT_EQ(d, GLVIEW_NO_DISTANCE);
}

TEST_F(Scene, FrontFacetWinsWhateverTheOrderOfBuffersOrPolygons) {
  const auto big = Square(0, 0, 3, -2);    // farther from the eye at z = 10
  const auto small = Square(0.5f, 0, 1, 1);
  const POINT32 at = PixelOf({0.5f, 0.2f, 1});
  for (int order = 0; order < 4; ++order) {
    ctrl.RemoveBuffer(nullptr);
    IGLViewVertexBuffer* front;
    if (order == 0) {
      WorldBuffer({big});
      front = WorldBuffer({small});
    } else if (order == 1) {
      front = WorldBuffer({small});
      WorldBuffer({big});
    } else {
      front = WorldBuffer(order == 2 ? std::vector{big, small} : std::vector{small, big});
    }
    IGLViewVertexBuffer* which;
    CGLViewIndex* hit = ctrl.PickFacet(transform, 0, at, &which, FALSE);
    ASSERT_NE(hit, nullptr) << order;
    EXPECT_EQ(which, front) << order;
    int corners = hit->GetCount();
    float z = hit->GetVertex(0)->GetTransformed()->z;
    EXPECT_EQ(corners, 4);
    EXPECT_FLOAT_EQ(z, 1) << order;
  }
  // Beside the small square only the big one is under the cursor.
  CGLViewIndex* hit = ctrl.PickFacet(transform, 0, PixelOf({-2.5f, -2.5f, -2}), nullptr, FALSE);
  ASSERT_NE(hit, nullptr);
  EXPECT_FLOAT_EQ(hit->GetVertex(0)->GetTransformed()->z, -2);
}

TEST_F(Scene, SurfaceBuffersAndHiddenOnesAreNeverFacetPicked) {
  WorldBuffer({Square(0, 0, 1, 0)}, GLVB_SURFACE);
  EXPECT_EQ(ctrl.PickFacet(transform, 0, PixelOf({0, 0, 0}), nullptr, FALSE), nullptr);
  IGLViewVertexBuffer* b = WorldBuffer({Square(0, 0, 1, -1)});
  EXPECT_NE(ctrl.PickFacet(transform, 0, PixelOf({0, 0, -1}), nullptr, FALSE), nullptr);
  b->SetVisible(FALSE);
  EXPECT_EQ(ctrl.PickFacet(transform, 0, PixelOf({0, 0, -1}), nullptr, FALSE), nullptr);
}

// Hover picks keep per-polygon extents; moving a vertex or the camera
// must be seen by the very next pick.
TEST_F(Scene, PickFacetFollowsMovedVerticesAndCameras) {
  IGLViewVertexBuffer* b = WorldBuffer({Square(0, 0, 1, 0), Square(5, 5, 0.5f, 0)});
  const POINT32 at = PixelOf({3, 3, 0});
  EXPECT_EQ(ctrl.PickFacet(transform, 0, at, nullptr, FALSE), nullptr);
  // Stretch the first square's corner out to (4, 4): the point is now on it.
  CGLViewVertex* corner = b->GetIndexArray()->GetAt(0)->GetVertex(2);
  corner->SetTransformedPosition({4, 4, 0});
  corner->ProjectNormalized(transform, 0);
  EXPECT_EQ(ctrl.PickFacet(transform, 0, at, nullptr, FALSE), b->GetIndexArray()->GetAt(0));

  transform.TranslateByDrag(at, {at.x + 60, at.y});
  ctrl.Project(transform, 0, TRUE);
  EXPECT_EQ(ctrl.PickFacet(transform, 0, at, nullptr, FALSE), nullptr);
}

TEST_F(Scene, PickFacetOnACornerIsAHit) {
  IGLViewVertexBuffer* b = WorldBuffer({Square(0, 0, 1, 0)});
  // Set the corner's normalized point where the pick point maps exactly.
  TVECTOR q;
  ASSERT_TRUE(transform.PixelToNormalized({120, 80}, 0, q));
  CGLViewIndex* p = b->GetIndexArray()->GetAt(0);
  TVECTOR corner = *p->GetVertex(2)->GetNormalized(0);
  p->GetVertex(2)->SetNormalized(0, {q.x, q.y, corner.z});
  EXPECT_EQ(p->ContainsPoint(q, nullptr, 0), 7);
  EXPECT_EQ(ctrl.PickFacet(transform, 0, {120, 80}, nullptr, FALSE), p);
}

// Random triangles (they may cut through each other) against the nearest
// plane at the pick point, computed plainly.
TEST_F(Scene, PickFacetAgreesWithBruteForceDepth) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> xy(-3, 3), zr(-4, 4);
  std::vector<std::vector<TVECTOR>> triangles;
  for (int i = 0; i < 60; ++i) {
    TVECTOR c(xy(rng), xy(rng), zr(rng));
    std::vector<TVECTOR> t;
    for (int k = 0; k < 3; ++k) t.push_back(c + TVECTOR(xy(rng), xy(rng), zr(rng) * 0.3f));
    triangles.push_back(t);
  }
  IGLViewVertexBuffer* b = WorldBuffer(triangles);
  CGLViewIndexArray* polys = b->GetIndexArray();
  int compared = 0;
  std::uniform_int_distribution<int> px(0, 199);
  for (int k = 0; k < 3000; ++k) {
    POINT32 at = {px(rng), px(rng)};
    TVECTOR q;
    transform.PixelToNormalized(at, 0, q);
    // Brute force: even-odd in x-y, depth of the plane through the corners.
    std::vector<std::pair<double, int>> hits;
    bool nearBand = false;
    for (int i = 0; i < polys->GetCount(); ++i) {
      TVECTOR v[3];
      for (int c = 0; c < 3; ++c) v[c] = *polys->GetAt(i)->GetVertex(c)->GetNormalized(0);
      double d[3];
      for (int c = 0; c < 3; ++c) {
        const TVECTOR& a = v[c];
        const TVECTOR& e = v[(c + 1) % 3];
        double len = std::hypot(e.x - a.x, e.y - a.y);
        d[c] = ((e.x - a.x) * (q.y - a.y) - (e.y - a.y) * (q.x - a.x)) / len;
        if (std::fabs(d[c]) < 1e-3) nearBand = true;
      }
      bool inside = (d[0] > 0 && d[1] > 0 && d[2] > 0) || (d[0] < 0 && d[1] < 0 && d[2] < 0);
      if (!inside) continue;
      TVECTOR n = (v[1] - v[0]).Cross(v[2] - v[0]);
      double z = v[0].z - (n.x * (q.x - v[0].x) + n.y * (q.y - v[0].y)) / n.z;
      hits.push_back({z, i});
    }
    std::sort(hits.begin(), hits.end());
    if (nearBand || (hits.size() > 1 && hits[1].first - hits[0].first < 1e-4)) continue;
    CGLViewIndex* picked = ctrl.PickFacet(transform, 0, at, nullptr, FALSE);
    ++compared;
    if (hits.empty()) {
      EXPECT_EQ(picked, nullptr) << at.x << "," << at.y;
    } else {
      EXPECT_EQ(picked, polys->GetAt(hits[0].second)) << at.x << "," << at.y;
    }
  }
  EXPECT_GT(compared, 2000);
}

TEST_F(Scene, LassoSelectsOnItsPointsAndLeavesOutsideAloneUnlessAsked) {
  IGLViewVertexBuffer* b = PixelBuffer({{10, 10}, {15, 15}, {40, 40}});
  IGLViewVertexArray* v = b->GetVertexArray();
  v->GetAt(2)->SetSelected(TRUE);
  const POINT32 lasso[3] = {{10, 10}, {30, 12}, {12, 30}};
  ctrl.SelectInPolygon(transform, 0, lasso, 3, TRUE, FALSE, FALSE);
  EXPECT_TRUE(v->GetAt(0)->IsSelected());  // on a lasso point
  EXPECT_TRUE(v->GetAt(1)->IsSelected());
  EXPECT_TRUE(v->GetAt(2)->IsSelected());  // outside, left alone
  ctrl.SelectInPolygon(transform, 0, lasso, 3, TRUE, TRUE, FALSE);
  EXPECT_FALSE(v->GetAt(2)->IsSelected());
  ctrl.SelectInPolygon(transform, 0, lasso, 3, FALSE, FALSE, FALSE);
  EXPECT_FALSE(v->GetAt(1)->IsSelected());
}

TEST_F(Scene, LassoAgreesWithBruteForce) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> px(0, 199);
  std::vector<POINT32> pixels;
  for (int i = 0; i < 4000; ++i) pixels.push_back({px(rng), px(rng)});
  IGLViewVertexBuffer* b = PixelBuffer(pixels);
  for (int trial = 0; trial < 10; ++trial) {
    // A star-shaped lasso (it may be concave) around the centre.
    std::vector<POINT32> lasso;
    std::uniform_real_distribution<double> radius(20, 95);
    int n = 5 + trial * 3;
    for (int k = 0; k < n; ++k) {
      double a = 2 * 3.14159265358979 * k / n, r = radius(rng);
      lasso.push_back({static_cast<int32_t>(100 + r * std::cos(a)), static_cast<int32_t>(100 + r * std::sin(a))});
    }
    for (int i = 0; i < b->GetVertexArray()->GetCount(); ++i) b->GetVertexArray()->GetAt(i)->SetSelected(FALSE);
    ctrl.SelectInPolygon(transform, 0, lasso.data(), n, TRUE, FALSE, FALSE);
    for (int i = 0; i < b->GetVertexArray()->GetCount(); ++i) {
      double x = pixels[i].x, y = pixels[i].y;
      bool nearBand = false, inside = false;
      for (int k = 0, j = n - 1; k < n; j = k++) {
        const POINT32 &p = lasso[k], &q = lasso[j];
        if (p.y == pixels[i].y) nearBand = true;
        double len = std::hypot(q.x - p.x, q.y - p.y);
        double t = std::clamp(((x - p.x) * (q.x - p.x) + (y - p.y) * (q.y - p.y)) / (len * len), 0.0, 1.0);
        if (std::hypot(p.x + t * (q.x - p.x) - x, p.y + t * (q.y - p.y) - y) < 1.5) nearBand = true;
        if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / double(q.y - p.y) + p.x) inside = !inside;
      }
      if (nearBand) continue;
      EXPECT_EQ(b->GetVertexArray()->GetAt(i)->IsSelected() != 0, inside) << "trial " << trial << " vertex " << i;
    }
  }
}

TEST_F(Scene, ViewportWithoutAreaPicksNothing) {
  PixelBuffer({{0, 0}});
  WorldBuffer({Square(0, 0, 1, 0)});
  tagGLVIEW_CAMERA c = Camera();
  c.viewport = {0, 0, 0, 199};
  c.aspect = 0;
  C3DSoftTransform empty;
  empty.SetCamera(c, 0, 0, 0);
  int d;
  CGLViewVertex *from, *to;
  EXPECT_EQ(ctrl.PickVertex(empty, 0, {0, 0}, d, nullptr, FALSE), nullptr);
  EXPECT_FALSE(ctrl.PickEdge(empty, 0, {0, 0}, from, to, d, nullptr, FALSE));
  EXPECT_EQ(ctrl.PickFacet(empty, 0, {0, 0}, nullptr, FALSE), nullptr);
  const POINT32 lasso[3] = {{-5, -5}, {5, -5}, {0, 5}};
  ctrl.SelectInPolygon(empty, 0, lasso, 3, TRUE, FALSE, FALSE);
  EXPECT_FALSE(ctrl.GetData().GetAt(0)->GetVertexArray()->GetAt(0)->IsSelected());
}

// Picks and the lasso take only what the engines draw: points between the
// near plane (1) and the far plane (100), in front of the eye at z = 10.
// Each point stands where its stored projection puts it; one behind the
// eye lands mirrored in the picture, through the divide by its negative
// weight.
TEST_F(Scene, PicksAndTheLassoTakeOnlyWhatLiesBetweenTheNearAndFarPlanes) {
  const struct {
    const char* name;
    TVECTOR at;
    bool drawn;
  } cases[] = {
      {"in view", {2, 1, 0}, true},
      {"just before the far plane", {20, 10, -85}, true},
      {"behind the eye", {-2, -1, 14}, false},
      {"between the eye and the near plane", {0.2f, 0.1f, 9.5f}, false},
      {"beyond the far plane", {20, 10, -95}, false},
  };
  for (const auto& c : cases) {
    ctrl.RemoveBuffer(nullptr);
    IGLViewVertexBuffer* b = ctrl.CreateBuffer(GLVB_POINTS, 1, 0);
    CGLViewVertex* v = b->SetVertex(0, c.at, nullptr);
    ctrl.AddBuffer(b, nullptr);
    ctrl.TransformChanged();
    ctrl.Project(transform, 0, TRUE);
    const POINT32 p = *v->GetPixel(0);
    ASSERT_TRUE(p.x > 10 && p.x < 190 && p.y > 10 && p.y < 190) << c.name << ": " << p.x << ", " << p.y;
    EXPECT_EQ(v->IsDrawable(0), c.drawn) << c.name;
    int d;
    EXPECT_EQ(ctrl.PickVertex(transform, 0, p, d, nullptr, FALSE), c.drawn ? v : nullptr) << c.name;
    const POINT32 lasso[4] = {{p.x - 5, p.y - 5}, {p.x + 5, p.y - 5}, {p.x + 5, p.y + 5}, {p.x - 5, p.y + 5}};
    ctrl.SelectInPolygon(transform, 0, lasso, 4, TRUE, FALSE, FALSE);
    EXPECT_EQ(v->IsSelected() != 0, c.drawn) << c.name;
    // Set outside, an undrawn point counts as outside.
    v->SetSelected(TRUE);
    const POINT32 away[3] = {{0, 0}, {5, 0}, {0, 5}};
    ctrl.SelectInPolygon(transform, 0, away, 3, TRUE, TRUE, FALSE);
    EXPECT_FALSE(v->IsSelected()) << c.name;
  }

  // An edge to a point behind the eye is no edge on the screen.
  ctrl.RemoveBuffer(nullptr);
  IGLViewVertexBuffer* line = WorldBuffer({{{2, 1, 0}, {-2, -1, 14}}}, GLVB_LINES);
  const POINT32 a = *line->GetVertexArray()->GetAt(0)->GetPixel(0);
  const POINT32 b = *line->GetVertexArray()->GetAt(1)->GetPixel(0);
  CGLViewVertex *from, *to;
  int d;
  EXPECT_FALSE(ctrl.PickEdge(transform, 0, {(a.x + b.x) / 2, (a.y + b.y) / 2}, from, to, d, nullptr, FALSE));

  // A facet between the eye and the near plane does not win over the one
  // drawn behind it, nor does a facet beyond the far plane answer alone.
  ctrl.RemoveBuffer(nullptr);
  IGLViewVertexBuffer* drawn = WorldBuffer({Square(0, 0, 3, 0)});
  WorldBuffer({Square(0, 0, 0.3f, 9.5f)});
  WorldBuffer({Square(40, 0, 10, -95)});
  EXPECT_EQ(ctrl.PickFacet(transform, 0, {100, 100}, nullptr, FALSE), drawn->GetIndexArray()->GetAt(0));
  EXPECT_EQ(ctrl.PickFacet(transform, 0, PixelOf({40, 0, -95}), nullptr, FALSE), nullptr);
}

// A buffer hidden while the camera turned half round keeps the pixels of
// the old camera. Shown again, it is projected before a pick reads them,
// or by the next projection of the screen, which is not forced when no
// matrix changed.
TEST_F(Scene, ABufferShownAgainIsProjectedBeforeItIsPickedOrDrawn) {
  IGLViewVertexBuffer* picked = WorldBuffer({Square(3, 2, 1, 0)});
  IGLViewVertexBuffer* drawn = WorldBuffer({Square(-3, 2, 1, 0)});
  for (IGLViewVertexBuffer* b : {picked, drawn}) b->SetVisible(FALSE);
  transform.SetCamera(Camera(), 0, 0, 180);  // up turns to -y: the picture turns half round
  // What a frame does: project the visible buffers, clear the flags.
  ctrl.Project(transform, 0, FALSE);
  transform.SetProjectionChanged(0);
  transform.SetViewportChanged(0);
  for (IGLViewVertexBuffer* b : {picked, drawn}) b->SetVisible(TRUE);
  EXPECT_TRUE(picked->IsStale(0));

  // Picks among the selected buffers only: the other one takes no part.
  drawn->SetSelected(FALSE);
  const POINT32 now = PixelOf({3, 2, 0});
  EXPECT_LT(now.x, 100);  // left of the middle since the turn
  IGLViewVertexBuffer* which = nullptr;
  EXPECT_EQ(ctrl.PickFacet(transform, 0, now, &which, TRUE), picked->GetIndexArray()->GetAt(0));
  EXPECT_EQ(which, picked);
  int d;
  const CGLViewVertex* corner = picked->GetVertexArray()->GetAt(2);  // (4, 3, 0)
  EXPECT_EQ(ctrl.PickVertex(transform, 0, PixelOf({4, 3, 0}), d, nullptr, TRUE), corner);
  EXPECT_EQ(d, 0);
  EXPECT_FALSE(picked->IsStale(0));

  // The next frame's projection, not forced, takes the other one.
  EXPECT_TRUE(drawn->IsStale(0));
  ctrl.Project(transform, 0, FALSE);
  EXPECT_FALSE(drawn->IsStale(0));
  for (int i = 0; i < 4; ++i) {
    const CGLViewVertex* v = drawn->GetVertexArray()->GetAt(i);
    EXPECT_EQ(*v->GetPixel(0), PixelOf(*v->GetTransformed())) << i;
  }
  // Showing a buffer that is visible already changes nothing.
  drawn->SetVisible(TRUE);
  EXPECT_FALSE(drawn->IsStale(0));

  // A fit to the scene after both were shown again sees them where they
  // stand: the box of their pixels is projected afresh too.
  for (IGLViewVertexBuffer* b : {picked, drawn}) b->SetVisible(FALSE);
  transform.SetCamera(Camera(), 0, 0, 0);
  ctrl.Project(transform, 0, FALSE);
  transform.SetProjectionChanged(0);
  for (IGLViewVertexBuffer* b : {picked, drawn}) b->SetVisible(TRUE);
  POINT32 min, max;
  ASSERT_TRUE(ctrl.GetPixelBox(transform, 0, min, max));
  EXPECT_EQ(min, (POINT32{PixelOf({-4, 3, 0}).x, PixelOf({-4, 3, 0}).y}));
  EXPECT_EQ(max, (POINT32{PixelOf({4, 1, 0}).x, PixelOf({4, 1, 0}).y}));
}

TEST_F(Scene, BuffersAreInsertedRemovedAndTheirListsReleasedThroughTheEngine) {
  FakeEngine engine;
  ctrl.SetDrawEngine(&engine);
  IGLViewVertexBuffer* a = PixelBuffer({{0, 0}});
  IGLViewVertexBuffer* c = PixelBuffer({{0, 0}});
  IGLViewVertexBuffer* b = ctrl.CreateBuffer(GLVB_POINTS, 1, 0);
  ctrl.AddBuffer(b, ctrl.Begin() + 1);
  ASSERT_EQ(ctrl.GetCount(), 3);
  EXPECT_EQ(ctrl.Begin()[1], b);
  EXPECT_EQ(ctrl.End() - ctrl.Begin(), 3);

  a->SetDisplayList(11);
  b->SetDisplayList(-1);
  c->SetDisplayList(13);
  CGLViewVertexBuffer stranger;
  ctrl.RemoveBuffer(&stranger);  // not in the list: nothing happens
  EXPECT_EQ(ctrl.GetCount(), 3);
  ctrl.RemoveBuffer(a);
  EXPECT_EQ(engine.released, std::vector<int>{11});
  ctrl.RemoveBuffer(nullptr);
  EXPECT_EQ(ctrl.GetCount(), 0);
  EXPECT_EQ(engine.released, (std::vector<int>{11, 13}));
}

TEST_F(Scene, SceneBoxesJoinVisibleBuffersOnly) {
  IGLViewVertexBuffer* a = WorldBuffer({Square(0, 0, 1, 0)});
  IGLViewVertexBuffer* b = WorldBuffer({Square(5, 0, 1, -3)});
  tagTMATRIX m;
  m.SetTranslate({0, 0, 2});
  b->SetMatrix(m);
  EXPECT_TRUE(ctrl.TransformChanged());
  EXPECT_FALSE(ctrl.TransformChanged());
  TVECTOR min, max;
  ASSERT_TRUE(ctrl.GetWorldBox(min, max));
  EXPECT_TRUE(min.IsIdentical({-1, -1, -1}));
  EXPECT_TRUE(max.IsIdentical({6, 1, 0}));
  ASSERT_TRUE(ctrl.GetLocalBox(min, max));
  EXPECT_TRUE(min.IsIdentical({-1, -1, -3}));

  TVECTOR xMin, xMax, yMin, yMax;
  ctrl.Project(transform, 0, TRUE);
  ASSERT_TRUE(ctrl.GetNormalizedBox(transform, 0, min, max, &xMin, &xMax, &yMin, &yMax));
  EXPECT_FLOAT_EQ(xMax.x, 6);   // a corner of the right square
  EXPECT_FLOAT_EQ(xMin.x, -1);
  POINT32 pmin, pmax;
  ASSERT_TRUE(ctrl.GetPixelBox(transform, 0, pmin, pmax));
  EXPECT_LT(pmin.x, pmax.x);

  a->SetVisible(FALSE);
  b->SetPickable(FALSE);
  EXPECT_FALSE(ctrl.GetWorldBox(min, max));
}

TEST_F(Scene, ShadingWithoutLightsUsesTheBufferColourAndDiffuseAlpha) {
  IGLViewVertexBuffer* b = WorldBuffer({Square(0, 0, 1, 0)});
  tagGLVIEW_MATERIAL m = tagGLVIEW_MATERIAL::Default();
  m.diffuse[3] = 0.25f;
  b->SetMaterial(m);
  b->SetColor(RGB(10, 20, 30), 0);
  tagGLVIEW_LIGHT_INFO lights;
  ctrl.GetData().ShadePolygons(FALSE, {0, 0, 1}, lights);
  CGLViewIndex* p = b->GetIndexArray()->GetAt(0);
  EXPECT_EQ(p->GetColor(), RGB(10, 20, 30));
  EXPECT_FLOAT_EQ(p->GetAlpha(), 0.25f);
  ctrl.GetData().ShadePolygons(TRUE, {0, 0, 1}, lights);
  EXPECT_EQ(p->GetColor(), RGB(0, 0, 0));
}

TEST(MultiCtrl, CreatesBuffersOfFourScreens) {
  CGLViewMultiVertexBufferCtrl ctrl;
  IGLViewVertexBuffer* b = ctrl.CreateBuffer(GLVB_POINTS, 2, 0);
  EXPECT_EQ(b->GetVertexArray()->GetAt(1)->GetScreenCount(), 4);
  ctrl.AddBuffer(b, nullptr);
}

}  // namespace
