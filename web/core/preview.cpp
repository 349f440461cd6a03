#include "preview.h"

#include "common/show_events.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_log.h"
#include "platform/headless/headless_sound.h"
#include "shell/entry.h"
#include "slideshow/run_context.h"
#include "toolkit/headless_run.h"

#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>

namespace showsaver::web {

namespace {

// As showrender: the simulated sequencer cannot tell how long a tune plays, so each lasts this.
constexpr std::uint32_t MidiMilliseconds = 5000;
// A preview has no end of its own; the page stops it.
constexpr std::uint32_t RunEnd = 24u * 3600u * 1000u;

// The clock observer and the event sink are plain functions: the one preview is reached here.
std::atomic<Preview*> running{nullptr};

void observeClock(std::uint32_t from, std::uint32_t to) {
    if (Preview* p = running.load())
        p->observe(from, to);
}

void recordEvent(const ShowEvent& e) {
    if (Preview* p = running.load())
        p->record(showEventJson(e, headless::now()));
}

} // namespace

Preview::~Preview() {
    end();
    if (thread_.joinable())
        thread_.join();
}

bool Preview::idle() {
    {
        std::lock_guard lock(mutex_);
        if (thread_.joinable() && !finished_)
            return false;
    }
    // The thread has finished its work; joining it does not wait.
    if (thread_.joinable())
        thread_.join();
    return true;
}

bool Preview::start(const PreviewSetup& setup) {
    if (!idle())
        return false;
    Preview* none = nullptr;
    if (!running.compare_exchange_strong(none, this) && none != this)
        return false;
    {
        std::lock_guard lock(mutex_);
        target_.reset();
        inputs_.clear();
        stopping_ = false;
        ended_ = false;
        finished_ = false;
        events_.clear();
        frame_.assign(std::size_t(setup.width) * std::size_t(setup.height), 0);
        frameWidth_ = setup.width;
    }
    thread_ = std::thread(&Preview::run, this, setup);
    return true;
}

void Preview::end() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

void Preview::request(std::uint32_t time) {
    {
        std::lock_guard lock(mutex_);
        target_ = time;
    }
    changed_.notify_all();
}

void Preview::input(headless::InputKind kind, std::int32_t dx, std::int32_t dy) {
    std::lock_guard lock(mutex_);
    headless::ScriptedInput in;
    in.kind = kind;
    in.dx = dx;
    in.dy = dy;
    inputs_.push_back(in);
}

std::string Preview::takeEvents() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
}

void Preview::record(const std::string& line) {
    std::lock_guard lock(mutex_);
    events_ += line;
}

// The screen as the display shows it (the palette applied at 8 bits, the low bits dropped at 15
// and 16), as RGBA for the page's canvas: read straight into the frame, then each word's red and
// blue swapped and its alpha set, in one pass the compiler makes into vector code.
void Preview::capture(std::uint32_t time) {
    const auto rows = std::int32_t(frame_.size() / std::size_t(std::max(frameWidth_, 1)));
    software::readShown(headless::screen(), {0, 0, frameWidth_, rows}, frame_.data(),
                        std::size_t(frameWidth_));
    for (std::uint32_t& c : frame_)
        c = 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
    frameTime_ = time;
    __atomic_add_fetch(&serial_, 1, __ATOMIC_SEQ_CST);
    emscripten_futex_wake(&serial_, INT_MAX);
}

// The screen at virtual time T is what was drawn before the clock moved past T.
void Preview::observe(std::uint32_t, std::uint32_t to) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_) {
            headless::setRunEnd(headless::now());
            return;
        }
        if (target_ && *target_ < to) {
            capture(*target_);
            target_.reset();
            continue;
        }
        if (target_) {
            for (headless::ScriptedInput& in : inputs_) {
                in.time = to;
                headless::scriptInput(in);
            }
            inputs_.clear();
            return;
        }
        changed_.wait(lock);
    }
}

void Preview::run(PreviewSetup setup) {
    // The simulated machine, and the run that plays on it (on the heap: it is large for a
    // thread's stack).
    headless::reset();
    auto context = std::make_unique<RunContext>();
    headless::setLogging(headless::Logging::Off);
    headless::keepPlayedWaveBytes(false);
    followVirtualTimeWithSound(context->sound);
    headless::setSequenceDuration(MidiMilliseconds);
    headless::setModulePath(setup.showPath);
    headless::setScreen({setup.width, setup.height}, setup.depth);
    headless::setCursorPosition({setup.width / 2, setup.height / 2});
    headless::setTimeOfDayMilliseconds(0);
    headless::setCommandLine("\"" + setup.showPath + "\" /s");
    headless::setRunEnd(RunEnd);
    headless::setClockObserver(observeClock);
    context->events = recordEvent;
    runShowsaver(*context);
    headless::setClockObserver(nullptr);
    stopFollowingVirtualTime();

    // The run is over: what is asked for from now on is the screen as it was left.
    std::unique_lock lock(mutex_);
    ended_ = true;
    while (!stopping_) {
        if (target_) {
            capture(*target_);
            target_.reset();
        }
        changed_.wait(lock);
    }
    lock.unlock();
    context.reset();
    headless::reset();
    lock.lock();
    finished_ = true;
    // A frame still waited for will not come from this run: let the waiter go.
    __atomic_add_fetch(&serial_, 1, __ATOMIC_SEQ_CST);
    emscripten_futex_wake(&serial_, INT_MAX);
    __atomic_add_fetch(&endSerial_, 1, __ATOMIC_SEQ_CST);
    emscripten_futex_wake(&endSerial_, INT_MAX);
}

} // namespace showsaver::web
