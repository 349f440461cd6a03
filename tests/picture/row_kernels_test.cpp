// The vector forms of the row kernels against their plain loops, byte for byte, over every width
// of a step and its remainder: each form the processor can run, called directly, and the kernels
// in use. The rows read are sized exactly, so a read past a row's end shows in the sanitizer
// build; the rows written have guard bytes after their end, so a write past it shows in every
// build.
#include "picture/row_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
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

// An output row of n bytes followed by guard bytes that no kernel may touch.
class GuardedRow {
  public:
    explicit GuardedRow(std::size_t n) : n_(n), bytes_(n + GuardBytes, GuardValue) {}
    std::uint8_t* data() { return bytes_.data(); }
    std::vector<std::uint8_t> row() const { return {bytes_.begin(), bytes_.begin() + n_}; }
    bool guardKept() const {
        return std::all_of(bytes_.begin() + std::ptrdiff_t(n_), bytes_.end(),
                           [](std::uint8_t b) { return b == GuardValue; });
    }

  private:
    static constexpr std::size_t GuardBytes = 32;
    static constexpr std::uint8_t GuardValue = 0xA5;
    std::size_t n_;
    std::vector<std::uint8_t> bytes_;
};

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

// The kernels as the picture code calls them, whichever form was chosen.
const RowKernels InUse = {halveRows, interpolateRow, blendRows};

struct Form {
    std::string name;
    const RowKernels* kernels;
};

// Every vector form this processor runs, and the kernels in use.
std::vector<Form> vectorForms() {
    std::vector<Form> forms;
    for (RowKernelForm form : rowKernelForms())
        if (form != RowKernelForm::Plain)
            forms.push_back({rowKernelFormName(form), &rowKernelsOf(form)});
    forms.push_back({std::string("in use: ") + rowKernelFormName(rowKernelForm()), &InUse});
    return forms;
}

TEST(RowKernels, TheVectorFormsAreInUseOnX86) {
#if defined(__SSE2__)
    EXPECT_TRUE(vectorRowKernels());
#else
    GTEST_SKIP() << "no vector forms on this processor";
#endif
}

// The forms offered are those the processor has, and the fastest of them is the one in use.
TEST(RowKernels, TheFastestFormTheProcessorRunsIsChosen) {
    const std::vector<RowKernelForm> forms = rowKernelForms();
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(forms.front(), RowKernelForm::Plain);
    EXPECT_EQ(rowKernelForm(), forms.back());
    EXPECT_TRUE(std::is_sorted(forms.begin(), forms.end()));
#if defined(__SSE2__)
    EXPECT_NE(std::find(forms.begin(), forms.end(), RowKernelForm::Sse2), forms.end());
    __builtin_cpu_init();
    EXPECT_EQ(std::find(forms.begin(), forms.end(), RowKernelForm::Ssse3) != forms.end(),
              __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(std::find(forms.begin(), forms.end(), RowKernelForm::Avx2) != forms.end(),
              __builtin_cpu_supports("avx2") != 0);
#endif
}

TEST(RowKernels, HalvingMatchesThePlainLoop) {
    for (const Form& form : vectorForms())
        for (std::size_t newWidth : widths()) {
            // Noise, and rows at the top of the range where a sum of four needs ten bits.
            for (int kind = 0; kind < 2; ++kind) {
                SCOPED_TRACE(testing::Message()
                             << form.name << ", width " << newWidth << " kind " << kind);
                const std::size_t n = 6 * newWidth;
                std::vector<std::uint8_t> a = noiseRow(n, std::uint32_t(newWidth)),
                                          b = noiseRow(n, std::uint32_t(newWidth) + 99);
                if (kind == 1) {
                    a.assign(n, 255);
                    b.assign(n, 254);
                }
                GuardedRow scratch(6 * newWidth), vector(3 * newWidth);
                std::vector<std::uint8_t> plainOut(3 * newWidth);
                form.kernels->halveRows(a.data(), b.data(), vector.data(), scratch.data(),
                                        newWidth);
                ASSERT_TRUE(vector.guardKept());
                ASSERT_TRUE(scratch.guardKept());
                plain::halveRows(a.data(), b.data(), plainOut.data(), scratch.data(), newWidth);
                ASSERT_EQ(vector.row(), plainOut);
            }
        }
}

TEST(RowKernels, InterpolationMatchesThePlainLoopShrinkingAndEnlarging) {
    for (const Form& form : vectorForms())
        for (std::size_t width : widths()) {
            const std::vector<std::uint8_t> from = noiseRow(3 * width, std::uint32_t(width) * 7);
            for (std::size_t newWidth :
                 {std::size_t(1), width / 2 + 1, width, 2 * width + 3, std::size_t(33)}) {
                SCOPED_TRACE(testing::Message()
                             << form.name << ", " << width << " to " << newWidth);
                const std::unique_ptr<Tap[]> taps =
                    makeTaps(std::int64_t(width), std::int64_t(newWidth), 3);
                ASSERT_TRUE(taps);
                const std::unique_ptr<std::uint16_t[]> lanes = laneWeights(taps.get(), newWidth);
                ASSERT_TRUE(lanes);
                GuardedRow vector(3 * newWidth);
                std::vector<std::uint8_t> plainOut(3 * newWidth);
                form.kernels->interpolateRow(from.data(), from.size(), vector.data(), taps.get(),
                                             lanes.get(), newWidth);
                ASSERT_TRUE(vector.guardKept());
                plain::interpolateRow(from.data(), plainOut.data(), taps.get(), newWidth);
                ASSERT_EQ(vector.row(), plainOut);
            }
        }
}

// Taps whose two pixels are not neighbours (the same pixel, or one between them), mixed with taps
// that are, as no table of makeTaps has them before a row's last pixels: the vector forms must
// not take every tap's second pixel to be the next one. The last tap reads the row's last pixel,
// and the row has 0 to 2 bytes more than its pixels (a read sized for a pixel and the next may
// pass it there).
TEST(RowKernels, InterpolationMatchesThePlainLoopForTapsOfAnyDistance) {
    const std::size_t width = 40;
    // The distance in pixels from each tap's first pixel to its second, repeated along the row.
    const std::vector<std::vector<std::uint32_t>> patterns = {
        {0}, {2}, {1, 1, 1, 0}, {1, 2, 1, 1, 0, 1, 1, 1}, {1}};
    for (const Form& form : vectorForms())
        for (const std::vector<std::uint32_t>& pattern : patterns)
            for (std::size_t count : {std::size_t(8), std::size_t(21), std::size_t(37)})
                for (std::size_t extra = 0; extra < 3; ++extra) {
                    SCOPED_TRACE(testing::Message()
                                 << form.name << ", " << count << " taps, pattern "
                                 << testing::PrintToString(pattern) << ", " << extra
                                 << " bytes more");
                    const std::vector<std::uint8_t> from = noiseRow(3 * width + extra, 11);
                    const std::uint32_t farthest =
                        *std::max_element(pattern.begin(), pattern.end());
                    std::vector<Tap> taps(count);
                    for (std::size_t i = 0; i < count; ++i) {
                        const auto pixel = std::uint32_t(i * (width - 1 - farthest) / (count - 1));
                        const std::uint32_t w1 = std::uint32_t(i * 37 % 257);
                        taps[i] = {3 * pixel, 3 * (pixel + pattern[i % pattern.size()]), w1,
                                   256 - w1 - std::uint32_t(i % 2 != 0 && w1 < 256)};
                    }
                    const std::unique_ptr<std::uint16_t[]> lanes = laneWeights(taps.data(), count);
                    ASSERT_TRUE(lanes);
                    GuardedRow vector(3 * count);
                    std::vector<std::uint8_t> plainOut(3 * count);
                    form.kernels->interpolateRow(from.data(), from.size(), vector.data(),
                                                 taps.data(), lanes.get(), count);
                    ASSERT_TRUE(vector.guardKept());
                    plain::interpolateRow(from.data(), plainOut.data(), taps.data(), count);
                    ASSERT_EQ(vector.row(), plainOut);
                }
}

TEST(RowKernels, BlendingMatchesThePlainLoopForEveryKindOfWeight) {
    struct Weights {
        std::uint32_t first, second;
    };
    const Weights weights[] = {{256, 0}, {0, 256}, {255, 1}, {1, 255}, {128, 128}, {200, 55}};
    for (const Form& form : vectorForms())
        for (std::size_t width : widths()) {
            const std::size_t n = 3 * width;
            const std::vector<std::uint8_t> a = noiseRow(n, 5), b = noiseRow(n, 6), white(n, 255);
            for (const Weights& w : weights) {
                SCOPED_TRACE(testing::Message()
                             << form.name << ", " << n << " bytes, " << w.first << "/" << w.second);
                GuardedRow vector(n);
                std::vector<std::uint8_t> plainOut(n);
                form.kernels->blendRows(a.data(), b.data(), vector.data(), n, w.first, w.second);
                ASSERT_TRUE(vector.guardKept());
                plain::blendRows(a.data(), b.data(), plainOut.data(), n, w.first, w.second);
                ASSERT_EQ(vector.row(), plainOut);
                // The same row twice, as for an output row whose second row has no weight.
                form.kernels->blendRows(white.data(), white.data(), vector.data(), n, w.first,
                                        w.second);
                ASSERT_TRUE(vector.guardKept());
                plain::blendRows(white.data(), white.data(), plainOut.data(), n, w.first, w.second);
                ASSERT_EQ(vector.row(), plainOut);
            }
        }
}

} // namespace
} // namespace showsaver
