// The idle pace on a clock the test moves: a loop of idle calls as the backends make them, each
// doing some work and then waiting what the pace asks, in whole milliseconds as the systems wait.
#include "platform/idle_pace.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace showsaver::platform {
namespace {

using Microseconds = IdlePace::Microseconds;
constexpr Microseconds Second = 1'000'000;

struct Calls {
    std::vector<Microseconds> at;     // when each call started
    std::vector<Microseconds> waited; // what it waited
    std::vector<Microseconds> frames; // when a display frame was found due
};

// Idle calls for `length` of virtual time; `work` says how long the call made at a time works.
// A pace that never waits would make calls without end on a clock that only work moves: the
// loop gives up at ten times the calls the length could hold.
Calls runFor(IdlePace& pace, Microseconds length,
             const std::function<Microseconds(Microseconds)>& work) {
    Calls calls;
    Microseconds now = 0;
    while (now < length && calls.at.size() < std::size_t(10 * length / IdlePace::Quantum)) {
        calls.at.push_back(now);
        if (pace.frameDue(now))
            calls.frames.push_back(now);
        now += work(now);
        const Microseconds wait = pace.waitBefore(now);
        const Microseconds waited = (wait + IdlePace::Quantum - 1) / IdlePace::Quantum * 1000;
        calls.waited.push_back(waited);
        now += waited;
    }
    return calls;
}

TEST(IdlePace, CallsComeOneAMillisecondWhateverTheyWorkUpToIt) {
    for (const Microseconds work : {0, 1, 300, 999}) {
        IdlePace pace;
        const Calls calls = runFor(pace, Second, [&](Microseconds) { return work; });
        EXPECT_NEAR(double(calls.at.size()), 1000, 1) << work;
    }
}

TEST(IdlePace, ALateCallIsMadeUpForButAVeryLateOneStartsAfresh) {
    struct Case {
        Microseconds late;     // one call works this long, at 100 ms
        double callsInASecond; // calls in the second of virtual time
        int unwaited;          // calls after it that do not wait
    };
    for (const Case c : {Case{5'000, 1000, 4}, Case{50'000, 951, 0}}) {
        IdlePace pace;
        bool done = false;
        const Calls calls = runFor(pace, Second, [&](Microseconds now) {
            if (done || now < 100'000)
                return Microseconds(0);
            done = true;
            return c.late;
        });
        EXPECT_NEAR(double(calls.at.size()), c.callsInASecond, 1) << c.late;
        std::size_t late = 0;
        while (calls.at[late] < 100'000)
            ++late;
        int unwaited = 0;
        for (std::size_t i = late + 1; i < calls.waited.size() && calls.waited[i] == 0; ++i)
            ++unwaited;
        EXPECT_EQ(unwaited, c.unwaited) << c.late;
    }
}

TEST(IdlePace, FramesComeOnceARefreshPeriod) {
    struct Case {
        std::int32_t hertz;
        Microseconds period;
    };
    for (const Case c : {Case{60, 16'666}, Case{75, 13'333}, Case{144, 6'944}, Case{0, 16'666},
                         Case{1, 16'666}, Case{100'000, 16'666}}) {
        IdlePace pace;
        pace.setRefreshRate(c.hertz);
        EXPECT_EQ(pace.framePeriod(), c.period) << c.hertz;
        const Calls calls = runFor(pace, Second, [](Microseconds) { return 200; });
        ASSERT_FALSE(calls.frames.empty());
        // One in each period from the first, found by the first call after its start (calls come
        // a millisecond apart on average; a wait rounded up to whole ones makes some later).
        const Microseconds first = calls.frames.front();
        EXPECT_NEAR(double(calls.frames.size()), double(Second - first) / double(c.period), 1)
            << c.hertz;
        for (std::size_t i = 1; i < calls.frames.size(); ++i) {
            EXPECT_EQ((calls.frames[i] - first) / c.period, Microseconds(i)) << c.hertz;
            EXPECT_LT(calls.frames[i] - first - Microseconds(i) * c.period, 2 * IdlePace::Quantum);
        }
    }
}

TEST(IdlePace, AFrameFoundLongAfterItsTimeStartsTheCountAfresh) {
    IdlePace pace;
    EXPECT_TRUE(pace.frameDue(0));
    EXPECT_FALSE(pace.frameDue(16'000));
    EXPECT_TRUE(pace.frameDue(100'000));
    // Not the frames missed in between, one after another.
    EXPECT_FALSE(pace.frameDue(101'000));
    EXPECT_FALSE(pace.frameDue(116'000));
    EXPECT_TRUE(pace.frameDue(116'666));
}

} // namespace
} // namespace showsaver::platform
