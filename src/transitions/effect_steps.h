// What the effects are made of, shared by the engine and the cell effects: the run of one
// effect, the copies an effect step makes, and the one loop that drives every effect.
//
// An effect is a function that draws one step (or pass, or cell) given its number; the loop
// alone decides when steps start, when the mouse is looked at and how long a step lasts, so an
// effect's code reads like its list of copies.
#pragma once

#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/geometry.h"
#include "transitions/transition_engine.h"

#include <cstdint>

namespace showsaver {

// One effect's inputs. sx and sy, the step unit, are a fiftieth of the client size, truncated;
// on a client narrower than 50 pixels sx is 0 and the horizontal movements stand still.
struct EffectRun {
    platform::WindowHandle window = 0;
    platform::CanvasHandle screen = platform::CanvasHandle::None;
    platform::CanvasHandle frame = platform::CanvasHandle::None;
    std::int32_t width = 0;  // W
    std::int32_t height = 0; // H
    std::int32_t sx = 0;
    std::int32_t sy = 0;
    FirstFrame firstFrame = FirstFrame::No;
    TransitionState* pacing = nullptr; // the pacing clock of the run
    RandomGenerator* random = nullptr; // the show's generator, for the order of the cells
    CellTable* cells = nullptr;        // the cell effects' table

    // Frame pixels from `from` onto the screen rectangle `to`; the device clips.
    void copy(platform::Rect to, platform::Point from) const {
        platform::copyRect(screen, to, frame, from);
    }
    // The frame's own pixels of `area`, in place.
    void copyInPlace(platform::Rect area) const { copy(area, area.origin()); }
    void copyWhole() const { copyInPlace({0, 0, width, height}); }
};

// The size of one of `count` divisions of `extent`: the quotient, rounded up for a positive
// extent so that `count` divisions reach or pass the far edge.
[[nodiscard]] constexpr std::int32_t divisionSize(std::int32_t extent, std::int32_t count) {
    const std::int32_t q = extent / count;
    return q * count < extent ? q + 1 : q;
}

enum class EffectEnd { Finished, Stopped };

enum class Pacing {
    StepDelay, // each step lasts at least the pacing clock's step delay
    Pause,     // a sleep of pauseMs after each step (none when 0)
};

// The steps of an effect: numbers from `first` to `last` (counting down when first > last), a
// mouse test before each step whose number is a multiple of `testEvery`, and the pacing.
struct StepPlan {
    std::int32_t first = 50;
    std::int32_t last = 0;
    std::int32_t testEvery = 4;
    Pacing pacing = Pacing::StepDelay;
    std::uint32_t pauseMs = 0;
};

// The common plan: steps 50 down to 0, tested before 48, 44, ..., 0 (13 tests).
inline constexpr StepPlan PacedSteps{};

// Drives `drawStep(number)` through the plan. The mouse test comes after the step's start and
// before its drawing, so a positive test draws nothing more. Each step is presented before its
// wait, and unpaced steps before each mouse test and at the end.
template <class DrawStep>
EffectEnd runSteps(const EffectRun& run, const StepPlan& plan, DrawStep&& drawStep) {
    const std::int32_t direction = plan.first > plan.last ? -1 : 1;
    for (std::int32_t step = plan.first;; step += direction) {
        if (plan.pacing == Pacing::StepDelay)
            markStepStart(*run.pacing);
        if (run.firstFrame == FirstFrame::No && step % plan.testEvery == 0 &&
            mouseMovePending(run.window))
            return EffectEnd::Stopped;
        drawStep(step);
        // What the step drew is presented before time passes or the mouse is asked again, so no
        // state of the effect goes unseen; cells that follow each other with no pause between
        // them go out a batch at a time.
        const bool paced = plan.pacing == Pacing::StepDelay || plan.pauseMs != 0;
        if (paced || step == plan.last || (step + direction) % plan.testEvery == 0)
            platform::present(run.screen);
        if (plan.pacing == Pacing::StepDelay)
            waitStepEnd(*run.pacing, run.pacing->stepDelay);
        else if (plan.pauseMs != 0)
            platform::sleepMs(plan.pauseMs);
        if (step == plan.last)
            return EffectEnd::Finished;
    }
}

} // namespace showsaver
