// The unpaced cell effects at 1920 x 1080 on the backend the program is built with (the Linux
// player's SDL one, or Win32), each run as a show runs it after its first frame, with its mouse
// tests (pending movement is asked for every 16 cells).
//
// Speckle on the saver window, whose presents bring what changed to the screen, against the same
// effect drawn onto an off-screen frame of the screen's size, which nothing shows: the drawing
// alone, with the same copies and the same mouse tests, so the ratio is what showing it costs on
// top. Blocks on the saver window against its 441 one-millisecond sleeps alone, timed in the same
// run.
//
// On Linux SDL picks its video driver as usual: on Xvfb or a desktop the X11 one. The Windows
// build runs under Windows, or under Wine on a screen of that size:
//   SHOWSAVER_XVFB_SIZE=1920x1080 scripts/wine-session.sh scripts/wine-run win32_effect_bench.exe
#include "ratio_main.h"
#include "saver_window.h"

#include "common/random.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "transitions/transition_engine.h"

namespace {

using namespace showsaver;

constexpr int Width = 1920, Height = 1080;
constexpr int BlocksCells = 21 * 21;

// Two frames of different colours, so every cell changes what the screen shows.
void paint(platform::CanvasHandle canvas, platform::ColourRef colour) {
    const platform::SolidBrush brush(colour);
    platform::fillRect(canvas, {0, 0, Width, Height}, brush.get());
}

void runEffect(benchmark::State& state, TransitionId id, bool onWindow) {
    const platform::WindowHandle window = bench::saverWindow(Width, Height);
    if (window == 0) {
        state.SkipWithError(bench::NoWindow);
        return;
    }
    TransitionState pacing;
    pacing.stepDelay = StandardStepDelay;
    RandomGenerator random;
    random.seed(1);
    const platform::WindowCanvas canvas(window);
    const platform::OffscreenFrame target(canvas.get(), {Width, Height});
    const platform::OffscreenFrame frames[2] = {{canvas.get(), {Width, Height}},
                                                {canvas.get(), {Width, Height}}};
    paint(frames[0].canvas(), platform::colourRef(0x30, 0x60, 0x90));
    paint(frames[1].canvas(), platform::colourRef(0x90, 0x60, 0x30));
    const platform::CanvasHandle screen = onWindow ? canvas.get() : target.canvas();
    TransitionRequest request;
    request.window = window;
    request.screen = screen;
    request.client = {Width, Height};
    request.id = id;
    int turn = 0;
    for (auto _ : state) {
        bench::takeWaitingMessages();
        request.frame = frames[turn].canvas();
        const TransitionOutcome outcome = runTransition(pacing, random, request);
        if (outcome != TransitionOutcome::Finished) {
            state.SkipWithError("stopped by the mouse");
            return;
        }
        turn = 1 - turn;
    }
}

void SpeckleOffscreen(benchmark::State& state) {
    runEffect(state, TransitionId::Speckle, false);
}

void SpeckleOnWindow(benchmark::State& state) {
    runEffect(state, TransitionId::Speckle, true);
}

void BlocksSleeps(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < BlocksCells; ++i)
            platform::sleepMs(1);
}

void BlocksOnWindow(benchmark::State& state) {
    runEffect(state, TransitionId::Blocks, true);
}

} // namespace

BENCHMARK(SpeckleOffscreen)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(SpeckleOnWindow)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BlocksSleeps)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BlocksOnWindow)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
static const bool paired = bench::ratioAgainst("SpeckleOnWindow", "SpeckleOffscreen") &&
                           bench::ratioAgainst("BlocksOnWindow", "BlocksSleeps");
RATIO_BENCHMARK_MAIN()
