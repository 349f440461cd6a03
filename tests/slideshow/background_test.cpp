/*
 * Checks the colour that is painted behind a picture and how far the paint reaches. The dominant
 * colour of a picture is tested by itself first, then fills on a small canvas whose client area is
 * smaller than the frame. The fixture's random generator is shared by the fills and the tests,
 * which seed it again wherever they predict a colour or a draw. This matters because every fill
 * moves the generator on, whether or not its colour is random.
 */
#include "common/random.h"
#include "picture/picture.h"
#include "platform/canvas.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_log.h"
#include "slideshow/background.h"
#include "support/picture_fixture.h"
#include "support/random_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace showsaver {
namespace {

using Bgr = std::array<std::uint8_t, 3>;

// A picture whose pixels are given row by row as B, G, R.
void makePicture(Picture& picture, int width, int height, const std::vector<Bgr>& pixels) {
    // Rows follow one another in the list, so it needs width * height entries; the index is not
    // checked. The bytes are turned round into red, green, blue: {50, 100, 200} becomes 0xC86432.
    test::makePicture(picture, width, height, [&](int x, int y) {
        const Bgr& p = pixels[std::size_t(y * width + x)];
        return test::Colour(p[2]) << 16 | test::Colour(p[1]) << 8 | p[0];
    });
}

// The white picture first gives a colour other than black, 255 with its low three bits dropped,
// which is 248. Only then does marking it as failed prove that an old result is cleared. The empty
// picture starts from 77 for the same reason.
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

// The frame is larger than the client area, painted white, so that the fill's extent shows.
class BackgroundFill : public testing::Test {
  protected:
    static constexpr platform::WindowHandle Window = 5;

    // The reset has to come first, since it would undo the client size. The frame handle belongs
    // to the canvas, which the fixture keeps until the test ends.
    void SetUp() override {
        headless::reset();
        canvas = std::make_unique<headless::ScopedCanvas>(platform::Size{8, 6});
        frame = canvas->handle();
        headless::setWindowClientSize(Window, {6, 4});
        for (std::int32_t y = 0; y < 6; ++y)
            for (std::int32_t x = 0; x < 8; ++x)
                headless::setPixel(frame, {x, y}, 0xFFFFFF);
    }

    // Fills and returns the colour of the client area, checking that it is all one colour.
    headless::Rgb fill(Picture& picture, std::int32_t mode, std::int32_t background,
                       platform::ColourRef colour = 0) {
        fillBackground(Window, frame, picture, random, mode, background, colour);
        // One corner pixel serves as the reference for the rest: pixel 5, 3 must have its colour,
        // while 6, 3 and 5, 4 must still be white.
        const headless::Rgb c = headless::pixel(frame, {0, 0});
        for (std::int32_t y = 0; y < 6; ++y)
            for (std::int32_t x = 0; x < 8; ++x)
                EXPECT_EQ(headless::pixel(frame, {x, y}), x < 6 && y < 4 ? c : 0xFFFFFFu)
                    << x << "," << y;
        return c;
    }

    std::unique_ptr<headless::ScopedCanvas> canvas;
    RandomGenerator random;
    platform::CanvasHandle frame = platform::CanvasHandle::None;
};

TEST_F(BackgroundFill, FollowsTheSettingInTheTransitionModeOnly) {
    Picture single, tie, failed;
    // Matching drops the low three bits of each channel: 200 stays 200, 100 becomes 96 and 50
    // becomes 48, hence the expected 0xC86030.
    test::makePicture(single, 3, 2, test::Colour(0xC86432)); // red 200, green 100, blue 50
    // One blue pixel, then one red one, so both colours occur once. Red wins although blue comes
    // first, so the order of the pixels does not decide a tie.
    test::makePicture(tie, 2, 1, [](int x, int) { return x ? 0xFF0000u : 0x0000FFu; });
    test::makePicture(failed, 2, 2, test::Colour(0xFFFFFF));
    failed.failed = 1;
    struct Case {
        const char* what;
        Picture* picture;
        std::int32_t mode, background;
        platform::ColourRef given;
        headless::Rgb expected;
    };
    const Case cases[] = {
        {"black", &single, 0, BackgroundBlack, 0, 0x000000},
        {"match: one colour", &single, 0, BackgroundMatch, 0, 0xC86030},
        {"match: tie goes to the lower blue", &tie, 0, BackgroundMatch, 0, 0xF80000},
        {"match: failed picture", &failed, 0, BackgroundMatch, 0, 0x000000},
        {"other value: the given colour", &single, 0, 7, platform::colourRef(1, 2, 3), 0x010203},
        {"bright in the collage mode", &single, 1, BackgroundBright, 0, 0x000000},
        {"bright in the slide show mode", &single, 2, BackgroundBright, 0, 0x000000},
        {"bright in the floating mode", &single, 3, BackgroundBright, 0, 0x000000},
        {"match in the floating mode", &single, 3, BackgroundMatch, 0, 0x000000},
        {"given colour in the floating mode", &single, 3, 7, 0xFFFFFF, 0x000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fill(*c.picture, c.mode, c.background, c.given), c.expected) << c.what;
    // Every fill must have released the brush it painted with.
    EXPECT_EQ(headless::liveObjects().brushes, 0);
}

// Works out the fourth value of a seed, seeds again, fills once and expects exactly that value
// next. A mode or setting that skipped its draws would shift all the random choices made after it.
TEST_F(BackgroundFill, DrawsThreeRandomValuesForEveryFrameInEveryMode) {
    Picture picture;
    test::makePicture(picture, 2, 2, test::Colour(0x808080));
    for (std::int32_t mode = 0; mode < 4; ++mode)
        for (std::int32_t background = 0; background < 5; ++background) {
            random.seed(77);
            for (int i = 0; i < 3; ++i)
                (void)random.next();
            const std::int32_t fourth = random.next();
            random.seed(77);
            fillBackground(Window, frame, picture, random, mode, background, 0);
            EXPECT_EQ(random.next(), fourth) << mode << "/" << background;
        }
}

TEST_F(BackgroundFill, RandomChannelsComeInTheOrderRedGreenBlue) {
    Picture picture;
    // Red from 32767, which scales to 256 and wraps to 0; green from 16384, which gives 128; blue
    // from whatever follows.
    const std::optional<std::uint32_t> seed = test::seedGiving({RandomMax, 16384});
    // The expected colours below hold only for a seed whose first two draws are the wanted ones.
    ASSERT_TRUE(seed);
    random.seed(*seed);
    (void)random.next();
    (void)random.next();
    // The third draw is not chosen but scaled here in the same way as the others: 16384 * 256 /
    // 32767 gives 128, and the remainder turns 256 into 0.
    const headless::Rgb blue = headless::Rgb(random.next() * 256 / RandomMax % 256);
    random.seed(*seed);
    // Bright sets the top bit of each channel, so red 0 and green 128 both become 0x80.
    EXPECT_EQ(fill(picture, 0, BackgroundBright), 0x808000u | blue | 0x80);
    random.seed(*seed);
    // Dark keeps the low six bits, which leaves 0 of both red and green, so only blue remains.
    EXPECT_EQ(fill(picture, 0, BackgroundDark), blue & 0x3F);
}

// The seed is set once and not between fills, so the colours differ from frame to frame but are
// the same in every run of the test.
TEST_F(BackgroundFill, DarkAndBrightColoursStayInTheirRangesAndChangeEveryFrame) {
    Picture picture;
    random.seed(4242);
    for (const std::int32_t background : {BackgroundDark, BackgroundBright}) {
        std::set<headless::Rgb> seen;
        for (int frameNumber = 0; frameNumber < 100; ++frameNumber) {
            const headless::Rgb c = fill(picture, 0, background);
            seen.insert(c);
            for (int shift : {0, 8, 16}) {
                const int channel = int(c >> shift & 0xFF);
                if (background == BackgroundDark)
                    ASSERT_LE(channel, 63);
                else
                    ASSERT_GE(channel, 128);
            }
        }
        // Two of the hundred random colours may happen to be equal, so fewer than a hundred
        // different ones are accepted.
        EXPECT_GT(seen.size(), 90u);
    }
}

} // namespace
} // namespace showsaver
