// The saver window's closing rules and the program's run modes, on whole runs of a small show.
#include "platform/headless/headless.h"
#include "platform/headless/headless_password.h"
#include "platform/headless/headless_window.h"
#include "shell/command_line.h"
#include "shell/saver_window.h"
#include "slideshow/run_context.h"
#include "support/show_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace showsaver {
namespace {

using headless::InputKind;
using test::ShowRun;

// Adds each comparison as 0 or 1. Counting delivered messages instead of show events tells one
// posted close from two, even if the second would have had no effect.
std::size_t deliveredCount(std::uint32_t message) {
    std::size_t n = 0;
    for (const auto& m : headless::deliveredMessages())
        n += m.message == message;
    return n;
}

// The default threshold of 50 applies to each axis by itself and in either direction: 50 stays, 51
// closes. The pair 40, 40 is about 57 away on the diagonal and still stays, so measuring the
// straight-line distance would fail here.
TEST(SaverWindow, MovementBeyondTheThresholdCloses) {
    struct Case {
        std::int32_t dx, dy;
        bool closes;
    };
    for (const Case c : {Case{50, 0, false}, Case{51, 0, true}, Case{40, 40, false},
                         Case{0, -51, true}, Case{-50, 50, false}, Case{0, 0, false}}) {
        ShowRun run;
        run.makeShow(2);
        run.input({1000, InputKind::MouseMove, c.dx, c.dy});
        run.run("/s", 3000);
        EXPECT_EQ(run.count(ShowEventKind::Close), c.closes ? 1u : 0u) << c.dx << "," << c.dy;
    }
}

// The input comes at 1.5 s, well inside the default password delay of 15 s, so no password check
// stands between it and the close.
TEST(SaverWindow, KeysClicksAndDeactivationClose) {
    for (InputKind kind : {InputKind::Key, InputKind::Click, InputKind::Deactivate}) {
        ShowRun run;
        run.makeShow(2);
        run.input({1500, kind});
        run.run("/s", 5000);
        const auto closes = run.eventsOf(ShowEventKind::Close);
        ASSERT_EQ(closes.size(), 1u) << int(kind);
        // The close has to follow its input within 100 ms; an earlier one would mean that
        // something else ended the show.
        EXPECT_GE(closes[0].time, 1500u);
        EXPECT_LT(closes[0].time, 1600u);
        EXPECT_FALSE(headless::saverWindows().at(0).alive);
        EXPECT_FALSE(headless::screenSaverRunning());
    }
}

// Both keys must reach the window, but a close that is already requested must not be posted again.
TEST(SaverWindow, TwoKeysInQuickSuccessionPostOneClose) {
    ShowRun run;
    run.makeShow(2);
    run.input({1000, InputKind::Key});
    run.input({1000, InputKind::Key});
    run.run("/s", 3000);
    EXPECT_EQ(deliveredCount(platform::message::KeyDown), 2u);
    EXPECT_EQ(deliveredCount(platform::message::Close), 1u);
}

// Delays are in seconds, key times in milliseconds. With 5 stored, a key at 4000 closes without a
// check and one at 6000 runs it. The run of 30 s outlasts the latest key, at 20 s.
TEST(SaverWindow, PasswordIsCheckedOnlyAfterTheDelay) {
    struct Case {
        std::uint32_t keyAt;
        std::int32_t passwordDelay; // < 0: not set, the default of 15 s holds
        bool checked;
    };
    for (const Case c : {Case{10000, -1, false}, Case{20000, -1, true}, Case{500, 0, true},
                         Case{4000, 5, false}, Case{6000, 5, true}}) {
        ShowRun run;
        run.makeShow(2);
        // Storing nothing differs from storing 0: the first keeps the default, the second asks for
        // the password almost from the start.
        if (c.passwordDelay >= 0)
            run.systemOption("Password Delay", c.passwordDelay);
        run.input({c.keyAt, InputKind::Key});
        run.run("/s", 30000);
        EXPECT_EQ(run.count(ShowEventKind::PasswordCheck), c.checked ? 1u : 0u) << c.keyAt;
        EXPECT_EQ(run.count(ShowEventKind::Close), 1u) << c.keyAt; // no password is set
    }
}

// Holds the events in order of arrival. It outlives a single case, so it has to be cleared before
// the next one.
std::vector<ShowEventKind> closeEvents;
// Other kinds are dropped so that a test can compare the whole list without depending on what else
// the show reports.
void collectCloseEvent(const ShowEvent& e) {
    if (e.kind == ShowEventKind::PasswordCheck || e.kind == ShowEventKind::Close)
        closeEvents.push_back(e.kind);
}

// The close procedure on either side of the password delay: an elapsed time of exactly the delay
// still closes at once, one millisecond more asks for the password first. The elapsed time is
// taken modulo 2^32, so a start just before the tick counter wraps changes nothing.
TEST(SaverWindow, PasswordDelayBoundary) {
    struct Case {
        std::int32_t passwordDelay;
        std::uint32_t startTime;
        std::uint32_t elapsed;
        bool checked;
    };
    // A delay of 15 gives a limit of 15 * 1000 = 15000 ms. The start 0xFFFFF000 lies 4096 ms
    // before the wrap, so after 15000 ms the clock reads 15000 - 4096 = 10904, and the 32-bit
    // difference is 15000 again. Subtracting in a wider type would lose this.
    for (const Case c :
         {Case{15, 1000, 15000, false}, Case{15, 1000, 15001, true}, Case{5, 250, 5000, false},
          Case{5, 250, 5001, true}, Case{0, 7, 0, false}, Case{0, 7, 1, true},
          Case{15, 0xFFFFF000u, 15000, false}, Case{15, 0xFFFFF000u, 15001, true}}) {
        SCOPED_TRACE(testing::Message() << c.passwordDelay << " s, " << c.elapsed << " ms");
        headless::reset();
        closeEvents.clear();
        const platform::WindowHandle window = headless::createHostWindow({64, 48});
        // The context is filled by hand and the window procedure called directly, which makes the
        // elapsed time exact to the millisecond.
        RunContext saver;
        saver.events = collectCloseEvent;
        saver.commandLine.mode = RunMode::Saver;
        saver.session.window = window;
        saver.session.passwordDelay = c.passwordDelay;
        saver.session.startTime = c.startTime;
        // A close message without this request has no effect, so neither event would be recorded.
        saver.session.closeRequested = true;
        headless::setClock(c.startTime + c.elapsed); // the close reads the tick count first
        saverWindowProc(&saver, window, platform::message::Close, 0, 0);
        // Comparing whole lists also checks the order, with the password check before the close.
        // Nothing is installed that could refuse, so the close follows the check.
        if (c.checked)
            EXPECT_EQ(closeEvents,
                      (std::vector{ShowEventKind::PasswordCheck, ShowEventKind::Close}));
        else
            EXPECT_EQ(closeEvents, (std::vector{ShowEventKind::Close}));
    }
}

// The delay of 1 s puts all three movements in the time when a password is asked for. The movement
// values are positions from one common start, not steps from the previous position.
TEST(SaverWindow, AFailedCheckKeepsTheSaverAndMeasuresFromTheNewPosition) {
    ShowRun run;
    run.makeShow(2);
    // The component and its export make a refusal possible, and the result 0 is that refusal.
    // Without them the check would allow the close, and the first movement would end the saver.
    headless::installSystemLibrary("PASSWORD.CPL", {"VerifyScreenSavePwd"});
    headless::setVerifyScreenSavePwdResult(0);
    run.systemOption("Password Delay", 1);
    run.input({2000, InputKind::MouseMove, 60, 0});  // beyond: the check runs and fails
    run.input({3000, InputKind::MouseMove, 100, 0}); // 40 from where the check ended: stays
    run.input({4000, InputKind::MouseMove, 111, 0}); // 51 from there: asks again
    run.run("/s", 6000);
    const auto checks = run.eventsOf(ShowEventKind::PasswordCheck);
    // Measured from the start, the position 100 would be beyond the threshold and cause a third
    // check. Measured from 60 it is only 40 away, while 111 is 51 away and asks again.
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_FALSE(checks[0].event.allowed);
    EXPECT_GE(checks[0].time, 2000u);
    EXPECT_LT(checks[0].time, 2100u);
    EXPECT_GE(checks[1].time, 4000u);
    EXPECT_EQ(run.count(ShowEventKind::Close), 0u);
    EXPECT_EQ(headless::cursorShape(), platform::CursorShape::Hidden);
}

// The four inputs are of the kinds that close a full-screen saver, and the movement is far beyond
// the threshold.
TEST(SaverWindow, PreviewClosesOnNothingButItsHost) {
    ShowRun run;
    run.makeShow(2);
    const platform::WindowHandle host = headless::createHostWindow({80, 60});
    run.input({1000, InputKind::Key});
    run.input({1100, InputKind::Click});
    run.input({1200, InputKind::MouseMove, 300, 300});
    run.input({1300, InputKind::Deactivate});
    // The host's handle travels as decimal text, the form in which the command line names a
    // preview window.
    run.run("/p " + std::to_string(host), 4000);
    EXPECT_EQ(run.count(ShowEventKind::Close), 0u);
    ASSERT_EQ(headless::saverWindows().size(), 1u);
    EXPECT_EQ(headless::saverWindows()[0].kind, platform::SaverWindowKind::PreviewChild);
    EXPECT_EQ(headless::saverWindows()[0].parent, host);
    // The child fills the host's client area, so its origin is 0, 0 and its size is the host's 80
    // x 60.
    EXPECT_EQ(headless::saverWindows()[0].area, (platform::Rect{0, 0, 80, 60}));
    EXPECT_EQ(headless::cursorShape(), platform::CursorShape::Arrow);
    EXPECT_FALSE(headless::screenSaverRunning());
    // Frames prove that a show was playing; otherwise the missing close could just mean that
    // nothing had started.
    EXPECT_GE(run.count(ShowEventKind::Frame), 2u);
}

TEST(SaverWindow, PreviewWithoutAHostStartsNoShow) {
    ShowRun run;
    run.makeShow(2);
    run.run("/p 0", 4000);
    EXPECT_TRUE(headless::saverWindows().empty());
    EXPECT_EQ(run.count(ShowEventKind::Frame), 0u);
}

// Calls the window procedure directly on a window made by hand, because the result of each message
// matters here: 0 means it was dealt with and goes no further.
TEST(SaverWindow, SystemMenuAndForeignClosesHaveNoEffect) {
    ShowRun run;
    run.makeShow(2);
    run.run("/x", 0); // sets nothing up
    RunContext saver;
    saver.commandLine.mode = RunMode::Saver;
    // The class has to be registered before a window of it can be created. It is given the address
    // of the local context, which therefore has to outlive the window.
    platform::registerSaverClass(saverWindowProc, &saver);
    const platform::WindowHandle window =
        platform::createSaverWindow(platform::SaverWindowKind::FullScreen, {0, 0, 200, 150}, 0);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(saverWindowProc(&saver, window, platform::message::SysCommand,
                              platform::SysCommandScreenSave, 0),
              0);
    EXPECT_EQ(saverWindowProc(&saver, window, platform::message::SysCommand,
                              platform::SysCommandClose, 0),
              0);
    EXPECT_EQ(saverWindowProc(&saver, window, platform::message::Close, 0, 0), 0); // not asked for
    EXPECT_TRUE(headless::saverWindows().at(0).alive);
    // The saver has refused to close, so the test removes the window itself while the context
    // still exists.
    platform::destroyWindow(window);
}

// An unknown switch must stop before the window class is registered, not merely before a window is
// shown.
TEST(ProgramEntry, NoModeShowsNothingAndReturnsZero) {
    ShowRun run;
    run.makeShow(1);
    run.systemOption("Mouse Threshold", 7);
    run.run("/x", 1000);
    EXPECT_TRUE(headless::saverWindows().empty());
    EXPECT_FALSE(headless::saverClassRegistered());
}

TEST(ProgramEntry, SaverModeCoversTheScreenAndTellsTheSystem) {
    ShowRun run;
    run.makeShow(1);
    run.run("/s", 2500);
    ASSERT_EQ(headless::saverWindows().size(), 1u);
    EXPECT_EQ(headless::saverWindows()[0].kind, platform::SaverWindowKind::FullScreen);
    EXPECT_EQ(headless::saverWindows()[0].area, (platform::Rect{0, 0, 200, 150}));
    EXPECT_FALSE(headless::screenSaverRunning()); // switched off again at the end
    EXPECT_EQ(headless::cursorShape(), platform::CursorShape::Hidden);
}

// The saver covers every monitor; the show plays on the primary one (the 200 x 150 display) as it
// does when that is the only one.
TEST(ProgramEntry, SaverModeCoversEveryMonitorAndShowsOnThePrimary) {
    struct Case {
        const char* what;
        std::optional<platform::Rect> virtualScreen;
        platform::Rect window;
        std::optional<platform::Rect> showArea;
    };
    // Rectangles are left, top, width, height. With the virtual screen at -320, -90 the primary
    // monitor's corner 0, 0 lies at 0 - -320 = 320 and 0 - -90 = 90 inside the window, which is
    // where the show area starts. An empty show area means that the show uses the whole window.
    const std::vector<Case> cases = {
        {"one monitor", std::nullopt, {0, 0, 200, 150}, std::nullopt},
        {"a second monitor on the right",
         platform::Rect{0, 0, 520, 240},
         {0, 0, 520, 240},
         platform::Rect{0, 0, 200, 150}},
        {"a second monitor on the left and higher up",
         platform::Rect{-320, -90, 520, 240},
         {-320, -90, 520, 240},
         platform::Rect{320, 90, 200, 150}},
        {"a system that gives no virtual screen",
         platform::Rect{0, 0, 0, 0},
         {0, 0, 200, 150},
         std::nullopt},
    };
    // Filled by the first case and compared with by the others, so the single monitor has to stay
    // first in the list.
    std::vector<ShowEvent> singleMonitorFrames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowRun run;
        run.makeShow(3);
        run.setting("position", 1); // scattered: the place depends on the client size
        if (c.virtualScreen)
            headless::setVirtualScreen(*c.virtualScreen);
        run.run("/s", 4500);
        ASSERT_EQ(headless::saverWindows().size(), 1u);
        EXPECT_EQ(headless::saverWindows()[0].area, c.window);
        EXPECT_EQ(headless::saverWindows()[0].showArea, c.showArea);
        std::vector<ShowEvent> frames;
        for (const auto& f : run.eventsOf(ShowEventKind::Frame))
            frames.push_back(f.event);
        // Stops before the loop below could index past the end of the reference frames.
        ASSERT_EQ(frames.size(), 3u);
        if (singleMonitorFrames.empty())
            singleMonitorFrames = frames;
        // Equal numbers mean that places are counted from the show area's corner; counted from the
        // window's corner they would shift by 320 and 90 in the third case.
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].x, singleMonitorFrames[i].x) << i;
            EXPECT_EQ(frames[i].y, singleMonitorFrames[i].y) << i;
            EXPECT_EQ(frames[i].width, singleMonitorFrames[i].width) << i;
        }
    }
}

// The wide virtual screen is set only to show that it has no influence: the window takes the
// host's size and gets no separate show area.
TEST(ProgramEntry, PreviewIgnoresTheOtherMonitors) {
    ShowRun run;
    run.makeShow(1);
    headless::setVirtualScreen({-320, 0, 520, 150});
    const platform::WindowHandle host = headless::createHostWindow({80, 60});
    run.run("/p " + std::to_string(host), 2500);
    ASSERT_EQ(headless::saverWindows().size(), 1u);
    EXPECT_EQ(headless::saverWindows()[0].area, (platform::Rect{0, 0, 80, 60}));
    EXPECT_EQ(headless::saverWindows()[0].showArea, std::nullopt);
}

} // namespace
} // namespace showsaver
