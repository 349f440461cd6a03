/*
 * Checks where placePicture puts a picture (centred, scattered or floating) and how floatStep then
 * moves it one step at a time. The fixture holds one RunContext, which both functions read and
 * change, so a test sets up its fields, calls the function and reads the same fields back. Results
 * that hang on chance are pinned by seeding the run's generator, and a further draw afterwards
 * shows how many values the call consumed. The last two tests use the headless screen and its
 * operation log to check the pixels and the order of drawing.
 */
#include "common/random.h"
#include "display/display.h"
#include "picture/picture.h"
#include "platform/canvas.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_log.h"
#include "settings/show_settings.h"
#include "slideshow/placement.h"
#include "slideshow/run_context.h"
#include "slideshow/sequencing.h"
#include "support/picture_fixture.h"
#include "support/random_fixture.h"
#include "transitions/transition_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace showsaver {
namespace {

// Each floating step gets this handle; a test that needs a window of a given size must set it on
// the headless platform under the same value.
constexpr platform::WindowHandle Window = 9;

class Placement : public testing::Test {
  protected:
    // The headless platform is shared by all tests, so it is reset before each one. The fixed seed
    // keeps tests that set none of their own repeatable.
    void SetUp() override {
        headless::reset();
        random.seed(1);
    }
    // This also runs after tests that never call setupDisplay, so it has to work on a display
    // state still in its initial form.
    void TearDown() override { releaseDisplayPalette(displayState); }

    // Sets only the sizes recorded in the run. The headless window keeps its own size, so a test
    // that compares the whole screen has to set both alike.
    void client(std::int32_t width, std::int32_t height) {
        slideshowState.clientWidth = width;
        slideshowState.clientHeight = height;
    }
    // Changes the dimensions alone and makes no pixels, which is enough for tests that look only
    // at positions, directions and delays. It returns its argument so that it can stand inside a
    // call.
    static Picture& sized(Picture& picture, std::int32_t width, std::int32_t height) {
        picture.width = width;
        picture.height = height;
        return picture;
    }
    platform::Point position() const { return {slideshowState.pictureX, slideshowState.pictureY}; }

    // One floating step as the idle handler makes it, on a canvas of its own.
    void step(Picture& picture) {
        // Each step takes the window's canvas afresh and holds it only until the step ends.
        const platform::WindowCanvas canvas(Window);
        floatStep(run, Window, canvas.get(), picture, slideshowState.clientWidth,
                  slideshowState.clientHeight);
    }

    // A fresh run for every test; the tests name its two records as the show does.
    RunContext run;
    // These references are bound to members of run, so run must stay declared ahead of them.
    // Assigning through one, as in floatingState = {...}, changes the run itself.
    SlideshowState& slideshowState = run.slideshow;
    FloatingState& floatingState = run.floating;
    DisplayState& displayState = run.display;
    RandomGenerator& random = run.random;
    ShowSettings settings;
};

TEST_F(Placement, CentredPicturesStandInTheMiddleTruncated) {
    struct Case {
        std::int32_t clientW, clientH, w, h;
        platform::Point expected;
    };
    // The position is half the difference of the sizes, rounded toward zero: (1024 - 641) / 2 =
    // 191, and for an oversized picture (100 - 131) / 2 = -15 and (100 - 103) / 2 = -1, not -16
    // and -2.
    for (const Case c :
         {Case{1024, 768, 640, 480, {192, 144}}, Case{1024, 768, 641, 480, {191, 144}},
          Case{100, 100, 131, 103, {-15, -1}}, Case{0, 0, 0, 0, {0, 0}}}) {
        client(c.clientW, c.clientH);
        Picture picture;
        settings.position = PositionCentered;
        random.seed(5);
        placePicture(run, sized(picture, c.w, c.h), settings);
        EXPECT_EQ(position(), c.expected) << c.w << " on " << c.clientW;
        // The same seed is used with and without a placement. Had placePicture drawn a value, the
        // next one would no longer be the first of the seed.
        random.seed(5);
        const std::int32_t untouched = random.next();
        random.seed(5);
        placePicture(run, picture, settings);
        EXPECT_EQ(random.next(), untouched) << "no random value drawn";
    }
}

TEST_F(Placement, ScatteredPicturesSpanFromTheNearToTheFarEdge) {
    struct Case {
        std::int32_t r;
        std::int32_t w, h;
        platform::Point expected;
    };
    client(1024, 768);
    settings.position = PositionScattered;
    // Each coordinate is r × (client - picture) / 32767. The largest draw gives 1024 - 640 = 384,
    // and for a picture of 1100 it gives -76, so an oversized picture lines up with the far edge
    // instead of leaving the client area.
    for (const Case c : {Case{0, 640, 480, {0, 0}}, Case{RandomMax, 640, 480, {384, 288}},
                         Case{RandomMax, 1100, 800, {-76, -32}}, Case{0, 1100, 800, {0, 0}}}) {
        // Two equal draws are needed, one for each axis.
        ASSERT_TRUE(test::seedFor(random, {c.r, c.r})) << c.r;
        Picture picture;
        placePicture(run, sized(picture, c.w, c.h), settings);
        EXPECT_EQ(position(), c.expected) << c.r << " with " << c.w;
    }
}

TEST_F(Placement, FloatingFirstFrameDrawsDelaysThenDirectionsThenThePosition) {
    client(1024, 768);
    settings.mode = ModeFloating;
    settings.position = PositionCentered;
    slideshowState.firstFrame = true;
    // Delays from 32767 and 0; then the vertical direction, then the horizontal one.
    const auto seed = test::seedGiving({RandomMax, 0});
    ASSERT_TRUE(seed);
    random.seed(*seed);
    std::vector<std::int32_t> values;
    // Four values belong to the delays and directions. The fifth must still be the next one after
    // the placement, which shows that the position takes no draw.
    for (int i = 0; i < 5; ++i)
        values.push_back(random.next());
    random.seed(*seed);
    Picture picture;
    placePicture(run, sized(picture, 640, 480), settings);
    // A delay is r × 3 / 32767, so the largest draw gives 3 and a draw of 0 gives 0.
    EXPECT_EQ(floatingState.floatDelayX, 3);
    EXPECT_EQ(floatingState.floatDelayY, 0);
    EXPECT_EQ(floatingState.floatDirY, values[2] <= 16383 ? -1 : 1);
    EXPECT_EQ(floatingState.floatDirX, values[3] <= 16383 ? -1 : 1);
    EXPECT_EQ(position(), (platform::Point{192, 144}));
    EXPECT_EQ(random.next(), values[4]);

    // Later pictures keep the position and the directions and get fresh delays only.
    slideshowState.firstFrame = false;
    // A position worked out anew would show: with draws of 0 and 32767 the scattered place would
    // not be 192, 144, and neither would the centre for a 10 x 10 picture.
    settings.position = PositionScattered;
    const FloatingState before = floatingState;
    ASSERT_TRUE(test::seedFor(random, {0, RandomMax}));
    placePicture(run, sized(picture, 10, 10), settings);
    EXPECT_EQ(floatingState.floatDelayX, 0);
    EXPECT_EQ(floatingState.floatDelayY, 3);
    EXPECT_EQ(floatingState.floatDirX, before.floatDirX);
    EXPECT_EQ(floatingState.floatDirY, before.floatDirY);
    EXPECT_EQ(position(), (platform::Point{192, 144}));
}

TEST_F(Placement, FloatingDirectionsComeVerticalFirstAndCoverAllFourDiagonals) {
    client(1024, 768);
    settings.mode = ModeFloating;
    std::set<std::pair<std::int32_t, std::int32_t>> seen;
    Picture picture;
    for (std::uint32_t seed = 0; seed < 40; ++seed) {
        random.seed(seed);
        std::int32_t v[4];
        for (std::int32_t& value : v)
            value = random.next();
        random.seed(seed);
        // Directions are drawn on a first frame only, so the flag is set before every placement.
        slideshowState.firstFrame = true;
        placePicture(run, sized(picture, 100, 100), settings);
        // The division truncates, so 3 comes up only for a draw of 32767 itself; 32766 × 3 / 32767
        // is already 2.
        EXPECT_EQ(floatingState.floatDelayX, v[0] * 3 / RandomMax) << seed;
        EXPECT_EQ(floatingState.floatDelayY, v[1] * 3 / RandomMax) << seed;
        EXPECT_EQ(floatingState.floatDirY, v[2] <= 16383 ? -1 : 1) << seed;
        EXPECT_EQ(floatingState.floatDirX, v[3] <= 16383 ? -1 : 1) << seed;
        seen.insert({floatingState.floatDirX, floatingState.floatDirY});
    }
    EXPECT_EQ(seen, (std::set<std::pair<std::int32_t, std::int32_t>>{
                        {-1, -1}, {-1, 1}, {1, -1}, {1, 1}}));
}

// The counter starts at 0 and must be greater than the delay before the axis moves. With delay 0
// the first call only counts and the second moves, so a delay d of 0 or more gives one move in
// every d + 2 calls. A negative delay is passed at once and moves the picture on each call.
TEST_F(Placement, EachAxisMovesWhenItsCounterHasPassedItsDelay) {
    struct Case {
        std::int32_t delay;
        std::vector<std::int32_t> moves; // 1 where a call moves the picture
    };
    const Case cases[] = {
        {0, {0, 1, 0, 1, 0, 1}},  {1, {0, 0, 1, 0, 0, 1}},  {3, {0, 0, 0, 0, 1, 0}},
        {-1, {1, 1, 1, 1, 1, 1}}, {-2, {1, 1, 1, 1, 1, 1}},
    };
    client(200, 200);
    Picture picture;
    sized(picture, 10, 10);
    for (const Case& c : cases) {
        floatingState = FloatingState{};
        // The values are the horizontal and vertical directions, then the horizontal and vertical
        // delays. The picture goes right and up.
        floatingState = {1, -1, c.delay, c.delay, 0, 0};
        slideshowState.pictureX = 50;
        slideshowState.pictureY = 50;
        for (std::size_t call = 0; call < c.moves.size(); ++call) {
            const platform::Point before = position();
            step(picture);
            EXPECT_EQ(position().x - before.x, c.moves[call]) << c.delay << " call " << call;
            // The vertical direction is -1, so the difference is taken the other way round to
            // compare both axes with the same 0 or 1.
            EXPECT_EQ(before.y - position().y, c.moves[call]) << c.delay << " call " << call;
        }
    }
}

// An axis that runs past its limit is put back on it and turned, and its new delay takes the sign
// of the new direction: r × 3 / 32767 after the left or top edge, r × -3 / 32767 after the right
// or bottom one. For r = 16384 that is 1 or -1. Delays of 0 or below therefore follow a turn left
// or up, and the negative ones make the picture move on every call.
TEST_F(Placement, EdgesTurnThePictureAndDrawANewDelay) {
    struct Case {
        const char* what;
        platform::Point start;
        std::int32_t dirX, dirY;
        std::int32_t r;
        platform::Point end;
        std::int32_t endDirX, endDirY, delayX, delayY;
    };
    // Client 100 x 80, picture 10 x 20: limits 90 and 60. Both axes move on this call.
    const Case cases[] = {
        {"left, r = 0", {0, 30}, -1, 1, 0, {0, 31}, 1, 1, 0, -1},
        {"left, r = 32767", {0, 30}, -1, 1, RandomMax, {0, 31}, 1, 1, 3, -1},
        {"top", {40, 0}, 1, -1, 16384, {41, 0}, 1, 1, -1, 1},
        {"right, r = 0", {90, 30}, 1, 1, 0, {90, 31}, -1, 1, 0, -1},
        {"right, r = 32767", {90, 30}, 1, 1, RandomMax, {90, 31}, -1, 1, -3, -1},
        {"bottom", {40, 60}, -1, 1, 16384, {39, 60}, -1, -1, -1, -1},
    };
    client(100, 80);
    Picture picture;
    sized(picture, 10, 20);
    for (const Case& c : cases) {
        // Delays of -1 let both axes move on this single call; the axis that meets no edge must
        // still hold -1 afterwards.
        floatingState = {c.dirX, c.dirY, -1, -1, 0, 0};
        slideshowState.pictureX = c.start.x;
        slideshowState.pictureY = c.start.y;
        // The first value is for the bounce. The second is a marker that must still be waiting
        // after the step.
        ASSERT_TRUE(test::seedFor(random, {c.r, 12345}));
        step(picture);
        EXPECT_EQ(position(), c.end) << c.what;
        EXPECT_EQ(floatingState.floatDirX, c.endDirX) << c.what;
        EXPECT_EQ(floatingState.floatDirY, c.endDirY) << c.what;
        EXPECT_EQ(floatingState.floatDelayX, c.delayX) << c.what;
        EXPECT_EQ(floatingState.floatDelayY, c.delayY) << c.what;
        EXPECT_EQ(random.next(), 12345) << c.what << ": one value per bounce";
    }
}

// The far limit is 100 - 130 = -30, which lies left of the near limit 0. The near edge puts the
// picture at 0 and turns it right, then the far edge puts it back at -30 and turns it left. The
// result shows that the far edge is handled last.
TEST_F(Placement, APictureWiderThanTheClientIsHeldAtTheFarEdgeLimit) {
    client(100, 80);
    Picture picture;
    sized(picture, 130, 20);
    // With a vertical delay of 5 the picture moves down only twice in 20 calls, from 10 to 12, so
    // no vertical bounce adds a draw.
    floatingState = {-1, 1, -1, 5, 0, 0};
    slideshowState.pictureX = -30;
    slideshowState.pictureY = 10;
    for (int call = 0; call < 20; ++call) {
        random.seed(std::uint32_t(call));
        (void)random.next();
        (void)random.next();
        const std::int32_t third = random.next();
        random.seed(std::uint32_t(call));
        step(picture);
        EXPECT_EQ(slideshowState.pictureX, -30) << call;
        EXPECT_EQ(floatingState.floatDirX, -1) << call;
        // Both horizontal edges meet it on every step, and each draws a value.
        EXPECT_EQ(random.next(), third) << call;
    }
}

// Both limits are 0, so a move either way is undone and turns the picture. The vertical delay of
// 100 keeps that axis still for all 60 calls.
TEST_F(Placement, APictureAsWideAsTheClientStaysPutAndKeepsTurning) {
    client(100, 80);
    Picture picture;
    sized(picture, 100, 20);
    floatingState = {1, 1, -1, 100, 0, 0};
    std::set<std::int32_t> directions;
    for (int call = 0; call < 60; ++call) {
        step(picture);
        ASSERT_EQ(slideshowState.pictureX, 0) << call;
        directions.insert(floatingState.floatDirX);
    }
    EXPECT_EQ(directions, (std::set<std::int32_t>{-1, 1}));
}

// At 140 a picture 100 wide reaches 240 on a client of 200. Placing it leaves the position alone
// and the next step brings it to the limit, 200 - 100 = 100. The fresh delay is 0 or more, so this
// first call makes no move: the edges must be checked even when the axis stands still.
TEST_F(Placement, ALargerNewPictureNearTheRightEdgeIsClampedAndTurnedLeft) {
    client(200, 100);
    settings.mode = ModeFloating;
    Picture picture;
    sized(picture, 50, 20);
    floatingState = {1, 1, 5, 5, 0, 0};
    slideshowState.pictureX = 140;
    slideshowState.pictureY = 10;
    slideshowState.firstFrame = false;
    placePicture(run, sized(picture, 100, 20), settings);
    EXPECT_EQ(slideshowState.pictureX, 140);
    step(picture);
    EXPECT_EQ(slideshowState.pictureX, 100);
    EXPECT_EQ(floatingState.floatDirX, -1);
    // The draw is not fixed here, so only the range of a delay after the right edge, -3 to 0, is
    // checked.
    EXPECT_GE(floatingState.floatDelayX, -3);
    EXPECT_LE(floatingState.floatDelayX, 0);
}

// A floating show from its first frame: after many steps, in which the picture bounces off every
// edge, the screen shows the picture where it stands and black everywhere else.
TEST_F(Placement, TheFrameLineLeavesNoTrail) {
    for (const std::int32_t bits : {32, 16, 8}) {
        headless::reset();
        // The depth has to be set before setupDisplay, which prepares the display state for the
        // current screen.
        headless::setScreen({48, 36}, bits);
        headless::setWindowClientSize(Window, {48, 36});
        releaseDisplayPalette(displayState);
        displayState = DisplayState{};
        setupDisplay(displayState);
        floatingState = FloatingState{};
        random.seed(99);
        client(48, 36);
        settings.mode = ModeFloating;
        settings.position = PositionCentered;
        slideshowState.firstFrame = true;
        Picture picture;
        // Red and green run from 51 to 255 and blue is 153, so no pixel of the picture is black,
        // and neighbouring pixels differ. A leftover trail or a shift by one pixel therefore shows
        // up in the comparison.
        test::makePicture(picture, 10, 7, [](int x, int y) {
            return test::Colour(51 * (1 + x % 5)) << 16 | test::Colour(51 * (1 + y % 5)) << 8 | 153;
        });
        placePicture(run, picture, settings);
        std::set<std::int32_t> xs, ys;
        for (int call = 0; call < 600; ++call) {
            step(picture);
            xs.insert(slideshowState.pictureX);
            ys.insert(slideshowState.pictureY);
        }
        // The range must reach both limits exactly, 48 - 10 = 38 across and 36 - 7 = 29 down;
        // otherwise the run would not have tested every edge.
        EXPECT_EQ(*xs.begin(), 0) << bits;
        EXPECT_EQ(*xs.rbegin(), 38) << bits;
        EXPECT_EQ(*ys.begin(), 0) << bits;
        EXPECT_EQ(*ys.rbegin(), 29) << bits;

        // The picture as the display shows it, drawn once more onto a canvas of its own.
        headless::ScopedCanvas reference({10, 7}, headless::formatForDepth(bits));
        // On a palette display the reference needs the show's palette selected while it is drawn,
        // as the step does on the window, or the colours could not be compared.
        if (displayState.paletteMode) {
            const platform::PaletteSelection selected(reference, displayState.palette);
            drawPicture(displayState, picture, reference, 0, 0);
        } else {
            drawPicture(displayState, picture, reference, 0, 0);
        }
        const platform::Rect at({slideshowState.pictureX, slideshowState.pictureY}, {10, 7});
        for (std::int32_t y = 0; y < 36; ++y)
            for (std::int32_t x = 0; x < 48; ++x) {
                const headless::Rgb expected =
                    at.contains({x, y}) ? headless::pixel(reference, {x - at.x, y - at.y}) : 0;
                ASSERT_EQ(headless::pixel(headless::screen(), {x, y}), expected)
                    << bits << " bits at " << x << "," << y;
            }
        // The count is the same at every depth and is taken while the reference canvas still
        // exists, so anything the 600 steps left behind would change it.
        EXPECT_EQ(headless::liveObjects(), (headless::LiveObjects{0, 0, 0, 1, 0, 0})) << bits;
    }
}

TEST_F(Placement, AFloatingStepRestoresWhatItSelectedAndDrawsThePictureLast) {
    // Eight bits give a palette display, which the expected palette operations below depend on.
    headless::setScreen({40, 30}, 8);
    setupDisplay(displayState);
    client(40, 30);
    Picture picture;
    test::makePicture(picture, 8, 6, test::Colour(0xFF0000));
    slideshowState.pictureX = 10;
    slideshowState.pictureY = 10;
    // With delays of 10 the first call moves nothing, so the picture stays at 10, 10 and the
    // pixels below can be given as fixed places.
    floatingState = {1, 1, 10, 10, 0, 0};
    // This canvas outlives the step, unlike the one in step(), so that its palette and pen can be
    // read afterwards.
    const platform::WindowCanvas canvas(Window);
    {
        // The white ground makes the black line visible; on a black screen it could not be told
        // from the background.
        const platform::SolidBrush white(platform::colourRef(255, 255, 255));
        platform::fillRect(canvas.get(), {0, 0, 40, 30}, white.get());
    }
    // Drops the records of the set-up and the white fill, so that the indexes below count from the
    // step's first operation.
    headless::clearOperationLog();
    floatStep(run, Window, canvas.get(), picture, 40, 30);
    // The line is two pixels wide: one pixel outside the picture and the one beyond it on the
    // left and top; on the right and bottom the second pixel lies under the picture.
    for (const auto& [p, black] : std::vector<std::pair<platform::Point, bool>>{{{7, 12}, false},
                                                                                {{8, 12}, true},
                                                                                {{9, 12}, true},
                                                                                {{18, 12}, true},
                                                                                {{19, 12}, false},
                                                                                {{12, 7}, false},
                                                                                {{12, 8}, true},
                                                                                {{12, 16}, true},
                                                                                {{12, 17}, false}})
        EXPECT_EQ(headless::pixel(headless::screen(), p) == 0, black) << p.x << "," << p.y;
    EXPECT_EQ(platform::currentPalette(canvas.get()), headless::defaultPalette());
    EXPECT_EQ(headless::selectedPen(canvas.get()), headless::defaultPen());
    std::vector<headless::OperationKind> kinds;
    for (const headless::Operation& op : headless::operationLog())
        kinds.push_back(op.kind);
    using K = headless::OperationKind;
    // The lines must come before the rows, since the line's inner pixel on the right and bottom
    // falls on the picture and has to be painted over. The second palette selection puts the
    // former one back before the step is presented.
    EXPECT_EQ(kinds, (std::vector<K>{K::Line, K::Line, K::Line, K::Line, K::SelectPalette,
                                     K::RealizePalette, K::Rows, K::SelectPalette, K::Present}));
    EXPECT_EQ(headless::operationLog().back().canvas, canvas.get()); // the step as a whole
    EXPECT_EQ(headless::operationLog()[4].palette, displayState.palette);
    // The line runs clockwise around the 8 x 6 picture at 10, 10: it starts at 10 - 1 = 9 on both
    // axes, turns at 10 + 8 = 18 and 10 + 6 = 16, and closes where it began.
    EXPECT_EQ(headless::operationLog()[0].from, (platform::Point{9, 9}));
    EXPECT_EQ(headless::operationLog()[0].to, (platform::Point{18, 9}));
    EXPECT_EQ(headless::operationLog()[1].to, (platform::Point{18, 16}));
    EXPECT_EQ(headless::operationLog()[2].to, (platform::Point{9, 16}));
    EXPECT_EQ(headless::operationLog()[3].to, (platform::Point{9, 9}));
    EXPECT_EQ(headless::pixel(headless::screen(), {10, 10}), 0xFF0000u);
}

} // namespace
} // namespace showsaver
