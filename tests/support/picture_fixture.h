// Pictures made in memory for tests: loaded, with their header built, each pixel from a function.
#pragma once

#include "picture/picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace showsaver::test {

// 0x00RRGGBB, as the headless canvas reports colours.
using Colour = std::uint32_t;

// A Ready picture of width x height whose pixel (x, y) is colour(x, y); the fill bytes at the end
// of each row are 0xEE, so that anything reading them shows.
template <typename F> void makePicture(Picture& picture, int width, int height, F colour) {
    picture.clear();
    picture.loaded = 1;
    picture.width = width;
    picture.height = height;
    picture.stride = Picture::strideFor(width);
    picture.pixels = allocatePixelBlock(std::uint64_t(picture.stride) * std::uint64_t(height));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.row(y);
        for (int i = 3 * width; i < picture.stride; ++i)
            row[i] = 0xEE;
        for (int x = 0; x < width; ++x) {
            const Colour c = colour(x, y);
            row[3 * x] = std::uint8_t(c);
            row[3 * x + 1] = std::uint8_t(c >> 8);
            row[3 * x + 2] = std::uint8_t(c >> 16);
        }
    }
    picture.buildHeader();
}

// Decodes `bytes` as a picture of `kind` the way the player decodes one inside its own program
// file: from a temporary stream, put at the picture's first byte behind `prefix` junk bytes.
inline void loadFromBytes(Picture& picture, PictureKind kind, const std::vector<std::uint8_t>& bytes,
                          std::size_t prefix = 0, std::optional<FitTarget> fit = std::nullopt) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    const std::vector<std::uint8_t> junk(prefix, 0x5A);
    if (!junk.empty())
        std::fwrite(junk.data(), 1, junk.size(), stream);
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fseek(stream, static_cast<long>(prefix), SEEK_SET);
    picture.load(kind, stream, fit);
    std::fclose(stream);
}

// A picture of one colour.
inline void makePicture(Picture& picture, int width, int height, Colour colour) {
    makePicture(picture, width, height, [colour](int, int) { return colour; });
}

} // namespace showsaver::test
