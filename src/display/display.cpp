/*
 * Picks the form in which pictures are drawn from the display's colour depth, and converts them to
 * it. The mode flags and dither tables in DisplayState must be filled by setupDisplay or
 * classifyDisplay before drawPicture reads them. On a picture's first draw, palette mode makes a
 * separate 8-bit copy, while dither mode changes the pixels in place; both results stay in the
 * picture for later draws. If the copy cannot be made, the picture is marked failed and is skipped
 * from then on.
 */
#include "display/display.h"

#include "display/quantizer.h"
#include "picture/picture.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>

namespace showsaver {
namespace {

// Rows of the indexed copy are padded to 4 bytes, as the system's 8-bit rows are.
std::size_t indexedStride(std::int32_t width) {
    // Adding 3 and clearing the two low bits rounds up: width 5 gives 8, width 8 stays 8.
    return std::size_t((width + 3) & ~3);
}

} // namespace

const std::array<std::int32_t, 256>& ditherMatrix() {
    // Each bit of the row and column picks one level of the 2 x 2 pattern (0 3 / 2 1); the lowest
    // bits weigh most, so neighbouring pixels get far-apart thresholds.
    static const std::array<std::int32_t, 256> matrix = [] {
        constexpr int pattern[2][2] = {{0, 3}, {2, 1}};
        std::array<std::int32_t, 256> m{};
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < 16; ++column) {
                int value = 0;
                // For row 0, column 1, bit 0 gives 3 and the three later rounds multiply it by 4
                // each, so the value is 192; column 2 gives 48.
                for (int bit = 0; bit < 4; ++bit)
                    value = value * 4 + pattern[(row >> bit) & 1][(column >> bit) & 1];
                m[row * 16 + column] = value;
            }
        return m;
    }();
    return matrix;
}

void buildDitherTables(DisplayState& display) {
    // The three channels use the same offsets on rotated positions, so that their errors do not
    // line up into grey patterns.
    const auto& matrix = ditherMatrix();
    for (int k = 0; k < 256; ++k) {
        // Matrix values 0 to 255 become offsets from -4 to 3, eight steps of 32 values each.
        const std::int32_t v = matrix[k] / 32 - 4;
        display.ditherBlue[k] = v;
        // The modulo wraps the rotated position: k = 200 lands on 29 for green and on 115 for red.
        display.ditherGreen[(k + 85) % 256] = v;
        display.ditherRed[(k + 171) % 256] = v;
    }
}

void classifyDisplay(DisplayState& display, std::int32_t bitsPerPixel) {
    display.ditherMode = bitsPerPixel == 15 || bitsPerPixel == 16;
    buildDitherTables(display);
    display.paletteMode = bitsPerPixel <= 8;
    display.paletteEntries = quantizerPalette();
    display.paletteBuilt = true;
}

void setupDisplay(DisplayState& display) {
    classifyDisplay(display, platform::desktopBitsPerPixel());
    display.palette = platform::createPalette(std::span(display.paletteEntries).first(PaletteSize));
}

void releaseDisplayPalette(DisplayState& display) {
    if (display.palette != platform::PaletteHandle::None)
        platform::deletePalette(display.palette);
    // Clearing the handle makes a second call do nothing instead of deleting the palette twice.
    display.palette = platform::PaletteHandle::None;
}

void drawPicture(const DisplayState& display, Picture& picture, platform::CanvasHandle canvas,
                 std::int32_t x, std::int32_t y) {
    if (!picture.loaded || !picture.pixels || picture.failed)
        return;
    const platform::Point at{x, y};
    const platform::Size size{picture.width, picture.height};
    if (display.paletteMode) {
        // The colours repeat the canvas's own palette, so that every index lands on its own entry.
        std::array<platform::PaletteEntry, PaletteSize> entries{};
        (void)platform::paletteEntries(platform::currentPalette(canvas), 0, entries);
        if (!picture.indexedPixels)
            buildIndexedCopy(picture);
        // Checked again because buildIndexedCopy may just have run out of memory, leaving no
        // indexed rows to draw.
        if (picture.failed)
            return;
        platform::PixelRows rows;
        rows.bits = picture.indexedPixels.get();
        rows.stride = indexedStride(picture.width);
        rows.width = picture.width;
        rows.height = picture.height;
        rows.format = platform::PixelRowFormat::Indexed8;
        rows.colours = entries;
        platform::drawPixelRows(canvas, at, size, rows);
        return;
    }
    if (display.ditherMode && !picture.dithered)
        applyOrderedDither(display, picture);
    // A picture whose header was never built (or could not be) has nothing to describe its rows.
    if (!picture.dibHeader)
        return;
    const BitmapInfoHeader& header = picture.dibHeader->bmiHeader;
    platform::PixelRows rows;
    rows.bits = picture.pixels.get();
    rows.stride = std::size_t(Picture::strideFor(header.biWidth));
    rows.width = header.biWidth;
    // A negative biHeight only marks top-down rows; the row count must be positive, so -480
    // becomes 480.
    rows.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    platform::drawPixelRows(canvas, at, size, rows);
}

void buildIndexedCopy(Picture& picture) {
    if (!picture.pixels)
        return;
    const std::int32_t width = picture.width, height = picture.height;
    const std::size_t rowBytes = indexedStride(width);
    std::unique_ptr<std::uint8_t[]> block =
        allocatePixelBlock(std::uint64_t(rowBytes) * std::uint64_t(height));
    std::unique_ptr<std::uint8_t[]> rgb(new (std::nothrow)
                                            std::uint8_t[3 * std::size_t(width) + 1]);
    // One quantizer serves the whole picture, since it carries each row's colour error into the
    // next; the rows must therefore be passed in order.
    OnePassQuantizer quantizer(width);
    if (!block || !rgb || !quantizer.valid()) {
        picture.failed = 1;
        return;
    }
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* bgr = picture.row(y);
        std::uint8_t* to = rgb.get();
        for (std::int32_t x = 0; x < width; ++x, bgr += 3, to += 3) {
            // The picture stores blue first, but the quantizer expects red first.
            to[0] = bgr[2];
            to[1] = bgr[1];
            to[2] = bgr[0];
        }
        // Each row starts at a multiple of the padded length, not of the width: at width 5, row 2
        // starts at byte 16.
        quantizer.quantizeRow(rgb.get(), block.get() + std::size_t(y) * rowBytes);
    }
    // Handed over only once every row is done, so the picture never holds a half-filled copy.
    picture.indexedPixels = std::move(block);
}

void applyOrderedDither(const DisplayState& display, Picture& picture) {
    if (picture.dithered)
        return;
    // The offsets are added to the stored pixels themselves, so a second pass would shift the
    // colours again.
    picture.dithered = 1;
    if (!picture.pixels)
        return;
    // Without the limits a byte would wrap: 254 + 3 would become 1 instead of 255.
    const auto clamp = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    for (std::int32_t y = 0; y < picture.height; ++y) {
        std::uint8_t* p = picture.row(y);
        const int rowBase = (y % 16) * 16;
        for (std::int32_t x = 0; x < picture.width; ++x, p += 3) {
            // The 16 x 16 pattern repeats across the picture: row 18, column 35 uses entry 2 * 16
            // + 3 = 35.
            const int k = rowBase + (x % 16);
            p[0] = clamp(p[0] + display.ditherBlue[k]);
            p[1] = clamp(p[1] + display.ditherGreen[k]);
            p[2] = clamp(p[2] + display.ditherRed[k]);
        }
    }
}

} // namespace showsaver
