// The Win32 canvas copies and the mouse peek, against real device contexts and a real queue.
#include "platform/canvas.h"
#include "platform/mouse_peek.h"
#include "platform/win32/handles.h"

#include <gtest/gtest.h>

namespace showsaver {
namespace {

// A memory device context with a 24-bit bitmap of its own, released when the test ends.
class MemoryCanvas {
public:
    MemoryCanvas(int width, int height) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ReleaseDC(nullptr, screen);
        previous_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, width, height};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    ~MemoryCanvas() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    platform::CanvasHandle handle() const { return win32::toCanvas(dc_); }
    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y) & 0xFFFFFF; }
    void set(int x, int y, COLORREF c) { SetPixel(dc_, x, y, c); }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

TEST(Win32Canvas, CopiesClipAsTheHeadlessCanvasDoes) {
    MemoryCanvas source(8, 8), screen(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            source.set(x, y, RGB(x * 30, y * 30, 200));
    // A copy that reaches past the destination's right edge is cut there.
    platform::copyRect(screen.handle(), {6, 1, 5, 2}, source.handle(), {0, 0});
    EXPECT_EQ(screen.at(6, 1), source.at(0, 0));
    EXPECT_EQ(screen.at(7, 2), source.at(1, 1));
    EXPECT_EQ(screen.at(5, 1), 0u);
    // Empty and negative extents draw nothing.
    platform::copyRect(screen.handle(), {0, 4, 0, 3}, source.handle(), {0, 0});
    platform::copyRect(screen.handle(), {3, 4, -2, 3}, source.handle(), {0, 0});
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(screen.at(x, 5), 0u) << x;
    // A copy of a canvas onto itself with overlapping rectangles.
    platform::copyRect(source.handle(), {1, 0, 7, 1}, source.handle(), {0, 0});
    EXPECT_EQ(source.at(1, 0), RGB(0, 0, 200));
    EXPECT_EQ(source.at(7, 0), RGB(180, 0, 200));
}

TEST(Win32MousePeek, SeesPendingMovementAndLeavesItQueued) {
    HWND window = CreateWindowExA(0, "STATIC", "peek", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    MSG drain;
    while (PeekMessageA(&drain, window, 0, 0, PM_REMOVE))
        ;
    const auto handle = reinterpret_cast<platform::WindowHandle>(window);
    EXPECT_FALSE(platform::peekMouseMove(handle));
    PostMessageA(window, WM_KEYDOWN, 'A', 0);
    EXPECT_FALSE(platform::peekMouseMove(handle));
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(3, 4));
    EXPECT_TRUE(platform::peekMouseMove(handle));
    EXPECT_TRUE(platform::peekMouseMove(handle)); // still there
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    EXPECT_EQ(message.lParam, MAKELPARAM(3, 4));
    DestroyWindow(window);
}

} // namespace
} // namespace showsaver
