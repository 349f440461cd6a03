// The program's global operator new and delete, replaced so that a test or a benchmark can watch
// or refuse its heap requests. The one source file of a program that includes this defines, before
// the include, the two functions every form goes through:
//
//   void* replacedAllocate(std::size_t size) noexcept; // nullptr: refused, or memory ran out
//   void replacedRelease(void* p) noexcept;            // p may be nullptr
//
// A throwing form of new throws std::bad_alloc where replacedAllocate gives nullptr; a nothrow
// form gives the nullptr. GCC pairs inlined calls of the two by name and may warn although they
// match (-Wno-mismatched-new-delete on the target where it does).
#pragma once

#include <cstddef>
#include <new>

void* replacedAllocate(std::size_t size) noexcept;
void replacedRelease(void* p) noexcept;

void* operator new(std::size_t size) {
    if (void* p = replacedAllocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return replacedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return replacedAllocate(size);
}
void operator delete(void* p) noexcept {
    replacedRelease(p);
}
void operator delete[](void* p) noexcept {
    replacedRelease(p);
}
void operator delete(void* p, std::size_t) noexcept {
    replacedRelease(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    replacedRelease(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    replacedRelease(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    replacedRelease(p);
}
