#include "platform/sdl/sdl_window.h"

#include "platform/sdl/sdl_video.h"
#include "platform/sdl/sdl_wayland.h"
#include "platform/sdl/sdl_x11.h"

#include "platform/canvas.h"
#include "platform/idle_pace.h"
#include "platform/mouse_peek.h"
#include "platform/window.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace showsaver {
namespace {

namespace msg = platform::message;
using platform::WindowHandle;
using platform::WindowMessage;

constexpr std::uint32_t XButtonDown = 0x020B;       // WM_XBUTTONDOWN
constexpr std::uintptr_t ActiveState = 1;           // WA_ACTIVE
constexpr std::uintptr_t InactiveState = 0;         // WA_INACTIVE
constexpr WindowHandle FirstWindowHandle = 0x10000; // apart from the dialogs' handles

// The outputs a full-screen run covers: SDL's displays, the first the primary (SDL puts X11's
// primary output first), or the X screen's monitors where X knows more of them than SDL does (one
// wide X screen over two monitors, Xinerama), whose windows are then placed at their pixels.
struct Outputs {
    std::vector<platform::Rect> rects;
    std::size_t primary = 0;
    bool placed = false;
};

Outputs findOutputs() {
    Outputs found;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(i, &bounds) == 0)
            found.rects.push_back({bounds.x, bounds.y, bounds.w, bounds.h});
    }
    sdl::Outputs x = sdl::x11Outputs();
    if (x.rects.size() > found.rects.size())
        found = {std::move(x.rects), x.primary, true};
    // With no window manager to answer a full-screen request, a borderless window over each
    // output covers it just the same, without SDL's wait for the answer.
    else if (!found.rects.empty() && sdl::x11WithoutWindowManager())
        found.placed = true;
    return found;
}

struct SaverWindow {
    SDL_Window* window = nullptr;
    bool foreign = false; // made by another program; SDL only draws into it
    bool hadFocus = false;
};

struct Timer {
    std::uint32_t period = 0;
    std::uint32_t due = 0;
};

struct WindowSystem {
    bool videoStarted = false;
    // When the next idle call and the next display frame are due.
    platform::IdlePace pace;
    bool refreshRateKnown = false;
    platform::WindowProcedure procedure = nullptr;
    void* procedureContext = nullptr;
    platform::Size windowedSize;
    std::map<WindowHandle, SaverWindow> windows;
    WindowHandle nextHandle = FirstWindowHandle;
    std::map<std::pair<WindowHandle, std::uintptr_t>, Timer> timers;
    // Foreign windows looked at before a saver window was made in them.
    std::map<WindowHandle, SDL_Window*> foreignWindows;
    // The outputs of a full-screen run, and the black windows that cover all but the primary
    // one, each with the saver window whose input it passes on.
    std::optional<Outputs> outputs;
    std::vector<std::pair<SDL_Window*, WindowHandle>> blackWindows;
    // The saver window whose input the black windows of the display's other X screens pass on.
    WindowHandle otherScreensOwner = 0;
    Uint32 wakeEvent = static_cast<Uint32>(-1);
    // A preview window took a new size: its run was ended so that the show starts at that size.
    bool restartAtNewSize = false;
    // Where the pointer is, for a video driver that tells a program nothing of it outside its own
    // windows (Wayland): in real pixels, counted from where a saver window first saw it.
    bool pointerSeen = false;
    platform::Point pointerOrigin;
    platform::Point pointer;

    // Posted from any thread.
    std::mutex queueMutex;
    std::deque<WindowMessage> queue;
    bool quit = false;
};

WindowSystem& system() {
    static WindowSystem instance;
    return instance;
}

// Looked up once a run: a display added while the show plays is not covered.
const Outputs& outputsOf(WindowSystem& s) {
    if (!s.outputs)
        s.outputs = findOutputs();
    return *s.outputs;
}

std::intptr_t pointParam(std::int32_t x, std::int32_t y) {
    return static_cast<std::intptr_t>(static_cast<std::uint16_t>(x) |
                                      static_cast<std::uint32_t>(static_cast<std::uint16_t>(y))
                                          << 16);
}

// Whether SDL knows the pointer's place on the whole screen. Wayland tells a client only where
// the pointer is over its own surfaces, and SDL then answers the place in the window it last
// crossed, or 0, 0 before the pointer has entered one.
bool globalPointer() {
    return SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
}

// A place in `window` that SDL reports in points, in the window's real pixels; the same on
// displays that have no scale.
platform::Point inPixels(SDL_Window* window, std::int32_t x, std::int32_t y) {
    int points = 0, pointsHigh = 0, pixels = 0, pixelsHigh = 0;
    SDL_GetWindowSize(window, &points, &pointsHigh);
    SDL_GetWindowSizeInPixels(window, &pixels, &pixelsHigh);
    if (points <= 0 || pointsHigh <= 0 || (points == pixels && pointsHigh == pixelsHigh))
        return {x, y};
    return {std::int32_t(std::int64_t(x) * pixels / points),
            std::int32_t(std::int64_t(y) * pixelsHigh / pointsHigh)};
}

std::optional<WindowHandle> handleOfSdlWindow(Uint32 windowId) {
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    for (const auto& [handle, saver] : system().windows)
        if (saver.window == window)
            return handle;
    return std::nullopt;
}

// The saver window whose input a black window passes on, or none.
std::optional<WindowHandle> ownerOfBlackWindow(Uint32 windowId) {
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    for (const auto& [black, owner] : system().blackWindows)
        if (black == window)
            return owner;
    return std::nullopt;
}

void paintBlack(SDL_Window* window) {
    if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window);
    }
}

void destroyBlackWindows(WindowHandle owner) {
    if (owner != 0 && system().otherScreensOwner == owner) {
        sdl::uncoverOtherScreens();
        system().otherScreensOwner = 0;
    }
    std::erase_if(system().blackWindows, [&](const std::pair<SDL_Window*, WindowHandle>& b) {
        if (b.second != owner)
            return false;
        SDL_DestroyWindow(b.first);
        return true;
    });
}

void post(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    std::lock_guard lock(system().queueMutex);
    system().queue.push_back({window, message, wParam, lParam});
}

// Turns one SDL event into the messages the system would queue for it.
void translate(const SDL_Event& event) {
    WindowSystem& s = system();
    if (event.type == SDL_QUIT) {
        // A signal: the run ends as a destroyed window ends it.
        std::vector<WindowHandle> open;
        for (const auto& [handle, saver] : s.windows)
            open.push_back(handle);
        for (WindowHandle handle : open)
            platform::destroyWindow(handle);
        return;
    }
    if (event.type == SDL_SYSWMEVENT) {
        // Over another X screen's black window: its keys, clicks and movements are the saver's.
        if (const sdl::OtherScreenInput input = sdl::otherScreenInput(event);
            input.kind != sdl::OtherScreenInput::Kind::None && s.otherScreensOwner != 0) {
            const WindowHandle owner = s.otherScreensOwner;
            switch (input.kind) {
            case sdl::OtherScreenInput::Kind::Key:
                post(owner, msg::KeyDown, SDL_SCANCODE_UNKNOWN, 0);
                break;
            case sdl::OtherScreenInput::Kind::Button:
                post(owner,
                     input.button == 1   ? msg::LeftButtonDown
                     : input.button == 3 ? msg::RightButtonDown
                     : input.button == 2 ? msg::MiddleButtonDown
                                         : XButtonDown,
                     0, 0);
                break;
            default:
                platform::sendMessage(owner, msg::SetCursor, owner, 0);
                post(owner, msg::MouseMove, 0, 0);
                break;
            }
            return;
        }
        // The other program destroyed the window the show draws into: the run ends with it.
        for (const auto& [handle, saver] : s.windows)
            if (saver.foreign && sdl::foreignWindowDestroyed(event, saver.window)) {
                platform::destroyWindow(handle);
                return;
            }
        return;
    }
    Uint32 windowId = 0;
    switch (event.type) {
    case SDL_KEYDOWN:
        windowId = event.key.windowID;
        break;
    case SDL_MOUSEBUTTONDOWN:
        windowId = event.button.windowID;
        break;
    case SDL_MOUSEMOTION:
        windowId = event.motion.windowID;
        break;
    case SDL_WINDOWEVENT:
        windowId = event.window.windowID;
        break;
    default:
        return;
    }
    std::optional<WindowHandle> handle = handleOfSdlWindow(windowId);
    if (!handle) {
        // A black window of another output: its keys, clicks and movements are the saver's, as
        // over the saver's own window; its focus is nothing to the closing rule.
        handle = ownerOfBlackWindow(windowId);
        if (!handle)
            return;
        if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
                paintBlack(SDL_GetWindowFromID(windowId));
            return;
        }
    }
    switch (event.type) {
    case SDL_KEYDOWN:
        post(*handle, msg::KeyDown, static_cast<std::uintptr_t>(event.key.keysym.scancode), 0);
        break;
    case SDL_MOUSEBUTTONDOWN: {
        const platform::Point p =
            inPixels(s.windows[*handle].window, event.button.x, event.button.y);
        const std::intptr_t at = pointParam(p.x, p.y);
        switch (event.button.button) {
        case SDL_BUTTON_LEFT:
            post(*handle, msg::LeftButtonDown, 0, at);
            break;
        case SDL_BUTTON_RIGHT:
            post(*handle, msg::RightButtonDown, 0, at);
            break;
        case SDL_BUTTON_MIDDLE:
            post(*handle, msg::MiddleButtonDown, 0, at);
            break;
        default:
            post(*handle, XButtonDown, 0, at);
            break;
        }
        break;
    }
    case SDL_MOUSEMOTION: {
        // The client's places count real pixels, as its size does, so that the movement that
        // closes the saver is as far on a scaled display as on any other.
        const platform::Point p =
            inPixels(s.windows[*handle].window, event.motion.x, event.motion.y);
        if (!s.pointerSeen) {
            // Without a global pointer, the first place a saver window hears of is where the
            // pointer stood when the saver started: the window appeared under it.
            s.pointerSeen = true;
            s.pointerOrigin = p;
        }
        s.pointer = p;
        platform::sendMessage(*handle, msg::SetCursor, *handle, 0);
        post(*handle, msg::MouseMove, 0, pointParam(p.x, p.y));
        break;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            s.windows[*handle].hadFocus = true;
            post(*handle, msg::Activate, ActiveState, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (s.windows[*handle].hadFocus)
                post(*handle, msg::Activate, InactiveState, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            sdl::presentScreen();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // SDL made the window's surface invalid and frees it when it is next asked for.
            sdl::takeScreenBack(*handle);
            // A settings program resized its preview. The show was composed for the old size all
            // through (its placement, background, the effect under way), so it starts again at the
            // new one, as a run started there would: this run ends as a destroyed window ends it,
            // sound and temporary files with it, and the program starts the next.
            if (s.windows[*handle].foreign &&
                platform::Size{event.window.data1, event.window.data2} !=
                    platform::clientRect(*handle).size()) {
                s.restartAtNewSize = true;
                platform::destroyWindow(*handle);
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            post(*handle, msg::SysCommand, platform::SysCommandClose, 0);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

// Moves every event SDL holds into the queue.
void pumpEvents() {
    if (!system().videoStarted)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        translate(event);
}

bool queueEmpty() {
    std::lock_guard lock(system().queueMutex);
    return system().queue.empty();
}

// The timer that is due now, if any; the soonest one first.
std::optional<std::pair<WindowHandle, std::uintptr_t>> dueTimer(std::uint32_t now) {
    std::optional<std::pair<WindowHandle, std::uintptr_t>> found;
    std::int32_t mostLate = -1;
    for (const auto& [key, timer] : system().timers) {
        const auto late = static_cast<std::int32_t>(now - timer.due);
        if (late >= 0 && late > mostLate) {
            mostLate = late;
            found = key;
        }
    }
    return found;
}

// Milliseconds until the next timer is due; -1 when there is none.
int waitLimit(std::uint32_t now) {
    int limit = -1;
    for (const auto& [key, timer] : system().timers) {
        const auto left = static_cast<std::int32_t>(timer.due - now);
        const int wait = left < 0 ? 0 : left;
        if (limit < 0 || wait < limit)
            limit = wait;
    }
    return limit;
}

// A window is made in points; on a scaled display its points are given the size asked for in
// pixels, rounded up to whole points, so that the client holds the show at the size asked for.
void fitPixels(SDL_Window* window, platform::Size wanted) {
    int points = 0, pointsHigh = 0, pixels = 0, pixelsHigh = 0;
    SDL_GetWindowSize(window, &points, &pointsHigh);
    SDL_GetWindowSizeInPixels(window, &pixels, &pixelsHigh);
    if (pixels <= 0 || pixelsHigh <= 0 || (pixels == wanted.width && pixelsHigh == wanted.height))
        return;
    const auto fit = [](std::int64_t size, std::int64_t pts, std::int64_t px) {
        return int((size * pts + px - 1) / px);
    };
    SDL_SetWindowSize(window, fit(wanted.width, points, pixels),
                      fit(wanted.height, pointsHigh, pixelsHigh));
}

SDL_Window* foreignWindow(WindowHandle parent) {
    WindowSystem& s = system();
    if (parent == 0 || !sdl::startVideo())
        return nullptr;
    const auto known = s.foreignWindows.find(parent);
    if (known != s.foreignWindows.end())
        return known->second;
    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(parent));
    if (window != nullptr)
        s.foreignWindows.emplace(parent, window);
    return window;
}

} // namespace

void sdl::setWindowedSize(platform::Size size) {
    system().windowedSize = size;
}

SDL_Window* sdl::windowOf(WindowHandle window) {
    const auto it = system().windows.find(window);
    return it == system().windows.end() ? nullptr : it->second.window;
}

bool sdl::startVideo() {
    WindowSystem& s = system();
    if (s.videoStarted)
        return true;
    // The program decides when the run ends, and hides or keeps other savers itself.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A click that brings the window to the front is a click all the same.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // SDL's Wayland driver would crash on a compositor without an input seat: X11 is all that is
    // left, and without an X display the run ends with the line below, as on no display at all.
    if (sdl::waylandWithoutSeat())
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    sdl::filterXErrors();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "showsaver: no display: %s\n", SDL_GetError());
        return false;
    }
    // On X11 a window's surface is sent with shared-memory images of just the rectangles a
    // present names; SDL's default there is to go through an OpenGL texture of the whole window
    // instead (with Mesa's software OpenGL on Xvfb, tens of times dearer for a strip). Other
    // drivers (Wayland) have no surface of their own and keep the texture.
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    s.wakeEvent = SDL_RegisterEvents(1);
    s.videoStarted = true;
    return true;
}

bool sdl::takeRestartAtNewSize() {
    const bool wanted = system().restartAtNewSize;
    system().restartAtNewSize = false;
    return wanted;
}

void sdl::shutDownWindows() {
    WindowSystem& s = system();
    // SDL leaves a foreign window itself to its owner.
    for (auto& [handle, saver] : s.windows) {
        sdl::detachScreen(handle);
        SDL_DestroyWindow(saver.window);
    }
    for (auto& [handle, window] : s.foreignWindows)
        SDL_DestroyWindow(window);
    for (auto& [black, owner] : s.blackWindows)
        SDL_DestroyWindow(black);
    s.blackWindows.clear();
    sdl::uncoverOtherScreens();
    s.otherScreensOwner = 0;
    s.outputs.reset();
    s.windows.clear();
    s.foreignWindows.clear();
    s.timers.clear();
    {
        std::lock_guard lock(s.queueMutex);
        s.queue.clear();
        s.quit = false;
    }
    if (s.videoStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s.videoStarted = false;
    s.procedure = nullptr;
    s.procedureContext = nullptr;
    s.restartAtNewSize = false;
    s.pointerSeen = false;
    s.pointerOrigin = s.pointer = {};
}

void platform::registerSaverClass(WindowProcedure procedure, void* context) {
    system().procedure = procedure;
    system().procedureContext = context;
}

WindowHandle platform::createSaverWindow(SaverWindowKind kind, Rect area, WindowHandle parent) {
    WindowSystem& s = system();
    if (s.procedure == nullptr || !sdl::startVideo())
        return 0;
    SaverWindow saver;
    if (kind == SaverWindowKind::PreviewChild) {
        saver.window = foreignWindow(parent);
        saver.foreign = true;
        s.foreignWindows.erase(parent); // owned by the saver window from now on
        if (saver.window != nullptr && !sdl::watchForeignWindow(saver.window)) {
            std::fprintf(stderr, "showsaver: the window to draw into is gone\n");
            SDL_DestroyWindow(saver.window);
            return 0;
        }
    } else if (s.windowedSize.width > 0 && s.windowedSize.height > 0) {
        saver.window = SDL_CreateWindow("showsaver", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        area.width, area.height, SDL_WINDOW_ALLOW_HIGHDPI);
        if (saver.window != nullptr)
            fitPixels(saver.window, area.size());
    } else {
        // The show plays on the primary output and every other one is black, as on Windows. The
        // black windows come first, so that the saver's own is on top with the focus.
        const Outputs& outputs = outputsOf(s);
        constexpr Uint32 Common =
            SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
        const auto make = [&](std::size_t i, Rect size) {
            const Rect& r = outputs.rects[i];
            const int display = static_cast<int>(i);
            return outputs.placed
                       ? SDL_CreateWindow("showsaver", r.x, r.y, r.width, r.height,
                                          Common | SDL_WINDOW_BORDERLESS)
                       : SDL_CreateWindow("showsaver", SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                          SDL_WINDOWPOS_CENTERED_DISPLAY(display), size.width,
                                          size.height, Common | SDL_WINDOW_FULLSCREEN_DESKTOP);
        };
        for (std::size_t i = 0; i < outputs.rects.size(); ++i)
            if (i != outputs.primary)
                if (SDL_Window* black = make(i, outputs.rects[i])) {
                    paintBlack(black);
                    s.blackWindows.emplace_back(black, 0);
                }
        saver.window = outputs.rects.empty()
                           ? SDL_CreateWindow("showsaver", area.x, area.y, area.width, area.height,
                                              Common | SDL_WINDOW_FULLSCREEN_DESKTOP)
                           : make(outputs.primary, area);
    }
    if (saver.window == nullptr) {
        destroyBlackWindows(0);
        return 0;
    }
    const WindowHandle handle = s.nextHandle++;
    for (auto& [black, owner] : s.blackWindows)
        if (owner == 0)
            owner = handle;
    const bool windowed = kind != SaverWindowKind::PreviewChild && s.windowedSize.width > 0 &&
                          s.windowedSize.height > 0;
    if (!sdl::attachScreen(handle, saver.window, windowed ? area.size() : platform::Size{})) {
        std::fprintf(stderr, "showsaver: cannot draw into the window: %s\n", SDL_GetError());
        SDL_DestroyWindow(saver.window);
        destroyBlackWindows(handle);
        return 0;
    }
    if (kind != SaverWindowKind::PreviewChild && !windowed) {
        sdl::coverOtherScreens(saver.window);
        s.otherScreensOwner = handle;
        // A window manager may leave the focus where it was when the saver's windows appear:
        // the saver's own asks for it, so that the keys reach it wherever the pointer is.
        SDL_RaiseWindow(saver.window);
    }
    s.windows.emplace(handle, saver);
    sendMessage(handle, message::Create, 0, 0);
    return handle;
}

platform::Size platform::screenSize() {
    WindowSystem& s = system();
    if (s.windowedSize.width > 0 && s.windowedSize.height > 0)
        return s.windowedSize;
    if (!sdl::startVideo())
        return {};
    // The show's screen is the primary output.
    const Outputs& outputs = outputsOf(s);
    if (outputs.placed)
        return outputs.rects[outputs.primary].size();
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(static_cast<int>(outputs.primary), &mode) != 0)
        return {};
    return {mode.w, mode.h};
}

// The saver's full-screen window covers the primary output, the one the show plays on, and black
// windows of the backend's own cover the others; so the virtual screen is that output and the
// show area is the whole window: nothing is left to cover.
platform::Rect platform::virtualScreen() {
    return Rect({0, 0}, screenSize());
}

void platform::setShowArea(WindowHandle, Rect) {}

platform::Size platform::windowSize(WindowHandle window) {
    SDL_Window* w = sdl::windowOf(window);
    if (w == nullptr)
        w = foreignWindow(window);
    if (w == nullptr)
        return {};
    int width = 0, height = 0;
    SDL_GetWindowSize(w, &width, &height);
    return {width, height};
}

void platform::destroyWindow(WindowHandle window) {
    WindowSystem& s = system();
    const auto it = s.windows.find(window);
    if (it == s.windows.end())
        return;
    sendMessage(window, message::Destroy, 0, 0);
    const auto again = s.windows.find(window); // the procedure may have changed the map
    if (again == s.windows.end())
        return;
    const SaverWindow saver = again->second;
    s.windows.erase(again);
    sdl::detachScreen(window);
    for (auto t = s.timers.begin(); t != s.timers.end();)
        t = t->first.first == window ? s.timers.erase(t) : std::next(t);
    SDL_DestroyWindow(saver.window); // a foreign window itself stays, as SDL did not make it
    destroyBlackWindows(window);
}

std::intptr_t platform::defaultWindowProcedure(WindowHandle window, std::uint32_t message,
                                               std::uintptr_t wParam, std::intptr_t) {
    if (message == message::Close)
        destroyWindow(window);
    else if (message == message::SysCommand && wParam == SysCommandClose)
        sendMessage(window, message::Close, 0, 0);
    return 0;
}

bool platform::getMessage(WindowMessage& message) {
    WindowSystem& s = system();
    for (;;) {
        pumpEvents();
        {
            std::lock_guard lock(s.queueMutex);
            if (!s.queue.empty()) {
                message = s.queue.front();
                s.queue.pop_front();
                return true;
            }
            if (s.quit) {
                s.quit = false;
                message = {0, message::Quit, 0, 0};
                return false;
            }
        }
        const std::uint32_t now = SDL_GetTicks();
        if (const auto due = dueTimer(now)) {
            s.timers[*due].due = now + s.timers[*due].period;
            message = {due->first, message::Timer, due->second, 0};
            return true;
        }
        if (!s.videoStarted)
            return false; // nothing could ever arrive
        const int limit = waitLimit(now);
        SDL_Event event;
        if (limit < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, limit))
            translate(event);
    }
}

bool platform::messageWaiting() {
    pumpEvents();
    if (!queueEmpty())
        return true;
    {
        std::lock_guard lock(system().queueMutex);
        if (system().quit)
            return true;
    }
    return dueTimer(SDL_GetTicks()).has_value();
}

namespace {
platform::IdlePace::Microseconds paceClock() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

void platform::waitIdleQuantum() {
    WindowSystem& s = system();
    const IdlePace::Microseconds wait = s.pace.waitBefore(paceClock());
    if (!s.videoStarted || wait <= 0)
        return;
    // SDL waits in whole milliseconds; a wait that ends past the due time shortens the next. A
    // window timer is no event of SDL's: the wait ends when the first comes due.
    int ms = int((wait + IdlePace::Quantum - 1) / IdlePace::Quantum);
    if (const int timer = waitLimit(SDL_GetTicks()); timer >= 0 && timer < ms)
        ms = timer;
    if (ms <= 0)
        return;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, ms))
        translate(event);
}

bool platform::idleCallDue() {
    return system().pace.takeDueCall(paceClock());
}

bool platform::displayFrameDue() {
    WindowSystem& s = system();
    if (!s.refreshRateKnown && s.videoStarted) {
        // The primary display's rate: the show plays there, and a driver that cannot say
        // answers 0, the default.
        SDL_DisplayMode mode{};
        s.pace.setRefreshRate(SDL_GetCurrentDisplayMode(0, &mode) == 0 ? mode.refresh_rate : 0);
        s.refreshRateKnown = true;
    }
    return s.pace.frameDue(paceClock());
}

bool platform::peekMouseMove(WindowHandle window) {
    pumpEvents();
    std::lock_guard lock(system().queueMutex);
    for (const WindowMessage& m : system().queue)
        if (m.window == window && m.message == message::MouseMove)
            return true;
    return false;
}

void platform::dispatchMessage(const WindowMessage& message) {
    if (system().windows.count(message.window) != 0)
        (void)sendMessage(message.window, message.message, message.wParam, message.lParam);
}

void platform::postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam) {
    post(window, message, wParam, lParam);
    WindowSystem& s = system();
    if (s.videoStarted) {
        // Wakes a getMessage that waits in SDL; SDL_PushEvent may be called from any thread.
        SDL_Event wake{};
        wake.type = s.wakeEvent;
        SDL_PushEvent(&wake);
    }
}

std::intptr_t platform::sendMessage(WindowHandle window, std::uint32_t message,
                                    std::uintptr_t wParam, std::intptr_t lParam) {
    WindowSystem& s = system();
    if (s.procedure == nullptr || s.windows.count(window) == 0)
        return 0;
    return s.procedure(s.procedureContext, window, message, wParam, lParam);
}

void platform::postQuitMessage(int) {
    std::lock_guard lock(system().queueMutex);
    system().quit = true;
}

void platform::setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) {
    system().timers[{window, id}] = {periodMs, SDL_GetTicks() + periodMs};
}

void platform::killTimer(WindowHandle window, std::uintptr_t id) {
    system().timers.erase({window, id});
}

platform::Point platform::cursorPosition() {
    const WindowSystem& s = system();
    if (!s.videoStarted)
        return {};
    if (!globalPointer()) {
        // Where the pointer is now against where it was first seen, which is all the closing
        // rule compares: 0, 0 until it is seen, as when the saver started.
        if (!s.pointerSeen)
            return {};
        return {s.pointer.x - s.pointerOrigin.x, s.pointer.y - s.pointerOrigin.y};
    }
    if (const auto elsewhere = sdl::otherScreenPointer())
        return *elsewhere;
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return {x, y};
}

void platform::setCursor(CursorShape shape) {
    if (system().videoStarted)
        SDL_ShowCursor(shape == CursorShape::Hidden ? SDL_DISABLE : SDL_ENABLE);
}

void platform::setScreenSaverRunning(bool running) {
    if (!system().videoStarted)
        return;
    // No other saver starts over this one while it runs.
    if (running)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

} // namespace showsaver
