#include "shell/saver_window.h"

#include "common/show_events.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "shell/command_line.h"
#include "shell/system_saver.h"
#include "slideshow/run_context.h"
#include "slideshow/show.h"
#include "sound/sound_player.h"

#include <cstdlib>

namespace showsaver {

namespace {

namespace msg = platform::message;

bool inSaverMode(const RunContext& run) {
    return run.commandLine.mode == RunMode::Saver;
}

// The closing rules hold in Saver mode while no password check runs.
bool closingRulesOn(const RunContext& run) {
    return inSaverMode(run) && !run.session.inPasswordDialog;
}

std::uint32_t lowWord(std::uintptr_t value) {
    return static_cast<std::uint32_t>(value & 0xFFFF);
}

// WM_CLOSE in Saver mode: only a close the saver asked for itself, and not during the check.
void closeProcedure(RunContext& run, platform::WindowHandle window) {
    SaverSession& s = run.session;
    if (!s.closeRequested || s.inPasswordDialog)
        return;
    const std::uint32_t elapsed = platform::tickCount() - s.startTime;
    if (std::int64_t(elapsed) <= std::int64_t(s.passwordDelay) * 1000) {
        reportShowEvent(run.events, {ShowEventKind::Close});
        platform::destroyWindow(window);
        return;
    }
    enterPasswordDialog(s);
    const bool allowed = checkSaverPassword(window);
    ShowEvent check{ShowEventKind::PasswordCheck};
    check.allowed = allowed;
    reportShowEvent(run.events, check);
    s.closeRequested = false;
    leavePasswordDialog(s);
    if (allowed) {
        reportShowEvent(run.events, {ShowEventKind::Close});
        platform::destroyWindow(window);
    }
}

} // namespace

void requestClose(SaverSession& s) {
    if (s.closeRequested)
        return;
    s.closeRequested = true;
    platform::postMessage(s.window, msg::Close, 0, 0);
}

void enterPasswordDialog(SaverSession& s) {
    s.inPasswordDialog = true;
    platform::sendMessage(s.window, msg::SetCursor, 0, 0);
}

void leavePasswordDialog(SaverSession& s) {
    s.inPasswordDialog = false;
    platform::sendMessage(s.window, msg::SetCursor, 0, 0);
    s.startMouse = platform::cursorPosition();
}

std::intptr_t saverWindowProc(void* context, platform::WindowHandle window, std::uint32_t message,
                              std::uintptr_t wParam, std::intptr_t lParam) {
    RunContext& run = *static_cast<RunContext*>(context);
    SaverSession& s = run.session;
    switch (message) {
    case msg::Create:
        s.window = window;
        s.startMouse = platform::cursorPosition();
        s.startTime = platform::tickCount();
        break;
    case msg::Destroy:
        stopSlideshow(run, window);
        platform::postQuitMessage(0);
        break;
    case msg::Activate:
    case msg::ActivateApp:
    case msg::NcActivate:
        if (closingRulesOn(run) && lowWord(wParam) == 0)
            requestClose(s);
        break;
    case msg::SetCursor:
        platform::setCursor(closingRulesOn(run) ? platform::CursorShape::Hidden
                                                : platform::CursorShape::Arrow);
        break;
    case msg::KeyDown:
    case msg::LeftButtonDown:
    case msg::RightButtonDown:
    case msg::MiddleButtonDown:
        if (closingRulesOn(run))
            requestClose(s);
        break;
    case msg::MouseMove:
        if (closingRulesOn(run)) {
            const platform::Point p = platform::cursorPosition();
            const std::int64_t dx = std::llabs(std::int64_t(p.x) - s.startMouse.x);
            const std::int64_t dy = std::llabs(std::int64_t(p.y) - s.startMouse.y);
            if (dx > s.mouseThreshold || dy > s.mouseThreshold)
                requestClose(s);
        }
        break;
    case msg::SysCommand:
        // No other saver may start, and the system menu cannot close this one.
        if (inSaverMode(run) &&
            (wParam == platform::SysCommandScreenSave || wParam == platform::SysCommandClose))
            return 0;
        break;
    case msg::Close:
        if (inSaverMode(run)) {
            closeProcedure(run, window);
            return 0;
        }
        break;
    case msg::Timer:
        // A tune whose end notice is overdue has ended all the same; the show then goes on as
        // it does after the notice.
        if (wParam == MidiEndTimerId)
            run.sound.onMidiEndTimer();
        onShowTimer(run, window, wParam);
        break;
    case msg::MciNotify:
        // The sequencer reports the end of the MIDI sound. Closing a sequencer that still plays
        // (to play the next sound) makes it post an "aborted" notice as well; that one, and any
        // from a device closed since, is about a sound already gone and must not stop this one.
        if (wParam != platform::MciNotifyAborted &&
            static_cast<platform::SequencerDevice>(lParam) == run.sound.midiDevice())
            run.sound.stop();
        break;
    default:
        break;
    }
    return platform::defaultWindowProcedure(window, message, wParam, lParam);
}

SaverArea saverArea() {
    const platform::Rect primary({0, 0}, platform::screenSize());
    const platform::Rect all = platform::virtualScreen();
    // One monitor, or a system that cannot say: the screen alone, as always.
    if (all.width <= 0 || all.height <= 0 || all == primary)
        return {primary, std::nullopt};
    // The window covers every monitor; the show keeps the primary one, wherever that lies in it.
    return {all, platform::Rect({-all.x, -all.y}, primary.size())};
}

void runSaverWindow(RunContext& run) {
    platform::registerSaverClass(saverWindowProc, &run);
    const platform::WindowHandle parent = run.commandLine.parent;
    const bool saver = inSaverMode(run);
    const SaverArea area =
        saver ? saverArea()
              : SaverArea{platform::Rect({0, 0}, platform::windowSize(parent)), std::nullopt};
    const platform::WindowHandle window = platform::createSaverWindow(
        saver ? platform::SaverWindowKind::FullScreen : platform::SaverWindowKind::PreviewChild,
        area.window, saver ? 0 : parent);
    if (window == 0)
        return;
    if (area.show)
        platform::setShowArea(window, *area.show);
    if (saver)
        platform::setScreenSaverRunning(true);
    startSlideshow(run, window,
                   run.commandLine.mode == RunMode::Preview ? Preview::Yes : Preview::No);

    platform::WindowMessage message;
    while (platform::getMessage(message)) {
        platform::dispatchMessage(message);
        // Idle work (the floating picture's steps) is paced at one call a millisecond, the rate
        // the headless player counts, so that the picture moves as it does there and the
        // processor rests between steps.
        // The screen draws the steps once a display frame, and the last of them before the
        // next message.
        bool idle = true;
        while (idle && !platform::messageWaiting()) {
            idle = onIdle(run, window);
            if (idle)
                platform::waitIdleQuantum();
        }
        // The calls whose millisecond came while the message cut a wait short.
        while (idle && platform::idleCallDue())
            idle = onIdle(run, window);
        onIdleEnd(run, window);
    }
    if (saver)
        platform::setScreenSaverRunning(false);
}

} // namespace showsaver
