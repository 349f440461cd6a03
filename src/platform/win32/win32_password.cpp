// The password seam over kernel32: each operation is the one call it names. The password
// components are loaded from the system folder by their full path, never through the default
// search order, which would look beside the saver (and, on old systems, in the current folder)
// first and so run any file of the same name placed there.
#include "platform/password.h"

#include <windows.h>

#include <string>

namespace showsaver::platform {
namespace {

using VerifyScreenSavePwdProc = BOOL(WINAPI*)(HWND);
using PwdChangePasswordProc = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, DWORD);

HWND hwnd(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

} // namespace

bool isWindowsNt() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info))
        return false;
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

SystemLibrary loadSystemLibrary(std::string_view fileName) {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return SystemLibrary{};
    std::string path(folder, length);
    path += '\\';
    path += fileName;
    HMODULE module = LoadLibraryA(path.c_str());
    return SystemLibrary(reinterpret_cast<LibraryHandle>(module));
}

ExportAddress findExport(const SystemLibrary& library, std::string_view name) {
    const std::string exportName(name);
    return reinterpret_cast<ExportAddress>(
        GetProcAddress(reinterpret_cast<HMODULE>(library.handle()), exportName.c_str()));
}

std::int32_t callVerifyScreenSavePwd(ExportAddress entry, WindowHandle window) {
    const auto verify = reinterpret_cast<VerifyScreenSavePwdProc>(entry);
    return verify(hwnd(window));
}

void callPwdChangePassword(ExportAddress entry, std::string_view provider, WindowHandle window,
                           std::uint32_t reserved1, std::uint32_t reserved2) {
    const auto change = reinterpret_cast<PwdChangePasswordProc>(entry);
    const std::string providerName(provider);
    (void)change(providerName.c_str(), hwnd(window), reserved1, reserved2);
}

void freeLibrary(LibraryHandle handle) {
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
}

} // namespace showsaver::platform
