// The list of changed rectangles a present sends: it covers every pixel added, joins rectangles
// only where the box around them wastes no more than one more rectangle costs, and stays short.
#include "platform/software/changed_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace showsaver {
namespace {

using platform::Point;
using platform::Rect;
using software::ChangedArea;

// Every pixel of `added` lies in some rectangle of the list.
void expectCovered(const ChangedArea& area, const std::vector<Rect>& added) {
    for (const Rect& r : added)
        for (std::int32_t y = r.y; y < r.bottom(); ++y)
            for (std::int32_t x = r.x; x < r.right(); ++x) {
                const auto& rects = area.rects();
                ASSERT_TRUE(std::any_of(rects.begin(), rects.end(),
                                        [&](const Rect& c) { return c.contains({x, y}); }))
                    << "lost " << x << "," << y;
            }
}

std::int64_t pixelsSent(const ChangedArea& area) {
    std::int64_t sum = 0;
    for (const Rect& r : area.rects())
        sum += r.area();
    return sum;
}

TEST(ChangedArea, JoinsOnlyWhereTheBoxCostsLessThanAnotherRectangle) {
    struct Case {
        const char* what;
        std::vector<Rect> added;
        std::vector<Rect> expected;
    };
    const std::vector<Case> cases = {
        {"nothing", {{0, 0, 0, 5}, {3, 3, 4, -1}}, {}},
        {"cells far apart stay apart",
         {{0, 0, 8, 5}, {1000, 500, 8, 5}, {1900, 1070, 8, 5}},
         {{0, 0, 8, 5}, {1000, 500, 8, 5}, {1900, 1070, 8, 5}}},
        {"strips side by side become one", {{0, 0, 1920, 21}, {0, 21, 1920, 21}},
         {{0, 0, 1920, 42}}},
        {"a fill inside an earlier one adds nothing", {{100, 100, 400, 300}, {150, 150, 8, 5}},
         {{100, 100, 400, 300}}},
        {"an earlier fill inside a later one goes", {{150, 150, 8, 5}, {100, 100, 400, 300}},
         {{100, 100, 400, 300}}},
        // Joining the first two would send a box of 100 x 100 for 2 x 100 pixels.
        {"two thin lines a box apart", {{0, 0, 1, 100}, {99, 0, 1, 100}},
         {{0, 0, 1, 100}, {99, 0, 1, 100}}},
        // Each join makes a box that may then join a third.
        {"a join that makes another cheap",
         {{0, 0, 100, 10}, {0, 200, 100, 10}, {0, 10, 100, 190}},
         {{0, 0, 100, 210}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChangedArea area;
        for (const Rect& r : c.added)
            area.add(r);
        EXPECT_EQ(area.rects(), c.expected);
        expectCovered(area, c.added);
    }
}

TEST(ChangedArea, StaysShortWithoutLosingPixelsAndStartsAfreshAfterAClear) {
    ChangedArea area;
    std::vector<Rect> added;
    // Speckle's cells on a 1920 x 1080 screen, 8 x 5 each, scattered on a coarse lattice so no
    // two are cheap to join.
    for (std::int32_t i = 0; i < 200; ++i) {
        added.push_back({(i * 617) % 1900, (i * 331) % 1070, 8, 5});
        area.add(added.back());
    }
    EXPECT_EQ(area.rects().size(), ChangedArea::MaxRects);
    expectCovered(area, added);
    EXPECT_LT(pixelsSent(area), std::int64_t(1920) * 1080 / 2) << "no better than the box";

    area.clear();
    EXPECT_TRUE(area.isEmpty());
    area.add({5, 5, 2, 2});
    EXPECT_EQ(area.rects(), (std::vector<Rect>{{5, 5, 2, 2}}));
    area.setWhole({0, 0, 640, 480});
    EXPECT_EQ(area.rects(), (std::vector<Rect>{{0, 0, 640, 480}}));
}

} // namespace
} // namespace showsaver
