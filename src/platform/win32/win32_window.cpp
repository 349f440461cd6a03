// The saver window, its message queue, timers and cursor on Win32.
//
// Implements: platform/window.h with RegisterClassA, CreateWindowExA, GetSystemMetrics (the
// screen and the virtual screen), the show area (kept for win32_canvas.cpp),
// GetWindowRect, DestroyWindow, DefWindowProcA, GetMessageA, PeekMessageA, TranslateMessage,
// DispatchMessageA, PostMessageA, SendMessageA, PostQuitMessage, SetTimer, KillTimer,
// GetCursorPos, SetCursor, LoadCursorA and SystemParametersInfoA.
#include "platform/window.h"

#include "platform/win32/handles.h"
#include "platform/win32/win32.h"

namespace showsaver {

namespace {

constexpr char SaverClassName[] = "ScrClass";
// One procedure and context serve the whole process, so registering again redirects the windows
// that already exist too.
platform::WindowProcedure saverProcedure = nullptr;
void* saverContext = nullptr;

// The class's window procedure hands every message to the core's.
LRESULT CALLBACK forwardToCore(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (saverProcedure == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    return saverProcedure(saverContext, reinterpret_cast<platform::WindowHandle>(window), message,
                          wParam, lParam);
}

// WinMain sets appInstance; until then the handle of the program's own module stands in.
// Registration and creation both ask here, so that they name the same instance.
HINSTANCE instance() {
    return win32::appInstance != nullptr ? win32::appInstance : GetModuleHandleA(nullptr);
}

} // namespace

void platform::registerSaverClass(WindowProcedure procedure, void* context) {
    // Stored before any window can exist, because CreateWindowExA already sends messages to
    // forwardToCore before it returns. registerSaverClass must therefore come before
    // createSaverWindow.
    saverProcedure = procedure;
    saverContext = context;
    // The cursor field stays null on purpose of the class: with a class cursor the system would
    // bring that one back whenever the mouse moves, over the shape setCursor chose.
    WNDCLASSA c{};
    c.style = CS_HREDRAW | CS_VREDRAW;
    c.lpfnWndProc = forwardToCore;
    c.hInstance = instance();
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    c.lpszClassName = SaverClassName;
    RegisterClassA(&c);
}

platform::WindowHandle platform::createSaverWindow(SaverWindowKind kind, Rect area,
                                                   WindowHandle parent) {
    const bool fullScreen = kind == SaverWindowKind::FullScreen;
    // A full-screen window ignores parent and takes area in screen coordinates; a preview takes it
    // in the parent's client coordinates.
    HWND window = CreateWindowExA(
        fullScreen ? WS_EX_TOOLWINDOW | WS_EX_TOPMOST : WS_EX_TOOLWINDOW, SaverClassName,
        fullScreen ? "SaverWindow" : "SaverPreview",
        fullScreen ? WS_POPUP | WS_VISIBLE : WS_CHILD | WS_VISIBLE, area.x, area.y, area.width,
        area.height, fullScreen ? nullptr : win32::toHwnd(parent), nullptr, instance(), nullptr);
    return reinterpret_cast<WindowHandle>(window);
}

platform::Size platform::screenSize() {
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

platform::Rect platform::virtualScreen() {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// Only one area is kept for the process, so a call for a second window replaces the first one's.
// Nothing is repainted here.
void platform::setShowArea(WindowHandle window, Rect area) {
    win32::showArea = {win32::toHwnd(window), area};
}

platform::Size platform::windowSize(WindowHandle window) {
    RECT r{};
    if (!GetWindowRect(win32::toHwnd(window), &r))
        return {};
    // The right and bottom edges are exclusive, so the difference is the size: left -1920 and
    // right 0 give a width of 1920.
    return {r.right - r.left, r.bottom - r.top};
}

void platform::destroyWindow(WindowHandle window) {
    // The system may give a destroyed window's handle value to a later window, which would then
    // inherit this area. It is cleared first because DestroyWindow runs the window procedure
    // before it returns.
    if (win32::showArea.window == win32::toHwnd(window))
        win32::showArea = {};
    DestroyWindow(win32::toHwnd(window));
}

std::intptr_t platform::defaultWindowProcedure(WindowHandle window, std::uint32_t message,
                                               std::uintptr_t wParam, std::intptr_t lParam) {
    return DefWindowProcA(win32::toHwnd(window), message, wParam, lParam);
}

bool platform::getMessage(WindowMessage& message) {
    MSG m{};
    // The last wait's finding is out of date once the queue is read. Left true, it would make
    // messageWaiting hide messages that are still queued until the next wait.
    win32::idleWaitFoundNothing = false;
    const BOOL result = GetMessageA(&m, nullptr, 0, 0);
    message = {reinterpret_cast<WindowHandle>(m.hwnd), m.message, m.wParam, m.lParam};
    // -1 is an error of the call itself; the loop ends as it does for WM_QUIT.
    return result > 0;
}

bool platform::messageWaiting() {
    // A message that comes while the calls after the wait are made is seen at the next wait,
    // which returns at once for it.
    if (win32::idleWaitFoundNothing)
        return false;
    // Peeking also delivers messages sent from other threads, so the window procedure may run
    // inside this call.
    MSG m{};
    return PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) != FALSE;
}

// WindowMessage carries only four fields, so time and position are asked of the system, which
// answers for the message last retrieved on this thread. Dispatch a message before getting the
// next, or it carries the wrong ones.
void platform::dispatchMessage(const WindowMessage& message) {
    MSG m{};
    m.hwnd = win32::toHwnd(message.window);
    m.message = message.message;
    m.wParam = message.wParam;
    m.lParam = message.lParam;
    m.time = static_cast<DWORD>(GetMessageTime());
    const DWORD where = GetMessagePos();
    // The casts to short keep the sign for monitors left of or above the primary one: a low word
    // of 0xFF9C is -100, not 65436.
    m.pt = {static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
    // A key press that yields a character posts a separate character message, which a later
    // getMessage returns.
    TranslateMessage(&m);
    DispatchMessageA(&m);
}

// Returns without waiting for the window procedure, and a failure to post is not reported.
void platform::postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam) {
    PostMessageA(win32::toHwnd(window), message, wParam, lParam);
}

// Returns only when the window procedure has handled the message, and passes on its result.
std::intptr_t platform::sendMessage(WindowHandle window, std::uint32_t message,
                                    std::uintptr_t wParam, std::intptr_t lParam) {
    return SendMessageA(win32::toHwnd(window), message, wParam, lParam);
}

void platform::postQuitMessage(int exitCode) {
    PostQuitMessage(exitCode);
}

// Setting an id again for the same window replaces its timer. With a window of 0 the system may
// choose an id of its own, which is not handed back here.
void platform::setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) {
    SetTimer(win32::toHwnd(window), id, periodMs, nullptr);
}

// A WM_TIMER already in the queue is not removed, so one may still arrive after this.
void platform::killTimer(WindowHandle window, std::uintptr_t id) {
    KillTimer(win32::toHwnd(window), id);
}

platform::Point platform::cursorPosition() {
    POINT p{};
    GetCursorPos(&p);
    return {p.x, p.y};
}

void platform::setCursor(CursorShape shape) {
    // A null cursor takes the pointer off the screen. The arrow is a shared system cursor and must
    // not be destroyed.
    SetCursor(shape == CursorShape::Hidden ? nullptr : LoadCursorA(nullptr, IDC_ARROW));
}

void platform::setScreenSaverRunning(bool running) {
    BOOL previous = FALSE;
    SystemParametersInfoA(SPI_SCREENSAVERRUNNING, running ? TRUE : FALSE, &previous, 0);
}

} // namespace showsaver
