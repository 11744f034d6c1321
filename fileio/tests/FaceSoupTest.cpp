// The face store of the STL and DXF readers: corner sharing, dropped
// corners, and the weld into the mesh on any number of threads.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "StlDxfFixtures.h"
#include "base/testsupport/ScopedThreads.h"
#include "base/testsupport/TestPreferences.h"
#include "fileio/FaceSoup.h"
#include "mesh/3DObject.h"
#include "mesh/tests/MeshHash.h"

namespace {

// --- Face soup ---------------------------------------------------------------------------

TEST(FaceSoup, SharingAndCornerDropping) {
  CFaceSoup soup;
  const int a = soup.AddVertex({0, 0, 0});
  const int b = soup.AddVertex({1, 0, 0});
  const int c = soup.AddVertex({0, 1, 0});
  // No previous face yet: every corner is new.
  EXPECT_EQ(soup.GetVertexCount(), 3);
  const int first[4] = {a, b, c, -1};
  ASSERT_TRUE(soup.AddFace(first));
  // Exactly on a corner of the previous face: shared (-0 is 0); a hair
  // beside it: a vertex of its own.
  EXPECT_EQ(soup.AddVertex({1, -0.0f, 0}), b);
  EXPECT_EQ(soup.AddVertex({1.0000001f, 0, 0}), 3);
  // Repeated corners are dropped, by index or by position, however often
  // they repeat: a, a, a, b -> a, b (no face); a, a', b, c -> a, b, c.
  const int aa = soup.AddPoint({0, 0, 0});
  const int thrice[4] = {a, a, a, b};
  EXPECT_FALSE(soup.AddFace(thrice));
  const int rep[4] = {a, aa, b, c};
  ASSERT_TRUE(soup.AddFace(rep));
  EXPECT_EQ(soup.GetFace(1), (std::array<int32_t, 4>{a, b, c, -1}));
  // An unset corner between set ones is left out.
  const int gap[4] = {a, -1, b, c};
  ASSERT_TRUE(soup.AddFace(gap));
  EXPECT_EQ(soup.GetFace(2), (std::array<int32_t, 4>{a, b, c, -1}));
  const int two[4] = {a, b, a, b};
  EXPECT_FALSE(soup.AddFace(two));
  EXPECT_EQ(soup.GetFaceCount(), 3u);
}

// The soup welds its points before making entities; the mesh must be the
// one that a vertex for every point followed by the coincident-vertex merge
// gives: the same vertices in the same order with the same store index,
// the same corners, and every vertex listing its facets in the same order.
// The soups mix shared, reused and repeated points, -0 and +0, NaN points
// (equal to nothing), quads and points no face uses.
TEST(FaceSoup, WeldGivesTheMergedMesh) {
  const tagPREFERENCE prefs = TestPreferences();
  auto describe = [](const C3DObject& o) {
    std::vector<std::string> out;
    const CVertexPtrArray& v = *o.m_pVertices;
    const CFacetPtrArray& f = *o.m_pFacets;
    auto at = [&](const void* p, auto& array) {
      return std::to_string(std::find(array.begin(), array.end(), p) - array.begin());
    };
    for (CVertex* x : v) {
      std::string line = "v " + std::to_string(x->index) + " " + std::to_string(x->x) + " " + std::to_string(x->y) +
                         " " + std::to_string(x->z) + " " + std::to_string(std::signbit(x->x)) + " facets";
      for (CFacet* g : x->facets) line += " " + at(g, f);
      out.push_back(line);
    }
    for (CFacet* g : f) {
      std::string line = "f";
      for (int k = 0; k < g->count; ++k) line += " " + at(g->v[k], v);
      out.push_back(line);
    }
    return out;
  };
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const BOOL keepUnused = round % 2 == 0 ? TRUE : FALSE;
    // A few distinct positions, so that points repeat often.
    std::vector<TVECTOR> spots;
    for (int i = 0; i < 12; ++i) spots.push_back({float(rng() % 3), float(rng() % 3), float(rng() % 2)});
    spots.push_back({-0.0f, 0, 0});
    spots.push_back({std::nanf(""), 1, 1});
    CFaceSoup soup;
    for (int face = 0; face < 30; ++face) {
      int corners[4] = {-1, -1, -1, -1};
      const int n = 3 + int(rng() % 2);
      for (int k = 0; k < n; ++k) {
        // A new point, one shared with the face before, or any stored one
        // (as an indexed format reuses its vertex list).
        const TVECTOR& p = spots[rng() % spots.size()];
        const int pick = int(rng() % 3);
        corners[k] = pick == 0 || soup.GetVertexCount() == 0 ? soup.AddPoint(p)
                     : pick == 1                               ? soup.AddVertex(p)
                                                               : int(rng() % unsigned(soup.GetVertexCount()));
      }
      soup.AddFace(corners);
    }
    soup.AddPoint(spots[0]);  // used by no face
    // The reference: every stored point a vertex, then the merge.
    C3DObject* reference = C3DObject::Create(prefs);
    {
      std::vector<CVertex*> made(size_t(soup.GetVertexCount()), nullptr);
      std::vector<bool> used(made.size(), keepUnused != FALSE);
      for (size_t i = 0; i < soup.GetFaceCount(); ++i)
        for (int32_t c : soup.GetFace(i))
          if (c >= 0) used[size_t(c)] = true;
      for (size_t i = 0; i < made.size(); ++i) {
        if (!used[i]) continue;
        made[i] = reference->m_pVertices->AddNewVertex(soup.GetPosition(int(i)));
        made[i]->index = int32_t(i);
      }
      for (size_t i = 0; i < soup.GetFaceCount(); ++i) {
        const auto& c = soup.GetFace(i);
        CFacet* g = CFacet::New();
        reference->m_pFacets->Add(g);
        g->SetVertices(made[size_t(c[0])], made[size_t(c[1])], made[size_t(c[2])], c[3] >= 0 ? made[size_t(c[3])] : nullptr);
      }
      reference->m_pVertices->MergeCoincidentVertices(*reference->m_pFacets, *reference->m_pRidges, nullptr, TRUE);
    }
    C3DObject* welded = C3DObject::Create(prefs);
    soup.MoveInto(*welded, keepUnused);
    EXPECT_EQ(describe(*welded), describe(*reference));
    C3DObject::Delete(welded);
    C3DObject::Delete(reference);
  }
}

// A soup large enough that the weld's sort shares its work among threads
// gives the same mesh, bit for bit, as on one thread (ZV_THREADS=1).
TEST(FaceSoup, LargeWeldIsTheSameOnOneThreadAndOnMany) {
  const tagPREFERENCE prefs = TestPreferences();
  auto weld = [&](const char* threads) {
    std::mt19937 rng(23);
    CFaceSoup soup;
    auto spot = [&] {
      return TVECTOR(float(int(rng() % 400)) * 0.5f - 100, float(int(rng() % 300)) * 0.25f, float(rng() % 3));
    };
    for (int face = 0; face < 80000; ++face) {
      int corners[4] = {-1, -1, -1, -1};
      for (int k = 0; k < 3; ++k) corners[k] = rng() % 4 == 0 ? soup.AddPoint(spot()) : soup.AddVertex(spot());
      soup.AddFace(corners);
    }
    C3DObject* object = C3DObject::Create(prefs);
    {
      const CScopedThreads use(threads);
      soup.MoveInto(*object, TRUE);
    }
    EXPECT_GT(object->m_pVertices->GetSize(), 1 << 16);  // enough for the threads to take part
    const uint64_t hash = HashMesh(*object->m_pVertices, *object->m_pFacets, object->m_pRidges);
    C3DObject::Delete(object);
    return hash;
  };
  EXPECT_EQ(weld("1"), weld("4"));
}

TEST(FaceSoup, NameFromPath) {
  EXPECT_EQ(CImport::ObjectNameFromPath("/a/b.c/part.v2.stl"), "part.v2");
  EXPECT_EQ(CImport::ObjectNameFromPath("/a/b.c/part"), "part");
  EXPECT_EQ(CImport::ObjectNameFromPath(""), "");
}

}  // namespace
