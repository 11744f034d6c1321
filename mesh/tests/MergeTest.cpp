// The coincident-vertex merge.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "MeshFixtures.h"
#include "base/Parallel.h"
#include "base/Progress.h"
#include "mesh/ExactOrder.h"
#include "base/testsupport/ScopedThreads.h"

namespace {

void Merge(TestMesh& m, BOOL deleteMerged = TRUE, CProgress* progress = nullptr) {
  m.vertices.MergeCoincidentVertices(m.facets, m.ridges, progress, deleteMerged);
}

TEST(Merge, TwoTrianglesSharingASideBecomeFourVertices) {
  TestMesh m;
  CFacet* f = m.F(m.V(0, 0, 0), m.V(1, 0, 0), m.V(1, 1, 0));
  CFacet* g = m.F(m.V(0, 0, 0), m.V(1, 1, 0), m.V(0, 1, 0));
  Merge(m);
  ASSERT_EQ(m.vertices.GetSize(), 4);
  EXPECT_EQ(f->GetVertex(0), g->GetVertex(0));
  EXPECT_EQ(f->GetVertex(2), g->GetVertex(1));
  EXPECT_EQ(f->GetVertex(0)->GetFacetCount(), 2);
  EXPECT_EQ(m.Check(false, {.noRepeatedCorners = true}), std::vector<std::string>{});
  EXPECT_EQ(CountBoundarySides(m.facets), 4u);
}

TEST(Merge, OnlyExactlyEqualPointsMerge) {
  const float z = 1.0f;
  const float next = std::nextafter(z, 2.0f);
  TestMesh m;
  m.V(0, 0, z);
  m.V(0, 0, next);
  m.V(0, -0.0f, z);  // -0 equals +0
  const float nan = std::numeric_limits<float>::quiet_NaN();
  m.V(nan, 0, 0);
  m.V(nan, 0, 0);
  Merge(m);
  EXPECT_EQ(m.vertices.GetSize(), 4);  // the two z = 1 points became one; NaNs stay apart
}

TEST(Merge, EqualPointsMergeEvenWhenNearKeysLieBetweenThem) {
  // x values within the tolerance band of each other: a tolerance sort may
  // put 1.00001 between the two exact 1.0 points.
  TestMesh m;
  for (float x : {1.0f, 1.00001f, 1.000005f, 1.0f, 1.00001f, 0.99999f, 1.0f}) m.V(x, 2, 3);
  Merge(m);
  ASSERT_EQ(m.vertices.GetSize(), 4);
  for (int i = 1; i < m.vertices.GetSize(); ++i) EXPECT_LT(m.vertices[i - 1]->x, m.vertices[i]->x);
}

TEST(Merge, WithoutDuplicatesEveryVertexStaysOrderedByXYZ) {
  TestMesh m;
  const float pts[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {1, -1, 5}, {1, -1, 2}};
  for (auto& p : pts) m.V(p[0], p[1], p[2]);
  Merge(m);
  ASSERT_EQ(m.vertices.GetSize(), 6);
  const float expect[][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, -1, 2}, {1, -1, 5}, {1, 0, 0}};
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(m.vertices[i]->GetPosition().IsIdentical({expect[i][0], expect[i][1], expect[i][2]})) << i;
}

// Without ridges step 1 finds no shared side: a quad loses the repeated
// corner, a triangle goes, and no facet keeps a vertex twice.
TEST(Merge, WithoutRidgesAQuadWithTwoEqualCornersBecomesATriangleAndSuchATriangleGoes) {
  TestMesh m;
  CFacet* quad = m.F(m.V(0, 0, 0), m.V(1, 0, 0), m.V(1, 0, 0), m.V(0, 1, 0));
  m.facets.AddFacet(m.V(5, 0, 0), m.V(6, 0, 0), m.V(6, 0, 0), nullptr, nullptr, nullptr, nullptr, TRUE);
  m.F(m.V(6, 0, 0), m.V(7, 0, 0), m.V(6, 1, 0));  // shares the point, stays
  const size_t live = CFacet::Pool().GetLiveCount();
  Merge(m);
  EXPECT_EQ(quad->GetCount(), 3);
  ASSERT_EQ(m.facets.GetSize(), 2);
  EXPECT_EQ(m.facets[0], quad);
  EXPECT_EQ(CFacet::Pool().GetLiveCount(), live - 1);
  EXPECT_EQ(m.vertices.GetSize(), 7);
  EXPECT_EQ(m.Check(false, {.noRepeatedCorners = true}), std::vector<std::string>{});
}

TEST(Merge, WithRidgesTheFacetsOnTheCollapsedRidgeAreDeleted) {
  TestMesh m;
  CVertex* a = m.V(0, 0, 0);
  CVertex* b = m.V(1, 0, 0);
  CVertex* b2 = m.V(1, 0, 0);
  CVertex* c = m.V(0, 1, 0);
  CVertex* d = m.V(1, 1, 0);
  m.F(a, b, c, nullptr, true);
  // Lies on the ridge b-b2, which collapses.
  m.facets.AddFacet(b, b2, d, nullptr, nullptr, nullptr, &m.ridges, TRUE);
  m.F(b2, d, c, nullptr, true);
  size_t live = CFacet::Pool().GetLiveCount();
  Merge(m);
  EXPECT_EQ(m.facets.GetSize(), 2);
  EXPECT_EQ(CFacet::Pool().GetLiveCount(), live - 1);
  EXPECT_EQ(m.vertices.GetSize(), 4);
  EXPECT_EQ(m.Check(true, {.ridgesComplete = true, .noRepeatedCorners = true}), std::vector<std::string>{});
}

TEST(Merge, MergedVerticesStayAllocatedUnlessAskedToDelete) {
  for (BOOL deleteMerged : {FALSE, TRUE}) {
    TestMesh m;
    CVertex* a = m.V(0, 0, 0);
    CVertex* b = m.V(0, 0, 0);
    size_t live = CVertex::Pool().GetLiveCount();
    Merge(m, deleteMerged);
    ASSERT_EQ(m.vertices.GetSize(), 1);
    CVertex* gone = m.vertices[0] == a ? b : a;
    EXPECT_EQ(CVertex::Pool().GetLiveCount(), deleteMerged ? live - 1 : live);
    if (!deleteMerged) {
      EXPECT_NE(gone->flags & VF_REMOVED, 0u);
      EXPECT_EQ(m.vertices[0]->flags & VF_REMOVED, 0u);
      CVertex::Delete(gone);
    }
  }
}

TEST(Merge, ClosedSphereSoupBecomesAClosedMesh) {
  for (bool withRidges : {false, true}) {
    TestMesh m;
    const int rings = 24, segments = 32;
    MakeSphereSoup(m, rings, segments);
    if (withRidges) {
      // Each soup triangle with its own three ridges: the merge must fold
      // the duplicates together.
      for (CFacet* f : m.facets) {
        for (int k = 0; k < 3; ++k) {
          CRidge* r = CRidge::Create(f->v[k], f->v[(k + 1) % 3]);
          m.ridges.Add(r);
          r->AddFacet(f);
          f->AddRidge(r);
        }
      }
    }
    const int facets = m.facets.GetSize();
    Merge(m);
    EXPECT_EQ(m.vertices.GetSize(), 2 + (rings - 1) * segments);
    EXPECT_EQ(m.facets.GetSize(), facets);
    EXPECT_EQ(CountBoundarySides(m.facets), 0u);
    EXPECT_EQ(CountNonManifoldSides(m.facets), 0u);
    MeshCheckOptions o{.ridgesComplete = withRidges, .noRepeatedCorners = true};
    EXPECT_EQ(m.Check(withRidges, o), std::vector<std::string>{});
    if (withRidges) {
      EXPECT_EQ(m.ridges.GetSize(), m.facets.GetSize() * 3 / 2);
    }
  }
}

class CancellingSink : public CNullProgressSink {
 public:
  bool CheckCancel() override { return true; }
};

TEST(Merge, ACancelledMergeKeepsEveryVertexInTheArray) {
  CancellingSink sink;
  CProgress progress(&sink);
  progress.Begin("", 0, 100, 1, 100, TRUE);
  TestMesh m;
  for (int i = 0; i < 300; ++i) m.V(static_cast<float>(i % 150), 0, 0);
  Merge(m, TRUE, &progress);
  progress.End();
  EXPECT_EQ(m.vertices.GetSize(), 300);
  EXPECT_TRUE(m.Check(false).empty());
}

// A pointer listed twice, the kept vertex or one merged away, is collapsed
// once: never into itself, and never twice (which would list its facets
// twice at the kept vertex and destroy it twice).
TEST(Merge, APointerListedTwiceIsCollapsedOnce) {
  for (int twice : {0, 1}) {
    TestMesh m;
    CVertex* a = m.V(1, 1, 1);
    CVertex* b = m.V(1, 1, 1);
    m.V(1, 1, 1);
    CFacet* f = m.F(b, m.V(2, 1, 1), m.V(2, 2, 1));
    m.vertices.Add(twice == 0 ? a : b);
    Merge(m);
    ASSERT_EQ(m.vertices.GetSize(), 3) << twice;
    EXPECT_EQ(m.vertices[0], a) << twice;
    EXPECT_EQ(f->GetVertex(0), a) << twice;
    EXPECT_EQ(a->GetFacetCount(), 1) << twice;
    EXPECT_TRUE(m.Check(false).empty()) << twice;
  }
}

}  // namespace

// The exact order is one stable order of the keys, whether one thread sorts
// or several share the runs of the first digit: checked against a plain
// stable sort on arrays that take every path (comparison sort, radix,
// runs sorted by comparison and by radix, a first digit every key shares),
// with -0, NaN keys and many equal points.
TEST(ExactOrder, SortIsTheStableOrderOnOneThreadAndOnMany) {
  std::mt19937 rng(5);
  auto point = [&](int kind) {
    auto pick = [&](int spread) { return float(int(rng() % unsigned(spread)) - spread / 2) * 0.25f; };
    switch (kind) {
      case 0:  // spread widely, many repeats
        return TVECTOR(pick(4000), pick(64), pick(8));
      case 1:  // most x within a few hundred steps of 3: long runs of the first digit
        if (rng() % 10 == 0) return TVECTOR(pick(4000), pick(8), 0);
        return TVECTOR(3.0f + float(rng() % 300) * 0x1p-20f, pick(50), pick(30));
      default:  // a few long runs, -0 and NaN
        if (rng() % 50 == 0) return TVECTOR(std::nanf(""), pick(4), 0);
        return TVECTOR(rng() % 2 ? -0.0f : 0.0f, pick(3000), pick(3));
    }
  };
  for (size_t n : {size_t{1500}, size_t{30000}, size_t{200000}}) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(testing::Message() << n << " points of kind " << kind);
      std::vector<tagEXACT_POINT> input(n);
      for (size_t i = 0; i < n; ++i) input[i] = ExactPoint(point(kind), uint32_t(i));
      std::vector<tagEXACT_POINT> expected = input;
      std::stable_sort(expected.begin(), expected.end(), [](const tagEXACT_POINT& a, const tagEXACT_POINT& b) {
        return std::lexicographical_compare(a.key, a.key + 3, b.key, b.key + 3);
      });
      for (const char* threads : {"1", "4", "16"}) {
        SCOPED_TRACE(threads);
        std::vector<tagEXACT_POINT> sorted = input;
        {
          const CScopedThreads use(threads);
          SortExact(sorted);
        }
        ASSERT_EQ(sorted.size(), n);
        for (size_t i = 0; i < n; ++i) {
          ASSERT_EQ(sorted[i].pos, expected[i].pos) << i;
        }
      }
    }
  }
}

// exit() on the main thread while a helper sorts without a cancel, sort
// after sort: a sort that the program's end cuts short never comes back
// as though the items were sorted (it throws, which ends the helper's
// task). A handler that runs after the pool's own looks at what came back.
namespace {
std::atomic<bool> g_sorting{false}, g_unsortedBack{false};
}  // namespace

TEST(ExactOrderDeathTest, ASortCutShortAtExitNeverComesBackUnsorted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::alarm(5);
        std::atexit([] { std::_Exit(g_unsortedBack.load() ? 2 : 0); });
        const CScopedThreads use("4");
        std::mt19937 rng(3);
        std::vector<tagEXACT_POINT> input(200000);
        for (size_t i = 0; i < input.size(); ++i)
          input[i] = ExactPoint(TVECTOR(float(rng() % 4000), float(rng() % 64), float(rng() % 8)), uint32_t(i));
        const auto inOrder = [](const tagEXACT_POINT& a, const tagEXACT_POINT& b) {
          return std::lexicographical_compare(a.key, a.key + 3, b.key, b.key + 3);
        };
        const std::thread::id caller = std::this_thread::get_id();
        ParallelFor(2, 2, [&](int) {
          if (std::this_thread::get_id() == caller) {
            for (int waited = 0; !g_sorting.load() && waited < 10000; ++waited)
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::exit(0);
          }
          for (int k = 0; k < 1000 && !g_unsortedBack.load(); ++k) {
            std::vector<tagEXACT_POINT> items = input;
            g_sorting = true;
            SortExact(items);
            if (!std::is_sorted(items.begin(), items.end(), inOrder)) g_unsortedBack = true;
          }
        });
        std::_Exit(3);
      },
      testing::ExitedWithCode(0), "");
}
