// The pace of idle work on a real screen, apart from any clock: the backends ask it with their own
// clock's reading and do the waiting it asks for themselves, so that its rules can be followed
// on a clock a test moves.
//
// Idle calls come one a millisecond on average, counted from when the first was due, so that
// time spent working between calls shortens the waits rather than slowing the rate. Their work
// (the floating steps) is drawn once a display frame, so the calls due before a frame need not
// each wait: a call waits until the next frame begins, and those whose millisecond has come by
// then are made one after another, the last of them drawing. A call that comes late waits not
// at all; one that comes more than a few frames late (a picture change, a busy step) starts the
// count afresh rather than making up for the lost calls.
//
// Display frames come once a refresh period: a frame is due when a period has passed since the
// previous one was and no later idle call is due yet. A frame found more than a period late
// starts the count afresh too.
#pragma once

#include <cstdint>

namespace showsaver::platform {

class IdlePace {
  public:
    using Microseconds = std::int64_t;
    static constexpr Microseconds Quantum = 1000;
    // What a display that does not say its refresh rate is taken to run at.
    static constexpr std::int32_t DefaultRefreshHz = 60;

    // The refresh rate of the display the picture is shown on; 0 or less (a system that does not
    // know), or one too high to be a refresh rate, is taken as the default.
    void setRefreshRate(std::int32_t hertz) {
        framePeriod_ = 1'000'000 / (hertz > 1 && hertz <= 1000 ? hertz : DefaultRefreshHz);
    }
    [[nodiscard]] Microseconds framePeriod() const { return framePeriod_; }

    // How long the idle call made at `now` waits before it returns (0: not at all): the next
    // call is due a millisecond after this one was, and it waits for the next frame.
    [[nodiscard]] Microseconds waitBefore(Microseconds now) {
        due_ += Quantum;
        if (!started_ || now - due_ > 4 * framePeriod_) {
            due_ = now + Quantum;
            started_ = true;
        }
        if (now >= due_)
            return 0;
        const Microseconds until = framesStarted_ && nextFrame_ > due_ ? nextFrame_ : due_;
        return until - now;
    }

    // Whether the next idle call's time has come at `now`; when it has, it is counted as made, so
    // that a loop about to turn to a message makes the calls a wait it cut short would have.
    [[nodiscard]] bool takeDueCall(Microseconds now) {
        if (!started_ || now < due_ + Quantum)
            return false;
        due_ += Quantum;
        return true;
    }

    // Whether a display frame has come since the last one this answered true for, for the last
    // of the idle calls due at `now`.
    [[nodiscard]] bool frameDue(Microseconds now) {
        if (framesStarted_ && now < nextFrame_)
            return false;
        if (started_ && now >= due_ + Quantum)
            return false; // a later call is due already, and draws
        nextFrame_ = framesStarted_ && now - nextFrame_ < framePeriod_ ? nextFrame_ + framePeriod_
                                                                       : now + framePeriod_;
        framesStarted_ = true;
        return true;
    }

  private:
    Microseconds framePeriod_ = 1'000'000 / DefaultRefreshHz;
    Microseconds due_ = 0;
    bool started_ = false;
    Microseconds nextFrame_ = 0;
    bool framesStarted_ = false;
};

} // namespace showsaver::platform
