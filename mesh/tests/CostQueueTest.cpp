#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "mesh/CostQueue.h"

namespace {

using Key = std::tuple<float, int32_t, int>;  // cost, order, id

}  // namespace

// Random pushes, re-keys, removals and pops against an ordered set: the
// queue must hand out exactly the set's order and keep every item's slot.
TEST(CostQueue, MatchesOrderedSetUnderRandomOperations) {
  std::mt19937 rng(12345);
  std::vector<Key> key(500);
  std::vector<bool> queued(500, false);
  std::set<Key> ref;
  CCostQueue q(500);

  std::vector<CCostQueue::Entry> initial;
  for (int i = 0; i < 200; ++i) {
    key[i] = {float(rng() % 50), int32_t(i), i};
    initial.push_back({std::get<0>(key[i]), std::get<1>(key[i]), i});
    ref.insert(key[i]);
    queued[i] = true;
  }
  q.Build(initial);

  int32_t order = -1;
  for (int step = 0; step < 20000; ++step) {
    int i = int(rng() % 500);
    switch (rng() % 4) {
      case 0:
      case 1:  // queue or re-key (ties in cost are common on purpose)
        if (queued[i]) ref.erase(key[i]);
        key[i] = {float(rng() % 50), order--, i};
        q.Set(i, std::get<0>(key[i]), std::get<1>(key[i]));
        ref.insert(key[i]);
        queued[i] = true;
        break;
      case 2:
        if (queued[i]) ref.erase(key[i]);
        q.Remove(i);
        queued[i] = false;
        break;
      default:
        if (ref.empty()) {
          ASSERT_TRUE(q.IsEmpty());
          break;
        }
        const int top = q.Pop();
        ASSERT_EQ(top, std::get<2>(*ref.begin()));
        ref.erase(ref.begin());
        queued[top] = false;
        EXPECT_FALSE(q.Contains(top));
        break;
    }
    ASSERT_EQ(q.GetSize(), int(ref.size()));
  }
  for (int i = 0; i < 500; ++i) EXPECT_EQ(q.Contains(i), bool(queued[i]));
  while (!ref.empty()) {
    ASSERT_EQ(q.Pop(), std::get<2>(*ref.begin()));
    ref.erase(ref.begin());
  }
  EXPECT_TRUE(q.IsEmpty());
}

// Arrays from 2 MiB up come from their own mapping: they must grow, shrink
// and keep their contents like any vector, across the size where the
// allocation changes kind.
TEST(ScratchVector, KeepsContentsAcrossMappedSizes) {
  TScratchVector<int32_t> a;
  for (int32_t i = 0; i < 1 << 20; ++i) a.push_back(i);  // 4 MiB, mapped
  a.resize(1000);  // capacity stays mapped
  a.shrink_to_fit();  // back to the heap
  ASSERT_EQ(a.size(), 1000u);
  for (int32_t i = 0; i < 1000; ++i) ASSERT_EQ(a[static_cast<size_t>(i)], i);
  a.assign(3 << 20, 7);
  EXPECT_EQ(a.front(), 7);
  EXPECT_EQ(a.back(), 7);
}
