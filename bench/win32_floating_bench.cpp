// The floating mode on the Win32 backend at 1920 x 1080 with a 1440 x 1080 picture. Run it under
// Windows, or under Wine on a screen of that size:
//   SHOWSAVER_XVFB_SIZE=1920x1080 scripts/wine-session.sh scripts/wine-run win32_floating_bench.exe
//
// One floating step on a 32-bit memory device context of the screen's size, drawn with GDI as
// the saver window would be, against one BitBlt of the picture's area between two such device
// contexts. Then the message loop's idle calls on the saver window, 1000 of them: back to back,
// each step drawn and presented; paced at one a millisecond with the wait in the system, each
// step drawn; and paced, drawn once a display frame, as the saver runs them. Their CPU time
// against their real time is the share of a core the mode takes ("cpu share"), also as a ratio
// to the unpaced case's; the display's own work (Wine's server, the X server) is not counted.
#include "cpu_share.h"
#include "photo_picture.h"
#include "saver_window.h"

#include "display/display.h"
#include "picture/picture.h"
#include "platform/canvas.h"
#include "platform/window.h"
#include "slideshow/placement.h"
#include "slideshow/run_context.h"
#include "slideshow/sequencing.h"
#include "support/win32_memory_canvas.h"

#include <chrono>

namespace {

using namespace showsaver;

constexpr int ScreenWidth = 1920, ScreenHeight = 1080;
constexpr int PictureWidth = 1440, PictureHeight = 1080;

// A memory device context of the screen's size.
class MemoryScreen : public test::MemoryCanvas {
  public:
    MemoryScreen() : MemoryCanvas(ScreenWidth, ScreenHeight) {}
};

// The photo, and a true-colour run that floats it from the screen's centre.
void startFloating(Picture& picture, RunContext& run) {
    bench::makePhotoPicture(picture, PictureWidth, PictureHeight);
    classifyDisplay(run.display, 32);
    run.slideshow.pictureX = (ScreenWidth - PictureWidth) / 2;
    run.slideshow.pictureY = 0;
}

void PlainBlit(benchmark::State& state) {
    MemoryScreen from, to;
    for (auto _ : state)
        platform::copyRect(to.handle(), {240, 0, PictureWidth, PictureHeight}, from.handle(),
                           {240, 0});
    bench::setRate(state, "steps/s");
}

void FloatStepWin32(benchmark::State& state) {
    MemoryScreen screen;
    Picture picture;
    RunContext run;
    startFloating(picture, run);
    for (auto _ : state)
        floatStep(run, 0, screen.handle(), picture, ScreenWidth, ScreenHeight);
    bench::setRate(state, "steps/s");
}

// How the idle calls go: back to back, each drawing its step; one a millisecond, each drawing its
// step (the pacing alone); one a millisecond, drawn once a display frame, as the saver runs them.
enum class Pace { Unpaced, EveryStep, Frames };
constexpr int Calls = 1000;

void FloatingOnWindow(benchmark::State& state, Pace pace) {
    const platform::WindowHandle window = bench::saverWindow(ScreenWidth, ScreenHeight);
    if (window == 0) {
        state.SkipWithError(bench::NoWindow);
        return;
    }
    Picture picture;
    RunContext run;
    startFloating(picture, run);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (int i = 0; i < Calls; ++i) {
            bench::takeWaitingMessages();
            if (pace == Pace::Frames) {
                floatIdle(run, window, picture, ScreenWidth, ScreenHeight);
            } else {
                const platform::WindowCanvas canvas(window);
                floatStep(run, window, canvas.get(), picture, ScreenWidth, ScreenHeight);
            }
            if (pace != Pace::Unpaced)
                platform::waitIdleQuantum();
        }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["steps/s"] = double(state.iterations()) * Calls / elapsed.count();
}

} // namespace

BENCHMARK(PlainBlit)->Unit(benchmark::kMillisecond);
BENCHMARK(FloatStepWin32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FloatingOnWindow, Unpaced_1440x1080, Pace::Unpaced)
    ->Name("Unpaced_1440x1080")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK_CAPTURE(FloatingOnWindow, PacedEveryStep_1440x1080, Pace::EveryStep)
    ->Name("PacedEveryStep_1440x1080")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK_CAPTURE(FloatingOnWindow, PacedFrames_1440x1080, Pace::Frames)
    ->Name("PacedFrames_1440x1080")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
static const bool paired = bench::ratioAgainst("FloatStepWin32", "PlainBlit");

int main(int argc, char** argv) {
    bench::ShareReporter reporter;
    return bench::ratioMain(argc, argv, reporter);
}
