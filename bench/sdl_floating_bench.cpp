// The floating mode in the Linux player at 1920 x 1080: the message loop's idle calls, each a
// floating step drawn onto the saver window and presented, run back to back as fast as they come
// (each as soon as the queue is found empty), against the same calls paced at one a millisecond
// with the wait in the system between them. Each case runs 1000 calls; its CPU time against its
// real time is the share of a core the mode takes (printed as "cpu share"), besides the steps
// per second. The display's own work (the X server's) is not counted.
//
// SDL picks its video driver as usual: on Xvfb or a desktop the X11 one.
#include "photo_picture.h"
#include "ratio_main.h"
#include "saver_window.h"

#include "display/display.h"
#include "picture/picture.h"
#include "platform/canvas.h"
#include "platform/window.h"
#include "slideshow/run_context.h"
#include "slideshow/sequencing.h"
#include "support/floating_start.h"

#include <chrono>
#include <string>

namespace {

using namespace showsaver;

constexpr int Width = 1920, Height = 1080;
constexpr int Calls = 1000;

void Floating(benchmark::State& state, int pictureWidth, int pictureHeight, bool paced) {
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
        const platform::WindowCanvas canvas(window);
        floatStep(run, window, canvas.get(), picture, Width, Height);
    };
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < Calls; ++i) {
            bench::takeWaitingMessages();
            step();
            if (paced)
                platform::waitIdleQuantum();
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["steps/s"] = double(state.iterations()) * Calls / elapsed.count();
    releaseDisplayPalette(run.display);
}

// The CPU share of each case, from the runs the library reports.
class ShareReporter : public bench::RatioReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                run.real_accumulated_time > 0)
                bench::ratioValue("cpu share " + run.run_name.function_name,
                                  run.cpu_accumulated_time / run.real_accumulated_time);
    }
};

const bool registered = [] {
    struct Size {
        int width, height;
    };
    for (const Size s : {Size{800, 600}, Size{1440, 1080}})
        for (const bool paced : {false, true}) {
            const std::string name = std::string(paced ? "Paced" : "Unpaced") + "_" +
                                     std::to_string(s.width) + "x" + std::to_string(s.height);
            benchmark::RegisterBenchmark(name.c_str(), Floating, s.width, s.height, paced)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(3);
        }
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    ShareReporter reporter;
    return bench::ratioMain(argc, argv, reporter);
}
