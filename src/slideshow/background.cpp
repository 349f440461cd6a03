/*
 * Paints a frame's background in one solid colour picked from the mode and the background setting.
 * For a matching background, fillBackground has computeDominantColour store its result in the
 * picture, then reads it back from there. That search counts pixels in a per-thread table reused
 * between calls.
 */
#include "slideshow/background.h"

#include "common/random.h"
#include "picture/picture.h"
#include "transitions/transition_engine.h"

#include <cstdint>
#include <vector>

namespace showsaver {

void fillBackground(platform::WindowHandle window, platform::CanvasHandle frame, Picture& picture,
                    RandomGenerator& random, std::int32_t mode, std::int32_t background,
                    platform::ColourRef colour) {
    // r = RandomMax scales to 256 itself, which the modulo folds back to 0.
    const auto channel = [&] { return std::uint8_t((random.next() * 256 / RandomMax) % 256); };
    // Separate statements fix the draw order as red, green, blue; calls placed in one argument
    // list could run in any order.
    const std::uint8_t red = channel();
    const std::uint8_t green = channel();
    const std::uint8_t blue = channel();
    const platform::Rect client = platform::clientRect(window);

    platform::ColourRef chosen = platform::colourRef(0, 0, 0);
    if (mode == ModeTransition) {
        switch (background) {
        case BackgroundBlack:
            break;
        case BackgroundDark:
            // The mask keeps each channel within 0 to 63: 200 becomes 8.
            chosen = platform::colourRef(red & 0x3F, green & 0x3F, blue & 0x3F);
            break;
        case BackgroundBright:
            // Setting the top bit lifts each channel to 128 or more: 5 becomes 133.
            chosen = platform::colourRef(red | 0x80, green | 0x80, blue | 0x80);
            break;
        case BackgroundMatch:
            computeDominantColour(picture);
            chosen = platform::colourRef(std::uint8_t(picture.dominantRed),
                                         std::uint8_t(picture.dominantGreen),
                                         std::uint8_t(picture.dominantBlue));
            break;
        default:
            chosen = colour;
            break;
        }
    }
    const platform::SolidBrush brush(chosen);
    platform::fillRect(frame, client, brush.get());
}

void computeDominantColour(Picture& picture) {
    // Cleared first, so the early return below leaves black instead of an earlier result.
    picture.dominantRed = picture.dominantGreen = picture.dominantBlue = 0;
    if (picture.failed || !picture.loaded)
        return;

    // 32 x 32 x 32 bins, blue most significant, so that the scan order is the tie rule.
    constexpr std::size_t Bins = 32768;
    static thread_local std::vector<std::uint32_t> counts;
    counts.assign(Bins, 0);
    if (picture.pixels)
        for (std::int32_t y = 0; y < picture.height; ++y) {
            // Each pixel is three bytes, blue first. Blue 200, green 100, red 50 reduce to 25, 12,
            // 6 and count in bin 25 * 1024 + 12 * 32 + 6 = 25990.
            const std::uint8_t* p = picture.row(y);
            for (std::int32_t x = 0; x < picture.width; ++x, p += 3)
                ++counts[(p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3)];
        }
    std::size_t best = 0;
    // The strict comparison keeps the earlier bin on a tie; with no pixels counted, bin 0 stays
    // and gives black.
    for (std::size_t bin = 1; bin < Bins; ++bin)
        if (counts[bin] > counts[best])
            best = bin;
    // Undoes the packing: bin 25990 gives red 48, green 96, blue 200. The largest result is 31 * 8
    // = 248, so it fits a byte.
    picture.dominantRed = static_cast<std::int32_t>(best % 32) * 8;
    picture.dominantGreen = static_cast<std::int32_t>((best / 32) % 32) * 8;
    picture.dominantBlue = static_cast<std::int32_t>(best / 1024) * 8;
}

} // namespace showsaver
