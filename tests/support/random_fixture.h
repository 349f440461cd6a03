// Seeds for the show's random generator that make it hand out chosen values.
#pragma once

#include "common/random.h"

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace showsaver::test {

// A seed after which the generator's next values are `values` (each 0 to RandomMax), found by
// trying every state whose output is the first value; none for most lists longer than two.
inline std::optional<std::uint32_t> seedGiving(std::initializer_list<std::int32_t> values) {
    constexpr std::uint32_t A = 214013u, C = 2531011u;
    std::uint32_t inverse = A; // Newton's iteration for the inverse of A modulo 2^32
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - A * inverse;
    const std::int32_t first = *values.begin();
    for (std::uint32_t high = 0; high < 2; ++high)
        for (std::uint32_t low = 0; low < 0x10000; ++low) {
            const std::uint32_t state = high << 31 | std::uint32_t(first) << 16 | low;
            std::uint32_t s = state;
            bool matches = true;
            for (auto v = values.begin() + 1; v != values.end() && matches; ++v) {
                s = s * A + C;
                matches = std::int32_t((s >> 16) & 0x7FFFu) == *v;
            }
            if (matches)
                return (state - C) * inverse;
        }
    return std::nullopt;
}

// Seeds `random` so that its next values are `values`; false when no seed gives them.
[[nodiscard]] inline bool seedFor(RandomGenerator& random,
                                  std::initializer_list<std::int32_t> values) {
    const std::optional<std::uint32_t> seed = seedGiving(values);
    if (seed)
        random.seed(*seed);
    return seed.has_value();
}

} // namespace showsaver::test
