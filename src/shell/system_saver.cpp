#include "shell/system_saver.h"

#include "common/byte_order.h"
#include "platform/debug_trace.h"
#include "platform/password.h"
#include "platform/registry.h"

#include <array>

namespace showsaver {
namespace {

// Takes the value when it fills the whole 4-byte field, whatever type it is stored as. A shorter
// value counts as missing: widening a stray one-byte value would give a delay or threshold nobody
// chose.
void readOption(const platform::RegistryKey& key, std::string_view name, std::int32_t& field) {
    std::array<std::uint8_t, 4> bytes{};
    std::uint32_t size = bytes.size();
    platform::RegistryType type = platform::RegistryType::None;
    if (platform::queryValue(key, name, type, bytes, size) != platform::RegistryStatus::Success ||
        size != bytes.size())
        return;
    field = static_cast<std::int32_t>(readLe32(bytes.data()));
}

} // namespace

void readSystemSaverOptions(SaverSession& session) {
    session.passwordDelay = 15;
    session.mouseThreshold = 50;
    session.inPasswordDialog = false;
    platform::RegistryKey key;
    if (platform::openUserKey(SaverOptionsKeyPath, key) != platform::RegistryStatus::Success)
        return;
    readOption(key, "Password Delay", session.passwordDelay);
    readOption(key, "Mouse Threshold", session.mouseThreshold);
}

bool checkSaverPassword(platform::WindowHandle window) {
    if (platform::isWindowsNt())
        return true;
    // Loaded anew for every check: the component is only needed at the moment of closing.
    platform::SystemLibrary library = platform::loadSystemLibrary("PASSWORD.CPL");
    if (!library.isLoaded()) {
        platform::debugTrace("Unable to load PASSWORD.CPL. Aborting");
        return true;
    }
    const platform::ExportAddress verify = platform::findExport(library, "VerifyScreenSavePwd");
    if (verify == 0) {
        platform::debugTrace("Unable to get VerifyPwProc address. Aborting");
        return true;
    }
    platform::debugTrace("About to call VerifyPwProc");
    const std::int32_t allowed = platform::callVerifyScreenSavePwd(verify, window);
    library.unload();
    return allowed != 0;
}

void changeSaverPassword(platform::WindowHandle window) {
    platform::SystemLibrary library = platform::loadSystemLibrary("MPR.DLL");
    if (!library.isLoaded()) {
        platform::debugTrace("MPR.DLL not found: cannot change password.");
        return;
    }
    const platform::ExportAddress change = platform::findExport(library, "PwdChangePasswordA");
    if (change == 0) {
        platform::debugTrace("PwdChangeProc not found: cannot change password");
        return;
    }
    platform::callPwdChangePassword(change, "SCRSAVE", window, 0, 0);
}

} // namespace showsaver
