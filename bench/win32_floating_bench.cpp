// One floating step at 1920 x 1080 with a 1440 x 1080 picture on the Win32 canvas: a 32-bit
// memory device context of the screen's size, drawn with GDI as the saver window would be. The
// baseline is one BitBlt of the picture's area between two such device contexts. Run it under
// Windows, or under Wine: scripts/wine-session.sh scripts/wine-run win32_floating_bench.exe
#include "photo_picture.h"
#include "ratio_main.h"

#include "display/display.h"
#include "picture/picture.h"
#include "platform/canvas.h"
#include "slideshow/placement.h"
#include "slideshow/run_context.h"
#include "slideshow/sequencing.h"
#include "support/win32_memory_canvas.h"

namespace {

using namespace showsaver;

constexpr int ScreenWidth = 1920, ScreenHeight = 1080;
constexpr int PictureWidth = 1440, PictureHeight = 1080;

// A memory device context of the screen's size.
class MemoryScreen : public test::MemoryCanvas {
  public:
    MemoryScreen() : MemoryCanvas(ScreenWidth, ScreenHeight) {}
};

void makePhoto(Picture& picture) {
    bench::makePhotoPicture(picture, PictureWidth, PictureHeight);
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
    makePhoto(picture);
    RunContext run;
    classifyDisplay(run.display, 32);
    run.slideshow.pictureX = 240;
    run.slideshow.pictureY = 0;
    for (auto _ : state)
        floatStep(run, 0, screen.handle(), picture, ScreenWidth, ScreenHeight);
    bench::setRate(state, "steps/s");
}

} // namespace

BENCHMARK(PlainBlit)->Unit(benchmark::kMillisecond);
BENCHMARK(FloatStepWin32)->Unit(benchmark::kMillisecond);
static const bool paired = bench::ratioAgainst("FloatStepWin32", "PlainBlit");
RATIO_BENCHMARK_MAIN()
