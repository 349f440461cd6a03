#include "display/quantizer.h"

#include <new>

namespace showsaver {

namespace {

constexpr int MaxSample = 255;

// The level a component value maps to is found through a table; each level covers the inputs up
// to the midpoint between its output value and the next one's.
constexpr int outputValue(int level) {
    return (level * MaxSample + (CubeLevels - 1) / 2) / (CubeLevels - 1);
}
constexpr int largestInputOf(int level) {
    return ((2 * level + 1) * MaxSample + (CubeLevels - 1)) / (2 * (CubeLevels - 1));
}

// Index contributions per component value: level x block size (36 for red, 6 green, 1 blue).
struct ColourIndexTables {
    std::array<std::array<std::uint8_t, 256>, 3> index{};
    std::array<std::array<std::uint8_t, CubeColours>, 3> colourMap{};

    constexpr ColourIndexTables() {
        int blockSize = CubeColours;
        for (int c = 0; c < 3; ++c) {
            const int blockDistance = blockSize;
            blockSize /= CubeLevels;
            int level = 0;
            int boundary = largestInputOf(0);
            for (int v = 0; v <= MaxSample; ++v) {
                while (v > boundary)
                    boundary = largestInputOf(++level);
                index[c][v] = static_cast<std::uint8_t>(level * blockSize);
            }
            for (int l = 0; l < CubeLevels; ++l)
                for (int start = l * blockSize; start < CubeColours; start += blockDistance)
                    for (int k = 0; k < blockSize; ++k)
                        colourMap[c][start + k] = static_cast<std::uint8_t>(outputValue(l));
        }
    }
};

constexpr ColourIndexTables tables;

} // namespace

std::array<platform::PaletteEntry, 256> quantizerPalette() {
    std::array<platform::PaletteEntry, 256> entries{};
    for (int i = 0; i < 256; ++i) {
        entries[i].flags = platform::PaletteNoCollapse;
        if (i < CubeColours) {
            entries[i].red = tables.colourMap[0][i];
            entries[i].green = tables.colourMap[1][i];
            entries[i].blue = tables.colourMap[2][i];
        }
    }
    return entries;
}

OnePassQuantizer::OnePassQuantizer(std::int32_t width) : width_(width < 0 ? 0 : width) {
    try {
        errors_.assign(3 * (static_cast<std::size_t>(width_) + 2), 0);
    } catch (const std::bad_alloc&) {
        errors_.clear();
    }
}

// Floyd-Steinberg error diffusion, one component at a time (the colour map is orthogonal, so the
// error of each component can be formed before the pixel's final index is known). Errors are kept
// times 16: the pixel ahead gets 7/16, the pixels below behind, below and below ahead get 3/16,
// 5/16 and 1/16. The row below's terms are written into the same array just behind the pixel.
void OnePassQuantizer::quantizeRow(const std::uint8_t* rgb, std::uint8_t* indices) {
    if (errors_.empty() || width_ == 0)
        return;
    const std::ptrdiff_t width = width_;
    for (std::ptrdiff_t x = 0; x < width; ++x)
        indices[x] = 0;
    for (int c = 0; c < 3; ++c) {
        const std::uint8_t* in = rgb + c;
        std::uint8_t* out = indices;
        std::int16_t* error = errors_.data() + c * (width + 2); // the column before the current
        int dir = 1;
        if (oddRow_) {
            in += (width - 1) * 3;
            out += width - 1;
            error += width + 1;
            dir = -1;
        }
        const auto& index = tables.index[c];
        const auto& colourMap = tables.colourMap[c];
        int carried = 0; // error from the previous pixel of this row, x16
        int below = 0, belowBehind = 0;
        for (std::ptrdiff_t n = width; n > 0; --n) {
            // An arithmetic shift rounds toward minus infinity, so +8 rounds either sign.
            int value = (carried + error[dir] + 8) >> 4;
            value += *in;
            value = value < 0 ? 0 : value > MaxSample ? MaxSample : value;
            const int code = index[value];
            *out = static_cast<std::uint8_t>(*out + code);
            const int e = value - colourMap[code];
            error[0] = static_cast<std::int16_t>(belowBehind + 3 * e);
            belowBehind = below + 5 * e;
            below = e;
            carried = 7 * e;
            in += 3 * dir;
            out += dir;
            error += dir;
        }
        error[0] = static_cast<std::int16_t>(belowBehind);
    }
    oddRow_ = !oddRow_;
}

} // namespace showsaver
