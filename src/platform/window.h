// The saver's window and its message queue: the window class and the two kinds of saver window,
// getting, peeking, dispatching, posting and sending messages, the show timer, the cursor, and
// telling the system that a screen saver runs.
//
// Messages carry the system's own numbers, so that the window procedure of the core reads like
// any window procedure and the Win32 backend passes them through untouched. A backend that is not
// Windows makes the messages below itself; the core reads only these fields of them, and passes
// every message on to defaultWindowProcedure afterwards (the Close and refused SysCommand
// requests excepted), so fields it does not read may be left 0:
//
//   Create              nothing (lParam is the system's creation record, never looked at)
//   Destroy, Close      nothing
//   Activate            low 16 bits of wParam: 0 when the window is being deactivated, any
//                       other value (1 active, 2 active by a click) when it becomes active;
//                       the high 16 bits (minimised flag) and lParam are not read
//   ActivateApp         low 16 bits of wParam: 0 when another program's window takes over,
//                       nonzero when this program becomes active (the whole wParam is the
//                       system's BOOL; only the low word is tested)
//   NcActivate          low 16 bits of wParam: 0 when the caption shows inactive, else nonzero
//   SetCursor           nothing: it is sent by the core itself as a request to set the cursor
//   KeyDown             nothing: any key closes
//   LeftButtonDown, RightButtonDown, MiddleButtonDown
//                       nothing: the position is asked of cursorPosition()
//   MouseMove           nothing: the position is asked of cursorPosition(), in screen
//                       coordinates, not taken from lParam
//   SysCommand          the whole wParam, compared with SysCommandScreenSave and
//                       SysCommandClose (the system's low four bits are 0 in both)
//   Timer               wParam: the id given to setTimer
//   MciNotify           wParam: the notice's status (platform/sound.h: MciNotifySuccessful,
//                       MciNotifyAborted, ...); lParam: the SequencerDevice that sent it, as
//                       given by openSequencer
//   Quit                never dispatched: getMessage answers false for it
#pragma once

#include "platform/geometry.h"
#include "platform/platform.h"

#include <cstdint>

namespace showsaver::platform {

namespace message {
inline constexpr std::uint32_t Create = 0x0001;
inline constexpr std::uint32_t Destroy = 0x0002;
inline constexpr std::uint32_t Activate = 0x0006;
inline constexpr std::uint32_t Close = 0x0010;
inline constexpr std::uint32_t Quit = 0x0012;
inline constexpr std::uint32_t ActivateApp = 0x001C;
inline constexpr std::uint32_t SetCursor = 0x0020;
inline constexpr std::uint32_t NcActivate = 0x0086;
inline constexpr std::uint32_t KeyDown = 0x0100;
inline constexpr std::uint32_t SysCommand = 0x0112;
inline constexpr std::uint32_t Timer = 0x0113;
inline constexpr std::uint32_t MouseMove = 0x0200;
inline constexpr std::uint32_t LeftButtonDown = 0x0201;
inline constexpr std::uint32_t RightButtonDown = 0x0204;
inline constexpr std::uint32_t MiddleButtonDown = 0x0207;
inline constexpr std::uint32_t MciNotify = 0x03B9; // MM_MCINOTIFY: a sequencer's play ended
} // namespace message

// WM_SYSCOMMAND requests the saver refuses.
inline constexpr std::uintptr_t SysCommandScreenSave = 0xF140;
inline constexpr std::uintptr_t SysCommandClose = 0xF060;

struct WindowMessage {
    WindowHandle window = 0;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// `context` is what the class was registered with: the run the window belongs to.
using WindowProcedure = std::intptr_t (*)(void* context, WindowHandle window, std::uint32_t message,
                                          std::uintptr_t wParam, std::intptr_t lParam);

// Registers the class "ScrClass": redrawn when resized, the given procedure, the program's
// instance, no icon, no class cursor, the stock black brush as background, no menu. Every call of
// the procedure gets `context`, which the backend keeps beside it and never looks into.
void registerSaverClass(WindowProcedure procedure, void* context);

enum class SaverWindowKind {
    FullScreen,   // "SaverWindow": a topmost tool popup, visible, covering `area`
    PreviewChild, // "SaverPreview": a visible tool child of `parent` covering `area`
};

// Creates a window of the class "ScrClass"; its procedure gets WM_CREATE before this returns.
// 0 when the window cannot be created (a preview child without a parent, say).
[[nodiscard]] WindowHandle createSaverWindow(SaverWindowKind kind, Rect area, WindowHandle parent);

// The screen's width and height (SM_CXSCREEN, SM_CYSCREEN): the primary monitor, whose top left
// corner is (0, 0) of the screen coordinates.
[[nodiscard]] Size screenSize();

// The rectangle that holds every monitor, in screen coordinates (SM_XVIRTUALSCREEN,
// SM_YVIRTUALSCREEN, SM_CXVIRTUALSCREEN, SM_CYVIRTUALSCREEN); with one monitor it is (0, 0) and
// the screen's size. Its origin is negative when a monitor lies left of or above the primary one.
[[nodiscard]] Rect virtualScreen();

// Makes `area` (in the window's client coordinates, inside the client area) the part of the
// window that the show draws in: from now on the window's canvas has its origin at the area's top
// left corner and is clipped to it, and clientRect answers the area's size at (0, 0). The rest of
// the window keeps its class background. For a saver window that covers more monitors than the
// one the show plays on.
void setShowArea(WindowHandle window, Rect area);

// The size of a window's rectangle, borders included (GetWindowRect).
[[nodiscard]] Size windowSize(WindowHandle window);

void destroyWindow(WindowHandle window);
std::intptr_t defaultWindowProcedure(WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wParam, std::intptr_t lParam);

// Waits for the next message of any of the thread's windows; false when it is WM_QUIT.
[[nodiscard]] bool getMessage(WindowMessage& message);
// True when a message waits; it stays in the queue (PM_NOREMOVE).
[[nodiscard]] bool messageWaiting();
// Idle work comes one call a millisecond on average: waits in the system, with the processor
// free, until the next call is due, or until a message arrives. As idle work is drawn once a
// display frame (displayFrameDue), a real screen's backend waits for the next frame and then
// lets the calls whose millisecond has come by then follow one another without a wait. A call
// that comes late returns at once, so that the calls keep their rate; one that comes very late
// starts the count afresh rather than making up for lost time. The headless backend, whose
// messageWaiting counts the millisecond on its virtual clock, returns at once.
void waitIdleQuantum();
// Whether the next idle call's millisecond has come already (a message cut a wait short); it
// is then counted as made. The loop makes those calls before it turns to the message, as it
// would have made them had it waited a millisecond at a time. The headless backend: never.
[[nodiscard]] bool idleCallDue();
// Whether the screen has come to a display frame (its refresh period, 60 Hz where the system does
// not say) since this last answered true. Idle work that changes the picture on every call draws
// only then, as no screen shows more than one picture a frame. The headless backend answers true
// every time, so that its log holds every step drawn, unless a test gives it a refresh rate on
// its virtual clock (headless::setDisplayRefreshRate).
[[nodiscard]] bool displayFrameDue();
// Translates key messages and hands the message to its window's procedure.
void dispatchMessage(const WindowMessage& message);
void postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                 std::intptr_t lParam);
std::intptr_t sendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam);
void postQuitMessage(int exitCode);

// A window timer without callback: WM_TIMER with `id` every `periodMs`.
void setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs);
void killTimer(WindowHandle window, std::uintptr_t id);

// The cursor's position in screen coordinates (GetCursorPos).
[[nodiscard]] Point cursorPosition();
enum class CursorShape { Hidden, Arrow };
void setCursor(CursorShape shape);

// SPI_SCREENSAVERRUNNING: tells the system that a saver runs, or no longer does.
void setScreenSaverRunning(bool running);

} // namespace showsaver::platform
