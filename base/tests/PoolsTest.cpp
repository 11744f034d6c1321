#include "base/Pools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A small entity with a pool of its own and a record of destructor runs.
struct Probe {
  static inline int destroyed = 0;
  int value = 0;
  double pad[3] = {};
  Probe() noexcept = default;
  explicit Probe(int v) noexcept : value(v) {}
  virtual ~Probe() { ++destroyed; }
  static TMem<Probe>& Pool() { return EntityPool<Probe>(); }
  static Probe* New(int v = 0) { return Pool().New(v); }
  static void Delete(Probe* p) { Pool().Delete(p); }
};

// Block mode is tested in every build; plain mode too.
class PoolModes : public ::testing::TestWithParam<bool> {};

TEST_P(PoolModes, NewZeroesConstructsAndDeleteRunsDestructor) {
  TMem<Probe> pool(GetParam());
  Probe* a = pool.New(7);
  Probe* b = pool.New();
  EXPECT_EQ(a->value, 7);
  EXPECT_EQ(b->value, 0);
  EXPECT_EQ(b->pad[2], 0.0);
  EXPECT_EQ(pool.GetLiveCount(), 2u);
  int before = Probe::destroyed;
  pool.Delete(a);
  pool.Delete(nullptr);
  EXPECT_EQ(Probe::destroyed, before + 1);
  EXPECT_EQ(pool.GetLiveCount(), 1u);
  pool.Delete(b);
}

TEST_P(PoolModes, DeletingAMiddleObjectLeavesItsNeighbours) {
  TMem<Probe> pool(GetParam());
  Probe* p[3] = {pool.New(1), pool.New(2), pool.New(3)};
  pool.Delete(p[1]);
  EXPECT_EQ(p[0]->value, 1);
  EXPECT_EQ(p[2]->value, 3);
  // In a block the next object takes the slot given up (the plain heap
  // may or may not hand freed memory out again).
  Probe* q = pool.New(4);
  if (!GetParam()) {
    EXPECT_EQ(q, p[1]);
  }
  EXPECT_EQ(q->value, 4);
  EXPECT_EQ(q->pad[2], 0.0);
  pool.Delete(p[2]);
  EXPECT_EQ(pool.GetLiveCount(), 2u);
  // p[0] and q stay alive: the pool's destructor frees their memory (the
  // leak checker of the sanitizer build sees to it in plain mode).
}

INSTANTIATE_TEST_SUITE_P(Pools, PoolModes, ::testing::Values(false, true));

TEST(Pools, SlotsAreAlignedForTheirObjects) {
  using M = TMem<Probe>;
  static_assert(M::kStride % alignof(Probe) == 0);
  static_assert(M::kStride >= sizeof(Probe));
  TMem<Probe> pool(false);
  for (int i = 0; i < 5; ++i) {
    Probe* p = pool.New(i);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(Probe), 0u);
  }
}

TEST(Pools, ElementsFollowAtTheStrideUntilTheBlockRuleStartsANewBlock) {
  using M = TMem<Probe>;
  TMem<Probe> pool(false);
  // Element k sits at first + k x stride while (last - start) + 2 x stride
  // stays within 0xFFFFF.
  size_t perBlock = 1;
  while (M::kFirstOffset + (perBlock - 1) * M::kStride + 2 * M::kStride <= 0xFFFFF) ++perBlock;

  Probe* first = pool.New(0);
  const char* block = static_cast<const char*>(pool.GetNewestBlock());
  EXPECT_EQ(pool.GetBlockCount(), 1u);
  EXPECT_EQ(reinterpret_cast<char*>(first), block + M::kFirstOffset);
  Probe* prev = first;
  for (size_t k = 1; k < perBlock; ++k) {
    Probe* p = pool.New(static_cast<int>(k));
    ASSERT_EQ(reinterpret_cast<char*>(p) - reinterpret_cast<char*>(prev), static_cast<ptrdiff_t>(M::kStride)) << k;
    prev = p;
  }
  EXPECT_EQ(pool.GetBlockCount(), 1u);
  EXPECT_LE(reinterpret_cast<char*>(prev) + sizeof(Probe), block + M::kBlockSize);

  Probe* next = pool.New(-1);
  EXPECT_EQ(pool.GetBlockCount(), 2u);
  const char* second = static_cast<const char*>(pool.GetNewestBlock());
  EXPECT_NE(second, block);
  EXPECT_EQ(reinterpret_cast<char*>(next), second + M::kFirstOffset);
  EXPECT_EQ(*reinterpret_cast<const void* const*>(block), second);  // old block links to the new one
  EXPECT_EQ(*reinterpret_cast<const void* const*>(second), nullptr);
  EXPECT_EQ(first->value, 0);
  EXPECT_EQ(next->value, -1);
  // A deleted slot is zeroed (and stays in its block).
  Probe* gone = pool.New(5);
  pool.Delete(gone);
  const auto* bytes = reinterpret_cast<const unsigned char*>(gone);
  EXPECT_TRUE(std::all_of(bytes, bytes + M::kStride, [](unsigned char b) { return b == 0; }));
}

// Regions of blocks, counted: 1, 1, 2, 4, 8, 8 ... blocks each. They
// start on a multiple of the block size, as the pool needs.
struct RegionLog {
  static inline std::vector<size_t> sizes;
  static inline size_t released = 0;
  static void* Alloc(size_t size) {
    sizes.push_back(size);
    void* p = std::aligned_alloc(TMem<Probe>::kBlockSize, size);
    if (p != nullptr) std::memset(p, 0, size);
    return p;
  }
  static void Release(void* p, size_t) {
    ++released;
    std::free(p);
  }
};

TEST(Pools, BlocksComeInGrowingRegionsAndStayLinkedInOrder) {
  using M = TMem<Probe>;
  RegionLog::sizes.clear();
  RegionLog::released = 0;
  constexpr size_t kBlocks = 30;
  const size_t perBlock = (M::kBlockSize - 1 - M::kFirstOffset) / M::kStride;
  {
    M pool(false, &RegionLog::Alloc, &RegionLog::Release);
    std::vector<const char*> blocks;
    for (size_t i = 0; i < kBlocks * perBlock; ++i) {
      pool.New(static_cast<int>(i));
      const auto* b = static_cast<const char*>(pool.GetNewestBlock());
      if (blocks.empty() || blocks.back() != b) blocks.push_back(b);
    }
    ASSERT_EQ(pool.GetBlockCount(), kBlocks);
    ASSERT_EQ(blocks.size(), kBlocks);
    for (size_t k = 0; k + 1 < kBlocks; ++k)
      EXPECT_EQ(*reinterpret_cast<const void* const*>(blocks[k]), blocks[k + 1]) << k;
    EXPECT_EQ(*reinterpret_cast<const void* const*>(blocks.back()), nullptr);
    // The first slot of each block is its object, zero before New wrote it.
    EXPECT_EQ(reinterpret_cast<const Probe*>(blocks[20] + M::kFirstOffset)->value, static_cast<int>(20 * perBlock));
    const std::vector<size_t> expected = {1, 1, 2, 4, 8, 8, 8};
    ASSERT_EQ(RegionLog::sizes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(RegionLog::sizes[i], expected[i] * M::kBlockSize) << i;
    EXPECT_EQ(pool.GetRegionCount(), expected.size());
  }
  EXPECT_EQ(RegionLog::released, 7u);
}

TEST(Pools, PreparedRoomIsTakenBeforeAnyNewRegionAndObjectsComeOutAsWithout) {
  using M = TMem<Probe>;
  const size_t perBlock = (M::kBlockSize - 1 - M::kFirstOffset) / M::kStride;
  for (size_t count : {size_t{1}, perBlock, 5 * perBlock + 3}) {
    SCOPED_TRACE(count);
    RegionLog::sizes.clear();
    RegionLog::released = 0;
    {
      M pool(false, &RegionLog::Alloc, &RegionLog::Release);
      pool.New(-1);  // the first region, one block
      pool.Prepare(count);
      ASSERT_EQ(RegionLog::sizes.size(), 2u);
      pool.Prepare(count);  // room enough already
      ASSERT_EQ(RegionLog::sizes.size(), 2u);
      std::vector<Probe*> made;
      for (size_t i = 0; i < count; ++i) made.push_back(pool.New(static_cast<int>(i)));
      // Everything fits the room made: no region was asked for since.
      EXPECT_EQ(RegionLog::sizes.size(), 2u);
      for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(made[i]->value, static_cast<int>(i));
        ASSERT_EQ(made[i]->pad[0], 0.0);
      }
      // Past the room, regions come as before.
      for (size_t i = 0; i < 3 * perBlock; ++i) pool.New();
      EXPECT_GT(RegionLog::sizes.size(), 2u);
    }
    EXPECT_EQ(RegionLog::released, RegionLog::sizes.size());
  }
  M plain(true);
  plain.Prepare(1000);
  EXPECT_EQ(plain.GetRegionCount(), 0u);
  M failing(false, [](size_t) -> void* { return nullptr; });
  EXPECT_THROW(failing.Prepare(10), CMemoryException);
}

// Resident memory as the system counts it, in bytes.
size_t ResidentBytes() {
  long size = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The blocks of the chain, from the first by each block's first word.
std::vector<const char*> Chain(const TMem<Probe>& pool) {
  std::vector<const char*> blocks;
  for (const void* b = pool.GetFirstBlock(); b != nullptr; b = *static_cast<const void* const*>(b))
    blocks.push_back(static_cast<const char*>(b));
  return blocks;
}

TEST(Pools, DeletedSlotsAreHandedOutAgainBeforeFreshOnes) {
  using M = TMem<Probe>;
  RegionLog::sizes.clear();
  M pool(false, &RegionLog::Alloc, &RegionLog::Release);
  std::vector<Probe*> made;
  for (size_t i = 0; i < 3 * M::kSlotsPerBlock; ++i) made.push_back(pool.New(static_cast<int>(i)));
  const size_t blocks = pool.GetBlockCount(), regions = RegionLog::sizes.size();
  // Every third object of the first two blocks goes; their blocks stay.
  std::vector<Probe*> gone;
  for (size_t i = 0; i < 2 * M::kSlotsPerBlock; i += 3) {
    made[i]->pad[1] = 7;
    gone.push_back(made[i]);
    pool.Delete(made[i]);
  }
  EXPECT_EQ(pool.GetFreeSlotCount(), gone.size());
  EXPECT_TRUE(pool.Prepare(gone.size()));  // the free slots are room enough
  std::vector<Probe*> again;
  for (size_t k = 0; k < gone.size(); ++k) {
    Probe* q = pool.New(-1);
    EXPECT_EQ(q->value, -1);
    EXPECT_EQ(q->pad[1], 0.0);  // zeroed, whatever the slot held
    again.push_back(q);
  }
  std::sort(gone.begin(), gone.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, gone);
  EXPECT_EQ(pool.GetFreeSlotCount(), 0u);
  EXPECT_EQ(pool.GetBlockCount(), blocks);
  EXPECT_EQ(RegionLog::sizes.size(), regions);
  // With no slot free, the next object is a fresh one.
  EXPECT_EQ(std::count(made.begin(), made.end(), pool.New(0)), 0);
}

// The pool's promise to a long editing run, checked with the resident
// memory the system reports: a block whose objects are all gone goes back
// to the system, a block with one object left stays, and what went is
// taken again (zeroed) before the pool maps anything new.
TEST(Pools, ABlockWithoutObjectsGoesBackToTheSystem) {
  using M = TMem<Probe>;
  constexpr size_t kBlocks = 48, kEmptied = 30;
  constexpr size_t kMiB = size_t{1} << 20;
  M pool(false);
  std::vector<std::vector<Probe*>> byBlock;
  for (size_t i = 0; i < kBlocks * M::kSlotsPerBlock; ++i) {
    Probe* p = pool.New(static_cast<int>(i));
    if (i % M::kSlotsPerBlock == 0) byBlock.emplace_back();
    byBlock.back().push_back(p);
  }
  ASSERT_EQ(pool.GetBlockCount(), kBlocks);
  const size_t regions = pool.GetRegionCount();
  const size_t full = ResidentBytes();
  // Blocks 10 to 39 lose every object; the others (the newest among them)
  // keep one.
  for (size_t b = 0; b < kBlocks; ++b)
    for (size_t k = b >= 10 && b < 10 + kEmptied ? 0 : 1; k < byBlock[b].size(); ++k) pool.Delete(byBlock[b][k]);
  const size_t emptied = ResidentBytes();
  EXPECT_EQ(pool.GetBlockCount(), kBlocks - kEmptied);
  EXPECT_GE(full - std::min(full, emptied), kEmptied * kMiB * 9 / 10) << "resident before " << full << ", after "
                                                                       << emptied;
  // Regions 16-23, 24-31 and 32-39 went whole; 10-15 went block by block.
  EXPECT_EQ(pool.GetHeldBytes(), (kBlocks - kEmptied) * kMiB);
  EXPECT_EQ(pool.GetRegionCount(), regions - 3);
  // The chain holds the blocks in use, oldest first, and nothing else.
  const std::vector<const char*> chain = Chain(pool);
  ASSERT_EQ(chain.size(), kBlocks - kEmptied);
  EXPECT_EQ(chain.back(), pool.GetNewestBlock());
  for (size_t b = 0; b < kBlocks; ++b) {
    const auto* block = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(byBlock[b][0]) / M::kBlockSize * M::kBlockSize);
    const bool inChain = std::find(chain.begin(), chain.end(), block) != chain.end();
    EXPECT_EQ(inChain, b < 10 || b >= 10 + kEmptied) << b;
    if (inChain) {
      EXPECT_EQ(byBlock[b][0]->value, static_cast<int>(b * M::kSlotsPerBlock));
    }
  }
  // The free slots of the blocks kept come first; then fresh blocks (what
  // went back is not taken again), zeroed, filling about what went back.
  const size_t kept = (kBlocks - kEmptied) * (M::kSlotsPerBlock - 1);
  for (size_t i = 0; i < kept; ++i) {
    Probe* p = pool.New();
    ASSERT_EQ(p->value, 0);
    ASSERT_EQ(p->pad[2], 0.0);
  }
  EXPECT_EQ(pool.GetBlockCount(), kBlocks - kEmptied);
  EXPECT_EQ(pool.GetFreeSlotCount(), 0u);
  for (size_t i = 0; i < kEmptied * M::kSlotsPerBlock; ++i) {
    Probe* p = pool.New();
    ASSERT_EQ(p->value, 0);
    ASSERT_EQ(p->pad[2], 0.0);
  }
  EXPECT_EQ(pool.GetBlockCount(), kBlocks);
  const size_t refilled = ResidentBytes();
  EXPECT_LE(refilled, emptied + (kEmptied + 4) * kMiB) << "resident emptied " << emptied << ", refilled " << refilled;
}

TEST(Pools, ARegionGoesBackWholeOnceNoneOfItsBlocksIsInUse) {
  using M = TMem<Probe>;
  RegionLog::sizes.clear();
  RegionLog::released = 0;
  {
    // Regions of 1, 1, 2, 4 and 8 blocks, and an object in a 17th block.
    M pool(false, &RegionLog::Alloc, &RegionLog::Release);
    std::vector<Probe*> made;
    for (size_t i = 0; i < 16 * M::kSlotsPerBlock + 1; ++i) made.push_back(pool.New(static_cast<int>(i)));
    ASSERT_EQ(RegionLog::sizes.size(), 6u);
    auto empty = [&](size_t block) {
      for (size_t k = 0; k < M::kSlotsPerBlock; ++k) pool.Delete(made[block * M::kSlotsPerBlock + k]);
    };
    empty(2);  // half of the third region: it stays mapped
    EXPECT_EQ(RegionLog::released, 0u);
    empty(3);  // the rest of it: the region goes
    EXPECT_EQ(RegionLog::released, 1u);
    for (size_t b = 4; b < 8; ++b) empty(b);  // the fourth region, block by block
    EXPECT_EQ(RegionLog::released, 2u);
    EXPECT_EQ(pool.GetRegionCount(), 4u);
    EXPECT_EQ(Chain(pool).size(), 11u);
    EXPECT_EQ(made[8 * M::kSlotsPerBlock]->value, static_cast<int>(8 * M::kSlotsPerBlock));
  }
  EXPECT_EQ(RegionLog::released, RegionLog::sizes.size());
}

TEST(Pools, DefaultRegionsAreZeroedAndWritable) {
  for (size_t blocks : {size_t{1}, size_t{2}, size_t{8}}) {
    const size_t size = blocks * TMem<Probe>::kBlockSize;
    auto* p = static_cast<unsigned char*>(pool_detail::MapZeroed(size));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::all_of(p, p + size, [](unsigned char b) { return b == 0; }));
    // Regions of 2 MiB pages start on such a page.
    if (size >= pool_detail::kHugePage) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % pool_detail::kHugePage, 0u);
    }
    p[0] = 1;
    p[size - 1] = 1;
    pool_detail::Unmap(p, size);
  }
}

TEST(Pools, FailedBlockAllocationThrowsMemoryException) {
  TMem<Probe> pool(false, [](size_t) -> void* { return nullptr; });
  EXPECT_THROW(pool.New(1), CMemoryException);
  EXPECT_EQ(pool.GetLiveCount(), 0u);
  EXPECT_EQ(pool.GetBlockCount(), 0u);
}

TEST(Pools, EntityPoolFollowsTheBuild) {
  EXPECT_EQ(Probe::Pool().IsPlainHeap(), kPoolsUsePlainHeap);
  Probe* p = Probe::New(3);
  Probe::Delete(p);
}

TEST(EntityPtrArray, DeleteAllOnEmptyArrayOnlyClears) {
  CEntityPtrArray<Probe> a;
  a.DeleteAll();
  EXPECT_EQ(a.GetSize(), 0);
}

TEST(EntityPtrArray, DeleteAllDeletesThroughThePoolAndDestructorDoesNot) {
  size_t live = Probe::Pool().GetLiveCount();
  std::vector<Probe*> kept;
  {
    CEntityPtrArray<Probe> a;
    for (int i = 0; i < 3; ++i) a.Add(Probe::New(i));
    kept.assign(a.begin(), a.end());
  }
  EXPECT_EQ(Probe::Pool().GetLiveCount(), live + 3);
  EXPECT_EQ(kept[2]->value, 2);  // still alive after the array went away

  CEntityPtrArray<Probe> b;
  for (Probe* p : kept) b.Add(p);
  b.DeleteAll();
  EXPECT_EQ(b.GetSize(), 0);
  EXPECT_EQ(Probe::Pool().GetLiveCount(), live);
}

TEST(EntityPtrArray, ArrayOfArraysDeletesRowsOnly) {
  size_t live = Probe::Pool().GetLiveCount();
  auto* row = new CEntityPtrArray<Probe>;
  Probe* p = Probe::New(5);
  row->Add(p);
  CEntityPtrArray<CEntityPtrArray<Probe>> rows;
  rows.Add(row);
  rows.DeleteAll();
  EXPECT_EQ(Probe::Pool().GetLiveCount(), live + 1);
  EXPECT_EQ(p->value, 5);
  Probe::Delete(p);
}

TEST(GrowArray, IndexNineMakesTwoMoreBlocksAndLandsInItemOneOfTheThird) {
  TGrowArray<int> a;
  a.SetAt(9, 42);
  const TGrowArray<int>* second = a.GetNextBlock();
  ASSERT_NE(second, nullptr);
  const TGrowArray<int>* third = second->GetNextBlock();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->GetNextBlock(), nullptr);
  EXPECT_EQ(third->GetAt(1), 42);
  EXPECT_EQ(a.GetAt(9), 42);
  EXPECT_EQ(a.GetAt(8), 0);  // new blocks start empty
}

TEST(GrowArray, RemoveAllDropsTheChainAndClearsTheCount) {
  TGrowArray<int> a;
  for (int i = 0; i < 40; ++i) a.SetAt(i, i * i);
  a.SetCount(40);
  EXPECT_EQ(a.GetAt(39), 39 * 39);
  EXPECT_EQ(a.GetAt(3), 9);
  a.RemoveAll();
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetNextBlock(), nullptr);
  EXPECT_EQ(a.GetAt(3), 9);  // the embedded block keeps its items
}

TEST(GLPtrArray, LeavesItsElementsAlone) {
  int x = 1, y = 2;
  auto* a = new TGLPtrArray<int>;
  a->Add(&x);
  a->InsertAt(0, &y);
  EXPECT_EQ(a->GetAt(0), &y);
  EXPECT_EQ(a->GetAt(1), &x);
  delete a;
  EXPECT_EQ(x + y, 3);
}

}  // namespace
