/*
 * Chooses for each request between a huge-page mapping and the aligned heap. IsMapped decides from
 * the byte count alone, so FreeScratch must receive the same count that AllocateScratch was given.
 * One shared atomic counter tracks the mapped bytes.
 */
#include "base/Scratch.h"

#include "base/Pools.h"

namespace {

using pool_detail::kHugePage;

#ifdef ZV_SANITIZE_BUILD
constexpr bool kMapScratch = false;  // keep the sanitizer's view of the heap
#else
constexpr bool kMapScratch = true;
#endif

// The threshold is kHugePage. In the sanitizer build nothing is mapped.
bool IsMapped(size_t bytes) { return kMapScratch && bytes >= kHugePage; }

}  // namespace

void* AllocateScratch(size_t bytes, size_t align) {
  if (!IsMapped(bytes)) return ::operator new(bytes, std::align_val_t(align));
  void* p = pool_detail::MapHuge(bytes);
  // A failed mapping surfaces as std::bad_alloc, as a failed heap allocation does.
  if (p == nullptr) throw std::bad_alloc();
  // Relaxed ordering is enough because the counter is only read as a measurement and orders
  // nothing else.
  MappedScratchBytes().fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed);
  return p;
}

void FreeScratch(void* p, size_t bytes, size_t align) {
  if (p == nullptr) return;
  if (!IsMapped(bytes)) {
    ::operator delete(p, std::align_val_t(align));
    return;
  }
  pool_detail::Unmap(p, bytes);
  MappedScratchBytes().fetch_sub(static_cast<int64_t>(bytes), std::memory_order_relaxed);
}

std::atomic<int64_t>& MappedScratchBytes() {
  static std::atomic<int64_t> bytes{0};
  return bytes;
}
