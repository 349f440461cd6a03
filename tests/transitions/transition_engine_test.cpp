#include "transitions/transition_engine.h"

#include "common/random.h"
#include "platform/headless/headless_input.h"
#include "transitions/effect_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace showsaver {
namespace {

using headless::OperationKind;
using platform::Rect;
using platform::Size;
using test::copies;
using test::EffectFixture;

// What each effect does when it runs to its end, whatever the client size.
struct EffectCase {
    TransitionId id;
    const char* name;
    int copies;     // copies made
    int mouseTests; // tests made when the first frame is not being shown
    int drawTimes;  // steps, passes or paused cells: distinct times at which copies are made
    int pacedSteps; // steps that wait for the step delay
    int sleeps;     // 1 ms sleeps
    int before;     // copies before the first mouse test
    int between;    // copies between two mouse tests
    int after;      // copies after the last mouse test
};

// Paced steps tested before 48, 44, ..., 0 with c copies a step: 2c before the first test, 4c
// between tests and c after the last, 13 tests in all.
constexpr EffectCase paced(TransitionId id, const char* name, int c, int extraAfter = 0) {
    return {id,    name,  51 * c + extraAfter, 13, 51 + extraAfter, 51, 0,
            2 * c, 4 * c, c + extraAfter};
}

const std::vector<EffectCase> Effects = {
    paced(TransitionId::SlideFromLeft, "SlideFromLeft", 1),
    paced(TransitionId::SlideFromRight, "SlideFromRight", 1),
    paced(TransitionId::SlideFromBottom, "SlideFromBottom", 1),
    paced(TransitionId::SlideFromTop, "SlideFromTop", 1),
    paced(TransitionId::FingersHorizontal, "FingersHorizontal", 10),
    paced(TransitionId::FingersVertical, "FingersVertical", 10),
    paced(TransitionId::ThinFingersHorizontal, "ThinFingersHorizontal", 40),
    paced(TransitionId::ThinFingersVertical, "ThinFingersVertical", 40),
    // 21 passes of 204 copies, each pass tested.
    {TransitionId::Weave, "Weave", 21 * 204, 21, 21, 21, 0, 0, 204, 204},
    // One final copy of the whole frame after step 0.
    paced(TransitionId::ZoomFromCentre, "ZoomFromCentre", 1, 1),
    // Steps 50 down to 24: 27 steps, tests before 48, 44, ..., 24.
    {TransitionId::ZoomFromEdges, "ZoomFromEdges", 27 * 4, 7, 27, 27, 0, 8, 16, 4},
    paced(TransitionId::ShutterTopBottom, "ShutterTopBottom", 2),
    paced(TransitionId::ShutterLeftRight, "ShutterLeftRight", 2),
    paced(TransitionId::WipeLeftToRight, "WipeLeftToRight", 1),
    paced(TransitionId::WipeTopToBottom, "WipeTopToBottom", 1),
    paced(TransitionId::GridFine, "GridFine", 21 * 21),
    paced(TransitionId::GridCoarse, "GridCoarse", 9 * 9),
    // Cells one at a time, tested before every sixteenth: 63001 = 3937 × 16 + 9.
    {TransitionId::Speckle, "Speckle", 63001, 3938, 1, 0, 0, 0, 16, 9},
    // 441 = 27 × 16 + 9, each cell followed by a 1 ms sleep.
    {TransitionId::Blocks, "Blocks", 441, 28, 441, 0, 441, 0, 16, 9},
};

// Narrower than 50 (sx = 0), sides that are multiples of none of 10, 40 and 50, and a usual one.
const std::vector<Size> ClientSizes = {{37, 23}, {203, 117}, {320, 240}};

std::string sizeName(Size s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

class EffectTest : public testing::TestWithParam<std::tuple<EffectCase, Size>>,
                   protected EffectFixture {
  protected:
    void SetUp() override {
        random.seed(1);
        prepare(std::get<1>(GetParam()));
    }
    const EffectCase& effect() const { return std::get<0>(GetParam()); }
};

TEST_P(EffectTest, RunsToItsEndCoveringTheScreenWithTheNewFrame) {
    const EffectCase& e = effect();
    EXPECT_EQ(run(e.id, FirstFrame::No), TransitionOutcome::Finished);

    EXPECT_EQ(screenPixels(), newFrame());
    EXPECT_EQ(copies().size(), std::size_t(e.copies));
    EXPECT_EQ(headless::countOperations(OperationKind::MouseTest), std::size_t(e.mouseTests));
    EXPECT_EQ(test::drawingTimes(), std::size_t(e.drawTimes));
    EXPECT_EQ(headless::countOperations(OperationKind::Sleep), std::size_t(e.sleeps));
    // Every paced step lasts 12 virtual ms: its start reading, then readings until more than
    // 10 ms have passed. Sleeps add their length.
    EXPECT_EQ(headless::now(), std::uint32_t(e.pacedSteps * 12 + e.sleeps));
    EXPECT_EQ(headless::tickReads(), std::uint64_t(e.pacedSteps * 12));

    const std::vector<int> gaps = test::copiesBetweenTests();
    ASSERT_EQ(gaps.size(), std::size_t(e.mouseTests + 1));
    EXPECT_EQ(gaps.front(), e.before);
    EXPECT_EQ(gaps.back(), e.after);
    for (std::size_t i = 1; i + 1 < gaps.size(); ++i)
        ASSERT_EQ(gaps[i], e.between) << "between tests " << i - 1 << " and " << i;

    for (const headless::Operation& op : copies()) {
        ASSERT_EQ(op.canvas, screen());
        ASSERT_EQ(op.source, frame());
    }
    for (const headless::Operation& op : test::operationsOf(OperationKind::MouseTest))
        ASSERT_EQ(op.window, test::SaverWindow);
}

// Every state of the effect that time lets be seen is presented, and no more often than once a
// step, a pass or a batch of cells between two mouse tests, plus the end of the frame.
TEST_P(EffectTest, PresentsEachStateBeforeTimeMovesOn) {
    const EffectCase& e = effect();
    for (const FirstFrame first : {FirstFrame::No, FirstFrame::Yes}) {
        random.seed(1);
        prepare(size());
        run(e.id, first);
        EXPECT_EQ(test::unpresentedDrawing(screen()), "");
        const std::size_t presents = headless::countOperations(OperationKind::Present);
        EXPECT_GE(presents, std::size_t(e.drawTimes));
        EXPECT_LE(presents, std::size_t(e.drawTimes + e.mouseTests + 1));
        for (const headless::Operation& op : test::operationsOf(OperationKind::Present))
            ASSERT_EQ(op.canvas, screen());
    }
}

TEST_P(EffectTest, FirstFrameRunsToItsEndWithoutMouseTests) {
    const EffectCase& e = effect();
    headless::scriptMouseMove(test::SaverWindow, 0); // pending from the start
    run(e.id, FirstFrame::Yes);
    EXPECT_EQ(headless::countOperations(OperationKind::MouseTest), 0u);
    EXPECT_EQ(copies().size(), std::size_t(e.copies));
    EXPECT_EQ(screenPixels(), newFrame());
}

// A movement that arrives after one test is seen at the next one: the effect stops there,
// having drawn exactly what an undisturbed run draws up to that test.
TEST_P(EffectTest, MouseMovementStopsTheEffectAtTheNextTest) {
    const EffectCase& e = effect();
    run(e.id, FirstFrame::No);
    const std::vector<headless::Operation> undisturbed = headless::operationLog();
    const auto tests = test::operationsOf(OperationKind::MouseTest);
    ASSERT_GE(tests.size(), 2u);
    const std::uint32_t arrival = tests[1].time;
    // The test at which the movement is seen: the first made at or after its arrival.
    const auto seenAt = std::find_if(undisturbed.begin(), undisturbed.end(), [&](const auto& op) {
        return op.kind == OperationKind::MouseTest && op.time >= arrival;
    });
    ASSERT_NE(seenAt, undisturbed.end());

    random.seed(1);
    prepare(size());
    headless::scriptMouseMove(test::SaverWindow + 1, 0); // another window's movement is not ours
    headless::scriptMouseMove(test::SaverWindow, arrival);
    EXPECT_EQ(run(e.id, FirstFrame::No), TransitionOutcome::StoppedByMouse);

    // The same calls up to the test that sees the movement, then the frame's closing present.
    const auto& log = headless::operationLog();
    const std::size_t seen = std::size_t(seenAt - undisturbed.begin());
    ASSERT_EQ(log.size(), seen + 2);
    for (std::size_t i = 0; i < seen; ++i) {
        ASSERT_EQ(log[i].kind, undisturbed[i].kind) << i;
        ASSERT_EQ(log[i].rect, undisturbed[i].rect) << i;
        ASSERT_EQ(log[i].from, undisturbed[i].from) << i;
    }
    EXPECT_EQ(log[seen].kind, OperationKind::MouseTest);
    EXPECT_TRUE(log[seen].found);
    EXPECT_EQ(log.back().kind, OperationKind::Present);
    EXPECT_EQ(test::unpresentedDrawing(screen()), "");

    // The screen shows those copies and nothing else: replay them onto the old picture.
    const std::vector<headless::Rgb> stopped = screenPixels();
    const std::vector<headless::Operation> drawn = copies();
    prepare(size());
    for (const headless::Operation& op : drawn)
        platform::copyRect(screen(), op.rect, frame(), op.from);
    EXPECT_EQ(stopped, screenPixels());
    // On a client narrower or lower than 50 pixels many effects cover the screen at once.
    if (size().width >= 50 && size().height >= 50) {
        EXPECT_NE(stopped, newFrame()) << "the effect stopped before it had covered the screen";
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectTest,
                         testing::Combine(testing::ValuesIn(Effects),
                                          testing::ValuesIn(ClientSizes)),
                         [](const testing::TestParamInfo<std::tuple<EffectCase, Size>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    sizeName(std::get<1>(info.param));
                         });

class EngineTest : public testing::Test, protected EffectFixture {
  protected:
    void SetUp() override {
        random.seed(1);
        prepare({203, 117});
    }
};

// A movement during step 47 is seen at the test before step 44: the screen shows step 45, the
// new frame slid in by W - 45·sx pixels over the old picture.
TEST_F(EngineTest, MovementDuringStep47LeavesStep45OnTheScreen) {
    run(TransitionId::SlideFromLeft, FirstFrame::No);
    const std::uint32_t step47 = copies()[3].time;
    prepare({203, 117});
    headless::scriptMouseMove(test::SaverWindow, step47);
    run(TransitionId::SlideFromLeft, FirstFrame::No);

    EXPECT_EQ(copies().size(), 6u);
    const std::int32_t sx = 203 / 50, shown = 203 - 45 * sx;
    for (std::int32_t y = 0; y < 117; ++y)
        for (std::int32_t x = 0; x < 203; ++x)
            ASSERT_EQ(headless::pixel(screen(), {x, y}),
                      x < shown ? test::newPixel(x + 45 * sx, y) : test::oldPixel(x, y))
                << x << "," << y;
}

// Weave's pass 0 brings in column 0 and row 0 and their partners 40, which lie beyond the edge
// even where 40 divisions fit the screen exactly; everything else is still the old picture.
TEST_F(EngineTest, WeaveFirstPassBringsInTheOuterColumnAndRow) {
    prepare({240, 120});                             // columns of 6, rows of 3
    headless::scriptMouseMove(test::SaverWindow, 2); // after pass 0's test at time 1
    run(TransitionId::Weave, FirstFrame::No);
    EXPECT_EQ(copies().size(), 204u);
    for (std::int32_t y = 0; y < 120; ++y)
        for (std::int32_t x = 0; x < 240; ++x)
            ASSERT_EQ(headless::pixel(screen(), {x, y}),
                      x < 6 || y < 3 ? test::newPixel(x, y) : test::oldPixel(x, y))
                << x << "," << y;
}

// Within each of its positions a Weave strip shows the end that leads: a column rising from the
// bottom shows its top part, flush with the bottom edge; one coming down from the top shows its
// bottom part, flush with the top edge; likewise for rows from the right and from the left.
TEST_F(EngineTest, WeaveStripsLeadWithTheirFarEnd) {
    run(TransitionId::Weave, FirstFrame::No);
    const auto made = copies();
    ASSERT_EQ(made.size(), 21u * 204u);
    for (std::size_t i = 0; i < made.size(); i += 4) {
        const Rect rising = made[i].rect, fromRight = made[i + 1].rect;
        const Rect falling = made[i + 2].rect, fromLeft = made[i + 3].rect;
        ASSERT_EQ(rising.bottom(), 117);
        ASSERT_EQ(made[i].from.y, 0);
        ASSERT_EQ(fromRight.right(), 203);
        ASSERT_EQ(made[i + 1].from.x, 0);
        ASSERT_EQ(falling.y, 0);
        ASSERT_EQ(made[i + 2].from.y + falling.height, 117);
        ASSERT_EQ(fromLeft.x, 0);
        ASSERT_EQ(made[i + 3].from.x + fromLeft.width, 203);
        // Each strip keeps its column or row.
        ASSERT_EQ(made[i].from.x, rising.x);
        ASSERT_EQ(made[i + 1].from.y, fromRight.y);
        ASSERT_EQ(made[i + 2].from.x, falling.x);
        ASSERT_EQ(made[i + 3].from.y, fromLeft.y);
    }
}

struct PlainCopyCase {
    const char* name;
    std::int32_t mode;
    std::int32_t id;
    Preview preview;
    FirstFrame firstFrame;
};

class PlainCopy : public EngineTest, public testing::WithParamInterface<PlainCopyCase> {};

// These ways of copying bring the whole frame at once and never look at the mouse.
TEST_P(PlainCopy, CopiesTheWholeFrameOnce) {
    const PlainCopyCase& c = GetParam();
    headless::scriptMouseMove(test::SaverWindow, 0);
    run(TransitionId(c.id), c.firstFrame, c.mode, c.preview);
    ASSERT_EQ(copies().size(), 1u);
    EXPECT_EQ(copies()[0].rect, (Rect{0, 0, 203, 117}));
    EXPECT_EQ(copies()[0].from, (platform::Point{0, 0}));
    EXPECT_EQ(headless::countOperations(OperationKind::MouseTest), 0u);
    EXPECT_EQ(screenPixels(), newFrame());
    EXPECT_EQ(headless::countOperations(OperationKind::Present), 1u);
    EXPECT_EQ(test::unpresentedDrawing(screen()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainCopy,
    testing::Values(
        PlainCopyCase{"none", ModeTransition, 0, Preview::No, FirstFrame::No},
        PlainCopyCase{"idAbove19", ModeTransition, 20, Preview::No, FirstFrame::No},
        PlainCopyCase{"negativeId", ModeTransition, -1, Preview::No, FirstFrame::No},
        PlainCopyCase{"previewTransition", ModeTransition, 5, Preview::Yes, FirstFrame::No},
        PlainCopyCase{"previewCollage", ModeCollage, 5, Preview::Yes, FirstFrame::No},
        PlainCopyCase{"previewSpeckle", ModeTransition, 18, Preview::Yes, FirstFrame::Yes},
        PlainCopyCase{"slideShow", ModeSlideShow, 3, Preview::No, FirstFrame::No},
        PlainCopyCase{"floating", ModeFloating, 12, Preview::No, FirstFrame::No},
        PlainCopyCase{"collageFirstFrame", ModeCollage, 9, Preview::No, FirstFrame::Yes}),
    [](const testing::TestParamInfo<PlainCopyCase>& info) { return info.param.name; });

TEST_F(EngineTest, CollageCopiesOnlyThePictureAfterTheFirstFrame) {
    picture_.width = 50;
    picture_.height = 30;
    pictureX = 160;
    pictureY = 100; // reaching past the right and bottom edges
    run(TransitionId::Weave, FirstFrame::No, ModeCollage);
    ASSERT_EQ(copies().size(), 1u);
    EXPECT_EQ(copies()[0].rect, (Rect{160, 100, 50, 30}));
    EXPECT_EQ(copies()[0].from, (platform::Point{160, 100}));
    const Rect picture{160, 100, 50, 30};
    for (std::int32_t y = 0; y < 117; ++y)
        for (std::int32_t x = 0; x < 203; ++x)
            ASSERT_EQ(headless::pixel(screen(), {x, y}),
                      picture.contains({x, y}) ? test::newPixel(x, y) : test::oldPixel(x, y));
}

TEST_F(EngineTest, AnyOtherModeRunsTheEffect) {
    run(TransitionId::WipeLeftToRight, FirstFrame::No, 7);
    EXPECT_EQ(copies().size(), 51u);
    EXPECT_EQ(screenPixels(), newFrame());
}

// With sx = 0 the horizontal movements stand still: sliding copies the frame in place at every
// step, and the left-right shutter covers the screen with its first copy.
TEST_F(EngineTest, NarrowClientHasNoHorizontalMovement) {
    prepare({37, 23});
    run(TransitionId::SlideFromLeft, FirstFrame::No);
    for (const headless::Operation& op : copies())
        ASSERT_EQ(op.rect, (Rect{0, 0, 37, 23}));

    prepare({37, 23});
    run(TransitionId::ShutterLeftRight, FirstFrame::No);
    EXPECT_EQ(copies()[0].rect, (Rect{0, 0, 37, 23}));
    EXPECT_EQ(copies()[0].drawn, (Rect{0, 0, 37, 23}));
}

TEST_F(EngineTest, ZoomFromEdgesLastStepBandsOverlap) {
    prepare({320, 240}); // sx 6, sy 4; the last step is 24
    run(TransitionId::ZoomFromEdges, FirstFrame::No);
    const auto made = copies();
    ASSERT_EQ(made.size(), 108u);
    const std::vector<Rect> last = {made[104].rect, made[105].rect, made[106].rect, made[107].rect};
    EXPECT_EQ(last,
              (std::vector<Rect>{
                  {0, 0, 320, 144}, {0, 0, 176, 240}, {164, 0, 176, 240}, {0, 136, 320, 144}}));
}

TEST_F(EngineTest, ZoomFromCentreEndsWithTheWholeFrame) {
    run(TransitionId::ZoomFromCentre, FirstFrame::No);
    const auto made = copies();
    // Step 0 is 50·sx × 50·sy at the origin; the remainder strips need the final copy.
    EXPECT_EQ(made[50].rect, (Rect{0, 0, 200, 100}));
    EXPECT_EQ(made[51].rect, (Rect{0, 0, 203, 117}));
}

TEST_F(EngineTest, SlidesStartWithTheRemainderSliverShown) {
    run(TransitionId::SlideFromRight, FirstFrame::No);
    // Step 50 at 203 wide: the frame starts at 50·4 = 200, three columns in.
    EXPECT_EQ(copies()[0].drawn, (Rect{200, 0, 3, 117}));
}

TEST_F(EngineTest, WipeStartsAtOrBeforeTheLeftEdgeAndEndsBeyondTheRight) {
    run(TransitionId::WipeLeftToRight, FirstFrame::No); // strips of ceil(203 / 50) = 5
    const auto made = copies();
    EXPECT_EQ(made.front().rect, (Rect{203 - 250, 0, 5, 117}));
    EXPECT_EQ(made[50].rect, (Rect{203, 0, 5, 117}));
    EXPECT_TRUE(made[50].drawn.isEmpty());
}

// A picture that did not load leaves no frame: the effect copies the screen onto itself.
TEST_F(EngineTest, ScreenAsItsOwnFrameKeepsOrMovesItsPicture) {
    runTransition(
        pacing, random,
        request(TransitionId::None, FirstFrame::No, ModeTransition, Preview::No, screen()));
    EXPECT_EQ(screenPixels(), oldScreen());

    runTransition(pacing, random,
                  request(TransitionId::SlideFromBottom, FirstFrame::Yes, ModeTransition,
                          Preview::No, screen()));
    // Each step moves the screen down by sy·k (2·k); row 0 stays until the last, in-place step.
    for (std::int32_t x = 0; x < 203; ++x)
        ASSERT_EQ(headless::pixel(screen(), {x, 0}), test::oldPixel(x, 0));
    EXPECT_NE(screenPixels(), oldScreen());
}

} // namespace
} // namespace showsaver
