// What the OpenGL engine's lists are recorded from: the sides of the
// polygons each once, the triangles as strips. Headless: checked against
// what GL would draw from the polygons themselves.

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Scratch.h"
#include "glview/VertexBufferCtrl.h"
#include "glview/gl/ListGeometry.h"

namespace {

using Polygon = std::vector<int>;

// A buffer of `vertices` points on a wave and the given polygons.
IGLViewVertexBuffer* MakeBuffer(CGLViewVertexBufferCtrl& ctrl, int vertices, const std::vector<Polygon>& polygons) {
  IGLViewVertexBuffer* b = ctrl.CreateBuffer(GLVB_POLYGONS, vertices, static_cast<int>(polygons.size()));
  for (int i = 0; i < vertices; ++i)
    b->SetVertex(i, {static_cast<float>(i % 97), static_cast<float>(i / 97), static_cast<float>((i * 7) % 5)}, nullptr);
  for (size_t k = 0; k < polygons.size(); ++k)
    b->SetIndex(static_cast<int>(k), polygons[k].data(), static_cast<int>(polygons[k].size()), 1, nullptr);
  ctrl.AddBuffer(b, nullptr);
  return b;
}

// A grid of n x n points, each cell two triangles (a, b, c), (a, c, d) as
// a scan's height field has them.
std::vector<Polygon> Grid(int n) {
  std::vector<Polygon> out;
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j + 1 < n; ++j) {
      const int a = i * n + j, b = (i + 1) * n + j, c = b + 1, d = a + 1;
      out.push_back({a, b, c});
      out.push_back({a, c, d});
    }
  return out;
}

// The same polygons each started at another corner and the list shuffled:
// the same surface, with corners in an order strips cannot follow far.
std::vector<Polygon> Scrambled(std::vector<Polygon> polygons, unsigned seed) {
  std::mt19937 random(seed);
  for (Polygon& p : polygons) std::rotate(p.begin(), p.begin() + static_cast<long>(random() % p.size()), p.end());
  std::shuffle(polygons.begin(), polygons.end(), random);
  return polygons;
}

using Side = std::pair<uint32_t, uint32_t>;

std::vector<Side> SidesOf(const tagGLVIEW_LIST_GEOMETRY& g) {
  std::vector<Side> out;
  for (size_t i = 0; i + 1 < g.edges.size(); i += 2) out.emplace_back(g.edges[i], g.edges[i + 1]);
  return out;
}

// What the outlines of the drawn polygons (three or four corners) draw:
// each side in the direction of the first polygon that has it.
std::set<Side> ExpectedSides(const std::vector<Polygon>& polygons) {
  std::set<Side> out;
  std::set<Side> seen;
  for (const Polygon& p : polygons) {
    if (p.size() != 3 && p.size() != 4) continue;
    for (size_t i = 0; i < p.size(); ++i) {
      const auto a = static_cast<uint32_t>(p[i]), b = static_cast<uint32_t>(p[(i + 1) % p.size()]);
      if (a == b || !seen.insert({std::min(a, b), std::max(a, b)}).second) continue;
      out.insert({a, b});
    }
  }
  return out;
}

TEST(ListGeometry, EachSideOnceInTheDirectionOfTheFirstPolygonThatHasIt) {
  struct Case {
    const char* name;
    int vertices;
    std::vector<Polygon> polygons;
    int elsewhere = -1;  // a vertex whose position lies outside the buffer's array
    int none = -1;       // a vertex without a position: its polygons are not drawn
  };
  const Case cases[] = {
      {"two triangles sharing a diagonal", 4, {{0, 1, 2}, {0, 2, 3}}},
      {"the same, the second first", 4, {{0, 2, 3}, {0, 1, 2}}},
      {"a quad beside a triangle", 5, {{0, 1, 2, 3}, {1, 0, 4}}},
      {"a pentagon is not drawn", 7, {{0, 1, 2}, {2, 1, 3, 4, 5}, {6, 2, 5}}},
      {"a triangle with a corner twice", 3, {{0, 0, 1}, {1, 0, 2}}},
      {"a fan around a vertex", 7, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {0, 6, 1}}},
      {"a scrambled grid", 64, Scrambled(Grid(8), 7)},
      {"a grid with a position outside the buffer's", 64, Grid(8), 9},
      {"a grid with a vertex without a position", 64, Grid(8), 9, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGLViewVertexBufferCtrl ctrl;
    IGLViewVertexBuffer* b = MakeBuffer(ctrl, c.vertices, c.polygons);
    TVECTOR outside = {1, 2, 3};
    if (c.elsewhere >= 0) b->GetVertexArray()->GetAt(c.elsewhere)->SetPositionRef(&outside, nullptr);
    if (c.none >= 0) b->GetVertexArray()->GetAt(c.none)->SetPositionRef(nullptr, nullptr);
    std::vector<Polygon> drawn;
    std::copy_if(c.polygons.begin(), c.polygons.end(), std::back_inserter(drawn),
                 [&](const Polygon& p) { return std::find(p.begin(), p.end(), c.none) == p.end(); });
    tagGLVIEW_LIST_GEOMETRY g;
    ASSERT_TRUE(GLViewMakeListGeometry(*b, GLVLG_EDGES, 1, g));
    const std::vector<Side> sides = SidesOf(g);
    const std::set<Side> made(sides.begin(), sides.end());
    EXPECT_EQ(made.size(), sides.size()) << "a side made twice";
    EXPECT_EQ(made, ExpectedSides(drawn));
    if (c.elsewhere >= 0) EXPECT_EQ(g.Position(static_cast<uint32_t>(c.elsewhere)), &outside);
  }
}

// A line leaves its last pixel to the line that begins there: where the
// outlines of the polygons began a line at a vertex, so do the sides.
TEST(ListGeometry, EveryCornerBeginsASide) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::vector<Polygon> polygons = Scrambled(Grid(20), seed);
    CGLViewVertexBufferCtrl ctrl;
    IGLViewVertexBuffer* b = MakeBuffer(ctrl, 400, polygons);
    tagGLVIEW_LIST_GEOMETRY g;
    ASSERT_TRUE(GLViewMakeListGeometry(*b, GLVLG_EDGES, 1, g));
    std::set<uint32_t> begin;
    for (const Side& s : SidesOf(g)) begin.insert(s.first);
    EXPECT_EQ(begin.size(), 400u) << "seed " << seed;
  }
}

// The triangles GL draws from the strips (triangle q from strip vertices
// q, q + 1, q + 2, the first two swapped where q is odd), each with the
// polygon whose normal its last vertex carries.
std::vector<std::pair<Polygon, uint32_t>> StripTriangles(const tagGLVIEW_LIST_GEOMETRY& g) {
  std::vector<std::pair<Polygon, uint32_t>> out;
  for (int s = 0; s < g.StripCount(); ++s) {
    const uint32_t from = g.stripStarts[static_cast<size_t>(s)], to = g.stripStarts[static_cast<size_t>(s) + 1];
    EXPECT_GE(to - from, 3u);
    for (uint32_t q = 0; from + q + 2 < to; ++q) {
      const auto v = [&](uint32_t i) { return static_cast<int>(g.stripVertices[from + i]); };
      Polygon t = q % 2 == 0 ? Polygon{v(q), v(q + 1), v(q + 2)} : Polygon{v(q + 1), v(q), v(q + 2)};
      out.emplace_back(t, g.stripPolygons[from + q + 2]);
    }
  }
  return out;
}

TEST(ListGeometry, StripsDrawEachTriangleFromItsOwnCornersInItsOwnOrder) {
  struct Case {
    const char* name;
    int vertices;
    std::vector<Polygon> polygons;
    int strips;  // expected, or -1
  };
  std::vector<Polygon> withQuads = Grid(6);
  withQuads.insert(withQuads.begin() + 7, Polygon{0, 6, 7, 1});
  withQuads.push_back({3, 9, 10, 4});
  withQuads.push_back({30, 31, 32, 33, 34});
  const Case cases[] = {
      // Each row: its first triangle alone, the rest one strip.
      {"a scan's grid", 100, Grid(10), 2 * 9},
      {"a scrambled grid", 100, Scrambled(Grid(10), 3), -1},
      {"a grid with quads and a pentagon", 36, withQuads, -1},
      {"a fan", 7, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {0, 6, 1}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGLViewVertexBufferCtrl ctrl;
    IGLViewVertexBuffer* b = MakeBuffer(ctrl, c.vertices, c.polygons);
    tagGLVIEW_LIST_GEOMETRY g;
    ASSERT_TRUE(GLViewMakeListGeometry(*b, GLVLG_FACES, 1, g));
    if (c.strips >= 0) {
      EXPECT_EQ(g.StripCount(), c.strips);
    }
    std::multiset<uint32_t> drawn;
    for (const auto& [triangle, polygon] : StripTriangles(g)) {
      ASSERT_LT(polygon, c.polygons.size());
      EXPECT_EQ(triangle, c.polygons[polygon]) << "triangle " << polygon;
      drawn.insert(polygon);
    }
    std::multiset<uint32_t> triangles;
    std::vector<uint32_t> quads;
    for (size_t k = 0; k < c.polygons.size(); ++k) {
      if (c.polygons[k].size() == 3) triangles.insert(static_cast<uint32_t>(k));
      if (c.polygons[k].size() == 4) quads.push_back(static_cast<uint32_t>(k));
    }
    EXPECT_EQ(drawn, triangles) << "every triangle once";
    EXPECT_EQ(std::vector<uint32_t>(g.quads.begin(), g.quads.end()), quads);
    // Strips in the order of their first triangles.
    for (int s = 1; s < g.StripCount(); ++s)
      EXPECT_LT(g.stripPolygons[g.stripStarts[static_cast<size_t>(s) - 1]], g.stripPolygons[g.stripStarts[static_cast<size_t>(s)]]);
    // Normals of the polygons, as the polygons give them.
    for (size_t k = 0; k < c.polygons.size(); ++k) {
      TVECTOR n;
      const bool has = c.polygons[k].size() <= 4 && b->GetIndexArray()->GetAt(static_cast<int>(k))->ComputeNormal(n);
      EXPECT_EQ(g.hasNormal[k] != 0, has);
      if (has) {
        EXPECT_TRUE(g.normals[k] == n);
      }
    }
  }
}

TEST(ListGeometry, TheSameWhateverTheNumberOfThreads) {
  // More polygons than one run of strips, and a scrambled part.
  std::vector<Polygon> polygons = Grid(190);
  const std::vector<Polygon> scrambled = Scrambled(Grid(60), 11);
  for (Polygon p : scrambled) {
    for (int& v : p) v += 190 * 190;
    polygons.push_back(p);
  }
  CGLViewVertexBufferCtrl ctrl;
  IGLViewVertexBuffer* b = MakeBuffer(ctrl, 190 * 190 + 60 * 60, polygons);
  tagGLVIEW_LIST_GEOMETRY one;
  ASSERT_TRUE(GLViewMakeListGeometry(*b, GLVLG_EDGES | GLVLG_FACES, 1, one));
  for (int threads : {2, 5, 16}) {
    tagGLVIEW_LIST_GEOMETRY many;
    ASSERT_TRUE(GLViewMakeListGeometry(*b, GLVLG_EDGES | GLVLG_FACES, threads, many));
    EXPECT_TRUE(many.edges == one.edges) << threads << " threads";
    EXPECT_TRUE(many.stripVertices == one.stripVertices) << threads << " threads";
    EXPECT_TRUE(many.stripStarts == one.stripStarts) << threads << " threads";
    EXPECT_TRUE(many.stripPolygons == one.stripPolygons) << threads << " threads";
  }
}

TEST(ListGeometry, PartsComeSidesFirstInAnyOrderOfAskingAndMakeTheWhole) {
  // More vertices than one slice and more polygons than one run.
  CGLViewVertexBufferCtrl ctrl;
  IGLViewVertexBuffer* b = MakeBuffer(ctrl, 190 * 190, Grid(190));
  tagGLVIEW_LIST_GEOMETRY whole;
  ASSERT_TRUE(GLViewMakeListGeometry(*b, GLVLG_EDGES | GLVLG_FACES, 1, whole));
  for (int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    tagGLVIEW_LIST_GEOMETRY g;
    CGLViewListParts parts;
    ASSERT_TRUE(GLViewStartListGeometry(*b, GLVLG_EDGES | GLVLG_FACES, threads, g, parts));
    ASSERT_GT(parts.Count(), 2);
    // Asked for from the last on: the caller makes what no helper took.
    std::vector<const tagGLVIEW_LIST_PART*> made(static_cast<size_t>(parts.Count()));
    for (int i = parts.Count() - 1; i >= 0; --i) {
      made[static_cast<size_t>(i)] = parts.Wait(i);
      ASSERT_NE(made[static_cast<size_t>(i)], nullptr);
    }
    std::vector<uint32_t> edges, strips;
    std::vector<TVECTOR> normals;
    std::vector<uint8_t> hasNormal;
    bool faces = false;
    for (int i = 0; i < parts.Count(); ++i) {
      const tagGLVIEW_LIST_PART& part = *made[static_cast<size_t>(i)];
      EXPECT_FALSE(faces && parts.Kind(i) == GLVLG_EDGES) << "a part of sides after the faces";
      faces = parts.Kind(i) == GLVLG_FACES;
      EXPECT_EQ(part.kind, parts.Kind(i));
      edges.insert(edges.end(), part.edges.begin(), part.edges.end());
      strips.insert(strips.end(), part.vertices.begin(), part.vertices.end());
      if (!faces) continue;
      // Each run's normals from its first polygon on, the runs one after
      // the other; each strip vertex's polygon is of its own run.
      EXPECT_EQ(part.first, normals.size()) << "part " << i;
      ASSERT_EQ(part.hasNormal.size(), part.normals.size());
      for (uint32_t k : part.polygons) EXPECT_TRUE(k >= part.first && k - part.first < part.normals.size()) << k;
      normals.insert(normals.end(), part.normals.begin(), part.normals.end());
      hasNormal.insert(hasNormal.end(), part.hasNormal.begin(), part.hasNormal.end());
    }
    EXPECT_TRUE(std::equal(edges.begin(), edges.end(), whole.edges.begin(), whole.edges.end()));
    EXPECT_TRUE(std::equal(strips.begin(), strips.end(), whole.stripVertices.begin(), whole.stripVertices.end()));
    ASSERT_EQ(normals.size(), whole.normals.size());
    for (size_t k = 0; k < normals.size(); ++k) {
      EXPECT_EQ(hasNormal[k], whole.hasNormal[k]) << "polygon " << k;
      if (whole.hasNormal[k] != 0) {
        EXPECT_TRUE(normals[k] == whole.normals[k]) << "polygon " << k;
      }
    }
  }
  // Parts never asked for end with their owner.
  tagGLVIEW_LIST_GEOMETRY g;
  CGLViewListParts parts;
  ASSERT_TRUE(GLViewStartListGeometry(*b, GLVLG_EDGES | GLVLG_FACES, 4, g, parts));
}

#ifndef ZV_SANITIZE_BUILD
TEST(ListGeometry, ItsLargeArraysAreCountedWithTheScratchAndGivenBack) {
  // 300 x 300 points: the corner table alone is over 2 MiB.
  CGLViewVertexBufferCtrl ctrl;
  IGLViewVertexBuffer* b = MakeBuffer(ctrl, 300 * 300, Grid(300));
  const int64_t before = MappedScratchBytes().load();
  {
    tagGLVIEW_LIST_GEOMETRY g;
    CGLViewListParts parts;
    ASSERT_TRUE(GLViewStartListGeometry(*b, GLVLG_EDGES | GLVLG_FACES, 2, g, parts));
    EXPECT_GE(MappedScratchBytes().load() - before, int64_t{2} << 20);
  }
  EXPECT_EQ(MappedScratchBytes().load(), before);
}
#endif

#ifndef ZV_SANITIZE_BUILD
// While the sides of a large buffer are recorded part by part, what the
// work holds is no copy of the buffer: its scratch is the polygons of each
// vertex, given back once every part is made (before the last parts are
// recorded), and a part let go once used gives its memory back.
TEST(ListGeometry, WhatTheSidesHoldWhileRecordedGoesAsItIsUsed) {
  // 1000 x 400 points in quadrilaterals: about a hundred parts.
  constexpr int kColumns = 1000, kRows = 400;
  std::vector<Polygon> quads;
  for (int i = 0; i + 1 < kRows; ++i)
    for (int j = 0; j + 1 < kColumns; ++j) {
      const int a = i * kColumns + j, b = a + kColumns;
      quads.push_back({a, b, b + 1, a + 1});
    }
  CGLViewVertexBufferCtrl ctrl;
  IGLViewVertexBuffer* b = MakeBuffer(ctrl, kColumns * kRows, quads);
  const int64_t scratchBefore = MappedScratchBytes().load();
  const size_t heapBefore = mallinfo2().uordblks;
  tagGLVIEW_LIST_GEOMETRY g;
  CGLViewListParts parts;
  ASSERT_TRUE(GLViewStartListGeometry(*b, GLVLG_EDGES, 2, g, parts));
  // Three of a quadrilateral's corners begin a side: 12 bytes a polygon.
  EXPECT_LE(MappedScratchBytes().load() - scratchBefore, static_cast<int64_t>(16 * quads.size()));
  ASSERT_GT(parts.Count(), 50);
  size_t made = 0;
  for (int i = 0; i < parts.Count(); ++i) {
    const tagGLVIEW_LIST_PART* part = parts.Wait(i);
    ASSERT_NE(part, nullptr);
    made += part->edges.capacity() * sizeof(uint32_t);
    parts.Release(i);
  }
  EXPECT_EQ(MappedScratchBytes().load(), scratchBefore);
  const size_t heap = mallinfo2().uordblks;
  EXPECT_LE(heap > heapBefore ? heap - heapBefore : 0, made / 4) << "of " << made << " bytes of sides";
}
#endif

TEST(ListGeometry, AStopEndsTheWorkWithNothingMade) {
  CGLViewVertexBufferCtrl ctrl;
  IGLViewVertexBuffer* b = MakeBuffer(ctrl, 100 * 100, Grid(100));
  tagGLVIEW_LIST_GEOMETRY g;
  int asked = 0;
  EXPECT_FALSE(GLViewMakeListGeometry(*b, GLVLG_EDGES | GLVLG_FACES, 1, g, [&] { return ++asked == 3; }));
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(g.edges.empty() && g.stripVertices.empty() && g.positions.empty());
}

}  // namespace
