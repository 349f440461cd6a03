// The Linux player's window seam on SDL's dummy video driver: SDL events become the messages the
// show's window procedure reads, timers come when the queue is empty, posted messages from other
// threads wake a waiting loop, and a signal's quit event ends the run through WM_DESTROY.
#include "platform/mouse_peek.h"
#include "platform/sdl/sdl_window.h"
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace showsaver {
namespace {

namespace msg = platform::message;
using platform::WindowMessage;

// Each test pushes SDL events or calls the platform functions, takes messages out with getMessage,
// and checks what dispatching them brought to recordingProcedure. That procedure is registered
// with a null context, so it shares its log with the tests through this vector. SetUp empties the
// log before it creates the window, so a test starts with that window's Create message at the
// front.
std::vector<WindowMessage> received;

std::intptr_t recordingProcedure(void*, platform::WindowHandle window, std::uint32_t message,
                                 std::uintptr_t wParam, std::intptr_t lParam) {
    received.push_back({window, message, wParam, lParam});
    // The quit posted here is what later makes getMessage return false. All messages, Destroy
    // included, still go on to the default procedure, because the step from SysCommand to Close to
    // Destroy happens there.
    if (message == msg::Destroy)
        platform::postQuitMessage(0);
    return platform::defaultWindowProcedure(window, message, wParam, lParam);
}

class SdlWindow : public ::testing::Test {
  protected:
    // SDL reads this variable when video starts, so it has to be set before the first SetUp. The
    // final 1 overwrites a value already in the environment.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void SetUp() override {
        received.clear();
        ASSERT_TRUE(sdl::startVideo());
        // Registered before the window is created, so that Create already reaches the recording
        // procedure.
        platform::registerSaverClass(&recordingProcedure, nullptr);
        window =
            platform::createSaverWindow(platform::SaverWindowKind::FullScreen, {0, 0, 320, 200}, 0);
        ASSERT_NE(window, 0u);
        // SDL events name their window by SDL's own id, not by the platform handle, so the tests
        // need both.
        sdlId = SDL_GetWindowID(sdl::windowOf(window));
    }
    void TearDown() override {
        sdl::shutDownWindows();
        // The windowed size outlives a single window; the empty size keeps the 400 × 300 of the
        // windowed test from reaching other tests.
        sdl::setWindowedSize({});
    }

    // Dispatches whatever waits, as the show's loop does between idle calls.
    void drain() {
        WindowMessage m;
        // messageWaiting is asked first because getMessage sleeps on an empty queue. A quit also
        // ends the loop, as getMessage then returns false.
        while (platform::messageWaiting() && platform::getMessage(m))
            platform::dispatchMessage(m);
    }

    std::vector<std::uint32_t> messagesAfterCreate() const {
        std::vector<std::uint32_t> out;
        for (const WindowMessage& m : received)
            if (m.message != msg::Create)
                out.push_back(m.message);
        return out;
    }

    platform::WindowHandle window = 0;
    Uint32 sdlId = 0;
};

TEST_F(SdlWindow, EventsBecomeTheMessagesOfTheSystem) {
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front().message, msg::Create);
    EXPECT_EQ(received.front().window, window);

    struct Case {
        const char* what;
        SDL_Event event;
        std::vector<std::uint32_t> messages;
        // Not compared when a case expects no messages.
        std::uintptr_t wParam; // of the last message
    };
    const auto key = [&] {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = sdlId;
        e.key.keysym.scancode = SDL_SCANCODE_A;
        return e;
    };
    const auto button = [&](Uint8 which) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = sdlId;
        e.button.button = which;
        e.button.x = 7;
        e.button.y = 9;
        return e;
    };
    const auto motion = [&] {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = sdlId;
        e.motion.x = 3;
        e.motion.y = 4;
        return e;
    };
    const auto windowEvent = [&](Uint8 which, Uint32 id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = which;
        return e;
    };
    // The cases run in order on one window, and focus carries over from one to the next: a loss
    // before any gain gives nothing, the gain gives Activate with 1, and only then does a loss
    // give Activate with 0. Reordering them changes the expected results. A key's wParam is the
    // SDL scancode itself.
    const std::vector<Case> cases = {
        {"key", key(), {msg::KeyDown}, SDL_SCANCODE_A},
        {"left button", button(SDL_BUTTON_LEFT), {msg::LeftButtonDown}, 0},
        {"right button", button(SDL_BUTTON_RIGHT), {msg::RightButtonDown}, 0},
        {"middle button", button(SDL_BUTTON_MIDDLE), {msg::MiddleButtonDown}, 0},
        {"side button", button(SDL_BUTTON_X1), {0x020B}, 0},
        {"motion", motion(), {msg::SetCursor, msg::MouseMove}, 0},
        {"focus lost before any focus", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST, sdlId), {}, 0},
        {"focus", windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, sdlId), {msg::Activate}, 1},
        {"focus lost", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST, sdlId), {msg::Activate}, 0},
        {"another window's focus", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST, sdlId + 100), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        // SDL_PushEvent takes a pointer to a non-const event, while the cases are const.
        SDL_Event event = c.event;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        drain();
        std::vector<std::uint32_t> got;
        for (const WindowMessage& m : received)
            got.push_back(m.message);
        EXPECT_EQ(got, c.messages);
        if (!received.empty()) {
            EXPECT_EQ(received.back().window, window);
            EXPECT_EQ(received.back().wParam, c.wParam);
        }
    }
    // Button and motion positions travel packed in lParam, x in the low word.
    received.clear();
    SDL_Event click = button(SDL_BUTTON_LEFT);
    SDL_PushEvent(&click);
    drain();
    ASSERT_EQ(received.size(), 1u);
    // The shift binds tighter than the or: 9 << 16 is 589824, and with 7 in the low word the
    // result is 589831.
    EXPECT_EQ(received[0].lParam, 7 | 9 << 16);
}

TEST_F(SdlWindow, TheCloseButtonAsksThroughSysCommandAndTheDefaultClosesTheWindow) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = sdlId;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    WindowMessage m;
    ASSERT_TRUE(platform::getMessage(m));
    EXPECT_EQ(m.message, msg::SysCommand);
    EXPECT_EQ(m.wParam, platform::SysCommandClose);
    // One dispatch runs the whole chain, since the default procedure carries SysCommand on to
    // Close and Destroy before returning; the window is already gone when the log is read.
    platform::dispatchMessage(m);
    EXPECT_EQ(messagesAfterCreate(),
              (std::vector<std::uint32_t>{msg::SysCommand, msg::Close, msg::Destroy}));
    EXPECT_EQ(sdl::windowOf(window), nullptr);
    EXPECT_FALSE(platform::getMessage(m)) << "the quit posted on WM_DESTROY ends the loop";
    EXPECT_EQ(m.message, msg::Quit);
}

TEST_F(SdlWindow, ASignalsQuitEventDestroysTheWindow) {
    platform::setTimer(window, 1, 3000); // ends the wait should the quit be lost
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    WindowMessage m;
    // Nothing is dispatched in this test: Destroy reaches the procedure inside getMessage, and the
    // quit posted there makes the same call return false.
    EXPECT_FALSE(platform::getMessage(m));
    EXPECT_EQ(messagesAfterCreate(), (std::vector<std::uint32_t>{msg::Destroy}));
    EXPECT_EQ(sdl::windowOf(window), nullptr);
}

TEST_F(SdlWindow, TimersComeWhenTheQueueIsEmptyAndNeverPileUp) {
    platform::setTimer(window, 200, 30);
    EXPECT_FALSE(platform::messageWaiting());
    // A busy GUI thread misses several periods; one WM_TIMER stands for all of them.
    SDL_Delay(100);
    EXPECT_TRUE(platform::messageWaiting()) << "a due timer is a waiting message";
    // The timer was due before this message was posted, so getting the message first shows that
    // the order does not follow age.
    platform::postMessage(window, 0x8000, 1, 2);
    WindowMessage m;
    ASSERT_TRUE(platform::getMessage(m));
    EXPECT_EQ(m.message, 0x8000u) << "posted messages come before the timer";
    ASSERT_TRUE(platform::getMessage(m));
    EXPECT_EQ(m.message, msg::Timer);
    EXPECT_EQ(m.wParam, 200u);
    // The 100 ms delay covered the periods ending at 30, 60 and 90 ms, yet nothing is left after
    // one Timer.
    EXPECT_FALSE(platform::messageWaiting());

    // getMessage sleeps until the timer is due again.
    const Uint32 before = SDL_GetTicks();
    ASSERT_TRUE(platform::getMessage(m));
    EXPECT_EQ(m.message, msg::Timer);
    // The bound is below the 30 ms period because part of that period may have passed before the
    // clock was read.
    EXPECT_GE(SDL_GetTicks() - before, 20u);

    platform::killTimer(window, 200);
    // Longer than the 30 ms period, so a timer still alive would be due by now.
    SDL_Delay(40);
    EXPECT_FALSE(platform::messageWaiting());
}

TEST_F(SdlWindow, AMessagePostedFromAnotherThreadWakesTheLoop) {
    // The timer is far off: without a wake the loop would sleep until it is due.
    platform::setTimer(window, 1, 3000);
    const Uint32 before = SDL_GetTicks();
    std::thread poster([this] {
        // Gives the main thread time to be asleep in getMessage before the post.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        platform::postMessage(window, msg::MciNotify, 1, 5);
    });
    WindowMessage m;
    ASSERT_TRUE(platform::getMessage(m));
    poster.join();
    EXPECT_EQ(m.message, msg::MciNotify);
    EXPECT_EQ(m.lParam, 5);
    // The limit lies between the post at about 50 ms and the timer at 3000 ms, so a loop woken
    // only by the timer fails here.
    EXPECT_LT(SDL_GetTicks() - before, 1000u);
}

TEST_F(SdlWindow, MouseMovementWaitingInTheQueueIsSeenAndLeftThere) {
    EXPECT_FALSE(platform::peekMouseMove(window));
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = sdlId;
    SDL_PushEvent(&e);
    EXPECT_TRUE(platform::peekMouseMove(window));
    // The second look finds the movement again, so the first did not consume it; drain then
    // delivers it.
    EXPECT_TRUE(platform::peekMouseMove(window));
    drain();
    EXPECT_FALSE(platform::peekMouseMove(window));
    EXPECT_EQ(messagesAfterCreate(), (std::vector<std::uint32_t>{msg::SetCursor, msg::MouseMove}));
}

TEST_F(SdlWindow, AWindowedRunIsAWindowOfThatSizeAndTheScreenItsSize) {
    // SetUp has already started video without a windowed size, so everything is shut down and
    // started again with the size set first. The fixture's window handle is stale from here on,
    // hence the separate w.
    sdl::shutDownWindows();
    sdl::setWindowedSize({400, 300});
    ASSERT_TRUE(sdl::startVideo());
    platform::registerSaverClass(&recordingProcedure, nullptr);
    EXPECT_EQ(platform::screenSize(), (platform::Size{400, 300}));
    const platform::WindowHandle w = platform::createSaverWindow(
        platform::SaverWindowKind::FullScreen, {{0, 0}, platform::screenSize()}, 0);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(platform::windowSize(w), (platform::Size{400, 300}));
    // The window was asked for as FullScreen, yet the windowed size wins and SDL's full-screen bit
    // stays clear.
    EXPECT_EQ(SDL_GetWindowFlags(sdl::windowOf(w)) & SDL_WINDOW_FULLSCREEN, 0u);
}

} // namespace
} // namespace showsaver
