// Display adaptation: the display's depth class, the show's fixed palette, the ordered-dither
// tables, and the two conversions a picture gets before it is drawn on a shallow display.
#pragma once

#include "platform/palette.h"

#include <array>
#include <cstdint>

namespace showsaver {

class Picture;

struct DisplayState {
    std::int32_t paletteMode = 0; // 8 bits per pixel or fewer: 8-bit indices through the palette
    std::int32_t ditherMode = 0;  // exactly 15 or 16 bits: ordered dither before drawing
    // The palette's 256 entries (the first 236 make the show's palette).
    std::array<platform::PaletteEntry, 256> paletteEntries{};
    bool paletteBuilt = false;
    // Offsets for each colour byte, indexed by (row mod 16) * 16 + (column mod 16).
    std::array<std::int32_t, 256> ditherBlue{};
    std::array<std::int32_t, 256> ditherGreen{};
    std::array<std::int32_t, 256> ditherRed{};
};

// The program's one display state, filled once when a show starts.
extern DisplayState displayState;

// libjpeg's 16 x 16 ordered-dither matrix (Bayer's order-4 array as that library arranges it),
// row by row: a permutation of 0 to 255.
const std::array<std::int32_t, 256>& ditherMatrix();

// Sets the two mode flags for a display of `bitsPerPixel`, fills the dither tables and the
// palette's entries.
void classifyDisplay(std::int32_t bitsPerPixel);

void buildDitherTables();

// Maps the picture's pixels onto the palette with error diffusion into a new indexedPixels
// (rows of width rounded up to 4 bytes). Marks the picture failed when memory runs out;
// indexedPixels then keeps its old value.
void buildIndexedCopy(Picture& picture);

// Dithers the 24-bit pixels in place for a 15- or 16-bit display, once per picture.
void applyOrderedDither(Picture& picture);

} // namespace showsaver
