// What the SDL backend asks of X11 itself, apart from the rest so that Xlib's names stay here.
#pragma once

#include "platform/geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Whether SDL draws on an X display where no window manager runs (no other client holds the root
// window's redirection of its children); false on other video drivers. There nobody answers a
// request to make a window full screen, and SDL waits for that answer before the first picture.
[[nodiscard]] bool x11WithoutWindowManager();

// The X screens of the display other than SDL's own (an X server started with several screens,
// DISPLAY=:0.0 and :0.1): SDL draws on one screen alone, so each other one gets a black window of
// the backend's own, over the whole screen, that no window manager handles (so it never takes
// the focus) and that hides the pointer; its keys, clicks and movements are the saver's. The
// windows live on `saver`'s connection, so that their events come as SDL's window-manager events.
void coverOtherScreens(SDL_Window* saver);
void uncoverOtherScreens();

// What an SDL window-manager event says happened over a window of coverOtherScreens.
struct OtherScreenInput {
    enum class Kind { None, Key, Button, Move } kind = Kind::None;
    unsigned button = 0; // X's button number
};
[[nodiscard]] OtherScreenInput otherScreenInput(const SDL_Event& event);

// Where the pointer is while it is on another X screen than SDL's: at a place beyond any other
// screen's, so that a move from one screen to another is always a long one and a move within
// a screen as long as it is there. Nothing while the pointer is on SDL's screen.
[[nodiscard]] std::optional<platform::Point> otherScreenPointer();

// Whether the X display (DISPLAY) has a window with this id: 1 yes, 0 no, -1 no display.
[[nodiscard]] int x11WindowExists(std::uint32_t id);

} // namespace showsaver::sdl
