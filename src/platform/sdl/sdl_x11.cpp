#include "platform/sdl/sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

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
