#pragma once
// The short adjacency lists of the mesh entities (the facets of a vertex,
// the facets of a ridge, the ridges of a vertex). They hold a few pointers
// each, so the first N live inside the entity and only longer lists take
// heap storage; an import of millions of vertices then costs no allocation
// per vertex. Entities never move, so the list needs no copy or move.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/Exceptions.h"

template <class T, unsigned N>
class TEntityList {
  static_assert(N >= 1);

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

  int Find(const T* p) const {
    T* const* d = Data();
    for (uint32_t i = 0; i < m_size; ++i)
      if (d[i] == p) return static_cast<int>(i);
    return -1;
  }
  bool Contains(const T* p) const { return Find(p) >= 0; }

  // Appends p; CMemoryException when the heap is exhausted.
  void Add(T* p) {
    if (m_size == m_cap) Grow();
    Data()[m_size++] = p;
  }
  // Appends p unless it is listed already; TRUE when appended.
  bool AddUnique(T* p) {
    if (Contains(p)) return false;
    Add(p);
    return true;
  }
  // Removes entry i, keeping the order of the rest.
  void RemoveAt(int i) {
    T** d = Data();
    std::memmove(d + i, d + i + 1, (m_size - static_cast<uint32_t>(i) - 1) * sizeof(T*));
    --m_size;
  }
  // Removes the first occurrence of p; TRUE when it was listed.
  bool Remove(const T* p) {
    int i = Find(p);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
  }
  void Replace(int i, T* p) { Data()[i] = p; }
  // Empties the list and gives back its heap storage.
  void RemoveAll() {
    Free();
    m_size = 0;
  }

 private:
  bool OnHeap() const { return m_cap > N; }
  T** Data() { return OnHeap() ? m_heap : m_inline; }
  T* const* Data() const { return OnHeap() ? m_heap : m_inline; }

  void Grow() {
    uint32_t cap = m_cap < 4 ? 4 : m_cap * 2;
    auto* d = static_cast<T**>(std::malloc(cap * sizeof(T*)));
    if (d == nullptr) AfxThrowMemoryException();
    std::memcpy(d, Data(), m_size * sizeof(T*));
    Free();
    m_heap = d;
    m_cap = cap;
  }
  void Free() {
    if (OnHeap()) std::free(m_heap);
    m_cap = N;
  }

  union {
    T* m_inline[N] = {};
    T** m_heap;
  };
  uint32_t m_size = 0;
  uint32_t m_cap = N;
};
