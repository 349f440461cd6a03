// The unpaced cell effects in the Linux player at 1920 x 1080, each run as a show runs it after
// its first frame, with its mouse tests (SDL is asked for pending movement every 16 cells).
//
// Speckle on the saver window, whose presents send what changed to the display, against the same
// effect drawn onto an off-screen frame, whose presents send nothing: the drawing alone, on the
// same software canvas and with the same mouse tests, so the ratio is what showing it costs on top.
// Blocks on the saver window against its 441 one-millisecond sleeps alone, timed in the same run.
//
// SDL picks its video driver as usual: on Xvfb or a desktop the X11 one.
#include "ratio_main.h"

#include "common/random.h"
#include "picture/picture.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/sdl/sdl_video.h"
#include "platform/sdl/sdl_window.h"
#include "platform/window.h"
#include "transitions/transition_engine.h"

#include <SDL.h>

#include <cstdio>

namespace {

using namespace showsaver;

constexpr int Width = 1920, Height = 1080;
constexpr int BlocksCells = 21 * 21;

std::intptr_t plainProcedure(void*, platform::WindowHandle window, std::uint32_t message,
                             std::uintptr_t wParam, std::intptr_t lParam) {
    return platform::defaultWindowProcedure(window, message, wParam, lParam);
}

platform::WindowHandle benchWindow() {
    static const platform::WindowHandle window = [] {
        sdl::setWindowedSize({Width, Height});
        if (!sdl::startVideo())
            return platform::WindowHandle{0};
        platform::registerSaverClass(&plainProcedure, nullptr);
        const platform::WindowHandle w = platform::createSaverWindow(
            platform::SaverWindowKind::FullScreen, {0, 0, Width, Height}, 0);
        std::printf("video driver: %s\n", SDL_GetCurrentVideoDriver());
        return w;
    }();
    return window;
}

// Two frames of different colours, so every cell changes what the screen shows.
void paint(platform::CanvasHandle canvas, platform::ColourRef colour) {
    const platform::SolidBrush brush(colour);
    platform::fillRect(canvas, {0, 0, Width, Height}, brush.get());
}

void runEffect(benchmark::State& state, TransitionId id, bool onWindow) {
    const platform::WindowHandle window = benchWindow();
    if (window == 0) {
        state.SkipWithError("no video");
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
        // The window's own arrival (the pointer entering it) is not a movement to stop for.
        platform::WindowMessage message;
        while (platform::messageWaiting() && platform::getMessage(message)) {
        }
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
