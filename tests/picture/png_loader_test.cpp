/*
 * Checks PNG decoding by encoding small images, loading them from behind junk bytes and comparing
 * the rows with hand-written blue, green, red values or with a second decode. PNG is lossless, so
 * pixels are compared exactly. The colour cases cover grey, RGB, palette and alpha files, which
 * must all arrive as three bytes a pixel with alpha and transparency ignored. The remaining tests
 * cover row padding, broken data and what a Picture keeps or drops when it is loaded again,
 * cleared or given a bitmap header.
 */
#include "picture/picture.h"
#include "support/fixtures.h"
#include "support/picture_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>

namespace showsaver {
namespace {

using Bgr = std::array<std::uint8_t, 3>;

// Writes `prefix` junk bytes and then `data` to a temporary stream and decodes from the offset,
// as the player does inside its own program file.
void loadFromStream(Picture& picture, const std::vector<std::uint8_t>& data,
                    std::size_t prefix = 37) {
    test::loadFromBytes(picture, PictureKind::Png, data, prefix);
}

// A load of `data` behind `prefix` junk bytes that fails: the picture is marked loaded and
// failed, and holds no pixel block.
void expectFailedLoad(const std::vector<std::uint8_t>& data, std::size_t prefix) {
    Picture picture;
    loadFromStream(picture, data, prefix);
    EXPECT_EQ(picture.loaded, 1);
    EXPECT_EQ(picture.failed, 1);
    EXPECT_EQ(picture.pixels, nullptr);
}

// Three bytes a pixel hold for grey and palette files too, since the decoder expands them. row(y)
// takes care of the padding between rows.
Bgr pixelAt(const Picture& picture, int x, int y) {
    const std::uint8_t* p = picture.row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// colorType is PNG's own code: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB with alpha.
// `data` holds the samples as the file packs them: shallow ones from the top bit down, 16-bit ones
// with the high byte first.
PngImage image(int width, int height, int colorType, int bitDepth, std::vector<std::uint8_t> data) {
    PngImage i;
    i.width = width;
    i.height = height;
    i.colorType = colorType;
    i.bitDepth = bitDepth;
    i.data = std::move(data);
    return i;
}

// `make` is called inside the test, so the image is built when the case runs and not while the
// suite is being registered.
struct Case {
    const char* what;
    std::function<PngImage()> make;
    std::vector<Bgr> expected; // row by row
};

class PngDecode : public ::testing::TestWithParam<Case> {};

// The file's colour type must leave no trace: `channels` is 3 even for grey and palette images.
// `expected` needs width·height entries, as pixel x, y is looked up at y·width + x.
TEST_P(PngDecode, YieldsBgrPixels) {
    const Case& c = GetParam();
    const PngImage png = c.make();
    const std::vector<std::uint8_t> bytes = encodePng(png);
    ASSERT_FALSE(bytes.empty());
    Picture picture;
    loadFromStream(picture, bytes);
    ASSERT_EQ(picture.failed, 0);
    EXPECT_EQ(picture.loaded, 1);
    ASSERT_EQ(picture.width, png.width);
    ASSERT_EQ(picture.height, png.height);
    EXPECT_EQ(picture.sourceWidth, png.width);
    EXPECT_EQ(picture.sourceHeight, png.height);
    EXPECT_EQ(picture.channels, 3);
    EXPECT_EQ(picture.stride, Picture::strideFor(png.width));
    EXPECT_EQ(picture.dibHeader, nullptr);
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            EXPECT_EQ(pixelAt(picture, x, y), c.expected[std::size_t(y * png.width + x)])
                << "pixel " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    ColourTypes, PngDecode,
    ::testing::Values(
        Case{"rgb",
             [] {
                 return image(2, 1, 2, 8, {10, 20, 30, 40, 50, 60});
             },
             {{30, 20, 10}, {60, 50, 40}}},
        Case{"rgb16 keeps the high bytes",
             [] {
                 // The low bytes are cut off, not rounded in: 0x12FF must give 0x12, where scaling
                 // to 8 bits would round up to 0x13.
                 return image(1, 1, 2, 16, {0x12, 0xFF, 0x34, 0x00, 0x56, 0x80});
             },
             {{0x56, 0x34, 0x12}}},
        Case{"rgba drops alpha",
             [] {
                 // The first pixel has alpha 0 and still keeps its colour; blending against a
                 // background would change it.
                 return image(2, 1, 6, 8, {1, 2, 3, 0, 4, 5, 6, 255});
             },
             {{3, 2, 1}, {6, 5, 4}}},
        Case{"grey1 scales to 0 and 255",
             [] { return image(3, 1, 0, 1, {0b10100000}); },
             {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}}},
        Case{"grey4", [] { return image(2, 1, 0, 4, {0x1F}); }, {{17, 17, 17}, {255, 255, 255}}},
        Case{"grey16",
             [] {
                 return image(1, 1, 0, 16, {0xC8, 0x01});
             },
             {{200, 200, 200}}},
        Case{"grey with alpha ignores alpha",
             [] {
                 return image(2, 1, 4, 8, {90, 0, 90, 255});
             },
             {{90, 90, 90}, {90, 90, 90}}},
        Case{"grey with a transparent colour",
             [] {
                 // Grey images use only the first of the three values. Pixel 7 matches the
                 // transparent colour and must still come out as 7.
                 PngImage i = image(2, 1, 0, 8, {7, 8});
                 i.transparentColour = std::array<std::uint16_t, 3>{7, 0, 0};
                 return i;
             },
             {{7, 7, 7}, {8, 8, 8}}},
        Case{"palette with transparency shows the palette colours",
             [] {
                 // paletteAlpha is shorter than the palette on purpose: PNG treats entries without
                 // an alpha value as opaque. Alpha 0, 128 and the missing one must all leave the
                 // colours alone.
                 PngImage i = image(3, 1, 3, 8, {0, 1, 2});
                 i.palette = {{255, 0, 0}, {0, 255, 0}, {1, 2, 3}};
                 i.paletteAlpha = {0, 128};
                 return i;
             },
             {{0, 0, 255}, {0, 255, 0}, {3, 2, 1}}},
        Case{"palette 2-bit",
             [] {
                 // Two bits a pixel, the leftmost in the top bits: 00, 01, 10, 11 pick entries 0
                 // to 3. The last entry has three different values, so it shows the change of
                 // order to {7, 8, 9}.
                 PngImage i = image(4, 1, 3, 2, {0b00011011});
                 i.palette = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {9, 8, 7}};
                 return i;
             },
             {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {7, 8, 9}}}),
    [](const auto& info) {
        // GoogleTest refuses spaces in a parameter name, so each character that is not a letter or
        // digit becomes an underscore.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// 13 x 11 is no multiple of the 8 x 8 pattern in which the interlacing passes repeat, so the
// passes end unevenly at the edges. The comparison takes 39 bytes a row and leaves out the padding
// up to the stride of 40.
TEST(PngLoader, InterlacedEqualsNonInterlaced) {
    PngImage plain = test::rgbGradient(13, 11);
    PngImage interlaced = plain;
    interlaced.interlaced = true;
    Picture a, b;
    loadFromStream(a, encodePng(plain));
    loadFromStream(b, encodePng(interlaced));
    ASSERT_EQ(a.failed, 0);
    ASSERT_EQ(b.failed, 0);
    for (int y = 0; y < 11; ++y)
        ASSERT_EQ(0, std::memcmp(a.row(y), b.row(y), 3 * 13)) << "row " << y;
}

// The writer's fast effort (shots and sheets) changes how the file is compressed, never what it
// holds, for every colour type it writes.
TEST(PngLoader, FastWrittenFilesHoldTheSamePixels) {
    // The width of 53 gives rows of 159 bytes and a stride of 160; as above, the padding byte is
    // not compared.
    PngImage colour = test::rgbGradient(53, 17);
    PngImage grey = image(53, 17, 0, 8, {});
    for (int i = 0; i < 53 * 17; ++i)
        grey.data.push_back(static_cast<std::uint8_t>(i * 7));
    for (const PngImage& small : {colour, grey}) {
        PngImage fast = small;
        fast.effort = PngImage::Effort::Fast;
        const std::vector<std::uint8_t> smallBytes = encodePng(small), fastBytes = encodePng(fast);
        // If both efforts wrote the same bytes, the comparison of pixels below would prove
        // nothing.
        ASSERT_NE(smallBytes, fastBytes);
        Picture a, b;
        loadFromStream(a, smallBytes);
        loadFromStream(b, fastBytes);
        ASSERT_EQ(a.failed, 0);
        ASSERT_EQ(b.failed, 0);
        for (int y = 0; y < 17; ++y)
            ASSERT_EQ(0, std::memcmp(a.row(y), b.row(y), 3 * 53)) << "row " << y;
    }
}

TEST(PngLoader, StrideRoundsRowsUpToFourBytes) {
    // A row of 5 pixels takes 15 bytes and is padded to 16; 4 pixels take exactly 12 and get no
    // padding. The last pixel of the second row is checked because its address depends on the
    // stride: for width 5 it is {196, 101, 65}.
    for (auto [width, stride] : {std::pair{5, 16}, {4, 12}, {1, 4}, {3, 12}}) {
        Picture picture;
        loadFromStream(picture, encodePng(test::rgbGradient(width, 2)));
        EXPECT_EQ(picture.stride, stride) << width;
        EXPECT_EQ(pixelAt(picture, width - 1, 1),
                  (Bgr{static_cast<std::uint8_t>(200 - (width - 1)), 101,
                       static_cast<std::uint8_t>((width - 1) * 16 + 1)}));
    }
}

TEST(PngLoader, DataThatIsNotAPngFailsWithoutBuffers) {
    // The first sample starts like a JPEG and is long enough for PNG's 8-byte signature; the
    // second holds the first three bytes of that signature and then ends.
    for (const std::vector<std::uint8_t>& data :
         {std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0},
          std::vector<std::uint8_t>{137, 80, 78}})
        expectFailedLoad(data, 0);
}

TEST(PngLoader, TruncatedOrCorruptDataFails) {
    const std::vector<std::uint8_t> whole = encodePng(test::rgbGradient(64, 64));
    // The cut falls at the same byte that is changed in the corrupt copy, within the image data.
    // The error thus comes after decoding has begun, and expectFailedLoad checks that no pixel
    // block is left behind.
    std::vector<std::uint8_t> cut(whole.begin(),
                                  whole.begin() + static_cast<long>(whole.size() / 2));
    std::vector<std::uint8_t> corrupt = whole;
    corrupt[corrupt.size() / 2] ^= 0x55; // breaks the image data's checksum
    for (const auto& data : {cut, corrupt})
        expectFailedLoad(data, 5);
}

TEST(PngLoader, ANewLoadForgetsTheOldPicture) {
    Picture picture;
    loadFromStream(picture, encodePng(test::rgbGradient(4, 4)));
    picture.buildHeader();
    // Set by hand because nothing in this test dithers. Without these values the checks for null
    // and 0 below would hold even if a load reset nothing.
    picture.indexedPixels = std::make_unique<std::uint8_t[]>(16);
    picture.dithered = 1;
    loadFromStream(picture, encodePng(test::rgbGradient(2, 3)));
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(picture.height, 3);
    EXPECT_EQ(picture.dibHeader, nullptr);
    EXPECT_EQ(picture.indexedPixels, nullptr);
    EXPECT_EQ(picture.dithered, 0);
}

TEST(Picture, BuildHeaderDescribesATopDownBitmapAndReusesItsBlock) {
    Picture picture;
    loadFromStream(picture, encodePng(test::rgbGradient(7, 5)));
    picture.buildHeader();
    ASSERT_NE(picture.dibHeader, nullptr);
    const BitmapInfo* first = picture.dibHeader.get();
    const BitmapInfoHeader& h = first->bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 7);
    // A negative height is how a Windows bitmap says that its first row is the top one; with +5
    // the picture would be drawn upside down.
    EXPECT_EQ(h.biHeight, -5);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biXPelsPerMeter, 1000);
    EXPECT_EQ(h.biYPelsPerMeter, 1000);
    EXPECT_EQ(h.biClrUsed, 0u);
    // Changing the width by hand separates the two checks: the address must stay the same, yet the
    // header must be filled in anew with 3.
    picture.width = 3;
    picture.buildHeader();
    EXPECT_EQ(picture.dibHeader.get(), first);
    EXPECT_EQ(picture.dibHeader->bmiHeader.biWidth, 3);
}

TEST(Picture, ClearKeepsSizesAndDropsBuffers) {
    Picture picture;
    // Clearing a picture that has no buffers must be harmless.
    picture.clear(); // on an empty picture
    EXPECT_EQ(picture.loaded, 0);
    loadFromStream(picture, encodePng(test::rgbGradient(6, 2)));
    picture.buildHeader();
    picture.clear();
    EXPECT_EQ(picture.pixels, nullptr);
    EXPECT_EQ(picture.dibHeader, nullptr);
    EXPECT_EQ(picture.loaded, 0);
    EXPECT_EQ(picture.failed, 0);
    // Sizes outlive the buffers, so width and stride no longer prove that pixels exist; `loaded`
    // going back to 0 tells that. The stride is 6·3 = 18 rounded up to 20.
    EXPECT_EQ(picture.width, 6);
    EXPECT_EQ(picture.stride, 20);
}

} // namespace
} // namespace showsaver
