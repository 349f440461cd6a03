/*
 * Checks the calculations behind the display without drawing on a screen: the modes chosen for a
 * depth, the dither matrix and the offsets derived from it, the palette, and the two conversions
 * of a picture. The dither tables must be built before applyOrderedDither, which rewrites the
 * picture's own bytes, while buildIndexedCopy needs only the picture and leaves its result in
 * indexedPixels. Palette indexes follow 36 * red + 6 * green + blue, with levels 0 to 5. The last
 * test compares whole results with a stored reference image.
 */
#include "display/display.h"
#include "display/quantizer.h"
#include "picture/picture.h"
#include "support/fixtures.h"
#include "support/picture_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace showsaver {
namespace {

using Bgr = std::array<std::uint8_t, 3>;

// A picture whose pixel (x, y) is f(x, y) as B, G, R; fill bytes are 0xEE.
template <typename F> void fillPicture(Picture& picture, int width, int height, F f) {
    // makePicture takes colours with red in the high byte, so the B, G, R triple is turned round
    // here.
    test::makePicture(picture, width, height, [&](int x, int y) {
        const Bgr p = f(x, y);
        return test::Colour(p[2]) << 16 | test::Colour(p[1]) << 8 | p[0];
    });
}

TEST(DisplayClasses, DepthDecidesPaletteAndDither) {
    DisplayState displayState;
    struct Case {
        int bits, palette, dither;
    };
    // One DisplayState serves every case without a reset, so classifyDisplay must clear flags as
    // well as set them: 12 bits follows 8 and must turn palette mode off, and 24 follows 16 and
    // must turn the dither off.
    for (const Case c : {Case{1, 1, 0}, Case{4, 1, 0}, Case{8, 1, 0}, Case{12, 0, 0},
                         Case{15, 0, 1}, Case{16, 0, 1}, Case{24, 0, 0}, Case{32, 0, 0}}) {
        classifyDisplay(displayState, c.bits);
        EXPECT_EQ(displayState.paletteMode, c.palette) << c.bits;
        EXPECT_EQ(displayState.ditherMode, c.dither) << c.bits;
        // The palette is there in every class.
        EXPECT_TRUE(displayState.paletteBuilt) << c.bits;
        EXPECT_EQ(displayState.paletteEntries[215].blue, 255) << c.bits;
    }
}

TEST(DitherMatrix, IsLibjpegsOrderedDitherArray) {
    const auto& m = ditherMatrix();
    const int firstRow[16] = {0, 192, 48, 240, 12, 204, 60, 252, 3, 195, 51, 243, 15, 207, 63, 255};
    const int firstColumn[16] = {0, 128, 32, 160, 8,  136, 40, 168,
                                 2, 130, 34, 162, 10, 138, 42, 170};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m[i], firstRow[i]) << i;
        EXPECT_EQ(m[i * 16], firstColumn[i]) << i;
    }
    // Marks each value found. at() throws for a value outside 0 to 255, and a count of 256 means
    // that no value is missing.
    std::array<bool, 256> seen{};
    for (int v : m)
        seen.at(static_cast<std::size_t>(v)) = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
}

TEST(DitherTables, ChannelsShareOffsetsOnRotatedPositions) {
    DisplayState displayState;
    buildDitherTables(displayState);
    // An offset is the matrix value / 32 - 4: 0 gives -4 and 192 gives 2. Green reads 171 places
    // on and red 85, so the -4 from matrix position 0 turns up at green 85 and red 171, where the
    // sum wraps at 256.
    EXPECT_EQ(displayState.ditherBlue[0], -4);
    EXPECT_EQ(displayState.ditherBlue[1], 2);
    EXPECT_EQ(displayState.ditherGreen[85], -4);
    EXPECT_EQ(displayState.ditherRed[171], -4);
    for (int j = 0; j < 256; ++j) {
        EXPECT_EQ(displayState.ditherGreen[j], ditherMatrix()[(j + 171) % 256] / 32 - 4);
        EXPECT_EQ(displayState.ditherRed[j], ditherMatrix()[(j + 85) % 256] / 32 - 4);
        // The matrix ends at 255, and 255 / 32 is 7 in whole numbers, so 3 is the largest offset.
        EXPECT_GE(displayState.ditherBlue[j], -4);
        EXPECT_LE(displayState.ditherBlue[j], 3);
    }
}

TEST(Palette, IsTheSixLevelCubeThenBlack) {
    const auto entries = quantizerPalette();
    const int levels[6] = {0, 51, 102, 153, 204, 255};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                // Red varies slowest and blue fastest: levels (1, 2, 3) are entry 36 + 12 + 3 =
                // 51, with the colour 51, 102, 153.
                const platform::PaletteEntry e = entries[36 * r + 6 * g + b];
                EXPECT_EQ(e, (platform::PaletteEntry{
                                 std::uint8_t(levels[r]), std::uint8_t(levels[g]),
                                 std::uint8_t(levels[b]), platform::PaletteNoCollapse}));
            }
    for (int i = CubeColours; i < 256; ++i)
        EXPECT_EQ(entries[i], (platform::PaletteEntry{0, 0, 0, platform::PaletteNoCollapse})) << i;
}

TEST(OrderedDither, DithersOnceOverThePixelsOnlyAndClamps) {
    DisplayState displayState;
    buildDitherTables(displayState);
    Picture picture;
    // 101 pixels: rows of 303 bytes and one fill byte.
    fillPicture(picture, 101, 3, [](int x, int) {
        return x % 2 ? Bgr{254, 254, 254} : Bgr{2, 2, 2};
    });
    applyOrderedDither(displayState, picture);
    EXPECT_EQ(picture.dithered, 1);
    // A second, undithered copy to calculate from, because applyOrderedDither overwrites its
    // input.
    Picture expected;
    fillPicture(expected, 101, 3, [](int x, int) {
        return x % 2 ? Bgr{254, 254, 254} : Bgr{2, 2, 2};
    });
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(picture.row(y)[303], 0xEE) << "fill byte of row " << y;
        for (int x = 0; x < 101; ++x)
            for (int c = 0; c < 3; ++c) {
                const int k = (y % 16) * 16 + x % 16;
                // Channel 0 is blue, as the bytes lie B, G, R. The conditional picks a whole
                // table, and [k] then indexes the one picked.
                const int offset = (c == 0   ? displayState.ditherBlue
                                    : c == 1 ? displayState.ditherGreen
                                             : displayState.ditherRed)[k];
                const int want = std::clamp(expected.row(y)[3 * x + c] + offset, 0, 255);
                ASSERT_EQ(picture.row(y)[3 * x + c], want) << x << "," << y << " channel " << c;
            }
    }
    // 254 + 3 clamps to 255 and 2 - 4 to 0 somewhere in the rows.
    EXPECT_EQ(picture.row(0)[3 * 1], std::clamp(254 + displayState.ditherBlue[1], 0, 255));
    EXPECT_EQ(picture.row(0)[0], 0);

    // A second dither changes nothing.
    std::vector<std::uint8_t> once(picture.row(0), picture.row(0) + 3 * picture.stride);
    applyOrderedDither(displayState, picture);
    EXPECT_TRUE(std::equal(once.begin(), once.end(), picture.row(0)));
}

TEST(IndexedCopy, ColoursOnThePaletteMapExactly) {
    Picture picture;
    // Pure red is exactly entry 180, so there is no rounding error to spread and every pixel must
    // get the same index.
    fillPicture(picture, 101, 4, [](int, int) { return Bgr{0, 0, 255}; });
    buildIndexedCopy(picture);
    ASSERT_NE(picture.indexedPixels, nullptr);
    EXPECT_EQ(picture.failed, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 101; ++x)
            ASSERT_EQ(picture.indexedPixels[std::size_t(y) * 104 + x], 36 * 5) << x << "," << y;
    // Refills the same picture at a smaller size. The next copy must be built anew with rows of 8
    // bytes, not 104.
    fillPicture(picture, 5, 5, [](int x, int y) {
        return Bgr{std::uint8_t(51 * x), 102, std::uint8_t(51 * y)};
    });
    buildIndexedCopy(picture);
    // Here red follows y and blue follows x: pixel (3, 4) is 36 * 4 + 12 + 3 = 159.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(picture.indexedPixels[std::size_t(y) * 8 + x], 36 * y + 6 * 2 + x);
}

// The reference: what libjpeg's own quantizer (djpeg -colors 236 -onepass -dither fs -bmp) made of
// tests/data/quantizer.jpg; see scripts/make-quantizer-fixture.sh.
TEST(IndexedCopy, MatchesLibjpegsQuantizerPixelForPixel) {
    const std::vector<std::uint8_t> bmp =
        test::readFile(SHOWSAVER_TEST_DATA "/quantizer-fs236.bmp");
    // 1078 bytes are the 54 bytes of BMP headers and a full table of 256 four-byte colours, so the
    // reads below stay inside the file's data.
    ASSERT_GT(bmp.size(), 1078u);
    const auto le32 = [&](std::size_t at) {
        return std::int32_t(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24);
    };
    // These are the BMP header's fields: width at 18, height at 22 and the start of the pixels at
    // 10.
    const int width = le32(18), height = le32(22);
    const std::size_t pixelsAt = static_cast<std::size_t>(le32(10));
    ASSERT_EQ(width, 61);
    ASSERT_EQ(height, 37);

    // The same palette, entry for entry (BMP colour tables are B, G, R, 0).
    const auto entries = quantizerPalette();
    for (int i = 0; i < CubeColours; ++i) {
        EXPECT_EQ(bmp[54 + 4 * i], entries[i].blue) << i;
        EXPECT_EQ(bmp[54 + 4 * i + 1], entries[i].green) << i;
        EXPECT_EQ(bmp[54 + 4 * i + 2], entries[i].red) << i;
    }

    // The picture as the player decodes it, at full size.
    std::FILE* file = std::fopen(SHOWSAVER_TEST_DATA "/quantizer.jpg", "rb");
    ASSERT_NE(file, nullptr);
    Picture picture;
    picture.loadJpeg(file);
    // Closed before the assertions, since a failing ASSERT returns from the test at once.
    std::fclose(file);
    ASSERT_EQ(picture.failed, 0);
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);

    buildIndexedCopy(picture);
    ASSERT_NE(picture.indexedPixels, nullptr);
    // Both the BMP and the indexed copy round rows up to four bytes, so 61 becomes 64 and one row
    // length serves for both.
    const std::size_t bmpRow = (std::size_t(width) + 3) & ~std::size_t(3);
    int mismatches = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The BMP's last row is the top of the picture: y = 0 reads row 36 of 37.
            const std::uint8_t want =
                bmp[pixelsAt + std::size_t(height - 1 - y) * bmpRow + x]; // bottom-up
            // The increment runs only when the indexes differ. All mismatches are counted, but
            // just the first four are reported one by one.
            if (picture.indexedPixels[std::size_t(y) * bmpRow + x] != want && ++mismatches < 5)
                ADD_FAILURE() << "index at " << x << "," << y;
        }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace showsaver
