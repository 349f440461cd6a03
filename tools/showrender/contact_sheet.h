// The contact sheet: every screenshot of a run, scaled down side by side in rows of four, each
// labelled with its virtual time in milliseconds, so a whole show can be looked at at once.
#pragma once

#include "toolkit/png_write.h"

#include <cstdint>
#include <vector>

namespace showsaver::render {

struct Shot {
    std::uint32_t time = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, rows top first
};

PngImage contactSheet(const std::vector<Shot>& shots);

// A shot as a 24-bit PNG image.
PngImage shotImage(const Shot& shot);

} // namespace showsaver::render
