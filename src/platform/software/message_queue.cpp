/*
 * Runs a queue of messages and the list of timers that feeds it. postDueTimers turns due timers
 * into WM_TIMER messages, and take restarts a timer when its message leaves the queue; the waiting
 * flag links the two. Times are wrapping 32-bit millisecond counts, compared by their differences.
 */
#include "platform/software/message_queue.h"

#include <algorithm>

namespace showsaver::software {

namespace msg = platform::message;

void MessageQueue::setTimer(platform::WindowHandle window, std::uintptr_t id,
                            std::uint32_t periodMs, std::uint32_t now) {
    // This also drops a WM_TIMER the old timer left waiting, which would otherwise be taken for
    // the new one's.
    killTimer(window, id);
    timers_.push_back({window, id, periodMs, now + periodMs, false});
}

void MessageQueue::killTimer(platform::WindowHandle window, std::uintptr_t id) {
    std::erase_if(timers_, [&](const Timer& t) { return t.window == window && t.id == id; });
    std::erase_if(queue_, [&](const platform::WindowMessage& m) {
        return m.window == window && m.message == msg::Timer && m.wParam == id;
    });
}

void MessageQueue::forgetTimers(platform::WindowHandle window) {
    std::erase_if(timers_, [&](const Timer& t) { return t.window == window; });
}

void MessageQueue::postDueTimers(std::uint32_t now) {
    // Differences of the wrapping millisecond count: due once `now` has reached `due`.
    for (Timer& t : timers_)
        if (!t.waiting && std::int32_t(now - t.due) >= 0) {
            t.waiting = true;
            queue_.push_back({t.window, msg::Timer, t.id, 0});
        }
}

std::optional<std::uint32_t> MessageQueue::nextTimerDue(std::uint32_t now) const {
    std::optional<std::uint32_t> best;
    for (const Timer& t : timers_) {
        if (t.waiting)
            continue;
        const std::uint32_t wait = std::int32_t(t.due - now) > 0 ? t.due - now : 0;
        // Waits are compared, not times, so a due time past the wrap still sorts right: with `now`
        // 0xFFFFFFF0 and due 0x10 the wait is 32.
        if (!best || wait < *best - now)
            best = now + wait;
    }
    return best;
}

bool MessageQueue::take(platform::WindowMessage& message, std::uint32_t now) {
    if (queue_.empty())
        return false;
    message = queue_.front();
    queue_.pop_front();
    if (message.message == msg::Timer)
        for (Timer& t : timers_)
            if (t.window == message.window && t.id == message.wParam && t.waiting) {
                t.waiting = false;
                // Counted from the taking, so a late reader gets no burst of missed ticks.
                t.due = now + t.period;
            }
    return true;
}

bool MessageQueue::mouseMoveWaiting(platform::WindowHandle window) const {
    return std::any_of(queue_.begin(), queue_.end(), [&](const platform::WindowMessage& m) {
        return m.window == window && m.message == msg::MouseMove;
    });
}

} // namespace showsaver::software
