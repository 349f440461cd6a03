// The saver window's pixels: the software canvas is the screen, as large as the window's surface
// in real pixels, and each present point sends what changed since the last one to the display, so
// the window shows the canvas pixel for pixel and an effect's step costs the strip it drew, not
// the whole frame. The change is what the drawing calls on the screen wrote, as the canvas
// reports them, kept as a short list of rectangles (software::ChangedArea) and sent as one.
//
// A true-colour screen on a surface of its own layout keeps its pixels in the window's surface,
// so a present only names the rectangle; any other pairing copies the rectangle onto the surface
// first, converting it. SDL frees a window's surface after the window's size changed (in the
// next SDL_GetWindowSurface) and when the window is destroyed, so the screen's pixels are taken
// back into the canvas's own memory before either, and move into the new surface when it fits.
//
// On a scaled Wayland output the window's surface counts points, not pixels: there the canvas is
// as large as the window's real pixels and goes through a streaming texture of that size instead,
// each present uploading what changed and drawing the texture over the whole window.
//
// The canvas keeps pixels in the display's depth class: true colour unless a depth was set, in
// which case the show draws through that class (8-bit palette, 16-bit 5-6-5) and the window shows
// what such a display would.
#pragma once

#include "platform/geometry.h"
#include "platform/platform.h"

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace showsaver::sdl {

// The bits per pixel the canvas reports as the desktop's; 0 for true colour.
void setDisplayDepth(std::int32_t bitsPerPixel);

// With `always`, windows attached from now on go through a texture even where their surface has
// their real pixels, with whatever renderer SDL has (its software one on the dummy driver), so
// that the texture's way can be tried on any display. For tests.
void presentThroughTexture(bool always);

// Takes `window`'s surface and makes the canvas's screen as large as it, or as `wanted` where
// that is given and the window came out larger in whole points; false when SDL cannot draw into
// it.
[[nodiscard]] bool attachScreen(platform::WindowHandle handle, SDL_Window* window,
                                platform::Size wanted = {});
// Before SDL_DestroyWindow: the screen's pixels are taken back from the window's surface.
void detachScreen(platform::WindowHandle handle);
// Takes the screen's pixels back from the window's surface (which SDL frees at the next
// SDL_GetWindowSurface once the window's size changed); the next present moves them into the
// window's new surface again when it fits.
void takeScreenBack(platform::WindowHandle handle);

// Shows the whole of the canvas's screen in every saver window again, as after an expose.
void presentScreen();

// The rectangles the last present sent to the display (in any window; none when it sent
// nothing), for tests to look at.
[[nodiscard]] std::vector<platform::Rect> lastSentAreas();

} // namespace showsaver::sdl
