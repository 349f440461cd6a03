// The effects on lattices of cells: the grids, whose cells all grow at once from their centre
// points, and Speckle and Blocks, which uncover whole cells one at a time in a shuffled order.
//
// A lattice of n divisions has (n + 1) × (n + 1) points, column c at x = c·w and row r at
// y = r·h with w and h the division sizes; the cell of a point is centred on it, so the cells
// of column and row 0 reach half outside the screen and those of column and row n cover what
// is left at the right and bottom edges.
#pragma once

#include "transitions/effect_steps.h"

#include <cstddef>
#include <cstdint>

namespace showsaver {

// The division counts of the lattices.
inline constexpr std::int32_t GridFineDivisions = 20;
inline constexpr std::int32_t GridCoarseDivisions = 8;
inline constexpr std::int32_t SpeckleDivisions = 250;
inline constexpr std::int32_t BlocksDivisions = 20;

// GridFine and GridCoarse, one paced step k: every cell grows from nothing at step 50 to exactly
// w × h at step 0.
void gridFineStep(const EffectRun& e, std::int32_t k);
void gridCoarseStep(const EffectRun& e, std::int32_t k);

// Speckle and Blocks: before the first cell the table is filled with every cell of the lattice
// and shuffled; step p then uncovers the cell at table position p.
void prepareSpeckle(const EffectRun& e);
void prepareBlocks(const EffectRun& e);
void speckleCell(const EffectRun& e, std::int32_t p);
void blocksCell(const EffectRun& e, std::int32_t p);

// The steps of a cell-by-cell effect on `divisions`: every cell once, a mouse test before every
// sixteenth, and a sleep of `pauseMs` after each.
[[nodiscard]] constexpr StepPlan cellSteps(std::int32_t divisions, std::uint32_t pauseMs) {
    return {0, (divisions + 1) * (divisions + 1) - 1, 16, Pacing::Pause, pauseMs};
}

// Shuffles the first `count` entries of `table` with the show's generator.
void shuffleCells(CellTable& table, RandomGenerator& random, std::int32_t count);

} // namespace showsaver
