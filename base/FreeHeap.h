#pragma once
// Handing the heap's free memory back to the system.

#include <cstddef>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// After work that freed much (a model replaced, its display made anew):
// malloc keeps what was freed for the process's next requests, which after
// a scan-sized edit is gigabytes that the machine needs elsewhere and that
// the next model would take on top. The sanitizer build's allocator keeps
// its own.
inline void ReturnFreeHeap() {
#if defined(__GLIBC__) && !defined(ZV_SANITIZE_BUILD)
  malloc_trim(0);
#endif
}

// The heap's free bytes (resident or already handed back); 0 where the
// allocator does not tell.
inline size_t FreeHeapBytes() {
#if defined(__GLIBC__) && !defined(ZV_SANITIZE_BUILD)
  return mallinfo2().fordblks;
#else
  return 0;
#endif
}

// As ReturnFreeHeap, when at least `bytes` of the heap are free: below
// that the pages are left for the next requests, which then take them
// without faulting them in anew. TRUE when the heap was trimmed.
inline bool ReturnFreeHeapOver(size_t bytes) {
  if (FreeHeapBytes() < bytes) return false;
  ReturnFreeHeap();
  return true;
}
