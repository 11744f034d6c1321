#pragma once
// Handing the heap's free memory back to the system.

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstddef>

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

// What malloc keeps free, resident or not (a walk of its free lists: cheap
// next to handing it back, not for every event).
inline size_t FreeHeapBytes() {
#if defined(__GLIBC__) && !defined(ZV_SANITIZE_BUILD)
  return mallinfo2().fordblks;
#else
  return 0;
#endif
}
