// Ridges and the chaining of ridges into loops.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

#include "MeshFixtures.h"

namespace {

using Chain = std::vector<std::pair<int, int>>;  // (start, end) vertex numbers

// Each point sits at (i, 0, 0) with its index set to i, so Num turns a ridge end back into its
// position in pts; the destructor deletes the chains and any ridges left in the input before the
// vertices those ridges refer to.
struct LoopCase {
  std::vector<CVertex*> pts;
  CRidgePtrArray input;
  CRidgePtrArray2D out;

  explicit LoopCase(int points) {
    for (int i = 0; i < points; ++i) {
      pts.push_back(CVertex::NewAt({static_cast<float>(i), 0, 0}));
      pts.back()->index = i;
    }
  }
  ~LoopCase() {
    out.DeleteAll();
    input.DeleteAll();
    for (CVertex* v : pts) CVertex::Delete(v);
  }
  static int Num(const CVertex* v) { return v->index; }
  void Add(int a, int b) { input.Add(CRidge::NewBetween(pts[a], pts[b])); }
  // Rewrites each output chain as (start, end) vertex numbers, so results compare directly with
  // plain vectors and with ReferenceLoops.
  std::vector<Chain> Chains() const {
    std::vector<Chain> chains;
    for (const CRidgePtrArray* c : out) {
      Chain ch;
      for (const CRidge* r : *c) ch.emplace_back(Num(r->start), Num(r->end));
      chains.push_back(ch);
    }
    return chains;
  }
};

// True when each entry ends where the next one starts; empty and one-entry chains pass.
bool HeadToTail(const Chain& c) {
  for (size_t i = 1; i < c.size(); ++i)
    if (c[i - 1].second != c[i].first) return false;
  return true;
}

// The chaining exactly as first described: scan the entries in order, try
// the attachment rules on each, restart from the first entry after every
// attachment; quadratic, for comparison only.
std::vector<Chain> ReferenceLoops(std::vector<std::pair<int, int>> in) {
  // Entries get flipped in place when attached backwards; that only edits this by-value copy, and
  // used keeps any entry from joining two chains.
  std::vector<bool> used(in.size(), false);
  std::vector<Chain> out;
  // Finds the first earlier entry that ends where the chain now ends, so the chain has run into
  // its own vertex: for 0-1, 1-2, 2-3, 3-1 it gives 0, and the entries after it leave as the loop
  // 1-2, 2-3, 3-1 while 0-1 stays as the tail.
  auto endsInside = [](const Chain& c) -> int {
    for (size_t k = 0; k + 1 < c.size(); ++k)
      if (c[k].second == c.back().second) return static_cast<int>(k);
    return -1;
  };
  for (;;) {
    Chain chain;
    bool open = false, any = false;
    for (size_t i = 0; i < in.size(); ++i) {
      if (used[i]) continue;
      any = true;
      if (!open) {
        chain = {in[i]};
        used[i] = true;
        open = true;
        continue;
      }
      auto& p = in[i];
      bool attached = true;
      // Rules are tried in this order: prepend, prepend flipped, append, append flipped; an entry
      // touching both ends goes to the front.
      if (p.second == chain.front().first) {
        chain.insert(chain.begin(), p);
      } else if (p.first == chain.front().first) {
        std::swap(p.first, p.second);
        chain.insert(chain.begin(), p);
      } else if (p.first == chain.back().second) {
        chain.push_back(p);
      } else if (p.second == chain.back().second) {
        std::swap(p.first, p.second);
        chain.push_back(p);
      } else {
        attached = false;
      }
      if (attached) used[i] = true;
      // A closed chain is emitted at once, and the next unused entry of this same scan starts a
      // new one.
      if (chain.back().second == chain.front().first) {
        out.push_back(chain);
        open = false;
      } else if (int k = endsInside(chain); k >= 0) {
        out.emplace_back(chain.begin() + k + 1, chain.end());
        chain.erase(chain.begin() + k + 1, chain.end());
      }
      // Wraps to 0 on the loop's ++i, so every attachment rescans from the first entry and skipped
      // entries get another chance.
      if (attached) i = static_cast<size_t>(-1);
    }
    // A scan that ends with the chain still open emits it as an open chain.
    if (open) out.push_back(chain);
    if (!any || !open) {
      bool left = std::any_of(used.begin(), used.end(), [](bool u) { return !u; });
      if (!left) break;
    }
  }
  return out;
}

TEST(BuildLoops, ShuffledFlippedSquareGivesOneClosedChain) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 20; ++trial) {
    LoopCase t(4);
    std::vector<std::pair<int, int>> sides = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    std::shuffle(sides.begin(), sides.end(), rng);
    for (auto [a, b] : sides) rng() % 2 ? t.Add(a, b) : t.Add(b, a);
    t.input.BuildLoops(t.out);
    auto chains = t.Chains();
    ASSERT_EQ(chains.size(), 1u);
    ASSERT_EQ(chains[0].size(), 4u);
    EXPECT_TRUE(HeadToTail(chains[0]));
    EXPECT_EQ(chains[0].back().second, chains[0].front().first);
    // Every ridge was moved into a chain, so none is left in the input.
    EXPECT_EQ(t.input.GetSize(), 0);
  }
}

TEST(BuildLoops, RidgeFromAVertexToItselfStartsItsOwnChain) {
  // A triangle that uses one vertex twice leaves such a ridge.
  LoopCase t(2);
  t.Add(0, 0);
  t.Add(0, 1);
  t.input.BuildLoops(t.out);
  EXPECT_EQ(t.Chains(), (std::vector<Chain>{{{0, 0}}, {{0, 1}}}));
}

TEST(BuildLoops, TableOfShapes) {
  struct Shape {
    const char* name;
    int points;
    std::vector<std::pair<int, int>> ridges;
    std::vector<Chain> expect;
  };
  // Two triangles trace as: 0-1 starts; 1-2 appends; 2-0 ends at 0, the front's start, so it is
  // prepended, giving 2-0, 0-1, 1-2, which closes.
  const Shape shapes[] = {
      {"single ridge", 2, {{0, 1}}, {{{0, 1}}}},
      {"two triangles", 6, {{0, 1}, {3, 4}, {1, 2}, {4, 5}, {2, 0}, {5, 3}},
       {{{2, 0}, {0, 1}, {1, 2}}, {{5, 3}, {3, 4}, {4, 5}}}},
      // 0-1-2-3-1: the chain runs into its own vertex 1; the loop 1-2-3-1
      // comes out on its own, then the tail 0-1.
      {"loop with a tail", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 1}}, {{{1, 2}, {2, 3}, {3, 1}}, {{0, 1}}}},
      {"open polyline built from both ends", 5, {{2, 3}, {0, 1}, {3, 4}, {1, 2}}, {{{0, 1}, {1, 2}, {2, 3}, {3, 4}}}},
  };
  for (const Shape& s : shapes) {
    LoopCase t(s.points);
    for (auto [a, b] : s.ridges) t.Add(a, b);
    t.input.BuildLoops(t.out);
    EXPECT_EQ(t.Chains(), s.expect) << s.name;
    EXPECT_EQ(t.Chains(), ReferenceLoops(s.ridges)) << s.name;
  }
}

TEST(BuildLoops, AgreesWithTheReferenceOnRandomRidgeSets) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 400; ++trial) {
    const int points = 3 + static_cast<int>(rng() % 8);
    const int count = 1 + static_cast<int>(rng() % 14);
    std::vector<std::pair<int, int>> ridges;
    while (static_cast<int>(ridges.size()) < count) {
      int a = static_cast<int>(rng() % points), b = static_cast<int>(rng() % points);
      // Only ridges between two different vertices are drawn; the ridge from a vertex to itself
      // has its own test.
      if (a != b) ridges.emplace_back(a, b);
    }
    LoopCase t(points);
    for (auto [a, b] : ridges) t.Add(a, b);
    t.input.BuildLoops(t.out);
    auto chains = t.Chains();
    ASSERT_EQ(chains, ReferenceLoops(ridges)) << "trial " << trial;
    size_t total = 0;
    for (const Chain& c : chains) {
      EXPECT_TRUE(HeadToTail(c));
      total += c.size();
    }
    // The chains together hold each ridge exactly once.
    EXPECT_EQ(total, ridges.size());
  }
}

TEST(BuildLoops, LongClosedLoopChainsInOnePass) {
  const int n = 200000;
  LoopCase t(n);
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  // Each ridge already runs forwards, so nothing needs flipping; the shuffle only scatters which
  // ridge starts the chain.
  for (int i : order) t.Add(i, (i + 1) % n);
  t.input.BuildLoops(t.out);
  ASSERT_EQ(t.out.GetSize(), 1);
  EXPECT_EQ(t.out[0]->GetSize(), n);
  EXPECT_TRUE(HeadToTail(t.Chains()[0]));
}

}  // namespace
