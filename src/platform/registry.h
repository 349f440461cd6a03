// The current user's registry: keys under HKEY_CURRENT_USER holding typed values.
//
// Each operation is one registry call, with that call's rules: creating a key creates every
// missing key on its path and opens an existing one; opening fails when the key is missing; a
// query reports the value's type and size and refuses, with MoreData, a value longer than the
// buffer; key paths and value names compare without regard to case. Keys are held by
// RegistryKey, which closes its key exactly once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace showsaver::platform {

// The value types as the registry numbers them; any other number may be met as well.
enum class RegistryType : std::uint32_t {
    None = 0,     // REG_NONE
    Sz = 1,       // REG_SZ: NUL-terminated text
    ExpandSz = 2, // REG_EXPAND_SZ
    Binary = 3,   // REG_BINARY
    Dword = 4,    // REG_DWORD: 4 bytes, little-endian
    MultiSz = 7,  // REG_MULTI_SZ
};

enum class RegistryStatus {
    Success,      // ERROR_SUCCESS
    NotFound,     // ERROR_FILE_NOT_FOUND: no such key or value
    AccessDenied, // ERROR_ACCESS_DENIED
    MoreData,     // ERROR_MORE_DATA: the value is longer than the buffer
    Failed,       // any other error
};

using RegistryHandle = std::uintptr_t; // opaque; 0 is no key

// An open key. Move-only; closing (RegCloseKey) happens in the destructor or in close().
class RegistryKey {
  public:
    RegistryKey() = default;
    explicit RegistryKey(RegistryHandle handle) : handle_(handle) {}
    ~RegistryKey() { close(); }
    RegistryKey(RegistryKey&& other) noexcept : handle_(other.release()) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.release();
        }
        return *this;
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool isOpen() const { return handle_ != 0; }
    RegistryHandle handle() const { return handle_; }
    void close();

  private:
    RegistryHandle release() {
        const RegistryHandle h = handle_;
        handle_ = 0;
        return h;
    }
    RegistryHandle handle_ = 0;
};

// RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, "binary", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
// no security attributes, &key, &disposition): opens the key, creating it (and the keys above
// it) when missing. The disposition is not reported.
[[nodiscard]] RegistryStatus createUserKey(std::string_view path, RegistryKey& key);

// RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key): opens an existing key only.
[[nodiscard]] RegistryStatus openUserKey(std::string_view path, RegistryKey& key);

// RegQueryValueExA(key, name, 0, &type, data, &size). On entry `size` is the buffer's length in
// bytes (at most data.size()); on return it is the value's length, also with MoreData, when the
// data is left undefined. `type` is set on Success and MoreData.
[[nodiscard]] RegistryStatus queryValue(const RegistryKey& key, std::string_view name,
                                        RegistryType& type, std::span<std::uint8_t> data,
                                        std::uint32_t& size);

// RegSetValueExA(key, name, 0, type, data, data.size()): stores the bytes as they are.
RegistryStatus setValue(const RegistryKey& key, std::string_view name, RegistryType type,
                        std::span<const std::uint8_t> data);

// RegCloseKey. Called by RegistryKey; a handle is closed once.
void closeKey(RegistryHandle handle);

inline void RegistryKey::close() {
    if (handle_ != 0)
        closeKey(release());
}

} // namespace showsaver::platform
