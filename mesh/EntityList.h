#pragma once
// The adjacency lists of the mesh entities (the facets of a vertex, the
// facets of a ridge, the ridges of a vertex). They hold a few pointers
// each, so the first N live inside the entity and short lists take a plain
// heap array searched from the front; an import of millions of vertices
// then costs no allocation per vertex. Entities never move, so the list
// needs no copy or move.
//
// A list can also grow long: a fan of facets around one apex, or thousands
// of file corners welded into one point. Past kIndexedCapacity slots a list
// keeps a hash index from entry to slot, so that adding an entry (with its
// duplicate check) and removing one cost the same at any length. Removal
// keeps the order of the rest: an entry from the middle leaves a hole,
// closed up in one pass when the holes outnumber the entries or when the
// list is next read by position.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/Exceptions.h"

template <class T, unsigned N>
class TEntityList {
  static_assert(N >= 1 && N <= 16);

 public:
  TEntityList() noexcept = default;
  TEntityList(const TEntityList&) = delete;
  TEntityList& operator=(const TEntityList&) = delete;
  ~TEntityList() { Free(); }

  int GetSize() const { return static_cast<int>(m_size); }
  bool IsEmpty() const { return m_size == 0; }
  T* operator[](int i) const { return Data()[i]; }
  T* const* begin() const { return Data(); }
  T* const* end() const { return Data() + m_size; }

  // Position of p, or -1.
  int Find(const T* p) const {
    if (IsIndexed()) {
      const int32_t slot = m_big->Lookup(p);
      if (slot < 0) return -1;
      if (m_big->holes != 0) {
        m_big->Compact();
        return m_big->Lookup(p);
      }
      return slot - static_cast<int32_t>(m_big->first);
    }
    T* const* d = Data();
    for (uint32_t i = 0; i < m_size; ++i)
      if (d[i] == p) return static_cast<int>(i);
    return -1;
  }
  bool Contains(const T* p) const {
    if (IsIndexed()) return m_big->Lookup(p) >= 0;
    return Find(p) >= 0;
  }

  // Appends p unless it is listed already; TRUE when appended.
  // CMemoryException when the heap is exhausted.
  bool AddUnique(T* p) {
    if (Contains(p)) return false;
    Append(p);
    return true;
  }
  // Appends p, which the caller knows is not listed (a facet being made):
  // AddUnique without the search. CMemoryException when the heap is
  // exhausted.
  void AppendNew(T* p) { Append(p); }
  // Removes entry i, keeping the order of the rest.
  void RemoveAt(int i) {
    if (IsIndexed()) {
      Data();  // closes the holes, so that i names a slot
      m_big->RemoveSlot(m_big->first + static_cast<uint32_t>(i));
      --m_size;
      return;
    }
    T** d = SmallData();
    std::memmove(d + i, d + i + 1, (m_size - static_cast<uint32_t>(i) - 1) * sizeof(T*));
    --m_size;
  }
  // Removes p; TRUE when it was listed.
  bool Remove(const T* p) {
    if (IsIndexed()) {
      const int32_t slot = m_big->Lookup(p);
      if (slot < 0) return false;
      m_big->RemoveSlot(static_cast<uint32_t>(slot));
      --m_size;
      // Holes never outnumber the entries, so a list that shrinks keeps
      // its reads and its memory in proportion to what it holds.
      if (m_big->holes > m_size) m_big->Compact();
      return true;
    }
    int i = Find(p);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
  }
  // Empties the list and gives back its heap storage.
  void RemoveAll() {
    Free();
    m_size = 0;
  }
  // A list that fits its inline slots again (it grew past them while facets
  // were replaced) moves back into them and gives back its heap storage.
  void ShrinkToFit() {
    if (!OnHeap() || m_size > N) return;
    T* kept[N];
    std::memcpy(kept, Data(), m_size * sizeof(T*));
    Free();
    std::memcpy(m_inline, kept, m_size * sizeof(T*));
    std::fill(m_inline + m_size, m_inline + N, nullptr);
  }

  // Lists of more slots than this keep a hash index.
  static constexpr uint32_t kIndexedCapacity = 16;

 private:
  // The block of an indexed list: this header, the slots, then the hash
  // table (slot + 1 per cell, 0 for an empty cell; twice the slots).
  struct Big {
    uint32_t first;  // slot of the first entry
    uint32_t used;   // slots from 0 that hold entries or holes
    uint32_t holes;  // empty slots between first and used
    uint32_t mask;   // hash table cells - 1

    T** Slots() { return reinterpret_cast<T**>(this + 1); }
    uint32_t* Table(uint32_t cap) { return reinterpret_cast<uint32_t*>(Slots() + cap); }
    uint32_t* Table() { return Table((mask + 1) / 2); }

    static size_t Bytes(uint32_t cap) { return sizeof(Big) + cap * sizeof(T*) + 2 * cap * sizeof(uint32_t); }
    static Big* Make(uint32_t cap) {
      auto* b = static_cast<Big*>(std::malloc(Bytes(cap)));
      if (b == nullptr) AfxThrowMemoryException();
      b->first = b->used = b->holes = 0;
      b->mask = 2 * cap - 1;
      std::memset(b->Table(cap), 0, 2 * cap * sizeof(uint32_t));
      return b;
    }

    uint32_t Home(const T* p) const {
      const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
      return static_cast<uint32_t>(h >> 32) & mask;
    }
    int32_t Lookup(const T* p) {
      T** slots = Slots();
      uint32_t* table = Table();
      for (uint32_t c = Home(p);; c = (c + 1) & mask) {
        if (table[c] == 0) return -1;
        if (slots[table[c] - 1] == p) return static_cast<int32_t>(table[c] - 1);
      }
    }
    void Index(uint32_t slot) {
      uint32_t* table = Table();
      uint32_t c = Home(Slots()[slot]);
      while (table[c] != 0) c = (c + 1) & mask;
      table[c] = slot + 1;
    }
    // Drops the cell of `slot` and shifts later cells of the same probe
    // run back, so that lookups need no tombstones.
    void Unindex(uint32_t slot) {
      T** slots = Slots();
      uint32_t* table = Table();
      uint32_t c = Home(slots[slot]);
      while (table[c] != slot + 1) c = (c + 1) & mask;
      for (uint32_t next = (c + 1) & mask; table[next] != 0; next = (next + 1) & mask) {
        const uint32_t home = Home(slots[table[next] - 1]);
        // The entry at `next` may move back to c unless its home lies
        // cyclically in (c, next].
        const bool stays = c < next ? (home > c && home <= next) : (home > c || home <= next);
        if (stays) continue;
        table[c] = table[next];
        c = next;
      }
      table[c] = 0;
    }
    void RemoveSlot(uint32_t slot) {
      T** slots = Slots();
      Unindex(slot);
      slots[slot] = nullptr;
      if (slot == first) {
        ++first;
        while (first < used && slots[first] == nullptr) ++first, --holes;
      } else if (slot + 1 == used) {
        --used;
        while (used > first && slots[used - 1] == nullptr) --used, --holes;
      } else {
        ++holes;
      }
      if (first == used) first = used = 0;
    }
    // Moves the entries to the front in order and rebuilds the index.
    void Compact() {
      T** slots = Slots();
      uint32_t n = 0;
      for (uint32_t s = first; s < used; ++s)
        if (slots[s] != nullptr) slots[n++] = slots[s];
      first = 0;
      used = n;
      holes = 0;
      std::memset(Table(), 0, (mask + 1) * sizeof(uint32_t));
      for (uint32_t s = 0; s < n; ++s) Index(s);
    }
  };

  bool IsIndexed() const { return m_cap > kIndexedCapacity; }
  bool OnHeap() const { return m_cap > N; }
  T** SmallData() { return OnHeap() ? m_heap : m_inline; }
  // The entries in order. An indexed list with holes closes them first:
  // positions are read only between edits, so this is paid once per burst
  // of removals.
  T* const* Data() const {
    if (IsIndexed()) {
      if (m_big->holes != 0) m_big->Compact();
      return m_big->Slots() + m_big->first;
    }
    return OnHeap() ? m_heap : m_inline;
  }

  void Append(T* p) {
    if (IsIndexed()) {
      if (m_big->used == m_cap) {
        // Compacting is enough when at least half the slots would come
        // free; otherwise the block doubles.
        if (m_size <= m_cap / 2) {
          m_big->Compact();
        } else {
          Grow();
        }
      }
      m_big->Slots()[m_big->used] = p;
      m_big->Index(m_big->used++);
      ++m_size;
      return;
    }
    if (m_size == m_cap) Grow();
    if (IsIndexed()) {
      Append(p);
      return;
    }
    SmallData()[m_size++] = p;
  }

  void Grow() {
    // Short heap arrays take an odd number of slots: malloc's chunks are 8
    // bytes of header plus a multiple of 16, so an odd count of pointers
    // fills its chunk. The first array has half the inline slots again
    // (one allocation for what most lists that leave them reach), later
    // ones two slots more each. Millions of vertices of valence 7 to 12
    // hold such arrays at once; a doubled array left them a third empty.
    uint32_t cap = m_cap * 2;  // into or within the indexed storage
    if (m_cap < kIndexedCapacity)
      cap = std::min(OnHeap() ? m_cap + 2 : std::max(m_cap + 1, m_cap + m_cap / 2) | 1, kIndexedCapacity);
    if (cap > kIndexedCapacity) {
      // The hash table's probes wrap with a mask, so its size (twice the
      // slots) must be a power of two whatever the inline size was.
      cap = std::bit_ceil(cap);
      Big* b = Big::Make(cap);
      T** to = b->Slots();
      uint32_t n = 0;
      if (IsIndexed()) {
        T** from = m_big->Slots();
        for (uint32_t s = m_big->first; s < m_big->used; ++s)
          if (from[s] != nullptr) to[n++] = from[s];
      } else {
        std::memcpy(to, SmallData(), m_size * sizeof(T*));
        n = m_size;
      }
      b->used = n;
      for (uint32_t s = 0; s < n; ++s) b->Index(s);
      Free();
      m_big = b;
      m_cap = cap;
      return;
    }
    if (OnHeap()) {
      auto* d = static_cast<T**>(std::realloc(m_heap, cap * sizeof(T*)));
      if (d == nullptr) AfxThrowMemoryException();
      m_heap = d;
      m_cap = cap;
      return;
    }
    auto* d = static_cast<T**>(std::malloc(cap * sizeof(T*)));
    if (d == nullptr) AfxThrowMemoryException();
    std::memcpy(d, m_inline, m_size * sizeof(T*));
    m_heap = d;
    m_cap = cap;
  }
  void Free() {
    if (IsIndexed()) {
      std::free(m_big);
    } else if (OnHeap()) {
      std::free(m_heap);
    }
    m_cap = N;
  }

  union {
    T* m_inline[N] = {};
    T** m_heap;
    Big* m_big;
  };
  uint32_t m_size = 0;
  uint32_t m_cap = N;
};
