// The headless backend: a deterministic, in-memory stand-in for the operating system, used by
// every test and by showrender. Tests set up the "system" through the functions below.
//
// Implements: module path, command line, foreground window, the tick counter and sleep (each
// sleep is logged), the registry (controls in headless_registry.h), the debug trace
// (headless_debug_trace.h), the password services (headless_password.h), modal dialogs
// (headless_dialog.h), canvases (headless_canvas.h), scripted input (headless_input.h) and the
// operation log (headless_log.h).
//
// Time is virtual. The tick counter starts at 0 after reset(). Every reading of it advances the
// clock by the read quantum (1 ms unless set otherwise) after the value is taken, so a loop that
// busy-waits on the counter ends after a fixed, known number of readings: waiting for more than
// 10 ms after a reading of t takes readings t+1 ... t+11. A sleep advances the clock by its length.
// Tests move time on with advanceClock().
//
// A paced effect step therefore costs a fixed amount of virtual time: the step's start is a
// reading of t, its drawing happens at t+1 (drawing does not move the clock), and the wait for
// more than d ms reads t+1 ... t+d+1, leaving the clock at t+d+2 after d+2 readings. A read
// quantum above d makes every such wait end at its first reading, which is how benchmarks take
// the pacing out and keep only the drawing.
//
// Canvases, the operation log and scripted input are in headless_canvas.h, headless_log.h and
// headless_input.h; reset() clears them too.
#pragma once

#include "platform/clock.h"
#include "platform/platform.h"

#include <cstdint>

#include <string>

namespace showsaver::headless {

// Puts every simulated system value back to its start state.
void reset();

void setModulePath(std::string path);
void setCommandLine(std::string line);
void setForegroundWindow(platform::WindowHandle window);

// Virtual time.
std::uint32_t now();
void setClock(std::uint32_t milliseconds);
void advanceClock(std::uint32_t milliseconds);
void setTickReadQuantum(std::uint32_t milliseconds);
// What timeOfDayMilliseconds answers; 0 after reset().
void setTimeOfDayMilliseconds(std::uint32_t milliseconds);
// Called whenever the virtual clock is about to move from `from` to `to`, before anything drawn
// after the move; showrender takes its screenshots here. Kept across reset().
using ClockObserver = void (*)(std::uint32_t from, std::uint32_t to);
void setClockObserver(ClockObserver observer);
// How often the tick counter has been read since reset().
std::uint64_t tickReads();

} // namespace showsaver::headless
