// The numbering of the transition effects, the choice of the effect for each picture change,
// the pacing clock that gives every step of an effect the same minimum length, and the room the
// cell effects shuffle their cells in.
#pragma once

#include "common/random.h"
#include "settings/show_settings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace showsaver {

// Room for Speckle's 251 × 251 cells (transitions/cell_effects.h). Each entry is a cell: row in
// the high 16 bits, column in the low 16 bits.
inline constexpr std::size_t CellTableSize = 251 * 251;
using CellTable = std::array<std::uint32_t, CellTableSize>;

// The effects by number. Values outside 0 to 19 can reach the engine and mean a plain copy.
enum class TransitionId : std::int32_t {
    None = 0, // the whole frame at once
    SlideFromLeft = 1,
    SlideFromRight = 2,
    SlideFromBottom = 3,
    SlideFromTop = 4,
    FingersHorizontal = 5,
    FingersVertical = 6,
    ThinFingersHorizontal = 7,
    ThinFingersVertical = 8,
    Weave = 9,
    ZoomFromCentre = 10,
    ZoomFromEdges = 11,
    ShutterTopBottom = 12,
    ShutterLeftRight = 13,
    WipeLeftToRight = 14,
    WipeTopToBottom = 15,
    GridFine = 16,
    GridCoarse = 17,
    Speckle = 18,
    Blocks = 19,
};

// The step length the show start sets, in milliseconds.
inline constexpr std::uint32_t StandardStepDelay = 10;

// One record of the run's context, used on the GUI thread only.
struct TransitionState {
    // The last choice. It lives for the whole run, so the sequential order continues from one
    // picture to the next.
    TransitionId currentTransition = TransitionId::None;
    std::uint32_t stepStart = 0; // tick count at the start of the current step
    std::uint32_t stepDelay = 0; // minimum length of a step in ms; set by the show start
    // The shuffled cells of a cell effect. They mean nothing between effects; the table is made
    // with the record so that an effect obtains no memory.
    std::unique_ptr<CellTable> cells = std::make_unique<CellTable>();
};

// Whether the settings switch on the group that `id` belongs to. None and ids outside 1 to 19
// belong to no group.
[[nodiscard]] bool transitionEnabled(TransitionId id, const ShowSettings& settings);

// The effect that one generator value (0 to 32767) stands for in the random order, 1 to 19.
[[nodiscard]] TransitionId transitionForValue(std::int32_t value);

// Chooses the effect of the next picture change into state.currentTransition: in sequence after
// the last choice, or at random (from `random`) when `randomize` is set; None when no group is
// switched on.
void chooseTransition(TransitionState& state, RandomGenerator& random,
                      const ShowSettings& settings);

// The pacing clock. An effect step starts with markStepStart and ends with waitStepEnd, which
// returns once more than `delay` ms of tick count have passed since the mark. The wait is a busy
// loop on the tick counter, without sleeping or looking at the message queue, so the pace does
// not depend on the timer resolution; the unsigned difference keeps it right across the
// counter's wrap to 0.
void markStepStart(TransitionState& state);
void waitStepEnd(const TransitionState& state, std::uint32_t delay);

} // namespace showsaver
