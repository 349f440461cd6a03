// A ceiling on single heap requests, for tests of inputs that claim far more memory than they
// hold. While a MemoryCeiling lives, any one request of the program's operator new above its
// limit is refused, as if memory had run out, and counted; with AddressSanitizer, the libraries'
// own malloc calls above the limit are counted too (they cannot be refused from here). A test
// then asks that nothing was refused: code that sizes its buffers from checked values never asks.
//
// Linked only into the test programs that use it, since it replaces the global operator new.
#pragma once

#include <cstddef>

namespace showsaver::test {

class MemoryCeiling {
  public:
    explicit MemoryCeiling(std::size_t limit);
    ~MemoryCeiling();
    MemoryCeiling(const MemoryCeiling&) = delete;
    MemoryCeiling& operator=(const MemoryCeiling&) = delete;

    // Requests above the limit since this ceiling was set, and the largest of them.
    std::size_t refused() const;
    std::size_t largestRefused() const;
};

} // namespace showsaver::test
