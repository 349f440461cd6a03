#include "settings/settings_store.h"

#include "common/byte_order.h"
#include "platform/registry.h"

#include <array>
#include <utility>

namespace showsaver {

ShowSettings showSettings;

namespace {

std::string keyPath;

void setSettingsKeyPath(std::string path) {
    keyPath = std::move(path);
}

// The show's name ends at its first NUL, or at the end of its field when it holds none.
void composeKeyPath(const ShowArchive& archive) {
    std::string path(SettingsKeyPrefix);
    path += fieldText(archive.trailer().showName);
    setSettingsKeyPath(std::move(path));
}

} // namespace

const std::string& settingsKeyPath() {
    return keyPath;
}

void resetSettingsStore() {
    showSettings = ShowSettings{};
    keyPath.clear();
}

void readSettingDword(std::int32_t& destination, std::string_view valueName,
                      std::int32_t defaultValue) {
    platform::RegistryKey key;
    if (platform::createUserKey(keyPath, key) != platform::RegistryStatus::Success) {
        destination = defaultValue;
        return;
    }
    std::array<std::uint8_t, 4> bytes{};
    std::uint32_t size = bytes.size();
    platform::RegistryType type = platform::RegistryType::None;
    const platform::RegistryStatus status = platform::queryValue(key, valueName, type, bytes, size);
    // A REG_DWORD shorter than 4 bytes carries no whole value: it counts as missing, like a
    // longer value or one of another type.
    if (status == platform::RegistryStatus::Success && type == platform::RegistryType::Dword &&
        size == bytes.size()) {
        destination = static_cast<std::int32_t>(readLe32(bytes.data()));
    } else {
        destination = defaultValue;
    }
}

void writeSettingDword(const std::int32_t& source, std::string_view valueName) {
    platform::RegistryKey key;
    if (platform::createUserKey(keyPath, key) != platform::RegistryStatus::Success)
        return;
    const auto v = static_cast<std::uint32_t>(source);
    const std::array<std::uint8_t, 4> bytes = {std::uint8_t(v), std::uint8_t(v >> 8),
                                               std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    (void)platform::setValue(key, valueName, platform::RegistryType::Dword, bytes);
}

void loadSettings(const ShowArchive& archive) {
    composeKeyPath(archive);
    const ShowSettings preset = ShowSettings::fromStored(archive.presetBlock());
    for (std::size_t i = 0; i < ShowSettings::FieldCount; ++i)
        readSettingDword(showSettings.field(i), settingNames[i], preset.field(i));
    // The reads above still happen for a preset show, so its key exists like any other's.
    if (archive.trailer().presetFlag != 0)
        showSettings = preset;
}

void saveSettings(const ShowArchive& archive) {
    composeKeyPath(archive);
    if (archive.trailer().presetFlag != 0)
        return;
    for (std::size_t i = 0; i < ShowSettings::FieldCount; ++i)
        writeSettingDword(showSettings.field(i), settingNames[i]);
}

} // namespace showsaver
