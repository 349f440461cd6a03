// The real registry of the current user: every name carries the process id and a random number,
// and its key under Software\Screen Savers is deleted with everything in it afterwards.
// Link with advapi32.
#include "support/settings_key.h"

#include "settings/settings_store.h"

#include <windows.h>

#include <random>

namespace showsaver::test {

ScratchSettingsKeys::ScratchSettingsKeys() {
    std::random_device entropy;
    base_ = "showsaver-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(entropy()) + "-";
}

ScratchSettingsKeys::~ScratchSettingsKeys() {
    for (const std::string& name : names_) {
        const std::string path = std::string(SettingsKeyPrefix) + name;
        RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
    }
}

std::string ScratchSettingsKeys::showName(const std::string& tag) {
    names_.push_back(base_ + tag);
    return names_.back();
}

} // namespace showsaver::test
