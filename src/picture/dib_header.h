// The Windows device-independent bitmap header in its 40-byte stored layout, declared here so
// that no system header is needed to describe a picture.
#pragma once

#include <cstdint>

namespace showsaver {

struct BitmapInfoHeader {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight; // negative: rows run top-down
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40, "the header must keep its stored layout");

struct RgbQuad {
    std::uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

// The header followed by room for one colour entry, which a 24-bit picture does not use.
struct BitmapInfo {
    BitmapInfoHeader bmiHeader;
    RgbQuad bmiColors[1];
};
static_assert(sizeof(BitmapInfo) == 44);

} // namespace showsaver
