// The Linux player's present point at 1920 x 1080: the software canvas's screen sent to the
// display (a true-colour screen lives in the window's surface, so only the rectangle is sent; at
// other depths it is copied onto the surface first), against one plain copy of the frame's bytes;
// and one paced effect step (a whole-frame copy from the off-screen frame onto the window, then
// the present) against the step's own pacing wait of more than 10 ms, which gives the share of
// the step that drawing and presenting take.
//
// An effect's step mostly changes a strip: one block row of the frame (a fiftieth of its height)
// copied onto the window and presented, against a plain copy of the same bytes, and against the
// pacing wait for its share of a step. A present sends only what changed since the last one.
//
// SDL picks its video driver as usual: on a desktop or Xvfb the X11 one (what a user has), with
// SDL_VIDEODRIVER=dummy an in-memory one that sends nothing (the cost of the drawing alone).
#include "ratio_main.h"
#include "saver_window.h"

#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/sdl/sdl_window.h"
#include "platform/window.h"

#include <cstring>
#include <vector>

namespace {

namespace platform = showsaver::platform;
namespace sdl = showsaver::sdl;

constexpr int Width = 1920, Height = 1080;

// One plain copy of `rows` rows of the frame's bytes.
void plainCopy(benchmark::State& state, int rows) {
    std::vector<std::uint8_t> from(std::size_t(Width) * rows * 4, 7), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void PlainCopy(benchmark::State& state) {
    plainCopy(state, Height);
}

void Present(benchmark::State& state) {
    if (bench::saverWindow(Width, Height) == 0) {
        state.SkipWithError(bench::NoWindow);
        return;
    }
    // The whole frame, as a present after a whole frame was drawn (a present with nothing drawn
    // since the last one sends nothing).
    for (auto _ : state)
        sdl::presentScreen();
}

// As an effect's engine waits between steps: until more than 10 ms have passed.
void PacingWait(benchmark::State& state) {
    for (auto _ : state) {
        const std::uint32_t start = platform::tickCount();
        while (platform::tickCount() - start <= 10) {
        }
    }
}

// Effect steps, each one copy from an off-screen frame of one colour onto the window and a
// present; `strip` gives the step's rectangle from the step's number.
template <typename Strip>
void stepAndPresent(benchmark::State& state, platform::ColourRef colour, Strip strip) {
    const platform::WindowHandle window = bench::saverWindow(Width, Height);
    if (window == 0) {
        state.SkipWithError(bench::NoWindow);
        return;
    }
    const platform::WindowCanvas canvas(window);
    const platform::OffscreenFrame frame(canvas.get(), {Width, Height});
    platform::SolidBrush brush(colour);
    platform::fillRect(frame.canvas(), {0, 0, Width, Height}, brush.get());
    int step = 0;
    for (auto _ : state) {
        const platform::Rect changed = strip(step++);
        platform::copyRect(canvas.get(), changed, frame.canvas(), changed.origin());
        platform::present(canvas.get());
    }
}

void StepDrawAndPresent(benchmark::State& state) {
    stepAndPresent(state, platform::colourRef(0x30, 0x60, 0x90),
                   [](int) { return platform::Rect{0, 0, Width, Height}; });
}

constexpr int StripHeight = Height / 50;

void PlainStripCopy(benchmark::State& state) {
    plainCopy(state, StripHeight);
}

// The strip moves down the frame from step to step, as a wipe's does.
void StepStripAndPresent(benchmark::State& state) {
    stepAndPresent(state, platform::colourRef(0x90, 0x60, 0x30), [](int step) {
        return platform::Rect{0, step % 50 * StripHeight, Width, StripHeight};
    });
}

} // namespace

BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(Present)->Unit(benchmark::kMillisecond);
BENCHMARK(PacingWait)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(StepDrawAndPresent)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainStripCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(StepStripAndPresent)->Unit(benchmark::kMicrosecond);
static const bool paired = bench::ratioAgainst("Present", "PlainCopy") &&
                           bench::ratioAgainst("StepDrawAndPresent", "PacingWait") &&
                           bench::ratioAgainst("StepStripAndPresent", "PlainStripCopy") &&
                           bench::ratioAgainst("StepStripAndPresent", "PacingWait");
RATIO_BENCHMARK_MAIN()
