/*
 * Checks JPEG decoding by encoding small images, loading them from behind junk bytes and comparing
 * the blue, green, red rows that come out with the samples that went in. Lossy coding shifts
 * values a little, so flat colours and a gradient are compared within a tolerance, while one test
 * demands bit equality with libjpeg's own output. Several failure cases take a valid file and
 * damage it at a marker found by a byte search, then load it over a good picture so that leftovers
 * would show. The closing test crosses PNG and JPEG bytes with both picture kinds.
 */
#include "picture/jpeg_error.h"
#include "picture/picture.h"
#include "support/fixtures.h"
#include "support/picture_fixture.h"
#include "toolkit/jpeg_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace showsaver {
namespace {

using Layout = JpegImage::Layout;
using Bgr = std::array<int, 3>;

// Decodes `data` from behind `prefix` junk bytes of a temporary stream, as the player decodes
// from inside its own program file.
void loadFromStream(Picture& picture, const std::vector<std::uint8_t>& data,
                    std::size_t prefix = 29) {
    test::loadFromBytes(picture, PictureKind::Jpeg, data, prefix);
}

// A picture of one colour: lossy coding keeps a flat area to within a step or two.
JpegImage flat(Layout layout, std::vector<std::uint8_t> samples, int width = 16, int height = 16) {
    JpegImage image;
    image.width = width;
    image.height = height;
    image.layout = layout;
    image.quality = 100;
    // `samples` is appended once per pixel, so it must hold exactly one value per component of the
    // layout: 16 x 16 pixels of three samples give 768 bytes.
    for (int i = 0; i < width * height; ++i)
        image.data.insert(image.data.end(), samples.begin(), samples.end());
    return image;
}

// CMYK as print software stores it next to an Adobe marker: 255 - ink.
std::vector<std::uint8_t> inverted(std::vector<std::uint8_t> inks) {
    // The inks {0, 128, 255, 64} become {255, 127, 0, 191}. Applying it twice gives the inks back.
    for (std::uint8_t& v : inks)
        v = static_cast<std::uint8_t>(255 - v);
    return inks;
}

// The ASSERT stops at the first wrong pixel, so a bad decode gives one message instead of
// hundreds. It leaves only this helper; the calling test goes on.
void expectEveryPixelNear(const Picture& picture, Bgr expected, int tolerance) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int got = picture.row(y)[3 * x + c];
                ASSERT_NEAR(got, expected[c], tolerance)
                    << "pixel " << x << "," << y << " byte " << c;
            }
}

// `channels` is the component count of the file, 1, 3 or 4, not of the decoded rows, which hold
// three bytes a pixel in each case. `expected` is in blue, green, red order, while the samples in
// `image` start with red or cyan.
struct ColourCase {
    const char* what;
    JpegImage image;
    int channels;
    Bgr expected;
};
// GoogleTest finds this overload by the argument's type and prints the case's name in a failure,
// instead of a dump of the struct's bytes.
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.what;
}

class JpegColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(JpegColours, BecomeBgrPixels) {
    const ColourCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = encodeJpeg(c.image);
    ASSERT_FALSE(bytes.empty());
    Picture picture;
    loadFromStream(picture, bytes);
    // This has to be an ASSERT: the checks below read rows, which a failed picture need not have.
    ASSERT_EQ(picture.failed, 0);
    EXPECT_EQ(picture.loaded, 1);
    EXPECT_EQ(picture.channels, c.channels);
    EXPECT_EQ(picture.width, c.image.width);
    EXPECT_EQ(picture.height, c.image.height);
    expectEveryPixelNear(picture, c.expected, 2);
}

// Ink C 0, M 128, Y 255, K 64 leaves red 255·191/255, green 127·191/255 and no blue.
const std::vector<std::uint8_t> orangeInks = {0, 128, 255, 64};
// Blue comes first. Green is 127·191/255 = 95.1, kept as 95, and the tolerance of 2 absorbs the
// rounding as well as the coding loss.
const Bgr orange = {0, 95, 191};

INSTANTIATE_TEST_SUITE_P(
    Layouts, JpegColours,
    ::testing::Values(
        ColourCase{"grey", flat(Layout::Grey, {77}), 1, {77, 77, 77}},
        ColourCase{"red lands in the third byte", flat(Layout::YCbCr, {255, 0, 0}), 3, {0, 0, 255}},
        ColourCase{"ycbcr", flat(Layout::YCbCr, {40, 120, 200}), 3, {200, 120, 40}},
        ColourCase{"rgb stored", flat(Layout::Rgb, {10, 20, 230}), 3, {230, 20, 10}},
        ColourCase{"cmyk with adobe marker", flat(Layout::Cmyk, inverted(orangeInks)), 4, orange},
        ColourCase{"ycck with adobe marker", flat(Layout::Ycck, inverted(orangeInks)), 4, orange},
        ColourCase{
            "cmyk no ink is white", flat(Layout::Cmyk, inverted({0, 0, 0, 0})), 4, {255, 255, 255}},
        ColourCase{"cmyk full black", flat(Layout::Cmyk, inverted({0, 0, 0, 255})), 4, {0, 0, 0}},
        ColourCase{"cmyk without adobe marker holds plain inks",
                   [] {
                       // The inks go in as they are and the marker is left out, yet the colour
                       // must match the marked, inverted cases. A loader that ignored the marker
                       // would get one of the two wrong.
                       JpegImage i = flat(Layout::Cmyk, orangeInks);
                       i.adobeMarker = false;
                       return i;
                   }(),
                   4, orange},
        ColourCase{"progressive",
                   [] {
                       // Pure blue goes in as {0, 0, 255} and must land in the first byte, so
                       // swapped channels cannot pass here either.
                       JpegImage i = flat(Layout::YCbCr, {0, 0, 255});
                       i.progressive = true;
                       return i;
                   }(),
                   3,
                   {255, 0, 0}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so "rgb
        // stored" becomes rgb_stored. The names must also stay distinct after the replacement.
        std::string name = info.param.what;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

// A gradient checks that rows and columns land where they belong, not just the colour.
TEST(JpegDecode, RowsAndColumnsKeepTheirPlaces) {
    // The largest value is 6·30 + 4·6 = 204, so nothing wraps. Neighbouring columns differ by 30
    // and rows by 6, both more than the tolerance of 3, so a shift by one pixel in either
    // direction fails.
    JpegImage image;
    image.width = 7;
    image.height = 5;
    image.layout = Layout::Grey;
    image.quality = 100;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.data.push_back(static_cast<std::uint8_t>(x * 30 + y * 6));
    Picture picture;
    loadFromStream(picture, encodeJpeg(image));
    ASSERT_EQ(picture.failed, 0);
    EXPECT_EQ(picture.stride, 24); // 21 rounded up
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const std::uint8_t* p = picture.row(y) + 3 * x;
            EXPECT_NEAR(p[0], x * 30 + y * 6, 3) << x << "," << y;
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
        }
}

// The library's plain R, G, B decode of `bytes`, rows packed.
std::vector<std::uint8_t> libraryRgb(const std::vector<std::uint8_t>& bytes) {
    JpegErrorManager errors;
    // Zeroed so that the recovery branch may destroy it even if creating it fails: with a null
    // memory manager, jpeg_destroy_decompress frees nothing.
    jpeg_decompress_struct cinfo{};
    // The error manager goes in before jpeg_create_decompress, which can already report an error
    // through it.
    cinfo.err = attachJpegErrorManager(errors);
    // Declared before setjmp, so a jump back from the library does not skip its construction or
    // destruction.
    std::vector<std::uint8_t> rgb;
    // A libjpeg error jumps back here with a nonzero value. ADD_FAILURE stands in for an ASSERT,
    // which cannot be used in a function that returns a value; the empty result then fails the
    // caller's size check.
    if (setjmp(errors.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        ADD_FAILURE() << "libjpeg failed";
        return {};
    }
    jpeg_create_decompress(&cinfo);
    // The library reads straight from this memory and makes no copy, so `bytes` has to live until
    // the decompressor is destroyed.
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output size is known only after jpeg_start_decompress. Three bytes a pixel hold because
    // libjpeg's default output for YCbCr and RGB files is RGB; a grey or CMYK file would not fit
    // this formula.
    rgb.resize(std::size_t(cinfo.output_width) * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the row's address is worked out anew on
        // each turn. Rows follow one another without padding, unlike those of a Picture.
        JSAMPROW row = rgb.data() + std::size_t(cinfo.output_scanline) * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // libjpeg raises an error here if rows are still unread, so the loop above must run to the
    // end.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rgb;
}

// Every colour pixel is the library's own R, G, B decode with red and blue swapped, to the bit.
TEST(JpegDecode, ColourPixelsAreTheLibrarysRgbReordered) {
    // Neither 37 nor 23 is a multiple of 8, so blocks at the right and bottom edges are only
    // partly used. The sample formula wraps in the cast to a byte, which gives abrupt jumps that a
    // different rounding or upsampling would show up in.
    for (const Layout layout : {Layout::YCbCr, Layout::Rgb}) {
        for (const bool progressive : {false, true}) {
            JpegImage image;
            image.width = 37;
            image.height = 23;
            image.layout = layout;
            image.progressive = progressive;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    for (int c = 0; c < 3; ++c)
                        image.data.push_back(
                            static_cast<std::uint8_t>((x * 29 + y * 13) * (c + 1) ^ (x * y)));
            const std::vector<std::uint8_t> bytes = encodeJpeg(image);
            const std::vector<std::uint8_t> rgb = libraryRgb(bytes);
            Picture picture;
            loadFromStream(picture, bytes);
            ASSERT_EQ(picture.failed, 0);
            ASSERT_EQ(picture.channels, 3);
            // Guards the indexing below: libraryRgb returns an empty vector when it fails.
            ASSERT_EQ(rgb.size(), std::size_t(37 * 23 * 3));
            for (int y = 0; y < 23; ++y)
                for (int x = 0; x < 37; ++x) {
                    const std::uint8_t* p = picture.row(y) + 3 * x;
                    const std::uint8_t* q = rgb.data() + (std::size_t(y) * 37 + x) * 3;
                    ASSERT_TRUE(p[0] == q[2] && p[1] == q[1] && p[2] == q[0])
                        << "pixel " << x << "," << y << " progressive " << progressive;
                }
        }
    }
}

// Without a fit target the picture keeps the file's own size, and sourceWidth and sourceHeight
// agree with it. The rows come from a callback here instead of `data`. The stride is 1600·3 =
// 4800, already a multiple of four, and the header stays unset because a load does not build it.
TEST(JpegDecode, DecodesAtFullSize) {
    JpegImage image;
    image.width = 1600;
    image.height = 1200;
    image.rows = [](int y, std::uint8_t* row) {
        for (int x = 0; x < 1600; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x);
            row[3 * x + 1] = static_cast<std::uint8_t>(y);
            row[3 * x + 2] = 128;
        }
    };
    Picture picture;
    loadFromStream(picture, encodeJpeg(image));
    ASSERT_EQ(picture.failed, 0);
    EXPECT_EQ(picture.width, 1600);
    EXPECT_EQ(picture.height, 1200);
    EXPECT_EQ(picture.sourceWidth, 1600);
    EXPECT_EQ(picture.sourceHeight, 1200);
    EXPECT_EQ(picture.stride, 4800);
    EXPECT_TRUE(picture.pixels);
    EXPECT_FALSE(picture.dibHeader);
}

// Bytes 2 and 3 of a marker segment hold its length; SOF0 holds the height at 5 and the width
// at 7.
std::size_t findMarker(const std::vector<std::uint8_t>& bytes, std::uint8_t marker) {
    // Starts behind the two bytes of the start-of-image marker. The index returned is that of the
    // 0xFF, so the marker code sits at +1 and the segment's length at +2.
    for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == marker)
            return i;
    return std::string::npos;
}

std::vector<std::uint8_t> smallJpeg() {
    // The size is flat's default of 16 x 16; DecodesByKind relies on that width to tell this
    // picture from its PNG.
    return encodeJpeg(flat(Layout::YCbCr, {1, 2, 3}));
}

struct BadCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
};
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.what;
}

class JpegFailures : public ::testing::TestWithParam<BadCase> {};

TEST_P(JpegFailures, EndInAFailedPicture) {
    Picture picture;
    // A previous picture must not survive into the failed one.
    loadFromStream(picture, smallJpeg());
    ASSERT_EQ(picture.failed, 0);
    // Gives the good picture a header to leave behind. Without it the dibHeader check below would
    // pass even if a failing load cleared nothing.
    picture.buildHeader();
    loadFromStream(picture, GetParam().bytes);
    EXPECT_EQ(picture.loaded, 1);
    EXPECT_EQ(picture.failed, 1);
    EXPECT_FALSE(picture.dibHeader);
    EXPECT_FALSE(picture.indexedPixels);
}

INSTANTIATE_TEST_SUITE_P(
    BadStreams, JpegFailures,
    ::testing::Values(
        BadCase{"not_a_jpeg", encodePng(test::rgbGradient(4, 4))}, BadCase{"empty", {}},
        BadCase{"cut_inside_the_header",
                [] {
                    std::vector<std::uint8_t> b = smallJpeg();
                    // Cutting at the index of 0xDA's marker removes the scan header too, so the
                    // tables and the frame header are there but no image data follows.
                    b.resize(findMarker(b, 0xDA)); // everything before the scan
                    return b;
                }()},
        BadCase{"too_large_to_hold",
                [] {
                    std::vector<std::uint8_t> b = smallJpeg();
                    const std::size_t sof = findMarker(b, 0xC0);
                    // Three bytes a pixel at this size would come to about 12.9 billion bytes.
                    b[sof + 5] = b[sof + 6] = b[sof + 7] = b[sof + 8] = 0xFF; // 65535 x 65535
                    return b;
                }()},
        // A second frame header after the image: the library raises its error only once the
        // rows are read, so the row buffer and the pixel block exist by then.
        BadCase{"error_after_the_rows",
                [] {
                    std::vector<std::uint8_t> b = smallJpeg();
                    const std::size_t sof = findMarker(b, 0xC0);
                    // The length is big-endian and counts its own two bytes but not the marker's,
                    // hence the 2 + length below. With three components it is 17, so 19 bytes are
                    // copied.
                    const std::size_t length = std::size_t(b[sof + 2]) << 8 | b[sof + 3];
                    // A copy is needed because a vector must not be given a range of its own
                    // elements to insert.
                    const std::vector<std::uint8_t> frame(b.begin() + sof,
                                                          b.begin() + sof + 2 + length);
                    // The last two bytes are the end-of-image marker; the copied header goes in
                    // front of it so that the library still reads it.
                    b.insert(b.end() - 2, frame.begin(), frame.end());
                    return b;
                }()},
        BadCase{"two_samples_a_pixel",
                [] {
                    // The file itself is whole; what must be refused is its component count, which
                    // is none of the 1, 3 or 4 that the colour cases decode.
                    JpegImage i = flat(Layout::TwoChannels, {10, 20}, 8, 8);
                    return encodeJpeg(i);
                }()}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(JpegDecode, AFileCutInsideItsImageDataShowsWhatItHas) {
    // The library fills what is missing and only warns: the picture keeps its full size.
    std::vector<std::uint8_t> bytes = encodeJpeg(flat(Layout::YCbCr, {200, 10, 10}, 64, 64));
    // With three components the scan header takes 14 bytes, marker included, so 26 bytes of coded
    // data remain. Cutting before the end of that header would leave no scan to fill in.
    bytes.resize(findMarker(bytes, 0xDA) + 40);
    Picture picture;
    loadFromStream(picture, bytes);
    EXPECT_EQ(picture.failed, 0);
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 64);
}

// `loaded` says that a load was tried and `failed` how it ended, so even a null stream must set
// both.
TEST(JpegDecode, ANullStreamFails) {
    Picture picture;
    picture.loadJpeg(nullptr);
    EXPECT_EQ(picture.loaded, 1);
    EXPECT_EQ(picture.failed, 1);
}

} // namespace
} // namespace showsaver

namespace showsaver {
namespace {

// Picture::load picks the decoder by the entry's kind: each kind decodes its own bytes, and
// bytes of the other kind fail, so a swapped branch cannot pass.
TEST(PictureLoad, DecodesByKind) {
    struct Case {
        const char* what;
        PictureKind kind;
        std::vector<std::uint8_t> bytes;
        bool decodes;
    };
    const std::vector<std::uint8_t> png = encodePng(test::rgbGradient(5, 3));
    const std::vector<std::uint8_t> jpeg = smallJpeg();
    for (const Case& c : {Case{"png as png", PictureKind::Png, png, true},
                          Case{"jpeg as jpeg", PictureKind::Jpeg, jpeg, true},
                          Case{"jpeg as png", PictureKind::Png, jpeg, false},
                          Case{"png as jpeg", PictureKind::Jpeg, png, false}}) {
        SCOPED_TRACE(c.what);
        Picture picture;
        test::loadFromBytes(picture, c.kind, c.bytes);
        EXPECT_EQ(picture.loaded, 1);
        EXPECT_EQ(picture.failed, c.decodes ? 0 : 1);
        if (c.decodes) {
            // The widths differ, 5 for the PNG and 16 for the JPEG, so the check also shows that
            // the picture came from the bytes given.
            EXPECT_EQ(picture.width, c.kind == PictureKind::Png ? 5 : 16);
        }
    }
}

} // namespace
} // namespace showsaver
