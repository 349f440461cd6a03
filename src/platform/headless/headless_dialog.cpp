/*
 * Runs modal dialogs without a window system: templates and scripted users are registered by
 * resource id, and dialogBoxParam then plays a whole dialog inside one call. It builds the dialog,
 * sends InitDialog, lets the user act through the click, type and close functions, and presses the
 * close box if the dialog is still open. Those functions change the control's state and then call
 * the dialog procedure directly, so its reaction is complete when they return. The host's list of
 * running dialogs is the shared state through which handles are resolved, and nested dialogs are
 * added at its end.
 */
#include "platform/headless/headless_dialog.h"

#include "platform/software/dialog_units.h"

#include <algorithm>
#include <map>
#include <memory>

namespace showsaver {
namespace {

using platform::ControlKind;
using platform::DialogMessage;
using platform::Rect;
using platform::WindowHandle;

struct Control {
    WindowHandle handle = 0;
    std::int32_t id = platform::NoControlId;
    ControlKind kind = ControlKind::StaticText;
    // Marks the first control of a group; the group reaches up to the next control with this flag
    // or the end of the list.
    bool startsGroup = false;
    std::string text;
    std::uint32_t checked = 0;
    bool enabled = true;
    bool visible = true;
    Rect rect; // client coordinates of the dialog
};

struct Dialog {
    WindowHandle handle = 0;
    platform::DialogProc procedure = nullptr;
    void* context = nullptr;
    WindowHandle owner = 0;
    std::string caption;
    Rect rect; // screen coordinates
    bool enabled = true;
    bool visible = false;
    // Set once the dialog has its result. The dialog stays in the running list, and its handles
    // stay valid, until dialogBoxParam removes it.
    bool ended = false;
    std::intptr_t result = 0;
    // In template order and not resized once built, so pointers to controls hold for as long as
    // the dialog runs.
    std::vector<Control> controls;
};

struct DialogHost {
    std::map<std::int32_t, platform::DialogTemplate> resources;
    std::map<std::int32_t, headless::DialogUser> users;
    // Held by pointer, so a Dialog keeps its address when a nested dialog makes the vector grow.
    std::vector<std::unique_ptr<Dialog>> running; // innermost last
    std::vector<headless::DialogRun> runs;
    // One counter serves dialogs and controls, so a handle names a single window. A first dialog
    // with two controls takes 0x10000 to 0x10002, and the next dialog starts at 0x10003.
    WindowHandle nextHandle = 0x10000;
};

DialogHost& host() {
    static DialogHost h;
    return h;
}

Dialog* findDialog(WindowHandle handle) {
    for (const auto& d : host().running)
        if (d->handle == handle)
            return d.get();
    return nullptr;
}

struct Found {
    Dialog* dialog = nullptr;
    Control* control = nullptr; // null: the window is the dialog itself
};

// Both pointers are null when the handle is 0 or unknown. For a control, dialog is its parent, so
// a non-null dialog alone does not tell the two cases apart; callers test control first.
Found findWindow(WindowHandle handle) {
    if (handle == 0)
        return {};
    for (const auto& d : host().running) {
        if (d->handle == handle)
            return {d.get(), nullptr};
        for (Control& c : d->controls)
            if (c.handle == handle)
                return {d.get(), &c};
    }
    return {};
}

Control* findControl(WindowHandle dialog, std::int32_t id) {
    Dialog* d = findDialog(dialog);
    if (d == nullptr)
        return nullptr;
    for (Control& c : d->controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool isButton(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::DefaultPushButton ||
           kind == ControlKind::AutoRadioButton || kind == ControlKind::AutoCheckBox;
}

bool hasCheckState(ControlKind kind) {
    return kind == ControlKind::AutoRadioButton || kind == ControlKind::AutoCheckBox;
}

// Control rectangles are relative to this point, which lies inside the border and below the title
// bar.
platform::Point clientOrigin(const Dialog& d) {
    return {d.rect.x + headless::DialogBorder,
            d.rect.y + headless::DialogBorder + headless::DialogTitleBarHeight};
}

std::intptr_t send(Dialog& d, DialogMessage message, std::uintptr_t wParam, std::intptr_t lParam) {
    return d.procedure(d.context, d.handle, message, wParam, lParam);
}

void notifyCommand(Dialog& d, const Control& c, std::uint16_t code) {
    (void)send(d, DialogMessage::Command,
               platform::commandParam(static_cast<std::uint16_t>(c.id), code),
               static_cast<std::intptr_t>(c.handle));
}

// The text is stored before the notification, so the procedure reads the new value. Changes made
// by the program notify just as typing does, which means a procedure that sets an edit field while
// handling EditChanged is entered again.
void setControlText(Dialog& d, Control& c, std::string text) {
    c.text = std::move(text);
    if (c.kind == ControlKind::Edit)
        notifyCommand(d, c, platform::EditChanged);
}

// The user can reach the dialog: it is on the screen, not ended, and no modal dialog of its own
// is running over it.
Dialog* usableDialog(WindowHandle dialog) {
    Dialog* d = findDialog(dialog);
    if (d == nullptr || d->ended || !d->visible || !d->enabled)
        return nullptr;
    return d;
}

// The first control with the id decides: if it is disabled or hidden the answer is null, even if a
// later control has the same id.
Control* usableControl(Dialog& d, std::int32_t id) {
    for (Control& c : d.controls)
        if (c.id == id)
            return c.enabled && c.visible ? &c : nullptr;
    return nullptr;
}

// Checks one radio button and clears the others of its group. The control must be an element of
// d.controls, because it is located by address. With A (starts a group), B, C and D (starts a
// group), selecting B walks back to A and forward to D, so A and C are cleared and D is left
// alone.
void selectInGroup(Dialog& d, const Control& selected) {
    const auto at = std::find_if(d.controls.begin(), d.controls.end(),
                                 [&](const Control& c) { return &c == &selected; });
    auto first = at;
    while (first != d.controls.begin() && !first->startsGroup)
        --first;
    auto last = at + 1;
    while (last != d.controls.end() && !last->startsGroup)
        ++last;
    for (auto c = first; c != last; ++c)
        if (c->kind == ControlKind::AutoRadioButton)
            c->checked = &*c == &selected ? 1 : 0;
}

std::unique_ptr<Dialog> buildDialog(const platform::DialogTemplate& t, WindowHandle owner,
                                    platform::DialogProc procedure, void* context) {
    auto d = std::make_unique<Dialog>();
    DialogHost& h = host();
    d->handle = h.nextHandle++;
    d->procedure = procedure;
    d->context = context;
    d->owner = owner;
    d->caption = std::string(t.caption);
    // The template gives the client area; the border and title bar are added around it, and the
    // whole window is then centred on the screen.
    const Rect client = headless::dialogUnitsToPixels(t.rect);
    const std::int32_t width = client.width + 2 * headless::DialogBorder;
    const std::int32_t height =
        client.height + 2 * headless::DialogBorder + headless::DialogTitleBarHeight;
    const std::int32_t left = (headless::ScreenWidth - width) / 2;
    const std::int32_t top = (headless::ScreenHeight - height) / 2;
    d->rect = {left, top, width, height};
    for (const platform::ControlTemplate& ct : t.controls) {
        Control c;
        c.handle = h.nextHandle++;
        c.id = ct.id;
        c.kind = ct.kind;
        c.startsGroup = ct.has(platform::ControlStyle::StartsGroup);
        c.text = std::string(ct.text);
        c.visible = !ct.has(platform::ControlStyle::Hidden);
        c.rect = headless::dialogUnitsToPixels(ct.rect);
        // One control is added per template entry, so both lists share their indices; firstTabStop
        // depends on this.
        d->controls.push_back(std::move(c));
    }
    return d;
}

WindowHandle firstTabStop(const Dialog& d, const platform::DialogTemplate& t) {
    for (std::size_t i = 0; i < t.controls.size(); ++i)
        if (t.controls[i].has(platform::ControlStyle::TabStop) && d.controls[i].visible)
            return d.controls[i].handle;
    return 0;
}

// Handles that belong to no running dialog are ignored, so an owner outside this host is neither
// disabled nor enabled.
void setEnabled(WindowHandle window, bool enabled) {
    const Found f = findWindow(window);
    if (f.control != nullptr)
        f.control->enabled = enabled;
    else if (f.dialog != nullptr)
        f.dialog->enabled = enabled;
}

bool isEnabled(WindowHandle window) {
    const Found f = findWindow(window);
    if (f.control != nullptr)
        return f.control->enabled;
    return f.dialog != nullptr && f.dialog->enabled;
}

} // namespace

platform::Rect headless::dialogUnitsToPixels(const platform::DialogUnitRect& r) {
    return software::dialogUnitsToPixels(r, 6, 13);
}

void headless::addDialogResource(const platform::DialogTemplate& dialogTemplate) {
    // Registering the same resource id again replaces the earlier template.
    host().resources[dialogTemplate.resourceId] = dialogTemplate;
}

void headless::setDialogUser(std::int32_t resourceId, DialogUser user) {
    host().users[resourceId] = std::move(user);
}

bool headless::clickDialogButton(WindowHandle dialog, std::int32_t id) {
    Dialog* d = usableDialog(dialog);
    Control* c = d == nullptr ? nullptr : usableControl(*d, id);
    if (c == nullptr || !isButton(c->kind))
        return false;
    // The check state changes before the command is sent, so the procedure already sees the new
    // state when it asks isDlgButtonChecked.
    if (c->kind == ControlKind::AutoCheckBox)
        c->checked = c->checked == 0 ? 1 : 0;
    else if (c->kind == ControlKind::AutoRadioButton)
        selectInGroup(*d, *c);
    notifyCommand(*d, *c, platform::ButtonClicked);
    return true;
}

bool headless::typeDialogText(WindowHandle dialog, std::int32_t id, const std::string& text) {
    Dialog* d = usableDialog(dialog);
    Control* c = d == nullptr ? nullptr : usableControl(*d, id);
    if (c == nullptr || c->kind != ControlKind::Edit)
        return false;
    setControlText(*d, *c, text);
    return true;
}

bool headless::pressDialogCloseBox(WindowHandle dialog) {
    Dialog* d = usableDialog(dialog);
    if (d == nullptr)
        return false;
    // The system turns the close box into the Cancel command, whether or not a Cancel button
    // exists.
    (void)send(*d, DialogMessage::Command, platform::commandParam(2, platform::ButtonClicked),
               static_cast<std::intptr_t>(platform::getDlgItem(dialog, 2)));
    // True means the command was delivered, not that the dialog closed; the procedure decides
    // whether to call endDialog.
    return true;
}

std::optional<headless::DialogWindowState> headless::dialogWindow(WindowHandle window) {
    const Found f = findWindow(window);
    if (f.dialog == nullptr)
        return std::nullopt;
    // For the dialog itself, kind and checked keep their defaults, since they describe controls.
    DialogWindowState s;
    if (f.control == nullptr) {
        s.text = f.dialog->caption;
        s.enabled = f.dialog->enabled;
        s.visible = f.dialog->visible;
    } else {
        s.kind = f.control->kind;
        s.text = f.control->text;
        s.checked = f.control->checked;
        s.enabled = f.control->enabled;
        s.visible = f.control->visible;
    }
    // Reported in screen coordinates for controls as well, unlike the client coordinates stored in
    // Control.
    s.rect = platform::getWindowRect(window);
    return s;
}

std::optional<headless::DialogWindowState> headless::dialogControl(WindowHandle dialog,
                                                                   std::int32_t id) {
    const WindowHandle control = platform::getDlgItem(dialog, id);
    return control == 0 ? std::nullopt : dialogWindow(control);
}

const std::vector<headless::DialogRun>& headless::dialogRuns() {
    return host().runs;
}

void headless::resetDialogs() {
    // Call this between dialogs: while one runs, dialogBoxParam holds a reference to it and an
    // index into runs, and both refer to entries dropped here.
    host() = DialogHost{};
}

std::intptr_t platform::dialogBoxParam(std::int32_t resourceId, WindowHandle owner,
                                       DialogProc procedure, void* context) {
    DialogHost& h = host();
    const auto resource = h.resources.find(resourceId);
    // Nothing has been recorded or disabled at this point, so a failed start leaves no entry in
    // runs.
    if (resource == h.resources.end() || procedure == nullptr)
        return -1;
    // A copy, so the procedure can register another template under this id without changing the
    // one in use.
    const DialogTemplate t = resource->second;
    h.runs.push_back({resourceId, owner, 0, false, 0, -1});
    // Nested dialogs append to runs and may move its elements, so the entry is kept as an index
    // rather than a reference.
    const std::size_t run = h.runs.size() - 1;
    h.running.push_back(buildDialog(t, owner, procedure, context));
    Dialog& d = *h.running.back();
    h.runs[run].dialog = d.handle;

    // Remembered so that an owner that was already disabled is not enabled when the dialog closes.
    const bool ownerWasEnabled = owner != 0 && isEnabled(owner);
    if (ownerWasEnabled)
        setEnabled(owner, false);

    // The procedure gets the handle of the first visible tab stop, or 0 if there is none, and its
    // context once more as the last argument. The dialog is not yet visible, so the click and type
    // functions refuse it during this call.
    const std::intptr_t initResult = send(d, DialogMessage::InitDialog, firstTabStop(d, t),
                                          reinterpret_cast<std::intptr_t>(context));
    h.runs[run].initResult = initResult;
    // A procedure that calls endDialog while handling InitDialog is never shown, and its user does
    // not act; the result it gave is still returned.
    if (!d.ended) {
        d.visible = true;
        h.runs[run].shown = true;
        const auto user = h.users.find(resourceId);
        if (user != h.users.end() && user->second) {
            // A copy: the user may replace the users while acting.
            const headless::DialogUser act = user->second;
            act(d.handle);
        }
        // A user who leaves the dialog open, or the lack of a user, leads to one Cancel command.
        // This has no effect on a dialog that was left hidden or disabled.
        if (!d.ended)
            (void)headless::pressDialogCloseBox(d.handle);
        // A procedure that ignores Cancel would keep the dialog open forever; ending it here with
        // -1 lets the call return.
        if (!d.ended) {
            d.ended = true;
            d.result = -1;
        }
    }

    if (ownerWasEnabled)
        setEnabled(owner, true);
    // Read before the erase below, which destroys the dialog that d refers to.
    const std::intptr_t result = d.result;
    h.runs[run].result = result;
    std::erase_if(h.running, [&](const std::unique_ptr<Dialog>& p) { return p.get() == &d; });
    return result;
}

void platform::endDialog(WindowHandle dialog, std::intptr_t result) {
    Dialog* d = findDialog(dialog);
    // The first call fixes the result; a later one for the same dialog changes nothing.
    if (d == nullptr || d->ended)
        return;
    // This only marks the dialog. Removing it here would destroy it while its own procedure is
    // still on the call stack.
    d->ended = true;
    d->result = result;
    d->visible = false;
}

platform::WindowHandle platform::getDlgItem(WindowHandle dialog, std::int32_t id) {
    const Control* c = findControl(dialog, id);
    return c == nullptr ? 0 : c->handle;
}

void platform::sendDlgItemSetCheck(WindowHandle dialog, std::int32_t id, std::uintptr_t state) {
    Control* c = findControl(dialog, id);
    // Any state other than 0 counts as checked, and controls without a check state are skipped. No
    // command is sent, unlike for a click.
    if (c != nullptr && hasCheckState(c->kind))
        c->checked = state == 0 ? 0 : 1;
}

std::uint32_t platform::isDlgButtonChecked(WindowHandle dialog, std::int32_t id) {
    const Control* c = findControl(dialog, id);
    return c != nullptr && hasCheckState(c->kind) ? c->checked : 0;
}

void platform::checkRadioButton(WindowHandle dialog, std::int32_t first, std::int32_t last,
                                std::int32_t check) {
    // Works by id range, not by group. With first 101, last 103 and check 102, the middle button
    // is set and the others cleared; a check outside the range clears them all.
    for (std::int32_t id = first; id <= last; ++id)
        sendDlgItemSetCheck(dialog, id, id == check ? 1 : 0);
}

void platform::setDlgItemInt(WindowHandle dialog, std::int32_t id, std::uint32_t value,
                             IntDisplay display) {
    Dialog* d = findDialog(dialog);
    Control* c = findControl(dialog, id);
    if (c == nullptr)
        return;
    // The value 0xFFFFFFFF becomes "-1" when signed and "4294967295" otherwise. On an edit field
    // this also sends EditChanged.
    setControlText(*d, *c,
                   display == IntDisplay::Signed ? std::to_string(static_cast<std::int32_t>(value))
                                                 : std::to_string(value));
}

std::string platform::getDlgItemText(WindowHandle dialog, std::int32_t id, std::size_t bufferSize) {
    const Control* c = findControl(dialog, id);
    if (c == nullptr || bufferSize == 0)
        return {};
    // One place is set aside for the terminating zero of a C buffer, so a bufferSize of 4 turns
    // "12345" into "123".
    return c->text.substr(0, bufferSize - 1);
}

void platform::setWindowText(WindowHandle window, std::string_view text) {
    const Found f = findWindow(window);
    // Goes through setControlText so that an edit field notifies its dialog; a new caption
    // notifies nobody.
    if (f.control != nullptr)
        setControlText(*f.dialog, *f.control, std::string(text));
    else if (f.dialog != nullptr)
        f.dialog->caption = std::string(text);
}

void platform::enableWindow(WindowHandle window, Enablement enablement) {
    setEnabled(window, enablement == Enablement::Enabled);
}

void platform::showWindow(WindowHandle window, ShowCommand command) {
    const Found f = findWindow(window);
    // Every command except Hide shows the window; no other difference between commands is kept.
    const bool visible = command != ShowCommand::Hide;
    if (f.control != nullptr)
        f.control->visible = visible;
    else if (f.dialog != nullptr)
        f.dialog->visible = visible;
}

platform::Rect platform::getWindowRect(WindowHandle window) {
    const Found f = findWindow(window);
    if (f.dialog == nullptr)
        return {};
    if (f.control == nullptr)
        return f.dialog->rect;
    // Computed from the dialog's present rectangle, so controls follow when the dialog is moved.
    const platform::Point origin = clientOrigin(*f.dialog);
    const Rect& r = f.control->rect;
    return {origin.x + r.x, origin.y + r.y, r.width, r.height};
}

void platform::moveWindow(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height, Repaint) {
    const Found f = findWindow(window);
    // Taken as client coordinates for a control and screen coordinates for a dialog. A control
    // rectangle from getWindowRect must therefore have the client origin subtracted before it is
    // passed here.
    const Rect moved = {x, y, width, height};
    if (f.control != nullptr)
        f.control->rect = moved;
    else if (f.dialog != nullptr)
        f.dialog->rect = moved;
}

} // namespace showsaver
