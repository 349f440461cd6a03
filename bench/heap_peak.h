// The peak of the heap in use over a stretch of a benchmark. Every allocation through operator new
// is sampled while `sampling` is set, and the sample is the whole heap's, so the library's own
// buffers count too. Include this from the one source file of a benchmark program: it replaces the
// program's operator new and delete.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <new>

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

inline void* sampledAllocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr && sampling)
        peakInUse = std::max(peakInUse, heapInUse());
    return p;
}

} // namespace bench

void* operator new(std::size_t size) {
    if (void* p = bench::sampledAllocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = bench::sampledAllocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return bench::sampledAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return bench::sampledAllocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
