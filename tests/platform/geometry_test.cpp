/*
 * Pins down half-open rectangle arithmetic: edges, containment and area are checked directly,
 * while a table of cases feeds one parameterised test of intersection.
 */
#include "platform/geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace showsaver::platform {
namespace {

// With x 2 and width 4 the right edge is 6, so column 5 is the last inside and 6 the first
// outside.
TEST(RectTest, EdgesAreExclusiveAndNonPositiveSizesAreEmpty) {
    const Rect r{2, 3, 4, 5};
    EXPECT_EQ(r.right(), 6);
    EXPECT_EQ(r.bottom(), 8);
    EXPECT_TRUE(r.contains({2, 3}));
    EXPECT_TRUE(r.contains({5, 7}));
    EXPECT_FALSE(r.contains({6, 7}));
    EXPECT_FALSE(r.contains({5, 8}));
    EXPECT_EQ(r.area(), 20);

    for (const Rect empty :
         {Rect{0, 0, 0, 5}, Rect{0, 0, 5, 0}, Rect{0, 0, -3, 5}, Rect{0, 0, 5, -1}}) {
        // A plain product would give -15 for the -3 x 5 case, and an empty rectangle must not
        // contain even its own origin.
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_EQ(empty.area(), 0);
        EXPECT_FALSE(empty.contains({0, 0}));
    }
}

struct IntersectionCase {
    Rect a, b, expected;
};

class RectIntersection : public testing::TestWithParam<IntersectionCase> {};

// Both operand orders run, so a case passes only if neither side is favoured.
TEST_P(RectIntersection, IsSymmetricAndExact) {
    const auto& c = GetParam();
    EXPECT_EQ(c.a.intersected(c.b), c.expected);
    EXPECT_EQ(c.b.intersected(c.a), c.expected);
}

constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();

// In the last case the first rectangle's right edge is Min + Max = -1, so the overlap runs from -5
// to -1, 4 wide.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectIntersection,
    testing::Values(IntersectionCase{{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
                    // Rectangles that only touch share no pixel.
                    IntersectionCase{{0, 0, 10, 10}, {10, 0, 5, 5}, {}},
                    IntersectionCase{{0, 0, 10, 10}, {0, 10, 5, 5}, {}},
                    // A negative origin, as effects use to start outside the screen.
                    IntersectionCase{{-7, -2, 10, 5}, {0, 0, 320, 240}, {0, 0, 3, 3}},
                    IntersectionCase{{2, 2, 3, 3}, {0, 0, 10, 10}, {2, 2, 3, 3}},
                    IntersectionCase{{0, 0, 0, 10}, {0, 0, 10, 10}, {}},
                    IntersectionCase{{0, 0, -5, 10}, {-10, 0, 20, 10}, {}},
                    // Far edges beyond the 32-bit range neither overflow nor wrap.
                    IntersectionCase{
                        {Max - 5, 0, Max, 10}, {Max - 2, 0, 10, 4}, {Max - 2, 0, 10, 4}},
                    IntersectionCase{{Min, Min, Max, Max}, {-5, -5, 10, 10}, {-5, -5, 4, 4}}));

} // namespace
} // namespace showsaver::platform
