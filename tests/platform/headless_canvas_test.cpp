// The headless canvas as the tests and showrender see it: the operation log of drawing calls,
// scripted mouse movement and sleeps.
#include "platform/canvas.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_canvas.h"
#include "platform/headless/headless_input.h"
#include "platform/headless/headless_log.h"
#include "platform/mouse_peek.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace showsaver {
namespace {

using platform::Rect;

// The clock, the log and the logging switch are reached through free functions and shared by all
// tests here, so each test begins with a reset and can expect exact log sizes and times.
class HeadlessCanvasTest : public testing::Test {
  protected:
    void SetUp() override { headless::reset(); }
};

// The software canvas's calls reach the operation log with the virtual time they were made at,
// presents among them, and keep coming after a reset.
TEST_F(HeadlessCanvasTest, DrawingCallsAreLoggedAtTheirVirtualTime) {
    constexpr platform::WindowHandle Window = 7;
    headless::setClock(40);
    {
        // The canvas is taken and released by this block's scope, which gives the first and last
        // of the four entries, so the log is read only after the block has closed.
        const platform::WindowCanvas canvas(Window);
        const platform::SolidBrush brush(platform::colourRef(1, 2, 3));
        platform::fillRect(canvas.get(), {0, 0, 2, 2}, brush.get());
        headless::advanceClock(5);
        platform::present(canvas.get());
    }
    const auto& log = headless::operationLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].kind, headless::OperationKind::GetWindowCanvas);
    EXPECT_EQ(log[1].kind, headless::OperationKind::Fill);
    EXPECT_EQ(log[1].time, 40u);
    EXPECT_EQ(log[1].drawn, (Rect{0, 0, 2, 2}));
    EXPECT_EQ(log[1].colour, platform::colourRef(1, 2, 3));
    EXPECT_EQ(log[2].kind, headless::OperationKind::Present);
    EXPECT_EQ(log[2].time, 45u);
    EXPECT_EQ(log[2].canvas, log[0].canvas);
    EXPECT_EQ(log[3].kind, headless::OperationKind::ReleaseWindowCanvas);
    // The point is the last one inside the 2 x 2 fill. Pixels read back with red in the high byte,
    // so colourRef(1, 2, 3) comes out as 0x010203.
    EXPECT_EQ(headless::pixel(headless::screen(), {1, 1}), 0x010203u);

    // A count of one afterwards shows both that the earlier present is gone and that the new one
    // was logged.
    headless::reset();
    platform::present(headless::screen());
    EXPECT_EQ(headless::countOperations(headless::OperationKind::Present), 1u);
}

// Every peek is logged with its answer, whether it finds a movement or not, so the four peeks
// leave four entries.
TEST_F(HeadlessCanvasTest, ScriptedMouseMoveIsPendingFromItsTimeOnAndStays) {
    constexpr platform::WindowHandle Window = 7;
    headless::scriptMouseMove(Window, 5);
    // One millisecond before the scripted time nothing is found; at 5 itself the movement is
    // already there.
    headless::setClock(4);
    EXPECT_FALSE(platform::peekMouseMove(Window));
    headless::setClock(5);
    EXPECT_TRUE(platform::peekMouseMove(Window));
    EXPECT_TRUE(platform::peekMouseMove(Window)); // a peek leaves it in the queue
    EXPECT_FALSE(platform::peekMouseMove(Window + 1));

    const auto& log = headless::operationLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].time, 4u);
    EXPECT_FALSE(log[0].found);
    EXPECT_TRUE(log[1].found);
    EXPECT_EQ(log[3].window, Window + 1);
    EXPECT_FALSE(log[3].found);
}

TEST_F(HeadlessCanvasTest, SleepsAreLoggedAndLoggingCanBeTurnedOff) {
    platform::sleepMs(3);
    ASSERT_EQ(headless::countOperations(headless::OperationKind::Sleep), 1u);
    EXPECT_EQ(headless::operationLog()[0].milliseconds, 3u);
    // No real time is waited for: the sleep moves the virtual clock from 0 to 3.
    EXPECT_EQ(headless::now(), 3u);

    // Switching logging off keeps what is already logged, so the size stays at one.
    headless::setLogging(headless::Logging::Off);
    platform::sleepMs(1);
    EXPECT_EQ(headless::operationLog().size(), 1u);
    headless::reset();
    platform::sleepMs(1);
    EXPECT_EQ(headless::operationLog().size(), 1u); // reset turns logging back on
}

TEST_F(HeadlessCanvasTest, AResetTurnsLoggingToItsStartState) {
    // The start state outlasts a reset, so it is put back on leaving the test, and before the
    // reset that applies it; otherwise later tests would begin with logging off.
    struct Restore {
        ~Restore() {
            headless::setStartLogging(headless::Logging::On);
            headless::reset();
        }
    } restore;
    headless::setStartLogging(headless::Logging::Off);
    EXPECT_EQ(headless::operationLog().size(), 0u);
    // The second round shows that the start state still holds after a reset has used it once.
    for (int run = 0; run < 2; ++run) {
        headless::setLogging(headless::Logging::On);
        platform::sleepMs(1);
        EXPECT_EQ(headless::operationLog().size(), 1u);
        headless::reset();
        platform::sleepMs(1);
        platform::present(headless::screen());
        EXPECT_EQ(headless::operationLog().size(), 0u);
    }
}

} // namespace
} // namespace showsaver
