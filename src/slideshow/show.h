// The running show: its start and stop, the one-second show timer, and the picture cycle that
// brings each picture onto the screen.
//
// The road of one picture: timer tick -> the window's canvas -> client size and target size ->
// the picture's entry in the archive -> decode -> fit -> off-screen frame (palette selected in
// palette mode) -> background -> placement -> drawing for the display -> transition choice ->
// the picture's sound -> the transition onto the screen -> frame released -> next index.
#pragma once

#include "platform/canvas.h"
#include "platform/platform.h"
#include "transitions/transition_engine.h"

#include <cstdint>

namespace showsaver {

struct RunContext;

inline constexpr std::uintptr_t ShowTimerId = 200;
inline constexpr std::uint32_t ShowTimerPeriodMs = 1000;

// Once, right after the saver window is created: seeds the generator, prepares the display,
// opens the archive, loads the settings, reads the tables, picks the first picture and starts
// the show timer, whose handler it calls once at once. In a preview the pictures change on the
// timer and every frame is copied whole, but nothing floats.
void startSlideshow(RunContext& run, platform::WindowHandle window, Preview preview);

// When the window is destroyed: stops the timer and the sound, clears the picture, closes the
// archive and deletes the palette.
void stopSlideshow(RunContext& run, platform::WindowHandle window);

// Each tick of a timer of the window: counts seconds against the delay, restarts the show's
// single sound when it has ended, holds a change back while a sound plays where the show wants
// that, and shows the next picture when one is due.
void onShowTimer(RunContext& run, platform::WindowHandle window, std::uintptr_t timerId);

// Whenever the message queue is empty: the first frame as soon as possible, and in the floating
// mode one floating step. True when it wants to be called again while the queue stays empty.
[[nodiscard]] bool onIdle(RunContext& run, platform::WindowHandle window);
// When idle calls give way to a message: the floating steps moved since the last display frame
// are drawn, so that the screen shows where the picture stands before the message is handled.
void onIdleEnd(RunContext& run, platform::WindowHandle window);

// What the screen says, on black, when the program file holds no show.
inline constexpr char NoShowNotice[] = "This screen saver holds no show.";

// Composes one frame off-screen and brings it onto `screen` (the window's canvas); for a file
// that holds no show, the notice above.
void showNextPicture(RunContext& run, platform::WindowHandle window, platform::CanvasHandle screen);

// The target size from the size setting and the client size.
void computeTargetSize(RunContext& run);

} // namespace showsaver
