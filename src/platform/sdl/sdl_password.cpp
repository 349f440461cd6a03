// The password services of the Linux player. There are none to load: the desktop's locker or the
// XScreenSaver daemon locks the screen, so the system reports itself as one without the Windows 9x
// components, on which the check lets the saver close and a change does nothing.
#include "platform/password.h"

namespace showsaver::platform {

bool isWindowsNt() {
    return false;
}

SystemLibrary loadSystemLibrary(std::string_view) {
    return {};
}

ExportAddress findExport(const SystemLibrary&, std::string_view) {
    return 0;
}

std::int32_t callVerifyScreenSavePwd(ExportAddress, WindowHandle) {
    return 1; // never reached: nothing loads
}

void callPwdChangePassword(ExportAddress, std::string_view, WindowHandle, std::uint32_t,
                           std::uint32_t) {}

void freeLibrary(LibraryHandle) {}

} // namespace showsaver::platform
