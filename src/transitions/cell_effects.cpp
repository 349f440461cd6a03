/*
 * Draws the lattice effects as in-place copies of the frame. The grids compute their rectangles
 * afresh from each step number, while Speckle and Blocks share the run's cell table: preparation
 * fills and shuffles it, then each step unpacks one entry and copies that cell. Preparation must
 * use the same division count as the steps.
 */
#include "transitions/cell_effects.h"

#include "common/random.h"

#include <algorithm>
#include <array>
#include <utility>

namespace showsaver {
namespace {

static_assert((SpeckleDivisions + 1) * (SpeckleDivisions + 1) <= std::int32_t(CellTableSize),
              "the table has room for every cell of the finest lattice");

void growGridStep(const EffectRun& e, std::int32_t k, std::int32_t n) {
    const std::int32_t w = divisionSize(e.width, n);
    const std::int32_t h = divisionSize(e.height, n);
    // Multiplying before dividing keeps growth gradual: for w = 52, step 25 gives 25 × 52 / 50 =
    // 26, starting 13 left of the lattice point.
    const std::int32_t gw = (50 - k) * w / 50;
    const std::int32_t gh = (50 - k) * h / 50;
    for (std::int32_t c = 0; c <= n; ++c)
        for (std::int32_t r = 0; r <= n; ++r)
            e.copyInPlace({c * w - gw / 2, r * h - gh / 2, gw, gh});
}

// Every cell of the lattice, column by column, then shuffled.
void fillCells(const EffectRun& e, std::int32_t n) {
    CellTable& cells = *e.cells;
    for (std::int32_t c = 0; c <= n; ++c)
        for (std::int32_t r = 0; r <= n; ++r)
            cells[std::size_t(c * (n + 1) + r)] = std::uint32_t(r) << 16 | std::uint32_t(c);
    // Blocks fills only the first 441 entries, so the shuffle must stop there or stale entries
    // would mix in.
    shuffleCells(cells, *e.random, (n + 1) * (n + 1));
}

void revealCell(const EffectRun& e, std::int32_t p, std::int32_t n) {
    const std::int32_t w = divisionSize(e.width, n);
    const std::int32_t h = divisionSize(e.height, n);
    const std::uint32_t cell = (*e.cells)[std::size_t(p)];
    const auto c = std::int32_t(cell & 0xFFFFu);
    const auto r = std::int32_t(cell >> 16);
    // Cells are w wide and w apart, so odd sizes still tile: w = 51 gives starts -25, 26, 77.
    e.copyInPlace({c * w - w / 2, r * h - h / 2, w, h});
}

} // namespace

void gridFineStep(const EffectRun& e, std::int32_t k) {
    growGridStep(e, k, GridFineDivisions);
}
void gridCoarseStep(const EffectRun& e, std::int32_t k) {
    growGridStep(e, k, GridCoarseDivisions);
}

void prepareSpeckle(const EffectRun& e) {
    fillCells(e, SpeckleDivisions);
}
void prepareBlocks(const EffectRun& e) {
    fillCells(e, BlocksDivisions);
}
void speckleCell(const EffectRun& e, std::int32_t p) {
    revealCell(e, p, SpeckleDivisions);
}
void blocksCell(const EffectRun& e, std::int32_t p) {
    revealCell(e, p, BlocksDivisions);
}

// Like the picture order, one pass in which every position is exchanged with one drawn from
// the whole table, itself and those already visited included.
void shuffleCells(CellTable& cells, RandomGenerator& random, std::int32_t count) {
    const std::int32_t n = std::clamp(count, std::int32_t(0), std::int32_t(CellTableSize));
    for (std::int32_t i = 0; i < n; ++i) {
        // The scaling can return its upper bound, so n - 1 keeps j within the entries.
        const std::int32_t j = scaleRandom(random.next(), n - 1);
        std::swap(cells[std::size_t(i)], cells[std::size_t(j)]);
    }
}

} // namespace showsaver
