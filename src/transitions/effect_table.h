// Every transition effect in one table: its number, the settings switch of its group, the
// function that draws one of its steps and how those steps run. The choice reads the groups,
// the engine the rest; a new effect is a new row (and its number and step function).
#pragma once

#include "settings/show_settings.h"
#include "transitions/cell_effects.h"
#include "transitions/effect_steps.h"
#include "transitions/moving_effects.h"
#include "transitions/transition_choice.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace showsaver {

enum class FinalCopy { None, WholeFrame };

struct EffectRow {
    TransitionId id;
    std::int32_t ShowSettings::*group; // the switch that enables the effect
    void (*drawStep)(const EffectRun&, std::int32_t);
    StepPlan plan = PacedSteps;
    void (*prepare)(const EffectRun&) = nullptr; // before the first step
    FinalCopy finalCopy = FinalCopy::None;       // after the last step, unless stopped
};

// Weave's 21 passes are tested each, not every fourth like the steps of the other effects. A
// pass makes 204 copies, many of them a whole column or row, with no wait in between, so on a
// slow display a pass can take far longer than the step delay, and four passes far longer than
// the four steps between two tests elsewhere; a test per pass keeps the answer to the mouse
// within one pass, and one queue peek costs nothing beside 204 copies.
inline constexpr StepPlan WeavePasses{0, 20, 1, Pacing::StepDelay, 0};
inline constexpr StepPlan ZoomFromEdgesSteps{50, 24, 4, Pacing::StepDelay, 0};

// Row i is effect i + 1; None has no row.
inline constexpr std::array<EffectRow, 19> effectTable = {{
    {TransitionId::SlideFromLeft, &ShowSettings::slide, slideFromLeft},
    {TransitionId::SlideFromRight, &ShowSettings::slide, slideFromRight},
    {TransitionId::SlideFromBottom, &ShowSettings::slide, slideFromBottom},
    {TransitionId::SlideFromTop, &ShowSettings::slide, slideFromTop},
    {TransitionId::FingersHorizontal, &ShowSettings::fingers, fingersHorizontal},
    {TransitionId::FingersVertical, &ShowSettings::fingers, fingersVertical},
    {TransitionId::ThinFingersHorizontal, &ShowSettings::tfingers, thinFingersHorizontal},
    {TransitionId::ThinFingersVertical, &ShowSettings::tfingers, thinFingersVertical},
    {TransitionId::Weave, &ShowSettings::weave, weavePass, WeavePasses},
    {TransitionId::ZoomFromCentre, &ShowSettings::zoom, zoomFromCentre, PacedSteps, nullptr,
     FinalCopy::WholeFrame},
    {TransitionId::ZoomFromEdges, &ShowSettings::zoom, zoomFromEdges, ZoomFromEdgesSteps},
    {TransitionId::ShutterTopBottom, &ShowSettings::shutter, shutterTopBottom},
    {TransitionId::ShutterLeftRight, &ShowSettings::shutter, shutterLeftRight},
    {TransitionId::WipeLeftToRight, &ShowSettings::wiper, wipeLeftToRight},
    {TransitionId::WipeTopToBottom, &ShowSettings::wiper, wipeTopToBottom},
    {TransitionId::GridFine, &ShowSettings::grid, gridFineStep},
    {TransitionId::GridCoarse, &ShowSettings::grid, gridCoarseStep},
    {TransitionId::Speckle, &ShowSettings::speckle, speckleCell, cellSteps(SpeckleDivisions, 0),
     prepareSpeckle},
    {TransitionId::Blocks, &ShowSettings::blocks, blocksCell, cellSteps(BlocksDivisions, 1),
     prepareBlocks},
}};

// The number of effects, not counting None.
inline constexpr std::int32_t TransitionCount = std::int32_t(effectTable.size());

[[nodiscard]] constexpr bool rowsInNumberOrder() {
    for (std::size_t i = 0; i < effectTable.size(); ++i)
        if (static_cast<std::int32_t>(effectTable[i].id) != std::int32_t(i) + 1)
            return false;
    return true;
}
static_assert(rowsInNumberOrder(), "row i of the effect table is effect i + 1");

// The row of effect `id`; none for None and for numbers outside the table.
[[nodiscard]] constexpr const EffectRow* findEffect(TransitionId id) {
    const auto number = static_cast<std::int32_t>(id);
    if (number < 1 || number > TransitionCount)
        return nullptr;
    return &effectTable[std::size_t(number - 1)];
}

} // namespace showsaver
