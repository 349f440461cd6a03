// The system's screen-saver password services.
//
// Windows 9x leaves the saver password to two components that the saver loads at the moment of
// use: "PASSWORD.CPL" (VerifyScreenSavePwd) checks it, "MPR.DLL" (PwdChangePasswordA) changes it.
// Windows NT checks the password itself. Each operation below is one system call; the order of
// the calls lives in the shell. A system without these components (any backend but Windows)
// reports a 9x-style system on which neither library loads, so the check lets the saver close and
// the change does nothing.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string_view>

namespace showsaver::platform {

// GetVersionExA: true when dwPlatformId is VER_PLATFORM_WIN32_NT.
[[nodiscard]] bool isWindowsNt();

using LibraryHandle = std::uintptr_t; // opaque; 0 is no library
using ExportAddress = std::uintptr_t; // opaque; 0 is no export

// A loaded library. Move-only; unloading (FreeLibrary) happens in the destructor or in unload().
class SystemLibrary {
  public:
    SystemLibrary() = default;
    explicit SystemLibrary(LibraryHandle handle) : handle_(handle) {}
    ~SystemLibrary() { unload(); }
    SystemLibrary(SystemLibrary&& other) noexcept : handle_(other.release()) {}
    SystemLibrary& operator=(SystemLibrary&& other) noexcept {
        if (this != &other) {
            unload();
            handle_ = other.release();
        }
        return *this;
    }
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    bool isLoaded() const { return handle_ != 0; }
    LibraryHandle handle() const { return handle_; }
    void unload();

  private:
    LibraryHandle release() {
        const LibraryHandle h = handle_;
        handle_ = 0;
        return h;
    }
    LibraryHandle handle_ = 0;
};

// LoadLibraryA on the file of that name in the system folder, by its full path, so that a file of
// the same name beside the saver or in the current folder is never loaded in its place. An empty
// SystemLibrary when it does not load.
[[nodiscard]] SystemLibrary loadSystemLibrary(std::string_view fileName);

// GetProcAddress; 0 when the library has no such export.
[[nodiscard]] ExportAddress findExport(const SystemLibrary& library, std::string_view name);

// Calls an export found as "VerifyScreenSavePwd": BOOL VerifyScreenSavePwd(HWND). The component
// shows its own dialog. Nonzero: the password was given, or none is set.
[[nodiscard]] std::int32_t callVerifyScreenSavePwd(ExportAddress entry, WindowHandle window);

// Calls an export found as "PwdChangePasswordA": DWORD PwdChangePasswordA(LPCSTR provider, HWND,
// DWORD, DWORD). The component shows its own dialog; its result means nothing to the saver.
void callPwdChangePassword(ExportAddress entry, std::string_view provider, WindowHandle window,
                           std::uint32_t reserved1, std::uint32_t reserved2);

// FreeLibrary. Called by SystemLibrary; a library is unloaded once.
void freeLibrary(LibraryHandle handle);

inline void SystemLibrary::unload() {
    if (handle_ != 0)
        freeLibrary(release());
}

} // namespace showsaver::platform
