/*
 * Puts a composed frame on the screen and presents it. runTransition gathers the handles and sizes
 * into one EffectRun, drawTransition settles by mode whether a plain copy will do, and only
 * otherwise does runEffect look up the table row and step through it. All ways come back to the
 * single present call, so a stopped effect is presented as well.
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
    if (effect->prepare != nullptr)
        effect->prepare(run);
    const EffectEnd end =
        runSteps(run, effect->plan, [&](std::int32_t step) { effect->drawStep(run, step); });
    // After a stop this copy must not run, or the screen would jump to the full picture.
    if (end == EffectEnd::Finished && effect->finalCopy == FinalCopy::WholeFrame)
        run.copyWhole();
    return end;
}

} // namespace

bool mouseMovePending(platform::WindowHandle window) {
    return platform::peekMouseMove(window);
}

namespace {

TransitionOutcome drawTransition(const EffectRun& run, const Picture& picture,
                                 std::int32_t pictureX, std::int32_t pictureY, std::int32_t mode,
                                 TransitionId id, Preview preview) {
    // Preview is tested ahead of collage, so a collage preview gets the whole frame too.
    if (mode == ModeSlideShow || mode == ModeFloating || preview == Preview::Yes) {
        run.copyWhole();
        return TransitionOutcome::Finished;
    }
    if (mode == ModeCollage) {
        if (run.firstFrame == FirstFrame::Yes)
            run.copyWhole();
        else
            run.copyInPlace({pictureX, pictureY, picture.width, picture.height});
        return TransitionOutcome::Finished;
    }
    return runEffect(run, id) == EffectEnd::Stopped ? TransitionOutcome::StoppedByMouse
                                                    : TransitionOutcome::Finished;
}

} // namespace

TransitionOutcome runTransition(platform::WindowHandle window, platform::CanvasHandle screen,
                                platform::CanvasHandle frame, const Picture& picture,
                                std::int32_t pictureX, std::int32_t pictureY, std::int32_t width,
                                std::int32_t height, std::int32_t mode, TransitionId id,
                                Preview preview, FirstFrame firstFrame) {
    // The step sizes are fiftieths rounded down: 1024 × 768 gives 20 and 15, and 50 × 20 leaves 24
    // columns over. A side below 50 gives 0.
    const EffectRun run{window, screen, frame, width, height, width / 50, height / 50, firstFrame};
    const TransitionOutcome outcome =
        drawTransition(run, picture, pictureX, pictureY, mode, id, preview);
    // The composed frame as it stands at the end, final copies included.
    platform::present(screen);
    return outcome;
}

} // namespace showsaver
