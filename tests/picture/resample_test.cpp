#include "picture/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace showsaver {
namespace {

// A Ready picture whose pixel bytes come from `value(x, y, channel)`.
template <typename F>
void makePicture(Picture& p, std::int32_t width, std::int32_t height, F value) {
    p.clear();
    p.loaded = 1;
    p.width = p.sourceWidth = width;
    p.height = p.sourceHeight = height;
    p.channels = 3;
    p.stride = Picture::strideFor(width);
    p.pixels = allocatePixelBlock(std::uint64_t(p.stride) * height);
    ASSERT_TRUE(p.pixels);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                p.row(y)[3 * x + c] = value(x, y, c);
}

std::uint8_t noise(std::int32_t x, std::int32_t y, int c) {
    std::uint32_t h =
        std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(c) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<std::uint8_t>(h >> 24);
}

// The resampling written out as plainly as it is defined, one output byte at a time, with
// 64-bit arithmetic throughout. Pixels are packed rows of 3 bytes.
struct Plain {
    std::int64_t width = 0, height = 0;
    std::vector<int> bytes;
    int at(std::int64_t x, std::int64_t y, int c) const {
        return bytes[static_cast<std::size_t>((y * width + x) * 3 + c)];
    }
};

Plain plainOf(const Picture& p) {
    Plain out{p.width, p.height, {}};
    for (std::int32_t y = 0; y < p.height; ++y)
        for (std::int32_t x = 0; x < 3 * p.width; ++x)
            out.bytes.push_back(p.row(y)[x]);
    return out;
}

Plain plainHalf(const Plain& p) {
    Plain out{p.width / 2, p.height / 2, {}};
    for (std::int64_t y = 0; y < out.height; ++y)
        for (std::int64_t x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c)
                out.bytes.push_back((p.at(2 * x, 2 * y, c) + p.at(2 * x + 1, 2 * y, c) +
                                     p.at(2 * x, 2 * y + 1, c) + p.at(2 * x + 1, 2 * y + 1, c)) /
                                    4);
    return out;
}

Plain plainFit(Plain p, std::int64_t tw, std::int64_t th) {
    while ((p.height > 2 * th || p.width > 2 * tw) && p.height > 4 && p.width > 4)
        p = plainHalf(p);
    std::int64_t nw = tw, nh = p.height * tw / p.width;
    if (nh > th) {
        nw = p.width * th / p.height;
        nh = th;
    }
    const auto taps = [](std::int64_t size, std::int64_t newSize, std::int64_t i) {
        const std::int64_t q = size * i / newSize, r = size * i % newSize;
        return std::array<std::int64_t, 4>{q, q < size - 1 ? q + 1 : q,
                                           256 * (newSize - r) / newSize, 256 * r / newSize};
    };
    Plain across{nw, p.height, {}};
    for (std::int64_t y = 0; y < p.height; ++y)
        for (std::int64_t i = 0; i < nw; ++i) {
            const auto t = taps(p.width, nw, i);
            for (int c = 0; c < 3; ++c)
                across.bytes.push_back(
                    int((p.at(t[0], y, c) * t[2] + p.at(t[1], y, c) * t[3]) >> 8));
        }
    Plain out{nw, nh, {}};
    for (std::int64_t j = 0; j < nh; ++j) {
        const auto t = taps(p.height, nh, j);
        for (std::int64_t i = 0; i < nw; ++i)
            for (int c = 0; c < 3; ++c)
                out.bytes.push_back(
                    int((across.at(i, t[0], c) * t[2] + across.at(i, t[1], c) * t[3]) >> 8));
    }
    return out;
}

struct SizeCase {
    std::int32_t width, height, targetWidth, targetHeight;
    std::int32_t newWidth, newHeight;
};

TEST(Fit, SizesFollowHalvingAndAspect) {
    const SizeCase cases[] = {
        {10, 10, 5, 5, 5, 5},     // 10 is not more than twice 5: no halving
        {40, 30, 9, 9, 9, 6},     // halved twice, to 10 x 7
        {64, 48, 13, 7, 9, 7},    // halved twice, to 16 x 12, then limited by the height
        {12, 9, 100, 50, 66, 50}, // enlarged
        {20, 3, 7, 7, 7, 1},      // no halving: the height is not above 4
        {6, 6, 1, 1, 1, 1},       // halved once, to 3 x 3
        {5, 3, 1, 1, 1, 0},       // no halving: the height is not above 4
        {100, 1, 10, 10, 10, 0},  // 10 wide and 0 high, yet not Failed
        {1, 100, 10, 10, 0, 10},  // 0 wide
        {10, 10, 0, 0, 0, 0},     // halved down to 2 x 2, then nothing is left
        {1, 1, 1, 1, 1, 1},       {7, 5, 7, 5, 7, 5}, // its own size
        {3, 3, 4, 4, 4, 4},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " into " << c.targetWidth
                                        << "x" << c.targetHeight);
        Picture p;
        makePicture(p, c.width, c.height, noise);
        p.resample(c.targetWidth, c.targetHeight);
        EXPECT_EQ(p.failed, 0);
        EXPECT_EQ(p.width, c.newWidth);
        EXPECT_EQ(p.height, c.newHeight);
        EXPECT_EQ(p.stride, Picture::strideFor(c.newWidth));
        EXPECT_TRUE(p.pixels);
    }
}

// The fast passes against the plain definition, byte for byte, over sizes that halve, shrink,
// enlarge, change the aspect, and (the last) need more than 32 bits for width x column.
TEST(Fit, MatchesThePlainDefinitionToTheBit) {
    const SizeCase cases[] = {
        {37, 23, 16, 9, 0, 0},      {101, 67, 13, 29, 0, 0}, {7, 5, 23, 17, 0, 0},
        {250, 3, 11, 40, 0, 0},     {64, 48, 13, 7, 0, 0},   {40, 30, 9, 9, 0, 0},
        {6, 6, 1, 1, 0, 0},         {13, 200, 7, 300, 0, 0}, {1, 9, 5, 5, 0, 0},
        {50000, 2, 60000, 2, 0, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " into " << c.targetWidth
                                        << "x" << c.targetHeight);
        Picture p;
        makePicture(p, c.width, c.height, noise);
        const Plain expected = plainFit(plainOf(p), c.targetWidth, c.targetHeight);
        p.Fit(c.targetWidth, c.targetHeight);
        ASSERT_EQ(p.failed, 0);
        ASSERT_EQ(p.width, expected.width);
        ASSERT_EQ(p.height, expected.height);
        const Plain got = plainOf(p);
        EXPECT_TRUE(got.bytes == expected.bytes);
    }
}

TEST(Fit, WeightsThatAddUpTo255DarkenByAtMostAStep) {
    Picture white;
    makePicture(white, 10, 7, [](auto, auto, int) { return std::uint8_t(255); });
    white.Fit(9, 9);
    ASSERT_EQ(white.width, 9);
    ASSERT_EQ(white.height, 6);
    std::vector<std::uint8_t> seen;
    for (int y = 0; y < white.height; ++y)
        seen.insert(seen.end(), white.row(y), white.row(y) + 27);
    EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), 253);
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 255);

    // 3 to 4: every r × 256 is a multiple of 4, so every pair of weights adds up to 256.
    Picture grey;
    makePicture(grey, 3, 3, [](auto, auto, int) { return std::uint8_t(99); });
    grey.Fit(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(grey.row(y)[x], 99) << x << "," << y;
}

TEST(Half, AveragesSquaresAndDropsTheOddEdge) {
    Picture p;
    // Each 2 x 2 square of the first channel holds 10, 11, 12, 14: the average 11.75 truncates.
    makePicture(p, 5, 3, [](std::int32_t x, std::int32_t y, int c) {
        return std::uint8_t(c == 0 ? 10 + x % 2 + 2 * (y % 2) + (x % 2) * (y % 2) : 40 * c + x);
    });
    p.Half();
    ASSERT_EQ(p.width, 2);
    ASSERT_EQ(p.height, 1);
    EXPECT_EQ(p.stride, 8);
    const std::uint8_t expected[] = {11, 40, 80, 11, 42, 82};
    EXPECT_TRUE(std::equal(expected, expected + 6, p.row(0)));
}

TEST(Resample, ASuccessDropsTheEightBitCopyAndDescribesTheNewSize) {
    Picture p;
    makePicture(p, 20, 10, noise);
    p.indexedPixels = allocatePixelBlock(200);
    p.resample(8, 8);
    EXPECT_EQ(p.failed, 0);
    EXPECT_FALSE(p.indexedPixels);
    ASSERT_TRUE(p.dibHeader);
    EXPECT_EQ(p.dibHeader->bmiHeader.biWidth, 8);
    EXPECT_EQ(p.dibHeader->bmiHeader.biHeight, -4);
}

TEST(Resample, LeavesAPictureThatIsNotReadyAlone) {
    Picture failedOne;
    makePicture(failedOne, 4, 4, noise);
    failedOne.failed = 1;
    failedOne.indexedPixels = allocatePixelBlock(16);
    failedOne.buildHeader();
    const BitmapInfo* header = failedOne.dibHeader.get();
    failedOne.resample(2, 2);
    EXPECT_EQ(failedOne.width, 4);
    EXPECT_TRUE(failedOne.indexedPixels);
    EXPECT_EQ(failedOne.dibHeader.get(), header);
    EXPECT_EQ(header->bmiHeader.biWidth, 4);

    Picture empty;
    empty.resample(2, 2);
    EXPECT_EQ(empty.loaded, 0);
    EXPECT_FALSE(empty.dibHeader);
}

TEST(Resample, AnEmptyPictureBecomesFailedWithItsHeaderRebuilt) {
    Picture p;
    makePicture(p, 100, 1, noise);
    p.resample(10, 10); // 10 x 0, still Ready
    ASSERT_EQ(p.failed, 0);
    p.resample(10, 10);
    EXPECT_EQ(p.loaded, 1);
    EXPECT_EQ(p.failed, 1);
    EXPECT_FALSE(p.pixels);
    ASSERT_TRUE(p.dibHeader);
    EXPECT_EQ(p.dibHeader->bmiHeader.biWidth, 10);
    EXPECT_EQ(p.dibHeader->bmiHeader.biHeight, 0);
}

// Targets no picture could reach: a block that cannot be had, or a negative size, leaves a
// Failed picture without pixels, never one resized halfway.
TEST(Resample, BlocksThatCannotBeHadFailThePicture) {
    struct Case {
        const char* what;
        std::int32_t width, height, targetWidth, targetHeight;
    };
    const Case cases[] = {
        {"intermediate block", 1, 1000, 800000, 2147483647},
        {"new block", 3, 3, 100000, 100000},
        {"negative target", 8, 8, -3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture p;
        makePicture(p, c.width, c.height, noise);
        p.resample(c.targetWidth, c.targetHeight);
        EXPECT_EQ(p.loaded, 1);
        EXPECT_EQ(p.failed, 1);
        EXPECT_FALSE(p.pixels);
        EXPECT_TRUE(p.dibHeader);
    }
}

} // namespace
} // namespace showsaver
