/*
 * Tests for display vertices, display polygons, point containment, depth order and flat shading. A
 * vertex either points at outside position storage or owns a private copy of its position. A
 * vertex of the multi-screen kind keeps four normalized points where a plain vertex keeps one.
 * Polygons hold pointers to vertices. Scan lists, boxes, containment and depth comparisons here
 * all work on the screen-0 normalized points. The two fixtures build the vertices before their
 * polygon, so the polygon's pointers stay valid for the polygon's whole life.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "FakeEngines.h"
#include "glview/VertexBuffer.h"
#include "glview/ViewIndex.h"
#include "glview/ViewVertex.h"

namespace {

// A polygon over standalone vertices whose normalized points are set
// directly.
struct NormalizedPolygon {
  // The vector is sized before any address is taken. Growing it with push_back could reallocate
  // and leave the polygon holding dangling vertex pointers.
  explicit NormalizedPolygon(const std::vector<TVECTOR>& corners) : vertices(corners.size()) {
    for (size_t i = 0; i < corners.size(); ++i) {
      // Screen 0 is the screen that the containment, scan and depth tests below pass as their last
      // argument.
      vertices[i].SetNormalized(0, corners[i]);
      polygon.AddVertex(&vertices[i]);
    }
  }
  std::vector<CGLViewVertex> vertices;
  CGLViewIndex polygon;
};

// SetPosition writes through an existing reference instead of allocating. A vertex without one
// starts with a null position, and SetPosition gives it its own copy.
TEST(DisplayVertex, PositionIsReferencedOrOwned) {
  TVECTOR storage(1, 2, 3);
  CGLViewVertex referenced;
  int user = 0;
  referenced.SetPositionRef(&storage, nullptr);
  referenced.SetPosition({4, 5, 6}, &user);
  EXPECT_EQ(referenced.GetPosition(), &storage);  // written through, nothing allocated
  EXPECT_TRUE(storage.IsIdentical({4, 5, 6}));
  EXPECT_EQ(referenced.GetUserData(), &user);

  CGLViewVertex owning;
  EXPECT_EQ(owning.GetPosition(), nullptr);
  owning.SetPosition({7, 8, 9}, nullptr);
  ASSERT_NE(owning.GetPosition(), nullptr);
  EXPECT_TRUE(owning.GetPosition()->IsIdentical({7, 8, 9}));
  owning.SetPositionRef(&storage, nullptr);  // frees the private copy
  EXPECT_EQ(owning.GetPosition(), &storage);
}

// Giving a vertex a reference drops its private position but keeps its mark. Clearing the
// reference and setting a position allocates a fresh copy and leaves the old storage untouched.
TEST(DisplayVertex, MarkAndPrivateCopyComeAndGoApart) {
  TVECTOR storage(1, 2, 3);
  tagGLVIEW_VERTEX_MARK mark{};
  mark.kind = GLVM_CROSS;
  mark.size = 5;
  CGLViewVertex v;
  v.SetPosition({7, 8, 9}, nullptr);
  v.SetMark(mark);
  v.SetPositionRef(&storage, nullptr);  // the copy goes, the mark stays
  EXPECT_EQ(v.GetPosition(), &storage);
  ASSERT_NE(v.GetMark(), nullptr);
  EXPECT_EQ(v.GetMark()->size, 5);
  v.SetPositionRef(nullptr, nullptr);
  v.SetPosition({4, 5, 6}, nullptr);  // a private copy again, beside the mark
  ASSERT_NE(v.GetPosition(), nullptr);
  EXPECT_NE(v.GetPosition(), &storage);
  EXPECT_TRUE(v.GetPosition()->IsIdentical({4, 5, 6}));
  EXPECT_TRUE(storage.IsIdentical({1, 2, 3}));
  EXPECT_EQ(v.GetMark()->kind, GLVM_CROSS);

  // Moving takes both along; a vertex of the quad view stays one.
  CGLViewMultiVertex m;
  m.SetNormalized(3, {1, 1, 1});
  CGLViewMultiVertex moved(std::move(m));
  // The count is still 4 after the move, so the moved object still behaves as a four-screen
  // vertex.
  EXPECT_EQ(moved.GetScreenCount(), 4);
  EXPECT_TRUE(moved.GetNormalized(3)->IsIdentical({1, 1, 1}));
  CGLViewVertex single(std::move(v));
  EXPECT_EQ(single.GetScreenCount(), 1);
  EXPECT_TRUE(single.GetPosition()->IsIdentical({4, 5, 6}));
  EXPECT_EQ(single.GetMark()->size, 5);
}

// Clearing the selected bit must leave the flagged bit set.
TEST(DisplayVertex, FlagsAreIndependentBits) {
  CGLViewVertex v;
  v.SetFlagged(TRUE);
  v.SetSelected(TRUE);
  v.SetSelected(FALSE);
  EXPECT_FALSE(v.IsSelected());
  EXPECT_TRUE(v.IsFlagged());
}

TEST(DisplayVertex, MultiVertexKeepsFourScreens) {
  CGLViewMultiVertex m;
  // Reading through a base reference checks that the four-screen count and lookups come from the
  // derived object.
  CGLViewVertex& base = m;
  EXPECT_EQ(base.GetScreenCount(), 4);
  // Screen 0 is the base field: the first field after the transformed position.
  EXPECT_EQ(reinterpret_cast<const char*>(m.GetNormalized(0)), reinterpret_cast<const char*>(m.GetTransformed()) + sizeof(TVECTOR));
  std::vector<const TVECTOR*> normalized;
  for (int s = 0; s < 4; ++s) normalized.push_back(base.GetNormalized(s));
  // Each screen must have its own storage, so neighbouring screens never share an address.
  for (int s = 1; s < 4; ++s) EXPECT_NE(normalized[s], normalized[s - 1]);
  m.SetNormalized(2, {1, 2, 3});
  EXPECT_TRUE(m.GetNormalizedAt(2)->IsIdentical({1, 2, 3}));
  EXPECT_FALSE(m.GetNormalizedAt(0)->IsIdentical({1, 2, 3}));
}

// The buffer matrix translates by 10 in x. MoveBy shifts the untransformed position from (1,1,1)
// to (2,3,4), and its transformed point follows to (12,3,4). SetTransformedPosition runs the other
// way: a transformed (0,0,0) puts the position at (-10,0,0).
TEST(DisplayVertex, MoveByAndSetTransformedPositionWorkThroughTheBufferMatrix) {
  CGLViewVertexBuffer buffer;
  buffer.Create(GLVB_POINTS, 1, 0);
  tagTMATRIX m;
  m.SetTranslate({10, 0, 0});
  buffer.SetMatrix(m);
  CGLViewVertex* v = buffer.SetVertex(0, {1, 1, 1}, nullptr);
  // Brings the transformed points up to date with the matrix before the vertex is moved.
  buffer.TransformIfChanged();
  v->MoveBy({1, 2, 3});
  EXPECT_TRUE(v->GetPosition()->IsIdentical({2, 3, 4}));
  EXPECT_TRUE(v->GetTransformed()->IsIdentical({12, 3, 4}));
  v->SetTransformedPosition({0, 0, 0});
  EXPECT_TRUE(v->GetPosition()->IsIdentical({-10, 0, 0}));
  EXPECT_TRUE(v->GetTransformed()->IsIdentical({0, 0, 0}));
}

// Every mark is centred on the projected point (10, 20), with half the size, rounded down, to the
// left and above. Size 5 gives 10 - 2 = 8 and 8 + 5 = 13. Size 4 gives 8 and 12. The cross of size
// 5 spans 8 to 12 both ways. Kinds 0 and 4 draw nothing at all.
TEST(DisplayVertex, MarksDrawSquaresCrossesAndText) {
  FakeEngine engine;
  engine.projected = {10, 20};
  struct Case {
    int kind;
    int size;
    std::vector<std::string> calls;
  } cases[] = {
      {GLVM_SQUARE, 5, {"pen 1 255", "hollow brush", "rect 8 18 13 23", "delete brush", "delete pen"}},
      {GLVM_SQUARE, 4, {"pen 1 255", "hollow brush", "rect 8 18 12 22", "delete brush", "delete pen"}},
      {GLVM_CROSS, 5, {"pen 1 255", "line 8 18 12 22", "line 12 18 8 22", "delete pen"}},
      {0, 5, {}},
      {4, 5, {}},
  };
  for (const Case& c : cases) {
    FakeEngine2D e2d(&engine);
    CGLViewVertex v;
    v.SetPosition({0, 0, 0}, nullptr);
    tagGLVIEW_VERTEX_MARK mark;
    mark.kind = c.kind;
    mark.size = c.size;
    // The pen colour in each case's first call comes from attributes[0].
    mark.attributes[0] = 255;
    v.SetMark(mark);
    v.DrawMark(&engine, &e2d, tagTMATRIX(), nullptr);
    EXPECT_EQ(e2d.calls, c.calls) << "kind " << c.kind << " size " << c.size;
    // Each drawing restores the previous pen afterwards; the check is that the current pen's width
    // is 7 again.
    EXPECT_EQ(e2d.current.width, 7) << "the previous pen is selected again";
  }

  // Text: drawn with the record's attributes, which are then restored.
  FakeEngine2D e2d(&engine);
  tagGLVIEW_FONT_INFO font;
  CGLViewVertex v;
  v.SetPosition({0, 0, 0}, nullptr);
  tagGLVIEW_VERTEX_MARK mark;
  mark.kind = GLVM_TEXT;
  mark.font = &font;
  mark.attributes[0] = 0xFF00;
  // Even with no terminator in the field, the expected call draws exactly 32 characters.
  std::memset(mark.text, 'A', sizeof mark.text);  // no NUL inside the record
  v.SetMark(mark);
  v.DrawMark(&engine, &e2d, tagTMATRIX(), nullptr);
  ASSERT_EQ(e2d.calls.size(), 1u);
  // 65280 is 0xFF00, the value of attributes[0] written in decimal.
  EXPECT_EQ(e2d.calls[0], "text 10 20 " + std::string(32, 'A') + " colour 65280");
  EXPECT_EQ(e2d.selectedFont, &font);
  int32_t after[4];
  e2d.GetTextAttributes(after);
  // The text attributes are put back once the mark has been drawn.
  EXPECT_EQ(after[0], 0);
}

// With only two corners, ComputeNormal fails and leaves its output as it was. With three corners,
// (1,0,0) x (0,1,0) gives the unit normal (0,0,1).
TEST(DisplayPolygon, NormalNeedsThreeCorners) {
  CGLViewVertex a, b, c;
  a.SetPosition({0, 0, 0}, nullptr);
  b.SetPosition({1, 0, 0}, nullptr);
  c.SetPosition({0, 1, 0}, nullptr);
  CGLViewIndex p;
  p.AddVertex(&a);
  p.AddVertex(&b);
  TVECTOR n(9, 9, 9);
  EXPECT_FALSE(p.ComputeNormal(n));
  EXPECT_TRUE(n.IsIdentical({9, 9, 9}));
  p.AddVertex(&c);
  ASSERT_TRUE(p.ComputeNormal(n));
  EXPECT_TRUE(n.IsIdentical({0, 0, 1}));
}

// Corners 1 and 2 share the top y of 0.9, and the list starts at the first of them. It then walks
// the corners in order and repeats the start at the end, so 4 corners give 5 entries.
TEST(DisplayPolygon, ScanListStartsAtTheHighestCorner) {
  NormalizedPolygon np({{0, 0.2f, 0}, {0, 0.9f, 0}, {1, 0.9f, 0}, {1, 0.1f, 0}});
  np.polygon.BuildScanList(0);
  const TGrowArray<CGLViewVertex*>* scan = np.polygon.GetScanList();
  ASSERT_NE(scan, nullptr);
  ASSERT_EQ(scan->GetCount(), 5);
  const int expected[5] = {1, 2, 3, 0, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(scan->GetAt(i), &np.vertices[expected[i]]) << i;
  np.polygon.BuildScanList(0);  // rebuilt, not appended
  EXPECT_EQ(np.polygon.GetScanList()->GetCount(), 5);
}

// The 11 corners lie on the unit circle at angles 0, 0.5, ... 5 radians. Corner 0, at cos 0 = 1,
// sets the box's largest x.
TEST(DisplayPolygon, ManyCornersGrowTheCornerList) {
  std::vector<TVECTOR> corners;
  for (int i = 0; i < 11; ++i) corners.push_back({std::cos(i * 0.5f), std::sin(i * 0.5f), 0});
  NormalizedPolygon np(corners);
  ASSERT_EQ(np.polygon.GetCount(), 11);
  EXPECT_EQ(np.polygon.GetVertex(9), &np.vertices[9]);
  np.polygon.ComputeBox(0);
  ASSERT_NE(np.polygon.GetBox(), nullptr);
  EXPECT_EQ(np.polygon.GetBox()->valid, 1);
  EXPECT_FLOAT_EQ(np.polygon.GetBoxMax()[0], 1.0f);

  // A new array size keeps the corners beyond the first four.
  CGLViewIndexArray array;
  array.SetSize(1);
  CGLViewIndex* p = array.GetAt(0);
  for (int i = 0; i < 6; ++i) p->AddVertex(&np.vertices[static_cast<size_t>(i)]);
  // Growing the array keeps the first polygon's six corners and adds empty polygons after it.
  array.SetSize(3);
  ASSERT_EQ(array.GetAt(0)->GetCount(), 6);
  EXPECT_EQ(array.GetAt(0)->GetVertex(5), &np.vertices[5]);
  EXPECT_EQ(array.GetAt(2)->GetCount(), 0);
}

// --- Point containment --------------------------------------------------------

TEST(ContainsPoint, CornersEdgesAndInside) {
  // A unit square at depth 0.5. The corner (1,1) yields 7, and the inside and a point on an edge
  // both yield 1. Only the inside query asks for the depth, which comes back as 0.5.
  NormalizedPolygon square({{0, 0, 0.5f}, {1, 0, 0.5f}, {1, 1, 0.5f}, {0, 1, 0.5f}});
  float depth = 0;
  EXPECT_EQ(square.polygon.ContainsPoint({1, 1, 0}, &depth, 0), 7);
  EXPECT_EQ(square.polygon.ContainsPoint({0.5f, 0.5f, 0}, &depth, 0), 1);
  EXPECT_FLOAT_EQ(depth, 0.5f);
  EXPECT_EQ(square.polygon.ContainsPoint({0.5f, 0, 0.5f}, nullptr, 0), 1);  // on an edge
  EXPECT_EQ(square.polygon.ContainsPoint({1.5f, 0.5f, 0}, nullptr, 0), 0);
  EXPECT_EQ(square.polygon.ContainsPoint({-3, 0.5f, 0}, nullptr, 0), 0);
}

// The +x ray runs along the horizontal edge (4,0)-(6,0) after crossing one
// edge: the partial count is odd, but the point lies outside.
TEST(ContainsPoint, ConcaveQuadWithRayAlongAnEdgeIsRecounted) {
  const std::vector<TVECTOR> quad = {{-5, 1, 0}, {3, -1, 0}, {4, 0, 0}, {6, 0, 0}};
  // Every rotation of the corner order is tried, so the answer cannot depend on which corner comes
  // first.
  for (int start = 0; start < 4; ++start) {
    std::vector<TVECTOR> rotated;
    for (int i = 0; i < 4; ++i) rotated.push_back(quad[(start + i) % 4]);
    NormalizedPolygon np(rotated);
    EXPECT_EQ(np.polygon.ContainsPoint({-2, 0, 0}, nullptr, 0), 0) << "start " << start;
    EXPECT_EQ(np.polygon.ContainsPoint({0, 0.4f, 0}, nullptr, 0), 1) << "start " << start;
    // (5,0) lies on the edge (4,0)-(6,0), and a point on an edge counts as inside.
    EXPECT_EQ(np.polygon.ContainsPoint({5, 0, 0}, nullptr, 0), 1) << "start " << start;
  }
}

// The reference crossing test: j trails i as the previous corner, and a crossing counts when the
// edge straddles the line y and meets it right of x. An empty list returns false because the loop
// never runs.
bool PlainEvenOdd(const std::vector<TVECTOR>& v, double x, double y) {
  bool inside = false;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    if ((v[i].y > y) != (v[j].y > y) &&
        x < (double(v[j].x) - v[i].x) * (y - v[i].y) / (double(v[j].y) - v[i].y) + v[i].x)
      inside = !inside;
  }
  return inside;
}

// Far from every edge, corner line and corner, the answer is the plain
// even-odd rule's, for convex and concave triangles and quads.
TEST(ContainsPoint, AgreesWithEvenOddAwayFromTheToleranceBand) {
  // The fixed seed makes every run draw the same polygons and points.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> coord(-1, 1);
  int compared = 0;
  for (int trial = 0; trial < 400; ++trial) {
    // Odd trials build quads and even trials build triangles.
    int n = trial % 2 ? 4 : 3;
    std::vector<TVECTOR> corners;
    for (int i = 0; i < n; ++i) corners.push_back({coord(rng), coord(rng), coord(rng) * 0.5f});
    // Skip self-crossing quads: the edges 0-1 and 2-3, 1-2 and 3-0 must not cross.
    auto cross = [](TVECTOR a, TVECTOR b, TVECTOR c, TVECTOR d) {
      // o is the signed area of p, q, r. Two segments cross when each one's endpoints fall on
      // opposite sides of the other.
      auto o = [](TVECTOR p, TVECTOR q, TVECTOR r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
      return (o(a, b, c) > 0) != (o(a, b, d) > 0) && (o(c, d, a) > 0) != (o(c, d, b) > 0);
    };
    // Only the two pairs of opposite edges can cross in a quad; adjacent edges share a corner.
    if (n == 4 && (cross(corners[0], corners[1], corners[2], corners[3]) ||
                   cross(corners[1], corners[2], corners[3], corners[0])))
      continue;
    NormalizedPolygon np(corners);
    for (int k = 0; k < 40; ++k) {
      // Points reach 1.2 in each direction, so some fall beyond every corner.
      TVECTOR p(coord(rng) * 1.2f, coord(rng) * 1.2f, 0);
      bool nearBand = false;
      for (int i = 0; i < n; ++i) {
        const TVECTOR& a = corners[i];
        const TVECTOR& b = corners[(i + 1) % n];
        double ex = b.x - a.x, ey = b.y - a.y, len = std::hypot(ex, ey);
        // t is the projection of p onto the edge, clamped to the segment. The hypot below is
        // therefore the distance to the nearest point of the edge.
        double t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / (len * len), 0.0, 1.0);
        if (std::hypot(a.x + t * ex - p.x, a.y + t * ey - p.y) < 1e-3) nearBand = true;
        // Points within 1e-3 of a corner's horizontal or vertical line are skipped, along with
        // points near an edge.
        if (std::fabs(a.y - p.y) < 1e-3 || std::fabs(a.x - p.x) < 1e-3) nearBand = true;
      }
      if (nearBand) continue;
      ++compared;
      EXPECT_EQ(np.polygon.ContainsPoint(p, nullptr, 0) == 1, PlainEvenOdd(corners, p.x, p.y))
          << "trial " << trial << " point " << p.x << " " << p.y;
    }
  }
  // 400 trials of 40 points allow at most 16000 comparisons. Requiring more than 5000 stops the
  // band filter from silently skipping most of the cases.
  EXPECT_GT(compared, 5000);
}

// --- Depth order --------------------------------------------------------------

// A large facet and a smaller one that lies wholly over it: no corner of
// the large one is inside the small one and no edges cross, so the plane
// test decides. Both windings (facing the viewer or away) are checked.
TEST(CompareDepth, PlaneTestFindsTheFacetInFront) {
  for (bool reversed : {false, true}) {
    std::vector<TVECTOR> big = {{-1, -1, 0.5f}, {1, -1, 0.6f}, {1, 1, 0.6f}, {-1, 1, 0.5f}};
    std::vector<TVECTOR> small = {{-0.2f, -0.2f, 0.52f}, {0.2f, -0.2f, 0.54f}, {0.2f, 0.2f, 0.54f}};
    if (reversed) {
      std::reverse(big.begin(), big.end());
      std::reverse(small.begin(), small.end());
    }
    NormalizedPolygon back(big);
    // Lift the small facet towards the viewer (smaller z) off the big plane.
    for (TVECTOR& c : small) c.z -= 0.01f;
    NormalizedPolygon front(small);
    // CompareDepth returns 1 when this polygon lies behind the other and -1 when it lies in front.
    EXPECT_EQ(back.polygon.CompareDepth(front.polygon, 0), 1) << "reversed " << reversed;
    EXPECT_EQ(front.polygon.CompareDepth(back.polygon, 0), -1) << "reversed " << reversed;
  }
}

TEST(CompareDepth, SeparateDepthsCornersAndCrossingEdges) {
  // Depths 0.1 and 0.3 do not overlap, so the nearer triangle is in front without further tests.
  NormalizedPolygon nearA({{0, 0, 0.1f}, {1, 0, 0.1f}, {0, 1, 0.1f}});
  NormalizedPolygon farB({{0, 0, 0.3f}, {1, 0, 0.3f}, {0, 1, 0.3f}});
  EXPECT_EQ(nearA.polygon.CompareDepth(farB.polygon, 0), -1);
  EXPECT_EQ(farB.polygon.CompareDepth(nearA.polygon, 0), 1);

  // Two tilted triangles whose depth ranges overlap; a corner of one lies
  // inside the other.
  NormalizedPolygon a({{0.2f, 0.2f, 0.2f}, {3, 0, 0.5f}, {0, 3, 0.5f}});
  // b is flat at depth 0.3. a's corner (0.2, 0.2) lies inside b at depth 0.2, nearer than b, so a
  // is in front.
  NormalizedPolygon b({{-1, -1, 0.3f}, {2, -1, 0.3f}, {-1, 2, 0.3f}});
  EXPECT_EQ(a.polygon.CompareDepth(b.polygon, 0), -1);
  EXPECT_EQ(b.polygon.CompareDepth(a.polygon, 0), 1);
}

// --- Flat shading -------------------------------------------------------------

// A triangle in the plane x = y: its normal is perpendicular to both
// default light directions.
struct ShadedTriangle {
  // The identity transform makes each transformed point equal its position.
  // ComputeTransformedNormal stores the polygon's normal; the local n is not used afterwards.
  // (0,0,1) x (1,1,0) gives (-1,1,0).
  ShadedTriangle() {
    TVECTOR p[3] = {{0, 0, 0}, {0, 0, 1}, {1, 1, 0}};
    for (int i = 0; i < 3; ++i) {
      v[i].SetPosition(p[i], nullptr);
      v[i].Transform(tagTMATRIX());
      polygon.AddVertex(&v[i]);
    }
    TVECTOR n;
    polygon.ComputeTransformedNormal(n);
  }
  CGLViewVertex v[3];
  CGLViewIndex polygon;
};

TEST(FlatShading, AmbientOnlyDisabledLightsAndSaturation) {
  ShadedTriangle t;
  tagGLVIEW_MATERIAL m = tagGLVIEW_MATERIAL::Default();
  tagGLVIEW_LIGHT_INFO lights = GLViewDefaultLights({-500, -500, -500}, {500, 500, 500});
  TVECTOR view = *t.polygon.GetNormal();  // perpendicular to the lights as well
  // Diffuse light adds nothing because the lights run perpendicular to the normal. Each enabled
  // light adds 26 per channel of ambient, so two lights give 52.
  EXPECT_EQ(t.polygon.ComputeColor(view, m, lights), RGB(52, 52, 52));
  EXPECT_EQ(t.polygon.GetColor(), RGB(52, 52, 52));

  lights.lights[1].enabled = 0;
  // One light gives 26 and no light gives 0.
  EXPECT_EQ(t.polygon.ComputeColor(view, m, lights), RGB(26, 26, 26));
  lights.lights[0].enabled = 0;
  EXPECT_EQ(t.polygon.ComputeColor(view, m, lights), RGB(0, 0, 0));

  tagGLVIEW_LIGHT bright = lights.lights[0];
  bright.enabled = 1;
  bright.ambient[0] = 0.9f;
  lights.lights = {bright, bright, bright};
  EXPECT_EQ(GetRValue(t.polygon.ComputeColor(view, m, lights)), 255);  // 230 x 3 saturates
}

TEST(FlatShading, LightFacingThePolygonAddsDiffuse) {
  ShadedTriangle t;
  tagGLVIEW_MATERIAL m = tagGLVIEW_MATERIAL::Default();
  tagGLVIEW_LIGHT_INFO lights = GLViewDefaultLights({0, 0, 0}, {1, 1, 1});
  TVECTOR n = *t.polygon.GetNormal();
  tagGLVIEW_LIGHT& l = lights.lights[0];
  // The light runs against the normal, so L.N reaches its full value and the diffuse term is at
  // its largest.
  l.direction[0] = -n.x, l.direction[1] = -n.y, l.direction[2] = -n.z;  // shines straight onto it
  lights.lights.resize(1);
  m.shininess = 1;
  TVECTOR view(0, 0, 1);  // perpendicular to n: specular term 2(L.N)(N.V) - L.V = 0
  COLORREF c = t.polygon.ComputeColor(view, m, lights);
  // ambient 0.1 + diffuse 1 x material diffuse (0, 128/255, 1)
  EXPECT_EQ(GetRValue(c), 26);
  // Green is 0.1 x 255 + 128 = 153.5, which comes out as 154. Blue, 25.5 + 255, saturates at 255.
  EXPECT_EQ(GetGValue(c), 154);
  EXPECT_EQ(GetBValue(c), 255);
}

}  // namespace
