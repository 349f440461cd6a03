#include "slideshow/background.h"

#include "picture/picture.h"

#include <cstdint>
#include <vector>

namespace showsaver {

void computeDominantColour(Picture& picture) {
    picture.dominantRed = picture.dominantGreen = picture.dominantBlue = 0;
    if (picture.failed || !picture.loaded)
        return;

    // 32 x 32 x 32 bins, blue most significant, so that the scan order is the tie rule.
    constexpr std::size_t Bins = 32768;
    static thread_local std::vector<std::uint32_t> counts;
    counts.assign(Bins, 0);
    if (picture.pixels)
        for (std::int32_t y = 0; y < picture.height; ++y) {
            const std::uint8_t* p = picture.row(y);
            for (std::int32_t x = 0; x < picture.width; ++x, p += 3)
                ++counts[(p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3)];
        }
    std::size_t best = 0;
    for (std::size_t bin = 1; bin < Bins; ++bin)
        if (counts[bin] > counts[best])
            best = bin;
    picture.dominantRed = static_cast<std::int32_t>(best % 32) * 8;
    picture.dominantGreen = static_cast<std::int32_t>((best / 32) % 32) * 8;
    picture.dominantBlue = static_cast<std::int32_t>(best / 1024) * 8;
}

} // namespace showsaver
