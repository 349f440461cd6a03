// A photo-like picture made straight in memory for the benchmarks that start from decoded pixels:
// gradients with a little noise, loaded and with its header built.
#pragma once

#include "picture/picture.h"

#include <cstdint>

namespace bench {

inline void makePhotoPicture(showsaver::Picture& picture, int width, int height) {
    picture.clear();
    picture.loaded = 1;
    picture.width = width;
    picture.height = height;
    picture.stride = showsaver::Picture::strideFor(width);
    picture.pixels = showsaver::allocatePixelBlock(std::uint64_t(picture.stride) * height);
    std::uint32_t noise = 7;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = picture.row(y);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245 + 12345;
            const int n = (noise >> 16) & 15;
            *p++ = std::uint8_t(x * 255 / width + n);
            *p++ = std::uint8_t(y * 255 / height + n);
            *p++ = std::uint8_t((x ^ y) + n);
        }
    }
    picture.buildHeader();
}

} // namespace bench
