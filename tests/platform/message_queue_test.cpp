// The in-memory message queue and its timers, on times given by the test: no clock behind them.
#include "platform/software/message_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace showsaver {
namespace {

namespace msg = platform::message;
using platform::WindowMessage;

constexpr platform::WindowHandle Window = 7;

std::vector<WindowMessage> takeAll(software::MessageQueue& queue, std::uint32_t now) {
    std::vector<WindowMessage> taken;
    WindowMessage m;
    while (queue.take(m, now))
        taken.push_back(m);
    return taken;
}

// One WM_TIMER waits at a time however late the queue is looked at, and the next is due a period
// after the one taken, not after the one before it.
TEST(MessageQueue, TimersPostOneAtATimeAndRestartWhenTaken) {
    software::MessageQueue queue;
    queue.setTimer(Window, 1, 100, 1000);
    EXPECT_EQ(queue.nextTimerDue(1000), 1100u);
    queue.postDueTimers(1099);
    EXPECT_TRUE(queue.empty());
    queue.postDueTimers(1100);
    queue.postDueTimers(1350); // long overdue: still one waiting
    EXPECT_EQ(queue.nextTimerDue(1350), std::nullopt);
    queue.post({Window, msg::KeyDown, 0x20, 0});

    const std::vector<WindowMessage> taken = takeAll(queue, 1400);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].message, msg::Timer);
    EXPECT_EQ(taken[0].wParam, 1u);
    EXPECT_EQ(taken[1].message, msg::KeyDown);
    EXPECT_EQ(queue.nextTimerDue(1400), 1500u);
    EXPECT_EQ(queue.nextTimerDue(1600), 1600u); // overdue: now
}

TEST(MessageQueue, KillingATimerTakesItsWaitingMessageAndSettingOneReplacesIt) {
    software::MessageQueue queue;
    queue.setTimer(Window, 1, 10, 0);
    queue.setTimer(Window, 2, 10, 0);
    queue.setTimer(Window + 1, 1, 10, 0);
    queue.postDueTimers(10);
    queue.killTimer(Window, 1);
    std::vector<WindowMessage> taken = takeAll(queue, 10);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].wParam, 2u);
    EXPECT_EQ(taken[1].window, Window + 1);

    queue.setTimer(Window, 2, 50, 10); // replaces the 10 ms timer 2
    queue.forgetTimers(Window + 1);
    queue.postDueTimers(59);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.nextTimerDue(59), 60u);
}

// The millisecond count wraps after 49.7 days; a timer set just before still comes due.
TEST(MessageQueue, TimersComeDueAcrossTheWrapOfTheCount) {
    software::MessageQueue queue;
    queue.setTimer(Window, 1, 100, 0xFFFFFFC0u);
    queue.postDueTimers(0xFFFFFFF0u);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.nextTimerDue(0xFFFFFFF0u), 0x24u);
    queue.postDueTimers(0x24u);
    EXPECT_FALSE(queue.empty());
}

TEST(MessageQueue, MouseMovementIsFoundForItsWindowAndStays) {
    software::MessageQueue queue;
    queue.post({Window + 1, msg::MouseMove, 0, 0});
    EXPECT_FALSE(queue.mouseMoveWaiting(Window));
    queue.post({Window, msg::MouseMove, 0, 0});
    EXPECT_TRUE(queue.mouseMoveWaiting(Window));
    EXPECT_TRUE(queue.mouseMoveWaiting(Window));
    EXPECT_EQ(takeAll(queue, 0).size(), 2u);
    EXPECT_FALSE(queue.mouseMoveWaiting(Window));
}

} // namespace
} // namespace showsaver
