// What the SDL backend asks of X11 itself, apart from the rest so that Xlib's names stay here.
#pragma once

struct SDL_Window;

namespace showsaver::sdl {

// SDL hears of a window that another program made only what that program's own events tell it:
// on X11 it is asked to hear the window's size changes too, which then come as SDL's size
// events. Nothing on other video drivers.
void watchForeignSize(SDL_Window* window);

} // namespace showsaver::sdl
