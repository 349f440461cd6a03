#include "platform/software/dialog_units.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace showsaver::software {
namespace {

TEST(DialogUnits, RoundedMulDivRoundsHalvesAwayFromZero) {
    struct Case {
        std::int32_t value, numerator, denominator, expected;
    };
    constexpr std::int32_t big = std::numeric_limits<std::int32_t>::max();
    const std::vector<Case> cases = {
        {0, 6, 4, 0},    {1, 6, 4, 2},   {2, 6, 4, 3},     {3, 6, 4, 5},  // 1.5, 3, 4.5
        {-1, 6, 4, -2},  {-3, 6, 4, -5}, {1, 13, 8, 2},    {3, 13, 8, 5}, // 1.625, 4.875
        {-3, 13, 8, -5}, {4, 13, 8, 7},  {5, 1, 3, 2},     {4, 1, 3, 1},
        {-4, 1, 3, -1},  {7, 1, 1, 7},   {big, 2, 2, big}, // the product does not overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundedMulDiv(c.value, c.numerator, c.denominator), c.expected)
            << c.value << " * " << c.numerator << " / " << c.denominator;
}

TEST(DialogUnits, EachSideScalesByItsOwnBaseUnit) {
    // 4 horizontal units are one base width, 8 vertical ones one base height.
    EXPECT_EQ(dialogUnitsToPixels({4, 8, 8, 16}, 6, 13), (platform::Rect{6, 13, 12, 26}));
    EXPECT_EQ(dialogUnitsToPixels({4, 8, 8, 16}, 7, 15), (platform::Rect{7, 15, 14, 30}));
    // Every number is rounded on its own, so a width is not the difference of rounded edges.
    EXPECT_EQ(dialogUnitsToPixels({1, 1, 1, 1}, 6, 13), (platform::Rect{2, 2, 2, 2}));
    EXPECT_EQ(dialogUnitsToPixels({-7, -3, 0, 0}, 6, 13), (platform::Rect{-11, -5, 0, 0}));
}

} // namespace
} // namespace showsaver::software
