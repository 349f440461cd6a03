// Writing PNG files of any colour type, for showpack's decode command, the demo show and the
// tests' fixtures.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace showsaver {

class Picture;

struct PngImage {
    int width = 0;
    int height = 0;
    int colorType = 2; // the PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    // Rows as the PNG stores them (samples packed, big-endian 16-bit), each rowBytes() long.
    std::vector<std::uint8_t> data;
    std::vector<std::array<std::uint8_t, 3>> palette;              // RGB entries, colour type 3
    std::vector<std::uint8_t> paletteAlpha;                        // tRNS for a palette image
    std::optional<std::array<std::uint16_t, 3>> transparentColour; // tRNS for grey (first) or RGB
    // How hard to compress: Small (libpng's and zlib's defaults) for files that are kept, Fast
    // for the many files a render writes, at the cost of somewhat larger files.
    enum class Effort { Small, Fast };
    Effort effort = Effort::Small;

    std::size_t rowBytes() const;
};

// The PNG file's bytes, or an empty vector if the image is inconsistent.
std::vector<std::uint8_t> encodePng(const PngImage& image);

// A 24-bit RGB image of the picture's B, G, R pixels.
PngImage pngFromPicture(const Picture& picture);

// An 8-bit RGB image of width x height pixels, whose rows the caller appends to `data`.
PngImage rgbPng(int width, int height);

// A 24-bit RGB image of width x height pixels of one colour.
PngImage solidPng(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

} // namespace showsaver
