// The floating mode against a real device context: the frame line that GDI draws covers the trail
// of the moving picture just as the headless screen's does.
#include "common/random.h"
#include "display/display.h"
#include "platform/canvas.h"
#include "platform/win32/handles.h"
#include "slideshow/placement.h"
#include "slideshow/run_context.h"
#include "slideshow/sequencing.h"
#include "support/picture_fixture.h"
#include "transitions/transition_engine.h"

#include <gtest/gtest.h>

#include <set>

namespace showsaver {
namespace {

TEST(Win32Floating, TheFrameLineLeavesNoTrail) {
    constexpr int W = 48, H = 36;
    HDC screenDc = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screenDc);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), W, -H, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screenDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screenDc);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT all{0, 0, W, H};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    RunContext run;
    SlideshowState& slideshowState = run.slideshow;
    RandomGenerator& random = run.random;
    classifyDisplay(run.display, 32);
    random.seed(99);
    slideshowState.clientWidth = W;
    slideshowState.clientHeight = H;
    slideshowState.firstFrame = true;
    ShowSettings settings;
    settings.mode = ModeFloating;
    Picture picture;
    const auto colour = [](int x, int y) {
        return test::Colour(40 + 20 * x) << 16 | test::Colour(30 + 25 * y) << 8 | 200;
    };
    test::makePicture(picture, 10, 7, colour);
    placePicture(run, picture, settings);
    std::set<int> xs;
    for (int call = 0; call < 600; ++call) {
        floatStep(run, 0, win32::toCanvas(dc), picture, W, H);
        xs.insert(slideshowState.pictureX);
    }
    EXPECT_EQ(*xs.begin(), 0);
    EXPECT_EQ(*xs.rbegin(), W - 10);
    const int px = slideshowState.pictureX, py = slideshowState.pictureY;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= px && x < px + 10 && y >= py && y < py + 7;
            const test::Colour c = inside ? colour(x - px, y - py) : 0;
            ASSERT_EQ(GetPixel(dc, x, y) & 0xFFFFFF, RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF))
                << x << "," << y;
        }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

} // namespace
} // namespace showsaver
