// The 3D object's drivers of the mesh algorithms: ridges before and after,
// the percentage, progress and cancel.

#include <gtest/gtest.h>

#include <memory>

#include "base/Preference.h"
#include "mesh/3DObject.h"
#include "mesh/MeshCheck.h"
#include "mesh/tests/TestMesh.h"
#include "mesh/tests/ScriptedProgress.h"

namespace {

std::vector<std::string> Check(const C3DObject& o, bool ridgesComplete = false) {
  MeshCheckOptions options;
  options.ridgesComplete = ridgesComplete;
  return CheckObject(o, options);
}

// Cancels at the n-th check of every progress made while it lives.
class ScopedCancel {
 public:
  explicit ScopedCancel(int cancelAt) {
    m_old = SetProgressSinkFactory([cancelAt] { return std::make_unique<CScriptedCancelSink>(cancelAt); });
  }
  ~ScopedCancel() { SetProgressSinkFactory(m_old); }

 private:
  ProgressSinkFactory m_old;
};

int CountQuads(const C3DObject& o) {
  int n = 0;
  for (CFacet* f : *o.m_pFacets) n += f->count == 4 ? 1 : 0;
  return n;
}

}  // namespace

// With ridges built, splitting keeps them complete and true; without, none
// are made.
TEST(ObjectAlgorithms, SplitQuadsKeepsExistingRidges) {
  ObjectPtr o = MakeObject(MakeNoisyHeightField(8));
  EXPECT_EQ(o->SplitQuads(FALSE), 64);
  EXPECT_TRUE(o->m_pRidges->IsEmpty());
  ObjectPtr r = MakeObject(MakeNoisyHeightField(8));
  r->BuildRidges();
  EXPECT_EQ(r->SplitQuads(FALSE), 64);
  EXPECT_TRUE(Check(*r, true).empty()) << testing::PrintToString(Check(*r, true));
  EXPECT_EQ(CountQuads(*r), 0);
}

// Ridges built before a facet was added are stale; propagation builds them
// again and so reaches the new facet too.
TEST(ObjectAlgorithms, PropagateOrientationRebuildsStaleRidges) {
  GenMesh g = MakeUVSphere(8, 8).Triangulated();
  const std::vector<uint32_t> last(g.corners.end() - 4, g.corners.end());
  g.corners.resize(g.corners.size() - 4);  // the last facet comes later
  ObjectPtr o = MakeObject(g);
  o->BuildRidges();
  // The missing facet, added the wrong way round, without ridges.
  CVertexPtrArray& v = *o->m_pVertices;
  CFacet* late = o->m_pFacets->AddFacet(v[int(last[2])], v[int(last[1])], v[int(last[0])], nullptr);
  CFacet* seed = (*o->m_pFacets)[0];
  seed->Reverse();
  o->PropagateOrientation(seed);
  EXPECT_TRUE(Check(*o, true).empty()) << testing::PrintToString(Check(*o, true));
  // Everything, the late facet included, now faces inwards like the seed.
  for (CFacet* f : *o->m_pFacets) {
    const TVECTOR centre = f->v[0]->GetPosition() + f->v[1]->GetPosition() + f->v[2]->GetPosition();
    EXPECT_LT(f->GetNormal(TRUE).Dot(centre), 0);
  }
  EXPECT_EQ(late->count, 3);
}

// The percentage counts the facets as they were, quads as one: a quad
// mesh comes out at the percentage of its own count, all in triangles.
// 0 % changes nothing; 100 % splits the quads and reduces back to the
// count before the split. Ridges are gone afterwards.
TEST(ObjectAlgorithms, ReducePolygonsPercentages) {
  const struct {
    int percent;
    int facets;  // after, for the 16 x 16 quad grid (256 quads)
    int quads;
  } cases[] = {{0, 256, 256}, {100, 256, 0}, {50, 128, 0}, {20, 51, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    ObjectPtr o = MakeObject(MakeNoisyHeightField(16));
    tagREDUCTION_COUNT count{-1, -1};
    EXPECT_TRUE(o->ReducePolygons(c.percent, &count));
    EXPECT_LE(o->m_pFacets->GetSize(), c.facets);
    EXPECT_GE(o->m_pFacets->GetSize(), c.facets - 1);
    EXPECT_EQ(count.target, c.facets);
    EXPECT_EQ(count.reached, o->m_pFacets->GetSize());
    EXPECT_EQ(CountQuads(*o), c.quads);
    EXPECT_TRUE(o->m_pRidges->IsEmpty());
    EXPECT_TRUE(Check(*o).empty()) << testing::PrintToString(Check(*o));
  }
}

// After Smoothing, a closed mesh of quads: half of it is half of the
// facets the user counted before the reduction.
TEST(ObjectAlgorithms, ReductionOfASmoothedMeshReachesThePercentageOfItsFacets) {
  ObjectPtr o = MakeObject(MakeUVSphere(12, 16));
  ASSERT_TRUE(o->Smooth());
  const int before = o->m_pFacets->GetSize();
  ASSERT_GT(CountQuads(*o), before / 2);
  tagREDUCTION_COUNT count{-1, -1};
  EXPECT_TRUE(o->ReducePolygons(50, &count));
  EXPECT_EQ(count.target, before / 2);
  EXPECT_LE(o->m_pFacets->GetSize(), before / 2);
  EXPECT_GE(o->m_pFacets->GetSize(), before / 2 - 1);
  EXPECT_EQ(CountQuads(*o), 0);
  EXPECT_TRUE(Check(*o).empty()) << testing::PrintToString(Check(*o));
}

// Where no collapse keeps the surface sound the reduction stops short of
// its target and says how far it came: a closed octahedron keeps at least
// four vertices.
TEST(ObjectAlgorithms, ReductionStoppedShortTellsTheCountReached) {
  ObjectPtr o = MakeObject(MakeUVSphere(2, 4));
  tagREDUCTION_COUNT count{-1, -1};
  EXPECT_TRUE(o->ReducePolygons(25, &count));
  EXPECT_EQ(count.target, 2);
  EXPECT_EQ(count.reached, o->m_pFacets->GetSize());
  EXPECT_GE(count.reached, 4);
  EXPECT_TRUE(Check(*o).empty()) << testing::PrintToString(Check(*o));
}

TEST(ObjectAlgorithms, CancelledReductionAndSmoothingReturnFalse) {
  for (int cancelAt : {1, 50}) {
    SCOPED_TRACE(cancelAt);
    ScopedCancel cancel(cancelAt);
    ObjectPtr r = MakeObject(MakeNoisyHeightField(16));
    EXPECT_FALSE(r->ReducePolygons(20));
    EXPECT_TRUE(r->m_pRidges->IsEmpty());
    EXPECT_TRUE(Check(*r).empty()) << testing::PrintToString(Check(*r));
    ObjectPtr s = MakeObject(MakeUVSphere(8, 8));
    EXPECT_FALSE(s->Smooth());
    EXPECT_TRUE(s->m_pRidges->IsEmpty());
    EXPECT_TRUE(Check(*s).empty()) << testing::PrintToString(Check(*s));
  }
}

TEST(ObjectAlgorithms, SmoothAndPartingLine) {
  ObjectPtr o = MakeObject(MakeUVSphere(8, 8));
  const int corners = 3 * 16 + 4 * 48;
  EXPECT_TRUE(o->Smooth());
  EXPECT_EQ(o->m_pFacets->GetSize(), corners);
  EXPECT_TRUE(o->m_pRidges->IsEmpty());
  EXPECT_TRUE(Check(*o).empty()) << testing::PrintToString(Check(*o));

  ObjectPtr p = MakeObject(MakeUVSphere(8, 8));
  p->BuildRidges();
  EXPECT_TRUE(p->ExtractPartingLine());
  EXPECT_EQ(p->m_pFacets->GetSize(), 64 - 8);  // the south pole's fan
  EXPECT_EQ(p->m_pVertices->GetSize(), 2 + 7 * 8 - 1);
  EXPECT_TRUE(p->m_pRidges->IsEmpty());
  EXPECT_TRUE(Check(*p).empty()) << testing::PrintToString(Check(*p));
}
