#include "common/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace showsaver {
namespace {

// The generator is the classic one of the C runtime the show was built with; its first values
// from seed 1 are well known.
TEST(RandomTest, KnownSequences) {
    RandomGenerator random;
    random.seed(1);
    const std::array<std::int32_t, 10> fromOne = {41,    18467, 6334,  26500, 19169,
                                                  15724, 11478, 29358, 26962, 24464};
    for (const std::int32_t expected : fromOne)
        EXPECT_EQ(random.next(), expected);
    random.seed(0);
    EXPECT_EQ(random.next(), 38);
    EXPECT_EQ(random.next(), 7719);
}

TEST(RandomTest, SameSeedSameSequenceAndValuesStayInRange) {
    RandomGenerator random;
    random.seed(999);
    std::array<std::int32_t, 2000> first{};
    for (auto& value : first) {
        value = random.next();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, RandomMax);
    }
    random.seed(999);
    for (const std::int32_t value : first)
        ASSERT_EQ(random.next(), value);
}

TEST(RandomTest, ScalingTruncatesAndReachesTheTopOnlyAtTheTopValue) {
    EXPECT_EQ(scaleRandom(0, 999), 0);
    EXPECT_EQ(scaleRandom(RandomMax - 1, 999), 998);
    EXPECT_EQ(scaleRandom(RandomMax, 999), 999);
    EXPECT_EQ(scaleRandom(RandomMax, 1), 1);
    EXPECT_EQ(scaleRandom(RandomMax - 1, 1), 0);
    EXPECT_EQ(scaleRandom(RandomMax, 0), 0);
    // The largest range the show scales to: Speckle's 251 × 251 cells.
    EXPECT_EQ(scaleRandom(RandomMax, 63000), 63000);
    EXPECT_EQ(scaleRandom(16384, 63000), 31500);
}

} // namespace
} // namespace showsaver
