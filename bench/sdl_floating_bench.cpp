// The floating mode in the Linux player at 1920 x 1080: the message loop's idle calls, each a
// floating step, run back to back as fast as they come (each as soon as the queue is found
// empty, each step drawn onto the saver window and presented), against the same calls paced at
// one a millisecond with the wait in the system between them, drawn at every step or, as the
// player draws them, once a display frame. Each case runs 1000 calls; its CPU time against its
// real time is the share of a core the mode takes (printed as "cpu share", and as a ratio to the
// unpaced case's share), besides the steps per second. The display's own work (the X server's)
// is not counted.
//
// SDL picks its video driver as usual: on Xvfb or a desktop the X11 one.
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
#include "support/floating_start.h"

#include <chrono>
#include <string>

namespace {

using namespace showsaver;

constexpr int Width = 1920, Height = 1080;
constexpr int Calls = 1000;

// How the idle calls go: back to back, each drawing its step; one a millisecond, each drawing its
// step (the pacing alone); one a millisecond, drawn once a display frame, as the player runs them.
enum class Pace { Unpaced, EveryStep, Frames };

void Floating(benchmark::State& state, int pictureWidth, int pictureHeight, Pace pace) {
    const platform::WindowHandle window = bench::saverWindow(Width, Height);
    if (window == 0) {
        state.SkipWithError(bench::NoWindow);
        return;
    }
    RunContext run;
    setupDisplay(run.display);
    Picture picture;
    bench::makePhotoPicture(picture, pictureWidth, pictureHeight);
    test::startFloating(run, picture, Width, Height, 1);
    run.slideshow.firstFrame = false;
    const auto step = [&] {
        if (pace == Pace::Frames) {
            floatIdle(run, window, picture, Width, Height);
            return;
        }
        const platform::WindowCanvas canvas(window);
        floatStep(run, window, canvas.get(), picture, Width, Height);
    };
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < Calls; ++i) {
            bench::takeWaitingMessages();
            step();
            if (pace != Pace::Unpaced)
                platform::waitIdleQuantum();
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["steps/s"] = double(state.iterations()) * Calls / elapsed.count();
    releaseDisplayPalette(run.display);
}

const bool registered = [] {
    struct Size {
        int width, height;
    };
    for (const Size s : {Size{800, 600}, Size{1440, 1080}})
        for (const Pace pace : {Pace::Unpaced, Pace::EveryStep, Pace::Frames}) {
            const char* const kind = pace == Pace::Unpaced     ? "Unpaced"
                                     : pace == Pace::EveryStep ? "PacedEveryStep"
                                                               : "PacedFrames";
            const std::string name =
                std::string(kind) + "_" + std::to_string(s.width) + "x" + std::to_string(s.height);
            benchmark::RegisterBenchmark(name.c_str(), Floating, s.width, s.height, pace)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(3);
        }
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    bench::ShareReporter reporter;
    return bench::ratioMain(argc, argv, reporter);
}
