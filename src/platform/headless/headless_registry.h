// Test controls of the headless registry: an in-memory HKEY_CURRENT_USER that keeps each value's
// type and bytes, so that a value of the wrong type or length can be set up and a written value
// inspected. Paths and names compare without regard to ASCII case; empty path components (a
// trailing backslash, a doubled one) are ignored as the registry ignores them, and a leading
// backslash is refused. headless::reset() empties it.
#pragma once

#include "platform/registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace showsaver::headless {

struct RegistryValue {
    platform::RegistryType type = platform::RegistryType::None;
    std::vector<std::uint8_t> data;

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// Empties the registry, closes nothing (open handles become invalid) and lifts every denial.
void resetRegistry();

bool registryKeyExists(std::string_view path);
// Creates the key and the keys above it.
void createRegistryKey(std::string_view path);
// Stores a value, creating its key as needed.
void putRegistryValue(std::string_view path, std::string_view name, platform::RegistryType type,
                      std::vector<std::uint8_t> data);
void putRegistryDword(std::string_view path, std::string_view name, std::int32_t value);
std::optional<RegistryValue> registryValue(std::string_view path, std::string_view name);
// Names of the key's values in the order they were first written; empty for a missing key.
std::vector<std::string> registryValueNames(std::string_view path);

// From now on createUserKey and openUserKey fail with AccessDenied, as for a user without rights.
void denyRegistryKeyAccess();
// From now on setValue fails with AccessDenied and stores nothing.
void denyRegistryWrites();

// Keys opened (created or opened) since the last reset, and keys open right now.
std::uint64_t registryKeyOpens();
std::size_t openRegistryKeyCount();

} // namespace showsaver::headless
