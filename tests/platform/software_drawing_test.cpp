// The software canvas's screen and its drawing objects: depth classes, window canvases and frames,
// palettes, pixel rows, fills and pen lines.
#include "platform/canvas.h"
#include "platform/software/software_canvas.h"

#include "support/canvas_recorder.h"
#include "support/pen_patterns.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace showsaver {
namespace {

using platform::CanvasHandle;
using platform::PaletteEntry;
using platform::Point;
using platform::Rect;
using platform::Size;
using software::Rgb;

// No real window stands behind this number: the software canvas hands out a window canvas for it
// as it is, even where a test gives it no client size. Window + 1 serves as a second window that
// has no size set.
constexpr platform::WindowHandle Window = 7;

class SoftwareDrawing : public test::SoftwareCanvasTest {
  protected:
    // Takes the colour as 0xRRGGBB and draws through the platform interface, so each call adds one
    // Fill to `recorded`. The brush dies with the call, which lets tests expect no live brushes
    // afterwards.
    static void fill(CanvasHandle canvas, Rect rect, Rgb colour) {
        // The casts keep the low byte of each shift: 0x8B4D27 >> 8 is 0x8B4D, cut to green 0x4D.
        const platform::SolidBrush brush(platform::colourRef(
            std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour)));
        platform::fillRect(canvas, rect, brush.get());
    }
};

TEST_F(SoftwareDrawing, EachDepthClassKeepsWhatItsDeviceKeeps) {
    struct Case {
        std::int32_t bits;
        std::uint32_t stored; // what the surface holds for 0x8B4D27
        Rgb shown;            // what the display shows of it
    };
    // Red 0x8B, green 0x4D, blue 0x27. Without a realized palette an 8-bit display shows the
    // default palette, whose nearest colour is olive (0x80, 0x80, 0) at index 3.
    const Case cases[] = {
        {8, 3, 0x808000},
        {15, (0x8B >> 3) << 10 | (0x4D >> 3) << 5 | (0x27 >> 3), 0x884820},
        {16, (0x8B >> 3) << 11 | (0x4D >> 2) << 5 | (0x27 >> 3), 0x884C20},
        {24, 0x8B4D27, 0x8B4D27},
        {32, 0x8B4D27, 0x8B4D27},
    };
    for (const Case& c : cases) {
        software::setScreen({6, 4}, c.bits);
        EXPECT_EQ(platform::desktopBitsPerPixel(), c.bits);
        const platform::WindowCanvas canvas(Window);
        fill(canvas.get(), {1, 1, 2, 2}, 0x8B4D27);
        EXPECT_EQ(software::storedValue(software::screen(), {2, 2}), c.stored) << c.bits;
        EXPECT_EQ(software::pixel(software::screen(), {2, 2}), c.shown) << c.bits;
        EXPECT_EQ(software::pixel(software::screen(), {3, 2}), 0u) << c.bits;
        // A whole screen read (each depth class has a loop of its own) shows the same.
        EXPECT_EQ(software::snapshot(software::screen())[2 * 6 + 2], c.shown) << c.bits;

        // A frame made for the screen keeps the screen's format, so a copy moves stored values.
        const platform::OffscreenFrame frame(canvas.get(), {6, 4});
        fill(frame.canvas(), {0, 0, 6, 4}, 0x8B4D27);
        platform::copyRect(canvas.get(), {4, 0, 2, 1}, frame.canvas(), {0, 0});
        EXPECT_EQ(software::storedValue(software::screen(), {5, 0}), c.stored) << c.bits;
    }
    EXPECT_EQ(software::liveObjects(), software::LiveObjects{});
}

// What a window's texture receives: the shown colours, rows at the caller's pitch, the padding
// between them untouched, the same in a depth class that stores indices and in one stored as shown.
TEST_F(SoftwareDrawing, ReadShownWritesEachRowAtTheGivenPitch) {
    for (const std::int32_t bits : {8, 32}) {
        software::setScreen({3, 2}, bits);
        fill(software::screen(), {1, 0, 2, 1}, 0xFF0000); // the default palette's red at 8 bits
        fill(software::screen(), {0, 1, 1, 1}, 0xFFFFFF);
        std::vector<std::uint32_t> texture(5 * 2, 0xABABABAB);
        // The pitch is counted in pixels here, not bytes: rows of 5 values, 3 of them shown and 2
        // of padding that must keep 0xABABABAB.
        software::readShown(software::screen(), texture.data(), 5);
        const std::vector<std::uint32_t> expected = {
            0, 0xFF0000, 0xFF0000, 0xABABABAB, 0xABABABAB, 0xFFFFFF, 0, 0, 0xABABABAB, 0xABABABAB};
        EXPECT_EQ(texture, expected) << bits;
    }
}

// What a floating step takes and gives back a thousand times a second (a window canvas, a pen
// selected into it, a brush) takes the places of the ones given back, so the canvas keeps no more
// places after ten thousand steps than after one; a handle given back stays dead all the same,
// and the one made in its place works.
TEST_F(SoftwareDrawing, ObjectsGivenBackLeaveTheirPlacesToTheNextAndStayDead) {
    software::setScreen({4, 4}, 32);
    software::setWindowClientSize(Window, {4, 4});
    const auto step = [] {
        const platform::WindowCanvas canvas(Window);
        const platform::SolidPen pen(2, platform::colourRef(0, 0, 0));
        const platform::PenSelection selected(canvas.get(), pen.get());
        const platform::SolidBrush brush(platform::colourRef(1, 2, 3));
        return std::pair{canvas.get(), brush.get()};
    };
    const auto [firstCanvas, firstBrush] = step();
    const std::size_t places = software::objectPlaces();
    for (int i = 0; i < 10000; ++i)
        (void)step();
    EXPECT_EQ(software::objectPlaces(), places);
    EXPECT_EQ(software::liveObjects(), software::LiveObjects{});

    const platform::WindowCanvas held(Window);
    platform::SolidBrush brush(platform::colourRef(0, 0xFF, 0));
    platform::fillRect(firstCanvas, {0, 0, 4, 4}, brush.get());
    platform::fillRect(held.get(), {0, 0, 1, 1}, firstBrush);
    EXPECT_EQ(software::snapshot(software::screen()), std::vector<Rgb>(16, 0)) << "dead handles drew";
    platform::fillRect(held.get(), {0, 0, 4, 4}, brush.get());
    EXPECT_EQ(software::pixel(software::screen(), {3, 3}), 0x00FF00u);
}

// Two window canvases have handles of their own but share the screen's pixels: what is drawn
// through one can be read through the other and from the screen itself.
TEST_F(SoftwareDrawing, WindowCanvasesAllDrawOnTheScreen) {
    software::setScreen({8, 8}, 32);
    software::setWindowClientSize(Window, {8, 6});
    EXPECT_EQ(platform::clientRect(Window), (Rect{0, 0, 8, 6}));
    // A window whose size was never set has an empty client rectangle, yet it still gets a canvas
    // below.
    EXPECT_EQ(platform::clientRect(Window + 1), Rect{});
    {
        // The inner block releases both canvases, so the counts after it can compare two takes
        // with two releases.
        const platform::WindowCanvas first(Window), second(Window + 1);
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(software::liveObjects().windowCanvases, 2);
        fill(first.get(), {0, 0, 1, 1}, 0x123456);
        EXPECT_EQ(software::pixel(second.get(), {0, 0}), 0x123456u);
        EXPECT_EQ(software::pixel(software::screen(), {0, 0}), 0x123456u);
        EXPECT_TRUE(software::drawsOnScreen(first.get()));
        EXPECT_TRUE(software::drawsOnScreen(software::screen()));
        // A frame takes its format from the window canvas but has pixels of its own, so it does
        // not count as drawing on the screen.
        const platform::OffscreenFrame frame(first.get(), {2, 2});
        EXPECT_FALSE(software::drawsOnScreen(frame.canvas()));
        const software::ScopedCanvas own({8, 8});
        EXPECT_FALSE(software::drawsOnScreen(own));
    }
    EXPECT_FALSE(software::drawsOnScreen(CanvasHandle(999)));
    EXPECT_EQ(software::liveObjects().windowCanvases, 0);
    EXPECT_EQ(recorded.count(software::OperationKind::GetWindowCanvas), 2u);
    EXPECT_EQ(recorded.count(software::OperationKind::ReleaseWindowCanvas), 2u);
    software::forgetWindow(Window);
    EXPECT_EQ(platform::clientRect(Window), Rect{});
}

// The log keeps the rectangle asked for beside the part that was drawn. Columns -2 to 7 and rows 3
// to 7 on a 4 x 4 canvas leave columns 0 to 3 of row 3, hence {0, 3, 4, 1}.
TEST_F(SoftwareDrawing, FillsClipToTheCanvasAndLogWhatTheyDrew) {
    software::ScopedCanvas canvas({4, 4});
    fill(canvas, {-2, 3, 10, 5}, 0x00FF00);
    fill(canvas, {1, 1, 0, 2}, 0xFF0000); // empty
    const auto& log = recorded.operations;
    // The empty fill is logged too, with an empty `drawn`. The size is asserted because the lines
    // below index the log.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, software::OperationKind::Fill);
    EXPECT_EQ(log[0].rect, (Rect{-2, 3, 10, 5}));
    EXPECT_EQ(log[0].drawn, (Rect{0, 3, 4, 1}));
    // The log holds the colour in colourRef form, not as the 0xRRGGBB value that `fill` was given.
    EXPECT_EQ(log[0].colour, platform::colourRef(0, 255, 0));
    EXPECT_TRUE(log[1].drawn.isEmpty());
    for (std::int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(software::pixel(canvas, {x, 3}), 0x00FF00u);
        EXPECT_EQ(software::pixel(canvas, {x, 2}), 0u);
    }
    EXPECT_EQ(software::liveObjects().brushes, 0);
}

// Follows one palette from creation to deletion. Selecting decides which index a colour is stored
// as, while realizing decides which colour that index is shown as, so the order of the steps below
// matters.
TEST_F(SoftwareDrawing, PalettesSelectRealizeAndReadBack) {
    std::vector<PaletteEntry> entries(236);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = {std::uint8_t(i), std::uint8_t(255 - i), 7, platform::PaletteNoCollapse};
    const platform::PaletteHandle palette = platform::createPalette(entries);
    ASSERT_NE(palette, platform::PaletteHandle::None);

    // Four slots more than the palette has entries, all zero, so a write past entry 235 would
    // show.
    std::array<PaletteEntry, 240> read{};
    EXPECT_EQ(platform::paletteEntries(palette, 0, read), 236u);
    EXPECT_EQ(read[235], entries[235]);
    EXPECT_EQ(read[236], PaletteEntry{}); // past the palette: left alone
    // The result is the number of entries copied: from 230 on there are six left, 230 to 235, and
    // they land at the start of `read`.
    EXPECT_EQ(platform::paletteEntries(palette, 230, read), 6u);
    EXPECT_EQ(read[0], entries[230]);

    software::setScreen({4, 1}, 8);
    const CanvasHandle screen = software::screen();
    EXPECT_EQ(platform::currentPalette(screen), software::defaultPalette());
    // Selecting returns the palette that was selected before, which is kept to be put back before
    // `palette` is deleted.
    const platform::PaletteHandle previous = platform::selectBackgroundPalette(screen, palette);
    EXPECT_EQ(previous, software::defaultPalette());
    EXPECT_EQ(platform::currentPalette(screen), palette);

    // Colours are matched to the selected palette; what they look like depends on the realized one.
    fill(screen, {0, 0, 1, 1}, 0x05FA07); // nearest entry 5
    // 0x05FA07 is red 5, green 250, blue 7, exactly entry 5 as built above (5, 255 - 5, 7).
    EXPECT_EQ(software::storedValue(screen, {0, 0}), 5u);
    EXPECT_EQ(software::pixel(screen, {0, 0}), 0x800080u); // the default palette's entry 5
    platform::realizePalette(screen);
    // Nothing was redrawn since the last check: realizing alone changed how index 5 looks.
    EXPECT_EQ(software::pixel(screen, {0, 0}), 0x05FA07u);
    EXPECT_EQ(software::systemPalette()[235], entries[235]);

    // A 32-bit canvas takes the palette but has no system palette to realize it into.
    software::ScopedCanvas deep({1, 1});
    (void)platform::selectBackgroundPalette(deep, software::defaultPalette());
    platform::realizePalette(deep);
    // The system palette still has the first palette's entry 5, although the default palette was
    // the one selected into `deep`.
    EXPECT_EQ(software::systemPalette()[5], entries[5]);

    // Counted before the old palette is put back below, which is a third selection. The realize on
    // the 32-bit canvas is logged although it changed nothing.
    EXPECT_EQ(recorded.count(software::OperationKind::SelectPalette), 2u);
    EXPECT_EQ(recorded.count(software::OperationKind::RealizePalette), 2u);
    (void)platform::selectBackgroundPalette(screen, previous);
    platform::deletePalette(palette);
    platform::deletePalette(software::defaultPalette()); // stock objects stay
    // The stock palette is not counted, and it still gives its 20 entries after the attempt to
    // delete it. The deleted palette's handle gives none.
    EXPECT_EQ(software::liveObjects().palettes, 0);
    EXPECT_EQ(platform::paletteEntries(palette, 0, read), 0u);
    EXPECT_EQ(platform::paletteEntries(software::defaultPalette(), 0, read), 20u);

    // The failure is used up by one creation: the next call returns None and the one after it
    // succeeds with the same entries.
    software::failNextPalette();
    EXPECT_EQ(platform::createPalette(entries), platform::PaletteHandle::None);
    const platform::PaletteHandle again = platform::createPalette(entries);
    EXPECT_NE(again, platform::PaletteHandle::None);
    platform::deletePalette(again);
}

// Rows of 3 x 2 pixels, each naming its place, `stride` bytes apart (the bytes between them
// 0xEE, which must never show).
struct RowsCase {
    const char* name;
    // Bytes from one row to the next. Three pixels take 9 bytes at 24 bits and 3 bytes as indices;
    // anything beyond that is padding.
    std::size_t stride24;
    std::size_t stride8;
    Point at;
    // The extent asked for, which may be larger than the 3 x 2 pixels there are.
    Size size;
    Rect drawn;
};

class SoftwareRows : public SoftwareDrawing, public testing::WithParamInterface<RowsCase> {};

// Builds the same picture twice, as BGR bytes and as indices into a colour table, and expects the
// same pixels from both on a 5 x 4 canvas.
TEST_P(SoftwareRows, DrawTheirPixelsClipped) {
    const RowsCase& c = GetParam();
    constexpr std::int32_t W = 3, H = 2;
    // (0, 0) becomes 0x100001 and (2, 1) becomes 0x300002. No pixel is black, so one left undrawn
    // differs from one drawn, and none contains the padding's 0xEE.
    const auto code = [](std::int32_t x, std::int32_t y) {
        return Rgb(0x100000 * (x + 1) + y + 1);
    };
    std::vector<std::uint8_t> rows24(c.stride24 * H, 0xEE), rows8(c.stride8 * H, 0xEE);
    // The first ten entries stay black and the pixels use 10 to 15, the last being 10 + 1 * 3 + 2.
    // An index taken without its offset would therefore come out black.
    std::vector<PaletteEntry> colours(10 + W * H);
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x) {
            const Rgb colour = code(x, y);
            std::uint8_t* p = &rows24[std::size_t(y) * c.stride24 + 3 * std::size_t(x)];
            // Blue comes first in the row bytes, while a PaletteEntry below starts with red.
            p[0] = std::uint8_t(colour);
            p[1] = std::uint8_t(colour >> 8);
            p[2] = std::uint8_t(colour >> 16);
            const std::uint8_t index = std::uint8_t(10 + y * W + x);
            rows8[std::size_t(y) * c.stride8 + std::size_t(x)] = index;
            colours[index] = {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8),
                              std::uint8_t(colour), 0};
        }
    const platform::PixelRows pixels24{
        rows24.data(), c.stride24, W, H, platform::PixelRowFormat::Bgr24, {}};
    const platform::PixelRows pixels8{
        rows8.data(), c.stride8, W, H, platform::PixelRowFormat::Indexed8, colours};

    for (int bits : {24, 8}) {
        // The log must start empty on each pass, as exactly one operation is expected after the
        // draw. Creating the canvas and reading its pixels add none.
        restart();
        software::ScopedCanvas canvas({5, 4});
        platform::drawPixelRows(canvas, c.at, c.size, bits == 24 ? pixels24 : pixels8);
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 0; x < 5; ++x) {
                const Rgb expected = c.drawn.contains({x, y}) ? code(x - c.at.x, y - c.at.y) : 0;
                ASSERT_EQ(software::pixel(canvas, {x, y}), expected)
                    << bits << " bits at " << x << "," << y;
            }
        ASSERT_EQ(recorded.operations.size(), 1u);
        EXPECT_EQ(recorded.operations[0].drawn, c.drawn);
        // This is the depth of the rows that were drawn, not that of the canvas, which is made the
        // same way on both passes.
        EXPECT_EQ(recorded.operations[0].bitsPerPixel, bits);
    }
}

// In leftAndTopCut the rows start at (-1, -1), so canvas pixel (0, 0) shows row pixel (1, 1) and
// {0, 0, 2, 1} remains. In rightCut columns 3 to 5 lose the last one. In sizeBeyondRows a 9 x 9
// extent draws the 3 x 2 pixels unscaled.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SoftwareRows,
    testing::Values(RowsCase{"padded", 12, 4, {1, 1}, {3, 2}, {1, 1, 3, 2}},
                    RowsCase{"packed", 9, 3, {1, 1}, {3, 2}, {1, 1, 3, 2}},
                    RowsCase{"wideStride", 20, 7, {1, 1}, {3, 2}, {1, 1, 3, 2}},
                    RowsCase{"leftAndTopCut", 12, 4, {-1, -1}, {3, 2}, {0, 0, 2, 1}},
                    RowsCase{"rightCut", 12, 4, {3, 2}, {3, 2}, {3, 2, 2, 2}},
                    RowsCase{"sizeBeyondRows", 12, 4, {0, 0}, {9, 9}, {0, 0, 3, 2}},
                    RowsCase{"emptySize", 12, 4, {0, 0}, {0, 2}, {}}),
    [](const testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

// 24-bit rows onto every depth class, wide enough for the four-pixel loops: what the display shows
// matches each pixel drawn alone. The rows end where their last pixel does (a read past them shows
// under the sanitizers), after a remainder of three pixels or of none.
TEST_F(SoftwareDrawing, WideRowsMatchTheirPixelsInEveryDepthClass) {
    // 11 is two groups of four and three left over; 12 is three groups and none left over.
    for (const std::int32_t width : {11, 12}) {
        std::vector<std::uint8_t> rows(3 * std::size_t(width));
        // 37 is odd, so the 36 bytes at most all differ modulo 256, and a swapped channel or a
        // shifted pixel changes the colour. The first pixel's bytes 11, 48, 85 read as 0x55300B.
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = std::uint8_t(37 * i + 11);
        const platform::PixelRows pixels{
            rows.data(), rows.size(), width, 1, platform::PixelRowFormat::Bgr24, {}};
        for (const std::int32_t bits : {8, 15, 16, 24, 32}) {
            // Two pixels wider than the row, which is drawn from x = 1, so one black pixel stays
            // on either side to show a write outside.
            software::setScreen({width + 2, 1}, bits);
            const CanvasHandle screen = software::screen();
            platform::drawPixelRows(screen, {1, 0}, {width, 1}, pixels);
            // The same format as the screen, filled pixel by pixel, so both sides lose the same
            // bits and the snapshots can be compared at low depths as well.
            software::ScopedCanvas expected({width + 2, 1}, software::formatForDepth(bits));
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint8_t* p = &rows[3 * std::size_t(x)];
                software::setPixel(expected, {x + 1, 0}, Rgb(p[2]) << 16 | Rgb(p[1]) << 8 | p[0]);
            }
            EXPECT_EQ(software::snapshot(screen), software::snapshot(expected))
                << width << " pixels, " << bits << " bits";
            EXPECT_EQ(software::storedValue(screen, {width + 1, 0}), 0u) << width << ", " << bits;
        }
    }
}

// An index is resolved in two steps: first to a colour in the table that comes with the rows, then
// to the nearest entry of the palette selected into the screen. The stored value is therefore not
// the index in the row.
TEST_F(SoftwareDrawing, IndexedRowsOnAPaletteDeviceTakeTheNearestSelectedEntry) {
    software::setScreen({3, 1}, 8);
    const CanvasHandle screen = software::screen();
    std::vector<PaletteEntry> entries = {{0, 0, 0, 0}, {200, 0, 0, 0}, {0, 0, 200, 0}};
    const platform::PaletteHandle palette = platform::createPalette(entries);
    const platform::PaletteSelection selected(screen, palette);
    platform::realizePalette(screen);
    const std::vector<PaletteEntry> colours = {
        {10, 0, 250, 0}, // blue 250, red 10: entry 2
        {180, 0, 0, 0},  // red 180: entry 1
    };
    // The fourth byte is padding, as the stride is 4 and the width 3.
    const std::uint8_t rows[4] = {0, 1, 2, 0}; // 2: past the colours given, black
    platform::drawPixelRows(screen, {0, 0}, {3, 1},
                            {rows, 4, 3, 1, platform::PixelRowFormat::Indexed8, colours});
    EXPECT_EQ(software::storedValue(screen, {0, 0}), 2u);
    EXPECT_EQ(software::storedValue(screen, {1, 0}), 1u);
    // Shown is the palette's red 200 (0xC8), not the 180 the rows asked for.
    EXPECT_EQ(software::pixel(screen, {1, 0}), 0xC80000u);
    EXPECT_EQ(software::pixel(screen, {2, 0}), 0u);
    platform::deletePalette(palette);
}

// Rows wide enough for the sixteen-index copies of the 8-bit path: an index whose colour is the
// palette's own entry keeps its value, the others take their nearest entry, whether the rows'
// colours repeat the palette (as a picture drawn in palette mode does) or swap two of its entries.
TEST_F(SoftwareDrawing, WideIndexedRowsKeepOnlyTheIndicesWhoseColourIsTheirEntry) {
    constexpr std::int32_t Width = 40;
    software::setScreen({Width, 1}, 8);
    const CanvasHandle screen = software::screen();
    const std::vector<PaletteEntry> entries = {{0, 0, 0, 0}, {200, 0, 0, 0}, {0, 0, 200, 0}};
    const platform::PaletteHandle palette = platform::createPalette(entries);
    const platform::PaletteSelection selected(screen, palette);
    platform::realizePalette(screen);
    std::vector<std::uint8_t> rows(Width);
    for (std::int32_t x = 0; x < Width; ++x)
        rows[std::size_t(x)] = std::uint8_t(x % 4); // 3: past the colours given, black
    struct Case {
        const char* what;
        std::vector<PaletteEntry> colours;
        std::array<std::uint32_t, 4> stored;
    };
    const Case cases[] = {
        {"the palette's own colours", entries, {0, 1, 2, 0}},
        {"red and blue swapped", {{0, 0, 0, 0}, {0, 0, 200, 0}, {200, 0, 0, 0}}, {0, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        platform::drawPixelRows(screen, {0, 0}, {Width, 1},
                                {rows.data(), rows.size(), Width, 1,
                                 platform::PixelRowFormat::Indexed8, c.colours});
        for (std::int32_t x = 0; x < Width; ++x)
            ASSERT_EQ(software::storedValue(screen, {x, 0}), c.stored[std::size_t(x % 4)])
                << c.what << ", pixel " << x;
    }
    platform::deletePalette(palette);
}

// Each palette matches colours to its own entries, however often the same colours were drawn
// with another palette before, and one made after another was deleted starts afresh.
TEST_F(SoftwareDrawing, EachPaletteMatchesColoursToItsOwnEntries) {
    software::setScreen({2, 1}, 8);
    const CanvasHandle screen = software::screen();
    const std::vector<PaletteEntry> colours = {{200, 0, 0, 0}, {0, 0, 200, 0}};
    const std::uint8_t rows[4] = {0, 1, 0, 0};
    const auto draw = [&] {
        platform::drawPixelRows(screen, {0, 0}, {2, 1},
                                {rows, 4, 2, 1, platform::PixelRowFormat::Indexed8, colours});
        return std::pair{software::storedValue(screen, {0, 0}), software::storedValue(screen, {1, 0})};
    };
    const std::vector<PaletteEntry> redFirst = {{190, 0, 0, 0}, {0, 0, 190, 0}, {0, 0, 0, 0}};
    const std::vector<PaletteEntry> blueFirst = {{0, 0, 0, 0}, {0, 0, 190, 0}, {190, 0, 0, 0}};
    const platform::PaletteHandle a = platform::createPalette(redFirst);
    const platform::PaletteHandle b = platform::createPalette(blueFirst);
    for (int round = 0; round < 2; ++round) {
        (void)platform::selectBackgroundPalette(screen, a);
        EXPECT_EQ(draw(), (std::pair{0u, 1u}));
        (void)platform::selectBackgroundPalette(screen, b);
        EXPECT_EQ(draw(), (std::pair{2u, 1u}));
    }
    (void)platform::selectBackgroundPalette(screen, software::defaultPalette());
    platform::deletePalette(a);
    const platform::PaletteHandle c = platform::createPalette(blueFirst);
    (void)platform::selectBackgroundPalette(screen, c);
    EXPECT_EQ(draw(), (std::pair{2u, 1u}));
    (void)platform::selectBackgroundPalette(screen, software::defaultPalette());
    platform::deletePalette(b);
    platform::deletePalette(c);
}

// A closed path of width 2 around (4, 3) .. (9, 7), the way the floating picture's frame line is
// drawn, and two open segments; '#' marks the pen's pixels. Under Wine, GDI draws the same.
TEST_F(SoftwareDrawing, WidePenLinesCoverTheirPointsAndTheUpperLeftNeighbours) {
    software::ScopedCanvas canvas({16, 12});
    fill(canvas, {0, 0, 16, 12}, 0xFFFFFF);
    const auto picture = [&] {
        return test::penPicture([&](int x, int y) { return software::pixel(canvas, {x, y}) == 0; });
    };
    {
        const platform::SolidPen pen(2, platform::colourRef(0, 0, 0));
        const platform::PenSelection selected(canvas, pen.get());
        EXPECT_EQ(software::selectedPen(canvas), pen.get());
        test::drawPenFrame(canvas);
    }
    EXPECT_EQ(software::selectedPen(canvas), software::defaultPen());
    EXPECT_EQ(software::liveObjects().pens, 0);
    EXPECT_EQ(picture(), test::penFramePicture);
    ASSERT_EQ(recorded.count(software::OperationKind::Line), 4u);
    EXPECT_EQ(recorded.operations[1].from, (Point{3, 2}));
    EXPECT_EQ(recorded.operations[1].to, (Point{10, 2}));
    // What each line wrote, for a backend that sends only what changed: the top edge's squares.
    EXPECT_EQ(recorded.operations[1].drawn, (Rect{2, 1, 9, 2}));

    fill(canvas, {0, 0, 16, 12}, 0xFFFFFF);
    {
        const platform::SolidPen pen(2, platform::colourRef(0, 0, 0));
        const platform::PenSelection selected(canvas, pen.get());
        test::drawPenSegments(canvas);
        // A diagonal and lines far outside the canvas draw only what falls on it.
        platform::moveTo(canvas, {0, 11});
        platform::lineTo(canvas, {2, 9});
        platform::moveTo(canvas, {-2000000000, -5});
        platform::lineTo(canvas, {2000000000, -5});
    }
    const auto& ops = recorded.operations;
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[ops.size() - 2].drawn, (Rect{0, 8, 3, 4})) << "the diagonal";
    EXPECT_TRUE(ops.back().drawn.isEmpty()) << "nothing written off the canvas";
    EXPECT_EQ(picture(), "................\n"
                         "............##..\n"
                         "............##..\n"
                         "............##..\n"
                         "..#########.##..\n"
                         "..#########.##..\n"
                         "............##..\n"
                         "............##..\n"
                         ".##.........##..\n"
                         "###.........##..\n"
                         "##..............\n"
                         "#...............\n");

    // The stock pen is one pixel wide and leaves out the last point.
    fill(canvas, {0, 0, 16, 12}, 0xFFFFFF);
    platform::moveTo(canvas, {2, 1});
    platform::lineTo(canvas, {6, 1});
    EXPECT_EQ(picture().substr(17, 16), "..####..........");
}

} // namespace
} // namespace showsaver
