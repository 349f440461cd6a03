// The pace of idle work on a real screen, apart from any clock: the backends ask it with their own
// clock's reading and do the waiting it asks for themselves, so that its rules can be followed
// on a clock a test moves.
//
// Idle calls come one a millisecond: each asks how long to wait before it returns, counted from
// when the previous call was due, so that time spent working between calls shortens the wait
// rather than slowing the rate. A call that comes late waits not at all; one that comes more than
// ten milliseconds late (a picture change, a busy step) starts the count afresh rather than making
// up for the lost calls in a burst.
//
// Display frames come once a refresh period: a frame is due when a period has passed since the
// previous one was, and idle work that changes the picture on every call (the floating steps)
// draws only then, since the screen cannot show more than one picture a frame. A frame found
// more than a period late starts the count afresh too.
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

    // How long the idle call made at `now` waits before it returns (0: not at all).
    [[nodiscard]] Microseconds waitBefore(Microseconds now) {
        due_ += Quantum;
        if (!started_ || now - due_ > 10 * Quantum) {
            due_ = now + Quantum;
            started_ = true;
        }
        return now >= due_ ? 0 : due_ - now;
    }

    // Whether a display frame has come since the last one this answered true for.
    [[nodiscard]] bool frameDue(Microseconds now) {
        if (framesStarted_ && now < nextFrame_)
            return false;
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
