#include "platform/sdl/sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

void showsaver::sdl::watchForeignSize(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0)
        return;
    // Event masks are kept per client: this adds to SDL's own, the other program's stay.
    XSelectInput(info.info.x11.display, info.info.x11.window,
                 attributes.your_event_mask | StructureNotifyMask);
}
