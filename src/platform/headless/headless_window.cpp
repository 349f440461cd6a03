/*
 * Simulates a window system on a virtual clock, with its state in the one object that sys() hands
 * out. Posted messages go through a queue: pump() moves due timers and scripted input into it,
 * getMessage() takes one message out or jumps the clock to the next arrival, and dispatchMessage()
 * passes it to the registered procedure. Sent messages reach that procedure at once, inside the
 * call. Both ways record the message first. The procedure must be registered before a saver window
 * can be created, and it may call back into these functions while they run, so the order of their
 * steps matters.
 */
#include "platform/headless/headless_window.h"

#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_input.h"
#include "platform/headless/headless_log.h"
#include "platform/idle_pace.h"
#include "platform/mouse_peek.h"
#include "platform/software/message_queue.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace showsaver {
namespace {

using platform::WindowHandle;
using platform::WindowMessage;
namespace msg = platform::message;

constexpr std::uintptr_t WaInactive = 0;
constexpr std::uint32_t PaintMessage = 0x000F; // WM_PAINT
// Saver and host handles count up from bases far apart, so windowSize() can tell the two kinds of
// window by handle alone.
constexpr WindowHandle FirstSaverHandle = 0x70000000;
constexpr WindowHandle FirstHostHandle = 0x60000000;

struct PendingInput {
    headless::ScriptedInput input;
    bool keepsCursor = false; // a bare movement message, the cursor stays where it is
};

// Everything that resetWindows() puts back by assigning a fresh object; a new field needs a
// default that suits the start of a run.
struct WindowSystem {
    platform::WindowProcedure procedure = nullptr;
    void* procedureContext = nullptr;
    bool classRegistered = false;
    // Scripted movements are measured from here, not from `cursor`, so they do not add up.
    platform::Point startCursor;
    platform::Point cursor;
    platform::CursorShape cursorShape = platform::CursorShape::Arrow;
    bool screenSaverRunning = false;
    // Destroyed windows keep their record with alive = false; handles are derived from the number
    // of records, so removing one would hand out a handle twice.
    std::vector<headless::SaverWindowRecord> windows;
    std::vector<std::pair<WindowHandle, platform::Size>> hosts;
    software::MessageQueue queue;     // with the timers, on the virtual clock
    std::vector<PendingInput> inputs; // sorted by time, stable
    std::optional<std::uint32_t> runEnd;
    // Stays set until resetWindows(); setting a new run end does not start the run again.
    bool runEnded = false;
    std::uint32_t idleQuantum = 1;
    std::vector<WindowMessage> delivered;
    std::uint32_t lastSync = 0;
    std::optional<platform::Rect> virtualScreen;
    // Display frames on the virtual clock, for tests of the paced drawing; none: every call is one.
    std::optional<platform::IdlePace> frames;
};

// Kept outside WindowSystem so that resetWindows() leaves the callback in place.
headless::QueueSync queueSync = nullptr;
void* queueSyncContext = nullptr;

WindowSystem& sys() {
    static WindowSystem s;
    return s;
}

// Finds live windows only. The pointer goes into the vector of records, so creating another window
// can invalidate it.
headless::SaverWindowRecord* findSaver(WindowHandle window) {
    for (auto& w : sys().windows)
        if (w.handle == window && w.alive)
            return &w;
    return nullptr;
}

WindowHandle firstLiveSaver() {
    for (const auto& w : sys().windows)
        if (w.alive)
            return w.handle;
    return 0;
}

void endRun();

// Moves everything that has come due by now into the queue: timers first, then input. Once the
// clock has reached the end of the run (idle work in the floating mode moves it without the
// queue ever running dry), the session ends.
void pump() {
    WindowSystem& s = sys();
    const std::uint32_t now = headless::now();
    if (queueSync != nullptr && now != s.lastSync) {
        const std::uint32_t from = s.lastSync;
        // Stored before the callback runs, so a pump() nested inside it at the same clock time
        // does not report the span again.
        s.lastSync = now;
        queueSync(queueSyncContext, from, now);
    }
    // The difference is read as signed so that the test survives the clock wrapping: now = 5
    // against 0xFFFFFFFE gives 7, which is due. Since this comes before the timers and input,
    // whatever is due exactly at the end of the run is no longer posted.
    if (s.runEnd && !s.runEnded && std::int32_t(now - *s.runEnd) >= 0) {
        endRun();
        return;
    }
    s.queue.postDueTimers(now);
    while (!s.inputs.empty() && std::int32_t(now - s.inputs.front().input.time) >= 0) {
        // Copied and erased before any message is sent, because the window procedure may itself
        // look at the queue and would otherwise meet the same input again.
        const PendingInput pending = s.inputs.front();
        s.inputs.erase(s.inputs.begin());
        const headless::ScriptedInput& in = pending.input;
        // The window is chosen when the input arrives, not when it was scripted. With no live
        // saver window, input that names no window is dropped.
        const WindowHandle target = in.window != 0 ? in.window : firstLiveSaver();
        if (target == 0)
            continue;
        switch (in.kind) {
        case headless::InputKind::Key:
            s.queue.post({target, msg::KeyDown, 0x20, 0});
            break;
        case headless::InputKind::Click:
            s.queue.post({target, msg::LeftButtonDown, 1, 0});
            break;
        case headless::InputKind::MouseMove:
            if (!pending.keepsCursor) {
                // Offsets are absolute from the start: dx = 5 followed by dx = 8 leaves the cursor
                // 8 to the right, not 13.
                s.cursor = {s.startCursor.x + in.dx, s.startCursor.y + in.dy};
                // As the system does when the cursor moves over a window: it asks the window
                // for its cursor first.
                platform::sendMessage(target, msg::SetCursor, target, 0);
            }
            s.queue.post({target, msg::MouseMove, 0, 0});
            break;
        case headless::InputKind::Deactivate:
            s.queue.post({target, msg::Activate, WaInactive, 0});
            break;
        }
    }
}

// The next virtual time at which something arrives, if anything ever does.
std::optional<std::uint32_t> nextArrival() {
    const WindowSystem& s = sys();
    const std::uint32_t now = headless::now();
    std::optional<std::uint32_t> best;
    const auto consider = [&](std::uint32_t t) {
        // Overdue times count as now, which keeps the unsigned comparison of waits valid: at now =
        // 100, a time of 90 gives a wait of 0 and one of 130 a wait of 30.
        const std::uint32_t wait = std::int32_t(t - now) > 0 ? t - now : 0;
        if (!best || wait < *best - now)
            best = now + wait;
    };
    if (const std::optional<std::uint32_t> due = s.queue.nextTimerDue(now))
        consider(*due);
    if (!s.inputs.empty())
        consider(s.inputs.front().input.time);
    return best;
}

// Records the message even when its window is gone; the procedure is called only for a live saver
// window.
void deliver(const WindowMessage& m) {
    sys().delivered.push_back(m);
    if (sys().procedure != nullptr && findSaver(m.window) != nullptr)
        sys().procedure(sys().procedureContext, m.window, m.message, m.wParam, m.lParam);
}

void endRun() {
    WindowSystem& s = sys();
    // Set before the windows are destroyed: their procedures may call back into pump(), which must
    // not end the run a second time.
    s.runEnded = true;
    for (auto& w : s.windows)
        if (w.alive)
            platform::destroyWindow(w.handle);
    // A window's Destroy handler may already have posted the quit message; another is added only
    // when the queue does not end with one.
    if (s.queue.empty() || s.queue.last().message != msg::Quit)
        s.queue.post({0, msg::Quit, 0, 0});
}

} // namespace

void headless::scriptInput(const ScriptedInput& input) {
    auto& inputs = sys().inputs;
    // upper_bound places the new input behind those of the same time, so equal times arrive in the
    // order they were scripted: 20 added to 10, 20, 30 goes just before 30.
    const auto at =
        std::upper_bound(inputs.begin(), inputs.end(), input.time,
                         [](std::uint32_t t, const PendingInput& p) { return t < p.input.time; });
    inputs.insert(at, PendingInput{input, false});
}

// Posts a bare movement message on arrival: the cursor does not move and the window is not asked
// for its cursor.
void headless::scriptMouseMove(platform::WindowHandle window, std::uint32_t time) {
    auto& inputs = sys().inputs;
    const auto at =
        std::upper_bound(inputs.begin(), inputs.end(), time,
                         [](std::uint32_t t, const PendingInput& p) { return t < p.input.time; });
    inputs.insert(at, PendingInput{ScriptedInput{time, InputKind::MouseMove, 0, 0, window}, true});
}

void headless::resetInput() {
    sys().inputs.clear();
}

void headless::setCursorPosition(platform::Point position) {
    sys().startCursor = sys().cursor = position;
}
void headless::setDisplayRefreshRate(std::int32_t hertz) {
    // Dropping the old pace first makes a new rate start afresh; zero or a negative rate leaves
    // none, and then every call of displayFrameDue() answers true.
    std::optional<platform::IdlePace>& frames = sys().frames;
    frames.reset();
    if (hertz > 0)
        frames.emplace().setRefreshRate(hertz);
}
void headless::setRunEnd(std::uint32_t time) {
    sys().runEnd = time;
}
void headless::setIdleQuantum(std::uint32_t milliseconds) {
    // A quantum of 0 would leave the clock standing in a loop of idle work, which would then never
    // reach the next timer, input or run end.
    sys().idleQuantum = std::max<std::uint32_t>(milliseconds, 1);
}

platform::WindowHandle headless::createHostWindow(platform::Size size) {
    auto& hosts = sys().hosts;
    const WindowHandle handle = FirstHostHandle + hosts.size();
    hosts.emplace_back(handle, size);
    return handle;
}

const std::vector<headless::SaverWindowRecord>& headless::saverWindows() {
    return sys().windows;
}
bool headless::screenSaverRunning() {
    return sys().screenSaverRunning;
}
platform::CursorShape headless::cursorShape() {
    return sys().cursorShape;
}
bool headless::saverClassRegistered() {
    return sys().classRegistered;
}
std::vector<headless::TimerRecord> headless::timers() {
    std::vector<TimerRecord> out;
    for (const software::MessageQueue::Timer& t : sys().queue.timers())
        out.push_back({t.window, t.id, t.period});
    return out;
}

const std::vector<platform::WindowMessage>& headless::deliveredMessages() {
    return sys().delivered;
}

void headless::resetWindows() {
    // lastSync goes back to 0 as well, so if the clock is not at 0, the next pump() reports a span
    // beginning at 0.
    sys() = WindowSystem{};
}
void headless::setQueueSync(QueueSync sync, void* context) {
    queueSync = sync;
    queueSyncContext = context;
}

void platform::registerSaverClass(WindowProcedure procedure, void* context) {
    sys().procedure = procedure;
    sys().procedureContext = context;
    sys().classRegistered = true;
}

platform::WindowHandle platform::createSaverWindow(SaverWindowKind kind, Rect area,
                                                   WindowHandle parent) {
    WindowSystem& s = sys();
    if (!s.classRegistered)
        return 0;
    if (kind == SaverWindowKind::PreviewChild && parent == 0)
        return 0; // a child window needs its parent
    // Unique until resetWindows(), since records are never removed: the first window gets
    // 0x70000000, the second 0x70000001.
    const WindowHandle handle = FirstSaverHandle + s.windows.size();
    s.windows.push_back({handle, kind, area, parent, true, std::nullopt});
    // The record and the client size are in place before Create is sent, because sendMessage()
    // reaches only recorded live windows and the procedure may already ask for its size.
    headless::setWindowClientSize(handle, area.size());
    sendMessage(handle, message::Create, 0, 0);
    // The new window lies under the cursor, which it is asked for, and its client area waits to
    // be painted, as with any new visible window: the queue is not empty when the loop starts.
    sendMessage(handle, message::SetCursor, handle, 0);
    postMessage(handle, PaintMessage, 0, 0);
    return handle;
}

platform::Size platform::screenSize() {
    return headless::canvasSize(headless::screen());
}

void headless::setVirtualScreen(platform::Rect screen) {
    sys().virtualScreen = screen;
}

platform::Rect platform::virtualScreen() {
    return sys().virtualScreen.value_or(Rect({0, 0}, screenSize()));
}

void platform::setShowArea(WindowHandle window, Rect area) {
    for (headless::SaverWindowRecord& w : sys().windows)
        if (w.handle == window && w.alive) {
            // The record's `area` stays as created, so windowSize() keeps answering the whole
            // window while the canvas takes the size of the show area.
            w.showArea = area;
            headless::setWindowClientSize(window, area.size());
        }
}

platform::Size platform::windowSize(WindowHandle window) {
    for (const auto& [handle, size] : sys().hosts)
        if (handle == window)
            return size;
    // Unknown and destroyed windows get an empty size.
    if (const auto* w = findSaver(window))
        return w->area.size();
    return {};
}

void platform::destroyWindow(WindowHandle window) {
    if (findSaver(window) == nullptr)
        return;
    // Sent while the window still counts as alive, or sendMessage() would not call the procedure.
    sendMessage(window, message::Destroy, 0, 0);
    // Looked up again because the procedure may have created a window meanwhile, which can move
    // the records.
    if (auto* w = findSaver(window))
        w->alive = false;
    headless::forgetWindow(window);
    sys().queue.forgetTimers(window);
}

std::intptr_t platform::defaultWindowProcedure(WindowHandle window, std::uint32_t message,
                                               std::uintptr_t, std::intptr_t) {
    // The parameter has the namespace's name, but lookup before :: ignores variables, so
    // message::Close still means the constant.
    if (message == message::Close)
        destroyWindow(window);
    return 0;
}

// Each pass either takes a message, jumps the clock to the next arrival or ends the run, which
// posts a quit message for the next pass to find. Calls after the end therefore get a quit message
// again instead of waiting forever.
bool platform::getMessage(WindowMessage& message) {
    WindowSystem& s = sys();
    for (;;) {
        pump();
        if (s.queue.take(message, headless::now()))
            return message.message != message::Quit;
        const std::optional<std::uint32_t> next = nextArrival();
        // With the run end at 5000 and the next arrival at 7000, the clock stops at 5000 and the
        // run ends there. Without a run end, only having nothing to come ends it.
        const bool pastEnd = s.runEnd && (!next || std::int32_t(*next - *s.runEnd) > 0);
        if (s.runEnded || !next || pastEnd) {
            // Moves the clock forward only; idle work may have carried it past the end already.
            if (s.runEnd && std::int32_t(*s.runEnd - headless::now()) > 0)
                headless::setClock(*s.runEnd);
            endRun();
            continue;
        }
        headless::setClock(*next);
    }
}

bool platform::messageWaiting() {
    pump();
    if (!sys().queue.empty())
        return true;
    // The clock moves after the queue was looked at, so what comes due within the quantum shows up
    // at the next call: at 100 with a quantum of 10, an input for 103 is posted at 110.
    headless::advanceClock(sys().idleQuantum);
    return false;
}

void platform::waitIdleQuantum() {
    // messageWaiting has moved the clock by the idle quantum already.
}

bool platform::idleCallDue() {
    return false; // each idle call has its own millisecond on the virtual clock
}

bool platform::displayFrameDue() {
    std::optional<IdlePace>& frames = sys().frames;
    // Milliseconds to microseconds, converted before multiplying so that the product is formed in
    // the pace's own type; in 32 bits it would wrap after about 71 minutes.
    return !frames || frames->frameDue(IdlePace::Microseconds(headless::now()) * 1000);
}

void platform::dispatchMessage(const WindowMessage& message) {
    deliver(message);
}

void platform::postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam) {
    sys().queue.post({window, message, wParam, lParam});
}

// Runs the procedure before returning, past the queue and without moving the clock itself. The
// message is recorded on entry, so messages sent from within the procedure follow it in the
// record. Without a procedure or a live saver window the answer is 0.
std::intptr_t platform::sendMessage(WindowHandle window, std::uint32_t message,
                                    std::uintptr_t wParam, std::intptr_t lParam) {
    WindowSystem& s = sys();
    s.delivered.push_back({window, message, wParam, lParam});
    if (s.procedure == nullptr || findSaver(window) == nullptr)
        return 0;
    return s.procedure(s.procedureContext, window, message, wParam, lParam);
}

// The exit code is not kept; getMessage() reports the quit only by returning false.
void platform::postQuitMessage(int) {
    sys().queue.post({0, message::Quit, 0, 0});
}

void platform::setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) {
    sys().queue.setTimer(window, id, periodMs, headless::now());
}

void platform::killTimer(WindowHandle window, std::uintptr_t id) {
    sys().queue.killTimer(window, id);
}

platform::Point platform::cursorPosition() {
    return sys().cursor;
}
void platform::setCursor(CursorShape shape) {
    sys().cursorShape = shape;
}
void platform::setScreenSaverRunning(bool running) {
    sys().screenSaverRunning = running;
}

bool platform::peekMouseMove(WindowHandle window) {
    // Brings in movements due by now before looking. Unlike messageWaiting(), finding nothing does
    // not advance the clock by the idle quantum.
    pump();
    const bool found = sys().queue.mouseMoveWaiting(window);
    headless::Operation op;
    op.kind = headless::OperationKind::MouseTest;
    op.time = headless::now();
    op.window = window;
    op.found = found;
    // Logged whether or not a movement was found, so the log shows how often and when the test was
    // made.
    headless::logOperation(op);
    return found;
}

} // namespace showsaver
