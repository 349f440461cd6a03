// The show's random generator, shared by every subsystem that makes a random choice: the picture
// order, the placement and the floating mode, the background colour, the choice of a transition
// and the order of the cells of the cell effects. It lives outside those subsystems because none
// of them owns it; each run keeps one in its context, and the show start seeds it.
//
// A linear congruential generator: state = state × 214013 + 2531011 modulo 2^32, each value
// being bits 16 to 30 of the new state, so values run from 0 to RandomMax. The low bits of such
// a state repeat with short periods, which is why only the upper bits are handed out; the same
// holds for the value itself, so ranges are taken from its top (scaling), not its bottom (%).
#pragma once

#include <cstdint>

namespace showsaver {

inline constexpr std::int32_t RandomMax = 32767;

class RandomGenerator {
  public:
    // Starts the sequence anew from `seed` (the show uses the milliseconds of the time of day).
    // A new generator starts as if seeded with 1.
    void seed(std::uint32_t seed) { state_ = seed; }

    // The next value, 0 to RandomMax.
    [[nodiscard]] std::int32_t next() {
        state_ = state_ * 214013u + 2531011u; // unsigned: wraps modulo 2^32 by definition
        return std::int32_t((state_ >> 16) & 0x7FFFu);
    }

  private:
    std::uint32_t state_ = 1;
};

// The show's usual scaling of a value r to a range n: r × n / RandomMax, truncating. It reaches
// n itself only for r = RandomMax, so a result used as an index into n + 1 places (0 .. n)
// names the last one only rarely. Computed in 64 bits, so large n cannot overflow.
[[nodiscard]] constexpr std::int32_t scaleRandom(std::int32_t r, std::int32_t n) {
    return std::int32_t(std::int64_t(r) * n / RandomMax);
}

} // namespace showsaver
