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
#include <span>

namespace showsaver {

// Room for Speckle's 251 × 251 cells, kept in static storage so an effect obtains no memory.
// Each entry is a cell: row in the high 16 bits, column in the low 16 bits.
inline constexpr std::size_t CellTableSize = 251 * 251;

// GridFine (20 divisions) and GridCoarse (8): the paced steps 50 down to 0, every cell growing
// from nothing at step 50 to exactly w × h at step 0.
EffectEnd growGrid(const EffectRun& run, std::int32_t divisions);

// Speckle (250 divisions, no pause) and Blocks (20, 1 ms): the cells one at a time in a
// shuffled order, with a mouse test before every sixteenth cell.
EffectEnd revealCells(const EffectRun& run, std::int32_t divisions, std::uint32_t pauseMs);

// Shuffles the first `count` entries of the cell table with the shared generator.
void shuffleCells(std::int32_t count);

// The cell table, for tests; it has no meaning between effects.
[[nodiscard]] std::span<std::uint32_t, CellTableSize> cellTable();

} // namespace showsaver
