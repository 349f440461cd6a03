// Setting up the display from the desktop's depth and drawing pictures onto the headless screen
// in each depth class.
#include "display/display.h"
#include "display/quantizer.h"
#include "picture/picture.h"
#include "platform/canvas.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_log.h"
#include "support/picture_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace showsaver {
namespace {

using headless::Rgb;
using test::makePicture;

constexpr platform::WindowHandle Window = 3;

// Fixture for drawing onto the headless screen: the draws go through a canvas on Window and are
// read back with headless::pixel or storedValue. The headless state is shared by the whole
// program, so SetUp resets it to keep one test's screen and log out of the next.
class DisplayDrawing : public testing::Test {
  protected:
    void SetUp() override { headless::reset(); }
    // Runs also after a test that has already released its palette, or never got one, so
    // releaseDisplayPalette must accept a state whose palette is None.
    void TearDown() override { releaseDisplayPalette(displayState); }

    void setUpDepth(std::int32_t bits, platform::Size screen = {120, 8}) {
        // Release comes before the overwrite: tests call this once per depth, and assigning a new
        // DisplayState first would lose the old palette's handle. The screen must then be set
        // before setupDisplay, which takes the depth from it.
        releaseDisplayPalette(displayState);
        displayState = DisplayState{};
        headless::setScreen(screen, bits);
        setupDisplay(displayState);
    }

    // Draws as the show does: in palette mode with the show's palette selected and realized.
    void draw(Picture& picture, std::int32_t x, std::int32_t y) {
        // The canvas is declared before the selection, so the selection is destroyed first, while
        // its canvas still exists.
        const platform::WindowCanvas canvas(Window);
        if (displayState.paletteMode) {
            const platform::PaletteSelection selected(canvas.get(), displayState.palette);
            platform::realizePalette(canvas.get());
            drawPicture(displayState, picture, canvas.get(), x, y);
        } else {
            drawPicture(displayState, picture, canvas.get(), x, y);
        }
    }

    // What a 15- or 16-bit display shows of a colour after the ordered dither at (x, y).
    Rgb dithered(Rgb c, std::int32_t x, std::int32_t y, Rgb keptBits) const {
        // Index into the 16 by 16 offset tables, repeating every 16 pixels: (17, 2) gives 2 * 16 +
        // 1 = 33. x and y count from the picture's corner, not the screen's, so moving a picture
        // does not change its dither.
        const int k = (y % 16) * 16 + x % 16;
        const auto add = [](Rgb v, std::int32_t offset) {
            // The sum is taken as int because offsets can be negative: 2 - 4 must become 0, not
            // wrap to a huge unsigned value.
            return Rgb(std::clamp(int(v) + offset, 0, 255));
        };
        const Rgb r = add(c >> 16 & 0xFF, displayState.ditherRed[k]);
        const Rgb g = add(c >> 8 & 0xFF, displayState.ditherGreen[k]);
        const Rgb b = add(c & 0xFF, displayState.ditherBlue[k]);
        // The mask clears the bits the device cannot hold, leaving zeros below them: a red of 54
        // (0x36) under 0xF8 becomes 0x30.
        return (r << 16 | g << 8 | b) & keptBits;
    }

    DisplayState displayState; // fresh for every test
};

// A colour of the palette's cube for each pixel, so that palette mode shows it exactly.
Rgb cubeColour(int x, int y) {
    // The cube's levels are multiples of 51, so pixel (1, 2) is red 51, green 102, blue 102, which
    // is entry 36 * 1 + 6 * 2 + 2 = 50.
    return Rgb(51 * (x % 6)) << 16 | Rgb(102) << 8 | Rgb(51 * (y % 6));
}

TEST_F(DisplayDrawing, EachDepthClassShowsThePictureAsItsDeviceCan) {
    struct Case {
        std::int32_t bits;
        std::int32_t paletteMode, ditherMode;
        Rgb keptBits; // 0: exact; otherwise the dithered colour with these bits
    };
    // 15 bits keep five bits a channel and 16 bits keep six for green, hence the two masks.
    // Palette mode can be expected to be exact only because the picture uses cube colours.
    for (const Case c : {Case{8, 1, 0, 0}, Case{15, 0, 1, 0xF8F8F8}, Case{16, 0, 1, 0xF8FCF8},
                         Case{24, 0, 0, 0}, Case{32, 0, 0, 0}}) {
        setUpDepth(c.bits);
        EXPECT_EQ(displayState.paletteMode, c.paletteMode) << c.bits;
        EXPECT_EQ(displayState.ditherMode, c.ditherMode) << c.bits;
        // The palette is made in every class, with 236 entries.
        ASSERT_NE(displayState.palette, platform::PaletteHandle::None) << c.bits;
        // The array has room for 256 entries, so the returned 236 is the palette's own size and
        // not a limit set by the buffer.
        std::array<platform::PaletteEntry, 256> entries{};
        EXPECT_EQ(platform::paletteEntries(displayState.palette, 0, entries), 236u) << c.bits;
        // Entry 215 is the last of the cube, 36 * 5 + 6 * 5 + 5, and therefore white.
        EXPECT_EQ(entries[215],
                  (platform::PaletteEntry{255, 255, 255, platform::PaletteNoCollapse}));

        Picture picture;
        makePicture(picture, 12, 6, cubeColour);
        draw(picture, 3, 1);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x) {
                const Rgb want = c.keptBits == 0 ? cubeColour(x, y)
                                                 : dithered(cubeColour(x, y), x, y, c.keptBits);
                ASSERT_EQ(headless::pixel(headless::screen(), {3 + x, 1 + y}), want)
                    << c.bits << " bits at " << x << "," << y;
            }
        // The picture covers columns 3 to 14, so these two pixels are its direct neighbours and
        // must stay black.
        EXPECT_EQ(headless::pixel(headless::screen(), {2, 1}), 0u);
        EXPECT_EQ(headless::pixel(headless::screen(), {15, 1}), 0u);
    }
}

TEST_F(DisplayDrawing, APaletteThatCannotBeMadeLeavesNone) {
    headless::setScreen({4, 4}, 8);
    // Has to be armed before setupDisplay, which is where the palette gets made.
    headless::failNextPalette();
    setupDisplay(displayState);
    EXPECT_EQ(displayState.palette, platform::PaletteHandle::None);
    // The failure costs only the palette handle: the mode and the dither tables are still set up.
    // Offset 1 is 192 / 32 - 4 = 2.
    EXPECT_EQ(displayState.paletteMode, 1);
    EXPECT_EQ(displayState.ditherBlue[1], 2);
    releaseDisplayPalette(displayState);
    EXPECT_EQ(headless::liveObjects().palettes, 0);
}

TEST_F(DisplayDrawing, AWidePictureInPaletteModeUsesRowsRoundedToFourBytes) {
    setUpDepth(8);
    Picture picture;
    // These colours mostly lie off the cube, so the expected screen values are taken from the
    // indexed copy rather than computed here.
    makePicture(picture, 101, 3,
                [](int x, int y) { return Rgb(x * 2) << 16 | Rgb(y * 70) << 8 | 33; });
    draw(picture, 2, 1);
    ASSERT_NE(picture.indexedPixels, nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 101; ++x) {
            // A row of 101 indexes takes (101 + 3) & ~3 = 104 bytes, so row 1 starts at 104.
            const std::uint8_t index = picture.indexedPixels[std::size_t(y) * 104 + std::size_t(x)];
            ASSERT_EQ(headless::storedValue(headless::screen(), {2 + x, 1 + y}), index)
                << x << "," << y;
            const platform::PaletteEntry e = displayState.paletteEntries[index];
            ASSERT_EQ(headless::pixel(headless::screen(), {2 + x, 1 + y}),
                      Rgb(e.red) << 16 | Rgb(e.green) << 8 | e.blue);
        }
    // Column 103 is the first past the picture (2 + 101). A draw that took the 104-byte row for
    // the width would write its fill bytes here.
    EXPECT_EQ(headless::storedValue(headless::screen(), {103, 1}), 0u);
}

TEST_F(DisplayDrawing, AWidePictureInDitherModeIsDitheredOnceOverItsPixelsOnly) {
    setUpDepth(16);
    // Odd columns are near white and even ones near black, so offsets push values past both ends
    // and the clamping is tested.
    const auto colour = [](int x, int y) { return x % 2 ? Rgb(0xFEFEFE) : Rgb(0x020202 + y); };
    Picture picture;
    makePicture(picture, 101, 3, colour);
    draw(picture, 2, 1);
    const std::vector<Rgb> first = headless::snapshot(headless::screen());
    EXPECT_EQ(picture.dithered, 1);
    draw(picture, 2, 1); // finds the picture dithered
    EXPECT_EQ(headless::snapshot(headless::screen()), first);
    for (int y = 0; y < 3; ++y) {
        // 101 pixels take 303 bytes of a 304-byte row. The dither must leave the last byte as
        // makePicture filled it.
        EXPECT_EQ(picture.row(y)[303], 0xEE) << "fill byte of row " << y;
        for (int x = 0; x < 101; ++x) {
            ASSERT_EQ(headless::pixel(headless::screen(), {2 + x, 1 + y}),
                      dithered(colour(x, y), x, y, 0xF8FCF8))
                << x << "," << y;
            // The picture's own bytes hold one dither, not two.
            const Rgb once = dithered(colour(x, y), x, y, 0xFFFFFF);
            // The screen alone could hide a second dither: 254 - 1 and 254 - 2 both show as 248
            // once the low bits are gone. The stored B, G, R bytes are therefore compared
            // unmasked.
            const std::uint8_t* p = picture.row(y) + 3 * x;
            ASSERT_EQ(Rgb(p[2]) << 16 | Rgb(p[1]) << 8 | p[0], once) << x << "," << y;
        }
    }
    EXPECT_EQ(headless::pixel(headless::screen(), {103, 1}), 0u);
}

TEST_F(DisplayDrawing, PureRedInPaletteModeShowsThePalettesRed) {
    setUpDepth(8);
    Picture picture;
    makePicture(picture, 9, 5, Rgb(0xFF0000));
    draw(picture, 0, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) {
            // Full red with no green or blue is entry 36 * 5 = 180.
            ASSERT_EQ(headless::storedValue(headless::screen(), {x, y}), 180u) << x << "," << y;
            ASSERT_EQ(headless::pixel(headless::screen(), {x, y}), 0xFF0000u);
        }
}

TEST_F(DisplayDrawing, TheColourTableComesFromTheCanvasesCurrentPalette) {
    setUpDepth(8);
    // A palette whose entry 180, where pure red lands, is a green found nowhere else in it.
    std::array<platform::PaletteEntry, 236> entries{};
    std::copy_n(displayState.paletteEntries.begin(), 236, entries.begin());
    entries[180] = {10, 250, 20, platform::PaletteNoCollapse};
    const platform::PaletteHandle other = platform::createPalette(entries);
    Picture picture;
    makePicture(picture, 4, 2, Rgb(0xFF0000));
    {
        // The inner scope ends the selection and the canvas before the palette is deleted below.
        const platform::WindowCanvas canvas(Window);
        const platform::PaletteSelection selected(canvas.get(), other);
        platform::realizePalette(canvas.get());
        drawPicture(displayState, picture, canvas.get(), 0, 0);
    }
    EXPECT_EQ(headless::storedValue(headless::screen(), {1, 1}), 180u);
    // The stored index is still 180, since quantizing uses the fixed cube. Only the colour shown
    // for it follows the selected palette.
    EXPECT_EQ(headless::pixel(headless::screen(), {1, 1}), 0x0AFA14u);
    platform::deletePalette(other);
}

TEST_F(DisplayDrawing, AResampledPictureGetsANewIndexedCopy) {
    setUpDepth(8);
    Picture picture;
    makePicture(picture, 40, 20,
                [](int x, int y) { return Rgb(x * 6) << 16 | Rgb(y * 12) << 8 | 200; });
    draw(picture, 0, 0);
    ASSERT_NE(picture.indexedPixels, nullptr);
    picture.resample(10, 5);
    ASSERT_EQ(picture.width, 10);
    // resample must drop the old copy: its rows are 40 wide, and a draw that found it would show
    // the old indexes at the new size.
    EXPECT_EQ(picture.indexedPixels, nullptr);
    // A fresh screen removes the first draw, which covered (10, 0), the pixel checked at the end.
    headless::setScreen({40, 20}, 8);
    draw(picture, 0, 0);
    ASSERT_NE(picture.indexedPixels, nullptr);
    // Saved before the rebuild replaces the buffer: five rows of 10 indexes rounded up to 12. Only
    // the ten real columns are compared.
    std::vector<std::uint8_t> expected(picture.indexedPixels.get(),
                                       picture.indexedPixels.get() + 12 * 5);
    buildIndexedCopy(picture); // the same quantization of the new pixels
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x) {
            ASSERT_EQ(picture.indexedPixels[std::size_t(y) * 12 + x],
                      expected[std::size_t(y) * 12 + x]);
            ASSERT_EQ(headless::storedValue(headless::screen(), {x, y}),
                      expected[std::size_t(y) * 12 + x]);
        }
    EXPECT_EQ(headless::storedValue(headless::screen(), {10, 0}), 0u);
}

TEST_F(DisplayDrawing, PicturesNotReadyAreNotDrawn) {
    // One depth for the indexed path and one for the direct path, as both must refuse such
    // pictures.
    for (int bits : {8, 32}) {
        setUpDepth(bits);
        Picture picture;
        makePicture(picture, 4, 4, Rgb(0xFFFFFF));
        Picture failed, unloaded, empty;
        makePicture(failed, 4, 4, Rgb(0xFFFFFF));
        // Each of the three pictures breaks a single condition and is otherwise complete, so each
        // check in the drawing code is tested by itself.
        failed.failed = 1;
        makePicture(unloaded, 4, 4, Rgb(0xFFFFFF));
        unloaded.loaded = 0;
        makePicture(empty, 4, 4, Rgb(0xFFFFFF));
        empty.pixels.reset();
        headless::clearOperationLog();
        for (Picture* p : {&failed, &unloaded, &empty})
            draw(*p, 0, 0);
        EXPECT_EQ(headless::countOperations(headless::OperationKind::Rows), 0u) << bits;
        // The refusal has to come before quantizing, so no indexed copy is left behind.
        EXPECT_EQ(failed.indexedPixels, nullptr);
        // The control: a ready picture adds exactly one Rows operation, which shows that the zero
        // above is not due to drawing or logging doing nothing.
        draw(picture, 0, 0);
        EXPECT_EQ(headless::countOperations(headless::OperationKind::Rows), 1u) << bits;
        EXPECT_EQ(headless::pixel(headless::screen(), {3, 3}), 0xFFFFFFu) << bits;
    }
}

} // namespace
} // namespace showsaver
