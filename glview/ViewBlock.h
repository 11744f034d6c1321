#pragma once
// One block of display elements (vertices, positions, polygons) allocated
// at once. Large blocks come straight from the system in 2 MiB pages, which
// a buffer of a million polygons otherwise spends much of its building time
// faulting in a small page at a time; small ones come from the heap.
//
// Raw makes the storage without constructing anything: the owner constructs
// every element in place (possibly on several threads, each its own slice)
// before the block is destroyed, which destroys them all.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Pools.h"
#include "base/Scratch.h"
#include "platform/Exceptions.h"

// The bytes that display blocks hold now, taken from the system directly
// and from the heap: a measurement may read them on any thread.
struct tagGLVIEW_BLOCK_BYTES {
  std::atomic<int64_t> mapped{0};
  std::atomic<int64_t> heap{0};
};
inline tagGLVIEW_BLOCK_BYTES& GLViewBlockBytes() {
  static tagGLVIEW_BLOCK_BYTES bytes;
  return bytes;
}

template <class T>
class TGLViewBlock {
 public:
  TGLViewBlock() = default;
  TGLViewBlock(const TGLViewBlock&) = delete;
  TGLViewBlock& operator=(const TGLViewBlock&) = delete;
  TGLViewBlock(TGLViewBlock&& other) noexcept { Swap(other); }
  TGLViewBlock& operator=(TGLViewBlock&& other) noexcept {
    TGLViewBlock gone(std::move(*this));
    Swap(other);
    return *this;
  }
  ~TGLViewBlock() { Release(); }

  // Storage for n elements, none constructed; CMemoryException when the
  // system has no memory.
  static TGLViewBlock Raw(size_t n) {
    TGLViewBlock b;
    if (n == 0) return b;
    const size_t bytes = n * sizeof(T);
#ifndef ZV_SANITIZE_BUILD
    if (bytes >= pool_detail::kHugePage) {
      b.m_data = static_cast<T*>(pool_detail::MapHuge(bytes));
      if (b.m_data == nullptr) AfxThrowMemoryException();
      b.m_mapped = true;
      b.m_count = n;
      GLViewBlockBytes().mapped.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed);
      return b;
    }
#endif
    b.m_data = static_cast<T*>(CallOrThrowMemory([&] { return ::operator new(bytes, std::align_val_t{alignof(T)}); }));
    b.m_count = n;
    GLViewBlockBytes().heap.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed);
    return b;
  }

  // n default-constructed elements.
  static TGLViewBlock Made(size_t n) {
    TGLViewBlock b = Raw(n);
    for (size_t i = 0; i < n; ++i) new (&b.m_data[i]) T();
    return b;
  }

  T* Data() const { return m_data; }
  size_t Count() const { return m_count; }
  T& operator[](size_t i) const { return m_data[i]; }

 private:
  void Swap(TGLViewBlock& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_count, other.m_count);
    std::swap(m_mapped, other.m_mapped);
  }
  void Release() {
    if (m_data == nullptr) return;
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (size_t i = 0; i < m_count; ++i) m_data[i].~T();
    }
    const auto bytes = static_cast<int64_t>(m_count * sizeof(T));
    if (m_mapped) {
      pool_detail::Unmap(m_data, m_count * sizeof(T));
      GLViewBlockBytes().mapped.fetch_sub(bytes, std::memory_order_relaxed);
    } else {
      ::operator delete(m_data, std::align_val_t{alignof(T)});
      GLViewBlockBytes().heap.fetch_sub(bytes, std::memory_order_relaxed);
    }
    m_data = nullptr;
    m_count = 0;
  }

  T* m_data = nullptr;
  size_t m_count = 0;
  bool m_mapped = false;
};

// Arrays for a standard container (what is worked out for display lists)
// from the scratch memory of base/Scratch.h: large ones in 2 MiB pages
// straight from the system, counted with the rest of the scratch. resize
// leaves new elements of plain types unset: the work that fills an array
// (on the cores) touches its pages first. Throws std::bad_alloc.
template <class T>
struct TGLViewBlockAllocator : TScratchAllocator<T> {
  using value_type = T;
  TGLViewBlockAllocator() = default;
  template <class U>
  TGLViewBlockAllocator(const TGLViewBlockAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Work over n elements in slices of kGLViewSlice, for building display
// data in one pass: the slices of a round are spread over the threads
// (each slice writes only its own elements, so the result does not depend
// on how they are shared out), and between rounds `progress` (the count of
// elements done so far) runs on the calling thread; FALSE from it stops
// the work after that round.
constexpr int kGLViewSlice = 4096;

struct tagGLVIEW_SLICE_WORK {
  int threads = 1;
  // Fills elements [first, last) after they were constructed empty.
  std::function<void(int first, int last)> fill;
  std::function<bool(int done)> progress;  // may be empty
};

// Runs make(slice) for every slice in rounds as described; FALSE when the
// progress stopped it. An exception of a slice passes on after its round.
bool GLViewRunSlices(int n, const tagGLVIEW_SLICE_WORK& work, const std::function<void(int slice)>& make);

// Constructs the elements of a raw block slice by slice through `make`,
// and fills each slice after constructing it. Whatever happens (a stop, an
// exception), every element of the block is constructed on return, so the
// block can be destroyed; FALSE when the progress stopped the work.
template <class T, class Construct>
bool GLViewMakeSlices(TGLViewBlock<T>& block, const tagGLVIEW_SLICE_WORK& work, Construct construct) {
  const int n = static_cast<int>(block.Count());
  const int slices = (n + kGLViewSlice - 1) / kGLViewSlice;
  std::vector<uint8_t> made(static_cast<size_t>(slices), 0);
  auto constructSlice = [&](int s) {
    const int first = s * kGLViewSlice, last = std::min(n, first + kGLViewSlice);
    for (int i = first; i < last; ++i) construct(&block[static_cast<size_t>(i)], i);
    made[static_cast<size_t>(s)] = 1;
    return std::pair<int, int>(first, last);
  };
  auto finish = [&] {
    for (int s = 0; s < slices; ++s)
      if (!made[static_cast<size_t>(s)]) constructSlice(s);
  };
  bool completed = false;
  try {
    completed = GLViewRunSlices(n, work, [&](int s) {
      const auto [first, last] = constructSlice(s);
      if (work.fill) work.fill(first, last);
    });
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return completed;
}
