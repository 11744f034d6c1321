#pragma once
// Entity pools and the pointer arrays that hold entities.
//
// Mesh entities are created by the hundred thousand during an import, and a
// whole model's are deleted when an edit replaces it, so each entity class
// draws fixed-size slots from its own pool of 1 MiB blocks. A deleted
// entity's slot is handed out again, and a block left without entities goes
// back to the system, so that a long editing run keeps only what its models
// need. Under the sanitizer build the pools hand out plain heap objects
// instead, so that a use after delete is caught.
//
// The arrays own their entities only through DeleteAll: destroying an array
// releases its pointer storage and leaves the entities alone.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/mman.h>

#include "base/Pieces.h"
#include "base/Progress.h"
#include "platform/Exceptions.h"

class CArchive;

#ifdef ZV_SANITIZE_BUILD
inline constexpr bool kPoolsUsePlainHeap = true;
#else
inline constexpr bool kPoolsUsePlainHeap = false;
#endif

namespace pool_detail {
constexpr size_t RoundUp(size_t n, size_t a) { return (n + a - 1) / a * a; }

constexpr size_t kHugePage = size_t{1} << 21;

// Whether the system gives 2 MiB pages to memory that asks for them.
inline bool HugePagesOnRequest() {
  static const bool on = [] {
    FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (f == nullptr) return false;
    char mode[128] = {};
    const bool read = std::fgets(mode, sizeof mode, f) != nullptr;
    std::fclose(f);
    return read && std::strstr(mode, "[never]") == nullptr;
  }();
  return on;
}

// `size` bytes of zeroed memory straight from the system, starting on a
// multiple of `align` (a power of two, at least a page); NULL when the
// system has none.
inline void* MapAligned(size_t size, size_t align) {
  void* raw = ::mmap(nullptr, size + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + align - 1) / align * align;
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t end = start + size + align;
  if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  return reinterpret_cast<void*>(aligned);
}

// Zeroed memory straight from the system for large arrays and pool
// regions: a whole number of 2 MiB pages, starting on such a page, asked
// for as 2 MiB pages. Those fault in one at a time instead of 512 small
// pages each, take fewer address-translation misses, and a 2 MiB page that
// the system had handed out before comes back without a fresh page's cost
// (which, on virtual machines, is most of building a large mesh). Where the
// system gives none, the small pages are faulted in with one call. NULL
// when the system has no memory; Unmap(p, size) gives it back.
inline void* MapHuge(size_t size, bool populate = true) {
  size = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* p = MapAligned(size, kHugePage);
  if (p == nullptr) return nullptr;
  // Advice only: without it the memory works the same.
  if (HugePagesOnRequest()) {
    ::madvise(p, size, MADV_HUGEPAGE);
  } else if (populate) {
#ifdef MADV_POPULATE_WRITE
    ::madvise(p, size, MADV_POPULATE_WRITE);
#endif
  }
  return p;
}

// Where a pool region starts: on a multiple of its blocks' size, so that a
// slot finds its block from its own address.
constexpr size_t kRegionAlign = size_t{1} << 20;

// Zeroed memory for a pool region: below 2 MiB in small pages as they are
// first written, otherwise as MapHuge; either way starting on a multiple
// of kRegionAlign.
inline void* MapZeroed(size_t size) {
  if (size >= kHugePage) return MapHuge(size);
  return MapAligned(size, kRegionAlign);
}
// Zeroed memory for room that its user faults in itself (in pieces, on
// the cores): as MapZeroed, but the small pages are left to come as they
// are first written.
inline void* MapRoom(size_t size) {
  if (size >= kHugePage) return MapHuge(size, false);
  return MapAligned(size, kRegionAlign);
}
// Gives back what MapZeroed, MapRoom or MapHuge returned for `size` bytes.
inline void Unmap(void* p, size_t size) {
  ::munmap(p, size >= kHugePage ? (size + kHugePage - 1) / kHugePage * kHugePage : size);
}
}  // namespace pool_detail

// One pool per entity class. A pool takes its memory from the system in
// regions of one or more 1 MiB blocks, each block on a multiple of 1 MiB.
// A block starts with its head, whose first word links to the next block
// in use (the chain runs from the oldest block to the newest); the objects
// follow back to back at a fixed stride. A deleted object's slot is zeroed
// and joins its block's free slots, which New hands out again before it
// takes a fresh slot. A block whose last object goes is given back to the
// system at once (the newest block, which New is filling, excepted): its
// memory goes, its addresses stay reserved, and the region goes back whole
// once none of its blocks is in use. Memory comes zeroed from the system,
// so a fresh slot is zero without writing it.
// Plain heap objects (the sanitizer build) carry a {previous, next} link in
// front, so that the pool can free those still alive at exit.
template <class T>
class TMem {
 public:
  struct Element {
    Element* prev;
    Element* next;
  };

  static constexpr size_t kBlockSize = 0x100000;
  static constexpr size_t kAlign = std::max(alignof(T), alignof(void*));

  struct Region;
  // The head of a block.
  struct Block {
    Block* next;  // the next block of the chain (NULL in the newest)
    Block* prev;
    void* free;        // the slot given up last; each links to the one before
    Block* nextOpen;   // the blocks with free slots, the last one opened first
    Block* prevOpen;
    Region* region;
    size_t live;       // objects alive in the block
  };
  static_assert(std::is_standard_layout_v<Block> && offsetof(Block, next) == 0);

  // The block's head comes first; slots follow.
  static constexpr size_t kFirstOffset = pool_detail::RoundUp(sizeof(Block), kAlign);
  static constexpr size_t kStride = pool_detail::RoundUp(sizeof(T), kAlign);
  static_assert(kFirstOffset + 2 * kStride <= kBlockSize, "entity too large for a pool block");
  // A block holds its slots while (last - block start) + 2 x stride stays
  // within 0xFFFFF, so the last few bytes of a block stay unused.
  static constexpr size_t kSlotsPerBlock = (kBlockSize - 1 - kFirstOffset) / kStride;
  // The link in front of a plain heap object.
  static constexpr size_t kHeaderSize = pool_detail::RoundUp(sizeof(Element), kAlign);

  // Supplies `size` zeroed bytes starting on a multiple of kBlockSize, or
  // NULL; `release` gives them back.
  using BlockAllocator = void* (*)(size_t);
  using BlockRelease = void (*)(void*, size_t);
  // A pool takes its blocks in regions of several blocks once it has
  // grown past one, up to this many.
  static constexpr size_t kMaxRegionBlocks = 8;

  // allocBlock and release supply and take back the regions (replaced by
  // tests that count them or need a failing heap); by default regions are
  // MapZeroed, and the room Prepare makes is MapRoom.
  explicit TMem(bool plainHeap = kPoolsUsePlainHeap, BlockAllocator allocBlock = nullptr,
                BlockRelease release = &pool_detail::Unmap)
      : m_plainHeap(plainHeap),
        m_allocBlock(allocBlock != nullptr ? allocBlock : &pool_detail::MapZeroed),
        m_allocRoom(allocBlock != nullptr ? allocBlock : &pool_detail::MapRoom),
        m_release(release) {}
  TMem(const TMem&) = delete;
  TMem& operator=(const TMem&) = delete;

  // Frees every region (block mode) or every live object's memory (plain
  // mode) without running destructors: entities alive at exit are dropped.
  virtual ~TMem() {
    for (Element* e = m_last; e != nullptr;) {
      Element* prev = e->prev;
      ::operator delete(e, std::align_val_t(kAlign));
      e = prev;
    }
    for (const std::unique_ptr<Region>& r : m_regions) m_release(r->at, r->size);
  }

  // A constructed object in a zeroed slot: one given up before, else a
  // fresh one. Throws CMemoryException when the system cannot supply a
  // block.
  template <class... Args>
  T* New(Args&&... args) {
    static_assert(std::is_nothrow_constructible_v<T, Args...>, "pool objects are built without throwing");
    void* slot = m_plainHeap ? NewHeapSlot() : NewBlockSlot();
    Bump(m_liveCount, 1);
    return ::new (slot) T(std::forward<Args>(args)...);
  }

  // Runs the object's destructor and gives up its slot: a slot of a block
  // is zeroed and handed out again by a later New; a block left without
  // objects goes back to the system. A plain heap object is freed.
  void Delete(T* p) {
    if (p == nullptr) return;
    p->~T();
    Bump(m_liveCount, -1);
    if (m_plainHeap) {
      Element* e = ElementOf(p);
      if (e->prev != nullptr) e->prev->next = e->next;
      if (e->next != nullptr) e->next->prev = e->prev;
      if (m_last == e) m_last = e->prev;
      ::operator delete(e, std::align_val_t(kAlign));
      return;
    }
    Block* b = BlockOf(p);
    std::memset(static_cast<void*>(p), 0, kStride);
    *reinterpret_cast<void**>(p) = b->free;
    if (b->free == nullptr) Open(b);
    b->free = p;
    ++m_freeSlots;
    if (--b->live == 0 && b != m_newest) GiveBack(b);
  }

  // Makes room for `count` more objects ahead of a bulk of New calls (an
  // import) and writes that room once on the machine's cores, so that the
  // system supplies its fresh pages there instead of one at a time to the
  // thread that then makes the objects. Free slots count as room. The
  // objects come out as without it; the room is what they would take.
  // Plain heap pools do nothing. `stop`, when given, is asked on the
  // calling thread every few milliseconds meanwhile (a progress's Cancel):
  // once it answers true the rest of the room is left to be faulted in as
  // it is used, and Prepare returns false.
  bool Prepare(size_t count, const std::function<bool()>& stop = {}) {
    if (m_plainHeap || count <= m_freeSlots) return true;
    count -= m_freeSlots;
    size_t ahead = m_current != nullptr ? m_current->blocks - m_current->taken : 0;
    for (const Region* r : m_pending) ahead += r->blocks;
    const size_t blocks = (count + kSlotsPerBlock - 1) / kSlotsPerBlock + 1;
    if (blocks <= ahead) return true;
    CallOrThrowMemory([&] { m_pending.reserve(m_pending.size() + 1); });
    Region* r = AddRegion(m_allocRoom, (blocks - ahead) * kBlockSize);
    m_pending.push_back(r);
    return FaultInPages(r->at, r->size, stop);
  }

  bool IsPlainHeap() const { return m_plainHeap; }
  // The counts may be read on any thread (a measurement beside the work).
  size_t GetLiveCount() const { return m_liveCount.load(std::memory_order_relaxed); }
  // Bytes the pool holds from the system: its regions less the blocks given
  // back (block mode) or its live objects with their links (plain mode).
  size_t GetHeldBytes() const {
    return m_plainHeap ? GetLiveCount() * (kHeaderSize + kStride) : m_heldBytes.load(std::memory_order_relaxed);
  }
  // Blocks in use (in the chain).
  size_t GetBlockCount() const { return m_blockCount; }
  size_t GetRegionCount() const { return m_regions.size(); }
  // Slots given up and not yet handed out again.
  size_t GetFreeSlotCount() const { return m_freeSlots; }
  // The oldest and the newest block in use (NULL in plain mode or before
  // the first New).
  const void* GetFirstBlock() const { return m_first; }
  const void* GetNewestBlock() const { return m_newest; }

  struct Region {
    char* at;
    size_t size;
    size_t blocks;
    size_t taken = 0;  // blocks [0, taken) have been taken; the rest are fresh
    size_t inUse = 0;  // taken blocks in use (the others are given back)
    size_t given = 0;  // taken blocks given back
  };

 private:
  // Only the pool's own thread writes its counts.
  static void Bump(std::atomic<size_t>& count, ptrdiff_t by) {
    count.store(count.load(std::memory_order_relaxed) + static_cast<size_t>(by), std::memory_order_relaxed);
  }

  static Element* ElementOf(T* p) { return reinterpret_cast<Element*>(reinterpret_cast<char*>(p) - kHeaderSize); }
  static Block* BlockOf(void* p) {
    return reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(p) / kBlockSize * kBlockSize);
  }

  void* NewHeapSlot() {
    auto* e = CallOrThrowMemory(
        [] { return static_cast<Element*>(::operator new(kHeaderSize + kStride, std::align_val_t(kAlign))); });
    std::memset(static_cast<void*>(e), 0, kHeaderSize + kStride);
    e->prev = m_last;
    if (m_last != nullptr) m_last->next = e;
    m_last = e;
    return reinterpret_cast<char*>(e) + kHeaderSize;
  }

  void* NewBlockSlot() {
    if (Block* b = m_open) {
      void** slot = static_cast<void**>(b->free);
      b->free = *slot;
      *slot = nullptr;
      ++b->live;
      --m_freeSlots;
      if (b->free == nullptr) Close(b);
      return slot;
    }
    if (m_fresh == 0) StartBlock();
    char* at = m_nextFresh;
    m_nextFresh += kStride;
    --m_fresh;
    ++m_newest->live;
    return at;
  }

  // The blocks with free slots.
  void Open(Block* b) {
    b->prevOpen = nullptr;
    b->nextOpen = m_open;
    if (m_open != nullptr) m_open->prevOpen = b;
    m_open = b;
  }
  void Close(Block* b) {
    if (b->prevOpen != nullptr) {
      b->prevOpen->nextOpen = b->nextOpen;
    } else {
      m_open = b->nextOpen;
    }
    if (b->nextOpen != nullptr) b->nextOpen->prevOpen = b->prevOpen;
    b->nextOpen = b->prevOpen = nullptr;
  }

  // A new newest block, at the end of the chain.
  void StartBlock() {
    Block* b = TakeBlock();
    b->next = nullptr;
    b->prev = m_newest;
    b->free = nullptr;
    b->nextOpen = b->prevOpen = nullptr;
    b->live = 0;
    if (m_newest != nullptr) {
      m_newest->next = b;
    } else {
      m_first = b;
    }
    m_newest = b;
    m_nextFresh = reinterpret_cast<char*>(b) + kFirstOffset;
    m_fresh = kSlotsPerBlock;
    ++m_blockCount;
  }

  // The current region's next block, else room made by Prepare, else a new
  // region. A block given back is not taken again: its memory would come
  // back a small page at a time, a fault each (on a virtual machine a slow
  // one), where a fresh region comes in 2 MiB pages; it keeps only its
  // addresses until its region goes.
  Block* TakeBlock() {
    if (m_current == nullptr || m_current->taken == m_current->blocks) {
      Region* done = m_current;
      if (!m_pending.empty()) {
        m_current = m_pending.front();
        m_pending.erase(m_pending.begin());
      } else {
        m_current = AddRegion(m_allocBlock, std::clamp<size_t>(m_blockCount, 1, kMaxRegionBlocks) * kBlockSize);
      }
      if (done != nullptr && done->inUse == 0) ReleaseRegion(done);
    }
    Region* r = m_current;
    auto* b = reinterpret_cast<Block*>(r->at + r->taken * kBlockSize);
    ++r->taken;
    ++r->inUse;
    b->region = r;
    return b;
  }

  // A block without objects (not the newest) leaves the chain and goes back
  // to the system: with its whole region when that has no other block in
  // use and is not the one fresh blocks come from.
  void GiveBack(Block* b) {
    Close(b);
    m_freeSlots -= kSlotsPerBlock;
    if (b->prev != nullptr) {
      b->prev->next = b->next;
    } else {
      m_first = b->next;
    }
    b->next->prev = b->prev;  // b is not the newest: a block follows
    --m_blockCount;
    Region* r = b->region;
    --r->inUse;
    if (r->inUse == 0 && r != m_current) {
      ReleaseRegion(r);
      return;
    }
    // Advice: where the system does not take it, the block stays as it is.
    ::madvise(b, kBlockSize, MADV_DONTNEED);
    ++r->given;
    Bump(m_heldBytes, -static_cast<ptrdiff_t>(kBlockSize));
  }

  Region* AddRegion(BlockAllocator allocate, size_t size) {
    auto region = CallOrThrowMemory([&] {
      m_regions.reserve(m_regions.size() + 1);
      auto r = std::make_unique<Region>();
      r->blocks = size / kBlockSize;
      return r;
    });
    void* at = allocate(size);
    if (at == nullptr) AfxThrowMemoryException();
    if (reinterpret_cast<uintptr_t>(at) % kBlockSize != 0) {
      // Blocks must start on a multiple of their size; an allocator that
      // cannot do that supplies no usable memory.
      m_release(at, size);
      AfxThrowMemoryException();
    }
    region->at = static_cast<char*>(at);
    region->size = size;
    m_regions.push_back(std::move(region));
    Bump(m_heldBytes, static_cast<ptrdiff_t>(size));
    return m_regions.back().get();
  }

  void ReleaseRegion(Region* r) {
    Bump(m_heldBytes, -static_cast<ptrdiff_t>(r->size - r->given * kBlockSize));
    m_release(r->at, r->size);
    for (auto it = m_regions.begin(); it != m_regions.end(); ++it) {
      if (it->get() != r) continue;
      m_regions.erase(it);
      break;
    }
  }

  bool m_plainHeap;
  BlockAllocator m_allocBlock;
  BlockAllocator m_allocRoom;
  BlockRelease m_release;
  std::vector<std::unique_ptr<Region>> m_regions;
  Region* m_current = nullptr;     // the region fresh blocks come from
  std::vector<Region*> m_pending;  // regions made room in by Prepare, not yet taken
  Block* m_first = nullptr;
  Block* m_newest = nullptr;
  Block* m_open = nullptr;        // the blocks with free slots
  char* m_nextFresh = nullptr;    // the newest block's next fresh slot
  size_t m_fresh = 0;             // fresh slots left in the newest block
  size_t m_freeSlots = 0;         // slots given up, not handed out again
  Element* m_last = nullptr;      // newest live plain heap object
  size_t m_blockCount = 0;
  std::atomic<size_t> m_liveCount{0};
  std::atomic<size_t> m_heldBytes{0};
};

// The pool of one entity class, created on first use and destroyed at exit.
template <class T>
TMem<T>& EntityPool() {
  static TMem<T> pool;
  return pool;
}

// The framework's typed pointer array with the method names callers use.
template <class T>
class TPtrArray {
 public:
  TPtrArray() = default;
  TPtrArray(const TPtrArray&) = delete;
  TPtrArray& operator=(const TPtrArray&) = delete;
  virtual ~TPtrArray() = default;

  int GetSize() const { return static_cast<int>(m_data.size()); }
  int GetCount() const { return GetSize(); }
  int GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return m_data.empty(); }

  T* GetAt(int i) const { return m_data[static_cast<size_t>(i)]; }
  void SetAt(int i, T* p) { m_data[static_cast<size_t>(i)] = p; }
  T*& ElementAt(int i) { return m_data[static_cast<size_t>(i)]; }
  T* operator[](int i) const { return GetAt(i); }
  T*& operator[](int i) { return ElementAt(i); }
  T** GetData() { return m_data.data(); }
  T* const* GetData() const { return m_data.data(); }

  // Growing may throw CMemoryException; the array is then unchanged.
  int Add(T* p) {
    Guard([&] { m_data.push_back(p); });
    return GetSize() - 1;
  }
  void SetSize(int n) {
    Guard([&] { m_data.resize(static_cast<size_t>(n), nullptr); });
  }
  void SetAtGrow(int i, T* p) {
    if (i >= GetSize()) SetSize(i + 1);
    SetAt(i, p);
  }
  void InsertAt(int i, T* p, int count = 1) {
    Guard([&] { m_data.insert(m_data.begin() + i, static_cast<size_t>(count), p); });
  }
  void RemoveAt(int i, int count = 1) { m_data.erase(m_data.begin() + i, m_data.begin() + i + count); }
  void RemoveAll() {
    m_data.clear();
    m_data.shrink_to_fit();
  }
  int Append(const TPtrArray& src) {
    int old = GetSize();
    Guard([&] { m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end()); });
    return old;
  }
  void Copy(const TPtrArray& src) {
    if (&src != this) Guard([&] { m_data = src.m_data; });
  }
  void Reserve(int n) {
    Guard([&] { m_data.reserve(static_cast<size_t>(n)); });
  }
  // Exchanges the contents of two arrays in O(1).
  void Swap(TPtrArray& other) noexcept { m_data.swap(other.m_data); }
  // Keeps the elements for which keep(p) holds, in their order.
  template <class Pred>
  void KeepIf(Pred keep) {
    m_data.erase(std::remove_if(m_data.begin(), m_data.end(), [&](T* p) { return !keep(p); }), m_data.end());
  }

  auto begin() { return m_data.begin(); }
  auto end() { return m_data.end(); }
  auto begin() const { return m_data.begin(); }
  auto end() const { return m_data.end(); }

 private:
  template <class F>
  static void Guard(F f) {
    try {
      f();
    } catch (const std::bad_alloc&) {
      AfxThrowMemoryException();
    } catch (const std::length_error&) {
      AfxThrowMemoryException();
    }
  }

  std::vector<T*> m_data;
};

// A pointer array that can delete its entities. The bare template deletes
// each element through the entity's own Delete (pool entities) or with
// delete (arrays of arrays); derived arrays add unlinking.
template <class T>
class CEntityPtrArray : public TPtrArray<T> {
 public:
  ~CEntityPtrArray() override = default;
  virtual void Serialize(CArchive&) {}
  virtual void DeleteAll() {
    ForEachKeepingAlive(*this, [](T* p) {
      if constexpr (requires { T::Delete(p); }) {
        T::Delete(p);
      } else {
        delete p;
      }
    });
    this->RemoveAll();
  }
};

// The rendering library's typed pointer array; it never deletes its
// elements.
template <class T>
class TGLPtrArray : public TPtrArray<T> {
 public:
  ~TGLPtrArray() override = default;
};

// A chained array in blocks of four items. The first block is embedded in
// its owner; the count lives there and is kept by the owner, the array only
// clears it.
template <class T>
class TGrowArray {
 public:
  static constexpr int kBlockItems = 4;

  TGrowArray() = default;
  TGrowArray(const TGrowArray&) = delete;
  TGrowArray& operator=(const TGrowArray&) = delete;
  virtual ~TGrowArray() { DeleteChain(); }

  // Stores item i, creating the blocks it needs (CMemoryException when the
  // heap is exhausted).
  void SetAt(int i, const T& value) { BlockFor(i, true)->m_items[i % kBlockItems] = value; }
  // Item i; no bounds check: the caller knows its count.
  const T& GetAt(int i) const { return const_cast<TGrowArray*>(this)->BlockFor(i, false)->m_items[i % kBlockItems]; }
  T& ElementAt(int i) { return BlockFor(i, false)->m_items[i % kBlockItems]; }

  // Makes sure n blocks follow this one, creating the missing ones empty.
  void Grow(int n) {
    TGrowArray* b = this;
    for (int k = 0; k < n; ++k) {
      if (b->m_next == nullptr) {
        try {
          b->m_next = new TGrowArray;
        } catch (const std::bad_alloc&) {
          AfxThrowMemoryException();
        }
      }
      b = b->m_next;
    }
  }

  // Deletes every block after this one and clears the count.
  void RemoveAll() {
    DeleteChain();
    m_count = 0;
  }

  int GetCount() const { return m_count; }
  void SetCount(int n) { m_count = n; }
  const TGrowArray* GetNextBlock() const { return m_next; }

 private:
  TGrowArray* BlockFor(int i, bool grow) {
    if (grow && i >= kBlockItems) Grow(i / kBlockItems);
    TGrowArray* b = this;
    for (int k = i / kBlockItems; k > 0; --k) b = b->m_next;
    return b;
  }

  // Iterative, so that a long chain cannot exhaust the stack.
  void DeleteChain() {
    TGrowArray* b = m_next;
    m_next = nullptr;
    while (b != nullptr) {
      TGrowArray* next = b->m_next;
      b->m_next = nullptr;
      delete b;
      b = next;
    }
  }

  T m_items[kBlockItems]{};
  TGrowArray* m_next = nullptr;
  int m_count = 0;
};
