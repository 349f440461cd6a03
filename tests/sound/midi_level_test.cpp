// The limiter that MIDI tunes pass on their way to 16 bits, in the Linux player and in showrender.
#include "sound/midi_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace showsaver {
namespace {

// Quiet sound passes as it is; a peak past the ceiling is turned down to it at once, and the gain
// comes back as the release lets it; a sample that is not a number is silence and leaves the
// gain as it was, so the tune does not fall silent behind it.
TEST(MidiLimiter, PassesQuietSoundHoldsPeaksBelowFullScaleAndSilencesNonNumbers) {
    MidiLimiter limiter(1000); // a 200 ms release is 200 frames
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> in = {0.5f, -0.25f, 2.0f, -1.0f, nan, inf, -inf, 0.1f};
    for (int i = 0; i < 1000; ++i) // a second later
        in.insert(in.end(), {0.1f, -0.1f});
    std::vector<std::int16_t> out(in.size());
    limiter.toInt16(in.data(), in.size() / 2, out.data());

    EXPECT_EQ(out[0], 16384);  // 0.5
    EXPECT_EQ(out[1], -8192);  // -0.25
    EXPECT_EQ(out[2], 29195);  // 2.0 at the ceiling, 0.891
    EXPECT_EQ(out[3], -14598); // -1.0 turned down as much
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(out[6], 0);
    EXPECT_LT(out[7], 3277) << "still turned down right after the peak";
    EXPECT_GT(out[7], 0);
    EXPECT_EQ(out[out.size() - 2], 3277); // 0.1, the gain back to 1
    EXPECT_EQ(out[out.size() - 1], -3277);
}

} // namespace
} // namespace showsaver
