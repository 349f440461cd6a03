// The peak of the heap in use over a stretch of a benchmark. Every allocation through operator new
// is sampled while `sampling` is set, and the sample is the whole heap's, so the library's own
// buffers count too. Include this from the one source file of a benchmark program: it replaces the
// program's operator new and delete.
#pragma once

#include <algorithm>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#define HEAP_IN_USE_KNOWN 1
#endif

namespace bench {

inline bool sampling = false;
inline std::size_t peakInUse = 0;

// Bytes of the heap in use now; 0 where the C library cannot tell.
inline std::size_t heapInUse() {
#ifdef HEAP_IN_USE_KNOWN
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

} // namespace bench

void* replacedAllocate(std::size_t size) noexcept {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr && bench::sampling)
        bench::peakInUse = std::max(bench::peakInUse, bench::heapInUse());
    return p;
}
void replacedRelease(void* p) noexcept {
    std::free(p);
}

#include "support/replaced_new.h"
