/*
 * Carries out one picture change. The request and the state record become an EffectRun, the mode
 * then decides between a plain copy and an effect, and an effect's table row supplies its
 * preparation, steps and final copy. Whether the mouse stopped the steps travels back up as the
 * outcome; the plain copies always report Finished.
 */
#include "transitions/transition_engine.h"

#include "platform/mouse_peek.h"
#include "transitions/effect_steps.h"
#include "transitions/effect_table.h"

namespace showsaver {
namespace {

EffectEnd runEffect(const EffectRun& run, TransitionId id) {
    const EffectRow* effect = findEffect(id);
    if (effect == nullptr) {
        run.copyWhole();
        return EffectEnd::Finished;
    }
    // The cell effects' steps read the table this fills, so it must precede the first step.
    if (effect->prepare != nullptr)
        effect->prepare(run);
    const EffectEnd end =
        runSteps(run, effect->plan, [&](std::int32_t step) { effect->drawStep(run, step); });
    // Step units are truncated: at width 1024 the unit is 20, so ZoomFromCentre ends 1000 wide and
    // this copy adds the last 24 columns.
    if (end == EffectEnd::Finished && effect->finalCopy == FinalCopy::WholeFrame)
        run.copyWhole();
    return end;
}

} // namespace

bool mouseMovePending(platform::WindowHandle window) {
    return platform::peekMouseMove(window);
}

namespace {

TransitionOutcome drawTransition(const EffectRun& run, const TransitionRequest& request) {
    const std::int32_t mode = request.mode;
    if (mode == ModeSlideShow || mode == ModeFloating || request.preview == Preview::Yes) {
        run.copyWhole();
        return TransitionOutcome::Finished;
    }
    // After the first frame only the new picture's rectangle is copied, so the screen must still
    // hold the earlier pictures.
    if (mode == ModeCollage) {
        if (run.firstFrame == FirstFrame::Yes)
            run.copyWhole();
        else
            run.copyInPlace(request.picture);
        return TransitionOutcome::Finished;
    }
    return runEffect(run, request.id) == EffectEnd::Stopped ? TransitionOutcome::StoppedByMouse
                                                            : TransitionOutcome::Finished;
}

} // namespace

TransitionOutcome runTransition(TransitionState& pacing, RandomGenerator& random,
                                const TransitionRequest& request) {
    const std::int32_t width = request.client.width, height = request.client.height;
    // The run only borrows the state, generator and cell table, so it must not outlive them.
    const EffectRun run{request.window, request.screen, request.frame,     width,
                        height,         width / 50,     height / 50,       request.firstFrame,
                        &pacing,        &random,        pacing.cells.get()};
    const TransitionOutcome outcome = drawTransition(run, request);
    // The composed frame as it stands at the end, final copies included.
    platform::present(request.screen);
    return outcome;
}

} // namespace showsaver
