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

// Floyd-Steinberg error diffusion. The colour map is orthogonal, so each component's error is
// formed on its own, before the pixel's final index is known; the three components are walked
// together in one pass. Errors are kept times 16: the pixel ahead gets 7/16, the pixels below
// behind, below and below ahead get 3/16, 5/16 and 1/16. The row below's terms are written into
// the same array just behind the pixel, so one array of width + 2 terms per component suffices.
void OnePassQuantizer::quantizeRow(const std::uint8_t* rgb, std::uint8_t* indices) {
    if (errors_.empty() || width_ == 0)
        return;
    const std::ptrdiff_t width = width_;
    const std::uint8_t* in = rgb;
    std::uint8_t* out = indices;
    // errors_ holds, for each column plus one spare at each end, the three components' terms.
    std::int16_t* error = errors_.data(); // the column before the current
    std::ptrdiff_t dir = 1;
    if (oddRow_) {
        in += (width - 1) * 3;
        out += width - 1;
        error += 3 * (width + 1);
        dir = -1;
    }
    int carried[3] = {}, below[3] = {}, belowBehind[3] = {};
    for (std::ptrdiff_t n = width; n > 0; --n) {
        int code = 0;
        for (int c = 0; c < 3; ++c) {
            // An arithmetic shift rounds toward minus infinity, so +8 rounds either sign.
            int value = ((carried[c] + error[3 * dir + c] + 8) >> 4) + in[c];
            value = value < 0 ? 0 : value > MaxSample ? MaxSample : value;
            const int part = tables.index[c][value]; // this component's share of the index
            code += part;
            const int e = value - tables.colourMap[c][part];
            error[c] = static_cast<std::int16_t>(belowBehind[c] + 3 * e);
            belowBehind[c] = below[c] + 5 * e;
            below[c] = e;
            carried[c] = 7 * e;
        }
        *out = static_cast<std::uint8_t>(code);
        in += 3 * dir;
        out += dir;
        error += 3 * dir;
    }
    for (int c = 0; c < 3; ++c)
        error[c] = static_cast<std::int16_t>(belowBehind[c]);
    oddRow_ = !oddRow_;
}

} // namespace showsaver
