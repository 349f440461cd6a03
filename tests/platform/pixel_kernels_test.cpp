// The row conversions of 24-bit picture rows: every vector form the processor runs gives the
// plain loop's bytes, at every row length around its group sizes, and none reads a byte past the
// row or writes one past its pixels.
#include "platform/software/pixel_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace showsaver {
namespace {

using software::PixelKernelForm;
using software::PixelKernels;
using software::RowConversion;

const char* nameOf(PixelKernelForm form) {
    switch (form) {
    case PixelKernelForm::Plain:
        return "plain";
    case PixelKernelForm::Sse2:
        return "SSE2";
    case PixelKernelForm::Ssse3:
        return "SSSE3";
    case PixelKernelForm::Avx2:
        return "AVX2";
    case PixelKernelForm::Simd128:
        return "WebAssembly SIMD";
    }
    return "?";
}

TEST(PixelKernels, PlainLoopsKeepTheHighBitsOfEachChannel) {
    // B, G, R = 0x1F, 0xE7, 0xF8 and their complements.
    const std::uint8_t rows[6] = {0x1F, 0xE7, 0xF8, 0xE0, 0x18, 0x07};
    const PixelKernels& plain = software::pixelKernelsOf(PixelKernelForm::Plain);
    std::uint32_t wide[2] = {};
    plain.bgr24ToBgrx32(reinterpret_cast<std::uint8_t*>(wide), rows, 2);
    EXPECT_EQ(wide[0], 0x00F8E71Fu);
    EXPECT_EQ(wide[1], 0x000718E0u);
    std::uint16_t words[2] = {};
    plain.bgr24To565(reinterpret_cast<std::uint8_t*>(words), rows, 2);
    EXPECT_EQ(words[0], (0x1F << 11 | 0x39 << 5 | 0x03));
    EXPECT_EQ(words[1], (0x00 << 11 | 0x06 << 5 | 0x1C));
    plain.bgr24To555(reinterpret_cast<std::uint8_t*>(words), rows, 2);
    EXPECT_EQ(words[0], (0x1F << 10 | 0x1C << 5 | 0x03));
    EXPECT_EQ(words[1], (0x00 << 10 | 0x03 << 5 | 0x1C));
}

TEST(PixelKernels, EveryFormGivesThePlainBytesAndStaysInsideItsRows) {
    struct Conversion {
        const char* what;
        RowConversion PixelKernels::*kernel;
        std::size_t bytesOut;
    };
    const Conversion conversions[] = {{"to 32 bits", &PixelKernels::bgr24ToBgrx32, 4},
                                      {"to 5-6-5", &PixelKernels::bgr24To565, 2},
                                      {"to 5-5-5", &PixelKernels::bgr24To555, 2}};
    const PixelKernels& plain = software::pixelKernelsOf(PixelKernelForm::Plain);
    constexpr std::uint8_t Guard = 0xA5;
    constexpr std::size_t Slack = 64;
    for (const PixelKernelForm form : software::pixelKernelForms()) {
        SCOPED_TRACE(nameOf(form));
        const PixelKernels& kernels = software::pixelKernelsOf(form);
        for (const Conversion& c : conversions) {
            SCOPED_TRACE(c.what);
            for (std::int32_t width = 0; width <= 70; ++width) {
                SCOPED_TRACE(width);
                // The row ends where its allocation does, so a read past it is caught by the
                // sanitizer build; its bytes cover every value of every channel.
                std::vector<std::uint8_t> row(std::size_t(width) * 3);
                std::uint32_t seed = 99u + std::uint32_t(width);
                for (std::uint8_t& b : row) {
                    seed = seed * 1103515245u + 12345u;
                    b = std::uint8_t(seed >> 16);
                }
                std::vector<std::uint8_t> expected(std::size_t(width) * c.bytesOut + Slack, Guard);
                std::vector<std::uint8_t> got(expected.size(), Guard);
                (plain.*c.kernel)(expected.data(), row.data(), width);
                (kernels.*c.kernel)(got.data(), row.data(), width);
                ASSERT_EQ(got, expected);
            }
        }
    }
    EXPECT_EQ(&software::pixelKernels(),
              &software::pixelKernelsOf(software::pixelKernelForms().back()));
}

// Indices into an 8-bit surface: every form gives what the table gives, whether the row's
// indices are all among those the table keeps (copied sixteen at a time), none are, or some
// sixteen-index group holds one that is not, at every row length around the group size.
TEST(PixelKernels, IndexedRowsGiveWhatTheTableGivesInEveryForm) {
    const PixelKernels& plain = software::pixelKernelsOf(PixelKernelForm::Plain);
    for (const std::uint32_t kept : {0u, 1u, 100u, 236u, 256u}) {
        SCOPED_TRACE(kept);
        std::uint8_t table[256];
        for (std::uint32_t i = 0; i < 256; ++i)
            table[i] = std::uint8_t(i < kept ? i : (i * 7 + 3) % 256);
        for (const PixelKernelForm form : software::pixelKernelForms()) {
            SCOPED_TRACE(nameOf(form));
            const PixelKernels& kernels = software::pixelKernelsOf(form);
            for (std::int32_t width = 0; width <= 70; ++width) {
                SCOPED_TRACE(width);
                std::uint32_t seed = 7u + std::uint32_t(width);
                std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
                for (std::size_t i = 0; i < row.size(); ++i) {
                    seed = seed * 1103515245u + 12345u;
                    // Mostly kept indices, one in nine anything at all.
                    const std::uint32_t any = seed >> 16 & 0xFF;
                    row[i] = std::uint8_t(kept > 0 && (seed >> 8) % 9 != 0 ? any % kept : any);
                }
                std::vector<std::uint8_t> expected(row.size() + 16, 0xA5), got(expected);
                plain.indexedToIndexed(expected.data(), row.data(), width, table, kept);
                kernels.indexedToIndexed(got.data(), row.data(), width, table, kept);
                ASSERT_EQ(got, expected);
            }
        }
    }
}

} // namespace
} // namespace showsaver
