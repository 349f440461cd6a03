#include "picture/picture.h"
#include "slideshow/background.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace showsaver {
namespace {

using Bgr = std::array<std::uint8_t, 3>;

void makePicture(Picture& picture, int width, int height, const std::vector<Bgr>& pixels) {
    picture.clear();
    picture.loaded = 1;
    picture.width = width;
    picture.height = height;
    picture.stride = Picture::strideFor(width);
    picture.pixels = allocatePixelBlock(std::uint64_t(picture.stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                picture.row(y)[3 * x + c] = pixels[std::size_t(y * width + x)][c];
}

TEST(DominantColour, TakesTheFullestBinAndBreaksTiesByLowestBin) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<Bgr> pixels; // B, G, R
        std::array<int, 3> rgb;
    };
    const Case cases[] = {
        {"one colour", 2, 2, std::vector<Bgr>(4, Bgr{50, 100, 200}), {200, 96, 48}},
        {"tie: lower blue wins", 2, 1, {Bgr{255, 0, 0}, Bgr{0, 0, 255}}, {248, 0, 0}},
        {"tie: then lower green", 2, 1, {Bgr{0, 200, 0}, Bgr{0, 8, 9}}, {8, 8, 0}},
        {"majority over order",
         3,
         1,
         {Bgr{0, 0, 0}, Bgr{16, 16, 16}, Bgr{23, 23, 23}},
         {16, 16, 16}},
        {"white", 1, 1, {Bgr{255, 255, 255}}, {248, 248, 248}},
    };
    for (const Case& c : cases) {
        Picture picture;
        makePicture(picture, c.width, c.height, c.pixels);
        computeDominantColour(picture);
        EXPECT_EQ(picture.dominantRed, c.rgb[0]) << c.what;
        EXPECT_EQ(picture.dominantGreen, c.rgb[1]) << c.what;
        EXPECT_EQ(picture.dominantBlue, c.rgb[2]) << c.what;
    }
}

TEST(DominantColour, IsBlackForPicturesNotReady) {
    Picture picture;
    makePicture(picture, 1, 1, {Bgr{255, 255, 255}});
    computeDominantColour(picture);
    EXPECT_EQ(picture.dominantRed, 248);
    picture.failed = 1;
    computeDominantColour(picture);
    EXPECT_EQ(picture.dominantRed, 0);
    EXPECT_EQ(picture.dominantBlue, 0);
    Picture empty;
    empty.dominantGreen = 77;
    computeDominantColour(empty);
    EXPECT_EQ(empty.dominantGreen, 0);
}

} // namespace
} // namespace showsaver
