// The copies of chosen steps of every effect, worked out by hand from the effects' descriptions
// on a 203 × 117 client: no side is a multiple of 8, 10, 20, 40 or 50, so every rounded-up
// division differs from the truncated one, and sx = 4 differs from sy = 2.
//
//   sx = 203 / 50 = 4            sy = 117 / 50 = 2
//   ceil(203 / 10) = 21          ceil(117 / 10) = 12      (fingers)
//   ceil(203 / 40) = 6           ceil(117 / 40) = 3       (thin fingers, weave)
//   ceil(203 / 50) = 5           ceil(117 / 50) = 3       (wipes)
//   ceil(203 / 20) = 11          ceil(117 / 20) = 6       (fine grid, blocks)
//   ceil(203 / 8)  = 26          ceil(117 / 8)  = 15      (coarse grid)
//
// Step k of a paced effect with c copies a step starts at copy (50 − k)·c; a Weave pass j at
// copy 204·j, its position k at 204·j + 4·(50 − k).
#include "common/random.h"
#include "transitions/cell_effects.h"
#include "transitions/effect_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace showsaver {
namespace {

using platform::Point;
using platform::Rect;
using test::copies;

struct StepCopy {
    std::size_t index; // position in the effect's list of copies
    Rect to;
    Point from;
};

struct EffectSteps {
    TransitionId id;
    const char* name;
    std::vector<StepCopy> copies;
};

const std::vector<EffectSteps> Steps = {
    {TransitionId::SlideFromLeft,
     "SlideFromLeft",
     {{0, {-200, 0, 203, 117}, {0, 0}},
      {37, {-52, 0, 203, 117}, {0, 0}},
      {50, {0, 0, 203, 117}, {0, 0}}}},
    {TransitionId::SlideFromRight,
     "SlideFromRight",
     {{0, {200, 0, 203, 117}, {0, 0}}, {37, {52, 0, 203, 117}, {0, 0}}}},
    {TransitionId::SlideFromBottom,
     "SlideFromBottom",
     {{0, {0, 100, 203, 117}, {0, 0}}, {37, {0, 26, 203, 117}, {0, 0}}}},
    {TransitionId::SlideFromTop,
     "SlideFromTop",
     {{0, {0, -100, 203, 117}, {0, 0}}, {37, {0, -26, 203, 117}, {0, 0}}}},
    // Strips of 12: the odd strip first, from the right, then the even one, from the left.
    {TransitionId::FingersHorizontal,
     "FingersHorizontal",
     {{0, {200, 12, 203, 12}, {0, 12}},
      {1, {-200, 0, 203, 12}, {0, 0}},
      {8, {200, 108, 203, 12}, {0, 108}},
      {9, {-200, 96, 203, 12}, {0, 96}},
      {374, {52, 60, 203, 12}, {0, 60}},
      {375, {-52, 48, 203, 12}, {0, 48}}}},
    // Strips of 21: the odd strip first, from the bottom, then the even one, from the top.
    {TransitionId::FingersVertical,
     "FingersVertical",
     {{0, {21, 100, 21, 117}, {21, 0}},
      {1, {0, -100, 21, 117}, {0, 0}},
      {8, {189, 100, 21, 117}, {189, 0}},
      {9, {168, -100, 21, 117}, {168, 0}},
      {374, {105, 26, 21, 117}, {105, 0}},
      {375, {84, -26, 21, 117}, {84, 0}}}},
    // Strips of 3, 40 copies a step; strip 39 lies at 117, just below the screen.
    {TransitionId::ThinFingersHorizontal,
     "ThinFingersHorizontal",
     {{0, {200, 3, 203, 3}, {0, 3}},
      {1, {-200, 0, 203, 3}, {0, 0}},
      {38, {200, 117, 203, 3}, {0, 117}},
      {39, {-200, 114, 203, 3}, {0, 114}},
      {1500, {52, 63, 203, 3}, {0, 63}},
      {1501, {-52, 60, 203, 3}, {0, 60}}}},
    {TransitionId::ThinFingersVertical,
     "ThinFingersVertical",
     {{0, {6, 100, 6, 117}, {6, 0}},
      {1, {0, -100, 6, 117}, {0, 0}},
      {38, {234, 100, 6, 117}, {234, 0}},
      {39, {228, -100, 6, 117}, {228, 0}},
      {1500, {126, 26, 6, 117}, {126, 0}},
      {1501, {120, -26, 6, 117}, {120, 0}}}},
    // Pass 0 at k = 50; pass 7 at k = 13 (columns 7 and 33, rows 7 and 33); pass 20 at k = 0,
    // where column and row 20 come twice.
    {TransitionId::Weave,
     "Weave",
     {{0, {0, 100, 6, 17}, {0, 0}},
      {1, {200, 0, 3, 3}, {0, 0}},
      {2, {240, 0, 6, 17}, {240, 100}},
      {3, {0, 120, 3, 3}, {200, 120}},
      {1576, {42, 26, 6, 91}, {42, 0}},
      {1577, {52, 21, 151, 3}, {0, 21}},
      {1578, {198, 0, 6, 91}, {198, 26}},
      {1579, {0, 99, 151, 3}, {52, 99}},
      {4280, {120, 0, 6, 117}, {120, 0}},
      {4281, {0, 60, 203, 3}, {0, 60}},
      {4282, {120, 0, 6, 117}, {120, 0}},
      {4283, {0, 60, 203, 3}, {0, 60}}}},
    // Step 13: halves of 4·13 / 2 = 26 and 2·13 / 2 = 13, size 37·4 × 37·2; then the final copy.
    {TransitionId::ZoomFromCentre,
     "ZoomFromCentre",
     {{0, {100, 50, 0, 0}, {100, 50}},
      {37, {26, 13, 148, 74}, {26, 13}},
      {50, {0, 0, 200, 100}, {0, 0}},
      {51, {0, 0, 203, 117}, {0, 0}}}},
    // Steps 50, 37 and the last, 24.
    {TransitionId::ZoomFromEdges,
     "ZoomFromEdges",
     {{0, {0, 0, 203, 17}, {0, 0}},
      {1, {0, 0, 3, 117}, {0, 0}},
      {2, {203, 0, 3, 117}, {203, 0}},
      {3, {0, 117, 203, 17}, {0, 117}},
      {52, {0, 0, 203, 43}, {0, 0}},
      {53, {0, 0, 55, 117}, {0, 0}},
      {54, {151, 0, 55, 117}, {151, 0}},
      {55, {0, 91, 203, 43}, {0, 91}},
      {104, {0, 0, 203, 69}, {0, 0}},
      {105, {0, 0, 107, 117}, {0, 0}},
      {106, {99, 0, 107, 117}, {99, 0}},
      {107, {0, 65, 203, 69}, {0, 65}}}},
    {TransitionId::ShutterTopBottom,
     "ShutterTopBottom",
     {{0, {0, 0, 203, 17}, {0, 0}},
      {1, {0, 117, 203, 17}, {0, 117}},
      {74, {0, 0, 203, 91}, {0, 0}},
      {75, {0, 43, 203, 91}, {0, 43}},
      {100, {0, 0, 203, 117}, {0, 0}},
      {101, {0, 17, 203, 117}, {0, 17}}}},
    {TransitionId::ShutterLeftRight,
     "ShutterLeftRight",
     {{0, {0, 0, 3, 117}, {0, 0}},
      {1, {203, 0, 3, 117}, {203, 0}},
      {74, {0, 0, 151, 117}, {0, 0}},
      {75, {55, 0, 151, 117}, {55, 0}},
      {100, {0, 0, 203, 117}, {0, 0}},
      {101, {3, 0, 203, 117}, {3, 0}}}},
    {TransitionId::WipeLeftToRight,
     "WipeLeftToRight",
     {{0, {-47, 0, 5, 117}, {-47, 0}},
      {37, {138, 0, 5, 117}, {138, 0}},
      {50, {203, 0, 5, 117}, {203, 0}}}},
    {TransitionId::WipeTopToBottom,
     "WipeTopToBottom",
     {{0, {0, -33, 203, 3}, {0, -33}},
      {37, {0, 78, 203, 3}, {0, 78}},
      {50, {0, 117, 203, 3}, {0, 117}}}},
    // 441 copies a step, column by column. Step 13: cells of 37·11 / 50 = 8 by 37·6 / 50 = 4;
    // step 0: 11 × 6, centred on the points.
    {TransitionId::GridFine,
     "GridFine",
     {{0, {0, 0, 0, 0}, {0, 0}},
      {16385, {29, 28, 8, 4}, {29, 28}},        // step 13, column 3, row 5
      {22050, {-5, -3, 11, 6}, {-5, -3}},       // step 0, column 0, row 0
      {22490, {215, 117, 11, 6}, {215, 117}}}}, // step 0, column 20, row 20
    // 81 copies a step. Step 13: 37·26 / 50 = 19 by 37·15 / 50 = 11.
    {TransitionId::GridCoarse,
     "GridCoarse",
     {{3022, {43, 100, 19, 11}, {43, 100}},     // step 13, column 2, row 7
      {4130, {195, 113, 26, 15}, {195, 113}}}}, // step 0, column 8, row 8
};

class EffectStepsTest : public testing::TestWithParam<EffectSteps>, protected test::EffectFixture {
  protected:
    void SetUp() override {
        random.seed(1);
        prepare({203, 117});
    }
};

TEST_P(EffectStepsTest, ChosenStepsCopyTheseRectangles) {
    run(GetParam().id, FirstFrame::Yes);
    const std::vector<headless::Operation> made = copies();
    for (const StepCopy& c : GetParam().copies) {
        ASSERT_LT(c.index, made.size());
        EXPECT_EQ(made[c.index].rect, c.to) << "copy " << c.index;
        EXPECT_EQ(made[c.index].from, c.from) << "copy " << c.index;
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectStepsTest, testing::ValuesIn(Steps),
                         [](const testing::TestParamInfo<EffectSteps>& info) {
                             return std::string(info.param.name);
                         });

// Speckle and Blocks uncover the cells in the order of the shuffled table. The table is filled
// column by column (entry c·(n + 1) + r holds column c, row r) before the shuffle, so with the
// same seed the shuffle of the positions 0, 1, 2, ... tells which cell comes at each copy.
struct CellCase {
    TransitionId id;
    std::int32_t divisions;
    std::int32_t w, h;
};

TEST(CellStepsTest, EachCopyIsTheCellTheShuffledTableNames) {
    RandomGenerator random;
    for (const CellCase c :
         {CellCase{TransitionId::Speckle, 250, 1, 1}, CellCase{TransitionId::Blocks, 20, 11, 6}}) {
        SCOPED_TRACE(c.divisions);
        const std::int32_t count = (c.divisions + 1) * (c.divisions + 1);
        const auto table = std::make_unique<CellTable>();
        for (std::int32_t i = 0; i < count; ++i)
            (*table)[std::size_t(i)] = std::uint32_t(i);
        random.seed(7);
        shuffleCells(*table, random, count);
        const std::vector<std::uint32_t> position(table->begin(), table->begin() + count);

        test::EffectFixture fixture;
        fixture.random.seed(7); // the generator the show hands the effect
        fixture.prepare({203, 117});
        fixture.run(c.id, FirstFrame::Yes);
        const std::vector<headless::Operation> made = copies();
        ASSERT_EQ(made.size(), std::size_t(count));
        for (std::int32_t p = 0; p < count; ++p) {
            const auto entry = std::int32_t(position[std::size_t(p)]);
            const std::int32_t column = entry / (c.divisions + 1), row = entry % (c.divisions + 1);
            const Rect cell{column * c.w - c.w / 2, row * c.h - c.h / 2, c.w, c.h};
            ASSERT_EQ(made[std::size_t(p)].rect, cell) << "copy " << p;
            ASSERT_EQ(made[std::size_t(p)].from, cell.origin()) << "copy " << p;
        }
    }
}

} // namespace
} // namespace showsaver
