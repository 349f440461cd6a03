// The pace of the looks into the queue on a clock the test moves: presents as an unpaced effect
// makes them (every few cells), as paced steps make them, and the look owed at the end.
#include "platform/look_pace.h"

#include <gtest/gtest.h>

#include <vector>

namespace showsaver::platform {
namespace {

using Microseconds = LookPace::Microseconds;
constexpr Microseconds Interval = LookPace::Interval;

// The times, of those wanted at `start`, `start + every`, ... up to `length`, whose look is made.
std::vector<Microseconds> looksMade(LookPace& pace, Microseconds start, Microseconds every,
                                    Microseconds length) {
    std::vector<Microseconds> made;
    for (Microseconds now = start; now < start + length; now += every)
        if (pace.lookNow(now))
            made.push_back(now);
    return made;
}

TEST(LookPace, UnpacedPresentsLookOnceAnIntervalAndNeverLaterThanThat) {
    // Presents a few microseconds apart (Speckle's batches of cells on a fast machine) up to
    // nearly an interval apart.
    for (const Microseconds every :
         {Microseconds(3), Microseconds(25), Microseconds(700), Interval / 3, Interval - 1}) {
        LookPace pace;
        const Microseconds length = 100 * Interval;
        const std::vector<Microseconds> made = looksMade(pace, 5'000, every, length);
        ASSERT_FALSE(made.empty()) << every;
        EXPECT_EQ(made.front(), 5'000) << "the first look is made at once; every " << every;
        for (std::size_t i = 1; i < made.size(); ++i) {
            // No two looks within an interval, and a look skipped waits at most until the first
            // present past the interval.
            EXPECT_GE(made[i] - made[i - 1], Interval) << every << " at " << made[i];
            EXPECT_LT(made[i] - made[i - 1], Interval + every) << every << " at " << made[i];
        }
        EXPECT_NEAR(double(made.size()), double(length) / double(made[1] - made[0]), 1.5) << every;
    }
}

TEST(LookPace, PresentsAnIntervalOrMoreApartEachLook) {
    // Paced steps come 10 ms or more apart, floating steps once a display frame.
    for (const Microseconds every : {Interval, Interval + 1, Microseconds(10'000),
                                     Microseconds(15'600), Microseconds(16'666)}) {
        LookPace pace;
        const std::vector<Microseconds> made = looksMade(pace, 0, every, 51 * every);
        EXPECT_EQ(made.size(), 51u) << every;
    }
}

TEST(LookPace, ALookSkippedIsOwedUntilOneIsMade) {
    LookPace pace;
    EXPECT_FALSE(pace.settleOwed(0)) << "nothing owed before any look";
    ASSERT_TRUE(pace.lookNow(1'000));
    EXPECT_FALSE(pace.settleOwed(1'100)) << "the last look wanted was made";

    ASSERT_FALSE(pace.lookNow(1'200));
    EXPECT_TRUE(pace.settleOwed(1'300)) << "the effect's end, drawn within the interval";
    EXPECT_FALSE(pace.settleOwed(1'400)) << "settled once";
    // The look that settled it counts: the next present within its interval waits.
    EXPECT_FALSE(pace.lookNow(1'300 + Interval - 1));
    EXPECT_TRUE(pace.lookNow(1'300 + Interval));

    // A look made once the interval has passed settles what was skipped before it.
    ASSERT_FALSE(pace.lookNow(1'300 + Interval + 10));
    ASSERT_TRUE(pace.lookNow(1'300 + 2 * Interval));
    EXPECT_FALSE(pace.settleOwed(1'300 + 2 * Interval + 10));
}

TEST(LookPace, AClockThatWentBackHoldsNoLookBack) {
    LookPace pace;
    ASSERT_TRUE(pace.lookNow(50'000));
    EXPECT_TRUE(pace.lookNow(10'000));
    EXPECT_FALSE(pace.lookNow(10'000 + Interval - 1));
}

TEST(MovementLooks, TestsWithinTheIntervalAnswerNothingUntilAMovementIsFound) {
    MovementLooks looks;
    // Speckle's tests, every 16 cells: a look once an interval while none is found.
    std::vector<Microseconds> made;
    for (Microseconds now = 0; now < 10 * Interval; now += 30)
        if (looks.lookNow(now)) {
            made.push_back(now);
            looks.found(false);
        }
    ASSERT_EQ(made.size(), 10u);
    for (std::size_t i = 1; i < made.size(); ++i) {
        EXPECT_GE(made[i] - made[i - 1], Interval) << i;
        EXPECT_LT(made[i] - made[i - 1], Interval + 30) << i;
    }

    // A movement found is looked for again at once, and then the interval counts again.
    const Microseconds at = 20 * Interval;
    ASSERT_TRUE(looks.lookNow(at));
    looks.found(true);
    EXPECT_TRUE(looks.lookNow(at + 10));
    EXPECT_TRUE(looks.lookNow(at + 20));
    looks.found(false); // the show took it off the queue
    EXPECT_FALSE(looks.lookNow(at + 30));
    EXPECT_TRUE(looks.lookNow(at + Interval));
}

} // namespace
} // namespace showsaver::platform
