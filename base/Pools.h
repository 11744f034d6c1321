#pragma once
// Entity pools and the pointer arrays that hold entities.
//
// Mesh entities are created by the hundred thousand during an import and
// almost never freed one by one, so each entity class draws fixed-size slots
// from its own pool of 1 MiB blocks. A slot is never reused and the blocks go
// back to the system only at exit. Under the sanitizer build the pools hand out
// plain heap objects instead, so that a use after delete is caught.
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
  void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t end = start + size + kHugePage;
  if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  void* p = reinterpret_cast<void*>(aligned);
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

// Zeroed memory for a pool region: below 2 MiB in small pages as they are
// first written, otherwise as MapHuge.
inline void* MapZeroed(size_t size) {
  if (size >= kHugePage) return MapHuge(size);
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}
// Zeroed memory for room that its user faults in itself (in pieces, on
// the cores): as MapZeroed, but the small pages are left to come as they
// are first written.
inline void* MapRoom(size_t size) {
  if (size >= kHugePage) return MapHuge(size, false);
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}
// Gives back what MapZeroed, MapRoom or MapHuge returned for `size` bytes.
inline void Unmap(void* p, size_t size) {
  ::munmap(p, size >= kHugePage ? (size + kHugePage - 1) / kHugePage * kHugePage : size);
}
}  // namespace pool_detail

// One pool per entity class. A block holds the objects back to back at a
// fixed stride; nothing links them, since nothing walks a pool and a slot is
// never handed out again. Blocks come zeroed from the system, so a fresh
// slot is zero without writing it; a deleted slot is zeroed once. Plain heap
// objects (the sanitizer build) carry a {previous, next} link in front, so
// that the pool can free those still alive at exit.
template <class T>
class TMem {
 public:
  struct Element {
    Element* prev;
    Element* next;
  };

  static constexpr size_t kBlockSize = 0x100000;
  static constexpr size_t kAlign = std::max(alignof(T), alignof(void*));
  // The block's first word links to the next block; slots follow.
  static constexpr size_t kFirstOffset = pool_detail::RoundUp(sizeof(void*), kAlign);
  static constexpr size_t kStride = pool_detail::RoundUp(sizeof(T), kAlign);
  static_assert(kFirstOffset + 2 * kStride <= kBlockSize, "entity too large for a pool block");
  // The link in front of a plain heap object.
  static constexpr size_t kHeaderSize = pool_detail::RoundUp(sizeof(Element), kAlign);

  // Supplies `size` zeroed bytes, or NULL; `release` gives them back.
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

  // Frees every block (block mode) or every live object's memory (plain
  // mode) without running destructors: entities alive at exit are dropped.
  virtual ~TMem() {
    for (Element* e = m_last; e != nullptr;) {
      Element* prev = e->prev;
      ::operator delete(e, std::align_val_t(kAlign));
      e = prev;
    }
    for (const Region& r : m_regions) m_release(r.at, r.size);
  }

  // A constructed object in a fresh zeroed slot. Throws CMemoryException
  // when the heap cannot supply a block.
  template <class... Args>
  T* New(Args&&... args) {
    static_assert(std::is_nothrow_constructible_v<T, Args...>, "pool objects are built without throwing");
    void* slot = m_plainHeap ? NewHeapSlot() : NewBlockSlot();
    Bump(m_liveCount, 1);
    return ::new (slot) T(std::forward<Args>(args)...);
  }

  // Runs the object's destructor and gives up its slot: a slot of a block
  // is zeroed and never handed out again; a plain heap object is freed.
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
    } else {
      std::memset(static_cast<void*>(p), 0, kStride);
    }
  }

  // Makes room for `count` more objects ahead of a bulk of New calls (an
  // import) and writes that room once on the machine's cores, so that the
  // system supplies its fresh pages there instead of one at a time to the
  // thread that then makes the objects. The objects come out as without
  // it; the room is what they would take. Plain heap pools do nothing.
  // `stop`, when given, is asked on the calling thread every few
  // milliseconds meanwhile (a progress's Cancel): once it answers true the
  // rest of the room is left to be faulted in as it is used, and Prepare
  // returns false.
  bool Prepare(size_t count, const std::function<bool()>& stop = {}) {
    if (m_plainHeap || count == 0) return true;
    constexpr size_t kSlotsPerBlock = (kBlockSize - 1 - kFirstOffset) / kStride;
    size_t ahead = static_cast<size_t>(m_regionEnd - m_regionNext) / kBlockSize;
    for (const Region& r : m_pending) ahead += r.size / kBlockSize;
    const size_t blocks = (count + kSlotsPerBlock - 1) / kSlotsPerBlock + 1;
    if (blocks <= ahead) return true;
    const size_t size = (blocks - ahead) * kBlockSize;
    CallOrThrowMemory([&] {
      m_regions.reserve(m_regions.size() + 1);
      m_pending.reserve(m_pending.size() + 1);
    });
    char* at = static_cast<char*>(m_allocRoom(size));
    if (at == nullptr) AfxThrowMemoryException();
    m_regions.push_back({at, size});
    m_pending.push_back({at, size});
    Bump(m_heldBytes, static_cast<ptrdiff_t>(size));
    return FaultInPages(at, size, stop);
  }

  bool IsPlainHeap() const { return m_plainHeap; }
  // The counts may be read on any thread (a measurement beside the work).
  size_t GetLiveCount() const { return m_liveCount.load(std::memory_order_relaxed); }
  // Bytes the pool holds from the system: its regions (block mode) or its
  // live objects with their links (plain mode).
  size_t GetHeldBytes() const {
    return m_plainHeap ? GetLiveCount() * (kHeaderSize + kStride) : m_heldBytes.load(std::memory_order_relaxed);
  }
  size_t GetBlockCount() const { return m_blockCount; }
  size_t GetRegionCount() const { return m_regions.size(); }
  // Start of the newest block in use (NULL in plain mode or before the
  // first New).
  const void* GetNewestBlock() const { return m_newestBlock; }

 private:
  // Only the pool's own thread writes its counts.
  static void Bump(std::atomic<size_t>& count, ptrdiff_t by) {
    count.store(count.load(std::memory_order_relaxed) + static_cast<size_t>(by), std::memory_order_relaxed);
  }

  static Element* ElementOf(T* p) { return reinterpret_cast<Element*>(reinterpret_cast<char*>(p) - kHeaderSize); }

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
    char* at = m_nextFree;
    // The rule keeps (last - block start) + 2 x stride within 0xFFFFF, so
    // the tail of every block stays unused.
    if (m_newestBlock == nullptr || static_cast<size_t>(at - static_cast<char*>(m_newestBlock)) + kStride > kBlockSize - 1)
      at = TakeBlock();
    m_nextFree = at + kStride;
    return at;
  }

  char* TakeBlock() {
    if (m_regionNext == m_regionEnd) TakeRegion();
    void* block = m_regionNext;
    m_regionNext += kBlockSize;
    if (m_newestBlock != nullptr) {
      *static_cast<void**>(m_newestBlock) = block;
    } else {
      m_firstBlock = block;
    }
    m_newestBlock = block;
    ++m_blockCount;
    return static_cast<char*>(block) + kFirstOffset;
  }

  // A pool that outgrows its first block serves bulk work (an import, a
  // smoothing step): later regions double up to kMaxRegionBlocks, so that
  // the system maps and faults its memory in large pieces (2 MiB pages
  // from the second region on).
  void TakeRegion() {
    if (!m_pending.empty()) {
      m_regionNext = static_cast<char*>(m_pending.front().at);
      m_regionEnd = m_regionNext + m_pending.front().size;
      m_pending.erase(m_pending.begin());
      return;
    }
    const size_t blocks = std::clamp<size_t>(m_blockCount, 1, kMaxRegionBlocks);
    const size_t size = blocks * kBlockSize;
    CallOrThrowMemory([&] { m_regions.reserve(m_regions.size() + 1); });
    void* at = m_allocBlock(size);
    if (at == nullptr) AfxThrowMemoryException();
    m_regions.push_back({at, size});
    Bump(m_heldBytes, static_cast<ptrdiff_t>(size));
    m_regionNext = static_cast<char*>(at);
    m_regionEnd = m_regionNext + size;
  }

  bool m_plainHeap;
  BlockAllocator m_allocBlock;
  BlockAllocator m_allocRoom;
  BlockRelease m_release;
  struct Region {
    void* at;
    size_t size;
  };
  std::vector<Region> m_regions;
  std::vector<Region> m_pending;  // regions made room in by Prepare, not yet taken
  char* m_regionNext = nullptr;  // the region's next unused block
  char* m_regionEnd = nullptr;
  void* m_firstBlock = nullptr;
  void* m_newestBlock = nullptr;
  char* m_nextFree = nullptr;  // where the slot after the last handed out would start
  Element* m_last = nullptr;   // newest live plain heap object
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
    for (T* p : *this) {
      if constexpr (requires { T::Delete(p); }) {
        T::Delete(p);
      } else {
        delete p;
      }
      CProgress::KeepRunningAlive();
    }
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
