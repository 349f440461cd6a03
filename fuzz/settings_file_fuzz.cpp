// The Linux player's settings file: any bytes as a show's file, read through the registry seam
// (every setting name and a few others), then one value written and read back. A file that cannot
// be parsed holds no values; whatever it held, the value just written must read back as written.
#include "fuzz_support.h"
#include "platform/registry.h"
#include "platform/sdl/settings_files.h"
#include "sandbox.h"
#include "settings/show_settings.h"

#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace showsaver;
    static fuzz::Sandbox sandbox;
    static const bool configured = [] {
        setenv("XDG_CONFIG_HOME", sandbox.path().c_str(), 1);
        return true;
    }();
    (void)configured;
    const std::string keyPath = "Software\\Screen Savers\\Fuzz show";
    const std::filesystem::path file = sdl::settingsFileOf(keyPath);
    fuzz::check(!file.empty(), "no settings file for a show's key");
    std::filesystem::create_directories(file.parent_path());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }

    platform::RegistryKey key;
    if (platform::openUserKey(keyPath, key) == platform::RegistryStatus::Success) {
        std::uint8_t buffer[64];
        for (std::string_view name : settingNames) {
            platform::RegistryType type{};
            std::uint32_t length = sizeof buffer;
            (void)platform::queryValue(key, name, type, buffer, length);
        }
        const std::uint8_t written[4] = {7, 0, 0, 0};
        if (platform::setValue(key, "delay", platform::RegistryType::Dword, written) ==
            platform::RegistryStatus::Success) {
            platform::RegistryType type{};
            std::uint8_t back[4] = {};
            std::uint32_t length = sizeof back;
            fuzz::check(platform::queryValue(key, "delay", type, back, length) ==
                                platform::RegistryStatus::Success &&
                            type == platform::RegistryType::Dword && length == 4 && back[0] == 7,
                        "a value written does not read back");
        }
    }
    key.close();
    sandbox.empty();
    return 0;
}
