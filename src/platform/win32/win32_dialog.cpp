// The dialog seam over user32: each operation is the one call it names. Link with user32.
//
// The program's dialog procedures are plain functions of the core, so every dialog runs through
// one system dialog procedure here that forwards to the procedure given to dialogBoxParam. The
// procedure and its context travel with WM_INITDIALOG in a binding that lives as long as the modal
// run, and the dialog's DWLP_USER slot keeps the binding for the later messages; messages that
// arrive before WM_INITDIALOG (WM_SETFONT) go to the system's handling.
#include "platform/dialog.h"

#include <windows.h>

#include <string>

namespace showsaver::platform {
namespace {

HWND hwnd(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

struct ProcedureBinding {
    DialogProc procedure;
    void* context;
};

INT_PTR CALLBACK forwardingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* binding = reinterpret_cast<const ProcedureBinding*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (message == WM_INITDIALOG) {
        binding = reinterpret_cast<const ProcedureBinding*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(binding));
        lParam = reinterpret_cast<LPARAM>(binding->context);
    }
    if (binding == nullptr)
        return FALSE;
    return binding->procedure(binding->context, reinterpret_cast<WindowHandle>(dialog),
                              static_cast<DialogMessage>(message), wParam, lParam);
}

} // namespace

std::intptr_t dialogBoxParam(std::int32_t resourceId, WindowHandle owner, DialogProc procedure,
                             void* context) {
    const ProcedureBinding binding{procedure, context};
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resourceId), hwnd(owner),
                           forwardingDialogProc, reinterpret_cast<LPARAM>(&binding));
}

void endDialog(WindowHandle dialog, std::intptr_t result) {
    EndDialog(hwnd(dialog), result);
}

WindowHandle getDlgItem(WindowHandle dialog, std::int32_t id) {
    return reinterpret_cast<WindowHandle>(GetDlgItem(hwnd(dialog), id));
}

void sendDlgItemSetCheck(WindowHandle dialog, std::int32_t id, std::uintptr_t state) {
    SendDlgItemMessageA(hwnd(dialog), id, BM_SETCHECK, static_cast<WPARAM>(state), 0);
}

std::uint32_t isDlgButtonChecked(WindowHandle dialog, std::int32_t id) {
    return IsDlgButtonChecked(hwnd(dialog), id);
}

void checkRadioButton(WindowHandle dialog, std::int32_t first, std::int32_t last,
                      std::int32_t check) {
    CheckRadioButton(hwnd(dialog), first, last, check);
}

void setDlgItemInt(WindowHandle dialog, std::int32_t id, std::uint32_t value, IntDisplay display) {
    SetDlgItemInt(hwnd(dialog), id, value, display == IntDisplay::Signed ? TRUE : FALSE);
}

std::string getDlgItemText(WindowHandle dialog, std::int32_t id, std::size_t bufferSize) {
    if (bufferSize == 0)
        return {};
    std::string text(bufferSize, '\0');
    const UINT length =
        GetDlgItemTextA(hwnd(dialog), id, text.data(), static_cast<int>(bufferSize));
    text.resize(length < bufferSize ? length : bufferSize - 1);
    return text;
}

void setWindowText(WindowHandle window, std::string_view text) {
    const std::string value(text);
    SetWindowTextA(hwnd(window), value.c_str());
}

void enableWindow(WindowHandle window, Enablement enablement) {
    EnableWindow(hwnd(window), enablement == Enablement::Enabled ? TRUE : FALSE);
}

void showWindow(WindowHandle window, ShowCommand command) {
    ShowWindow(hwnd(window), static_cast<int>(command));
}

Rect getWindowRect(WindowHandle window) {
    RECT r{};
    GetWindowRect(hwnd(window), &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void moveWindow(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, Repaint repaint) {
    MoveWindow(hwnd(window), x, y, width, height, repaint == Repaint::Yes ? TRUE : FALSE);
}

} // namespace showsaver::platform
