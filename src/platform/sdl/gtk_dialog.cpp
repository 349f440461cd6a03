/*
 * Runs dialog templates as GTK windows behind a Windows-style dialog interface. dialogBoxParam
 * builds one widget per template control, sends InitDialog and turns the GTK loop until endDialog
 * has set the dialog's flag; meanwhile widget signals go back to the dialog procedure as Command
 * messages. The other calls name windows by handle, and handles are looked up only among the
 * running dialogs, so a handle finds nothing once its dialog has returned. Everything shares one
 * DialogHost without a lock, so it belongs to the thread that runs GTK.
 */
#include "platform/sdl/gtk_dialog.h"

#include "platform/software/dialog_units.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace showsaver {
namespace {

using platform::ControlKind;
using platform::ControlStyle;
using platform::DialogMessage;
using platform::Rect;
using platform::WindowHandle;

// Each control is allocated on its own because its address is given to GTK as signal data: it must
// not move when the dialog's list grows.
struct Control {
    WindowHandle handle = 0;
    std::int32_t id = platform::NoControlId;
    ControlKind kind = ControlKind::StaticText;
    GtkWidget* widget = nullptr;
    GtkWidget* label = nullptr;     // a group box's or a button's text, where it differs
    GtkWidget* noneRadio = nullptr; // a radio group's hidden member: selected when none is
    Rect rect;                      // in the dialog's client area
};

struct Dialog {
    WindowHandle handle = 0;
    platform::DialogProc procedure = nullptr;
    void* context = nullptr;
    WindowHandle owner = 0;
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;
    Rect client; // on the screen
    std::vector<std::unique_ptr<Control>> controls;
    // Set by endDialog and read by the loop in dialogBoxParam; it may already be set when
    // InitDialog returns.
    bool ended = false;
    std::intptr_t result = 0;
    std::int32_t resourceId = 0;
};

struct DialogHost {
    bool started = false;
    // These two stand until startDialogs has measured the font, and stay if the measurement comes
    // out empty.
    std::int32_t unitWidth = 6; // pixels per 4 horizontal dialog units
    std::int32_t unitHeight = 13;
    std::map<std::int32_t, const platform::DialogTemplate*> resources;
    std::map<std::int32_t, sdl::DialogUser> users;
    sdl::DialogEndNote endNote;
    std::string fallbackTitle;
    std::vector<Dialog*> running; // innermost last
    // Dialogs and controls draw from the same counter and numbers are not given back, so a handle
    // kept too long finds nothing instead of some newer window.
    WindowHandle nextHandle = 0x20000;
    // A count and not a flag, so that a silent change made inside another does not end the silence
    // early.
    int quiet = 0; // programmatic changes send no BN_CLICKED
};

DialogHost& host() {
    static DialogHost instance;
    return instance;
}

struct Found {
    Dialog* dialog = nullptr;
    Control* control = nullptr; // null: the dialog itself
};

// Both members are null when nothing matches. A control's handle gives its dialog as well, which
// callers need to place it or to send its messages.
Found findWindow(WindowHandle handle) {
    if (handle == 0)
        return {};
    for (Dialog* d : host().running) {
        if (d->handle == handle)
            return {d, nullptr};
        for (const auto& c : d->controls)
            if (c->handle == handle)
                return {d, c.get()};
    }
    return {};
}

// A control's handle gives null here, so that calls meant for a dialog do not act on the dialog
// around a control.
Dialog* findDialog(WindowHandle handle) {
    const Found f = findWindow(handle);
    return f.control == nullptr ? f.dialog : nullptr;
}

// Where several controls share an id, the first in template order answers.
Control* findControl(WindowHandle dialog, std::int32_t id) {
    Dialog* d = findDialog(dialog);
    if (d == nullptr)
        return nullptr;
    for (const auto& c : d->controls)
        if (c->id == id)
            return c.get();
    return nullptr;
}

// Text that is valid UTF-8, plain ASCII included, passes unchanged; anything else is read as
// Windows-1252. A lone byte E9, for example, is not valid UTF-8 and becomes the two bytes C3 A9.
std::string utf8(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::string(text);
    gsize written = 0;
    gchar* converted =
        g_convert_with_fallback(text.data(), static_cast<gssize>(text.size()), "UTF-8",
                                "WINDOWS-1252", "?", nullptr, &written, nullptr);
    if (converted == nullptr)
        return {};
    std::string out(converted, written);
    g_free(converted);
    return out;
}

// The procedure runs to its end before this returns, and may end the dialog or open another one
// inside the call. dialogBoxParam has refused a null procedure beforehand.
void send(Dialog& d, DialogMessage message, std::uintptr_t wParam, std::intptr_t lParam) {
    (void)d.procedure(d.context, d.handle, message, wParam, lParam);
}

// The id is cut to 16 bits on its way into the message, so an id of -1 would arrive as 65535. The
// control's handle travels in lParam; commandId sends 0 there, as no control stands behind its
// message.
void command(Dialog& d, const Control& c, std::uint16_t code) {
    send(d, DialogMessage::Command, platform::commandParam(static_cast<std::uint16_t>(c.id), code),
         static_cast<std::intptr_t>(c.handle));
}

void commandId(Dialog& d, std::int32_t id) {
    send(d, DialogMessage::Command, platform::commandParam(static_cast<std::uint16_t>(id), 0), 0);
}

// GTK emits "clicked" for a toggle the program changes as well as for one the user clicks; the
// quiet count is what tells them apart.
void onClicked(GtkButton* button, gpointer data) {
    auto* c = static_cast<Control*>(data);
    if (host().quiet > 0)
        return;
    // A radio button that a click elsewhere in its group cleared is told too; the system tells
    // only the one clicked.
    if (c->kind == ControlKind::AutoRadioButton &&
        !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)))
        return;
    // The dialog is looked up by handle each time, so a signal raised while the controls are being
    // built, or after the dialog has left the running list, sends nothing.
    const Found f = findWindow(c->handle);
    if (f.dialog != nullptr)
        command(*f.dialog, *c, platform::ButtonClicked);
}

// The quiet count is not asked here: text set by the program is reported like typed text. A
// procedure that puts a different text into the edit in answer to EditChanged is therefore called
// again from within its own call.
void onEditChanged(GtkEditable*, gpointer data) {
    auto* c = static_cast<Control*>(data);
    const Found f = findWindow(c->handle);
    if (f.dialog != nullptr)
        command(*f.dialog, *c, platform::EditChanged);
}

// Returning TRUE keeps GTK from destroying the window, which dialogBoxParam goes on using until it
// destroys it itself.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* d = static_cast<Dialog*>(data);
    commandId(*d, 2); // IDCANCEL
    return TRUE;      // the dialog ends only through endDialog
}

// FALSE passes the other keys on to the focused control; Escape stops here and becomes the same
// cancel command as the close box.
gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    if (event->keyval != GDK_KEY_Escape)
        return FALSE;
    commandId(*static_cast<Dialog*>(data), 2);
    return TRUE;
}

// Queued once the dialog is shown, so the user acts from inside the dialog's own loop with the
// controls in place. It runs once, and not at all if the dialog has ended first.
gboolean runUser(gpointer data) {
    auto* d = static_cast<Dialog*>(data);
    const auto user = host().users.find(d->resourceId);
    if (user != host().users.end() && !d->ended)
        user->second(d->handle);
    return G_SOURCE_REMOVE;
}

// GTK's themes give buttons, entries and toggles paddings and minimum heights meant for layouts
// that grow to fit them; a template's controls have fixed places, and a small button ("Longer",
// 11 units high) would grow over its neighbour and out of its frame. Without them the controls
// fit the places they are given.
GtkStyleProvider* fittingStyle() {
    // Parsed at the first use and then shared by all the widgets it is added to.
    static GtkCssProvider* provider = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css,
                                        "button, entry { padding: 0 2px; min-height: 0; "
                                        "min-width: 0; }\n"
                                        "radiobutton, checkbutton { padding: 0; min-height: 0; }\n"
                                        "radio, check { min-height: 12px; min-width: 12px; "
                                        "margin: 0 2px 0 0; }\n",
                                        -1, nullptr);
        return css;
    }();
    return GTK_STYLE_PROVIDER(provider);
}

// The style reaches the control and what it is made of (a toggle's indicator, a button's label).
void fitStyle(GtkWidget* widget) {
    // A provider added to a style context counts for that widget alone and is not inherited, hence
    // the walk through the children.
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), fittingStyle(),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // gtk_container_forall also visits the internal children a widget made for itself, which
    // gtk_container_foreach would pass over.
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { fitStyle(child); }, nullptr);
}

// The widget must already be in the fixed container, or there is nothing to move. The size is kept
// at 1 or more because GTK reads -1 as "no request" and would use the widget's natural size. A
// request is only a minimum: a widget that needs more room still takes it.
void place(Dialog& d, Control& c) {
    gtk_widget_set_size_request(c.widget, std::max(1, c.rect.width), std::max(1, c.rect.height));
    gtk_fixed_move(GTK_FIXED(d.fixed), c.widget, c.rect.x, c.rect.y);
}

// The last three parameters carry state from one control to the next, so the controls must be made
// in template order.
void makeControl(Dialog& d, const platform::ControlTemplate& t, GSList*& radioGroup,
                 GtkWidget*& noneRadio, GtkWidget*& defaultButton) {
    auto c = std::make_unique<Control>();
    c->handle = host().nextHandle++;
    c->id = t.id;
    c->kind = t.kind;
    c->rect = sdl::dialogUnitsToPixels(t.rect);
    const std::string text = utf8(t.text);
    // Any control but a radio button ends the current group, and so does a radio button that
    // starts one. In the order radio, radio, text, radio, the first two exclude each other and the
    // last stands in a group of its own.
    if (t.kind != ControlKind::AutoRadioButton || t.has(ControlStyle::StartsGroup)) {
        radioGroup = nullptr;
        noneRadio = nullptr;
    }
    switch (t.kind) {
    case ControlKind::GroupBox:
    case ControlKind::BlackFrame:
        // The frame stays empty: the controls seen inside it are its siblings, since places are
        // given relative to the dialog. Hiding or disabling a group box therefore leaves those
        // controls as they are.
        c->widget = gtk_frame_new(t.kind == ControlKind::GroupBox ? text.c_str() : nullptr);
        if (t.has(ControlStyle::Centered))
            gtk_frame_set_label_align(GTK_FRAME(c->widget), 0.5f, 0.5f);
        break;
    case ControlKind::Edit:
        c->widget = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(c->widget), text.c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(c->widget), TRUE);
        // An entry otherwise asks for the width of many characters and would outgrow a narrow
        // place in the template.
        gtk_entry_set_width_chars(GTK_ENTRY(c->widget), 1);
        g_signal_connect(c->widget, "changed", G_CALLBACK(onEditChanged), c.get());
        break;
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
        c->widget = gtk_button_new_with_label(text.c_str());
        if (t.kind == ControlKind::DefaultPushButton) {
            // Without this flag the window would not accept the button as its default, and Enter
            // in an edit would have nothing to activate.
            gtk_widget_set_can_default(c->widget, TRUE);
            defaultButton = c->widget;
        }
        g_signal_connect(c->widget, "clicked", G_CALLBACK(onClicked), c.get());
        break;
    case ControlKind::AutoCheckBox:
        c->widget = gtk_check_button_new_with_label(text.c_str());
        g_signal_connect(c->widget, "clicked", G_CALLBACK(onClicked), c.get());
        break;
    case ControlKind::AutoRadioButton:
        if (noneRadio == nullptr) {
            // A GTK radio group always has a member selected; this one, never shown, stands for
            // "none", as a fresh radio group starts on Windows.
            noneRadio = gtk_radio_button_new(nullptr);
            radioGroup = gtk_radio_button_get_group(GTK_RADIO_BUTTON(noneRadio));
            // Keeps gtk_widget_show_all from bringing this member into view with the rest.
            gtk_widget_set_no_show_all(noneRadio, TRUE);
            gtk_fixed_put(GTK_FIXED(d.fixed), noneRadio, 0, 0);
        }
        c->widget = gtk_radio_button_new_with_label(radioGroup, text.c_str());
        // Joining puts the new button at the head of GTK's list, so the group is read again for
        // the next member.
        radioGroup = gtk_radio_button_get_group(GTK_RADIO_BUTTON(c->widget));
        c->noneRadio = noneRadio;
        g_signal_connect(c->widget, "clicked", G_CALLBACK(onClicked), c.get());
        break;
    case ControlKind::StaticText:
        c->widget = gtk_label_new(text.c_str());
        gtk_label_set_line_wrap(GTK_LABEL(c->widget), TRUE);
        gtk_label_set_xalign(GTK_LABEL(c->widget), t.has(ControlStyle::Centered) ? 0.5f : 0.0f);
        gtk_label_set_yalign(GTK_LABEL(c->widget), 0.0f);
        break;
    }
    // gtk_widget_show_all passes this control over, while showWindow can still show it by name.
    if (t.has(ControlStyle::Hidden))
        gtk_widget_set_no_show_all(c->widget, TRUE);
    if (t.kind != ControlKind::GroupBox && t.kind != ControlKind::BlackFrame)
        fitStyle(c->widget);
    gtk_fixed_put(GTK_FIXED(d.fixed), c->widget, c->rect.x, c->rect.y);
    place(d, *c);
    d.controls.push_back(std::move(c));
}

// The window is not resizable by the user, so GTK sizes it by what its content asks for; that is
// why the fixed container gets the size too.
void resizeClient(Dialog& d) {
    gtk_widget_set_size_request(d.fixed, std::max(1, d.client.width), std::max(1, d.client.height));
    gtk_window_resize(GTK_WINDOW(d.window), std::max(1, d.client.width),
                      std::max(1, d.client.height));
    gtk_window_move(GTK_WINDOW(d.window), d.client.x, d.client.y);
}

// The dialog's client area centred on the screen.
Rect centredClient(std::int32_t width, std::int32_t height) {
    // Used as it stands when there is no display or monitor to ask.
    GdkRectangle area{0, 0, 1024, 768};
    if (GdkDisplay* display = gdk_display_get_default())
        if (GdkMonitor* monitor = gdk_display_get_primary_monitor(display)
                                      ? gdk_display_get_primary_monitor(display)
                                      : gdk_display_get_monitor(display, 0))
            gdk_monitor_get_geometry(monitor, &area);
    // The monitor's own origin is added, as it need not be 0. A 300 by 200 client on a 1920 by
    // 1080 monitor at 0,0 goes to 810,440; on a like monitor starting at x 1920 it goes to
    // 2730,440.
    const std::int32_t left = area.x + (area.width - width) / 2;
    const std::int32_t top = area.y + (area.height - height) / 2;
    return {left, top, width, height};
}

void setText(Control& c, const std::string& text) {
    switch (c.kind) {
    case ControlKind::Edit:
        gtk_entry_set_text(GTK_ENTRY(c.widget), text.c_str());
        break;
    case ControlKind::StaticText:
        gtk_label_set_text(GTK_LABEL(c.widget), text.c_str());
        break;
    case ControlKind::GroupBox:
        gtk_frame_set_label(GTK_FRAME(c.widget), text.c_str());
        break;
    case ControlKind::BlackFrame:
        break;
    // Push buttons, check boxes and radio buttons are all GtkButtons, so one call serves them.
    default:
        gtk_button_set_label(GTK_BUTTON(c.widget), text.c_str());
        break;
    }
}

std::string textOf(const Control& c) {
    const char* text = nullptr;
    switch (c.kind) {
    case ControlKind::Edit:
        text = gtk_entry_get_text(GTK_ENTRY(c.widget));
        break;
    case ControlKind::StaticText:
        text = gtk_label_get_text(GTK_LABEL(c.widget));
        break;
    case ControlKind::GroupBox:
        text = gtk_frame_get_label(GTK_FRAME(c.widget));
        break;
    case ControlKind::BlackFrame:
        break;
    default:
        text = gtk_button_get_label(GTK_BUTTON(c.widget));
        break;
    }
    // The text belongs to the widget, so a copy is returned; a frame without a label gives null,
    // which becomes the empty string.
    return text != nullptr ? text : "";
}

// Guards the casts to GtkToggleButton, which hold for these two kinds only.
bool hasCheck(const Control& c) {
    return c.kind == ControlKind::AutoCheckBox || c.kind == ControlKind::AutoRadioButton;
}

// GTK clears a radio button only by selecting another, so clearing one selects its group's hidden
// member. That is done only if the button is the selected one; otherwise clearing an unselected
// button would take the selection from its neighbour. The quiet count covers the signals of both
// buttons a change touches.
void setCheck(Control& c, bool checked) {
    ++host().quiet;
    if (c.kind == ControlKind::AutoRadioButton && !checked) {
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c.widget)))
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.noneRadio), TRUE);
    } else {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.widget), checked);
    }
    --host().quiet;
}

} // namespace

// Only the address is kept, so the template must outlive the dialogs opened from it. A second
// template with the same id replaces the first.
void sdl::addDialogResource(const platform::DialogTemplate& dialogTemplate) {
    host().resources[dialogTemplate.resourceId] = &dialogTemplate;
}

// A second call after success does nothing; a failure is not remembered, so the next call tries
// again.
bool sdl::startDialogs() {
    DialogHost& h = host();
    if (h.started)
        return true;
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "showsaver: no display for the dialog\n");
        return false;
    }
    // The dialog font's average letter width and height, measured as the system measures them.
    GtkWidget* probe = gtk_label_new(nullptr);
    PangoLayout* layout = gtk_widget_create_pango_layout(
        probe, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    // A new widget holds only a floating reference; taking it over and dropping it frees the
    // probe, which never had a parent.
    g_object_ref_sink(probe);
    g_object_unref(probe);
    if (width > 0 && height > 0) {
        // The sample has 52 letters, so this is the average width rounded to the nearest pixel:
        // 370 pixels give 370 / 26 = 14, and (14 + 1) / 2 = 7.
        h.unitWidth = (width / 26 + 1) / 2;
        h.unitHeight = height;
    }
    h.started = true;
    return true;
}

Rect sdl::dialogUnitsToPixels(const platform::DialogUnitRect& rect) {
    return software::dialogUnitsToPixels(rect, host().unitWidth, host().unitHeight);
}

// An empty user removes the entry, so runUser never finds an empty function to call.
void sdl::setDialogUser(std::int32_t resourceId, DialogUser user) {
    if (user)
        host().users[resourceId] = std::move(user);
    else
        host().users.erase(resourceId);
}

// Refuses what a user could not click. Sensitivity is asked with the parents counted, so a dialog
// disabled behind a nested one refuses too. The click takes the same way through onClicked as a
// real one, and the procedure has answered it when this returns.
bool sdl::clickDialogControl(WindowHandle dialog, std::int32_t id) {
    Control* c = findControl(dialog, id);
    if (c == nullptr || c->kind == ControlKind::Edit || c->kind == ControlKind::StaticText ||
        c->kind == ControlKind::GroupBox || c->kind == ControlKind::BlackFrame ||
        !gtk_widget_get_visible(c->widget) || !gtk_widget_is_sensitive(c->widget))
        return false;
    gtk_button_clicked(GTK_BUTTON(c->widget));
    return true;
}

bool sdl::typeDialogText(WindowHandle dialog, std::int32_t id, std::string_view text) {
    Control* c = findControl(dialog, id);
    if (c == nullptr || c->kind != ControlKind::Edit || !gtk_widget_is_sensitive(c->widget))
        return false;
    gtk_entry_set_text(GTK_ENTRY(c->widget), std::string(text).c_str());
    return true;
}

void sdl::pressDialogCloseBox(WindowHandle dialog) {
    if (Dialog* d = findDialog(dialog))
        commandId(*d, 2);
}

bool sdl::dialogControlVisible(WindowHandle dialog, std::int32_t id) {
    const Control* c = findControl(dialog, id);
    return c != nullptr && gtk_widget_get_visible(c->widget);
}

// This is the place GTK actually gave the control, which may be larger than the one asked for in
// Control::rect.
Rect sdl::dialogControlDrawnAt(WindowHandle dialog, std::int32_t id) {
    const Control* c = findControl(dialog, id);
    if (c == nullptr || !gtk_widget_get_visible(c->widget))
        return {};
    GtkAllocation a{};
    gtk_widget_get_allocation(c->widget, &a);
    return {a.x, a.y, a.width, a.height};
}

// Asks the control's own flag only, so it stays true while a nested dialog has the whole window
// disabled, when clickDialogControl would refuse.
bool sdl::dialogControlEnabled(WindowHandle dialog, std::int32_t id) {
    const Control* c = findControl(dialog, id);
    return c != nullptr && gtk_widget_get_sensitive(c->widget);
}

std::intptr_t platform::dialogBoxParam(std::int32_t resourceId, WindowHandle owner,
                                       DialogProc procedure, void* context) {
    DialogHost& h = host();
    const auto resource = h.resources.find(resourceId);
    if (resource == h.resources.end() || procedure == nullptr || !sdl::startDialogs())
        return -1;
    const DialogTemplate& t = *resource->second;

    // The dialog lives on this stack frame while its address is held by the running list, the
    // signal handlers and the idle call; each of them must be gone before the function returns.
    Dialog d;
    d.handle = h.nextHandle++;
    d.procedure = procedure;
    d.context = context;
    d.owner = owner;
    d.resourceId = resourceId;
    d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(d.window), utf8(t.caption).c_str());
    gtk_window_set_resizable(GTK_WINDOW(d.window), FALSE);
    gtk_window_set_modal(GTK_WINDOW(d.window), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(d.window), GDK_WINDOW_TYPE_HINT_DIALOG);
    d.fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(d.window), d.fixed);
    const Rect size = sdl::dialogUnitsToPixels(t.rect);
    d.client = centredClient(size.width, size.height);
    GSList* radioGroup = nullptr;
    GtkWidget* noneRadio = nullptr;
    GtkWidget* defaultButton = nullptr;
    for (const ControlTemplate& control : t.controls)
        makeControl(d, control, radioGroup, noneRadio, defaultButton);
    resizeClient(d);
    g_signal_connect(d.window, "delete-event", G_CALLBACK(onDelete), &d);
    g_signal_connect(d.window, "key-press-event", G_CALLBACK(onKey), &d);

    Dialog* ownerDialog = findDialog(owner);
    if (ownerDialog != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(d.window), GTK_WINDOW(ownerDialog->window));
        gtk_widget_set_sensitive(ownerDialog->window, FALSE);
    }
    // Comes before InitDialog because the procedure reaches its controls by handle, and only
    // running dialogs are searched.
    h.running.push_back(&d);
    send(d, DialogMessage::InitDialog, 0, reinterpret_cast<std::intptr_t>(context));
    // A procedure that ends the dialog during InitDialog skips the showing and the loop, but not
    // the note and the cleanup below.
    if (!d.ended) {
        gtk_widget_show_all(d.window);
        if (defaultButton != nullptr)
            gtk_widget_grab_default(defaultButton);
        // The focus starts on the first control that takes it, as the system puts it after
        // WM_INITDIALOG (the edit of the setup dialog, where Enter is the default button's);
        // left to GTK's own choice, Enter did not reach the default button.
        for (const auto& c : d.controls)
            if (gtk_widget_get_visible(c->widget) && gtk_widget_get_can_focus(c->widget) &&
                gtk_widget_get_sensitive(c->widget)) {
                gtk_widget_grab_focus(c->widget);
                break;
            }
        g_idle_add(&runUser, &d);
        // Each step waits for an event if none is there. A nested dialog turns its own loop inside
        // one of these steps, so a dialog ended meanwhile returns only after the nested one has.
        while (!d.ended)
            gtk_main_iteration();
    }
    // What went wrong with what the dialog did is said while it is still there, over it.
    if (const std::string note = h.endNote ? h.endNote(resourceId, d.result) : std::string();
        !note.empty()) {
        std::fprintf(stderr, "showsaver: %s\n", note.c_str());
        // The note is passed as an argument and not as the format, so a percent sign in it is
        // shown as it is.
        GtkWidget* message =
            gtk_message_dialog_new(GTK_WINDOW(d.window), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                   GTK_BUTTONS_OK, "%s", note.c_str());
        gtk_window_set_title(GTK_WINDOW(message), gtk_window_get_title(GTK_WINDOW(d.window)));
        gtk_dialog_run(GTK_DIALOG(message));
        gtk_widget_destroy(message);
    }
    // Leaving the list before the widgets are destroyed means that signals from their destruction
    // reach no procedure.
    h.running.erase(std::find(h.running.begin(), h.running.end(), &d));
    // The idle call is still waiting if the dialog ended before the loop came to it, and would
    // then run with a dialog that no longer exists.
    g_idle_remove_by_data(&d);
    if (ownerDialog != nullptr)
        gtk_widget_set_sensitive(ownerDialog->window, TRUE);
    gtk_widget_destroy(d.window);
    // Lets the window disappear from the screen now, since the caller may not turn a GTK loop
    // again soon.
    while (gtk_events_pending())
        gtk_main_iteration();
    return d.result;
}

void sdl::setDialogFallbackTitle(std::string_view title) {
    host().fallbackTitle = utf8(title);
}

std::string sdl::dialogTitle(WindowHandle dialog) {
    const Dialog* d = findDialog(dialog);
    const char* title = d != nullptr ? gtk_window_get_title(GTK_WINDOW(d->window)) : nullptr;
    return title != nullptr ? title : "";
}

// Asked with the dialog's id and result each time one ends; an empty answer shows nothing.
void sdl::setDialogEndNote(DialogEndNote note) {
    host().endNote = std::move(note);
}

// Only marks the dialog: the controls stay usable until the procedure has returned and the loop
// sees the flag. A further call before then replaces the result.
void platform::endDialog(WindowHandle dialog, std::intptr_t result) {
    if (Dialog* d = findDialog(dialog)) {
        d->ended = true;
        d->result = result;
    }
}

WindowHandle platform::getDlgItem(WindowHandle dialog, std::int32_t id) {
    const Control* c = findControl(dialog, id);
    return c != nullptr ? c->handle : 0;
}

void platform::sendDlgItemSetCheck(WindowHandle dialog, std::int32_t id, std::uintptr_t state) {
    Control* c = findControl(dialog, id);
    if (c != nullptr && hasCheck(*c))
        setCheck(*c, state != 0);
}

std::uint32_t platform::isDlgButtonChecked(WindowHandle dialog, std::int32_t id) {
    const Control* c = findControl(dialog, id);
    if (c == nullptr || !hasCheck(*c))
        return 0;
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->widget)) ? 1 : 0;
}

// Clears first, then sets. With 101 to 103 and 102 to check, 101 and 103 are cleared and 102 is
// set; if no control has the id to check, the range is left with none selected.
void platform::checkRadioButton(WindowHandle dialog, std::int32_t first, std::int32_t last,
                                std::int32_t check) {
    Dialog* d = findDialog(dialog);
    if (d == nullptr)
        return;
    for (const auto& c : d->controls)
        if (c->id >= first && c->id <= last && c->id != check && hasCheck(*c))
            setCheck(*c, false);
    if (Control* c = findControl(dialog, check); c != nullptr && hasCheck(*c))
        setCheck(*c, true);
}

void platform::setDlgItemInt(WindowHandle dialog, std::int32_t id, std::uint32_t value,
                             IntDisplay display) {
    Control* c = findControl(dialog, id);
    if (c == nullptr)
        return;
    // The same 32 bits read two ways: FFFFFFFF shows as -1 when signed and as 4294967295
    // otherwise.
    setText(*c, display == IntDisplay::Signed ? std::to_string(static_cast<std::int32_t>(value))
                                              : std::to_string(value));
}

std::string platform::getDlgItemText(WindowHandle dialog, std::int32_t id, std::size_t bufferSize) {
    const Control* c = findControl(dialog, id);
    if (c == nullptr || bufferSize == 0)
        return {};
    std::string text = textOf(*c);
    // The size counts a closing NUL, as a C buffer would need: with a size of 4, "12345" comes
    // back as "123".
    if (text.size() > bufferSize - 1)
        text.resize(bufferSize - 1);
    return text;
}

void platform::setWindowText(WindowHandle window, std::string_view text) {
    const Found f = findWindow(window);
    if (f.control != nullptr)
        setText(*f.control, utf8(text));
    else if (f.dialog != nullptr)
        // A window without a title is nameless in the task bar and the window list.
        gtk_window_set_title(GTK_WINDOW(f.dialog->window),
                             text.empty() ? host().fallbackTitle.c_str() : utf8(text).c_str());
}

void platform::enableWindow(WindowHandle window, Enablement enablement) {
    const Found f = findWindow(window);
    GtkWidget* widget = f.control != nullptr  ? f.control->widget
                        : f.dialog != nullptr ? f.dialog->window
                                              : nullptr;
    if (widget != nullptr)
        gtk_widget_set_sensitive(widget, enablement == Enablement::Enabled);
}

void platform::showWindow(WindowHandle window, ShowCommand command) {
    const Found f = findWindow(window);
    GtkWidget* widget = f.control != nullptr  ? f.control->widget
                        : f.dialog != nullptr ? f.dialog->window
                                              : nullptr;
    if (widget == nullptr)
        return;
    if (command == ShowCommand::Hide)
        gtk_widget_hide(widget);
    else
        gtk_widget_show(widget);
}

// Answers in screen coordinates from the recorded rectangles without asking GTK, so it agrees with
// moveWindow even where the window manager put the window elsewhere.
Rect platform::getWindowRect(WindowHandle window) {
    const Found f = findWindow(window);
    if (f.dialog == nullptr)
        return {};
    const Rect& client = f.dialog->client;
    if (f.control != nullptr) {
        const Rect& r = f.control->rect;
        return {client.x + r.x, client.y + r.y, r.width, r.height};
    }
    // The outer frame is reckoned from fixed measures. Were the border 4 and the title bar 20, a
    // 200 by 100 client at 100,100 would give 96,76 and 208 by 128.
    return {client.x - sdl::FrameBorder, client.y - sdl::FrameBorder - sdl::TitleBarHeight,
            client.width + 2 * sdl::FrameBorder,
            client.height + 2 * sdl::FrameBorder + sdl::TitleBarHeight};
}

// A control's place is relative to the dialog's client area, while getWindowRect reports it on the
// screen, so a caller must subtract the client's origin in between. A dialog's rectangle is the
// outer one, and the frame is taken off again here.
void platform::moveWindow(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height, Repaint) {
    const Found f = findWindow(window);
    if (f.dialog == nullptr)
        return;
    if (f.control != nullptr) {
        f.control->rect = {x, y, width, height};
        place(*f.dialog, *f.control);
        return;
    }
    const std::int32_t left = x + sdl::FrameBorder;
    const std::int32_t top = y + sdl::FrameBorder + sdl::TitleBarHeight;
    f.dialog->client = {left, top, width - 2 * sdl::FrameBorder,
                        height - 2 * sdl::FrameBorder - sdl::TitleBarHeight};
    resizeClient(*f.dialog);
}

} // namespace showsaver
