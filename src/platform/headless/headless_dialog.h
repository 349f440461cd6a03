// Test controls of the headless dialog host: modal dialogs built from DialogTemplate data, with
// a simulated user who presses buttons, ticks boxes and types while a dialog is on the screen.
//
// A dialog's resource is its template, added with addDialogResource (the templates' texts and
// control lists are the program's static data and must outlive the registration). Running one
// calls its procedure with WM_INITDIALOG; unless the procedure ended it there, the dialog is shown
// and the user set for its resource acts on it; if the dialog is still open when the user is done,
// the user closes it with the close box (WM_COMMAND IDCANCEL), as does a dialog with no user set.
// The owner of a modal dialog is disabled while it runs, as the system does, and a nested dialog
// (an about box opened from a setup dialog) runs its own user inside the outer one's.
//
// Controls behave like the system's: an auto check box toggles when clicked, an auto radio button
// selects itself and clears the other radio buttons of its group (from a control that starts a
// group up to the next one), BM_SETCHECK keeps 0 or 1 (any nonzero state ticks a box), a disabled
// or hidden control cannot be clicked, and setting or typing an edit's text tells the procedure
// with EN_CHANGE.
//
// Geometry is fixed and deterministic: a 1024 x 768 screen; dialog units become pixels as the
// system does it for an 8-point "MS Sans Serif" (6 pixels per 4 horizontal units, 13 per 8
// vertical ones, rounded); a dialog has a 3-pixel border on every side and a 19-pixel title bar
// and is centred on the screen.
#pragma once

#include "platform/dialog.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace showsaver::headless {

inline constexpr std::int32_t ScreenWidth = 1024;
inline constexpr std::int32_t ScreenHeight = 768;
inline constexpr std::int32_t DialogBorder = 3;
inline constexpr std::int32_t DialogTitleBarHeight = 19;

// Dialog units to pixels, with the mapping above; the position stays relative to its origin.
platform::Rect dialogUnitsToPixels(const platform::DialogUnitRect& rect);

void addDialogResource(const platform::DialogTemplate& dialogTemplate);

// What the user does while a dialog made from `resourceId` is on the screen.
using DialogUser = std::function<void(platform::WindowHandle dialog)>;
void setDialogUser(std::int32_t resourceId, DialogUser user);

// The user's actions; each answers false (and does nothing) when the user could not do it: the
// dialog is not on the screen or disabled, the control is missing, hidden, disabled or of the
// wrong kind.
bool clickDialogButton(platform::WindowHandle dialog, std::int32_t id);
bool typeDialogText(platform::WindowHandle dialog, std::int32_t id, const std::string& text);
bool pressDialogCloseBox(platform::WindowHandle dialog);

// A dialog or a control as it stands. `kind` is empty for a dialog; its text is its caption.
struct DialogWindowState {
    std::optional<platform::ControlKind> kind;
    std::string text;
    std::uint32_t checked = 0;
    bool enabled = true;
    bool visible = true;
    platform::Rect rect; // screen coordinates
};
// Any window of a dialog still running (or being ended); empty for any other handle.
std::optional<DialogWindowState> dialogWindow(platform::WindowHandle window);
std::optional<DialogWindowState> dialogControl(platform::WindowHandle dialog, std::int32_t id);

// Every modal run since the last reset, in the order they started.
struct DialogRun {
    std::int32_t resourceId = 0;
    platform::WindowHandle owner = 0;
    platform::WindowHandle dialog = 0;
    bool shown = false;           // the procedure did not end it during WM_INITDIALOG
    std::intptr_t initResult = 0; // what WM_INITDIALOG returned
    std::intptr_t result = -1;    // what dialogBoxParam returned
};
const std::vector<DialogRun>& dialogRuns();

void resetDialogs();

} // namespace showsaver::headless
