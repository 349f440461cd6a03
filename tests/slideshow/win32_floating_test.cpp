// The floating mode against a real device context: the frame line that GDI draws covers the trail
// of the moving picture just as the headless screen's does.
#include "display/display.h"
#include "slideshow/run_context.h"
#include "slideshow/sequencing.h"
#include "support/floating_start.h"
#include "support/picture_fixture.h"
#include "support/win32_memory_canvas.h"

#include <gtest/gtest.h>

#include <set>

namespace showsaver {
namespace {

TEST(Win32Floating, TheFrameLineLeavesNoTrail) {
    constexpr int W = 48, H = 36;
    test::MemoryCanvas screen(W, H);

    RunContext run;
    classifyDisplay(run.display, 32);
    Picture picture;
    const auto colour = [](int x, int y) {
        return test::Colour(40 + 20 * x) << 16 | test::Colour(30 + 25 * y) << 8 | 200;
    };
    test::makePicture(picture, 10, 7, colour);
    test::startFloating(run, picture, W, H, 99);
    const SlideshowState& slideshowState = run.slideshow;
    std::set<int> xs;
    for (int call = 0; call < 600; ++call) {
        floatStep(run, 0, screen.handle(), picture, W, H);
        xs.insert(slideshowState.pictureX);
    }
    EXPECT_EQ(*xs.begin(), 0);
    EXPECT_EQ(*xs.rbegin(), W - 10);
    const int px = slideshowState.pictureX, py = slideshowState.pictureY;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= px && x < px + 10 && y >= py && y < py + 7;
            const test::Colour c = inside ? colour(x - px, y - py) : 0;
            ASSERT_EQ(screen.at(x, y), RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF))
                << x << "," << y;
        }
}

} // namespace
} // namespace showsaver
