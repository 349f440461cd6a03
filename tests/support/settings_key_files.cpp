// The Linux player's settings files: each ScratchSettingsKeys points $XDG_CONFIG_HOME at a fresh
// folder of its own and removes it afterwards, so no test touches the user's settings.
#include "support/settings_key.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>

namespace showsaver::test {
namespace {

struct Saved {
    std::filesystem::path folder;
    std::optional<std::string> previous;
};

Saved& saved() {
    static Saved instance;
    return instance;
}

} // namespace

ScratchSettingsKeys::ScratchSettingsKeys() : base_("showsaver-test-") {
    std::random_device entropy;
    Saved& s = saved();
    for (;;) {
        s.folder = std::filesystem::temp_directory_path() /
                   ("showsaver-config-" + std::to_string(entropy()));
        if (std::filesystem::create_directory(s.folder))
            break;
    }
    if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
        s.previous = previous;
    else
        s.previous.reset();
    setenv("XDG_CONFIG_HOME", s.folder.c_str(), 1);
}

ScratchSettingsKeys::~ScratchSettingsKeys() {
    Saved& s = saved();
    std::error_code error;
    std::filesystem::remove_all(s.folder, error);
    if (s.previous)
        setenv("XDG_CONFIG_HOME", s.previous->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

std::string ScratchSettingsKeys::showName(const std::string& tag) {
    names_.push_back(base_ + tag);
    return names_.back();
}

} // namespace showsaver::test
