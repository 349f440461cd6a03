/*
 * Keeps one 32-bit state behind a function and advances it per draw; from the starting state 1 the
 * first value is 41.
 */
#include "common/random.h"

namespace showsaver {
namespace {

std::uint32_t& randomState() {
    static std::uint32_t state = 1;
    return state;
}

} // namespace

void seedRandom(std::uint32_t seed) {
    randomState() = seed;
}

std::int32_t nextRandom() {
    std::uint32_t& state = randomState();
    state = state * 214013u + 2531011u; // unsigned: wraps modulo 2^32 by definition
    return std::int32_t((state >> 16) & 0x7FFFu);
}

} // namespace showsaver
