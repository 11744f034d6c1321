#pragma once
// An indexed min-queue for cost-ordered mesh work (the polygon reduction).
//
// Every item is an entity with an int `index` field, which the queue keeps
// equal to the item's slot in the heap (-1 when the item is not queued), so
// that an item whose cost changed is found, moved or removed in O(log n)
// without a search. Items are ordered by cost, then by an order number the
// caller gives; equal keys therefore come out in a reproducible order.
//
// The heap is 4-ary: fewer levels than a binary heap and the children of a
// slot share a cache line, which matters with millions of items.

#include <cstdint>
#include <vector>

template <class T>
class TCostQueue {
 public:
  struct Entry {
    float cost;
    int32_t order;
    T* item;
  };

  bool IsEmpty() const { return m_heap.empty(); }
  int GetSize() const { return static_cast<int>(m_heap.size()); }
  void Reserve(int n) { m_heap.reserve(static_cast<size_t>(n)); }
  static bool Contains(const T* item) { return item->index >= 0; }

  // Takes a batch of entries at once (O(n)); the items must not be queued.
  void Build(std::vector<Entry> entries) {
    m_heap = std::move(entries);
    for (size_t i = 0; i < m_heap.size(); ++i) m_heap[i].item->index = static_cast<int>(i);
    if (m_heap.size() < 2) return;
    for (size_t i = (m_heap.size() - 2) / kArity + 1; i-- > 0;) SiftDown(i);
  }

  const Entry& Top() const { return m_heap.front(); }

  // Removes and returns the cheapest item.
  T* Pop() {
    T* item = m_heap.front().item;
    RemoveSlot(0);
    return item;
  }

  // Queues the item or moves it to its new key.
  void Set(T* item, float cost, int32_t order) {
    int slot = item->index;
    if (slot < 0) {
      slot = static_cast<int>(m_heap.size());
      m_heap.push_back({cost, order, item});
      item->index = slot;
      SiftUp(static_cast<size_t>(slot));
      return;
    }
    Entry& e = m_heap[static_cast<size_t>(slot)];
    bool up = Less({cost, order, item}, e);
    e.cost = cost;
    e.order = order;
    if (up) {
      SiftUp(static_cast<size_t>(slot));
    } else {
      SiftDown(static_cast<size_t>(slot));
    }
  }

  // Takes the item out of the queue when it is queued.
  void Remove(T* item) {
    if (item->index >= 0) RemoveSlot(static_cast<size_t>(item->index));
  }

 private:
  static constexpr size_t kArity = 4;

  static bool Less(const Entry& a, const Entry& b) {
    return a.cost < b.cost || (a.cost == b.cost && a.order < b.order);
  }

  void Place(size_t slot, const Entry& e) {
    m_heap[slot] = e;
    e.item->index = static_cast<int>(slot);
  }

  void RemoveSlot(size_t slot) {
    m_heap[slot].item->index = -1;
    Entry last = m_heap.back();
    m_heap.pop_back();
    if (slot == m_heap.size()) return;
    bool up = Less(last, m_heap[slot]);
    Place(slot, last);
    if (up) {
      SiftUp(slot);
    } else {
      SiftDown(slot);
    }
  }

  void SiftUp(size_t slot) {
    Entry e = m_heap[slot];
    while (slot > 0) {
      size_t parent = (slot - 1) / kArity;
      if (!Less(e, m_heap[parent])) break;
      Place(slot, m_heap[parent]);
      slot = parent;
    }
    Place(slot, e);
  }

  void SiftDown(size_t slot) {
    Entry e = m_heap[slot];
    const size_t n = m_heap.size();
    for (;;) {
      size_t first = slot * kArity + 1;
      if (first >= n) break;
      size_t last = first + kArity < n ? first + kArity : n;
      size_t best = first;
      for (size_t c = first + 1; c < last; ++c)
        if (Less(m_heap[c], m_heap[best])) best = c;
      if (!Less(m_heap[best], e)) break;
      Place(slot, m_heap[best]);
      slot = best;
    }
    Place(slot, e);
  }

  std::vector<Entry> m_heap;
};
