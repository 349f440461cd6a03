/*
 * Plays the part of the system behind the password check and password change. A test first chooses
 * the Windows family and fills the system folder; the platform functions then load a library from
 * it, look up an export, call it and free the library. One PasswordSystem carries the handles from
 * step to step, and each platform call leaves a line in its call list, including calls that fail.
 */
#include "platform/headless/headless_password.h"
#include "platform/password.h"

#include <algorithm>
#include <map>
#include <utility>

namespace showsaver {
namespace {

// Folds only A to Z, whatever the locale. The sizes are compared first because std::equal is given
// no end for b and would read past a shorter one.
bool sameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

struct InstalledLibrary {
    std::string fileName;
    std::vector<std::string> exports;
};

struct FoundExport {
    std::string library;
    std::string name;
};

struct PasswordSystem {
    headless::WindowsFamily family = headless::WindowsFamily::Windows9x;
    std::vector<InstalledLibrary> systemFolder;
    std::int32_t verifyResult = 1;
    std::vector<std::string> calls;
    // Handles of loaded libraries and addresses of found exports, both counted from 1 up.
    std::map<platform::LibraryHandle, std::string> loaded;
    std::map<platform::ExportAddress, FoundExport> exports;
    // One counter serves library handles and export addresses, so the two never coincide within a
    // run between resets. It starts at 1 because 0 is findExport's answer for nothing found.
    std::uintptr_t nextHandle = 1;
};

PasswordSystem& state() {
    static PasswordSystem system;
    return system;
}

std::string windowText(platform::WindowHandle window) {
    return std::to_string(window);
}

} // namespace

void headless::setWindowsFamily(WindowsFamily family) {
    state().family = family;
}

void headless::installSystemLibrary(std::string fileName, std::vector<std::string> exports) {
    auto& folder = state().systemFolder;
    // The old entry must go before the push_back below, which moves fileName away while this
    // comparison still needs it.
    std::erase_if(folder,
                  [&](const InstalledLibrary& l) { return sameName(l.fileName, fileName); });
    folder.push_back({std::move(fileName), std::move(exports)});
}

void headless::setVerifyScreenSavePwdResult(std::int32_t result) {
    state().verifyResult = result;
}

const std::vector<std::string>& headless::passwordServiceCalls() {
    return state().calls;
}

std::size_t headless::loadedSystemLibraryCount() {
    return state().loaded.size();
}

void headless::resetPasswordServices() {
    state() = PasswordSystem{};
}

bool platform::isWindowsNt() {
    state().calls.emplace_back("GetVersionExA");
    return state().family == headless::WindowsFamily::WindowsNt;
}

platform::SystemLibrary platform::loadSystemLibrary(std::string_view fileName) {
    PasswordSystem& s = state();
    s.calls.push_back("LoadLibraryA " + std::string(fileName));
    const auto found =
        std::find_if(s.systemFolder.begin(), s.systemFolder.end(),
                     [&](const InstalledLibrary& l) { return sameName(l.fileName, fileName); });
    if (found == s.systemFolder.end())
        return SystemLibrary{};
    const LibraryHandle handle = s.nextHandle++;
    // Keeps the folder's spelling, not the caller's. With "password.cpl" installed, loading
    // "PASSWORD.CPL" logs the capitals, but the later FreeLibrary line shows the small letters.
    // Loading the same file twice gives two handles, each to be freed.
    s.loaded[handle] = found->fileName;
    return SystemLibrary(handle);
}

platform::ExportAddress platform::findExport(const SystemLibrary& library, std::string_view name) {
    PasswordSystem& s = state();
    s.calls.push_back("GetProcAddress " + std::string(name));
    const auto loaded = s.loaded.find(library.handle());
    if (loaded == s.loaded.end())
        return 0;
    // The folder is searched again by name, so replacing a library after it was loaded changes the
    // exports found through its handle.
    for (const InstalledLibrary& l : s.systemFolder) {
        if (!sameName(l.fileName, loaded->second))
            continue;
        for (const std::string& e : l.exports) {
            if (sameName(e, name)) {
                const ExportAddress address = s.nextHandle++;
                s.exports[address] = {l.fileName, e};
                return address;
            }
        }
    }
    return 0;
}

std::int32_t platform::callVerifyScreenSavePwd(ExportAddress entry, WindowHandle window) {
    PasswordSystem& s = state();
    const auto found = s.exports.find(entry);
    const std::string name = found == s.exports.end() ? "?" : found->second.name;
    s.calls.push_back(name + " " + windowText(window));
    // An address that findExport did not give out is logged as "?" and answers 0, as does an
    // export with another name; the configured result is for VerifyScreenSavePwd alone.
    return sameName(name, "VerifyScreenSavePwd") ? s.verifyResult : 0;
}

void platform::callPwdChangePassword(ExportAddress entry, std::string_view provider,
                                     WindowHandle window, std::uint32_t reserved1,
                                     std::uint32_t reserved2) {
    PasswordSystem& s = state();
    const auto found = s.exports.find(entry);
    const std::string name = found == s.exports.end() ? "?" : found->second.name;
    s.calls.push_back(name + " " + std::string(provider) + " " + windowText(window) + " " +
                      std::to_string(reserved1) + " " + std::to_string(reserved2));
}

void platform::freeLibrary(LibraryHandle handle) {
    PasswordSystem& s = state();
    const auto found = s.loaded.find(handle);
    // The line is built before the erase, since it reads the name out of the entry being removed.
    s.calls.push_back("FreeLibrary " + (found == s.loaded.end() ? "?" : found->second));
    if (found != s.loaded.end())
        s.loaded.erase(found);
}

} // namespace showsaver
