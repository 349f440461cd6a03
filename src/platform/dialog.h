// Modal dialog boxes and their controls.
//
// A dialog is built by the system from a template among the program's resources and driven by a
// dialog procedure of the program's own, which the system calls with WM_INITDIALOG once the
// controls exist and with WM_COMMAND for each button pressed. Each operation below is one system
// call; positions are pixels, window rectangles are in screen coordinates, and a child's position
// given to moveWindow counts from its parent's client area.
//
// The templates themselves are data the program owns (DialogTemplate): the Windows build compiles
// them into its resources, the headless host builds its dialogs from them.
#pragma once

#include "platform/geometry.h"
#include "platform/platform.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace showsaver::platform {

// The messages a dialog procedure handles, numbered as the system numbers them; any other number
// may arrive as well.
enum class DialogMessage : std::uint32_t {
    InitDialog = 0x0110, // WM_INITDIALOG: lParam is the context given to dialogBoxParam
    Command = 0x0111,    // WM_COMMAND: low word of wParam the control id, high word the code
};

// Notification codes in the high word of a WM_COMMAND's wParam.
inline constexpr std::uint16_t ButtonClicked = 0;    // BN_CLICKED
inline constexpr std::uint16_t EditChanged = 0x0300; // EN_CHANGE

inline constexpr std::uint16_t lowWord(std::uintptr_t value) {
    return static_cast<std::uint16_t>(value & 0xFFFF);
}
inline constexpr std::uintptr_t commandParam(std::uint16_t id, std::uint16_t code) {
    return std::uintptr_t(id) | std::uintptr_t(code) << 16;
}

// A dialog procedure: nonzero when it handled the message. For WM_INITDIALOG, nonzero also asks
// the system to put the focus on the first control that takes it. `context` is the one given to
// dialogBoxParam, handed back with every message.
using DialogProc = std::intptr_t (*)(void* context, WindowHandle dialog, DialogMessage message,
                                     std::uintptr_t wParam, std::intptr_t lParam);

// ---- Templates ----

// A rectangle in dialog units: x and width in quarters of the font's average character width,
// y and height in eighths of its height.
struct DialogUnitRect {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;

    friend bool operator==(const DialogUnitRect&, const DialogUnitRect&) = default;
};

enum class ControlKind {
    GroupBox,          // BS_GROUPBOX
    Edit,              // EDIT
    PushButton,        // BS_PUSHBUTTON
    DefaultPushButton, // BS_DEFPUSHBUTTON
    AutoRadioButton,   // BS_AUTORADIOBUTTON
    AutoCheckBox,      // BS_AUTOCHECKBOX
    StaticText,        // STATIC, SS_LEFT unless Centered
    BlackFrame,        // STATIC, SS_BLACKFRAME
};

// Styles beyond a control's kind, as bits of the program's own.
struct ControlStyle {
    static constexpr std::uint32_t StartsGroup = 1u << 0; // WS_GROUP: first of a radio group
    static constexpr std::uint32_t TabStop = 1u << 1;     // WS_TABSTOP
    static constexpr std::uint32_t Hidden = 1u << 2;      // no WS_VISIBLE: starts hidden
    static constexpr std::uint32_t Border = 1u << 3;      // WS_BORDER
    static constexpr std::uint32_t AutoHScroll = 1u << 4; // ES_AUTOHSCROLL
    static constexpr std::uint32_t Centered = 1u << 5;    // SS_CENTER; BS_CENTER for a group box
};

inline constexpr std::int32_t NoControlId = -1; // IDC_STATIC: a control the program never names

struct ControlTemplate {
    std::int32_t id = NoControlId;
    ControlKind kind = ControlKind::StaticText;
    std::string_view text;
    DialogUnitRect rect;
    std::uint32_t style = 0; // ControlStyle bits

    bool has(std::uint32_t bits) const { return (style & bits) == bits; }
};

// Styles of a dialog box itself.
struct DialogStyle {
    static constexpr std::uint32_t Popup = 1u << 0;      // WS_POPUP
    static constexpr std::uint32_t Caption = 1u << 1;    // WS_CAPTION
    static constexpr std::uint32_t SysMenu = 1u << 2;    // WS_SYSMENU
    static constexpr std::uint32_t ModalFrame = 1u << 3; // DS_MODALFRAME
    static constexpr std::uint32_t Center = 1u << 4;     // DS_CENTER
    static constexpr std::uint32_t SetFont = 1u << 5;    // DS_SETFONT
};

struct DialogTemplate {
    std::int32_t resourceId = 0;
    std::string_view caption;
    DialogUnitRect rect;
    std::uint32_t style = 0; // DialogStyle bits
    std::string_view fontName;
    std::int32_t fontPoints = 0;
    std::span<const ControlTemplate> controls; // in template order, which is the tab order
};

// ---- Operations ----

enum class Enablement { Disabled, Enabled };
enum class ShowCommand : std::int32_t { Hide = 0, ShowNormal = 1 }; // SW_HIDE, SW_SHOWNORMAL
enum class Repaint { No, Yes };
enum class IntDisplay { Unsigned, Signed };

// DialogBoxParamA with the program's instance: builds the dialog from resource `resourceId`,
// owned by `owner` (0: none), and runs it modally until the procedure ends it. The result given
// to endDialog, or -1 when the dialog could not be made. The backend keeps `context` beside the
// procedure for the dialog's life and never looks into it.
std::intptr_t dialogBoxParam(std::int32_t resourceId, WindowHandle owner, DialogProc procedure,
                             void* context);

// EndDialog: the modal run ends with `result` once the procedure has returned.
void endDialog(WindowHandle dialog, std::intptr_t result);

// GetDlgItem; 0 when the dialog has no such control.
[[nodiscard]] WindowHandle getDlgItem(WindowHandle dialog, std::int32_t id);

// SendDlgItemMessageA(dialog, id, BM_SETCHECK, state, 0).
void sendDlgItemSetCheck(WindowHandle dialog, std::int32_t id, std::uintptr_t state);

// IsDlgButtonChecked: 1 for a ticked box or a selected radio button, 0 otherwise.
[[nodiscard]] std::uint32_t isDlgButtonChecked(WindowHandle dialog, std::int32_t id);

// CheckRadioButton: selects `check` and clears every other button with an id from first to last.
void checkRadioButton(WindowHandle dialog, std::int32_t first, std::int32_t last,
                      std::int32_t check);

// SetDlgItemInt: the value's bits as an unsigned or a signed decimal number.
void setDlgItemInt(WindowHandle dialog, std::int32_t id, std::uint32_t value, IntDisplay display);

// GetDlgItemTextA into a buffer of `bufferSize` bytes: at most bufferSize - 1 characters.
[[nodiscard]] std::string getDlgItemText(WindowHandle dialog, std::int32_t id,
                                         std::size_t bufferSize);

// SetWindowTextA: a dialog's caption or a control's text.
void setWindowText(WindowHandle window, std::string_view text);

// EnableWindow.
void enableWindow(WindowHandle window, Enablement enablement);

// ShowWindow.
void showWindow(WindowHandle window, ShowCommand command);

// GetWindowRect: the window's rectangle, title bar and borders included, in screen coordinates.
[[nodiscard]] Rect getWindowRect(WindowHandle window);

// MoveWindow: a top-level window to screen coordinates, a child to its parent's client
// coordinates.
void moveWindow(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, Repaint repaint);

} // namespace showsaver::platform
