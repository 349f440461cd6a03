// How often a backend looks into the window's message queue between the show's own calls, apart
// from any clock: the backend asks with its own clock's reading, so that the rule can be followed
// on a clock a test moves.
//
// On a system that hands a window's pixels to its display only when a look into the queue finds
// it empty (Wine's X11 driver sends the whole box changed since the last look, and each look is
// a round trip to the X server), a look after every batch of an unpaced effect's cells costs
// several times the drawing. A look once every few milliseconds shows the same effect just as
// smoothly (no display shows a state for less than a frame), and paced steps, which come further
// apart than that, still get a look each.
//
// A look wanted within the interval of the last one made is skipped and owed: the next look
// wanted once the interval has passed is made, and one the backend settles when the show is done
// drawing (the end of an effect) is made whatever the interval, so that no state the show drew
// last stays off the screen.
#pragma once

#include <cstdint>

namespace showsaver::platform {

class LookPace {
  public:
    using Microseconds = std::int64_t;
    // Short enough that a look wanted before it comes late by less than a display frame (and
    // so a movement of the mouse stops an effect as promptly), long enough that an unpaced
    // effect makes few; paced steps come at least 10 ms apart.
    static constexpr Microseconds Interval = 4'000;

    // Whether a look wanted at `now` is made: the first one is, and then one once the interval
    // has passed since the last made. A look made is counted from `now`; one skipped is owed.
    [[nodiscard]] bool lookNow(Microseconds now) {
        if (looked_ && now - last_ < Interval && now >= last_) {
            owed_ = true;
            return false;
        }
        looked_ = true;
        last_ = now;
        owed_ = false;
        return true;
    }

    // Whether a look was skipped since the last one made; the look that settles it is made at
    // `now` and counted from then.
    [[nodiscard]] bool settleOwed(Microseconds now) {
        if (!owed_)
            return false;
        last_ = now;
        owed_ = false;
        return true;
    }

  private:
    Microseconds last_ = 0;
    bool looked_ = false;
    bool owed_ = false;
};

// The looks of the test for mouse movement, which an unpaced effect makes every few cells: within
// the interval of the last look, which found nothing, nothing new is answered (a system that
// takes in the pointer's movements only during a look could have nothing new anyway), so that a
// movement is found at most an interval late. Once one is found it is looked for again at every
// test, since the show may have taken the message off the queue in the meantime.
class MovementLooks {
  public:
    using Microseconds = LookPace::Microseconds;

    // Whether the test made at `now` looks; one that does not answers no movement.
    [[nodiscard]] bool lookNow(Microseconds now) { return found_ || looks_.lookNow(now); }
    // What the look made found.
    void found(bool movement) { found_ = movement; }

  private:
    LookPace looks_;
    bool found_ = false;
};

} // namespace showsaver::platform
