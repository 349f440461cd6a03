// The saver window and its message queue on SDL: SDL's events become the messages the core's
// window procedure reads, and the core's posted messages, timers and quit travel through one queue
// of the program's own.
//
// Implements platform/window.h and platform/mouse_peek.h.
//
// - A full-screen saver window covers the primary output at its native pixels (high-DPI aware)
//   and stays on top, and a black window of the backend's own covers each other output, passing
//   its keys, clicks and movements on to the saver window; with a windowed size set (--window WxH) it is an ordinary window of that
//   size instead, and screenSize() answers that size, so the show fills it.
// - A preview child draws into a window that another program made (an X window id: the
//   XScreenSaver hack's window, or one a test made), which SDL takes over without owning it.
//   When that window takes a new size, the run ends as if the window had been destroyed and
//   takeRestartAtNewSize() says so: the program starts the show again, at the new size. When the
//   other program destroys it, the run ends at once, as a closed saver window ends it.
// - Events: a key (repeats too) is WM_KEYDOWN; the left, right and middle buttons are their
//   WM_*BUTTONDOWN, the others WM_XBUTTONDOWN, which closes nothing; each motion is WM_SETCURSOR
//   (sent) and then WM_MOUSEMOVE; losing the focus after having had it is WM_ACTIVATE with
//   WA_INACTIVE; the window manager's close button is WM_SYSCOMMAND with SC_CLOSE. SIGTERM,
//   SIGINT or SIGHUP (SDL's quit event, sdl_signals.h) destroys every saver window, which ends
//   the show and its loop as a close would, temporary files and all.
// - WM_TIMER is made when the queue is empty and a timer is due, at most one per timer, as the
//   system makes it; getMessage sleeps in SDL until an event, a posted message or the next timer.
// - Messages posted from other threads (the sequencer's end notice) wake the waiting loop.
// - The cursor position is the pointer's on the whole screen where the video driver knows it
//   (X11). Wayland tells a client where the pointer is only over its own windows, so there it is
//   counted from where a saver window first saw the pointer, which is where it stood when the
//   window appeared under it: all the closing rule needs is how far it went from there.
// - Places and sizes count the display's real pixels: on a scaled Wayland output SDL reports
//   points, which are turned into pixels, so a movement closes the saver after as many pixels as
//   on any display, and a windowed size is the client's size in pixels.
//
// Not implemented: the window class's background brush and redrawing on resize (the show fills
// its window itself; a resized preview starts again instead); keyboard translation to WM_CHAR
// (the show reads no characters).
#pragma once

#include "platform/geometry.h"
#include "platform/platform.h"

struct SDL_Window;

namespace showsaver::sdl {

// The size of the saver window in window mode; a width or height of 0 means full screen.
void setWindowedSize(platform::Size size);

// The SDL window behind a saver window, or null.
[[nodiscard]] SDL_Window* windowOf(platform::WindowHandle window);

// Whether the last run ended because its preview window took a new size; asking clears it.
[[nodiscard]] bool takeRestartAtNewSize();

// Starts SDL's video; false with one line on stderr when no display can be reached.
[[nodiscard]] bool startVideo();

// Destroys what is left and stops SDL's video, as at the end of a run. For tests too.
void shutDownWindows();

} // namespace showsaver::sdl
