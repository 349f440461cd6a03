// Windows, the message queue, timers, the cursor and scripted input of the headless backend.
//
// Implements: the whole of platform/window.h, and peekMouseMove (platform/mouse_peek.h).
//
// Time: the queue lives on the virtual clock (headless::now). When getMessage finds the queue
// empty it jumps the clock to the next thing that will happen: a timer coming due, a scripted
// input, or the end of the run (setRunEnd); at the end of the run every window is destroyed, as
// if the session ended, which posts the quit message through the window's own WM_DESTROY. A
// messageWaiting() that finds nothing advances the clock by the idle quantum (1 ms unless
// setIdleQuantum says otherwise), so that a loop of idle work (the floating mode) moves through
// virtual time at a fixed, known pace.
//
// Timers post WM_TIMER when they come due, at most one waiting per timer, as the system does;
// the next one is due a period after the one delivered.
//
// Scripted input arrives at its time: a key (WM_KEYDOWN), a click (WM_LBUTTONDOWN), a mouse
// movement (the cursor moves by dx, dy from where the run started, then WM_MOUSEMOVE), or the
// deactivation of the window (WM_ACTIVATE with WA_INACTIVE), each to the saver window that was
// created first and still exists (or to the window named).
#pragma once

#include "platform/window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace showsaver::headless {

enum class InputKind { Key, Click, MouseMove, Deactivate };

struct ScriptedInput {
    std::uint32_t time = 0;
    InputKind kind = InputKind::Key;
    std::int32_t dx = 0; // MouseMove: where the cursor goes, from the start position
    std::int32_t dy = 0;
    platform::WindowHandle window = 0; // 0: the first saver window
};

void scriptInput(const ScriptedInput& input);

// The screen the saver windows cover is the software canvas's screen (headless_canvas.h,
// setScreen). Where the cursor rests when the run starts.
void setCursorPosition(platform::Point position);
// A host window for previews, with the size of its window rectangle.
[[nodiscard]] platform::WindowHandle createHostWindow(platform::Size size);
// When getMessage would wait past this virtual time, the run ends. No end after reset: an empty
// queue with nothing to come then also ends the run.
void setRunEnd(std::uint32_t time);
// How far an idle messageWaiting() moves the clock, in milliseconds (at least 1; 1 after reset).
// A longer quantum takes fewer idle steps through the same virtual time: for runs that need the
// paths of the idle work, not its every step.
void setIdleQuantum(std::uint32_t milliseconds);
// Makes displayFrameDue answer as a display of `hertz` on the virtual clock would; 0: true every
// time, the model's own drawing of every step, as after reset.
void setDisplayRefreshRate(std::int32_t hertz);

struct SaverWindowRecord {
    platform::WindowHandle handle = 0;
    platform::SaverWindowKind kind = platform::SaverWindowKind::FullScreen;
    platform::Rect area;
    platform::WindowHandle parent = 0;
    bool alive = false;
    std::optional<platform::Rect> showArea; // as set by setShowArea
};

// What virtualScreen() answers: the monitors around the simulated display, which is the primary
// monitor at (0, 0). Only the primary monitor is drawn; the show area's canvas is the display.
// After reset, the display alone.
void setVirtualScreen(platform::Rect screen);

// Every saver window created since reset, destroyed ones included.
[[nodiscard]] const std::vector<SaverWindowRecord>& saverWindows();
[[nodiscard]] bool screenSaverRunning();
[[nodiscard]] platform::CursorShape cursorShape();
[[nodiscard]] bool saverClassRegistered();
// The timers set now, in the order they were set.
struct TimerRecord {
    platform::WindowHandle window = 0;
    std::uintptr_t id = 0;
    std::uint32_t periodMs = 0;
    bool operator==(const TimerRecord&) const = default;
};
[[nodiscard]] std::vector<TimerRecord> timers();
// Messages handed to window procedures (dispatched or sent), in order.
[[nodiscard]] const std::vector<platform::WindowMessage>& deliveredMessages();

// Called whenever the queue is looked at and the virtual clock has moved since the last call,
// with the time of that call and now; showrender and the tests let the simulated sound devices
// catch up here (see tools/toolkit/headless_run.h). `context` is handed back with every call.
// Kept across reset().
using QueueSync = void (*)(void* context, std::uint32_t from, std::uint32_t to);
void setQueueSync(QueueSync sync, void* context);

void resetWindows();

} // namespace showsaver::headless
