#include "settings/settings_store.h"

#include "common/byte_order.h"
#include "platform/registry.h"

#include <array>
#include <utility>

namespace showsaver {

namespace {

// The show's name ends at its first NUL, or at the end of its field when it holds none.
void composeKeyPath(SettingsStore& store, const ShowArchive& archive) {
    std::string path(SettingsKeyPrefix);
    path += fieldText(archive.trailer().showName);
    store.keyPath = std::move(path);
}

} // namespace

void readSettingDword(const SettingsStore& store, std::int32_t& destination,
                      std::string_view valueName, std::int32_t defaultValue) {
    platform::RegistryKey key;
    if (platform::createUserKey(store.keyPath, key) != platform::RegistryStatus::Success) {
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

void writeSettingDword(const SettingsStore& store, const std::int32_t& source,
                       std::string_view valueName) {
    platform::RegistryKey key;
    if (platform::createUserKey(store.keyPath, key) != platform::RegistryStatus::Success)
        return;
    const std::array<std::uint8_t, 4> bytes = le32Bytes(static_cast<std::uint32_t>(source));
    (void)platform::setValue(key, valueName, platform::RegistryType::Dword, bytes);
}

void loadSettings(SettingsStore& store, const ShowArchive& archive) {
    composeKeyPath(store, archive);
    const ShowSettings preset = ShowSettings::fromStored(archive.presetBlock());
    for (std::size_t i = 0; i < ShowSettings::FieldCount; ++i)
        readSettingDword(store, store.live.field(i), settingNames[i], preset.field(i));
    // The reads above still happen for a preset show, so its key exists like any other's.
    if (archive.trailer().presetFlag != 0)
        store.live = preset;
}

void saveSettings(SettingsStore& store, const ShowArchive& archive) {
    composeKeyPath(store, archive);
    if (archive.trailer().presetFlag != 0)
        return;
    for (std::size_t i = 0; i < ShowSettings::FieldCount; ++i)
        writeSettingDword(store, store.live.field(i), settingNames[i]);
}

} // namespace showsaver
