// A window message queue with timers, kept in memory for a backend that has no system queue of
// its own. It knows no clock: every call that depends on time is given the current millisecond
// count, so one backend can run it on virtual time and another on real time.
//
// Timers behave as the system's do: a timer that has come due puts one WM_TIMER into the queue
// and no second one while that is still waiting; the next is due a period after the one taken.
#pragma once

#include "platform/platform.h"
#include "platform/window.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace showsaver::software {

class MessageQueue {
  public:
    void post(const platform::WindowMessage& message) { queue_.push_back(message); }
    [[nodiscard]] bool empty() const { return queue_.empty(); }
    // The message most recently posted, which must exist.
    [[nodiscard]] const platform::WindowMessage& last() const { return queue_.back(); }

    // Replaces any timer `id` of `window`; the first WM_TIMER is due `periodMs` after `now`.
    void setTimer(platform::WindowHandle window, std::uintptr_t id, std::uint32_t periodMs,
                  std::uint32_t now);
    // Removes the timer and any of its WM_TIMER still waiting.
    void killTimer(platform::WindowHandle window, std::uintptr_t id);
    // Removes the window's timers (its waiting messages stay, as for a destroyed window).
    void forgetTimers(platform::WindowHandle window);

    // Posts WM_TIMER for every timer due at `now` that has none waiting.
    void postDueTimers(std::uint32_t now);
    // The earliest time a timer without a waiting message comes due (`now` when one is overdue);
    // nothing when no timer can post.
    [[nodiscard]] std::optional<std::uint32_t> nextTimerDue(std::uint32_t now) const;

    // Takes the first message; a WM_TIMER taken makes its timer due again a period after `now`.
    [[nodiscard]] bool take(platform::WindowMessage& message, std::uint32_t now);
    // Whether a WM_MOUSEMOVE for `window` waits (it stays in the queue).
    [[nodiscard]] bool mouseMoveWaiting(platform::WindowHandle window) const;

    struct Timer {
        platform::WindowHandle window = 0;
        std::uintptr_t id = 0;
        std::uint32_t period = 0;
        std::uint32_t due = 0;
        bool waiting = false; // a WM_TIMER of this timer is in the queue
    };
    // The timers set now, in the order they were first set.
    [[nodiscard]] const std::vector<Timer>& timers() const { return timers_; }

  private:
    std::deque<platform::WindowMessage> queue_;
    std::vector<Timer> timers_;
};

} // namespace showsaver::software
