// PNG images of any colour type and bit depth, each sample from a function, for the tests and
// the fuzz targets' seeds.
#pragma once

#include "toolkit/png_write.h"

#include <cstdint>

namespace showsaver::test {

// Samples a pixel of a PNG colour type has: grey or palette index 1, grey and alpha 2, RGB 3,
// RGBA 4.
constexpr int pngChannels(int colorType) {
    return colorType == 0 || colorType == 3 ? 1 : colorType == 4 ? 2 : colorType == 2 ? 3 : 4;
}

// A width x height image whose channel c of pixel (x, y) is sample(x, y, c), a value of
// `bitDepth` bits; its rows are packed as the PNG stores them (below 8 bits the first sample in
// a byte's top bits, 16-bit samples big-endian). A palette image gets no palette here.
template <typename F>
PngImage packedPng(int colorType, int bitDepth, int width, int height, bool interlaced,
                   F sample) {
    PngImage image;
    image.width = width;
    image.height = height;
    image.colorType = colorType;
    image.bitDepth = bitDepth;
    image.interlaced = interlaced;
    const int channels = pngChannels(colorType);
    for (int y = 0; y < height; ++y) {
        std::uint32_t pending = 0;
        int pendingBits = 0;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t s = sample(x, y, c);
                if (bitDepth == 16) {
                    image.data.push_back(static_cast<std::uint8_t>(s >> 8));
                    image.data.push_back(static_cast<std::uint8_t>(s));
                } else if (bitDepth == 8) {
                    image.data.push_back(static_cast<std::uint8_t>(s));
                } else {
                    pending = pending << bitDepth | s;
                    pendingBits += bitDepth;
                    if (pendingBits == 8) {
                        image.data.push_back(static_cast<std::uint8_t>(pending));
                        pending = 0;
                        pendingBits = 0;
                    }
                }
            }
        if (pendingBits > 0)
            image.data.push_back(static_cast<std::uint8_t>(pending << (8 - pendingBits)));
    }
    return image;
}

} // namespace showsaver::test
