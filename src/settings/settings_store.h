// The live settings of the running program and their home in the current user's registry.
//
// Each show keeps its settings under HKEY_CURRENT_USER\Software\Screen Savers\<show name>, one
// REG_DWORD per field, named as the field. The show's preset block supplies every value the
// registry lacks; a show whose trailer sets presetFlag uses its preset block whatever the
// registry holds and never writes. Every value is read or written through a key opened (and
// created when missing) for that value alone, so a setup dialog and a running show that touch
// the same key only ever race on single values. Nothing here reports a failure: a value that
// cannot be read takes its default, a value that cannot be written keeps its stored value.
#pragma once

#include "archive/show_archive.h"
#include "settings/show_settings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace showsaver {

// The settings of one run: the live record, which every other subsystem reads directly, and the
// key it was read from.
struct SettingsStore {
    ShowSettings live;
    // The key the value helpers use, set by loadSettings and saveSettings from the show's name.
    std::string keyPath;
};

inline constexpr std::string_view SettingsKeyPrefix = "Software\\Screen Savers\\";

// Fills store.live from the registry, with the preset block of `archive` as the defaults (or as
// the settings themselves for a preset show). `archive` must have been opened.
void loadSettings(SettingsStore& store, const ShowArchive& archive);

// Writes all eighteen fields of store.live, unless the show is a preset show.
void saveSettings(SettingsStore& store, const ShowArchive& archive);

// Stores the registry value `valueName` under store.keyPath into `destination` when it is a
// REG_DWORD of exactly 4 bytes, and `defaultValue` otherwise.
void readSettingDword(const SettingsStore& store, std::int32_t& destination,
                      std::string_view valueName, std::int32_t defaultValue);

// Stores `source` as the REG_DWORD `valueName` under store.keyPath; failures are ignored.
void writeSettingDword(const SettingsStore& store, const std::int32_t& source,
                       std::string_view valueName);

} // namespace showsaver
