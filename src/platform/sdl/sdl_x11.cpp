#include "platform/sdl/sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace showsaver {
namespace {

struct ForeignWindows {
    std::mutex mutex;
    std::vector<XID> watched;
    XErrorHandler previous = nullptr;
};

ForeignWindows& foreign() {
    static ForeignWindows instance;
    return instance;
}

// A window another program made can go at any moment, between any two of the drawing's
// requests; what fails on it then is expected, and the destruction event ends the run.
int onXError(Display* display, XErrorEvent* error) {
    ForeignWindows& f = foreign();
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(f.mutex);
        if (std::find(f.watched.begin(), f.watched.end(), error->resourceid) != f.watched.end())
            return 0;
        previous = f.previous;
    }
    return previous != nullptr ? previous(display, error) : 0;
}

bool x11Info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window != nullptr && SDL_GetWindowWMInfo(window, &info) &&
           info.subsystem == SDL_SYSWM_X11;
}

int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

void sdl::filterXErrors() {
    ForeignWindows& f = foreign();
    std::lock_guard lock(f.mutex);
    const XErrorHandler previous = XSetErrorHandler(onXError);
    if (previous != onXError)
        f.previous = previous;
}

bool sdl::watchForeignWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11Info(window, info))
        return true;
    Display* display = info.info.x11.display;
    const Window id = info.info.x11.window;
    ForeignWindows& f = foreign();
    {
        std::lock_guard lock(f.mutex);
        f.watched.push_back(id);
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, id, &attributes) == 0)
        return false;
    // Event masks are kept per client: this adds to SDL's own, the other program's stay.
    XSelectInput(display, id, attributes.your_event_mask | StructureNotifyMask);
    // A window destroyed before the selection took effect sends no event: look once more.
    XSync(display, False);
    return XGetWindowAttributes(display, id, &attributes) != 0;
}

bool sdl::foreignWindowDestroyed(const SDL_Event& event, SDL_Window* window) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    SDL_SysWMinfo info;
    return x.type == DestroyNotify && x11Info(window, info) &&
           x.xdestroywindow.window == info.info.x11.window;
}

namespace {

struct OtherScreens {
    Display* display = nullptr;
    std::vector<std::pair<Window, int>> windows; // with the screen each covers
};

OtherScreens& otherScreens() {
    static OtherScreens instance;
    return instance;
}

// Far enough apart that no screen's places reach the next one's.
platform::Point onScreen(int screen, int x, int y) {
    constexpr std::int32_t Apart = 1 << 20;
    return {(screen + 1) * Apart + x, y};
}

} // namespace

void sdl::coverOtherScreens(SDL_Window* saver) {
    SDL_SysWMinfo info;
    OtherScreens& o = otherScreens();
    if (!o.windows.empty() || !x11Info(saver, info))
        return;
    Display* display = info.info.x11.display;
    const int own = DefaultScreen(display);
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        if (screen == own)
            continue;
        const Window root = RootWindow(display, screen);
        // A cursor of no pixels.
        const Pixmap empty = XCreatePixmap(display, root, 1, 1, 1);
        XColor black{};
        const Cursor none = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
        XFreePixmap(display, empty);
        XSetWindowAttributes a{};
        a.background_pixel = BlackPixel(display, screen); // the server keeps it painted
        a.override_redirect = True;
        a.cursor = none;
        a.event_mask = KeyPressMask | ButtonPressMask | PointerMotionMask | EnterWindowMask |
                       LeaveWindowMask;
        const Window w = XCreateWindow(
            display, root, 0, 0, unsigned(DisplayWidth(display, screen)),
            unsigned(DisplayHeight(display, screen)), 0, CopyFromParent, InputOutput,
            CopyFromParent, CWBackPixel | CWOverrideRedirect | CWCursor | CWEventMask, &a);
        XFreeCursor(display, none);
        XMapRaised(display, w);
        o.windows.emplace_back(w, screen);
    }
    if (o.windows.empty())
        return;
    o.display = display;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    XFlush(display);
}

void sdl::uncoverOtherScreens() {
    OtherScreens& o = otherScreens();
    for (const auto& [w, screen] : o.windows)
        XDestroyWindow(o.display, w);
    if (!o.windows.empty())
        XFlush(o.display);
    o = {};
}

sdl::OtherScreenInput sdl::otherScreenInput(const SDL_Event& event) {
    OtherScreens& o = otherScreens();
    if (o.windows.empty() || event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return {};
    const XEvent& x = event.syswm.msg->msg.x11.event;
    const auto covered = std::find_if(o.windows.begin(), o.windows.end(),
                                      [&](const auto& w) { return w.first == x.xany.window; });
    if (covered == o.windows.end())
        return {};
    using Kind = OtherScreenInput::Kind;
    switch (x.type) {
    case KeyPress:
        return {Kind::Key};
    case ButtonPress:
        return {Kind::Button, x.xbutton.button};
    case MotionNotify:
    case EnterNotify:
    case LeaveNotify:
        return {Kind::Move};
    default:
        return {};
    }
}

std::optional<platform::Point> sdl::otherScreenPointer() {
    // Asked of the server each time: no window hears of every crossing from screen to screen.
    const OtherScreens& o = otherScreens();
    for (const auto& [w, screen] : o.windows) {
        Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (XQueryPointer(o.display, RootWindow(o.display, screen), &root, &child, &x, &y, &wx,
                          &wy, &mask))
            return onScreen(screen, x, y);
    }
    return std::nullopt;
}

sdl::Outputs sdl::x11Outputs() {
    Outputs found;
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0)
        return found;
    // A connection of its own: SDL's is SDL's, and this is asked once a run.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return found;
    const Window root = DefaultRootWindow(display);
    int event = 0, error = 0;
    if (XRRQueryExtension(display, &event, &error)) {
        int count = 0;
        if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i) {
                const XRRMonitorInfo& m = monitors[i];
                if (m.primary && found.primary == 0)
                    found.primary = found.rects.size();
                found.rects.push_back({m.x, m.y, m.width, m.height});
            }
            XRRFreeMonitors(monitors);
        }
    }
    if (XineramaQueryExtension(display, &event, &error) && XineramaIsActive(display)) {
        int count = 0;
        if (XineramaScreenInfo* screens = XineramaQueryScreens(display, &count)) {
            if (static_cast<std::size_t>(count) > found.rects.size()) {
                // Xinerama has no primary; its first screen is where a desktop puts its panel.
                found = {};
                for (int i = 0; i < count; ++i)
                    found.rects.push_back(
                        {screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
            }
            XFree(screens);
        }
    }
    XCloseDisplay(display);
    return found;
}

namespace {

bool redirectRefused = false;

int noteRedirectRefused(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess)
        redirectRefused = true;
    return 0;
}

} // namespace

bool sdl::x11WithoutWindowManager() {
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    // Only one client may redirect the root window's children, and a window manager is the one
    // that does: asking for it is refused while one runs. Were it granted, closing this
    // connection at once gives it back.
    redirectRefused = false;
    const XErrorHandler previous = XSetErrorHandler(noteRedirectRefused);
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    XSync(display, False);
    XSetErrorHandler(previous);
    const bool managed = redirectRefused;
    XCloseDisplay(display);
    return !managed;
}

int sdl::x11WindowExists(std::uint32_t id) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return -1;
    const XErrorHandler previous = XSetErrorHandler(ignoreError);
    XWindowAttributes attributes{};
    const bool exists = XGetWindowAttributes(display, id, &attributes) != 0;
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return exists ? 1 : 0;
}

} // namespace showsaver
