/*
 * Tests the vertex buffer module: how a polygon packs its corner count and flags, a new buffer's
 * defaults, range checks on vertices and polygons, the one-pass Build against a buffer filled call
 * by call, stopping a build, BuildIndices, and the arc, sphere, arrow, matrix and hidden-buffer
 * paths. CTableSource supplies generated content to Build through its callbacks, and the same
 * formulas fill the reference buffer directly. Contents flattens every per-vertex and per-polygon
 * value into one vector, so two buffers compare with a single equality. Each test makes its own
 * buffers and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "glview/VertexBuffer.h"

namespace {

// A polygon's corner count and flags, each at its edges, with the other
// at its largest beside it: neither may spill into the other, and a count
// beyond what a polygon can hold is refused with the polygon unchanged.
TEST(ViewIndex, CountAndFlagsKeepTheirValuesAtTheirEdges) {
  struct Case {
    int count;
    int flags;
  };
  // Counts of 0, 1, 4 and 5, and counts beyond sixteen bits (65536, 70000), are paired with flags
  // of 0, 1 and 255, so a large count sits beside the largest flags tested.
  const Case cases[] = {{0, 0}, {0, 255}, {1, 1}, {4, 255}, {5, 0}, {5, 255}, {70000, 1}, {70000, 255}, {65536, 0}};
  std::vector<CGLViewVertex> corners(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " corners, flags " << c.flags);
    CGLViewIndex p;
    // Flags go in before the count, so SetCount must leave the flags as they were.
    p.SetFlags(c.flags);
    p.SetCount(c.count);
    EXPECT_EQ(p.GetCount(), c.count);
    EXPECT_EQ(p.GetFlags(), c.flags);
    // Closed means the flags are nonzero: 255 and 1 give closed, 0 gives open.
    EXPECT_EQ(p.IsClosed(), c.flags != 0);
    // The last corner is where it was put, past the inline ones too.
    if (c.count > 0) {
      // For 70000 corners this writes and reads back corner 69999, far past the first few.
      p.SetVertex(c.count - 1, &corners[0]);
      EXPECT_EQ(p.GetVertex(c.count - 1), &corners[0]);
    }
    // AddVertex grows the count by one and puts the new corner last, e.g. count 4 becomes 5 with
    // the new corner at index 4.
    p.AddVertex(&corners[1]);
    EXPECT_EQ(p.GetCount(), c.count + 1);
    EXPECT_EQ(p.GetVertex(c.count), &corners[1]);
    EXPECT_EQ(p.GetFlags(), c.flags);
    // Too many corners: refused, nothing changed.
    EXPECT_THROW(p.SetCount(CGLViewIndex::kMaxCorners + 1), CMemoryException);
    EXPECT_EQ(p.GetCount(), c.count + 1);
    EXPECT_EQ(p.GetFlags(), c.flags);
    // A polygon moved to another array keeps both.
    CGLViewIndex moved;
    moved.MoveFrom(p);
    EXPECT_EQ(moved.GetCount(), c.count + 1);
    EXPECT_EQ(moved.GetFlags(), c.flags);
    EXPECT_EQ(moved.GetVertex(c.count), &corners[1]);
    // MoveFrom leaves the source polygon empty.
    EXPECT_EQ(p.GetCount(), 0);
  }
}

TEST(VertexBuffer, NewBufferDefaults) {
  CGLViewVertexBuffer b;
  EXPECT_EQ(b.GetType(), GLVB_POLYGONS);
  EXPECT_TRUE(b.IsSelected());
  EXPECT_TRUE(b.IsVisible());
  EXPECT_TRUE(b.IsPickable());
  EXPECT_FALSE(b.HasVertexMarks());
  EXPECT_TRUE(b.GetMatrixPtr()->IsIdentity());
  EXPECT_TRUE(b.GetInverseMatrixPtr()->IsIdentity());
  EXPECT_EQ(b.GetDisplayList(), -1);
  // A new buffer starts with a change count of 1.
  EXPECT_EQ(b.GetChanged(), 1);
  const tagGLVIEW_MATERIAL def = tagGLVIEW_MATERIAL::Default();
  // A byte comparison, so the buffer must hold an exact copy of the default material, padding
  // included.
  EXPECT_EQ(std::memcmp(b.GetMaterialPtr(), &def, sizeof def), 0);
  // Pickable, visible and selected are independent: clearing one leaves the other two set.
  b.SetPickable(FALSE);
  EXPECT_TRUE(b.IsVisible());
  EXPECT_TRUE(b.IsSelected());
}

// SetColor stores a color and a separate DWORD, and GetColor returns both unchanged.
TEST(VertexBuffer, SetColorKeepsTheExtraBitsUnchanged) {
  CGLViewVertexBuffer b;
  b.SetColor(255, 7);
  COLORREF c;
  DWORD extra;
  b.GetColor(c, extra);
  EXPECT_EQ(c, 255u);
  EXPECT_EQ(extra, 7u);
  b.SetColor(RGB(1, 128, 254), 0xFFFFFFFF);  // a NaN pattern survives too
  b.GetColor(c, extra);
  EXPECT_EQ(c, RGB(1, 128, 254));
  EXPECT_EQ(extra, 0xFFFFFFFFu);
}

TEST(VertexBuffer, VerticesAndPolygonsAreCheckedAndStayPut) {
  CGLViewVertexBuffer b;
  b.Create(GLVB_POLYGONS, 4, 2);
  // With 4 vertices, index 4 is one past the end and -1 is below it; both are refused with a null
  // result.
  EXPECT_EQ(b.SetVertex(4, {0, 0, 0}, nullptr), nullptr);
  EXPECT_EQ(b.SetVertex(-1, {0, 0, 0}, nullptr), nullptr);
  int user = 0;
  CGLViewVertex* v = b.SetVertex(2, {1, 2, 3}, &user);
  ASSERT_NE(v, nullptr);
  // A set vertex records its owning buffer and the user data it was given.
  EXPECT_EQ(v->GetOwner(), &b);
  EXPECT_EQ(v->GetUserData(), &user);
  int count;
  TVECTOR* coords = b.GetVertexArray()->GetCoordinates(count);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(v->GetPosition(), &coords[2]);  // positions lie in one block
  for (int i = 0; i < 4; ++i) b.SetVertex(i, {float(i), 0, 0}, nullptr);
  EXPECT_EQ(b.GetVertexArray()->GetAt(2), v);  // setting never moves a vertex

  const int tri[3] = {0, 1, 2};
  const int bad[3] = {0, 1, 4};
  // Polygon 2 is past the two polygons created, and corner 4 is past the four vertices; each is
  // refused with null.
  EXPECT_EQ(b.SetIndex(2, tri, 3, 1, nullptr), nullptr);
  EXPECT_EQ(b.SetIndex(0, bad, 3, 1, nullptr), nullptr);
  CGLViewIndex* p = b.SetIndex(0, tri, 3, 1, &user);
  ASSERT_NE(p, nullptr);
  // A polygon's corners point at the very vertex objects of the buffer, not at copies.
  EXPECT_EQ(p->GetVertex(2), v);
  EXPECT_EQ(p->GetUserData(), &user);

  // After a resize every vertex is set again: positions are not kept.
  b.GetVertexArray()->SetSize(5);
  // Vertex 2 was set to (2, 0, 0) above; after SetSize(5) its slot reads zero again, yet the
  // vertex still points into the new coordinate block.
  coords = b.GetVertexArray()->GetCoordinates(count);
  EXPECT_EQ(count, 5);
  EXPECT_TRUE(coords[2].IsIdentical({0, 0, 0}));
  EXPECT_EQ(b.GetVertexArray()->GetAt(2)->GetPosition(), &coords[2]);
}

// A generated buffer content: positions from a formula, every fifth
// vertex selected, polygons of 0 to 5 corners, some with a corner number
// out of range.
class CTableSource : public IGLViewBufferSource {
 public:
  CTableSource(int vertices, int polygons) : m_vertices(vertices), m_polygons(polygons) {}
  // Every position differs, and -1 / (1 + i) stays finite for i >= 0; e.g. i = 4 gives (1, sin
  // 0.04, -0.2).
  static TVECTOR Position(int i) { return {i * 0.25f, std::sin(i * 0.01f), -1.0f / (1 + i)}; }
  // The vertex pointer is ignored; every fifth vertex, starting at 0, is reported selected.
  void GetVertex(int i, CGLViewVertex*, TVECTOR& position, void*& userData, BOOL& selected) override {
    position = Position(i);
    userData = UserData(i);
    selected = i % 5 == 0;
  }
  int GetPolygon(int j, int* corners, int& closed, void*& userData) override {
    const int n = Corners(j, corners);
    // Polygons whose index is a multiple of 3 are open (0); all others are closed (1).
    closed = j % 3 == 0 ? 0 : 1;
    userData = UserData(j);
    return n;
  }
  // The corner count; corners only when there are at most four.
  int Corners(int j, int* corners) const {
    // Counts run 0 to 5 in turn; for j = 5 the count is 5 but only four corners are written.
    const int n = j % 6;  // five corners are more than a one-pass polygon takes
    // Corner k of polygon j is (7j + 13k) mod the vertex count; e.g. j = 2 gives corners 14 and
    // 27.
    for (int k = 0; k < n && k < 4; ++k) corners[k] = (j * 7 + k * 13) % m_vertices;
    // Every eleventh polygon with corners gets a first corner out of range: j = 22 (even) gets the
    // vertex count, one past the end, and j = 11 or 33 (odd) gets -1. For j = 0 the count is 0, so
    // nothing is written.
    if (j % 11 == 0 && n > 0) corners[0] = j % 2 == 0 ? m_vertices : -1;
    return n;
  }
  BOOL Progress(int done) override {
    progress.push_back(done);
    // The build is told to go on until a reported count reaches stopAt; with stopAt below zero it
    // always goes on.
    return stopAt < 0 || done < stopAt;
  }
  // i + 1 keeps the value nonzero (i = 0 gives 16), so set user data can be told apart from a null
  // left by an unfilled slot.
  static void* UserData(int i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1) * 16); }

  std::vector<int> progress;
  // Below zero means never stop; Progress reads it on every call.
  int stopAt = -1;

 private:
  int m_vertices, m_polygons;
};

// Everything a vertex and a polygon hold that the build decides.
std::vector<uintptr_t> Contents(const CGLViewVertexBuffer& b) {
  std::vector<uintptr_t> out;
  IGLViewVertexArray* va = b.GetVertexArray();
  int count = 0;
  const TVECTOR* coords = va->GetCoordinates(count);
  for (int i = 0; i < va->GetCount(); ++i) {
    const CGLViewVertex* v = va->GetAt(i);
    uint32_t bits[3];
    // Copies the raw float bits, so the comparison is exact down to the bit rather than numeric.
    std::memcpy(bits, v->GetPosition(), sizeof bits);
    // Records whether vertex i's position lies at slot i of the shared coordinate block, not the
    // address itself, so two buffers stay comparable.
    out.insert(out.end(), {bits[0], bits[1], bits[2], static_cast<uintptr_t>(v->GetPosition() == &coords[i]),
                           static_cast<uintptr_t>(v->IsSelected() != FALSE), static_cast<uintptr_t>(v->IsFlagged() != FALSE),
                           static_cast<uintptr_t>(v->GetTag()), static_cast<uintptr_t>(v->GetOwner() == &b),
                           reinterpret_cast<uintptr_t>(v->GetUserData()), reinterpret_cast<uintptr_t>(v->GetMark())});
  }
  CGLViewIndexArray* pa = b.GetIndexArray();
  for (int j = 0; j < pa->GetCount(); ++j) {
    const CGLViewIndex* p = pa->GetAt(j);
    out.push_back(static_cast<uintptr_t>(p->GetCount()));
    // Each corner is stored as its distance from vertex 0, which two buffers share even though
    // their addresses differ.
    for (int k = 0; k < p->GetCount(); ++k) out.push_back(static_cast<uintptr_t>(p->GetVertex(k) - va->GetAt(0)));
    // Only whether alpha is nonzero is kept, not its value.
    out.insert(out.end(), {static_cast<uintptr_t>(p->GetFlags()), reinterpret_cast<uintptr_t>(p->GetUserData()),
                           static_cast<uintptr_t>(p->GetColor()), static_cast<uintptr_t>(p->GetAlpha() != 0)});
  }
  return out;
}

TEST(VertexBuffer, BuildInOnePassMatchesCreateSetVertexAndSetIndex) {
  // More than one round of slices on one thread; vertices of the quad view
  // too, so that the vertex kind is kept.
  const int nv = 40000, nf = 50000;
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi);
    auto make = [&]() -> std::unique_ptr<CGLViewVertexBuffer> {
      // The multi-screen buffer's vertices must report a screen count of 4 after a build, against
      // 1 for the plain one.
      if (multi) return std::make_unique<CGLViewMultiVertexBuffer>();
      return std::make_unique<CGLViewVertexBuffer>();
    };
    CTableSource table(nv, nf);
    std::unique_ptr<CGLViewVertexBuffer> reference = make();
    reference->Create(GLVB_POLYGONS, nv, nf);
    for (int i = 0; i < nv; ++i) {
      // The reference tags each vertex with its own index, so Build must set the same tags.
      CGLViewVertex* v = reference->SetVertex(i, CTableSource::Position(i), CTableSource::UserData(i));
      v->SetSelected(i % 5 == 0);
      v->SetTag(i);
    }
    for (int j = 0; j < nf; ++j) {
      int corners[4];
      const int n = table.Corners(j, corners);
      // Five-corner polygons are skipped, and SetIndex refuses those with an out-of-range corner,
      // so both stay empty; Build must leave the same polygons empty.
      if (n <= 4) reference->SetIndex(j, corners, n, j % 3 == 0 ? 0 : 1, CTableSource::UserData(j));
    }
    const std::vector<uintptr_t> expected = Contents(*reference);

    // One thread and four threads must both produce exactly the reference contents.
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      std::unique_ptr<CGLViewVertexBuffer> built = make();
      CTableSource source(nv, nf);
      ASSERT_TRUE(built->Build(GLVB_POLYGONS, nv, nf, source, threads));
      EXPECT_EQ(built->GetVertexArray()->GetAt(nv - 1)->GetScreenCount(), multi ? 4 : 1);
      EXPECT_TRUE(Contents(*built) == expected);
      // Progress counts vertices, then polygons, up to the whole.
      ASSERT_FALSE(source.progress.empty());
      // Reported counts never go down, and the last one equals all 90000 vertices and polygons.
      EXPECT_TRUE(std::is_sorted(source.progress.begin(), source.progress.end()));
      EXPECT_EQ(source.progress.back(), nv + nf);
    }
  }
}

TEST(VertexBuffer, StoppedBuildKeepsWhatWasMadeAndEmptyRest) {
  const int nv = 40000, nf = 100;
  CGLViewVertexBuffer b;
  CTableSource source(nv, nf);
  source.stopAt = 1;  // after the first round
  // Build returns FALSE once Progress asks it to stop.
  EXPECT_FALSE(b.Build(GLVB_POLYGONS, nv, nf, source, 1));
  // A single progress call shows that the build stopped right after the first report.
  ASSERT_EQ(source.progress.size(), 1u);
  const int made = source.progress[0];
  ASSERT_GT(made, 0);
  // The first round covered only part of the 40000 vertices, so both made and unmade vertices can
  // be checked.
  ASSERT_LT(made, nv);
  IGLViewVertexArray* va = b.GetVertexArray();
  ASSERT_EQ(va->GetCount(), nv);
  // The last vertex made holds its source user data; the next one holds none, but still points at
  // its slot, whose position stays zero.
  EXPECT_EQ(va->GetAt(made - 1)->GetUserData(), CTableSource::UserData(made - 1));
  int count = 0;
  const TVECTOR* coords = va->GetCoordinates(count);
  EXPECT_EQ(va->GetAt(made)->GetUserData(), nullptr);
  EXPECT_EQ(va->GetAt(made)->GetPosition(), &coords[made]);
  EXPECT_TRUE(coords[nv - 1].IsIdentical({0, 0, 0}));
  // The polygon array is still sized to all 100 polygons, left empty.
  ASSERT_EQ(b.GetIndexArray()->GetCount(), nf);
  EXPECT_EQ(b.GetIndexArray()->GetAt(nf - 1)->GetCount(), 0);
}

TEST(VertexBuffer, BuildIndicesMakesLinePairsAndPolylines) {
  CGLViewVertexBuffer lines;
  lines.Create(GLVB_LINES, 5, 0);
  lines.BuildIndices();
  // Five vertices as line pairs give two pairs, (0,1) and (2,3); vertex 4 joins none.
  ASSERT_EQ(lines.GetIndexArray()->GetCount(), 2);
  for (int k = 0; k < 2; ++k) {
    CGLViewIndex* p = lines.GetIndexArray()->GetAt(k);
    ASSERT_EQ(p->GetCount(), 2);
    EXPECT_EQ(p->GetVertex(0)->GetTag(), 2 * k);
    EXPECT_EQ(p->GetVertex(1)->GetTag(), 2 * k + 1);
    // Line pairs come out open.
    EXPECT_EQ(p->GetFlags(), 0);
  }
  EXPECT_EQ(lines.GetVertexArray()->GetAt(4)->GetTag(), 4);
  ASSERT_NE(lines.GetPolygonList(), nullptr);
  EXPECT_EQ(lines.GetPolygonList()->GetCount(), 2);

  CGLViewVertexBuffer polyline;
  // A GLVB_POLYLINES2 buffer becomes a single polyline through all three vertices.
  polyline.Create(GLVB_POLYLINES2, 3, 0);
  polyline.BuildIndices();
  ASSERT_EQ(polyline.GetIndexArray()->GetCount(), 1);
  EXPECT_EQ(polyline.GetIndexArray()->GetAt(0)->GetCount(), 3);

  CGLViewVertexBuffer own;
  own.Create(GLVB_POLYLINES, 4, 1);
  const int two[2] = {3, 1};
  // A polyline buffer that already has a polygon keeps it: BuildIndices does not replace it with a
  // run of all four vertices.
  own.SetIndex(0, two, 2, 1, nullptr);
  own.BuildIndices();
  ASSERT_EQ(own.GetIndexArray()->GetCount(), 1);
  EXPECT_EQ(own.GetIndexArray()->GetAt(0)->GetCount(), 2);
  EXPECT_EQ(own.GetIndexArray()->GetAt(0)->GetVertex(0)->GetTag(), 3);

  CGLViewVertexBuffer points;
  points.Create(GLVB_POINTS, 3, 0);
  points.BuildIndices();
  // A point buffer gets no polygons.
  EXPECT_EQ(points.GetIndexArray()->GetCount(), 0);
}

TEST(VertexBuffer, ArcPointCounts) {
  struct Case {
    float sweep, step;
    size_t count;
  } cases[] = {{90, 30, 4}, {100, 30, 5}, {-90, -30, 4}, {360, 45, 9}, {90, 0, 0}};
  for (const Case& c : cases) {
    // Center (1,2,3) and start (1,2,5) give a radius of 2, turning about the X axis.
    tagGLVIEW_CIRCLE circle{{1, 2, 3}, {1, 2, 5}, {1, 0, 0}, c.sweep, c.step};
    std::vector<TVECTOR> points = GLViewArcPoints(circle);
    ASSERT_EQ(points.size(), c.count) << c.sweep << " / " << c.step;
    if (points.empty()) continue;
    EXPECT_TRUE(points.front() == circle.start);
    for (const TVECTOR& p : points) {
      EXPECT_NEAR((p - circle.center).Length(), 2, 1e-5);
      EXPECT_NEAR((p - circle.center).Dot(circle.axis), 0, 1e-5);  // in the plane normal to the axis
    }
  }
  // The last point of a 100-degree arc lies at 100 degrees from the start.
  tagGLVIEW_CIRCLE circle{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 100, 30};
  std::vector<TVECTOR> points = GLViewArcPoints(circle);
  EXPECT_NEAR(points.back().Angle(circle.start), 100, 1e-3);

  CGLViewVertexBuffer b;
  b.Create(GLVB_POLYLINES, 0, 0);
  // AddCircle adds the five points of the 100-degree arc as vertices and keeps the buffer type.
  b.AddCircle(circle);
  EXPECT_EQ(b.GetType(), GLVB_POLYLINES);
  EXPECT_EQ(b.GetVertexArray()->GetCount(), 5);
}

TEST(VertexBuffer, SphereCounts) {
  CGLViewVertexBuffer b;
  // A step of 30 gives 12 longitudes and 7 latitude rings from pole to pole, so 84 vertices. Six
  // bands of 12 give 72 polygons: the two polar bands are triangles (24), and the four middle
  // bands are quads (48).
  b.AddSphere({{1, 1, 1}, 2, {0, 1, 0}, 30, 30});
  EXPECT_EQ(b.GetType(), GLVB_SURFACE);
  ASSERT_EQ(b.GetVertexArray()->GetCount(), 84);
  ASSERT_EQ(b.GetIndexArray()->GetCount(), 72);
  int triangles = 0, quads = 0;
  for (int i = 0; i < 72; ++i) {
    CGLViewIndex* p = b.GetIndexArray()->GetAt(i);
    (p->GetCount() == 3 ? triangles : quads)++;
    EXPECT_EQ(p->GetFlags(), 1);
  }
  EXPECT_EQ(triangles, 24);
  EXPECT_EQ(quads, 48);
  for (int i = 0; i < 84; ++i)
    EXPECT_NEAR((*b.GetVertexArray()->GetAt(i)->GetPosition() - TVECTOR(1, 1, 1)).Length(), 2, 1e-5);
  // The poles lie on the axis.
  TVECTOR pole = *b.GetVertexArray()->GetAt(0)->GetPosition() - TVECTOR(1, 1, 1);
  EXPECT_TRUE(pole.Normalized().IsParallel({0, 1, 0}));

  // 360 not a multiple of the step: the last longitude joins no polygon.
  b.AddSphere({{0, 0, 0}, 1, {0, 0, 1}, 70, 45});
  EXPECT_EQ(b.GetVertexArray()->GetCount(), 6 * 5);
  EXPECT_EQ(b.GetIndexArray()->GetCount(), 5 * 4);
}

TEST(VertexBuffer, ArrowsWithHeads) {
  tagGLVIEW_ARROWS arrows;
  arrows.arrows.push_back({GLVA_HEAD_END, {0, 0, 0}, {10, 0, 0}, {0, 0, 1}, 60, 2});
  arrows.arrows.push_back({GLVA_HEAD_START | GLVA_HEAD_END, {0, 0, 0}, {0, 5, 0}, {0, 0, 1}, 90, 1});
  CGLViewVertexBuffer b;
  b.Create(GLVB_LINES, 0, 0);
  b.AddArrowLines(arrows);
  IGLViewVertexArray* v = b.GetVertexArray();
  // Shaft plus one head of two strokes for the first arrow (2 + 4); shaft plus two heads for the
  // second (2 + 8).
  ASSERT_EQ(v->GetCount(), 2 + 4 + 2 + 8);
  // First head stroke: from the end back towards the start, turned by 30
  // degrees about Z, two long.
  TVECTOR stroke = *v->GetAt(3)->GetPosition() - *v->GetAt(2)->GetPosition();
  EXPECT_NEAR(stroke.Length(), 2, 1e-5);
  // The first arrow's 60 shows up as a stroke 30 degrees off the shaft direction, and its length
  // of 2 as the stroke length.
  EXPECT_NEAR(stroke.Angle({-1, 0, 0}), 30, 1e-3);
  EXPECT_TRUE(v->GetAt(2)->GetPosition()->IsIdentical({10, 0, 0}));
}

TEST(VertexBuffer, MatrixInverseAndTransform) {
  CGLViewVertexBuffer b;
  b.Create(GLVB_POINTS, 1, 0);
  b.SetVertex(0, {1, 0, 0}, nullptr);
  tagTMATRIX m;
  // 1.5707964 is a quarter turn in float, taking (1, 0, 0) to (0, 1, 0); the translation then
  // lifts it to z = 5.
  m.SetRotateZ(1.5707964f);
  tagTMATRIX t;
  t.SetTranslate({0, 0, 5});
  m.Multiply(t);
  b.SetMatrix(m);
  // The first call transforms after SetMatrix; the second finds nothing changed and returns FALSE.
  EXPECT_TRUE(b.TransformIfChanged());
  EXPECT_FALSE(b.TransformIfChanged());
  const TVECTOR& w = *b.GetVertexArray()->GetAt(0)->GetTransformed();
  EXPECT_NEAR(w.x, 0, 1e-6);
  EXPECT_NEAR(w.y, 1, 1e-6);
  EXPECT_NEAR(w.z, 5, 1e-6);
  TVECTOR back = b.GetInverseMatrixPtr()->Transform(w);
  EXPECT_TRUE(back == TVECTOR(1, 0, 0));
}

TEST(VertexBuffer, HiddenBufferHasNoBoxAndIsNotTransformed) {
  CGLViewVertexBuffer b;
  b.Create(GLVB_POINTS, 2, 0);
  b.SetVertex(0, {1, 2, 3}, nullptr);
  b.SetVertex(1, {-1, 5, 0}, nullptr);
  TVECTOR min, max;
  // The box is taken per axis over both points: min (-1, 2, 0), max (1, 5, 3).
  ASSERT_TRUE(b.GetLocalBox(min, max, TRUE));
  EXPECT_TRUE(min.IsIdentical({-1, 2, 0}));
  EXPECT_TRUE(max.IsIdentical({1, 5, 3}));
  b.SetVisible(FALSE);
  C3DSoftTransform t;
  POINT32 pmin, pmax;
  EXPECT_FALSE(b.GetLocalBox(min, max, TRUE));
  EXPECT_FALSE(b.GetWorldBox(min, max, TRUE));
  EXPECT_FALSE(b.GetViewBox(t, min, max, TRUE));
  EXPECT_FALSE(b.GetNormalizedBox(t, 0, min, max, nullptr, nullptr, nullptr, nullptr, TRUE));
  EXPECT_FALSE(b.GetPixelBox(t, 0, pmin, pmax, TRUE));
  EXPECT_FALSE(b.TransformIfChanged());
  EXPECT_FALSE(b.Project(t, 0, TRUE));
  // The hidden buffer's change count stays at 1, since none of the calls above used it up.
  EXPECT_EQ(b.GetChanged(), 1);
}

}  // namespace
