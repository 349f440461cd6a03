// The fixed 236-colour palette and the mapping of true-colour rows onto it.
//
// This is the one-pass colour quantizer of libjpeg with Floyd-Steinberg dithering, for three
// components and 236 desired colours, written out here because the library keeps its quantizer
// internal. Equivalence is what matters: the colour map and every index must be the ones the
// library's quantizer gives (the tests compare with djpeg's output for the same file).
//
// 236 colours over three components give 6 levels each (7^3 = 343 would not fit, and no single
// component can grow to 7 levels within 236), so the map is the 6 x 6 x 6 cube of the levels
// 0, 51, 102, 153, 204, 255 with index 36 * red + 6 * green + blue.
#pragma once

#include "platform/palette.h"

#include <array>
#include <cstdint>
#include <vector>

namespace showsaver {

inline constexpr int PaletteSize = 236;
inline constexpr int CubeLevels = 6;
inline constexpr int CubeColours = CubeLevels * CubeLevels * CubeLevels; // 216

// The 256 palette entries: the cube, then black, all marked no-collapse. Entries 0 to 235 make the
// show's palette.
std::array<platform::PaletteEntry, 256> quantizerPalette();

class OnePassQuantizer {
  public:
    // Starts a pass over rows of `width` pixels: no error carried in, first row left to right.
    explicit OnePassQuantizer(std::int32_t width);

    // Maps one row of R, G, B triples to palette indices, carrying the diffused error to the next
    // row and turning the direction of travel for it.
    void quantizeRow(const std::uint8_t* rgb, std::uint8_t* indices);

    [[nodiscard]] bool valid() const { return !errors_.empty() || width_ == 0; }

  private:
    std::int32_t width_;
    bool oddRow_ = false;
    // Per component: width + 2 error terms (x16), one spare at each end of the row.
    std::vector<std::int16_t> errors_;
};

} // namespace showsaver
