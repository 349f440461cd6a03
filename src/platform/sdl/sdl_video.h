// The saver window's pixels: the software canvas is the screen, as large as the window's client
// area in real pixels, and each present point copies what it shows into a streaming texture that
// the window's renderer puts on the screen unscaled, so the window shows the canvas pixel for
// pixel.
//
// The canvas keeps pixels in the display's depth class: true colour unless a depth was set, in
// which case the show draws through that class (8-bit palette, 16-bit 5-6-5) and the window shows
// what such a display would.
#pragma once

#include "platform/platform.h"

#include <cstdint>

struct SDL_Window;

namespace showsaver::sdl {

// The bits per pixel the canvas reports as the desktop's; 0 for true colour.
void setDisplayDepth(std::int32_t bitsPerPixel);

// Gives `window` a renderer and a texture and makes the canvas's screen as large as its client
// area; false when SDL cannot draw into it.
[[nodiscard]] bool attachScreen(platform::WindowHandle handle, SDL_Window* window);
void detachScreen(platform::WindowHandle handle);

// Shows the canvas's screen in every saver window again, as after an expose.
void presentScreen();

} // namespace showsaver::sdl
