/*
 * Answers the platform calls for module path, command line, foreground window, time and sleep from
 * one in-memory record that the headless controls fill in. Tick readings, sleeps and the clock
 * controls change the time through one helper, which tells the observer before it stores the new
 * value. Resetting replaces the whole record and then resets the other headless parts in turn.
 * Opening a file is the exception: it goes to the real file system.
 */
#include "platform/headless/headless.h"
#include "platform/headless/headless_debug_trace.h"
#include "platform/headless/headless_dialog.h"
#include "platform/headless/headless_password.h"
#include "platform/headless/headless_registry.h"
#include "platform/headless/headless_sound.h"

#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_input.h"
#include "platform/headless/headless_log.h"
#include "platform/headless/headless_window.h"

#include <utility>

namespace showsaver {
namespace {

// All state of the simulated system lives in this one record.
struct HeadlessSystem {
    std::string modulePath;
    std::string commandLine;
    platform::WindowHandle foregroundWindow = 0;
    std::uint32_t clock = 0;
    headless::ClockObserver clockObserver = nullptr;
    std::uint32_t tickReadQuantum = 1;
    std::uint32_t timeOfDayMs = 0;
    std::uint64_t tickReads = 0;
};

HeadlessSystem& state() {
    // Built on first use, so code that runs during static initialization can already call it.
    static HeadlessSystem system;
    return system;
}

} // namespace

void headless::reset() {
    // The observer is saved across the assignment below, which would clear it. That assignment
    // puts the clock back to 0 directly, so the observer is not told of this jump.
    const ClockObserver observer = state().clockObserver;
    state() = HeadlessSystem{};
    state().clockObserver = observer;
    resetRegistry();
    resetSound();
    resetDebugTrace();
    resetPasswordServices();
    resetDialogs();
    resetCanvases();
    resetWindows(); // scripted input too
    resetOperationLog();
}
void headless::setModulePath(std::string path) {
    state().modulePath = std::move(path);
}
void headless::setCommandLine(std::string line) {
    state().commandLine = std::move(line);
}
void headless::setForegroundWindow(platform::WindowHandle window) {
    state().foregroundWindow = window;
}

// The caller owns the returned file and must close it; a failed open gives null, as fopen does.
std::FILE* platform::openFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

std::string platform::modulePath() {
    // Keeps at most MaxModulePath - 1 characters, as a buffer of that size with a terminating null
    // would.
    return state().modulePath.substr(0, MaxModulePath - 1);
}
std::string platform::commandLine() {
    return state().commandLine;
}
platform::WindowHandle platform::foregroundWindow() {
    return state().foregroundWindow;
}

namespace {
// Every move of the virtual clock goes through here, so that an observer sees each one.
void moveClock(std::uint32_t to) {
    HeadlessSystem& s = state();
    // The observer runs while the record still holds the old time, so now() called inside it
    // answers `from`. A move to the same time is not reported.
    if (s.clockObserver != nullptr && to != s.clock)
        s.clockObserver(s.clock, to);
    s.clock = to;
}
} // namespace

std::uint32_t headless::now() {
    return state().clock;
}
void headless::setClock(std::uint32_t milliseconds) {
    moveClock(milliseconds);
}
void headless::advanceClock(std::uint32_t milliseconds) {
    // The 32-bit sum wraps: 0xFFFFFFFF advanced by 2 becomes 1.
    moveClock(state().clock + milliseconds);
}
void headless::setClockObserver(ClockObserver observer) {
    state().clockObserver = observer;
}
void headless::setTickReadQuantum(std::uint32_t milliseconds) {
    state().tickReadQuantum = milliseconds;
}
std::uint64_t headless::tickReads() {
    return state().tickReads;
}
void headless::setTimeOfDayMilliseconds(std::uint32_t milliseconds) {
    // Keeps only the part within a second: 1250 is stored as 250.
    state().timeOfDayMs = milliseconds % 1000;
}
std::uint32_t platform::timeOfDayMilliseconds() {
    return state().timeOfDayMs;
}

std::uint32_t platform::tickCount() {
    HeadlessSystem& s = state();
    // The value is taken before the clock moves: at 5 with a quantum of 1 the caller gets 5 and
    // the clock is left at 6. A quantum of 0 leaves the clock where it is.
    const std::uint32_t reading = s.clock;
    moveClock(s.clock + s.tickReadQuantum);
    ++s.tickReads;
    return reading;
}

void platform::sleepMs(std::uint32_t milliseconds) {
    headless::Operation op;
    op.kind = headless::OperationKind::Sleep;
    // Logged before the clock moves, so the entry carries the time at which the sleep began.
    op.time = state().clock;
    op.milliseconds = milliseconds;
    headless::logOperation(op);
    moveClock(state().clock + milliseconds);
}

} // namespace showsaver
