// Scripted input of the headless backend: mouse movements that arrive in a window's queue at
// given virtual times.
//
// The movements go into the window's message queue (headless_window.h, which implements
// peekMouseMove and has the rest of the scripted input); a movement, once arrived, stays pending
// until the message loop takes it, as a peek that does not remove it leaves it.
//
// A movement becomes pending when the virtual clock (headless::now) reaches its time. The clock
// moves only by tick-counter readings, sleeps and the test's own advanceClock, so an effect that
// never reads the clock (one drawing its copies as fast as they go) sees no new arrivals while
// it runs; a movement already due when it starts is seen at its first test.
#pragma once

#include "platform/mouse_peek.h"

#include <cstdint>

namespace showsaver::headless {

// A mouse movement over `window` arriving at virtual time `time`; the cursor stays where it is.
void scriptMouseMove(platform::WindowHandle window, std::uint32_t time);

// Forgets every scripted movement.
void resetInput();

} // namespace showsaver::headless
