// Pictures that claim more than any camera makes: both loaders refuse them from the header alone,
// before a pixel block or the library's own whole-image buffers are asked for.
#include "picture/picture.h"
#include "support/byte_builders.h"
#include "support/fixtures.h"
#include "support/memory_ceiling.h"
#include "support/picture_fixture.h"
#include "toolkit/jpeg_write.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace showsaver {
namespace {

using test::putBe32;

using Bytes = std::vector<std::uint8_t>;

// Far below what any refused picture would ask for, far above what a small one needs.
constexpr std::size_t Ceiling = 64u << 20;

// One PNG chunk with its checksum; `declared` stands in for the data's length when set.
void putChunk(Bytes& png, const char* type, const Bytes& data, std::uint32_t declared = 0) {
    putBe32(png, declared != 0 ? declared : static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    putBe32(png,
            static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A PNG header for width x height, then a few kilobytes of compressed zero rows: what a
// decompression bomb looks like before its data runs out.
Bytes pngBomb(std::uint32_t width, std::uint32_t height, std::uint8_t colorType) {
    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes header;
    putBe32(header, width);
    putBe32(header, height);
    header.insert(header.end(), {8, colorType, 0, 0, 0});
    putChunk(png, "IHDR", header);
    const Bytes zeros(1 << 20, 0);
    uLongf size = compressBound(static_cast<uLong>(zeros.size()));
    Bytes packed(size);
    compress(packed.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()));
    packed.resize(size);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});
    return png;
}

std::size_t findMarker(const Bytes& bytes, std::uint8_t marker) {
    for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == marker)
            return i;
    return std::string::npos;
}

// A small JPEG whose frame header claims width x height; the scan data is that of 16 x 16.
Bytes jpegClaiming(std::uint16_t width, std::uint16_t height, bool progressive) {
    JpegImage image;
    image.width = image.height = 16;
    image.progressive = progressive;
    image.data.assign(16 * 16 * 3, 90);
    Bytes bytes = encodeJpeg(image);
    const std::size_t sof = findMarker(bytes, progressive ? 0xC2 : 0xC0);
    if (sof == std::string::npos)
        return {};
    bytes[sof + 5] = static_cast<std::uint8_t>(height >> 8);
    bytes[sof + 6] = static_cast<std::uint8_t>(height);
    bytes[sof + 7] = static_cast<std::uint8_t>(width >> 8);
    bytes[sof + 8] = static_cast<std::uint8_t>(width);
    return bytes;
}

void load(Picture& picture, const Bytes& bytes, bool png,
          std::optional<FitTarget> fit = std::nullopt) {
    test::loadFromBytes(picture, png ? PictureKind::Png : PictureKind::Jpeg, bytes, 0, fit);
}

TEST(PictureSize, TheLimitTakesTheLargestCamerasAndNothingFarBeyond) {
    struct Case {
        std::uint64_t width, height;
        bool allowed;
    };
    const Case cases[] = {
        {14204, 10652, true},  // 150-megapixel medium-format back
        {11648, 8736, true},   // 100-megapixel medium format
        {12649, 12649, true},  // just under the pixel limit
        {12650, 12650, false}, // just over it
        {65535, 2441, true},   // the longest side, within the pixel limit
        {65536, 1, false},     // one pixel longer
        {1, 65536, false},
        {16000, 16000, false},
        {26000, 26000, false},
        {0, 100, false},
        {100, 0, false},
        {0xFFFFFFFF, 0xFFFFFFFF, false}, // the product must not wrap into the limit
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureSizeAllowed(c.width, c.height), c.allowed) << c.width << " x " << c.height;
}

TEST(PictureSize, HugeDeclaredPicturesFailBeforeTheirBlocksAreAskedFor) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool png;
        std::int32_t width, height; // as stored, kept for the record
    };
    const Case cases[] = {
        {"baseline JPEG 26000 x 26000", jpegClaiming(26000, 26000, false), false, 26000, 26000},
        {"progressive JPEG 26000 x 26000", jpegClaiming(26000, 26000, true), false, 26000, 26000},
        {"grey PNG 26000 x 26000", pngBomb(26000, 26000, 0), true, 26000, 26000},
        {"RGBA PNG 16000 x 16000", pngBomb(16000, 16000, 6), true, 16000, 16000},
    };
    // At full size, and told a screen's target as the picture cycle does (where the picture
    // would be halved as its rows arrive: little memory, but every row decoded).
    const std::optional<FitTarget> fits[] = {std::nullopt, FitTarget{1024, 768}};
    for (const Case& c : cases)
        for (const std::optional<FitTarget>& fit : fits) {
            SCOPED_TRACE(std::string(c.what) + (fit ? ", fitted" : ", full size"));
            ASSERT_FALSE(c.bytes.empty());
            Picture picture;
            {
                test::MemoryCeiling ceiling(Ceiling);
                load(picture, c.bytes, c.png, fit);
                EXPECT_EQ(ceiling.refused(), 0u) << "largest request " << ceiling.largestRefused();
            }
            EXPECT_EQ(picture.loaded, 1);
            EXPECT_EQ(picture.failed, 1);
            EXPECT_EQ(picture.pixels, nullptr);
            EXPECT_EQ(picture.sourceWidth, c.width);
            EXPECT_EQ(picture.sourceHeight, c.height);
        }
}

TEST(PictureSize, APngLongerThanAnySideFailsEvenWhenItsPixelsWouldFit) {
    // 70000 x 2 grey: a complete, valid file, only too wide.
    PngImage image;
    image.width = 70000;
    image.height = 2;
    image.colorType = 0;
    image.bitDepth = 8;
    image.data.assign(70000 * 2, 128);
    const Bytes bytes = encodePng(image);
    ASSERT_FALSE(bytes.empty());
    Picture picture;
    load(picture, bytes, true);
    EXPECT_EQ(picture.failed, 1);
    EXPECT_EQ(picture.pixels, nullptr);
}

TEST(PictureSize, AChunkClaimingGigabytesIsRefusedBeforeItsDataIsRead) {
    // A valid 4 x 4 picture with a text chunk that claims almost 2 GB and ends the file.
    const Bytes good = encodePng(test::rgbGradient(4, 4));
    ASSERT_GT(good.size(), 33u);
    Bytes bytes(good.begin(), good.begin() + 33); // signature and IHDR
    putChunk(bytes, "tEXt", Bytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'}, 0x7FFFFFF0);
    Picture picture;
    {
        test::MemoryCeiling ceiling(Ceiling);
        load(picture, bytes, true);
        EXPECT_EQ(ceiling.refused(), 0u) << "largest request " << ceiling.largestRefused();
    }
    EXPECT_EQ(picture.failed, 1);
    EXPECT_EQ(picture.pixels, nullptr);
}

// A program may decode less than the player takes (the fuzz targets do), never more; the player's
// own limit is the one the tests above check.
TEST(PictureSize, ALoweredPixelLimitRefusesLargerPicturesOfBothKinds) {
    EXPECT_EQ(decodedPixelLimit(), MaxPicturePixels);
    const auto jpeg = [](int width, int height) {
        JpegImage image;
        image.width = width;
        image.height = height;
        image.data.assign(std::size_t(width) * std::size_t(height) * 3, 90);
        return encodeJpeg(image);
    };
    struct Case {
        const char* what;
        Bytes bytes;
        bool png;
        bool decoded;
    };
    const Case cases[] = {
        {"PNG at the limit", encodePng(test::rgbGradient(64, 64)), true, true},
        {"PNG one row over", encodePng(test::rgbGradient(64, 65)), true, false},
        {"JPEG at the limit", jpeg(32, 128), false, true},
        {"JPEG one column over", jpeg(33, 128), false, false},
    };
    struct Restore {
        ~Restore() { limitDecodedPixels(MaxPicturePixels); }
    } restore;
    limitDecodedPixels(64 * 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture picture;
        load(picture, c.bytes, c.png);
        EXPECT_EQ(picture.failed, c.decoded ? 0 : 1);
        EXPECT_EQ(picture.pixels != nullptr, c.decoded);
    }
    limitDecodedPixels(~std::uint64_t(0));
    EXPECT_EQ(decodedPixelLimit(), MaxPicturePixels);
    Picture picture;
    load(picture, cases[1].bytes, true);
    EXPECT_EQ(picture.failed, 0);
}

} // namespace
} // namespace showsaver
