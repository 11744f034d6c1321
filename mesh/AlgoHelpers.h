#pragma once
// Small pieces shared by the mesh algorithms.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "base/Geometry.h"

class CFacet;
class CVertex;

// A move may turn no facet by 60 degrees or more: a facet turned over,
// stood on its edge or without area folds the surface.
constexpr double kMinTurnCos = 0.5;

// Whether moving u to `to` keeps every facet of u facing within 60 degrees
// of where it faces now and gives none of them zero area. Facets that have
// `skip` as a corner are not looked at (those a collapse onto `skip`
// removes); facets without area now cannot turn and are not looked at.
bool KeepsFacetsFacing(CVertex* u, const TVECTOR& to, const CVertex* skip = nullptr);

// The same test for one facet of u whose unit normal now is `before` (not
// zero).
bool KeepsFacing(const CFacet* f, const CVertex* u, const TVECTOR& to, const TVECTOR& before);
bool TriangleKeepsFacing(const TVECTOR* p, const TVECTOR& before);
// CalcLoopNormal of the triangle p[0..2], its three sides and then its
// three corners each worked as one vector operation: the same operations
// on each number in the same order, so the same normal bit for bit.
void TriangleLoopNormal(TVECTOR& normal, const TVECTOR* p);
// The unnormalised normal of the triangle p[0..2], in double.
TVECTORD TriangleNormalD(const TVECTOR* p);
// Whether the unnormalised normal n faces within 60 degrees of the unit
// normal `before` (and has area).
bool FacesWithin(const TVECTORD& n, const TVECTOR& before);

// Memory for the large scratch arrays of an algorithm that reads a big mesh
// in an order of its own (the reduction goes by cost, all over the mesh):
// arrays of 2 MiB and more are mapped on huge pages where the system allows
// it, which spares most of the address-translation misses of such reads.
// Smaller arrays, and every array in the sanitizer build, come from the
// ordinary heap, aligned to `align`. Throws std::bad_alloc.
void* AllocateScratch(size_t bytes, size_t align = alignof(std::max_align_t));
void FreeScratch(void* p, size_t bytes, size_t align = alignof(std::max_align_t));
// The bytes of scratch taken from the system directly (not the heap) now;
// a measurement may read them on any thread.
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
