// Decoding for a known target: a loader may do Fit's halvings while the rows arrive. The fitted
// picture must be exactly that of a full-size decode followed by Fit, for every layout a loader
// meets and for sizes whose halvings drop odd rows and columns.
#include "picture/picture.h"
#include "support/picture_fixture.h"
#include "support/png_fixture.h"
#include "toolkit/jpeg_write.h"
#include "toolkit/png_write.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace showsaver {
namespace {

using Layout = JpegImage::Layout;

std::uint8_t noise(int x, int y, int c) {
    std::uint32_t h =
        std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(c) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<std::uint8_t>(h >> 24);
}

// Smooth enough that lossy coding keeps detail in every row and column, noisy enough that no
// two neighbours agree.
std::uint8_t sample(int x, int y, int c) {
    return static_cast<std::uint8_t>(x * 7 + y * 5 + c * 60 + (noise(x, y, c) >> 3));
}

enum class Kind { Jpeg, Png };

struct Source {
    const char* what;
    Kind kind;
    std::function<std::vector<std::uint8_t>(int width, int height)> encode;
};

std::vector<std::uint8_t> jpeg(Layout layout, int width, int height, bool adobe = true,
                               bool progressive = false) {
    JpegImage image;
    image.width = width;
    image.height = height;
    image.layout = layout;
    image.quality = 90;
    image.adobeMarker = adobe;
    image.progressive = progressive;
    const int n = image.samplesPerPixel();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < n; ++c)
                image.data.push_back(sample(x, y, c));
    return encodeJpeg(image);
}

std::vector<std::uint8_t> png(int colorType, int bitDepth, int width, int height,
                              bool interlaced = false, bool transparency = false) {
    // 16-bit samples carry noise in their low byte; shallower ones are the top bits of a byte.
    PngImage image = test::packedPng(colorType, bitDepth, width, height, interlaced,
                                     [bitDepth](int x, int y, int c) -> std::uint32_t {
                                         if (bitDepth == 16)
                                             return std::uint32_t(sample(x, y, c)) << 8 |
                                                    noise(x, y, c + 4);
                                         return sample(x, y, c) >> (8 - bitDepth);
                                     });
    if (colorType == 3)
        for (int i = 0; i < (1 << bitDepth); ++i)
            image.palette.push_back({noise(i, 0, 0), noise(i, 1, 1), noise(i, 2, 2)});
    if (transparency)
        image.transparentColour = std::array<std::uint16_t, 3>{3, 4, 5};
    return encodePng(image);
}

const Source sources[] = {
    {"jpeg grey", Kind::Jpeg, [](int w, int h) { return jpeg(Layout::Grey, w, h); }},
    {"jpeg ycbcr", Kind::Jpeg, [](int w, int h) { return jpeg(Layout::YCbCr, w, h); }},
    {"jpeg rgb", Kind::Jpeg, [](int w, int h) { return jpeg(Layout::Rgb, w, h); }},
    {"jpeg cmyk", Kind::Jpeg, [](int w, int h) { return jpeg(Layout::Cmyk, w, h); }},
    {"jpeg cmyk plain inks", Kind::Jpeg,
     [](int w, int h) { return jpeg(Layout::Cmyk, w, h, false); }},
    {"jpeg ycck", Kind::Jpeg, [](int w, int h) { return jpeg(Layout::Ycck, w, h); }},
    {"jpeg progressive", Kind::Jpeg,
     [](int w, int h) { return jpeg(Layout::YCbCr, w, h, true, true); }},
    {"png rgb", Kind::Png, [](int w, int h) { return png(2, 8, w, h); }},
    {"png rgb 16-bit", Kind::Png, [](int w, int h) { return png(2, 16, w, h); }},
    {"png rgba", Kind::Png, [](int w, int h) { return png(6, 8, w, h); }},
    {"png grey", Kind::Png, [](int w, int h) { return png(0, 8, w, h); }},
    {"png grey 2-bit", Kind::Png, [](int w, int h) { return png(0, 2, w, h); }},
    {"png grey alpha", Kind::Png, [](int w, int h) { return png(4, 8, w, h); }},
    {"png palette", Kind::Png, [](int w, int h) { return png(3, 4, w, h); }},
    {"png rgb with transparent colour", Kind::Png,
     [](int w, int h) { return png(2, 8, w, h, false, true); }},
    {"png interlaced rgb", Kind::Png, [](int w, int h) { return png(2, 8, w, h, true); }},
    {"png interlaced grey alpha", Kind::Png, [](int w, int h) { return png(4, 8, w, h, true); }},
};

void load(Picture& picture, Kind kind, const std::vector<std::uint8_t>& bytes,
          std::optional<FitTarget> fit) {
    test::loadFromBytes(picture, kind == Kind::Png ? PictureKind::Png : PictureKind::Jpeg, bytes,
                        11, fit);
}

// Fits both pictures into the target and expects the same pixels.
void expectSameFit(Picture& full, Picture& early, int targetWidth, int targetHeight) {
    full.resample(targetWidth, targetHeight);
    early.resample(targetWidth, targetHeight);
    ASSERT_EQ(early.failed, full.failed);
    ASSERT_EQ(early.width, full.width);
    ASSERT_EQ(early.height, full.height);
    ASSERT_EQ(early.stride, full.stride);
    for (int y = 0; y < full.height; ++y)
        ASSERT_EQ(std::vector<std::uint8_t>(early.row(y), early.row(y) + 3 * early.width),
                  std::vector<std::uint8_t>(full.row(y), full.row(y) + 3 * full.width))
            << "row " << y;
}

struct SizeCase {
    int width, height, targetWidth, targetHeight;
    int halvings; // that Fit does, and so the decode may do
};

const SizeCase sizes[] = {
    {37, 23, 8, 5, 2},   // odd at each level: 18 x 11, then 9 x 5
    {41, 9, 3, 3, 1},    // stops when the height reaches 4
    {13, 50, 6, 5, 2},   // tall: 6 x 25, then 3 x 12
    {99, 77, 5, 5, 4},   // down to 6 x 4
    {6, 6, 1, 1, 1},     // the smallest that halves
    {10, 10, 5, 5, 0},   // not more than twice the target
    {31, 17, 0, 0, 2},   // nothing left to fit into
    {15, 21, 40, 30, 0}, // enlarged
};

TEST(FitDecode, HalvingWhileDecodingGivesTheFullSizeDecodeThenFit) {
    for (const Source& source : sources) {
        for (const SizeCase& s : sizes) {
            SCOPED_TRACE(std::string(source.what) + " " + std::to_string(s.width) + "x" +
                         std::to_string(s.height) + " into " + std::to_string(s.targetWidth) + "x" +
                         std::to_string(s.targetHeight));
            const std::vector<std::uint8_t> bytes = source.encode(s.width, s.height);
            ASSERT_FALSE(bytes.empty());

            Picture full;
            load(full, source.kind, bytes, std::nullopt);
            ASSERT_EQ(full.failed, 0);
            ASSERT_EQ(full.width, s.width);
            ASSERT_EQ(full.height, s.height);

            Picture early;
            const FitTarget target{s.targetWidth, s.targetHeight};
            load(early, source.kind, bytes, target);
            ASSERT_EQ(early.failed, 0);
            EXPECT_EQ(early.sourceWidth, s.width);
            EXPECT_EQ(early.sourceHeight, s.height);
            EXPECT_EQ(early.channels, full.channels);
            // Interlaced PNGs arrive in passes over the whole image and are decoded whole. Other
            // pictures that Fit halves arrive fitted, unless the fit leaves no pixels; then they
            // arrive halved.
            const bool interlaced =
                std::string(source.what).find("interlaced") != std::string::npos;
            const bool arrivedFitted = early.fittedTo.has_value();
            if (!arrivedFitted) {
                int width = s.width, height = s.height;
                for (int i = 0; i < (interlaced ? 0 : s.halvings); ++i) {
                    width /= 2;
                    height /= 2;
                }
                EXPECT_EQ(early.width, width);
                EXPECT_EQ(early.height, height);
            }

            expectSameFit(full, early, s.targetWidth, s.targetHeight);
            EXPECT_EQ(arrivedFitted,
                      !interlaced && s.halvings > 0 && full.width > 0 && full.height > 0);
        }
    }
}

// A picture that arrived fitted is fitted anew into any other target, as a decoded one would be.
TEST(FitDecode, AFittedPictureFitsIntoAnotherTargetAsBefore) {
    const std::vector<std::uint8_t> bytes = jpeg(Layout::YCbCr, 37, 23);
    Picture full, early;
    load(full, Kind::Jpeg, bytes, std::nullopt);
    load(early, Kind::Jpeg, bytes, FitTarget{8, 5});
    ASSERT_TRUE(early.fittedTo.has_value());
    full.resample(8, 5);
    expectSameFit(full, early, 6, 6);
}

// A file that breaks off fails, or (where the library fills in what is missing) fits to the same
// pixels, when its rows are halved on the way in.
TEST(FitDecode, ATruncatedFileEndsAsAtFullSize) {
    for (const Source& source : sources) {
        SCOPED_TRACE(source.what);
        std::vector<std::uint8_t> bytes = source.encode(40, 30);
        bytes.resize(bytes.size() / 2);
        Picture full, early;
        load(full, source.kind, bytes, std::nullopt);
        load(early, source.kind, bytes, FitTarget{5, 5});
        ASSERT_EQ(early.failed, full.failed);
        EXPECT_EQ(early.loaded, 1);
        if (full.failed == 0)
            expectSameFit(full, early, 5, 5);
    }
}

} // namespace
} // namespace showsaver

namespace showsaver {
namespace {

// The picture cycle's large blocks come back from picture to picture: a returned block serves the
// next request it can hold, the smallest such first, and never one larger than itself.
TEST(SpareBlocks, AReturnedBlockServesTheNextRequestItCanHold) {
    releaseSparePixelBlocks();
    constexpr std::uint64_t MB = 1024 * 1024;
    PixelBlock big = takePixelBlock(4 * MB), small = takePixelBlock(1 * MB);
    ASSERT_TRUE(big && small);
    std::uint8_t* const bigAddress = big.get();
    std::uint8_t* const smallAddress = small.get();
    big.reset();
    small.reset();

    PixelBlock a = takePixelBlock(MB / 2); // both fit: the smaller is taken
    EXPECT_EQ(a.get(), smallAddress);
    PixelBlock b = takePixelBlock(5 * MB); // neither fits: a new block
    EXPECT_NE(b.get(), bigAddress);
    b[5 * MB - 1] = 1; // all of it is there (the sanitizer build checks)
    PixelBlock c = takePixelBlock(3 * MB);
    EXPECT_EQ(c.get(), bigAddress);
    c[3 * MB - 1] = 1;

    // A block larger than a picture can describe is refused, as allocatePixelBlock refuses it.
    EXPECT_FALSE(takePixelBlock(std::uint64_t(1) << 31));
    releaseSparePixelBlocks();
}

} // namespace
} // namespace showsaver
