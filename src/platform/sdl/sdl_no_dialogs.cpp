// The Linux player's program without dialogs: GTK, which the dialogs need, loads some sixty
// libraries, which a run that only shows pictures has no use for. That program hands the setup
// dialog and the about box to the one built with the dialog host (tools/showsaver), so here every
// dialog fails to open, as a system without the dialog's resource would have it.
#include "platform/dialog.h"
#include "platform/sdl/gtk_dialog.h"

#include <cstdio>

namespace showsaver {

void sdl::addDialogResource(const platform::DialogTemplate&) {
}

void sdl::setDialogFallbackTitle(std::string_view) {
}

void sdl::setDialogEndNote(DialogEndNote) {
}

bool sdl::startDialogs() {
    std::fputs("showsaver: this program has no dialogs\n", stderr);
    return false;
}

std::intptr_t platform::dialogBoxParam(std::int32_t, WindowHandle, DialogProc, void*) {
    return -1;
}

void platform::endDialog(WindowHandle, std::intptr_t) {
}

platform::WindowHandle platform::getDlgItem(WindowHandle, std::int32_t) {
    return 0;
}

void platform::sendDlgItemSetCheck(WindowHandle, std::int32_t, std::uintptr_t) {
}

std::uint32_t platform::isDlgButtonChecked(WindowHandle, std::int32_t) {
    return 0;
}

void platform::checkRadioButton(WindowHandle, std::int32_t, std::int32_t, std::int32_t) {
}

void platform::setDlgItemInt(WindowHandle, std::int32_t, std::uint32_t, IntDisplay) {
}

std::string platform::getDlgItemText(WindowHandle, std::int32_t, std::size_t) {
    return {};
}

void platform::setWindowText(WindowHandle, std::string_view) {
}

void platform::enableWindow(WindowHandle, Enablement) {
}

void platform::showWindow(WindowHandle, ShowCommand) {
}

platform::Rect platform::getWindowRect(WindowHandle) {
    return {};
}

void platform::moveWindow(WindowHandle, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          Repaint) {
}

} // namespace showsaver
