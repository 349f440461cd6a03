// One floating step at 1920 x 1080 with a 1440 x 1080 picture on the headless screen, in steps
// per second: the floating picture moves one step per idle call, so this is its speed. The
// baseline is one plain copy of the picture's bytes, the least any redraw of it costs. Each step
// redraws the whole picture; in palette and dither mode the picture's 8-bit copy and its dither
// are made by the first step, before timing starts.
#include "photo_picture.h"
#include "ratio_main.h"

#include "display/display.h"
#include "picture/picture.h"
#include "platform/canvas.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_log.h"
#include "slideshow/run_context.h"
#include "slideshow/sequencing.h"
#include "support/floating_start.h"

#include <cstring>
#include <vector>

namespace {

using namespace showsaver;

constexpr std::int32_t ScreenWidth = 1920, ScreenHeight = 1080;
constexpr std::int32_t PictureWidth = 1440, PictureHeight = 1080;
constexpr platform::WindowHandle Window = 1;

void makePhoto(Picture& picture) {
    bench::makePhotoPicture(picture, PictureWidth, PictureHeight);
}

void PlainCopy(benchmark::State& state) {
    Picture picture;
    makePhoto(picture);
    const std::size_t bytes = std::size_t(picture.stride) * PictureHeight;
    std::vector<std::uint8_t> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), picture.pixels.get(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    bench::setRate(state, "steps/s");
}

void FloatStep(benchmark::State& state, std::int32_t bitsPerPixel) {
    headless::reset();
    headless::setLogging(headless::Logging::Off);
    headless::setScreen({ScreenWidth, ScreenHeight}, bitsPerPixel);
    headless::setWindowClientSize(Window, {ScreenWidth, ScreenHeight});
    RunContext run;
    setupDisplay(run.display);
    Picture picture;
    makePhoto(picture);
    test::startFloating(run, picture, ScreenWidth, ScreenHeight, 1);
    const auto step = [&] {
        const platform::WindowCanvas canvas(Window);
        floatStep(run, Window, canvas.get(), picture, ScreenWidth, ScreenHeight);
    };
    step(); // the picture's one-time conversions
    for (auto _ : state)
        step();
    bench::setRate(state, "steps/s");
    releaseDisplayPalette(run.display);
}

void FloatStep32(benchmark::State& state) {
    FloatStep(state, 32);
}
void FloatStep16(benchmark::State& state) {
    FloatStep(state, 16);
}
void FloatStep8(benchmark::State& state) {
    FloatStep(state, 8);
}

} // namespace

BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(FloatStep32)->Unit(benchmark::kMillisecond);
BENCHMARK(FloatStep16)->Unit(benchmark::kMillisecond);
BENCHMARK(FloatStep8)->Unit(benchmark::kMillisecond);
static const bool paired = bench::ratioAgainst("FloatStep32", "PlainCopy") &&
                           bench::ratioAgainst("FloatStep16", "PlainCopy") &&
                           bench::ratioAgainst("FloatStep8", "PlainCopy");
RATIO_BENCHMARK_MAIN()
