// Vertices and facets: adjacency, corner rules, sorting and disk records.

#include <gtest/gtest.h>
#include <memory>
#include <malloc.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "MeshFixtures.h"
#include "platform/Messages.h"

namespace {

std::vector<float> Xs(const CVertexPtrArray& a) {
  std::vector<float> x;
  for (const CVertex* v : a) x.push_back(v->x);
  return x;
}

// --- Adjacency lists ------------------------------------------------------------

// Random adds and removals against a plain vector, through the lengths where
// a list moves from inline to heap to indexed storage and back down: the
// entries and their order must always match. Run for the inline sizes the
// entities use, whose growth reaches the indexed storage at different
// capacities.
template <unsigned N>
void CheckAgainstAPlainList() {
  struct Item {};
  std::vector<Item> items(300);
  TEntityList<Item, N> list;
  std::vector<Item*> model;
  std::mt19937 rng(5);
  size_t largest = 0, smallestAfterLargest = 1000;
  auto pick = [&] { return &items[rng() % items.size()]; };
  for (int step = 0; step < 60000; ++step) {
    // Phases that grow and shrink the list, so every size is crossed.
    const bool growing = (step / 3000) % 2 == 0;
    const unsigned op = rng() % 10;
    if (op < (growing ? 6u : 3u)) {
      Item* p = pick();
      const bool fresh = std::find(model.begin(), model.end(), p) == model.end();
      ASSERT_EQ(list.AddUnique(p), fresh) << step;
      if (fresh) model.push_back(p);
    } else if (op < 9) {
      // Mostly entries that are listed, sometimes any.
      Item* p = !model.empty() && rng() % 4 != 0 ? model[rng() % model.size()] : pick();
      auto it = std::find(model.begin(), model.end(), p);
      ASSERT_EQ(list.Remove(p), it != model.end()) << step;
      if (it != model.end()) model.erase(it);
    } else if (!model.empty()) {
      // By position: the front, the back or anywhere between.
      const size_t at = rng() % 3 == 0 ? 0 : rng() % 2 == 0 ? model.size() - 1 : rng() % model.size();
      list.RemoveAt(static_cast<int>(at));
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ASSERT_EQ(list.GetSize(), static_cast<int>(model.size())) << step;
    largest = std::max(largest, model.size());
    if (largest > 100) smallestAfterLargest = std::min(smallestAfterLargest, model.size());
    if (step % 7 == 0) {
      ASSERT_EQ(std::vector<Item*>(list.begin(), list.end()), model) << step;
      Item* p = pick();
      const auto it = std::find(model.begin(), model.end(), p);
      ASSERT_EQ(list.Find(p), it == model.end() ? -1 : static_cast<int>(it - model.begin())) << step;
      ASSERT_EQ(list.Contains(p), it != model.end()) << step;
    }
  }
  EXPECT_GT(largest, 100u);
  EXPECT_LT(smallestAfterLargest, 2u);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
}

TEST(EntityList, MatchesAPlainListThroughEveryStorage) {
  CheckAgainstAPlainList<1>();
  CheckAgainstAPlainList<2>();
  CheckAgainstAPlainList<4>();
  CheckAgainstAPlainList<6>();
}

// Lists that have just taken the indexed storage, filled with entries that
// lie anywhere in memory: every entry is found and no absent one is.
TEST(EntityList, FreshlyIndexedListsFindWhatTheyHold) {
  struct Item {};
  std::vector<Item> items(1000);
  std::mt19937 rng(11);
  for (int trial = 0; trial < 400; ++trial) {
    TEntityList<Item, 6> list;
    std::vector<bool> in(items.size(), false);
    for (int added = 0, want = 17 + trial % 16; added < want;) {
      const size_t i = rng() % items.size();
      if (in[i]) continue;
      ASSERT_TRUE(list.AddUnique(&items[i]));
      in[i] = true;
      ++added;
    }
    for (size_t i = 0; i < items.size(); ++i) ASSERT_EQ(list.Contains(&items[i]), in[i]) << trial << " " << i;
  }
}

// A fan of facets around one apex: the apex's list holds them all in the
// order they were made, and loses any of them keeping the others' order.
TEST(EntityList, ApexOfALargeFanKeepsItsOrder) {
  TestMesh m;
  CVertex* apex = m.V(0, 0, 0);
  std::vector<CFacet*> fan;
  CVertex* prev = m.V(1, 0, 0);
  for (int i = 1; i <= 2000; ++i) {
    const float a = static_cast<float>(i) * 0.003f;
    CVertex* next = m.V(std::cos(a), std::sin(a), 0);
    fan.push_back(m.F(apex, prev, next));
    prev = next;
  }
  ASSERT_EQ(apex->GetFacetCount(), 2000);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(apex->GetFacet(i), fan[static_cast<size_t>(i)]);
  // Every third facet leaves, then one comes back at the end.
  std::vector<CFacet*> kept;
  for (size_t i = 0; i < fan.size(); ++i) {
    if (i % 3 == 1) {
      apex->RemoveFacet(fan[i]);
    } else {
      kept.push_back(fan[i]);
    }
  }
  apex->AddFacet(fan[1]);
  apex->AddFacet(fan[0]);  // already listed: stays where it is
  kept.push_back(fan[1]);
  EXPECT_EQ(std::vector<CFacet*>(apex->facets.begin(), apex->facets.end()), kept);
}

// Lists that grew past their inline slots (past the indexed size too) and
// shrank back give their heap storage back on ShrinkToFit, keeping their
// entries in order; longer lists keep theirs. The heap's own count of the
// bytes in use says so.
TEST(EntityList, ShrinkToFitGivesBackTheHeapStorageOfAListThatFitsInlineAgain) {
  struct Item {};
  std::vector<Item> items(40);
  constexpr int kLists = 4000;
  // Grown to a plain heap array, and past the indexed size with holes.
  for (const int grownTo : {10, 30}) {
    SCOPED_TRACE(grownTo);
    std::vector<std::unique_ptr<TEntityList<Item, 6>>> lists;
    std::vector<std::vector<Item*>> models;
    for (int i = 0; i < kLists; ++i) {
      auto list = std::make_unique<TEntityList<Item, 6>>();
      std::vector<Item*> model;
      for (int k = 0; k < grownTo; ++k) {
        list->AppendNew(&items[static_cast<size_t>(k)]);
        model.push_back(&items[static_cast<size_t>(k)]);
      }
      if (grownTo > 16) {
        for (int k = 0; k < grownTo; k += 2) list->Remove(&items[static_cast<size_t>(k)]);
        std::erase_if(model, [&](Item* p) { return (p - items.data()) % 2 == 0; });
      }
      while (list->GetSize() > (i % 2 == 0 ? 6 : 7)) {
        list->RemoveAt(0);
        model.erase(model.begin());
      }
      lists.push_back(std::move(list));
      models.push_back(std::move(model));
    }
    const size_t before = mallinfo2().uordblks;
    for (auto& list : lists) list->ShrinkToFit();
    const size_t after = mallinfo2().uordblks;
    // Half the lists (six entries) went inline: at least a pointer per
    // entry each, heap headers aside.
    EXPECT_GE(before - std::min(before, after), size_t{kLists / 2 * 6 * sizeof(Item*)});
    for (int i = 0; i < kLists; ++i)
      ASSERT_EQ(std::vector<Item*>(lists[static_cast<size_t>(i)]->begin(), lists[static_cast<size_t>(i)]->end()),
                models[static_cast<size_t>(i)])
          << i;
    // A list moved back inline grows again as before.
    lists[0]->AppendNew(&items[39]);
    lists[0]->AppendNew(&items[38]);
    EXPECT_EQ(lists[0]->GetSize(), 8);
    EXPECT_EQ((*lists[0])[7], &items[38]);
    EXPECT_TRUE(lists[0]->Contains(&items[39]));
  }
}

// A list that has left its inline slots holds at most two spare slots on
// the heap, whatever length it reached by appending (millions of vertices
// of valence 7 to 12 hold such lists at once). The heap's own count of the
// bytes in use says so; its chunks carry a word of header and come in
// steps of 16 bytes.
template <unsigned N>
void CheckHeapSlack() {
  struct Item {};
  std::vector<Item> items(20);
  constexpr size_t kLists = 2000;
  for (int length = static_cast<int>(N) + 1; length <= static_cast<int>(TEntityList<Item, N>::kIndexedCapacity);
       ++length) {
    SCOPED_TRACE(testing::Message() << "inline " << N << ", length " << length);
    auto lists = std::make_unique<TEntityList<Item, N>[]>(kLists);
    const size_t before = mallinfo2().uordblks;
    for (size_t i = 0; i < kLists; ++i)
      for (int k = 0; k < length; ++k) lists[i].AppendNew(&items[static_cast<size_t>(k)]);
    const size_t perList = (mallinfo2().uordblks - before) / kLists;
    const size_t allowed = (static_cast<size_t>(length + 2) * sizeof(Item*) + sizeof(size_t) + 15) / 16 * 16;
    // Less than one step more: the heap's own bookkeeping of the growth.
    EXPECT_LT(perList, allowed + 16);
    // What was appended is there in order.
    for (int k = 0; k < length; ++k) ASSERT_EQ(lists[kLists - 1][k], &items[static_cast<size_t>(k)]);
  }
}

TEST(EntityList, AListPastItsInlineSlotsHoldsAtMostTwoSpareSlots) {
  CheckHeapSlack<2>();
  CheckHeapSlack<4>();
  CheckHeapSlack<6>();
}

// --- Vertices ----------------------------------------------------------------

TEST(Vertex, AdjacencyListsKeepEachEntryOnceAndFreeTheRidgeList) {
  TestMesh m;
  CVertex* a = m.V(0, 0, 0);
  CVertex* b = m.V(1, 0, 0);
  CVertex* c = m.V(0, 1, 0);
  CFacet* f = m.F(a, b, c);
  a->AddFacet(f);
  EXPECT_EQ(a->GetFacetCount(), 1);

  CRidge* r = CRidge::Create(a, b);
  a->AddRidge(r);
  EXPECT_EQ(a->GetRidgeCount(), 1);
  EXPECT_EQ(a->FindRidge(b), r);
  a->RemoveRidge(r);
  EXPECT_EQ(a->ridges, nullptr);
  EXPECT_EQ(a->FindRidge(b), nullptr);
  b->RemoveRidge(r);
  CRidge::Delete(r);
}

TEST(Vertex, FindRidgeOfTheVertexItselfMatchesOnlyALoopRidge) {
  TestMesh m;
  CVertex* a = m.V(0, 0, 0);
  CVertex* b = m.V(1, 0, 0);
  CRidge* ab = CRidge::Create(a, b);
  EXPECT_EQ(a->FindRidge(a), nullptr);
  CRidge* aa = CRidge::Create(a, a);
  EXPECT_EQ(a->FindRidge(a), aa);
  EXPECT_EQ(a->FindRidge(b), ab);
  EXPECT_EQ(a->GetRidgeOtherEnd(0), b);
  EXPECT_EQ(a->GetRidgeOtherEnd(1), nullptr);
  for (CRidge* r : {ab, aa}) {
    r->Detach();
    CRidge::Delete(r);
  }
}

TEST(Vertex, SetPositionDropsTheCachesOfEveryFacet) {
  TestMesh m;
  CVertex* hub = m.V(0, 0, 0);
  CVertex* p[4] = {m.V(1, 0, 0), m.V(0, 1, 0), m.V(-1, 0, 0), m.V(0, -1, 0)};
  std::vector<CFacet*> fs;
  for (int i = 0; i < 3; ++i) fs.push_back(m.F(hub, p[i], p[i + 1]));
  for (CFacet* f : fs) {
    f->GetNormal();
    f->UpdateBox();
  }
  hub->SetPosition({0, 0, 1});
  for (CFacet* f : fs) {
    EXPECT_EQ(f->GetCachedNormal(), nullptr);
    EXPECT_EQ(f->GetBox(), nullptr);
  }
  EXPECT_EQ(hub->z, 1.0f);
}

TEST(VertexArray, ToleranceSortOrdersAndLeavesNearKeysInAnyOrder) {
  TestMesh m;
  for (float x : {3.0f, 1.0f, 2.0f}) m.V(x, 0, 0);
  m.vertices.SortByX();
  EXPECT_EQ(Xs(m.vertices), (std::vector<float>{1, 2, 3}));
  m.vertices.SortByX(FALSE);
  EXPECT_EQ(Xs(m.vertices), (std::vector<float>{3, 2, 1}));

  // Many keys, many of them within the tolerance of each other.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coarse(0, 50);
  std::uniform_real_distribution<float> jitter(-1.5e-5f, 1.5e-5f);
  TestMesh big;
  for (int i = 0; i < 3000; ++i) big.V(coarse(rng) * 0.001f + jitter(rng), 0, 0);
  std::vector<float> before = Xs(big.vertices);
  big.vertices.SortByX();
  std::vector<float> after = Xs(big.vertices);
  std::sort(before.begin(), before.end());
  std::vector<float> sortedAfter = after;
  std::sort(sortedAfter.begin(), sortedAfter.end());
  EXPECT_EQ(before, sortedAfter);  // a permutation
  // A partition puts keys within the tolerance of the pivot on either side,
  // so two keys can end up swapped by at most twice the tolerance.
  for (size_t i = 0; i < after.size(); ++i) {
    for (size_t j = i + 1; j < after.size(); ++j) ASSERT_LE(after[i] - after[j], 4e-5f + 1e-7f) << i << " " << j;
  }
}

// A sorted row with its smallest key last made the quicksort split off one
// key per pass: a row of some hundred thousand points took minutes, in the
// stitching of a scanner file. Sorted in a child that an alarm ends.
TEST(VertexArrayDeathTest, ASortedRowWithItsSmallestKeyLastSortsWithoutDelay) {
  EXPECT_EXIT(
      {
        ::alarm(60);
        TestMesh m;
        const int n = 400000;
        for (int i = 0; i < n; ++i) m.V(static_cast<float>(i), 0, 0);
        m.V(300, 0, 0);
        m.vertices.SortByX();
        std::vector<float> xs = Xs(m.vertices);
        std::_Exit(std::is_sorted(xs.begin(), xs.end()) && xs[301] == 300 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(VertexArray, RemoveRepeatedXAndRepeatedPointers) {
  TestMesh m;
  for (float x : {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 2.0f}) m.V(x, 0, 0);
  size_t live = CVertex::Pool().GetLiveCount();
  m.vertices.RemoveRepeatedX();
  EXPECT_EQ(Xs(m.vertices), (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(CVertex::Pool().GetLiveCount(), live - 3);

  CVertexPtrArray refs;
  CVertex* a = m.vertices[0];
  CVertex* b = m.vertices[1];
  for (CVertex* v : {a, a, b, b, b, a}) refs.Add(v);
  refs.RemoveRepeatedPointers();
  ASSERT_EQ(refs.GetSize(), 3);
  EXPECT_EQ(refs[2], a);
}

TEST(VertexArray, RenumberMoveElementAndBoundingBox) {
  TestMesh m;
  for (int i = 0; i < 5; ++i) m.V(static_cast<float>(i), static_cast<float>(i * i), 0)->index = 99;
  m.vertices.Renumber(3, 3);  // positions 2 and 3
  EXPECT_EQ(m.vertices[1]->index, 99);
  EXPECT_EQ(m.vertices[2]->index, 2);
  EXPECT_EQ(m.vertices[3]->index, 3);
  EXPECT_EQ(m.vertices[4]->index, 99);
  m.vertices.MoveElement(0, 3);
  EXPECT_EQ(Xs(m.vertices), (std::vector<float>{1, 2, 3, 0, 4}));
  m.vertices.MoveElement(4, 1);
  EXPECT_EQ(Xs(m.vertices), (std::vector<float>{1, 4, 2, 3, 0}));

  TVECTOR lo{7, 7, 7}, hi{7, 7, 7};
  EXPECT_FALSE(m.vertices.GetBoundingBox(lo, hi, TRUE));  // no vertex has a facet
  EXPECT_EQ(lo.x, 7.0f);
  m.F(m.vertices[1], m.vertices[2], m.vertices[3]);
  ASSERT_TRUE(m.vertices.GetBoundingBox(lo, hi, TRUE));
  EXPECT_EQ(lo.x, 2.0f);
  EXPECT_EQ(hi.x, 4.0f);
  EXPECT_EQ(lo.y, 4.0f);
  EXPECT_EQ(hi.y, 16.0f);
  TVECTOR lo2{-10, 0, 0}, hi2{0, 0, 0};
  ASSERT_TRUE(m.vertices.GetBoundingBox(lo2, hi2, FALSE));
  EXPECT_EQ(lo2.x, -10.0f);
  EXPECT_EQ(hi2.x, 4.0f);
}

TEST(VertexArray, RecordRoundTripAndGolden) {
  TestMesh m;
  CVertex* v = m.V(1.5f, -2.0f, 0.25f);
  v->index = 7;
  v->flags = VF_SELECTED | 0x100;
  auto bytes = StoreBytes([&](CArchive& ar) { m.vertices.Serialize(ar); });
  ByteWriter golden;
  golden.I32(1).I32(7).U32(0x101).F32(1.5f).F32(-2.0f).F32(0.25f);
  EXPECT_EQ(bytes, golden.bytes);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x01, 0, 0, 0, 0x07, 0, 0, 0, 0x01, 0x01, 0, 0, 0, 0, 0xC0, 0x3F, 0, 0, 0,
                                         0xC0, 0, 0, 0x80, 0x3E}));

  TestMesh back;
  LoadBytes(bytes, [&](CArchive& ar) { back.vertices.Serialize(ar); });
  ASSERT_EQ(back.vertices.GetSize(), 1);
  const CVertex* w = back.vertices[0];
  EXPECT_EQ(w->index, 7);
  EXPECT_EQ(w->flags, 0x101u);
  EXPECT_EQ(w->GetPosition().IsIdentical(v->GetPosition()), true);
  EXPECT_EQ(w->renderVertex, nullptr);
}

TEST(VertexArray, LoadingRejectsCountsBeyondTheData) {
  for (int32_t count : {-1, 2, 0x7FFFFFFF}) {
    ByteWriter w;
    w.I32(count).I32(0).U32(0).F32(0).F32(0).F32(0);
    CVertexPtrArray a;
    EXPECT_THROW(LoadBytes(w.bytes, [&](CArchive& ar) { a.Serialize(ar); }), CArchiveException) << count;
    a.DeleteAll();
  }
}

// --- Facets --------------------------------------------------------------------

struct CornerCase {
  const char* name;
  int corners[4];  // indices into a, b, c, d; -1 for NULL
  int expectCount;
  int expect[4];
};

TEST(Facet, SetVerticesDropsTrailingNullsAndTheFirstRepeatOfAQuad) {
  const CornerCase cases[] = {
      {"triangle", {0, 1, 2, -1}, 3, {0, 1, 2, -1}},
      {"quad", {0, 1, 2, 3}, 4, {0, 1, 2, 3}},
      {"abbc", {0, 1, 1, 2}, 3, {0, 1, 2, -1}},
      {"abab", {0, 1, 0, 1}, 3, {0, 1, 1, -1}},
      {"aabb", {0, 0, 1, 1}, 3, {0, 1, 1, -1}},
  };
  for (const CornerCase& c : cases) {
    TestMesh m;
    CVertex* p[4] = {m.V(0, 0, 0), m.V(1, 0, 0), m.V(1, 1, 0), m.V(0, 1, 0)};
    auto at = [&](int i) { return i < 0 ? nullptr : p[i]; };
    CFacet* f = CFacet::New();
    m.facets.Add(f);
    f->SetVertices(at(c.corners[0]), at(c.corners[1]), at(c.corners[2]), at(c.corners[3]));
    ASSERT_EQ(f->GetCount(), c.expectCount) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->GetVertex(i), at(c.expect[i])) << c.name << " corner " << i;
    EXPECT_TRUE(m.Check(false).empty()) << c.name;
  }
}

TEST(Facet, AddFacetRejectsZeroAreaAndTheExceptFacet) {
  TestMesh m;
  CVertex* a = m.V(0, 0, 0);
  CVertex* b = m.V(1, 0, 0);
  CVertex* c = m.V(2, 0, 0);
  CVertex* d = m.V(0, 1, 0);
  size_t live = CFacet::Pool().GetLiveCount();
  try {
    m.F(a, b, c);
    FAIL() << "collinear corners were accepted";
  } catch (const CFacetCreationException& e) {
    EXPECT_EQ(e.m_cause, CFacetCreationException::noArea);
  }
  EXPECT_EQ(m.facets.GetSize(), 0);
  EXPECT_EQ(CFacet::Pool().GetLiveCount(), live);
  EXPECT_EQ(a->GetFacetCount(), 0);

  CFacet* flat = m.facets.AddFacet(a, b, c, nullptr, nullptr, nullptr, nullptr, TRUE);
  EXPECT_EQ(m.facets.GetSize(), 1);
  EXPECT_EQ(flat->GetCount(), 3);

  CFacet* real = m.F(a, b, d);
  try {
    m.facets.AddFacet(d, a, b, nullptr, nullptr, real);
    FAIL() << "the except facet's corner set was accepted";
  } catch (const CFacetCreationException& e) {
    EXPECT_EQ(e.m_cause, CFacetCreationException::sameWithExceptFacet);
  }
  EXPECT_EQ(m.facets.GetSize(), 2);
  EXPECT_TRUE(m.Check(false).empty());
}

TEST(Facet, TwoTrianglesWithASharedSideMakeFiveRidges) {
  TestMesh m;
  CVertex* a = m.V(0, 0, 0);
  CVertex* b = m.V(1, 0, 0);
  CVertex* c = m.V(1, 1, 0);
  CVertex* d = m.V(0, 1, 0);
  CFacet* f = m.F(a, b, c, nullptr, true);
  CFacet* g = m.F(a, c, d, nullptr, true);
  ASSERT_EQ(m.ridges.GetSize(), 5);
  CRidge* shared = a->FindRidge(c);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->GetFacetCount(), 2);
  EXPECT_TRUE(f->HasAllRidges());
  EXPECT_TRUE(g->HasAllRidges());
  EXPECT_EQ(m.Check(true, {.ridgesComplete = true}), std::vector<std::string>{});

  // Detaching a boundary ridge takes it out of its facet and its ends.
  CRidge* ab = a->FindRidge(b);
  ab->Detach();
  EXPECT_FALSE(f->HasAllRidges());
  for (CRidge* r : f->ridges) EXPECT_NE(r, ab);
  EXPECT_EQ(a->FindRidge(b), nullptr);
  EXPECT_EQ(b->FindRidge(a), nullptr);
  EXPECT_EQ(ab->GetFacetCount(), 0);
  m.ridges.KeepIf([&](CRidge* r) { return r != ab; });
  CRidge::Delete(ab);
  EXPECT_TRUE(m.Check(true).empty());
}

TEST(Facet, AlignRidgesPutsEachSideInItsSlotRunningForward) {
  TestMesh m;
  CVertex* a = m.V(0, 0, 0);
  CVertex* b = m.V(1, 0, 0);
  CVertex* c = m.V(0, 1, 0);
  CFacet* f = m.F(a, b, c, nullptr, true);  // slots in the order (c,a), (a,b), (b,c)
  f->AlignRidges();
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(f->ridges[i], nullptr);
    EXPECT_EQ(f->ridges[i]->start, f->v[i]);
    EXPECT_EQ(f->ridges[i]->end, f->v[(i + 1) % 3]);
  }
  CRidge* bc = f->TakeRidgeBetween(c, b);
  EXPECT_EQ(bc, f->v[1]->FindRidge(c));
  EXPECT_EQ(f->ridges[2], nullptr);
}

TEST(Facet, ReverseFlipsTheNormal) {
  TestMesh m;
  CVertex* a = m.V(0, 0, 0);
  CVertex* b = m.V(1, 0, 0);
  CVertex* c = m.V(0, 1, 0);
  CFacet* f = m.F(a, b, c);
  EXPECT_FLOAT_EQ(f->GetNormal().z, 1.0f);
  f->Reverse();
  EXPECT_EQ(f->GetVertex(0), c);
  EXPECT_EQ(f->GetVertex(2), a);
  EXPECT_EQ(f->GetCachedNormal(), nullptr);
  EXPECT_FLOAT_EQ(f->GetNormal().z, -1.0f);
}

TEST(Facet, FacePointAndSelectionTests) {
  TestMesh m;
  CVertex* p[4] = {m.V(0, 0, 0), m.V(2, 0, 0), m.V(2, 2, 1), m.V(0, 2, 1)};
  CFacet* f = m.F(p[0], p[1], p[2], p[3]);
  p[0]->SetSelected(TRUE);
  EXPECT_TRUE(f->HasSelectedCorner());
  EXPECT_FALSE(f->IsSelected());
  f->UpdateFacePoint();
  ASSERT_NE(f->GetFacePoint(), nullptr);
  EXPECT_TRUE(f->GetFacePoint()->GetPosition().IsIdentical({1, 1, 0.5f}));
  EXPECT_FALSE(f->GetFacePoint()->IsSelected());
  for (CVertex* v : p) v->SetSelected(TRUE);
  f->UpdateFacePoint();
  EXPECT_TRUE(f->GetFacePoint()->IsSelected());
  CVertexPtrArray taken;
  m.facets.TakeFacePoints(taken, TRUE);
  EXPECT_EQ(taken.GetSize(), 1);
  EXPECT_EQ(f->GetFacePoint(), nullptr);
  taken.DeleteAll();
  EXPECT_FALSE(f->IsAtHeight(0));
  EXPECT_EQ(f->ContainsPoint({1, 1, 0.5f}), 1);
}

TEST(Facet, RecordKeepsCachesAsStoredAndMatchesTheGolden) {
  TestMesh m;
  CVertex* a = m.V(0, 0, 0);
  CVertex* b = m.V(1, 0, 0);
  CVertex* c = m.V(0, 1, 0);
  m.vertices.Renumber();
  CFacet* f = m.F(a, b, c);
  f->GetNormal();
  f->colour = 0x00123456;
  f->flags = 0x2;
  auto bytes = StoreBytes([&](CArchive& ar) { m.facets.Serialize(ar, m.vertices); });
  ByteWriter golden;
  golden.I32(1).I32(3).I32(0).I32(1).I32(2).I32(0).I32(1).F32(0).F32(0).F32(1).U32(0x00123456).U32(2);
  EXPECT_EQ(bytes, golden.bytes);

  CFacetPtrArray back;
  LoadBytes(bytes, [&](CArchive& ar) { back.Serialize(ar, m.vertices); });
  ASSERT_EQ(back.GetSize(), 1);
  EXPECT_EQ(back[0]->GetBox(), nullptr);
  ASSERT_NE(back[0]->GetCachedNormal(), nullptr);
  EXPECT_EQ(back[0]->GetCachedNormal()->z, 1.0f);
  EXPECT_EQ(back[0]->colour, 0x00123456u);
  EXPECT_EQ(back[0]->flags, 2u);
  EXPECT_EQ(a->GetFacetCount(), 2);  // registered at its corners
  back.DeleteAll();

  f->UpdateBox();
  auto withBox = StoreBytes([&](CArchive& ar) { m.facets.Serialize(ar, m.vertices); });
  EXPECT_EQ(withBox.size(), bytes.size() + 28);
  LoadBytes(withBox, [&](CArchive& ar) { back.Serialize(ar, m.vertices); });
  ASSERT_NE(back[0]->GetBox(), nullptr);
  EXPECT_EQ(back[0]->GetBox()->max[1], 1.0f);
  EXPECT_EQ(back[0]->GetBox()->valid, 1);
  back.DeleteAll();
  EXPECT_TRUE(m.Check(false).empty());
}

TEST(Facet, LoadingRejectsBadCornerCountsAndNumbers) {
  struct Bad {
    const char* name;
    std::vector<int32_t> ints;
  };
  const Bad cases[] = {
      {"corner count 5", {1, 5, 0, 1, 2, 0, 1, 0, 0, 0}},
      {"corner count 2", {1, 2, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"number out of range", {1, 3, 0, 1, 3, 0, 0, 0, 0}},
      {"negative number", {1, 3, 0, -1, 2, 0, 0, 0, 0}},
      {"presence flag 2", {1, 3, 0, 1, 2, 2, 0, 0, 0}},
      {"count beyond data", {1000, 3, 0, 1, 2, 0, 0, 0, 0}},
      {"truncated", {1, 3, 0, 1, 2, 0}},
  };
  TestMesh m;
  for (int i = 0; i < 3; ++i) m.V(static_cast<float>(i), static_cast<float>(i * i), 0);
  for (const Bad& c : cases) {
    ByteWriter w;
    for (int32_t v : c.ints) w.I32(v);
    CFacetPtrArray a;
    EXPECT_THROW(LoadBytes(w.bytes, [&](CArchive& ar) { a.Serialize(ar, m.vertices); }), CArchiveException)
        << c.name;
    a.DeleteAll();
    EXPECT_TRUE(m.Check(false).empty()) << c.name;
  }
}

TEST(Facet, ExceptionReportJoinsTextAndCauseWithoutBlank) {
  CRecordingMessageSink sink;
  CScopedMessageSink scope(&sink);
  CFacetCreationException(CFacetCreationException::noArea).ReportError();
  CFacetCreationException(CFacetCreationException::sameWithExceptFacet).ReportError(MB_ICONWARNING, 0);
  ASSERT_EQ(sink.m_entries.size(), 2u);
  EXPECT_EQ(sink.m_entries[0].text, "Failed to create facets.(noArea)");
  EXPECT_EQ(sink.m_entries[1].text, "Failed to create facets.(sameWithExceptFacet)");
  EXPECT_EQ(sink.m_entries[1].type, static_cast<UINT>(MB_ICONWARNING));
}

}  // namespace
