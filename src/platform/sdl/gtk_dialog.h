// The dialog host of the Linux player: modal GTK 3 dialogs built from the program's dialog
// templates, so that the setup dialog and the about box show the same controls at the same places
// and drive the same dialog procedures as on Windows.
//
// Implements platform/dialog.h.
//
// - Dialog units become pixels with the metrics of GTK's dialog font: x and widths in quarters of
//   the average width of the Latin letters, y and heights in eighths of the font's height, rounded
//   as the system rounds them. Each control sits at its place in a fixed layout.
// - The dialog's window rectangle, as getWindowRect and moveWindow see it, is its client area on
//   the screen grown by a frame of Windows' dialog metrics (FrameBorder on each side and a title
//   bar of TitleBarHeight), so that what the procedure computes from it moves controls as it does
//   on Windows. Controls' rectangles are on the screen too.
// - Controls: a group box is a frame with its label, an edit a text entry (EN_CHANGE whenever its
//   text changes), push buttons send BN_CLICKED, the default one answers Enter; auto check boxes
//   and auto radio buttons toggle as the system toggles them (a radio group runs from a control
//   that starts a group to the next one, and may have none selected) and send BN_CLICKED on a
//   click, never on BM_SETCHECK or CheckRadioButton; static texts are labels.
// - The close box and Escape send WM_COMMAND IDCANCEL. The owner, when it is a dialog of this
//   host, is disabled while a dialog runs over it.
// - Texts of the show are Windows-1252 unless they are valid UTF-8.
//
// Not implemented: the dialog font of the template (GTK's own font is used, and measured), tab
// order other than the template's, accelerators.
#pragma once

#include "platform/dialog.h"

#include <functional>
#include <string>

namespace showsaver::sdl {

inline constexpr std::int32_t FrameBorder = 3;
inline constexpr std::int32_t TitleBarHeight = 19;

// Makes a template known as the resource of its id; the template's data must outlive the program.
void addDialogResource(const platform::DialogTemplate& dialogTemplate);

// Starts GTK on the display; false (with one line on stderr) when there is none.
[[nodiscard]] bool startDialogs();

// Dialog units to pixels with the dialog font's metrics; the position stays relative to its
// origin.
[[nodiscard]] platform::Rect dialogUnitsToPixels(const platform::DialogUnitRect& rect);

// Called once a dialog of `resourceId` is on the screen and GTK is idle, for tests and scripted
// runs: the function may click, type and end the dialog through the helpers below.
using DialogUser = std::function<void(platform::WindowHandle dialog)>;
void setDialogUser(std::int32_t resourceId, DialogUser user);

// The title a dialog gets when the program sets an empty one (a show without a title), in the
// show's encoding; and a dialog's title as GTK shows it, in UTF-8.
void setDialogFallbackTitle(std::string_view title);
[[nodiscard]] std::string dialogTitle(platform::WindowHandle dialog);

// Asked when a dialog of `resourceId` has ended with `result` and is still on the screen: a
// non-empty answer is shown over it in a message box with an OK button (and printed on stderr)
// before it goes.
using DialogEndNote = std::function<std::string(std::int32_t resourceId, std::intptr_t result)>;
void setDialogEndNote(DialogEndNote note);

// What a user does: a click on a button, check box or radio button (false when the control is
// missing, hidden or disabled), typing into an edit (its text replaced), the close box.
bool clickDialogControl(platform::WindowHandle dialog, std::int32_t id);
bool typeDialogText(platform::WindowHandle dialog, std::int32_t id, std::string_view text);
void pressDialogCloseBox(platform::WindowHandle dialog);
// Whether a control is shown and can be used now.
[[nodiscard]] bool dialogControlVisible(platform::WindowHandle dialog, std::int32_t id);
[[nodiscard]] bool dialogControlEnabled(platform::WindowHandle dialog, std::int32_t id);
// Where GTK drew a shown control, in the dialog's client area: its place, unless GTK needed more
// room for it than the template gives.
[[nodiscard]] platform::Rect dialogControlDrawnAt(platform::WindowHandle dialog, std::int32_t id);

} // namespace showsaver::sdl
