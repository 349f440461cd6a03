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
