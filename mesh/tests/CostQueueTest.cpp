#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "mesh/CostQueue.h"

namespace {

struct Item {
  int index = -1;
  int id = 0;
};

using Key = std::tuple<float, int32_t, int>;  // cost, order, id

}  // namespace

// Random pushes, re-keys, removals and pops against an ordered set: the
// queue must hand out exactly the set's order and keep every item's slot.
TEST(CostQueue, MatchesOrderedSetUnderRandomOperations) {
  std::mt19937 rng(12345);
  std::vector<Item> items(500);
  for (int i = 0; i < 500; ++i) items[i].id = i;
  std::vector<Key> key(500);
  std::vector<bool> queued(500, false);
  std::set<Key> ref;
  TCostQueue<Item> q;

  std::vector<TCostQueue<Item>::Entry> initial;
  for (int i = 0; i < 200; ++i) {
    key[i] = {float(rng() % 50), int32_t(i), i};
    initial.push_back({std::get<0>(key[i]), std::get<1>(key[i]), &items[i]});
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
        q.Set(&items[i], std::get<0>(key[i]), std::get<1>(key[i]));
        ref.insert(key[i]);
        queued[i] = true;
        break;
      case 2:
        if (queued[i]) ref.erase(key[i]);
        q.Remove(&items[i]);
        queued[i] = false;
        break;
      default:
        if (ref.empty()) {
          ASSERT_TRUE(q.IsEmpty());
          break;
        }
        Item* top = q.Pop();
        ASSERT_EQ(top->id, std::get<2>(*ref.begin()));
        ref.erase(ref.begin());
        queued[top->id] = false;
        EXPECT_EQ(top->index, -1);
        break;
    }
    ASSERT_EQ(q.GetSize(), int(ref.size()));
  }
  for (const Item& it : items) EXPECT_EQ(it.index >= 0, bool(queued[it.id]));
  while (!ref.empty()) {
    ASSERT_EQ(q.Pop()->id, std::get<2>(*ref.begin()));
    ref.erase(ref.begin());
  }
  EXPECT_TRUE(q.IsEmpty());
}
