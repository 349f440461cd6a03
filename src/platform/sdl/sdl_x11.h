// What the SDL backend asks of X11 itself, apart from the rest so that Xlib's names stay here.
#pragma once

#include "platform/geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace showsaver::sdl {

// Sets the X error handler that watchForeignWindow relies on. Before SDL starts its X11 video:
// SDL puts back at its end the handler it found, and an error that arrives as it closes its
// connections (a request on a window that is gone) meets that one.
void filterXErrors();

// SDL hears of a window that another program made only what that program's own events tell it:
// on X11 it is asked to hear the window's size changes and its destruction too; the size changes
// then come as SDL's size events, the destruction as the raw X event (foreignWindowDestroyed).
// An X error about such a window (it went away under a drawing) is no longer fatal to the
// program. False when the window no longer exists; true on other video drivers.
bool watchForeignWindow(SDL_Window* window);

// Whether `event` (SDL's window-manager event, which the backend asks for on X11) says that the
// X window of `window` was destroyed.
[[nodiscard]] bool foreignWindowDestroyed(const SDL_Event& event, SDL_Window* window);

// The monitors of the X screen, in its root window's pixels, and which one is the primary: from
// RandR's monitors, or from Xinerama where that knows more screens than RandR (Xinerama over
// several X screens, under which RandR sees the first alone). Empty on other video drivers.
struct Outputs {
    std::vector<platform::Rect> rects;
    std::size_t primary = 0;
};
[[nodiscard]] Outputs x11Outputs();

// Whether the X display (DISPLAY) has a window with this id: 1 yes, 0 no, -1 no display.
[[nodiscard]] int x11WindowExists(std::uint32_t id);

} // namespace showsaver::sdl
