#include "transitions/cell_effects.h"

#include "common/random.h"
#include "platform/headless/headless_input.h"
#include "transitions/effect_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace showsaver {
namespace {

using platform::Rect;
using test::copies;
using test::EffectFixture;

class CellEffectsTest : public testing::Test, protected EffectFixture {
  protected:
    void SetUp() override { random.seed(1); }
};

TEST_F(CellEffectsTest, ShufflingOneCellLeavesTheTableAlone) {
    CellTable& table = *pacing.cells;
    table[0] = 0x00050007;
    table[1] = 0x00010002;
    shuffleCells(table, random, 1);
    EXPECT_EQ(table[0], 0x00050007u);
    EXPECT_EQ(table[1], 0x00010002u);
    // Two cells: the first swap keeps them, the second exchanges them.
    shuffleCells(table, random, 2);
    EXPECT_EQ(table[0], 0x00010002u);
    EXPECT_EQ(table[1], 0x00050007u);
}

// The order itself, worked by hand as for the picture order: j = r × (n - 1) / 32767 for the
// values each seed draws, and the swaps (i, j) in turn.
TEST_F(CellEffectsTest, ShuffleSwapsEachCellWithOneDrawnFromTheWholeTable) {
    const struct Case {
        const char* what;
        std::uint32_t seed;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        // 41, 18467, 6334, 26500, 19169: j is 0, 2, 0, 3, 2.
        {"five cells, seed 1", 1, {1, 2, 4, 3, 0}},
        // 6654, 26038, 5409, 28694, 199, 4728, 22735: j is 1, 4, 0, 5, 0, 0, 4.
        {"seven cells, seed 2026", 2026, {3, 4, 1, 5, 6, 0, 2}},
        // The top value first: the first swap takes the last cell, the second puts it back.
        {"two cells, a top draw", 30091, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CellTable& table = *pacing.cells;
        for (std::uint32_t i = 0; i < c.expected.size(); ++i)
            table[i] = i;
        random.seed(c.seed);
        shuffleCells(table, random, std::int32_t(c.expected.size()));
        EXPECT_EQ(std::vector<std::uint32_t>(table.begin(), table.begin() + c.expected.size()),
                  c.expected);
    }
}

TEST_F(CellEffectsTest, ShuffleIsAPermutationTakingOneValuePerCell) {
    CellTable& table = *pacing.cells;
    for (std::uint32_t i = 0; i < 441; ++i)
        table[i] = i;
    random.seed(3);
    shuffleCells(table, random, 441);
    const std::int32_t after = random.next();
    std::vector<std::uint32_t> shuffled(table.begin(), table.begin() + 441);
    EXPECT_FALSE(std::is_sorted(shuffled.begin(), shuffled.end()));
    std::sort(shuffled.begin(), shuffled.end());
    for (std::uint32_t i = 0; i < 441; ++i)
        ASSERT_EQ(shuffled[i], i);
    random.seed(3);
    for (int i = 0; i < 441; ++i)
        (void)random.next();
    EXPECT_EQ(random.next(), after);
}

// Column and row of every copied cell, recovered from its rectangle.
std::vector<std::pair<std::int32_t, std::int32_t>> copiedCells(std::int32_t w, std::int32_t h) {
    std::vector<std::pair<std::int32_t, std::int32_t>> cells;
    for (const headless::Operation& op : copies()) {
        EXPECT_EQ(op.rect.width, w);
        EXPECT_EQ(op.rect.height, h);
        EXPECT_EQ((op.rect.x + w / 2) % w, 0);
        EXPECT_EQ((op.rect.y + h / 2) % h, 0);
        cells.emplace_back((op.rect.x + w / 2) / w, (op.rect.y + h / 2) / h);
    }
    return cells;
}

struct RevealCase {
    TransitionId id;
    std::int32_t divisions;
    std::int32_t cellWidth;
    std::int32_t cellHeight;
};

// On a screen 1024 wide, Speckle's cells are ceil(1024 / 250) = 5 wide from x = -2 and Blocks'
// ceil(1024 / 20) = 52 wide from x = -26; every cell comes once, in a shuffled order.
TEST_F(CellEffectsTest, CellsComeOnceEachInShuffledOrder) {
    for (const RevealCase c : {RevealCase{TransitionId::Speckle, 250, 5, 1},
                               RevealCase{TransitionId::Blocks, 20, 52, 1}}) {
        prepare({1024, 16});
        run(c.id, FirstFrame::No);
        const auto cells = copiedCells(c.cellWidth, c.cellHeight);
        const std::int32_t n = c.divisions;
        ASSERT_EQ(cells.size(), std::size_t((n + 1) * (n + 1)));
        std::set<std::pair<std::int32_t, std::int32_t>> distinct(cells.begin(), cells.end());
        EXPECT_EQ(distinct.size(), cells.size());
        EXPECT_EQ(distinct.begin()->first, 0);
        EXPECT_EQ(distinct.rbegin()->first, n);
        EXPECT_EQ(distinct.rbegin()->second, n);
        EXPECT_FALSE(std::is_sorted(cells.begin(), cells.end()));
        const auto made = copies();
        const auto leftmost =
            std::min_element(made.begin(), made.end(),
                             [](const auto& a, const auto& b) { return a.rect.x < b.rect.x; });
        EXPECT_EQ(leftmost->rect.x, -c.cellWidth / 2);
        EXPECT_EQ(screenPixels(), newFrame());
    }
}

// Below 250 pixels Speckle's cells are one pixel, starting at c·1; those beyond the screen draw
// nothing.
TEST_F(CellEffectsTest, SpeckleOnASmallScreenCopiesSinglePixels) {
    prepare({37, 23});
    run(TransitionId::Speckle, FirstFrame::No);
    std::size_t visible = 0;
    for (const headless::Operation& op : copies()) {
        ASSERT_EQ(op.rect.width, 1);
        ASSERT_EQ(op.rect.height, 1);
        visible += !op.drawn.isEmpty();
    }
    EXPECT_EQ(visible, std::size_t(37 * 23));
}

TEST_F(CellEffectsTest, BlocksStopAtTheTestAfterAMovement) {
    prepare({203, 117});
    headless::scriptMouseMove(test::SaverWindow, 20); // during cell 20, 1 ms a cell
    run(TransitionId::Blocks, FirstFrame::No);
    EXPECT_EQ(copies().size(), 32u); // tests before cells 0 and 16 pass, the one before 32 stops
    EXPECT_EQ(headless::countOperations(headless::OperationKind::MouseTest), 3u);
}

// GridCoarse on 800 × 600: cells of 100 × 75, at step 25 each 50 × 37 and centred on its point.
TEST_F(CellEffectsTest, GridCoarseHalfwayCellsAreCentredOnTheirPoints) {
    prepare({800, 600});
    run(TransitionId::GridCoarse, FirstFrame::No);
    const auto made = copies();
    ASSERT_EQ(made.size(), std::size_t(51 * 81));
    const std::size_t step25 = 25 * 81; // steps 50 .. 26 come first
    for (std::int32_t c = 0; c <= 8; ++c)
        for (std::int32_t r = 0; r <= 8; ++r)
            ASSERT_EQ(made[step25 + std::size_t(c * 9 + r)].rect,
                      (Rect{c * 100 - 25, r * 75 - 18, 50, 37}))
                << c << "," << r;
    // Step 50 has no size; step 0 is the full cell.
    EXPECT_TRUE(made[0].rect.isEmpty());
    EXPECT_EQ(made[50 * 81].rect, (Rect{-50, -37, 100, 75}));
    EXPECT_EQ(screenPixels(), newFrame());
}

} // namespace
} // namespace showsaver
