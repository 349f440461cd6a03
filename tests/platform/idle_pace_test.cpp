// The idle pace on a clock the test moves: a loop of idle calls as the backends make them, each
// doing some work, asking whether a frame is due (the floating steps' drawing) and then waiting
// what the pace asks, in whole milliseconds as the systems wait.
#include "platform/idle_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace showsaver::platform {
namespace {

using Microseconds = IdlePace::Microseconds;
constexpr Microseconds Second = 1'000'000;

struct Calls {
    std::vector<Microseconds> at; // when each call started
    int waits = 0;                // calls that waited
    struct Frame {
        Microseconds at;
        std::size_t calls; // calls made by then, this one included
    };
    std::vector<Frame> frames;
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
        now += work(now);
        if (pace.frameDue(now))
            calls.frames.push_back({now, calls.at.size()});
        const Microseconds wait = pace.waitBefore(now);
        if (wait > 0)
            ++calls.waits;
        now += (wait + IdlePace::Quantum - 1) / IdlePace::Quantum * IdlePace::Quantum;
    }
    return calls;
}

// At each drawing, as many calls made as milliseconds have passed since the first (less those
// given up), so the picture stands where one call a millisecond would have put it.
void expectCallsKeptTheirMilliseconds(const Calls& calls, Microseconds lost, const char* what) {
    ASSERT_GE(calls.frames.size(), 30u) << what;
    for (const Calls::Frame& f : calls.frames)
        EXPECT_NEAR(double(f.calls), double(f.at - lost) / IdlePace::Quantum + 1, 1.5)
            << what << " at " << f.at;
}

TEST(IdlePace, CallsKeepOneAMillisecondAndWaitOnceAFrame) {
    for (const Microseconds work : {0, 1, 50, 300}) {
        IdlePace pace;
        const Calls calls = runFor(pace, Second, [&](Microseconds) { return work; });
        expectCallsKeptTheirMilliseconds(calls, 0, "steady");
        // Once a frame, not once a call: the processor rests between frames.
        EXPECT_NEAR(double(calls.waits), 60, 2) << work;
        EXPECT_NEAR(double(calls.frames.size()), 60, 1) << work;
    }
}

TEST(IdlePace, ALateCallIsMadeUpForButAVeryLateOneStartsAfresh) {
    struct Case {
        Microseconds late;           // one call works this long, at 100 ms
        double fewestLost, mostLost; // the calls given up
    };
    // A fresh start gives up what the late call took and what was still to be made before it
    // (at most a frame's calls).
    for (const Case c : {Case{5'000, 0, 0}, Case{50'000, 0, 0}, Case{200'000, 199, 217}}) {
        IdlePace pace;
        bool done = false;
        Calls calls = runFor(pace, Second, [&](Microseconds now) {
            if (done || now < 100'000)
                return Microseconds(0);
            done = true;
            return c.late;
        });
        calls.frames.erase(std::remove_if(calls.frames.begin(), calls.frames.end(),
                                          [](const Calls::Frame& f) { return f.at < 400'000; }),
                           calls.frames.end());
        ASSERT_FALSE(calls.frames.empty());
        const Calls::Frame& first = calls.frames.front();
        const double lost = double(first.at) / IdlePace::Quantum + 1 - double(first.calls);
        EXPECT_GE(lost, c.fewestLost - 1.5) << c.late;
        EXPECT_LE(lost, c.mostLost + 1.5) << c.late;
        expectCallsKeptTheirMilliseconds(calls, Microseconds(lost * IdlePace::Quantum),
                                         "after a late call");
    }
}

TEST(IdlePace, FramesComeOnceARefreshPeriodAtTheLastCallDue) {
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
        // One in each period from the first.
        const Microseconds first = calls.frames.front().at;
        EXPECT_NEAR(double(calls.frames.size()), double(Second - first) / double(c.period), 1)
            << c.hertz;
        for (std::size_t i = 1; i < calls.frames.size(); ++i)
            EXPECT_EQ((calls.frames[i].at - first) / c.period, Microseconds(i)) << c.hertz;
        expectCallsKeptTheirMilliseconds(calls, 0, "frames");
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

TEST(IdlePace, TheCallsAWaitCutShortWouldHaveMadeAreCountedOnce) {
    IdlePace pace;
    (void)pace.waitBefore(0); // the first call, due at 1 ms
    EXPECT_TRUE(pace.frameDue(0));
    // The next call waits for the frame at 16.666 ms; a message ends its wait at 6.5 ms.
    EXPECT_GT(pace.waitBefore(1'000), 15'000);
    int due = 0;
    while (pace.takeDueCall(6'500))
        ++due;
    EXPECT_EQ(due, 4); // the calls due at 3, 4, 5 and 6 ms besides the one at 2 ms just made
    EXPECT_FALSE(pace.takeDueCall(6'900));
    EXPECT_TRUE(pace.takeDueCall(7'000));
}

} // namespace
} // namespace showsaver::platform
