#pragma once
// The global operator new and delete replaced in every form, for a test
// program that makes allocations fail: each form allocates with malloc (or
// posix_memalign) and each delete frees with free, so memory made by any
// form and given back by any other stays paired, also under the
// sanitizers' own allocators.
//
// Include it in one source file of the program, which defines
//   bool FailThisAllocation();
// asked before every allocation: true makes it fail (std::bad_alloc, or
// nullptr for the nothrow forms).

#include <algorithm>
#include <cstdlib>
#include <new>

bool FailThisAllocation();

namespace failing_new {
inline void* Get(size_t n) noexcept { return FailThisAllocation() ? nullptr : std::malloc(n != 0 ? n : 1); }
inline void* GetAligned(size_t n, std::align_val_t a) noexcept {
  if (FailThisAllocation()) return nullptr;
  void* p = nullptr;
  const size_t align = std::max(static_cast<size_t>(a), sizeof(void*));
  return posix_memalign(&p, align, n != 0 ? n : 1) == 0 ? p : nullptr;
}
inline void* OrThrow(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace failing_new

// The compiler pairs free with malloc only; these replace the pairs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) { return failing_new::OrThrow(failing_new::Get(n)); }
void* operator new[](size_t n) { return failing_new::OrThrow(failing_new::Get(n)); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return failing_new::Get(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return failing_new::Get(n); }
void* operator new(size_t n, std::align_val_t a) { return failing_new::OrThrow(failing_new::GetAligned(n, a)); }
void* operator new[](size_t n, std::align_val_t a) { return failing_new::OrThrow(failing_new::GetAligned(n, a)); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return failing_new::GetAligned(n, a);
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return failing_new::GetAligned(n, a);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
