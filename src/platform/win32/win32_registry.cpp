// The registry seam over advapi32: each operation is the one call it names. Link with advapi32.
#include "platform/registry.h"

#include <windows.h>

#include <string>

namespace showsaver::platform {
namespace {

HKEY hkey(RegistryHandle handle) {
    return reinterpret_cast<HKEY>(handle);
}

// Codes without a case of their own become Failed, so a caller that must tell another error apart
// needs a new case here.
RegistryStatus statusOf(LONG result) {
    switch (result) {
    case ERROR_SUCCESS:
        return RegistryStatus::Success;
    case ERROR_FILE_NOT_FOUND:
        return RegistryStatus::NotFound;
    case ERROR_ACCESS_DENIED:
        return RegistryStatus::AccessDenied;
    case ERROR_MORE_DATA:
        return RegistryStatus::MoreData;
    default:
        return RegistryStatus::Failed;
    }
}

} // namespace

// Opens the key if it exists already and creates it otherwise; the disposition that tells which is
// not passed on. The class name counts only for a new key.
RegistryStatus createUserKey(std::string_view path, RegistryKey& key) {
    key.close();
    // A string_view need not end in a zero, which the system call requires, hence the copy.
    const std::string subKey(path);
    char keyClass[] = "binary";
    HKEY opened = nullptr;
    DWORD disposition = 0;
    const LONG result =
        RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, keyClass, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &opened, &disposition);
    if (result == ERROR_SUCCESS)
        key = RegistryKey(reinterpret_cast<RegistryHandle>(opened));
    return statusOf(result);
}

// Never creates the key: a missing path answers NotFound. Full access is asked for even when the
// caller only reads, so a key the user may not write answers AccessDenied.
RegistryStatus openUserKey(std::string_view path, RegistryKey& key) {
    key.close();
    const std::string subKey(path);
    HKEY opened = nullptr;
    const LONG result =
        RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_ALL_ACCESS, &opened);
    if (result == ERROR_SUCCESS)
        key = RegistryKey(reinterpret_cast<RegistryHandle>(opened));
    return statusOf(result);
}

RegistryStatus queryValue(const RegistryKey& key, std::string_view name, RegistryType& type,
                          std::span<std::uint8_t> data, std::uint32_t& size) {
    const std::string valueName(name);
    DWORD valueType = 0;
    // The room offered is the smaller of size and the span, so a size of 300 with a span of 256
    // bytes cannot let the system write past the span.
    DWORD length = size < data.size() ? size : static_cast<DWORD>(data.size());
    const LONG result = RegQueryValueExA(hkey(key.handle()), valueName.c_str(), nullptr, &valueType,
                                         data.data(), &length);
    if (result == ERROR_SUCCESS || result == ERROR_MORE_DATA)
        type = static_cast<RegistryType>(valueType);
    // On MoreData this is the size the value needs, not the bytes delivered: a value of 400 bytes
    // read into 256 answers 400, with which the caller can try again.
    size = length;
    return statusOf(result);
}

// For string types the data must include the terminating zero, as the system stores the bytes as
// given.
RegistryStatus setValue(const RegistryKey& key, std::string_view name, RegistryType type,
                        std::span<const std::uint8_t> data) {
    const std::string valueName(name);
    return statusOf(RegSetValueExA(hkey(key.handle()), valueName.c_str(), 0,
                                   static_cast<DWORD>(type), data.data(),
                                   static_cast<DWORD>(data.size())));
}

void closeKey(RegistryHandle handle) {
    RegCloseKey(hkey(handle));
}

} // namespace showsaver::platform
