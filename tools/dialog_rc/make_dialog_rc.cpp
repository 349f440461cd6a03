// Writes the resource script of the setup dialog and the about box from the dialog tables of
// the core, so the compiled templates of showsaver.scr cannot drift from what the headless dialog
// host and the dialog procedures work with. The Windows build runs it and includes the result.
//
//   make_dialog_rc OUTPUT.rc
#include "platform/dialog.h"
#include "settings/setup_dialog.h"
#include "toolkit/atomic_file.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace showsaver;
using platform::ControlKind;
using platform::ControlStyle;
using platform::ControlTemplate;
using platform::DialogStyle;
using platform::DialogTemplate;

// A string in the script's quoting: doubled quotes, backslash escapes for the backslash and
// the line break.
std::string quoted(std::string_view text) {
    // The script doubles a quote instead of escaping it: Say "hi" becomes "Say ""hi""" with its
    // outer quotes.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += "\"\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

// Puts the separator before each part but the first, so one style stands alone and BS_GROUPBOX
// with WS_TABSTOP gives BS_GROUPBOX | WS_TABSTOP. An empty list gives an empty string.
std::string joined(const std::vector<std::string_view>& parts) {
    std::string out;
    for (const std::string_view part : parts) {
        if (!out.empty())
            out += " | ";
        out += part;
    }
    return out;
}

// The window class and the style names of one control. The views own no text, so what goes in must
// outlive the struct; here it is string literals.
struct ControlClass {
    std::string_view name;
    std::vector<std::string_view> styles;
};

// Picks the class and the styles that depend on the kind. Centered counts only for group boxes and
// static text, AutoHScroll only for edit fields; on other kinds they are ignored. The styles any
// kind can have are added by controlLine.
ControlClass classOf(const ControlTemplate& c) {
    const bool centered = c.has(ControlStyle::Centered);
    switch (c.kind) {
    case ControlKind::GroupBox:
        return {"Button", centered ? std::vector<std::string_view>{"BS_GROUPBOX", "BS_CENTER"}
                                   : std::vector<std::string_view>{"BS_GROUPBOX"}};
    case ControlKind::Edit:
        return {"Edit", c.has(ControlStyle::AutoHScroll)
                            ? std::vector<std::string_view>{"ES_LEFT", "ES_AUTOHSCROLL"}
                            : std::vector<std::string_view>{"ES_LEFT"}};
    case ControlKind::PushButton:
        return {"Button", {"BS_PUSHBUTTON"}};
    case ControlKind::DefaultPushButton:
        return {"Button", {"BS_DEFPUSHBUTTON"}};
    case ControlKind::AutoRadioButton:
        return {"Button", {"BS_AUTORADIOBUTTON"}};
    case ControlKind::AutoCheckBox:
        return {"Button", {"BS_AUTOCHECKBOX"}};
    case ControlKind::StaticText:
        return {"Static", {centered ? "SS_CENTER" : "SS_LEFT"}};
    case ControlKind::BlackFrame:
        return {"Static", {"SS_BLACKFRAME"}};
    }
    // Reached only by a kind that has no case above. As the switch has no default, a compiler that
    // warns of unhandled enumerators can name a kind added later.
    return {"Static", {"SS_LEFT"}};
}

// Uses the general CONTROL statement for all kinds, whose operands have a fixed order: text, id,
// class, style, then x, y, width and height.
std::string controlLine(const ControlTemplate& c) {
    ControlClass cls = classOf(c);
    if (c.has(ControlStyle::Border))
        cls.styles.push_back("WS_BORDER");
    // A group runs from this control to the next one with WS_GROUP, and the arrow keys move within
    // it, so the flag depends on the order of the controls in the table.
    if (c.has(ControlStyle::StartsGroup))
        cls.styles.push_back("WS_GROUP");
    if (c.has(ControlStyle::TabStop))
        cls.styles.push_back("WS_TABSTOP");
    // The resource compiler makes controls visible by default, so leaving WS_VISIBLE out would not
    // hide one; it has to be taken away with NOT.
    if (c.has(ControlStyle::Hidden))
        cls.styles.push_back("NOT WS_VISIBLE");
    const platform::DialogUnitRect& r = c.rect;
    return "    CONTROL " + quoted(c.text) + ", " + std::to_string(c.id) + ", " + quoted(cls.name) +
           ", " + joined(cls.styles) + ", " + std::to_string(r.x) + ", " + std::to_string(r.y) +
           ", " + std::to_string(r.width) + ", " + std::to_string(r.height) + "\n";
}

// Names the style bits in the order of the table below. A bit without an entry there is dropped
// without a message, so a new DialogStyle needs its row here.
std::string dialogStyles(std::uint32_t style) {
    std::vector<std::string_view> parts;
    const std::pair<std::uint32_t, std::string_view> names[] = {
        {DialogStyle::Popup, "WS_POPUP"},     {DialogStyle::Caption, "WS_CAPTION"},
        {DialogStyle::SysMenu, "WS_SYSMENU"}, {DialogStyle::ModalFrame, "DS_MODALFRAME"},
        {DialogStyle::Center, "DS_CENTER"},   {DialogStyle::SetFont, "DS_SETFONT"},
    };
    for (const auto& [bit, name] : names)
        if ((style & bit) != 0)
            parts.push_back(name);
    return joined(parts);
}

// Builds one whole dialog resource. STYLE, CAPTION and FONT belong between the header line and
// BEGIN, and the blank line at the end lets main join the dialogs directly.
std::string dialog(const DialogTemplate& t) {
    const platform::DialogUnitRect& r = t.rect;
    std::string out = std::to_string(t.resourceId) + " DIALOG " + std::to_string(r.x) + ", " +
                      std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
                      std::to_string(r.height) + "\n";
    out += "STYLE " + dialogStyles(t.style) + "\n";
    out += "CAPTION " + quoted(t.caption) + "\n";
    // Dialog units are measured by the dialog's font, so another font or size here rescales every
    // rectangle in the script.
    out += "FONT " + std::to_string(t.fontPoints) + ", " + quoted(t.fontName) + "\n";
    out += "BEGIN\n";
    // Windows creates the controls in script order and the Tab key follows it, so the order of the
    // table is kept.
    for (const ControlTemplate& c : t.controls)
        out += controlLine(c);
    out += "END\n\n";
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_dialog_rc OUTPUT.rc\n");
        return 2;
    }
    // The script is complete in memory before the output is opened, so the callback below has a
    // single write to check.
    const std::string script =
        "// Made by make_dialog_rc from the dialog tables of settings/setup_dialog.cpp.\n\n" +
        dialog(setupDialogTemplate()) + dialog(aboutDialogTemplate());
    // An empty string means success, both from the callback and from the whole call. A short write
    // counts as a failure.
    const std::string error = writeAtomically(argv[1], [&](std::FILE* out) -> std::string {
        return std::fwrite(script.data(), 1, script.size(), out) == script.size()
                   ? ""
                   : "cannot write the script";
    });
    if (!error.empty()) {
        std::fprintf(stderr, "make_dialog_rc: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
