// Display adaptation: the display's depth class, the show's fixed palette, the ordered-dither
// tables, and the two conversions a picture gets before it is drawn on a shallow display.
#pragma once

#include "platform/canvas.h"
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
    // The show's logical palette of the first 236 entries, made in every depth class and used only
    // in palette mode. It lives for the whole show, so it is a plain handle, given back by
    // releaseDisplayPalette when the show stops; None when it could not be made.
    platform::PaletteHandle palette = platform::PaletteHandle::None;
    // Offsets for each colour byte, indexed by (row mod 16) * 16 + (column mod 16).
    std::array<std::int32_t, 256> ditherBlue{};
    std::array<std::int32_t, 256> ditherGreen{};
    std::array<std::int32_t, 256> ditherRed{};
};

// libjpeg's 16 x 16 ordered-dither matrix (Bayer's order-4 array as that library arranges it),
// row by row: a permutation of 0 to 255.
const std::array<std::int32_t, 256>& ditherMatrix();

// Sets the two mode flags for a display of `bitsPerPixel`, fills the dither tables and the
// palette's entries.
void classifyDisplay(DisplayState& display, std::int32_t bitsPerPixel);

// Reads the desktop's depth, classifies the display and makes the show's palette. Called once
// when a show starts, before anything is drawn.
void setupDisplay(DisplayState& display);

// Deletes the show's palette, if there is one.
void releaseDisplayPalette(DisplayState& display);

// Draws the picture with its top-left corner at (x, y) of `canvas`, in the form the display
// class asks for: in palette mode its 8-bit copy (made on the first draw) through the palette
// selected into the canvas, which the caller must have selected; in dither mode the pixels after
// the ordered dither (applied on the first draw); otherwise the pixels as they are. A picture that
// is not loaded, has no pixels or has failed is not drawn.
void drawPicture(const DisplayState& display, Picture& picture, platform::CanvasHandle canvas,
                 std::int32_t x, std::int32_t y);

void buildDitherTables(DisplayState& display);

// Maps the picture's pixels onto the palette with error diffusion into a new indexedPixels
// (rows of width rounded up to 4 bytes). Marks the picture failed when memory runs out;
// indexedPixels then keeps its old value.
void buildIndexedCopy(Picture& picture);

// Dithers the 24-bit pixels in place for a 15- or 16-bit display, once per picture.
void applyOrderedDither(const DisplayState& display, Picture& picture);

} // namespace showsaver
