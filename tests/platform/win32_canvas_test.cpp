// The Win32 canvas (copies, display depth, window canvases, frames, palettes, pixel rows, fills
// and pen lines) and the mouse peek, against real device contexts and a real queue.
#include "platform/canvas.h"
#include "platform/mouse_peek.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32.h"
#include "platform/window.h"

#include "support/pen_patterns.h"
#include "support/win32_memory_canvas.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace showsaver {
namespace {

using test::MemoryCanvas;

// Source pixels differ in both x and y, so a shifted or smeared copy shows up as a wrong colour;
// the destination is expected to be black wherever nothing was copied.
TEST(Win32Canvas, CopiesClipAsTheHeadlessCanvasDoes) {
    MemoryCanvas source(8, 8), screen(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            source.set(x, y, RGB(x * 30, y * 30, 200));
    // A copy that reaches past the destination's right edge is cut there.
    platform::copyRect(screen.handle(), {6, 1, 5, 2}, source.handle(), {0, 0});
    // The destination spans columns 6 to 10, of which the 8-wide canvas has only 6 and 7.
    // Destination (7, 2) therefore takes source (1, 1), which is RGB(30, 30, 200), and column 5
    // must stay black.
    EXPECT_EQ(screen.at(6, 1), source.at(0, 0));
    EXPECT_EQ(screen.at(7, 2), source.at(1, 1));
    EXPECT_EQ(screen.at(5, 1), 0u);
    // Empty and negative extents draw nothing.
    platform::copyRect(screen.handle(), {0, 4, 0, 3}, source.handle(), {0, 0});
    platform::copyRect(screen.handle(), {3, 4, -2, 3}, source.handle(), {0, 0});
    // Both empty rectangles start at row 4 and are 3 high, so row 5 would be hit if a zero width
    // were widened or a negative one mirrored to columns 1 and 2.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(screen.at(x, 5), 0u) << x;
    // A copy of a canvas onto itself with overlapping rectangles.
    platform::copyRect(source.handle(), {1, 0, 7, 1}, source.handle(), {0, 0});
    // Columns 0 to 6 move one to the right. Column 7 must hold the old column 6, red 6 * 30 = 180;
    // a plain left-to-right copy would read pixels it had already overwritten and carry column 0's
    // red of 0 all the way across.
    EXPECT_EQ(source.at(1, 0), RGB(0, 0, 200));
    EXPECT_EQ(source.at(7, 0), RGB(180, 0, 200));
}

TEST(Win32Display, ReportsTheDesktopsDepth) {
    // The depth depends on the machine the test runs on, so it can only be checked against the set
    // of depth classes.
    const std::int32_t bits = platform::desktopBitsPerPixel();
    EXPECT_TRUE(bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32) << bits;
}

TEST(Win32Canvas, WindowCanvasesAndClientRectangles) {
    // A popup without border or caption has a client area equal to its window size, so 30 x 20 can
    // be expected exactly.
    HWND window = CreateWindowExA(0, "STATIC", "canvas", WS_POPUP, 0, 0, 30, 20, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const auto handle = reinterpret_cast<platform::WindowHandle>(window);
    EXPECT_EQ(platform::clientRect(handle), (platform::Rect{0, 0, 30, 20}));
    {
        const platform::WindowCanvas canvas(handle);
        EXPECT_NE(canvas.get(), platform::CanvasHandle::None);
        // OBJ_DC tells a window's device context from a memory one, which would report OBJ_MEMDC.
        EXPECT_EQ(GetObjectType(win32::toDc(canvas.get())), DWORD(OBJ_DC));
    }
    // The canvas has left its scope by now, so its device context is given back while the window
    // still exists. Afterwards the dead handle must yield an empty rectangle.
    DestroyWindow(window);
    EXPECT_EQ(platform::clientRect(handle), platform::Rect{});
}

// A present within the look interval of the last leaves its look owed, and the show's releasing
// the window's canvas (at an effect's end) makes it, so the last state drawn reaches the display.
TEST(Win32Canvas, ReleasingTheWindowCanvasMakesTheLookAPresentSkipped) {
    HWND window = CreateWindowExA(0, "STATIC", "present", WS_POPUP, 0, 0, 30, 20, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const auto handle = reinterpret_cast<platform::WindowHandle>(window);
    {
        const platform::WindowCanvas canvas(handle);
        // The looks are state shared beyond this canvas, so an earlier test's present could
        // otherwise make the first one here skip its look.
        win32::presentLooks = {};
        platform::present(canvas.get()); // the first looks
        platform::present(canvas.get()); // within the interval, unless this thread was held up
    }
    // This holds on either path: if the second present skipped its look, the release made it, and
    // if the thread was delayed past the interval, the present looked itself and left nothing
    // owed.
    EXPECT_FALSE(win32::presentLooks.settleOwed(win32::counterMicroseconds()));
    DestroyWindow(window);
}

// A window that covers more than the show: its canvas starts at the show area's corner and is
// clipped to it, and its client rectangle is the area's.
TEST(Win32Canvas, AShowAreaMovesAndClipsTheWindowCanvas) {
    // The pixels are read back from the window itself, so it has to be visible, and topmost keeps
    // other windows from covering it.
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "area", WS_POPUP | WS_VISIBLE, 0, 0, 60,
                                  40, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const auto handle = reinterpret_cast<platform::WindowHandle>(window);
    // This context is taken directly from the system, not through the canvas, so it reaches the
    // whole 60 x 40 window. It paints the black background before the area is set and reads the
    // result afterwards.
    HDC plain = GetDC(window);
    RECT all{0, 0, 60, 40};
    FillRect(plain, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    platform::setShowArea(handle, {20, 10, 30, 20});
    EXPECT_EQ(platform::clientRect(handle), (platform::Rect{0, 0, 30, 20}));
    {
        const platform::WindowCanvas canvas(handle);
        const platform::SolidBrush brush(platform::colourRef(0, 255, 0));
        // The rectangle overshoots the area on all four sides, so only the canvas's clipping can
        // keep the green inside it.
        platform::fillRect(canvas.get(), {-100, -100, 1000, 1000}, brush.get());
        const platform::SolidBrush red(platform::colourRef(255, 0, 0));
        // A single pixel at the canvas's origin shows where that origin lies in the window.
        platform::fillRect(canvas.get(), {0, 0, 1, 1}, red.get());
    }
    MemoryCanvas shot(60, 40);
    BitBlt(win32::toDc(shot.handle()), 0, 0, 60, 40, plain, 0, 0, SRCCOPY);
    ReleaseDC(window, plain);
    EXPECT_EQ(shot.at(20, 10), RGB(255, 0, 0)); // the canvas's (0, 0)
    EXPECT_EQ(shot.at(21, 10), RGB(0, 255, 0));
    EXPECT_EQ(shot.at(49, 29), RGB(0, 255, 0));
    // The area covers columns 20 to 49 and rows 10 to 29. The first four points lie one step
    // outside its left, top, right and bottom edges, and the last two are the window's corners.
    for (const auto& [x, y] : {std::pair{19, 10}, {20, 9}, {50, 29}, {49, 30}, {0, 0}, {59, 39}})
        EXPECT_EQ(shot.at(x, y), 0u) << x << "," << y;
    DestroyWindow(window);
    // No object here undoes the area when it goes out of scope, so it is reset by hand for the
    // tests that follow.
    platform::setShowArea(0, {});
}

TEST(Win32Canvas, FramesTakeTheFormatOfTheirScreenAndAreGivenBack) {
    MemoryCanvas screen(8, 8);
    // Declared outside the scope because this frame has no owner object: it outlives the
    // OffscreenFrame below and must be released explicitly.
    platform::CompatibleFrame made;
    {
        const platform::OffscreenFrame frame(screen.handle(), {8, 8});
        HDC dc = win32::toDc(frame.canvas());
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL),
                  GetDeviceCaps(win32::toDc(screen.handle()), BITSPIXEL));
        const platform::SolidBrush brush(platform::colourRef(10, 200, 30));
        platform::fillRect(frame.canvas(), {0, 0, 8, 8}, brush.get());
        platform::copyRect(screen.handle(), {2, 2, 3, 3}, frame.canvas(), {0, 0});
        made = platform::createCompatibleFrame(screen.handle(), {4, 4});
        EXPECT_NE(made.bitmap, platform::BitmapHandle::None);
    }
    // The copy filled columns and rows 2 to 4, so (3, 3) is inside it and (5, 5) is just past its
    // corner.
    EXPECT_EQ(screen.at(3, 3), RGB(10, 200, 30));
    EXPECT_EQ(screen.at(5, 5), 0u);
    platform::releaseCompatibleFrame(made);
    // GetObjectType returns 0 for a handle that no longer names an object. GDI does not delete a
    // bitmap while it is selected into a context, so the bitmap's check also shows that the
    // release took it out first.
    EXPECT_EQ(GetObjectType(win32::toDc(made.canvas)), 0u); // deleted
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(made.bitmap)), 0u);
}

TEST(Win32Canvas, PalettesHoldTheirEntriesAndSelectAsBackgroundPalettes) {
    std::vector<platform::PaletteEntry> entries(236);
    // Red rises while green falls, so each entry is distinct and swapped channels are noticed:
    // entry 10 is (10, 245, 5).
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2),
                      platform::PaletteNoCollapse};
    const platform::PaletteHandle palette = platform::createPalette(entries);
    ASSERT_NE(palette, platform::PaletteHandle::None);
    std::array<platform::PaletteEntry, 256> read{};
    EXPECT_EQ(platform::paletteEntries(palette, 0, read), 236u);
    for (std::size_t i = 0; i < entries.size(); ++i)
        ASSERT_EQ(read[i], entries[i]) << i;
    // The buffer has room for 256 entries but the palette has 236, so the first slot past them
    // must keep its zeroes.
    EXPECT_EQ(read[236], platform::PaletteEntry{});

    MemoryCanvas canvas(4, 4);
    const platform::PaletteHandle stock = platform::currentPalette(canvas.handle());
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(stock), GetStockObject(DEFAULT_PALETTE));
    {
        const platform::PaletteSelection selected(canvas.handle(), palette);
        EXPECT_EQ(platform::currentPalette(canvas.handle()), palette);
        platform::realizePalette(canvas.handle());
    }
    // The end of the selection's scope puts the stock palette back, and only then is the palette
    // deleted, so the canvas is not left holding a deleted one.
    EXPECT_EQ(platform::currentPalette(canvas.handle()), stock);
    platform::deletePalette(palette);
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(palette)), 0u);
}

// 3 x 2 pixels in rows padded as the system pads them, and in rows laid out any other way.
TEST(Win32Canvas, PixelRowsAreDrawnTopDownAndClipped) {
    // No colour here is black, so a pixel that was never drawn cannot pass for a drawn one.
    const auto colour = [](int x, int y) { return RGB(40 * (x + 1), 100 * y + 10, 7); };
    struct Layout {
        std::size_t stride24, stride8;
    };
    // Device-independent bitmaps pad rows to four bytes: three 24-bit pixels take 9 bytes, padded
    // to 12, and three indices are padded to 4. Strides of 16 and 5 differ from what the system
    // would work out from the width.
    for (const Layout layout : {Layout{12, 4}, Layout{16, 5}}) {
        // Padding mistaken for a pixel would show as (238, 238, 238), which is none of the
        // expected colours.
        std::vector<std::uint8_t> rows(layout.stride24 * 2, 0xEE);
        std::vector<std::uint8_t> indices(layout.stride8 * 2, 0);
        std::vector<platform::PaletteEntry> colours(9);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const COLORREF c = colour(x, y);
                std::uint8_t* p = &rows[std::size_t(y) * layout.stride24 + 3 * std::size_t(x)];
                p[0] = GetBValue(c);
                p[1] = GetGValue(c);
                p[2] = GetRValue(c);
                // Indices run from 3 to 8, leaving entries 0 to 2 black, so a lookup that ignores
                // the index's offset into the table gives a wrong colour.
                const int index = 3 + y * 3 + x;
                indices[std::size_t(y) * layout.stride8 + std::size_t(x)] = std::uint8_t(index);
                colours[std::size_t(index)] = {GetRValue(c), GetGValue(c), GetBValue(c), 0};
            }
        const platform::PixelRows rows24{
            rows.data(), layout.stride24, 3, 2, platform::PixelRowFormat::Bgr24, {}};
        const platform::PixelRows rows8{
            indices.data(), layout.stride8, 3, 2, platform::PixelRowFormat::Indexed8, colours};
        for (const platform::PixelRows* drawn : {&rows24, &rows8}) {
            const int bits = drawn == &rows24 ? 24 : 8;
            MemoryCanvas canvas(5, 4);
            platform::drawPixelRows(canvas.handle(), {1, 1}, {3, 2}, *drawn);
            // Starting at column -2 leaves only the rows' last column, at x = 0, and starting at
            // row 3 of 4 leaves only their top row. The one visible pixel is colour(2, 0), or
            // RGB(120, 10, 7).
            platform::drawPixelRows(canvas.handle(), {-2, 3}, {3, 2}, *drawn);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(canvas.at(1 + x, 1 + y), colour(x, y))
                        << layout.stride24 << "/" << bits << ": " << x << "," << y;
            EXPECT_EQ(canvas.at(0, 3), colour(2, 0)) << bits;
            // These two lie just right of the first drawing and just right of what remains of the
            // second.
            EXPECT_EQ(canvas.at(4, 1), 0u) << bits;
            EXPECT_EQ(canvas.at(1, 3), 0u) << bits;
        }
    }
}

// Rows of a picture large enough to go onto a 32-bit device in several bands: each lands where
// it belongs, within the size asked for and the rows' own extent.
TEST(Win32Canvas, LargeRowsAreDrawnWholeAndClipped) {
    constexpr int W = 1024, H = 150;
    // Each position gets its own colour, so a misplaced band cannot match: green is the row, while
    // red and blue together give the column. Column 300 has red 49 and blue 41. Blue is at least
    // 1, so no picture pixel is black.
    const auto colour = [](int x, int y) { return RGB(x % 251, y, (x / 251) * 40 + 1); };
    std::vector<std::uint8_t> rows(std::size_t(W) * 3 * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t* p = &rows[(std::size_t(y) * W + std::size_t(x)) * 3];
            p[0] = GetBValue(colour(x, y));
            p[1] = GetGValue(colour(x, y));
            p[2] = GetRValue(colour(x, y));
        }
    const platform::PixelRows picture{
        rows.data(), std::size_t(W) * 3, W, H, platform::PixelRowFormat::Bgr24, {}};
    struct Case {
        platform::Size size; // asked for
        platform::Size drawn;
    };
    // The whole picture, a smaller size that cuts it to 1019 x 143, and a larger one that must
    // stop at the rows' own 1024 x 150 and not read past them.
    for (const Case c : {Case{{W, H}, {W, H}}, Case{{W - 5, H - 7}, {W - 5, H - 7}},
                         Case{{W + 4, H + 9}, {W, H}}}) {
        // Even the largest request fits, since 2 + 1028 is within 1032 and 3 + 159 is exactly 162.
        // The canvas's edges therefore cut nothing, and the margins reveal pixels drawn outside
        // the expected size.
        MemoryCanvas canvas(W + 8, H + 12);
        platform::drawPixelRows(canvas.handle(), {2, 3}, c.size, picture);
        for (int y = 0; y < H + 12; ++y)
            for (int x = 0; x < W + 8; ++x) {
                const bool inside =
                    x >= 2 && x < 2 + c.drawn.width && y >= 3 && y < 3 + c.drawn.height;
                ASSERT_EQ(canvas.at(x, y), inside ? colour(x - 2, y - 3) : 0u)
                    << c.size.width << "x" << c.size.height << " at " << x << "," << y;
            }
    }
}

TEST(Win32Canvas, FillsClipToTheCanvas) {
    MemoryCanvas canvas(4, 4);
    const platform::SolidBrush brush(platform::colourRef(0, 255, 0));
    // The rectangle spans columns -2 to 7 and rows 3 to 7, so only the bottom row of the canvas is
    // filled. The next one has no width and must leave column 1 black in rows 1 and 2.
    platform::fillRect(canvas.handle(), {-2, 3, 10, 5}, brush.get());
    platform::fillRect(canvas.handle(), {1, 1, 0, 2}, brush.get());
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(canvas.at(x, 3), RGB(0, 255, 0)) << x;
        EXPECT_EQ(canvas.at(x, 2), 0u) << x;
    }
    EXPECT_EQ(canvas.at(1, 1), 0u);
}

// The same path and segments as the headless backend's test, with the same expected pixels.
TEST(Win32Canvas, WidePenLinesCoverTheirPointsAndTheUpperLeftNeighbours) {
    MemoryCanvas canvas(16, 12);
    // The pen is black, as is a fresh canvas, so the background has to be whitened before each
    // picture or the lines could not be told from it.
    const auto whiten = [&] {
        const platform::SolidBrush white(platform::colourRef(255, 255, 255));
        platform::fillRect(canvas.handle(), {0, 0, 16, 12}, white.get());
    };
    const auto picture = [&] {
        return test::penPicture([&](int x, int y) { return canvas.at(x, y) == 0; });
    };
    whiten();
    const platform::CanvasHandle c = canvas.handle();
    HGDIOBJ before = GetCurrentObject(win32::toDc(c), OBJ_PEN);
    {
        const platform::SolidPen pen(2, platform::colourRef(0, 0, 0));
        // Declared after the pen, so it is destroyed first: the former pen is selected back before
        // this one is deleted, as GDI requires.
        const platform::PenSelection selected(c, pen.get());
        test::drawPenFrame(c);
    }
    EXPECT_EQ(GetCurrentObject(win32::toDc(c), OBJ_PEN), before);
    EXPECT_EQ(picture(), test::penFramePicture);
    whiten();
    {
        const platform::SolidPen pen(2, platform::colourRef(0, 0, 0));
        const platform::PenSelection selected(c, pen.get());
        test::drawPenSegments(c);
    }
    // A pen of width 2 covers each point and the pixels above and to the left of it. The bar on
    // rows 4 and 5, columns 2 to 10, is thus a line along row 5 from column 3 to column 10, with
    // its last point included.
    EXPECT_EQ(picture(), "................\n"
                         "............##..\n"
                         "............##..\n"
                         "............##..\n"
                         "..#########.##..\n"
                         "..#########.##..\n"
                         "............##..\n"
                         "............##..\n"
                         "............##..\n"
                         "............##..\n"
                         "................\n"
                         "................\n");
    // The stock pen is one pixel wide and leaves out the last point.
    whiten();
    platform::moveTo(c, {2, 1});
    platform::lineTo(c, {6, 1});
    // A picture row is 16 characters and a newline, so offset 17 is where row 1 begins. The line
    // from column 2 to column 6 marks columns 2 to 5.
    EXPECT_EQ(picture().substr(17, 16), "..####..........");
}

TEST(Win32MousePeek, SeesPendingMovementAndLeavesItQueued) {
    // The window is never shown, so the real mouse cannot send it movements and only posted ones
    // count.
    HWND window = CreateWindowExA(0, "STATIC", "peek", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    MSG drain;
    // Messages left from the window's creation are taken off first, so each peek below depends
    // only on what this test posts.
    while (PeekMessageA(&drain, window, 0, 0, PM_REMOVE))
        ;
    const auto handle = reinterpret_cast<platform::WindowHandle>(window);
    // Each test here looks: the looks so far are forgotten, as when the interval has passed.
    const auto peek = [&] {
        win32::mouseLooks = {};
        return platform::peekMouseMove(handle);
    };
    EXPECT_FALSE(peek());
    // A pending message of another kind must not be taken for movement. It stays queued, so the
    // later peeks also have to find the movement behind it.
    PostMessageA(window, WM_KEYDOWN, 'A', 0);
    EXPECT_FALSE(peek());
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(3, 4));
    EXPECT_TRUE(peek());
    EXPECT_TRUE(peek()); // still there
    // Once found, a movement is looked for at every test, interval or not.
    EXPECT_TRUE(platform::peekMouseMove(handle));
    MSG message;
    // The filter takes only the mouse movement, and its unchanged coordinates show that the peeks
    // neither removed nor replaced the posted message.
    ASSERT_TRUE(PeekMessageA(&message, window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    EXPECT_EQ(message.lParam, MAKELPARAM(3, 4));
    // Called without resetting the looks: having found a movement, the peek keeps looking at the
    // queue, so it notices at once that the movement is gone.
    EXPECT_FALSE(platform::peekMouseMove(handle)) << "the movement taken off the queue";
    DestroyWindow(window);
}

} // namespace
} // namespace showsaver
