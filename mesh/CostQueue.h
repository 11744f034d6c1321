#pragma once
// An indexed min-queue for cost-ordered mesh work (the polygon reduction).
//
// Items are dense ids 0 ... n-1 (a vertex's position in its array). The
// queue keeps each id's heap slot in its own array, so that an item whose
// cost changed is found, moved or removed in O(log n) without a search and
// without touching the entities themselves, which keeps the heap's memory
// traffic small. Items are ordered by cost, then by an order number the
// caller gives; equal keys therefore come out in a reproducible order.
//
// The heap is 4-ary: fewer levels than a binary heap. Entries take 16 bytes
// and the storage is shifted so that the four children of a slot fill one
// cache line exactly.

#include <cstdint>
#include <vector>

#include "mesh/AlgoHelpers.h"

class CCostQueue {
 public:
  struct Entry {
    float cost;
    int32_t order;
    int32_t id;
    int32_t unused;  // pads an entry to a quarter of a cache line
  };

  // Makes room for ids 0 ... n-1; none is queued.
  explicit CCostQueue(int n = 0) : m_heap(kShift), m_slot(static_cast<size_t>(n), -1) {}

  bool IsEmpty() const { return m_heap.size() == kShift; }
  int GetSize() const { return static_cast<int>(m_heap.size() - kShift); }
  bool Contains(int32_t id) const { return m_slot[static_cast<size_t>(id)] >= 0; }

  // Takes a batch of entries of unqueued ids at once (O(n)).
  void Build(const std::vector<Entry>& entries) {
    m_heap.resize(kShift);
    m_heap.insert(m_heap.end(), entries.begin(), entries.end());
    const size_t n = Count();
    for (size_t i = 0; i < n; ++i) m_slot[static_cast<size_t>(At(i).id)] = static_cast<int32_t>(i);
    if (n < 2) return;
    for (size_t i = (n - 2) / kArity + 1; i-- > 0;) SiftDown(i);
  }

  const Entry& Top() const { return At(0); }

  // Removes and returns the cheapest id.
  int32_t Pop() {
    const int32_t id = At(0).id;
    RemoveSlot(0);
    return id;
  }

  // Queues the id or moves it to its new key.
  void Set(int32_t id, float cost, int32_t order) {
    int32_t slot = m_slot[static_cast<size_t>(id)];
    if (slot < 0) {
      m_heap.push_back({cost, order, id, 0});
      SiftUp(Count() - 1);
      return;
    }
    Entry& e = At(static_cast<size_t>(slot));
    const bool up = Less({cost, order, id, 0}, e);
    e.cost = cost;
    e.order = order;
    if (up) {
      SiftUp(static_cast<size_t>(slot));
    } else {
      SiftDown(static_cast<size_t>(slot));
    }
  }

  // Takes the id out of the queue when it is queued.
  void Remove(int32_t id) {
    const int32_t slot = m_slot[static_cast<size_t>(id)];
    if (slot >= 0) RemoveSlot(static_cast<size_t>(slot));
  }

 private:
  static constexpr size_t kArity = 4;
  // Slot i lives at m_heap[i + kShift]: the children of slot i, 4i+1 ...
  // 4i+4, then start at a multiple of four.
  static constexpr size_t kShift = kArity - 1;

  Entry& At(size_t slot) { return m_heap[slot + kShift]; }
  const Entry& At(size_t slot) const { return m_heap[slot + kShift]; }
  size_t Count() const { return m_heap.size() - kShift; }

  static bool Less(const Entry& a, const Entry& b) {
    return a.cost < b.cost || (a.cost == b.cost && a.order < b.order);
  }

  void Place(size_t slot, const Entry& e) {
    At(slot) = e;
    m_slot[static_cast<size_t>(e.id)] = static_cast<int32_t>(slot);
  }

  void RemoveSlot(size_t slot) {
    m_slot[static_cast<size_t>(At(slot).id)] = -1;
    const Entry last = m_heap.back();
    m_heap.pop_back();
    if (slot == Count()) return;
    const bool up = Less(last, At(slot));
    Place(slot, last);
    if (up) {
      SiftUp(slot);
    } else {
      SiftDown(slot);
    }
  }

  void SiftUp(size_t slot) {
    const Entry e = At(slot);
    while (slot > 0) {
      const size_t parent = (slot - 1) / kArity;
      if (!Less(e, At(parent))) break;
      Place(slot, At(parent));
      slot = parent;
    }
    Place(slot, e);
  }

  void SiftDown(size_t slot) {
    const Entry e = At(slot);
    const size_t n = Count();
    for (;;) {
      const size_t first = slot * kArity + 1;
      if (first >= n) break;
      const size_t last = first + kArity < n ? first + kArity : n;
      size_t best = first;
      for (size_t c = first + 1; c < last; ++c)
        if (Less(At(c), At(best))) best = c;
      if (!Less(At(best), e)) break;
      Place(slot, At(best));
      slot = best;
    }
    Place(slot, e);
  }

  // Both are read all over as the costs change: see TScratchVector.
  TScratchVector<Entry> m_heap;  // kShift unused entries, then the slots
  TScratchVector<int32_t> m_slot;  // per id: its heap slot, -1 when not queued
};
