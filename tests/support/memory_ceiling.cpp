/*
 * Passes the program's operator new requests through admit, which compares each with one
 * process-wide limit and records those above it. A MemoryCeiling holds no state of its own, so
 * only one should live at a time: a second resets the counts, and whichever goes first lifts the
 * limit for both.
 */
#include "support/memory_ceiling.h"

#include <atomic>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define SHOWSAVER_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHOWSAVER_TEST_ASAN 1
#endif
#endif

namespace showsaver::test {
namespace {

// Constant-initialized, so allocations made before main already find a valid zero.
std::atomic<std::size_t> limit{0}; // 0: no ceiling
std::atomic<std::size_t> refusedCount{0};
std::atomic<std::size_t> largest{0};

// true when the request may go ahead.
bool admit(std::size_t size) {
    const std::size_t ceiling = limit.load(std::memory_order_relaxed);
    if (ceiling == 0 || size <= ceiling)
        return true;
    refusedCount.fetch_add(1);
    std::size_t seen = largest.load();
    // A failed exchange reloads seen, so the loop ends once another thread has stored a size at
    // least as large.
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    return false;
}

#ifdef SHOWSAVER_TEST_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));

// Called after every successful malloc, including those of operator new below: only the
// requests that did not come through replacedAllocate() can pass the ceiling here.
void onMalloc(const volatile void*, std::size_t size) {
    (void)admit(size);
}
void onFree(const volatile void*) {}

const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree);
#endif

} // namespace

MemoryCeiling::MemoryCeiling(std::size_t bytes) {
    refusedCount = 0;
    largest = 0;
    // Set last, so that counting starts from cleared totals.
    limit = bytes;
}

MemoryCeiling::~MemoryCeiling() {
    limit = 0;
}

std::size_t MemoryCeiling::refused() const {
    return refusedCount.load();
}

std::size_t MemoryCeiling::largestRefused() const {
    return largest.load();
}

} // namespace showsaver::test

void* replacedAllocate(std::size_t size) noexcept {
    if (!showsaver::test::admit(size))
        return nullptr;
    // malloc(0) may return nullptr, which operator new would take for a refusal.
    return std::malloc(size == 0 ? 1 : size);
}
void replacedRelease(void* p) noexcept {
    std::free(p);
}

#include "support/replaced_new.h"
