// What limits scattered cells on a Win32 screen under Wine: a window of 1920 x 1080, 63,001 cells
// of a 251 x 251 grid in random order, copied from a memory device context in batches of 16, as
// Speckle reveals them. Wine's X11 driver keeps the window's pixels and sends them when a look
// into the queue finds it empty, as one rectangle around everything changed since the last;
// for 16 random cells that is nearly the whole screen. The cases:
//   CellsNoLook         one BitBlt a cell, no look into the queue until the end: GDI alone
//   CellsLookPerBatch   the same with one look a batch (what present() and the mouse test
//                       would make without their look interval)
//   CellsLookPerCell    a look after every cell, so that each sends only its own rectangle
//   RegionNoLook        a batch as one BitBlt clipped to a region of its 16 cells
//   RegionLookPerBatch  the same with one look a batch
// each as a ratio to CellsNoLook. Run it under Wine on a screen of that size:
//   SHOWSAVER_XVFB_SIZE=1920x1080 scripts/wine-session.sh scripts/wine-run win32_flush_bench.exe
#include "ratio_main.h"

#include <windows.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int Width = 1920, Height = 1080, Grid = 251, Batch = 16;

struct Screen {
    HWND window = nullptr;
    HDC dc = nullptr;
    HDC memory = nullptr;
    std::vector<RECT> cells;
};

Screen& screen() {
    static Screen s = [] {
        Screen made;
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "FlushBench";
        RegisterClassA(&windowClass);
        made.window =
            CreateWindowExA(WS_EX_TOPMOST, "FlushBench", "", WS_POPUP | WS_VISIBLE, 0, 0, Width,
                            Height, nullptr, nullptr, windowClass.hInstance, nullptr);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        made.dc = GetDC(made.window);
        made.memory = CreateCompatibleDC(made.dc);
        SelectObject(made.memory, CreateCompatibleBitmap(made.dc, Width, Height));
        for (int y = 0; y < Grid; ++y)
            for (int x = 0; x < Grid; ++x)
                made.cells.push_back({x * Width / Grid, y * Height / Grid, (x + 1) * Width / Grid,
                                      (y + 1) * Height / Grid});
        std::mt19937 random(1);
        std::shuffle(made.cells.begin(), made.cells.end(), random);
        return made;
    }();
    return s;
}

enum class Look { None, PerBatch, PerCell };

void look() {
    MSG message;
    (void)PeekMessageA(&message, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

void fill(const Screen& s, int turn) {
    const RECT all{0, 0, Width, Height};
    HBRUSH brush = CreateSolidBrush(turn % 2 != 0 ? RGB(0x90, 0x60, 0x30) : RGB(0x30, 0x60, 0x90));
    FillRect(s.memory, &all, brush);
    DeleteObject(brush);
}

void copyCells(benchmark::State& state, bool region, Look looks) {
    Screen& s = screen();
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fill(s, turn++);
        state.ResumeTiming();
        for (std::size_t first = 0; first < s.cells.size(); first += Batch) {
            const std::size_t n = std::min<std::size_t>(Batch, s.cells.size() - first);
            const RECT* batch = &s.cells[first];
            if (region) {
                struct {
                    RGNDATAHEADER header;
                    RECT rects[Batch];
                } data{};
                RECT box{Width, Height, 0, 0};
                for (std::size_t i = 0; i < n; ++i) {
                    data.rects[i] = batch[i];
                    box.left = std::min(box.left, batch[i].left);
                    box.top = std::min(box.top, batch[i].top);
                    box.right = std::max(box.right, batch[i].right);
                    box.bottom = std::max(box.bottom, batch[i].bottom);
                }
                data.header = {sizeof(RGNDATAHEADER), RDH_RECTANGLES, DWORD(n),
                               DWORD(n * sizeof(RECT)), box};
                HRGN clip =
                    ExtCreateRegion(nullptr, DWORD(sizeof(RGNDATAHEADER) + n * sizeof(RECT)),
                                    reinterpret_cast<const RGNDATA*>(&data));
                SelectClipRgn(s.dc, clip);
                BitBlt(s.dc, box.left, box.top, box.right - box.left, box.bottom - box.top,
                       s.memory, box.left, box.top, SRCCOPY);
                SelectClipRgn(s.dc, nullptr);
                DeleteObject(clip);
            } else {
                for (std::size_t i = 0; i < n; ++i) {
                    BitBlt(s.dc, batch[i].left, batch[i].top, batch[i].right - batch[i].left,
                           batch[i].bottom - batch[i].top, s.memory, batch[i].left, batch[i].top,
                           SRCCOPY);
                    if (looks == Look::PerCell)
                        look();
                }
            }
            GdiFlush();
            if (looks == Look::PerBatch)
                look();
        }
        look(); // the last batch reaches the screen in every case
    }
}

void CellsNoLook(benchmark::State& state) {
    copyCells(state, false, Look::None);
}
void CellsLookPerBatch(benchmark::State& state) {
    copyCells(state, false, Look::PerBatch);
}
void CellsLookPerCell(benchmark::State& state) {
    copyCells(state, false, Look::PerCell);
}
void RegionNoLook(benchmark::State& state) {
    copyCells(state, true, Look::None);
}
void RegionLookPerBatch(benchmark::State& state) {
    copyCells(state, true, Look::PerBatch);
}

} // namespace

BENCHMARK(CellsNoLook)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);
BENCHMARK(CellsLookPerBatch)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);
BENCHMARK(CellsLookPerCell)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(RegionNoLook)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);
BENCHMARK(RegionLookPerBatch)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);
static const bool paired = bench::ratioAgainst("CellsLookPerBatch", "CellsNoLook") &&
                           bench::ratioAgainst("CellsLookPerCell", "CellsNoLook") &&
                           bench::ratioAgainst("RegionNoLook", "CellsNoLook") &&
                           bench::ratioAgainst("RegionLookPerBatch", "CellsNoLook");
RATIO_BENCHMARK_MAIN()
