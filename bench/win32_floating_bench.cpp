// One floating step at 1920 x 1080 with a 1440 x 1080 picture on the Win32 canvas: a 32-bit
// memory device context of the screen's size, drawn with GDI as the saver window would be. The
// baseline is one BitBlt of the picture's area between two such device contexts. Run it under
// Windows, or under Wine: scripts/wine-session.sh scripts/wine-run win32_floating_bench.exe
#include "photo_picture.h"
#include "ratio_main.h"

#include "display/display.h"
#include "picture/picture.h"
#include "platform/canvas.h"
#include "platform/win32/handles.h"
#include "slideshow/placement.h"
#include "slideshow/run_context.h"
#include "slideshow/sequencing.h"

namespace {

using namespace showsaver;

constexpr int ScreenWidth = 1920, ScreenHeight = 1080;
constexpr int PictureWidth = 1440, PictureHeight = 1080;

// A memory device context with a 32-bit bitmap of the screen's size.
class MemoryScreen {
  public:
    MemoryScreen() {
        HDC desktop = GetDC(nullptr);
        dc_ = CreateCompatibleDC(desktop);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = ScreenWidth;
        info.bmiHeader.biHeight = -ScreenHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(desktop, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ReleaseDC(nullptr, desktop);
        previous_ = SelectObject(dc_, bitmap_);
    }
    ~MemoryScreen() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    platform::CanvasHandle canvas() const { return win32::toCanvas(dc_); }

  private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

void makePhoto(Picture& picture) {
    bench::makePhotoPicture(picture, PictureWidth, PictureHeight);
}

void setSteps(benchmark::State& state) {
    state.counters["steps/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void PlainBlit(benchmark::State& state) {
    MemoryScreen from, to;
    for (auto _ : state)
        platform::copyRect(to.canvas(), {240, 0, PictureWidth, PictureHeight}, from.canvas(),
                           {240, 0});
    setSteps(state);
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
        floatStep(run, 0, screen.canvas(), picture, ScreenWidth, ScreenHeight);
    setSteps(state);
}

} // namespace

BENCHMARK(PlainBlit)->Unit(benchmark::kMillisecond);
BENCHMARK(FloatStepWin32)->Unit(benchmark::kMillisecond);
static const bool paired = bench::ratioAgainst("FloatStepWin32", "PlainBlit");
RATIO_BENCHMARK_MAIN()
