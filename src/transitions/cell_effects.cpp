#include "transitions/cell_effects.h"

#include "common/random.h"

#include <algorithm>
#include <array>
#include <utility>

namespace showsaver {
namespace {

std::array<std::uint32_t, CellTableSize> cells;

// Speckle's 250 divisions are what the table has room for.
constexpr std::int32_t MaxDivisions = 250;

} // namespace

std::span<std::uint32_t, CellTableSize> cellTable() {
    return cells;
}

EffectEnd growGrid(const EffectRun& run, std::int32_t divisions) {
    const std::int32_t n = std::max(divisions, std::int32_t(1));
    const std::int32_t w = divisionSize(run.width, n);
    const std::int32_t h = divisionSize(run.height, n);
    return runSteps(run, PacedSteps, [&](std::int32_t k) {
        const std::int32_t gw = (50 - k) * w / 50;
        const std::int32_t gh = (50 - k) * h / 50;
        for (std::int32_t c = 0; c <= n; ++c)
            for (std::int32_t r = 0; r <= n; ++r)
                run.copyInPlace({c * w - gw / 2, r * h - gh / 2, gw, gh});
    });
}

// Like the picture order, one pass in which every position is exchanged with one drawn from
// the whole table, itself and those already visited included.
void shuffleCells(std::int32_t count) {
    const std::int32_t n = std::clamp(count, std::int32_t(0), std::int32_t(CellTableSize));
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t j = scaleRandom(nextRandom(), n - 1);
        std::swap(cells[std::size_t(i)], cells[std::size_t(j)]);
    }
}

EffectEnd revealCells(const EffectRun& run, std::int32_t divisions, std::uint32_t pauseMs) {
    const std::int32_t n = std::clamp(divisions, std::int32_t(1), MaxDivisions);
    const std::int32_t w = divisionSize(run.width, n);
    const std::int32_t h = divisionSize(run.height, n);
    for (std::int32_t c = 0; c <= n; ++c)
        for (std::int32_t r = 0; r <= n; ++r)
            cells[std::size_t(c * (n + 1) + r)] = std::uint32_t(r) << 16 | std::uint32_t(c);
    const std::int32_t cellCount = (n + 1) * (n + 1);
    shuffleCells(cellCount);
    const StepPlan plan{0, cellCount - 1, 16, Pacing::Pause, pauseMs};
    return runSteps(run, plan, [&](std::int32_t p) {
        const std::uint32_t cell = cells[std::size_t(p)];
        const auto c = std::int32_t(cell & 0xFFFFu);
        const auto r = std::int32_t(cell >> 16);
        run.copyInPlace({c * w - w / 2, r * h - h / 2, w, h});
    });
}

} // namespace showsaver
