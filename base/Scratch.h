#pragma once
// Memory for large scratch arrays, taken and given back in one piece.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Memory for the large scratch arrays of an algorithm that reads a big mesh
// in an order of its own (the reduction goes by cost, all over the mesh;
// what a display list is made of goes by vertex and by strip):
// arrays of 2 MiB and more are mapped on huge pages where the system allows
// it, which spares most of the address-translation misses of such reads.
// Smaller arrays, and every array in the sanitizer build, come from the
// ordinary heap, aligned to `align`. Throws std::bad_alloc.
void* AllocateScratch(size_t bytes, size_t align = alignof(std::max_align_t));
void FreeScratch(void* p, size_t bytes, size_t align = alignof(std::max_align_t));
// The bytes of scratch taken from the system directly (not the heap) now,
// by any of its users; a measurement may read them on any thread.
std::atomic<int64_t>& MappedScratchBytes();

template <class T>
struct TScratchAllocator {
  using value_type = T;
  TScratchAllocator() = default;
  template <class U>
  TScratchAllocator(const TScratchAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateScratch(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreeScratch(p, n * sizeof(T), alignof(T)); }
  template <class U>
  bool operator==(const TScratchAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using TScratchVector = std::vector<T, TScratchAllocator<T>>;
