// The transition effects at 1920 × 1080 on the headless canvas.
//
// Paced effects: the drawing of one step against the 10 ms step delay. The pacing is taken out
// (a tick-counter read quantum above the delay makes every wait end at its first reading), so
// what is timed is the step's copies and its mouse test; each effect's time is divided by its
// number of steps and set as the iteration time. The baseline is the step delay itself, a fixed
// 10 ms, so each printed ratio is the fraction of the delay a step's drawing takes.
//
// Speckle: the whole effect (the shuffle of 63001 cells and their copies) against one copy of
// the whole frame repeated to the same number of bytes, the cost of moving those pixels at all.
#include "ratio_main.h"

#include "common/random.h"
#include "picture/picture.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_log.h"
#include "transitions/transition_engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace showsaver;

constexpr std::int32_t Width = 1920, Height = 1080;
constexpr platform::WindowHandle Window = 1;

struct Screens {
    std::unique_ptr<headless::ScopedCanvas> screen, frame;
    std::unique_ptr<RandomGenerator> random = std::make_unique<RandomGenerator>();
};

// A fresh backend with both canvases painted, logging off and the pacing taken out.
Screens prepare() {
    headless::reset();
    headless::setLogging(headless::Logging::Off);
    headless::setTickReadQuantum(StandardStepDelay + 1);
    Screens s{std::make_unique<headless::ScopedCanvas>(platform::Size{Width, Height}),
              std::make_unique<headless::ScopedCanvas>(platform::Size{Width, Height})};
    s.random->seed(1);
    for (std::int32_t y = 0; y < Height; ++y)
        for (std::int32_t x = 0; x < Width; ++x) {
            headless::setPixel(*s.screen, {x, y}, 0x800000u | std::uint32_t(x) << 11 | y);
            headless::setPixel(*s.frame, {x, y}, std::uint32_t(x) << 11 | y);
        }
    return s;
}

void runEffect(const Screens& s, TransitionId id) {
    TransitionState pacing;
    pacing.stepDelay = StandardStepDelay;
    TransitionRequest request;
    request.window = Window;
    request.screen = *s.screen;
    request.frame = *s.frame;
    request.client = {Width, Height};
    request.id = id;
    runTransition(pacing, *s.random, request);
}

void StepDelay(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(StandardStepDelay / 1000.0);
}

void PacedStep(benchmark::State& state, TransitionId id, int steps) {
    const Screens s = prepare();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        runEffect(s, id);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / steps);
    }
}

void Speckle(benchmark::State& state) {
    const Screens s = prepare();
    for (auto _ : state)
        runEffect(s, TransitionId::Speckle);
}

// The bytes Speckle writes, from the log of one run: every pixel once, since its cells tile
// the screen, so the baseline is one whole-frame copy.
int frameCopiesLikeSpeckle() {
    const Screens s = prepare();
    headless::setLogging(headless::Logging::On);
    runEffect(s, TransitionId::Speckle);
    std::int64_t pixels = 0;
    for (const headless::Operation& op : headless::operationLog())
        pixels += op.drawn.area();
    const std::int64_t frame = std::int64_t(Width) * Height;
    std::printf("Speckle writes %lld pixels, %.3f frames\n", static_cast<long long>(pixels),
                double(pixels) / double(frame));
    return int((pixels + frame / 2) / frame);
}

void FullFrameCopies(benchmark::State& state) {
    static const int repeats = frameCopiesLikeSpeckle();
    const Screens s = prepare();
    for (auto _ : state)
        for (int i = 0; i < repeats; ++i)
            platform::copyRect(*s.screen, {0, 0, Width, Height}, *s.frame, {0, 0});
}

struct PacedEffect {
    TransitionId id;
    const char* name;
    int steps;
};

constexpr PacedEffect PacedEffects[] = {
    {TransitionId::SlideFromLeft, "SlideFromLeft", 51},
    {TransitionId::SlideFromRight, "SlideFromRight", 51},
    {TransitionId::SlideFromBottom, "SlideFromBottom", 51},
    {TransitionId::SlideFromTop, "SlideFromTop", 51},
    {TransitionId::FingersHorizontal, "FingersHorizontal", 51},
    {TransitionId::FingersVertical, "FingersVertical", 51},
    {TransitionId::ThinFingersHorizontal, "ThinFingersHorizontal", 51},
    {TransitionId::ThinFingersVertical, "ThinFingersVertical", 51},
    {TransitionId::Weave, "Weave", 21}, // passes
    {TransitionId::ZoomFromCentre, "ZoomFromCentre", 51},
    {TransitionId::ZoomFromEdges, "ZoomFromEdges", 27},
    {TransitionId::ShutterTopBottom, "ShutterTopBottom", 51},
    {TransitionId::ShutterLeftRight, "ShutterLeftRight", 51},
    {TransitionId::WipeLeftToRight, "WipeLeftToRight", 51},
    {TransitionId::WipeTopToBottom, "WipeTopToBottom", 51},
    {TransitionId::GridFine, "GridFine", 51},
    {TransitionId::GridCoarse, "GridCoarse", 51},
};

const bool registered = [] {
    benchmark::RegisterBenchmark("StepDelay", StepDelay)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMicrosecond); // ratios compare times in one unit
    for (const PacedEffect& e : PacedEffects) {
        const std::string name = std::string("Step_") + e.name;
        // Fixed iterations: the iteration time is a fraction of the real time, so letting the
        // library reach its minimum time would run each effect hundreds of times.
        benchmark::RegisterBenchmark(name.c_str(), PacedStep, e.id, e.steps)
            ->UseManualTime()
            ->Iterations(8)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        bench::ratioAgainst(name, "StepDelay");
    }
    benchmark::RegisterBenchmark("FullFrameCopies", FullFrameCopies)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("Speckle", Speckle)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    bench::ratioAgainst("Speckle", "FullFrameCopies");
    return true;
}();

} // namespace

RATIO_BENCHMARK_MAIN()
