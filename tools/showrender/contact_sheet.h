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

// A shot scaled down to the sheet's cell width (nearest neighbour, aspect ratio kept), so that a
// run keeps only these small copies for the sheet and not every shot at full size.
struct Thumbnail {
    std::uint32_t time = 0;
    int width = 0; // 0 for a shot without pixels
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

Thumbnail thumbnail(const Shot& shot);

PngImage contactSheet(const std::vector<Thumbnail>& thumbnails);

// A shot as a 24-bit PNG image.
PngImage shotImage(const Shot& shot);

} // namespace showsaver::render
