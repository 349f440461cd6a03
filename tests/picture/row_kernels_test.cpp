// The vector forms of the row kernels against their plain loops, byte for byte, over every width
// of a step and its remainder. The rows are sized exactly, so a read or write past a row's end
// shows in the sanitizer build.
#include "picture/row_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace showsaver {
namespace {

std::vector<std::uint8_t> noiseRow(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> row(n);
    std::uint32_t h = seed * 2654435761u + 1;
    for (auto& byte : row) {
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        byte = static_cast<std::uint8_t>(h >> 24);
    }
    return row;
}

// Widths of 1 to 33 cover every remainder of the 4-pixel and 16-byte steps; the larger ones
// cover many steps, a prime and a picture's width.
std::vector<std::size_t> widths() {
    std::vector<std::size_t> w;
    for (std::size_t n = 1; n <= 33; ++n)
        w.push_back(n);
    for (std::size_t n : {64u, 257u, 1001u, 3000u})
        w.push_back(n);
    return w;
}

TEST(RowKernels, TheVectorFormsAreInUseOnX86) {
#if defined(__SSE2__)
    EXPECT_TRUE(vectorRowKernels());
#else
    GTEST_SKIP() << "no vector forms on this processor";
#endif
}

TEST(RowKernels, HalvingMatchesThePlainLoop) {
    for (std::size_t newWidth : widths()) {
        // Noise, and rows at the top of the range where a sum of four needs ten bits.
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(testing::Message() << "width " << newWidth << " kind " << kind);
            const std::size_t n = 6 * newWidth;
            std::vector<std::uint8_t> a = noiseRow(n, std::uint32_t(newWidth)),
                                      b = noiseRow(n, std::uint32_t(newWidth) + 99);
            if (kind == 1) {
                a.assign(n, 255);
                b.assign(n, 254);
            }
            std::vector<std::uint8_t> scratch(6 * newWidth), vector(3 * newWidth),
                plainOut(3 * newWidth);
            halveRows(a.data(), b.data(), vector.data(), scratch.data(), newWidth);
            plain::halveRows(a.data(), b.data(), plainOut.data(), scratch.data(), newWidth);
            ASSERT_EQ(vector, plainOut);
        }
    }
}

TEST(RowKernels, InterpolationMatchesThePlainLoopShrinkingAndEnlarging) {
    for (std::size_t width : widths()) {
        const std::vector<std::uint8_t> from = noiseRow(3 * width, std::uint32_t(width) * 7);
        for (std::size_t newWidth :
             {std::size_t(1), width / 2 + 1, width, 2 * width + 3, std::size_t(33)}) {
            SCOPED_TRACE(testing::Message() << width << " to " << newWidth);
            const std::unique_ptr<Tap[]> taps =
                makeTaps(std::int64_t(width), std::int64_t(newWidth), 3);
            ASSERT_TRUE(taps);
            const std::unique_ptr<std::uint16_t[]> lanes = laneWeights(taps.get(), newWidth);
            ASSERT_TRUE(lanes);
            std::vector<std::uint8_t> vector(3 * newWidth), plainOut(3 * newWidth);
            interpolateRow(from.data(), from.size(), vector.data(), taps.get(), lanes.get(),
                           newWidth);
            plain::interpolateRow(from.data(), plainOut.data(), taps.get(), newWidth);
            ASSERT_EQ(vector, plainOut);
        }
    }
}

TEST(RowKernels, BlendingMatchesThePlainLoopForEveryKindOfWeight) {
    struct Weights {
        std::uint32_t first, second;
    };
    const Weights weights[] = {{256, 0}, {0, 256}, {255, 1}, {1, 255}, {128, 128}, {200, 55}};
    for (std::size_t width : widths()) {
        const std::size_t n = 3 * width;
        const std::vector<std::uint8_t> a = noiseRow(n, 5), b = noiseRow(n, 6), white(n, 255);
        for (const Weights& w : weights) {
            SCOPED_TRACE(testing::Message() << n << " bytes, " << w.first << "/" << w.second);
            std::vector<std::uint8_t> vector(n), plainOut(n);
            blendRows(a.data(), b.data(), vector.data(), n, w.first, w.second);
            plain::blendRows(a.data(), b.data(), plainOut.data(), n, w.first, w.second);
            ASSERT_EQ(vector, plainOut);
            // The same row twice, as for an output row whose second row has no weight.
            blendRows(white.data(), white.data(), vector.data(), n, w.first, w.second);
            plain::blendRows(white.data(), white.data(), plainOut.data(), n, w.first, w.second);
            ASSERT_EQ(vector, plainOut);
        }
    }
}

} // namespace
} // namespace showsaver
