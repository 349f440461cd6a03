// showpack with the pictures and sounds of a photo collection: every fixture is made here with
// libvips and libsndfile, and the stored entries are read back as the player reads them.
#include "archive/show_archive.h"
#include "picture/picture.h"
#include "showpack/picture_import.h"
#include "showpack/showpack.h"
#include "support/fixtures.h"
#include "support/showpack_fixtures.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <sndfile.h>
#include <turbojpeg.h>
#include <vips/vips8>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace showsaver {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

using test::showpack;
using test::ToolRun;

// Red comes first here, while a decoded row holds blue first; pixelAt turns the order round, so
// code that compares colours never handles the row's own byte order.
struct Rgb {
    int r, g, b;
};

// An image from a function of the pixel position.
template <typename F> VImage makeImage(int width, int height, int bands, F pixel) {
    // Rows lie top to bottom without padding, and the callback gets a pointer to the first of its
    // pixel's `bands` bytes. In an image 8 wide with 3 bands, pixel (2, 1) starts at (1 * 8 + 2) *
    // 3 = 30. The callback has to set each of its bytes, or they stay zero.
    std::vector<std::uint8_t> data(std::size_t(width) * height * bands);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixel(x, y, &data[(std::size_t(y) * width + x) * bands]);
    // libvips has to take its own copy: `data` is freed when this function returns, while the
    // image is read later, when it is saved.
    return VImage(vips_image_new_from_memory_copy(data.data(), data.size(), width, height, bands,
                                                  VIPS_FORMAT_UCHAR));
}

// Four quadrants of four colours, so that every turn and mirror is told apart.
constexpr Rgb quadrantColours[4] = {{230, 20, 20}, {20, 220, 20}, {20, 20, 230}, {240, 240, 240}};
Rgb quadrantAt(int x, int y, int width, int height) {
    // The lower half adds 2 and the right half adds 1 to the index. In a 32 x 16 picture, (20, 10)
    // is right of 16 and below 8, so it gets colour 3, the near-white one. An odd size gives its
    // extra row or column to the lower or right half.
    return quadrantColours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
}
VImage quadrants(int width, int height) {
    return makeImage(width, height, 3, [&](int x, int y, std::uint8_t* p) {
        const Rgb c = quadrantAt(x, y, width, height);
        p[0] = std::uint8_t(c.r), p[1] = std::uint8_t(c.g), p[2] = std::uint8_t(c.b);
    });
}

// Noise-like content: re-encoding it loses detail a lossless transform keeps.
VImage texture(int width, int height) {
    return makeImage(width, height, 3, [](int x, int y, std::uint8_t* p) {
        // Unsigned multiplication wraps by definition, so the same texture comes out on each run
        // and platform. Neighbouring pixels differ widely in red and green, while blue is a ramp
        // that wraps as well: x = 51, y = 1 gives 256, stored as 0.
        const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u;
        p[0] = std::uint8_t(h >> 3), p[1] = std::uint8_t(h >> 11), p[2] = std::uint8_t(x * 5 + y);
    });
}

void saveJpeg(VImage image, const std::string& path, int orientation, int quality = 95) {
    // A VImage passed by value still shares the underlying image, so the tag is set on a copy;
    // otherwise it would show up on the caller's image too.
    image = image.copy();
    // Orientation 0 means that no tag is set at all, which differs from tag 1, "already upright".
    if (orientation != 0)
        image.set("orientation", orientation);
    // Keeping the metadata is what carries the orientation tag into the file. The default quality
    // of 95 also matters: libvips stores full-resolution colour from 90 up, so blocks are 8 x 8
    // pixels, and below that it halves the colour and blocks grow to 16 x 16.
    image.jpegsave(path.c_str(), VImage::option()->set("Q", quality)->set("strip", false));
}

// Picture i of a show, decoded as the player decodes it.
void loadStored(const std::string& show, int index, Picture& picture) {
    ShowArchive archive;
    archive.open(show);
    archive.readTables();
    // An ASSERT returns from this helper only, not from the test that called it. The caller goes
    // on with whatever `picture` holds, the failure being recorded already. The check comes before
    // the seek so that a missing entry is reported as such.
    ASSERT_GT(archive.pictureCount(), index);
    // The seek has to come before the load: it tells which decoder to use, and the load then reads
    // from the archive's stream.
    const PictureKind kind = archive.seekPicture(index);
    picture.load(kind, archive.stream());
    ASSERT_EQ(picture.failed, 0) << show << " picture " << index;
}

void loadFile(const std::string& path, PictureKind kind, Picture& picture) {
    test::loadPictureFile(picture, path, kind);
}

// Three bytes per pixel, blue first: for x = 2 the bytes are 6, 7 and 8, and red is the one at 8.
// Neither x nor y is checked, so callers keep to the picture's width and height.
Rgb pixelAt(const Picture& p, int x, int y) {
    const std::uint8_t* px = p.row(y) + 3 * x;
    return {px[2], px[1], px[0]};
}

// The tolerance applies to each channel by itself and includes its limit. EXPECT lets all three
// channels be reported for one wrong pixel, which helps to tell a swapped quadrant from a small
// drift.
void expectNear(Rgb actual, Rgb expected, int tolerance, const std::string& where) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
}

std::string pictureKindAt(const std::string& show, int index) {
    ShowArchive archive;
    archive.open(show);
    archive.readTables();
    // Whatever is not a PNG is reported as "jpeg", so that answer rests on the entry's kind alone
    // and not on a look at its bytes.
    return archive.seekPicture(index) == PictureKind::Png ? "png" : "jpeg";
}

class ShowpackImport : public ::testing::Test {
  protected:
    // Runs before the body of each test, since the bodies make their pictures with libvips
    // themselves. It is therefore called many times in one process.
    void SetUp() override { pack::startImaging("showpack_tests"); }

    test::TempDir dir;
    // Built from `dir`, so it has to be declared after it: members are initialised in the order of
    // their declaration. Tests that loop over cases write the same show again each time and read
    // it back before the next case.
    std::string show = dir.file("show.scr");
};

// Where the stored (upright) pixel (x, y) comes from in the file's pixels, for each
// orientation tag value: its mirrors and turns as cameras write them.
struct OrientationCase {
    int orientation;
    // True for the tags that swap width and height, 5 to 8: the stored picture is then h wide and
    // w high.
    bool sideways;
    // x and y count in the upright picture, but w and h are the size of the file's own pixels,
    // before any turn. Mixing the two up goes unnoticed with square pictures only.
    int (*sourceX)(int x, int y, int w, int h);
    int (*sourceY)(int x, int y, int w, int h);
};
// Tag 6 on a 32 x 16 file, for example: the upright picture is 16 x 32, and its corner (0, 0)
// comes from x = 0, y = 16 - 1 - 0 = 15, the bottom left of the file. So its top left quadrant
// shows the blue of the file's bottom left.
const OrientationCase orientations[] = {
    {1, false, [](int x, int, int, int) { return x; }, [](int, int y, int, int) { return y; }},
    {2, false, [](int x, int, int w, int) { return w - 1 - x; },
     [](int, int y, int, int) { return y; }},
    {3, false, [](int x, int, int w, int) { return w - 1 - x; },
     [](int, int y, int, int h) { return h - 1 - y; }},
    {4, false, [](int x, int, int, int) { return x; },
     [](int, int y, int, int h) { return h - 1 - y; }},
    {5, true, [](int, int y, int, int) { return y; }, [](int x, int, int, int) { return x; }},
    {6, true, [](int, int y, int, int) { return y; },
     [](int x, int, int, int h) { return h - 1 - x; }},
    {7, true, [](int, int y, int w, int) { return w - 1 - y; },
     [](int x, int, int, int h) { return h - 1 - x; }},
    {8, true, [](int, int y, int w, int) { return w - 1 - y; },
     [](int x, int, int, int) { return x; }},
};

// Each tag is tried at both sizes, and two things are checked apart from each other: the verbose
// line tells which way was taken, and the colours of the stored picture tell whether the result is
// upright.
TEST_F(ShowpackImport, EveryOrientationIsStoredUpright) {
    // 32 x 16 moves whole 8 x 8 blocks and is turned losslessly; 36 x 20 has partial blocks at
    // its right and bottom edges, which only a transpose (5) leaves where they are, so the other
    // turns encode it again.
    for (const auto& [w, h, wholeBlocks] : {std::tuple{32, 16, true}, std::tuple{36, 20, false}}) {
        // Each round overwrites the photo and the show of the one before, so a failure leaves
        // later rounds unaffected; the trace names the round it belongs to.
        for (const OrientationCase& c : orientations) {
            SCOPED_TRACE("orientation " + std::to_string(c.orientation) + ", " + std::to_string(w) +
                         "x" + std::to_string(h));
            const std::string photo = dir.file("photo.jpg");
            saveJpeg(quadrants(w, h), photo, c.orientation);
            const ToolRun run = showpack({"create", "-o", show, "--verbose", photo});
            ASSERT_EQ(run.status, 0) << run.err;
            // Both directions are checked: a lossless turn must be reported where it is possible
            // and must not be claimed where the picture was encoded again. 36 x 20 leaves 4 pixels
            // over both ways, so only tag 5 passes there. Tag 1 needs no turn and is never
            // reported as one.
            EXPECT_EQ(run.err.find("rotated losslessly") != std::string::npos,
                      c.orientation != 1 && (wholeBlocks || c.orientation == 5))
                << run.err;
            if (c.orientation == 1) {
                EXPECT_NE(run.err.find("stored as it is"), std::string::npos) << run.err;
            }

            Picture stored;
            loadStored(show, 0, stored);
            // The sampled points lie well inside the quadrants. At 36 x 20 the borders fall at 18
            // and 10, in the middle of 8 x 8 blocks, so JPEG spreads a little of one colour into
            // the next; the tolerance of 24 allows for that, while the quadrant colours lie far
            // further apart.
            ASSERT_EQ(stored.width, c.sideways ? h : w);
            ASSERT_EQ(stored.height, c.sideways ? w : h);
            // The middle of each quadrant of the stored picture.
            for (int qy : {stored.height / 4, 3 * stored.height / 4})
                for (int qx : {stored.width / 4, 3 * stored.width / 4})
                    expectNear(pixelAt(stored, qx, qy),
                               quadrantAt(c.sourceX(qx, qy, w, h), c.sourceY(qx, qy, w, h), w, h),
                               24, "at " + std::to_string(qx) + "," + std::to_string(qy));
        }
    }
}

TEST_F(ShowpackImport, LosslessRotationEqualsRotatingTheDecodedPixels) {
    // 4:2:0 sampling (quality below 90): blocks of 16 x 16 pixels.
    const int w = 48, h = 32;
    const std::string photo = dir.file("photo.jpg");
    // Tag 6 with quality 80. The size of 48 x 32 is 3 by 2 whole blocks of 16 x 16, so no partial
    // block stands in the way of a lossless turn.
    saveJpeg(texture(w, h), photo, 6, 80);
    const ToolRun run = showpack({"create", "-o", show, "--verbose", photo});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.err.find("rotated losslessly"), std::string::npos) << run.err;

    Picture stored, original;
    loadStored(show, 0, stored);
    loadFile(photo, PictureKind::Jpeg, original);
    ASSERT_EQ(stored.width, h);
    ASSERT_EQ(stored.height, w);
    int largest = 0;
    for (int y = 0; y < stored.height; ++y)
        for (int x = 0; x < stored.width; ++x) {
            const Rgb a = pixelAt(stored, x, y);
            // This is the mapping of tag 6 from the table above, with the original taken in its
            // file order: stored (0, 0) is compared with the original's (0, 31).
            const Rgb b = pixelAt(original, y, h - 1 - x);
            // The largest difference over the whole picture is gathered first and checked once, so
            // a bad turn gives one failure with its size instead of one for each pixel.
            largest =
                std::max({largest, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    // The same coefficients decode to the same pixels up to the rounding of the inverse
    // transform, which runs rows and columns in the other order; encoding again would lose far
    // more of this texture.
    EXPECT_LE(largest, 2);

    // Exactly: turned back by the inverse lossless transform, the stored picture decodes to the
    // very pixels of the original, which only holds if every coefficient came through unchanged.
    const std::string out = dir.file("out");
    ASSERT_EQ(showpack({"extract", show, out}).status, 0);
    const std::vector<std::uint8_t> storedBytes = test::readFile(out + "/picture-000.jpg");
    tjhandle handle = tjInitTransform();
    ASSERT_NE(handle, nullptr);
    tjtransform back{};
    // Tag 6 asks for a quarter turn clockwise, so three more quarter turns bring the picture back
    // to how it lay in the file.
    back.op = TJXOP_ROT270;
    // Makes the call fail if any block at an edge is partial, where TurboJPEG would otherwise
    // leave that edge unturned. The stored 32 x 48 has whole blocks only, so a failure here means
    // that the stored picture is not what it should be.
    back.options = TJXOPT_PERFECT;
    // With a null pointer and size 0 TurboJPEG allocates the result itself, which is why it is
    // released with tjFree, and only after the bytes were written to a file.
    unsigned char* turned = nullptr;
    unsigned long turnedSize = 0;
    ASSERT_EQ(tjTransform(handle, storedBytes.data(), storedBytes.size(), 1, &turned, &turnedSize,
                          &back, 0),
              0)
        << tjGetErrorStr2(handle);
    const std::string turnedPath = dir.file("turned-back.jpg");
    test::writeFile(turnedPath, {turned, turned + turnedSize});
    tjFree(turned);
    tjDestroy(handle);
    Picture turnedBack;
    loadFile(turnedPath, PictureKind::Jpeg, turnedBack);
    // The sizes are asserted before the rows are compared, as memcmp reads 3 * 48 = 144 bytes from
    // each row of both pictures. Comparing row by row leaves out whatever padding may follow a
    // row's pixels.
    ASSERT_EQ(turnedBack.width, w);
    ASSERT_EQ(turnedBack.height, h);
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(0, std::memcmp(turnedBack.row(y), original.row(y), std::size_t(3 * w)))
            << "row " << y;
}

// A matrix/curve ICC profile (version 2) with the given D50 colorants and one gamma.
std::vector<std::uint8_t> iccProfile(const char* description, const double (&colorants)[3][3],
                                     double gamma) {
    // Starts as the zeroed 128-byte header. The tag table and the tag data are added behind it,
    // and the fields that depend on them are filled in last.
    std::vector<std::uint8_t> p(128, 0);
    // Writes big-endian, as ICC profiles are stored, and grows the buffer when the field lies past
    // its end, so the tag table needs no space set aside beforehand.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        if (p.size() < at + 4)
            p.resize(at + 4, 0);
        for (int i = 0; i < 4; ++i)
            p[at + i] = std::uint8_t(v >> (24 - 8 * i));
    };
    // ICC's signed fixed-point number with 16 bits after the point: 1.0 becomes 65536, and the
    // colorant -0.0011 becomes -72, stored in two's complement as 0xFFFFFFB8.
    const auto fixed = [](double v) { return std::uint32_t(std::int32_t(std::lround(v * 65536))); };
    // Reads exactly four characters, so shorter signatures are padded with a space, as in "RGB ".
    // Each goes through an unsigned byte first, so that a negative char could not spill into the
    // higher bits.
    const auto text4 = [&](std::size_t at, const char* s) {
        put32(at, std::uint32_t(std::uint8_t(s[0])) << 24 |
                      std::uint32_t(std::uint8_t(s[1])) << 16 |
                      std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]));
    };
    put32(8, 0x02100000);
    text4(12, "mntr");
    text4(16, "RGB ");
    text4(20, "XYZ ");
    text4(36, "acsp");
    // The D50 white point, which the header has to state; the same three numbers go into the white
    // point tag below.
    put32(68, fixed(0.9642)), put32(72, fixed(1.0)), put32(76, fixed(0.8249));
    struct Tag {
        const char* sig;
        std::vector<std::uint8_t> data;
    };
    std::vector<Tag> tags;
    // A tag of 20 bytes: the type name, four reserved zero bytes, then three fixed-point numbers.
    const auto xyz = [&](double x, double y, double z) {
        std::vector<std::uint8_t> d = {'X', 'Y', 'Z', ' ', 0, 0, 0, 0};
        for (double v : {x, y, z})
            for (int i = 0; i < 4; ++i)
                d.push_back(std::uint8_t(fixed(v) >> (24 - 8 * i)));
        return d;
    };
    // The length counts the closing zero and is written into the last of its four bytes only, so a
    // description has to stay below 255 characters. "Display P3" has 10 and is stored with length
    // 11.
    std::vector<std::uint8_t> desc = {
        'd', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0, std::uint8_t(std::strlen(description) + 1)};
    desc.insert(desc.end(), description, description + std::strlen(description) + 1);
    // The version 2 description type also has a Unicode and a Macintosh form of the text. Both are
    // left empty, but their fields must be there: 4 + 4 bytes for the first, 2 + 1 + 67 for the
    // second.
    desc.resize(desc.size() + 4 + 4 + 2 + 1 + 67, 0);
    tags.push_back({"desc", desc});
    tags.push_back({"wtpt", xyz(0.9642, 1.0, 0.8249)});
    tags.push_back({"rXYZ", xyz(colorants[0][0], colorants[0][1], colorants[0][2])});
    tags.push_back({"gXYZ", xyz(colorants[1][0], colorants[1][1], colorants[1][2])});
    tags.push_back({"bXYZ", xyz(colorants[2][0], colorants[2][1], colorants[2][2])});
    // Gamma with 8 bits after the point: 563 / 256 becomes 563, stored as the bytes 2 and 0x33.
    // The test uses this very fraction, so the profile and the sum worked out by hand share one
    // gamma without rounding.
    const std::uint16_t g = std::uint16_t(std::lround(gamma * 256));
    // A curve with a count of 1 holds a gamma value instead of a table. The two zero bytes at the
    // end bring the tag to 16 bytes.
    const std::vector<std::uint8_t> curve = {
        'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 1, std::uint8_t(g >> 8), std::uint8_t(g), 0, 0};
    for (const char* t : {"rTRC", "gTRC", "bTRC"})
        tags.push_back({t, curve});
    put32(128, std::uint32_t(tags.size()));
    // The tag data begins behind the count and one 12-byte entry (name, offset, size) per tag:
    // with 8 tags at 132 + 96 = 228.
    std::size_t data = 132 + 12 * tags.size();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        text4(132 + 12 * i, tags[i].sig);
        put32(132 + 12 * i + 4, std::uint32_t(data));
        put32(132 + 12 * i + 8, std::uint32_t(tags[i].data.size()));
        // In the first round this leaves room for the whole tag table; in later ones it only adds
        // the zeros up to the next tag's aligned start.
        p.resize(data, 0);
        p.insert(p.end(), tags[i].data.begin(), tags[i].data.end());
        // Each tag has to start at a multiple of 4. The description of "Display P3" takes 12 + 11
        // + 78 = 101 bytes from 228, ending at 329, so the next tag starts at 332. The size in the
        // table stays 101, without the padding.
        data = (p.size() + 3) & ~std::size_t(3);
    }
    p.resize(data, 0);
    // The header's size field counts the whole profile with its padding, so it can be written only
    // when nothing more is added.
    put32(0, std::uint32_t(p.size()));
    return p;
}

// Display P3's primaries with D65 white, adapted to D50 as ICC profiles carry them, and sRGB's.
constexpr double p3Colorants[3][3] = {
    {0.5151, 0.2412, -0.0011}, {0.2920, 0.6922, 0.0419}, {0.1571, 0.0666, 0.7841}};
constexpr double srgbColorants[3][3] = {
    {0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141}};

// The sRGB value of a colour given in a profile of `colorants` and `gamma`, worked out by hand:
// to linear light, to XYZ, to linear sRGB, through sRGB's curve.
Rgb toSrgb(Rgb c, const double (&colorants)[3][3], double gamma) {
    const double in[3] = {std::pow(c.r / 255.0, gamma), std::pow(c.g / 255.0, gamma),
                          std::pow(c.b / 255.0, gamma)};
    // Each row of `colorants` is one primary and each column one of X, Y and Z, so the sum runs
    // over the rows. Both sets add up to nearly the same white, which is why a grey stays grey:
    // 128 comes out at about 129, the two curves being slightly different.
    double xyz[3] = {};
    for (int k = 0; k < 3; ++k)
        for (int ch = 0; ch < 3; ++ch)
            xyz[k] += colorants[ch][k] * in[ch];
    // Inverse of the sRGB colorant matrix (columns r, g, b) by Cramer's rule.
    const auto& m = srgbColorants;
    // Swaps the indices, because the table keeps a primary per row while the equations need one
    // per column.
    const auto at = [&](int row, int col) { return m[col][row]; };
    const double det = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                       at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                       at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
    double lin[3];
    // Cramer's rule: the column of the wanted channel is replaced by the XYZ values, and the
    // determinant of that matrix over the determinant of the original one is the channel's linear
    // value.
    for (int col = 0; col < 3; ++col) {
        double mm[3][3];
        for (int r = 0; r < 3; ++r)
            for (int cc = 0; cc < 3; ++cc)
                mm[r][cc] = cc == col ? xyz[r] : at(r, cc);
        lin[col] = (mm[0][0] * (mm[1][1] * mm[2][2] - mm[1][2] * mm[2][1]) -
                    mm[0][1] * (mm[1][0] * mm[2][2] - mm[1][2] * mm[2][0]) +
                    mm[0][2] * (mm[1][0] * mm[2][1] - mm[1][1] * mm[2][0])) /
                   det;
    }
    int out[3];
    for (int i = 0; i < 3; ++i) {
        // A wide-gamut colour can lie outside sRGB and give a linear value below 0 or above 1. It
        // is cut off here, which also keeps pow from getting a negative base.
        const double v = std::clamp(lin[i], 0.0, 1.0);
        const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        out[i] = int(std::lround(e * 255));
    }
    return {out[0], out[1], out[2]};
}

TEST_F(ShowpackImport, WideGamutPicturesAreStoredAsSrgbAndSrgbOnesAsTheyAre) {
    const Rgb colours[4] = {{200, 60, 60}, {70, 170, 90}, {60, 90, 200}, {128, 128, 128}};
    const VImage image = makeImage(8, 8, 3, [&](int x, int y, std::uint8_t* p) {
        // Four patches of 4 x 4 pixels: the point (5, 2) has y / 4 = 0 and x / 4 = 1 and takes
        // colour 1.
        const Rgb c = colours[(y / 4) * 2 + x / 4];
        p[0] = std::uint8_t(c.r), p[1] = std::uint8_t(c.g), p[2] = std::uint8_t(c.b);
    });
    const double gamma = 563 / 256.0; // 2.2 as an ICC curve stores it
    const struct {
        const char* name;
        // A pointer to the whole 3 x 3 array, so that it can be handed on as the array reference
        // that iccProfile takes.
        const double (*colorants)[3][3];
        bool converted;
    } cases[] = {{"Display P3", &p3Colorants, true}, {"sRGB IEC61966-2.1", &srgbColorants, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> icc = iccProfile(c.name, *c.colorants, gamma);
        // Each case sets its profile on a copy of its own, so the plain image never carries the
        // profile of the case before. The blob is copied as well, since `icc` ends with this round
        // of the loop.
        VImage tagged = image.copy();
        vips_image_set_blob_copy(tagged.get_image(), "icc-profile-data", icc.data(), icc.size());
        const std::string photo = dir.file("tagged.png");
        tagged.pngsave(photo.c_str(), VImage::option()->set("strip", false));
        ASSERT_EQ(showpack({"create", "-o", show, photo}).status, 0);
        ASSERT_EQ(pictureKindAt(show, 0), "png");
        Picture stored;
        loadStored(show, 0, stored);
        for (int q = 0; q < 4; ++q) {
            const Rgb expected = c.converted ? toSrgb(colours[q], p3Colorants, gamma) : colours[q];
            // PNG loses nothing, so the unconverted picture has to match exactly. The converted
            // one may differ by 3 per channel, for the rounding between the two ways of working it
            // out.
            expectNear(pixelAt(stored, (q % 2) * 4 + 1, (q / 2) * 4 + 1), expected,
                       c.converted ? 3 : 0, "quadrant " + std::to_string(q));
        }
        if (!c.converted) {
            const std::string out = dir.file("out");
            ASSERT_EQ(showpack({"extract", show, out, "--force"}).status, 0);
            // Stronger than equal pixels: the whole file is compared, so the picture was taken
            // over byte for byte, with its profile and other metadata.
            EXPECT_EQ(test::readFile(out + "/picture-000.png"), test::readFile(photo));
        }
    }
    // The conversion is no small nudge: the red is far from its P3 numbers.
    EXPECT_GT(toSrgb(colours[0], p3Colorants, gamma).r - colours[0].r, 12);
}

TEST_F(ShowpackImport, TransparencyIsFlattenedOntoBlack) {
    // Transparent pixels that hide white, half-transparent red, opaque green.
    const VImage image = makeImage(6, 2, 4, [](int x, int, std::uint8_t* p) {
        // The hidden white tells flattening from merely dropping the alpha channel, which would
        // bring the white out. The half-transparent red gives 200 * 128 / 255, about 100, over
        // black.
        const std::uint8_t px[3][4] = {{255, 255, 255, 0}, {200, 0, 0, 128}, {0, 200, 0, 255}};
        std::memcpy(p, px[x / 2], 4);
    });
    for (const char* name : {"alpha.png", "alpha.webp"}) {
        SCOPED_TRACE(name);
        const std::string photo = dir.file(name);
        // WebP is written without loss, so that the saver does not change the colours and alpha
        // before the tool sees them.
        image.write_to_file(photo.c_str(), std::string(name).ends_with(".webp")
                                               ? VImage::option()->set("lossless", true)
                                               : nullptr);
        ASSERT_EQ(showpack({"create", "-o", show, photo}).status, 0);
        // A PNG stays a PNG; everything else becomes a JPEG.
        EXPECT_EQ(pictureKindAt(show, 0), std::string(name).ends_with(".png") ? "png" : "jpeg");
        Picture stored;
        loadStored(show, 0, stored);
        // Flattening a PNG costs only rounding. The JPEG made from the WebP squeezes three sharply
        // different stripes of 2 pixels into a single block, which bends their colours much more.
        const int tolerance = std::string(name).ends_with(".png") ? 1 : 24;
        expectNear(pixelAt(stored, 0, 0), {0, 0, 0}, tolerance, "transparent");
        expectNear(pixelAt(stored, 2, 0), {100, 0, 0}, tolerance, "half");
        expectNear(pixelAt(stored, 5, 1), {0, 200, 0}, tolerance, "opaque");
    }
}

TEST_F(ShowpackImport, TransparencyGoesOntoTheMatteAndIsSaidOnlyWhereThereWasSome) {
    const std::string photo = dir.file("alpha.png");
    struct Case {
        const char* what;
        // 4 is colour with alpha, 2 is grey with alpha. The alpha is the last band in both, and a
        // grey picture has to gain colour to show a coloured matte.
        int bands;
        std::uint8_t alpha; // of the first pixel; the others are opaque
        std::vector<std::string> options;
        Rgb first;
        bool said;
    };
    for (const Case& c : {
             Case{"onto a colour", 4, 0, {"--matte", "#3366cc"}, {0x33, 0x66, 0xcc}, true},
             Case{"grey onto a colour", 2, 0, {"--matte", "3366CC"}, {0x33, 0x66, 0xcc}, true},
             Case{"onto black", 4, 0, {}, {0, 0, 0}, true},
             Case{"an alpha channel with nothing transparent", 4, 255, {}, {90, 90, 90}, false},
         }) {
        SCOPED_TRACE(c.what);
        // Fills the pixel with grey 90, then overwrites its last band with the alpha. Only the top
        // left pixel gets the alpha of the case.
        makeImage(4, 2, c.bands, [&](int x, int y, std::uint8_t* p) {
            std::memset(p, 90, std::size_t(c.bands));
            p[c.bands - 1] = x == 0 && y == 0 ? c.alpha : 255;
        }).pngsave(photo.c_str());
        std::vector<std::string> args = {"create", "-o", show, "--verbose"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(photo);
        const ToolRun run = showpack(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // The line about the picture goes to the error stream and the count in the summary to the
        // output. Both must appear or stay away together, so the last case shows that an alpha
        // channel by itself is not counted as transparency.
        EXPECT_EQ(run.err.find("transparency flattened") != std::string::npos, c.said) << run.err;
        EXPECT_EQ(run.out.find("1 transparency flattened") != std::string::npos, c.said)
            << run.out;
        Picture stored;
        loadStored(show, 0, stored);
        expectNear(pixelAt(stored, 0, 0), c.first, 1, "the transparent pixel");
        expectNear(pixelAt(stored, 3, 1), {90, 90, 90}, 1, "an opaque pixel");
    }
    // The photo left by the last case is good, so the refusal can come only from the colour, and
    // the message has to quote it as it was given.
    const ToolRun bad = showpack({"create", "-o", show, "--matte", "pink", photo});
    EXPECT_EQ(bad.status, ShowpackBadInput);
    EXPECT_NE(bad.err.find("--matte pink: expected a colour"), std::string::npos) << bad.err;
}

// The shrunk picture is read twice, once to find whether anything is transparent and once to
// flatten it: a reader that streams the file once must not be asked for its rows again.
TEST_F(ShowpackImport, AShrunkTransparentPictureIsFlattened) {
    const std::string photo = dir.file("alpha.png");
    makeImage(64, 48, 4, [](int x, int y, std::uint8_t* p) {
        std::memset(p, 90, 3);
        // The top left quarter, 32 x 24 of 64 x 48, is transparent. Shrunk by half it covers 16 x
        // 12, so the points (2, 2) and (29, 21) checked below lie far from the edge that
        // resampling blurs.
        p[3] = x < 32 && y < 24 ? 0 : 255;
    }).pngsave(photo.c_str());
    // One worker reads the rows strictly in order, as several do now and then.
    const int workers = vips_concurrency_get();
    vips_concurrency_set(1);
    const ToolRun run = showpack({"create", "-o", show, "--verbose", "--max-size", "32x24", photo});
    // The worker count holds for the whole process, so it is put back before the first ASSERT,
    // which could leave the test early and let the setting reach later tests.
    vips_concurrency_set(workers);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("1 shrunk, 1 transparency flattened"), std::string::npos) << run.out;
    Picture stored;
    loadStored(show, 0, stored);
    ASSERT_EQ(stored.width, 32);
    ASSERT_EQ(stored.height, 24);
    expectNear(pixelAt(stored, 2, 2), {0, 0, 0}, 1, "a transparent pixel");
    expectNear(pixelAt(stored, 29, 21), {90, 90, 90}, 1, "an opaque pixel");
}

TEST_F(ShowpackImport, EveryFormatBecomesAPictureThePlayerShows) {
    const VImage image = quadrants(40, 24);
    for (const char* name : {"photo.heic", "photo.webp", "photo.tif", "photo.gif", "photo.avif",
                             "photo.jxl", "photo.png", "photo.jpg"}) {
        SCOPED_TRACE(name);
        const std::string photo = dir.file(name);
        // The formats saved with loss get a high quality so that the fixture itself stays close to
        // the four colours. The other three are saved with their defaults.
        const bool lossy = !std::string(name).ends_with(".png") &&
                           !std::string(name).ends_with(".gif") &&
                           !std::string(name).ends_with(".tif");
        image.write_to_file(photo.c_str(), lossy ? VImage::option()->set("Q", 95) : nullptr);
        const ToolRun run = showpack({"create", "-o", show, photo});
        ASSERT_EQ(run.status, 0) << run.err;
        // Only a PNG keeps its kind. GIF and TIFF end up as JPEGs too, although they were saved
        // without a quality setting.
        EXPECT_EQ(pictureKindAt(show, 0), std::string(name).ends_with(".png") ? "png" : "jpeg");
        Picture stored;
        loadStored(show, 0, stored);
        ASSERT_EQ(stored.width, 40);
        ASSERT_EQ(stored.height, 24);
        // GIF's palette and the lossy codecs move colours a little, never across quadrants.
        for (int qy : {6, 18})
            for (int qx : {10, 30})
                expectNear(pixelAt(stored, qx, qy), quadrantAt(qx, qy, 40, 24), 30,
                           std::to_string(qx) + "," + std::to_string(qy));
    }
}

TEST_F(ShowpackImport, WhatWasDoneNamesTheFormatAsPeopleKnowIt) {
    const std::string bmp = dir.file("scan.bmp");
    // The BMP is written through ImageMagick, as libvips has no BMP saver of its own; a libvips
    // built without ImageMagick makes this test fail.
    quadrants(16, 8).magicksave(bmp.c_str(), VImage::option()->set("format", "bmp"));
    const ToolRun run = showpack({"create", "-o", show, "--verbose", bmp});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("scan.bmp: 16x8 jpeg, converted from BMP"), std::string::npos)
        << run.err;
}

TEST_F(ShowpackImport, CmykPicturesBecomeRgb) {
    const VImage cmyk = makeImage(16, 16, 4, [](int x, int, std::uint8_t* p) {
        p[0] = x < 8 ? 255 : 0, p[1] = 0, p[2] = 0, p[3] = 0; // cyan | white
    });
    const std::string photo = dir.file("print.jpg");
    // Without this mark libvips would not take the four bands for inks, and the JPEG saved would
    // not be a CMYK one.
    cmyk.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK))
        .jpegsave(photo.c_str(), VImage::option()->set("Q", 95));
    ASSERT_EQ(showpack({"create", "-o", show, photo}).status, 0);
    Picture stored;
    loadStored(show, 0, stored);
    EXPECT_EQ(stored.channels, 3);
    const Rgb cyan = pixelAt(stored, 2, 8), white = pixelAt(stored, 13, 8);
    // Only loose limits, enough to show that ink was read as ink: inverted or unconverted values
    // would make the cyan half bright in red or the white half dark. The next test checks the
    // conversion closely.
    EXPECT_LT(cyan.r, 80);
    EXPECT_GT(cyan.b, 180);
    EXPECT_GT(white.r + white.g + white.b, 3 * 230);
}

// A print-shop JPEG as TurboJPEG writes it (Adobe's convention: ink stored inverted), no profile:
// each patch comes out as Little CMS converts its ink through the standard CMYK profile libvips
// carries, relative intent, to sRGB.
TEST_F(ShowpackImport, ACmykJpegWithoutAProfileComesOutAsAColourManagedConversion) {
    const std::vector<std::array<std::uint8_t, 4>> inks = {
        {255, 0, 0, 0},   {0, 255, 0, 0},     {0, 0, 255, 0}, {0, 0, 0, 128},     {0, 0, 0, 255},
        {102, 51, 26, 0}, {51, 153, 204, 26}, {0, 0, 0, 0},   {191, 64, 128, 64}, {26, 26, 26, 26}};
    // One patch is 8 x 8 pixels, exactly one JPEG block at full colour resolution, so no patch
    // bleeds into its neighbour. Ten inks give a strip of 80 x 8.
    const int side = 8, width = side * int(inks.size());
    std::vector<std::uint8_t> pixels(std::size_t(width) * side * 4);
    // i / 4 is the pixel, its remainder by the width is x, and x / 8 is the patch. At i = 103 that
    // is pixel 25, patch 3 and channel 3, the black ink of 128, stored inverted as 127.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(255 - inks[i / 4 % std::size_t(width) / side][i % 4]);
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(encoder, pixels.data(), width, 0, side, TJPF_CMYK, &jpeg, &size,
                          TJSAMP_444, 100, 0),
              0);
    const std::string photo = dir.file("print.jpg");
    test::writeFile(photo, std::vector<std::uint8_t>(jpeg, jpeg + size));
    tjFree(jpeg);
    tjDestroy(encoder);
    ASSERT_EQ(showpack({"create", "-o", show, photo}).status, 0);
    Picture stored;
    loadStored(show, 0, stored);
    ASSERT_EQ(stored.channels, 3);

    // The profile as libvips attaches it to what it converts into CMYK.
    const VImage tagged =
        VImage::black(1, 1, VImage::option()->set("bands", 3))
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
            .cast(VIPS_FORMAT_UCHAR)
            .icc_transform("cmyk");
    // The data still belongs to `tagged`, which therefore stays alive to the end of the test.
    std::size_t profileSize = 0;
    const void* profileData = tagged.get_blob("icc-profile-data", &profileSize);
    const cmsHPROFILE cmyk = cmsOpenProfileFromMem(profileData, cmsUInt32Number(profileSize));
    const cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    ASSERT_NE(cmyk, nullptr);
    const cmsHTRANSFORM transform =
        cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(transform, nullptr);
    // The ink as the JPEG decodes it, so that only the conversion is compared.
    const VImage decoded = VImage::new_from_file(photo.c_str());
    for (std::size_t i = 0; i < inks.size(); ++i) {
        // The middle of the patch, for patch 3 the point (28, 4). libvips has already turned
        // Adobe's inverted ink back on loading, so 255 is full ink here, as TYPE_CMYK_8 expects.
        const std::vector<double> ink = decoded.getpoint(int(i) * side + side / 2, side / 2);
        const std::uint8_t in[4] = {std::uint8_t(ink[0]), std::uint8_t(ink[1]),
                                    std::uint8_t(ink[2]), std::uint8_t(ink[3])};
        std::uint8_t expected[3] = {};
        cmsDoTransform(transform, in, expected, 1);
        expectNear(pixelAt(stored, int(i) * side + side / 2, side / 2),
                   Rgb{expected[0], expected[1], expected[2]}, 3,
                   ("patch " + std::to_string(i)).c_str());
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(cmyk);
}

TEST_F(ShowpackImport, MaxSizeShrinksLargerPicturesOnly) {
    struct Case {
        const char* name;
        int width, height, orientation;
        int storedWidth, storedHeight;
        bool shrunk;
    };
    // The size is fitted into the box with its proportions kept: 400 x 300 is divided by 4 to give
    // 100 x 75. The sideways photo becomes 300 x 400 when upright and so ends as 75 x 100. The
    // small one already fits and must not be enlarged.
    for (const Case& c : {Case{"wide.png", 400, 300, 0, 100, 75, true},
                          Case{"tall.jpg", 300, 400, 1, 75, 100, true},
                          Case{"sideways.jpg", 400, 300, 6, 75, 100, true},
                          Case{"small.png", 90, 60, 0, 90, 60, false}}) {
        SCOPED_TRACE(c.name);
        const std::string photo = dir.file(c.name);
        if (std::string(c.name).ends_with(".png"))
            texture(c.width, c.height).pngsave(photo.c_str());
        else
            saveJpeg(quadrants(c.width, c.height), photo, c.orientation);
        // Run as on a terminal, because the summary checked below is not printed to a pipe unless
        // --verbose is given.
        const ToolRun run = showpack({"create", "-o", show, "--max-size", "100x100", photo}, true);
        ASSERT_EQ(run.status, 0) << run.err;
        Picture stored;
        loadStored(show, 0, stored);
        EXPECT_EQ(stored.width, c.storedWidth);
        EXPECT_EQ(stored.height, c.storedHeight);
        // The summary says what was saved.
        EXPECT_EQ(run.out.find("1 shrunk") != std::string::npos, c.shrunk) << run.out;
        EXPECT_EQ(run.out.find("saved") != std::string::npos, c.shrunk) << run.out;
        // Tag 6 brings the bottom left of the file to the top left, which is quadrant colour 2.
        // The size alone could not tell this turn from the opposite one.
        if (c.orientation == 6)
            expectNear(pixelAt(stored, 10, 10), quadrantColours[2], 30, "upright");
    }
}

// The limit applies to the upright picture whichever turn or mirror its tag asks for. 400 x 300
// fits 500 x 350 as it is; turned upright by the tags that transpose it (5 to 8) it is 300 x 400,
// too high, and is shrunk to 350 high.
TEST_F(ShowpackImport, MaxSizeBoundsTheUprightPictureForEveryOrientation) {
    const int w = 400, h = 300;
    for (const OrientationCase& c : orientations) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const std::string photo = dir.file("photo.jpg");
        saveJpeg(quadrants(w, h), photo, c.orientation);
        const ToolRun run = showpack({"create", "-o", show, "--max-size", "500x350", photo}, true);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.find("1 shrunk") != std::string::npos, c.sideways) << run.out;
        Picture stored;
        loadStored(show, 0, stored);
        if (c.sideways) {
            // 300 * 350 / 400 is 262.5, so the width may be rounded either way, to 262 or 263.
            EXPECT_NEAR(stored.width, 262.5, 0.5);
            ASSERT_EQ(stored.height, 350);
        } else {
            ASSERT_EQ(stored.width, w);
            ASSERT_EQ(stored.height, h);
        }
        // The middle of each quadrant, traced back through the upright picture at full size.
        const int uprightW = c.sideways ? h : w, uprightH = c.sideways ? w : h;
        for (int qy : {stored.height / 4, 3 * stored.height / 4})
            for (int qx : {stored.width / 4, 3 * stored.width / 4}) {
                // Scales the point up to the upright picture before shrinking, as the table works
                // in full-size pixels. In a picture 262 wide, 65 becomes 65 * 300 / 262 = 74. For
                // a picture that was not shrunk this changes nothing.
                const int ux = qx * uprightW / stored.width, uy = qy * uprightH / stored.height;
                expectNear(pixelAt(stored, qx, qy),
                           quadrantAt(c.sourceX(ux, uy, w, h), c.sourceY(ux, uy, w, h), w, h), 30,
                           "at " + std::to_string(qx) + "," + std::to_string(qy));
            }
    }
}

TEST_F(ShowpackImport, AJpegCutShortIsClosedAndShowsAsItDoesAlone) {
    const std::string whole = dir.file("whole.jpg"), cut = dir.file("cut.jpg"),
                      next = dir.file("next.png");
    saveJpeg(texture(64, 64), whole, 0);
    std::vector<std::uint8_t> bytes = test::readFile(whole);
    // Two thirds keep the headers and the first part of the scan but lose the end marker, so the
    // picture still decodes partly.
    bytes.resize(bytes.size() * 2 / 3);
    test::writeFile(cut, bytes);
    texture(16, 16).pngsave(next.c_str());
    // A second picture is packed behind the cut one, so in the show its data is followed by other
    // bytes, while the cut file alone simply ends. Equal pixels show that nothing of what follows
    // gets into the picture.
    const ToolRun run = showpack({"create", "-o", show, "--verbose", "--keep-damaged", cut, next});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("end marker added"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cut.jpg: damaged, kept as far as it decodes"), std::string::npos)
        << run.err;

    Picture stored, alone;
    loadStored(show, 0, stored);
    loadFile(cut, PictureKind::Jpeg, alone);
    ASSERT_EQ(alone.failed, 0);
    ASSERT_EQ(stored.width, alone.width);
    // The rows that the lost data would have filled are compared as well, so both ways of reading
    // have to end the picture alike.
    for (int y = 0; y < alone.height; ++y)
        ASSERT_EQ(0, std::memcmp(stored.row(y), alone.row(y), std::size_t(3 * alone.width)))
            << "row " << y;
}

TEST_F(ShowpackImport, BadPicturesAndSoundsAreRefusedBeforeAnythingIsWritten) {
    const std::string good = dir.file("good.jpg");
    saveJpeg(quadrants(16, 16), good, 0);
    // Header whole, no scan: libvips reads the header, the player's decoder has nothing to show.
    const std::vector<std::uint8_t> header = test::readFile(good);
    std::vector<std::uint8_t> headerOnly;
    // Looks for the JPEG marker FF DA, which begins the scan, and keeps what lies before it. The
    // loop stops one byte early, as it looks at pairs.
    for (std::size_t i = 0; i + 1 < header.size(); ++i)
        if (header[i] == 0xFF && header[i + 1] == 0xDA) {
            headerOnly.assign(header.begin(), header.begin() + long(i));
            break;
        }
    ASSERT_FALSE(headerOnly.empty());
    const std::string noScan = dir.file("noscan.jpg"), text = dir.file("notes.heic"),
                      noise = dir.file("noise.mp3");
    test::writeFile(noScan, headerOnly);
    test::writeFile(text, {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    // A run of 0x55 holds no 0xFF byte, which each MP3 frame has to begin with, so only the file's
    // name speaks for a sound.
    test::writeFile(noise, std::vector<std::uint8_t>(300, 0x55));
    struct Case {
        std::vector<std::string> inputs;
        std::string named;
    };
    for (const Case& c :
         {Case{{good, noScan}, "noscan.jpg"}, Case{{text}, "notes.heic"},
          Case{{good + ":" + noise}, "noise.mp3"}, Case{{good + ":" + good}, "good.jpg"}}) {
        // The inputs have the form picture or picture:sound. In the first case a good picture
        // comes before the bad one, so the good one must not have been written by then; in the
        // last a JPEG is given as a sound.
        std::vector<std::string> args = {"create", "-o", show};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        const ToolRun run = showpack(args);
        EXPECT_EQ(run.status, ShowpackBadInput) << c.named;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        // Exactly one line: the refusal itself, with no extra messages from the libraries that
        // tried to read the file.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // The whole folder is listed rather than only looking for the show, so a partly written or
        // temporary file left behind would be found too.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path()))
            left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left,
                  (std::vector<std::string>{"good.jpg", "noise.mp3", "noscan.jpg", "notes.heic"}))
            << c.named;
    }
}

// A sine tone of `frames` frames, each channel at its own pitch.
std::vector<float> tone(int rate, int channels, int frames) {
    // The samples are interleaved, frame after frame. Channel 0 sounds at 330 Hz and each further
    // one 110 Hz higher, so mixed up channels do not match. The peak is half of full scale, which
    // leaves room for what a lossy codec adds.
    std::vector<float> samples(std::size_t(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(f) * channels + c] =
                0.5f * float(std::sin(2 * M_PI * (330 + 110 * c) * f / rate));
    return samples;
}

bool writeSound(const std::string& path, int format, int rate, int channels, int frames) {
    return test::writeSoundFile(path, format, rate, channels, tone(rate, channels, frames));
}

struct Samples {
    // Zeroed because libsndfile wants the format field to be 0 before it opens a file for reading.
    SF_INFO info{};
    std::vector<short> data;
};
Samples readSamples(const std::string& path) {
    Samples s;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &s.info);
    // A file that does not open gives no samples and a zeroed info, which the checks of the
    // callers then turn into failures.
    if (file == nullptr)
        return s;
    // A lossy decoder can go slightly past full scale. With clipping on, such a value stops at the
    // limit instead of wrapping round to the opposite sign.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    s.data.resize(std::size_t(s.info.frames) * s.info.channels);
    // The frame count in the header can be higher than what is really decoded, so the buffer is
    // cut to the frames that were read.
    s.data.resize(std::size_t(sf_readf_short(file, s.data.data(), s.info.frames)) *
                  s.info.channels);
    sf_close(file);
    return s;
}

TEST_F(ShowpackImport, CompressedSoundsBecomePcmWavWithTheDecodersSamples) {
    const std::string photo = dir.file("photo.jpg");
    saveJpeg(quadrants(16, 16), photo, 0);
    struct Case {
        const char* name;
        int format, rate, channels;
        // MP3 is decoded by FFmpeg's decoder, not libsndfile's: the two round differently.
        int tolerance;
    };
    for (const Case& c :
         {Case{"tune.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 0},
          Case{"tune.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, 0},
          Case{"tune.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, 0},
          Case{"tune.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 32}}) {
        SCOPED_TRACE(c.name);
        const std::string sound = dir.file(c.name);
        // A quarter of a second, for example 11025 frames at 44100 per second.
        ASSERT_TRUE(writeSound(sound, c.format, c.rate, c.channels, c.rate / 4));
        ASSERT_EQ(showpack({"create", "-o", show, photo + ":" + sound}).status, 0);
        const std::string out = dir.file("out");
        ASSERT_EQ(showpack({"extract", show, out, "--force"}).status, 0);
        const std::vector<std::uint8_t> wav = test::readFile(out + "/sound-000.wav");
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        const Samples stored = readSamples(out + "/sound-000.wav"), decoded = readSamples(sound);
        EXPECT_EQ(stored.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(stored.info.samplerate, c.rate);
        EXPECT_EQ(stored.info.channels, c.channels);
        ASSERT_FALSE(decoded.data.empty());
        // Equal lengths are asserted first, as the loop reads both by one index. This also catches
        // a decoder that drops or adds silence at the start or end.
        ASSERT_EQ(stored.data.size(), decoded.data.size());
        int worst = 0;
        for (std::size_t i = 0; i < stored.data.size(); ++i)
            worst = std::max(worst, std::abs(stored.data[i] - decoded.data[i]));
        // With tolerance 0 each sample has to be identical. The 32 allowed for MP3 is a thousandth
        // of the 16-bit full scale.
        EXPECT_LE(worst, c.tolerance);
    }
}

// What reaches the process's own standard error while a run is made: the decoder libraries
// write there directly, past the streams the run is given.
struct TerminalRun {
    ToolRun run;
    std::string terminal;
};
TerminalRun showpackWatchingTheTerminal(std::vector<std::string> args, const std::string& spill) {
    // Text still in the buffer belongs to the real terminal and has to leave before the descriptor
    // is switched. The second flush, after the run, puts the run's own text into the spill file
    // for the same reason.
    std::fflush(stderr);
    // Kept so that the real error stream can be put back afterwards. Descriptor 2 itself is
    // redirected, because C libraries write to it without going through any C++ stream.
    const int saved = ::dup(2);
    // The same spill file serves several runs, so it is emptied at each opening; otherwise text of
    // an earlier run would be counted again.
    const int file = ::open(spill.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    ::close(file);
    TerminalRun result{showpack(std::move(args)), {}};
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    const std::vector<std::uint8_t> bytes = test::readFile(spill);
    result.terminal.assign(bytes.begin(), bytes.end());
    return result;
}

TEST_F(ShowpackImport, ADamagedMp3IsOurOwnLineNamingItAndNothingReachesTheTerminal) {
    const std::string photo = dir.file("photo.jpg"), mp3 = dir.file("tune.mp3");
    saveJpeg(quadrants(16, 16), photo, 0);
    ASSERT_TRUE(writeSound(mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 44100));
    std::vector<std::uint8_t> whole = test::readFile(mp3);
    ASSERT_GT(whole.size(), 2000u);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> zeroed = whole, garbled = whole, tagOnly = {'I', 'D', '3', 3, 0, 0};
    // Cleared from a third of the file to its half, so whole frames before and after the gap are
    // still good.
    std::fill(zeroed.begin() + long(zeroed.size() / 3), zeroed.begin() + long(zeroed.size() / 2),
              0);
    // Changes every seventh byte in the middle half, which breaks the contents of many frames
    // while the start and the end stay whole.
    for (std::size_t i = garbled.size() / 4; i < garbled.size() * 3 / 4; i += 7)
        garbled[i] = std::uint8_t(i * 131);
    // The fill also becomes the tag's size field. Four bytes of 0x12 with 7 bits each announce a
    // tag of 38045970 bytes, while the file has 400.
    tagOnly.resize(400, 0x12);
    for (const Case& c : {Case{"frames zeroed", zeroed}, Case{"frames garbled", garbled},
                          Case{"a tag and junk", tagOnly}}) {
        SCOPED_TRACE(c.what);
        test::writeFile(mp3, c.bytes);
        // The exit status is left open on purpose, as a damaged sound may be refused or kept. What
        // is fixed is that the message names the file and that descriptor 2 stays silent.
        const TerminalRun named =
            showpackWatchingTheTerminal({"create", "-o", show, photo + ":" + mp3}, dir.file("tty"));
        EXPECT_EQ(named.terminal, "");
        // The same damage met by the other way in: in a folder the sound is found by its name,
        // photo.mp3 beside photo.jpg, instead of being given on the command line.
        const fs::path folder = dir.path() / "trip";
        fs::create_directories(folder);
        fs::copy_file(photo, folder / "photo.jpg", fs::copy_options::overwrite_existing);
        fs::copy_file(mp3, folder / "photo.mp3", fs::copy_options::overwrite_existing);
        const TerminalRun inFolder =
            showpackWatchingTheTerminal({"create", "-o", show, folder.string()}, dir.file("tty"));
        EXPECT_EQ(inFolder.terminal, "");
        // Whatever is said about the sound is said of the file.
        EXPECT_NE(named.run.err.find("tune.mp3"), std::string::npos) << named.run.err;
        EXPECT_NE(inFolder.run.err.find("photo.mp3"), std::string::npos) << inFolder.run.err;
    }
}

// Cover art makes an MP3's tag far larger than what is looked at to tell a format, and a file
// without a seek table is the usual case: neither stops it or is remarked on.
TEST_F(ShowpackImport, AnMp3WithALargeTagIsReadAsWithoutIt) {
    const std::string photo = dir.file("photo.jpg"), plain = dir.file("plain.mp3"),
                      tagged = dir.file("tagged.mp3");
    saveJpeg(quadrants(16, 16), photo, 0);
    {
        // At a constant bit rate the encoder writes no seek table.
        SF_INFO info{};
        info.samplerate = 22050;
        info.channels = 1;
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        SNDFILE* file = sf_open(plain.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        const std::vector<float> samples = tone(22050, 1, 11025);
        EXPECT_EQ(sf_writef_float(file, samples.data(), 11025), 11025);
        // Closing is checked as well, because the encoder writes its last frames only then.
        ASSERT_EQ(sf_close(file), 0);
    }
    // The tag's size is stored in four bytes of 7 bits each, most significant first: 100000
    // becomes 0, 6, 13, 32, since 6 * 16384 + 13 * 128 + 32 = 100000.
    const std::uint32_t size = 100000;
    std::vector<std::uint8_t> bytes = {'I',
                                       'D',
                                       '3',
                                       3,
                                       0,
                                       0,
                                       std::uint8_t(size >> 21 & 0x7F),
                                       std::uint8_t(size >> 14 & 0x7F),
                                       std::uint8_t(size >> 7 & 0x7F),
                                       std::uint8_t(size & 0x7F)};
    // The size does not count the tag's own 10-byte header, so the first sound frame starts at
    // 100010. Zeros inside a tag are plain padding.
    bytes.resize(10 + size, 0);
    const std::vector<std::uint8_t> sound = test::readFile(plain);
    bytes.insert(bytes.end(), sound.begin(), sound.end());
    test::writeFile(tagged, bytes);
    std::vector<std::vector<std::uint8_t>> stored;
    for (const std::string& file : {plain, tagged}) {
        SCOPED_TRACE(file);
        const ToolRun run = showpack({"create", "-o", show, photo + ":" + file});
        ASSERT_EQ(run.status, 0) << run.err;
        // The first letter is left out so that both "Estimating" and "estimated" would be found,
        // words a decoder uses when it has to guess the length of a file without a seek table.
        EXPECT_EQ(run.err.find("stimat"), std::string::npos) << run.err;
        const std::string out = dir.file("out");
        ASSERT_EQ(showpack({"extract", show, out, "--force"}).status, 0);
        stored.push_back(test::readFile(out + "/sound-000.wav"));
    }
    // Without this, two empty sounds would count as equal; 44 bytes is a WAV header with no
    // samples behind it.
    EXPECT_GT(stored[0].size(), 44u);
    EXPECT_EQ(stored[0], stored[1]);
}

TEST_F(ShowpackImport, SoundsAreResampledAndMixedIntoWhatTheDeviceTakes) {
    const std::string photo = dir.file("photo.jpg");
    saveJpeg(quadrants(16, 16), photo, 0);
    struct Case {
        const char* what;
        int rate, channels;
        std::vector<std::string> options;
        int storedRate, storedChannels;
    };
    for (const Case& c : {Case{"lowered", 44100, 2, {"--sound-rate", "22050"}, 22050, 2},
                          Case{"above the device", 96000, 1, {}, 48000, 1},
                          Case{"surround", 48000, 6, {}, 48000, 2}}) {
        SCOPED_TRACE(c.what);
        const std::string sound = dir.file("tune.flac");
        const int frames = c.rate / 2;
        ASSERT_TRUE(
            writeSound(sound, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, c.rate, c.channels, frames));
        std::vector<std::string> args = {"create", "-o", show};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(photo + ":" + sound);
        ASSERT_EQ(showpack(args).status, 0);
        const std::string out = dir.file("out");
        ASSERT_EQ(showpack({"extract", show, out, "--force"}).status, 0);
        const Samples stored = readSamples(out + "/sound-000.wav");
        EXPECT_EQ(stored.info.samplerate, c.storedRate);
        EXPECT_EQ(stored.info.channels, c.storedChannels);
        // Half a second still, and still the tone: its first channel's energy is kept.
        EXPECT_NEAR(double(stored.info.frames), c.storedRate / 2.0, c.storedRate / 100.0);
        // Takes every second sample for a stereo result and each one for mono, so that only the
        // first channel is summed.
        double energy = 0;
        for (std::size_t i = 0; i < stored.data.size(); i += std::size_t(c.storedChannels))
            energy += double(stored.data[i]) * stored.data[i];
        const double rms = std::sqrt(energy / double(stored.info.frames)) / 32768;
        // A sine with peak 0.5 has an effective value of 0.5 / sqrt(2), about 0.354. The
        // six-channel mix is scaled down and holds five tones on the left: 0.354 * 0.2612 * sqrt(1
        // + 4 * 0.5) is about 0.16, so it gets the lower floor of 0.1.
        const double expected = c.channels == 6 ? 0.5 / std::sqrt(2) * 1.0 : 0.5 / std::sqrt(2);
        EXPECT_GT(rms, c.channels == 6 ? 0.1 : expected * 0.95);
        EXPECT_LT(rms, expected * 1.05);
    }
}

// Mixing a layout past stereo down: each side keeps its own front channel and gets every other
// channel at -3 dB, the whole scaled by 1 / (1 + 0.7071 × (channels - 2)). Each channel holds a
// level of its own, so that every source shows where it went.
TEST_F(ShowpackImport, EachStereoSideIsMixedFromItsOwnSources) {
    const std::string photo = dir.file("photo.jpg");
    saveJpeg(quadrants(16, 16), photo, 0);
    // Steady levels instead of tones, so one frame is enough to read the mix. With 3 channels the
    // left side is (0.5 + 0.0707) * 0.5858, about 0.334, and the right one (-0.3 + 0.0707) *
    // 0.5858, about -0.134. With 6 the others add up to 0.24, giving about 0.175 and -0.034.
    const std::vector<float> levels = {0.5f, -0.3f, 0.1f, 0.04f, 0.2f, -0.1f};
    for (const int channels : {3, 6}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        const int rate = 48000, frames = rate / 4;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        const std::string sound = dir.file("levels.flac");
        SNDFILE* file = sf_open(sound.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> samples;
        for (int f = 0; f < frames; ++f)
            samples.insert(samples.end(), levels.begin(), levels.begin() + channels);
        ASSERT_EQ(sf_writef_float(file, samples.data(), frames), frames);
        sf_close(file);
        ASSERT_EQ(showpack({"create", "-o", show, photo + ":" + sound}).status, 0);
        const std::string out = dir.file("out");
        ASSERT_EQ(showpack({"extract", show, out, "--force"}).status, 0);
        const Samples stored = readSamples(out + "/sound-000.wav");
        ASSERT_EQ(stored.info.channels, 2);
        ASSERT_GT(stored.info.frames, frames / 2);
        float rest = 0;
        for (int c = 2; c < channels; ++c)
            rest += levels[std::size_t(c)];
        const float scale = 1 / (1 + 0.70710678f * float(channels - 2));
        const float left = (levels[0] + 0.70710678f * rest) * scale;
        const float right = (levels[1] + 0.70710678f * rest) * scale;
        // The middle frame, away from where the resampler's filter starts and stops.
        const std::size_t middle = std::size_t(stored.info.frames / 2) * 2;
        EXPECT_NEAR(stored.data[middle] / 32768.0, left, 0.002);
        EXPECT_NEAR(stored.data[middle + 1] / 32768.0, right, 0.002);
    }
}

TEST_F(ShowpackImport, AFolderGivesItsPicturesInCaptureOrderWithTheirSounds) {
    const fs::path folder = dir.path() / "trip";
    fs::create_directory(folder);
    // A null date writes no capture time at all. The tag is set on a copy of the image and reaches
    // the file only because the metadata is not stripped.
    const auto dated = [&](const char* name, const char* when) {
        VImage image = quadrants(16, 16).copy();
        if (when != nullptr)
            image.set("exif-ifd2-DateTimeOriginal", when);
        image.jpegsave((folder / name).c_str(), VImage::option()->set("strip", false));
    };
    dated("a.jpg", "2021:05:01 09:00:00");
    dated("b.jpg", "2019:12:31 23:59:59");
    dated("c.jpg", nullptr);
    dated("d.jpg", "2021:05:01 08:00:00");
    // Its name sorts before all the others, yet it has no date. It has to come after the dated
    // pictures and before c.jpg, which shows that undated ones go last, by name among themselves.
    quadrants(8, 8).pngsave((folder / "0-untimed.png").c_str());
    ASSERT_TRUE(
        writeSound((folder / "b.flac").string(), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, 800));
    test::writeFile((folder / "d.wav").string(), test::tinyWav(20));
    // Three bytes that are no picture: if the hidden file were taken up, the run would fail or the
    // count of 5 would be wrong.
    test::writeFile((folder / ".hidden").string(), {1, 2, 3});

    const ToolRun run = showpack({"create", "-o", show, "--verbose", folder.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // The verbose lines follow the order of the show, so the place where each name first appears
    // stands for its position.
    const std::size_t b = run.err.find("b.jpg"), d = run.err.find("d.jpg"),
                      a = run.err.find("a.jpg"), untimed = run.err.find("0-untimed.png"),
                      c = run.err.find("c.jpg");
    // One check covers all five names: npos is the largest value there is, so if c.jpg was found
    // and the chain of comparisons below holds, the others were found too.
    ASSERT_NE(c, std::string::npos) << run.err;
    EXPECT_LT(b, d);
    EXPECT_LT(d, a);
    EXPECT_LT(a, untimed);
    EXPECT_LT(untimed, c);
    ShowArchive archive;
    archive.open(show);
    archive.readTables();
    ASSERT_EQ(archive.pictureCount(), 5);
    const bool withSound[5] = {true, true, false, false, false}; // b, d, a, 0-untimed, c
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(archive.locateSound(i).present(), withSound[i]) << i;
    // d.wav belongs to the second picture and is stored at the length it was written with, so a
    // WAV the player can take is not made longer or shorter. b.flac is only checked for being
    // there, since it has to be converted.
    EXPECT_EQ(archive.locateSound(1).length, test::tinyWav(20).size());
}

TEST_F(ShowpackImport, ProgressOnATerminalOnlyAndASummary) {
    const std::string photo = dir.file("photo.webp");
    quadrants(16, 16).webpsave(photo.c_str());
    struct Case {
        // Whether the run is told that it writes to a terminal. By default that decides about both
        // progress and summary; --quiet silences both on a terminal, and --verbose brings back the
        // summary alone in a pipe.
        bool terminal;
        const char* option;
        bool progress, summary;
    };
    for (const Case& c :
         {Case{true, nullptr, true, true}, Case{false, nullptr, false, false},
          Case{true, "--quiet", false, false}, Case{false, "--verbose", false, true}}) {
        SCOPED_TRACE(std::string(c.terminal ? "terminal " : "pipe ") + (c.option ? c.option : ""));
        std::vector<std::string> args = {"create", "-o", show, photo};
        if (c.option)
            args.push_back(c.option);
        const ToolRun run = showpack(args, c.terminal);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const char* phase : {"reading: 1 of 1", "converting: 1 of 1", "writing: 1 of 1"})
            EXPECT_EQ(run.err.find(phase) != std::string::npos, c.progress) << run.err;
        EXPECT_EQ(run.out.find(": 1 picture (1 converted, 0 rotated, 0 shrunk), 0 sounds,") !=
                      std::string::npos,
                  c.summary)
            << run.out;
    }
    const ToolRun version = showpack({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match only at the very start, so this checks a prefix without
    // tying the test to a version.
    EXPECT_EQ(version.out.rfind("showpack ", 0), 0u) << version.out;
}

TEST_F(ShowpackImport, AShowPastTheOffsetsReachIsRefusedBeforeWriting) {
    const std::string player = dir.file("big-player"), photo = dir.file("photo.jpg");
    saveJpeg(quadrants(16, 16), photo, 0);
    // A sparse player file: nothing is read from it before the size check.
    test::writeFile(player, {});
    // Only the length is set, so no disk space is filled on file systems with sparse files. The
    // player alone already reaches past the largest offset, so the first picture put behind it is
    // the one that the message names.
    fs::resize_file(player, OffsetMask + 2ull);
    const ToolRun run = showpack({"create", "-o", show, "--player", player, photo});
    EXPECT_EQ(run.status, ShowpackBadInput);
    EXPECT_NE(run.err.find("photo.jpg: the show passes 256.0 MiB"), std::string::npos) << run.err;
    // The refusal has to come before the output is opened: not even an empty show may be left.
    EXPECT_FALSE(fs::exists(show));
}

} // namespace
} // namespace showsaver
