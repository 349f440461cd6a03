/*
 * Simulates HKEY_CURRENT_USER in one in-memory object, shared by the platform functions and the
 * controls a test uses. Keys lie in a flat map under their full folded path, so there is no tree
 * to walk. An open puts a new handle and its path into a second map, and each query or write goes
 * from handle to path to key to value. The test controls take paths directly and need no open
 * handle.
 */
#include "platform/headless/headless_registry.h"

#include "common/byte_order.h"
#include "platform/software/registry_paths.h"
#include "platform/software/registry_query.h"

#include <algorithm>
#include <map>
#include <utility>

namespace showsaver {
namespace {

using platform::RegistryHandle;
using platform::RegistryStatus;
using platform::RegistryType;
using software::folded;
using software::normalPath;

struct NamedValue {
    std::string name;
    headless::RegistryValue value;
};

struct Key {
    std::vector<NamedValue> values; // in order of first writing
};

struct HeadlessRegistry {
    std::map<std::string, Key> keys{{"", Key{}}}; // by folded path; "" is HKEY_CURRENT_USER
    std::map<RegistryHandle, std::string> openKeys;
    RegistryHandle nextHandle = 0x1000;
    std::uint64_t opens = 0;
    bool keyAccessDenied = false;
    bool writesDenied = false;
};

HeadlessRegistry& registry() {
    static HeadlessRegistry instance;
    return instance;
}

// Creates the key and every missing key above it.
void createPath(const std::string& normal) {
    HeadlessRegistry& r = registry();
    // Takes in one more component each round: for a\b it finds the backslash at 1 and creates a,
    // then finds none, and substr with npos as its length gives the whole path and the loop ends.
    // try_emplace leaves a key that is already there, with its values, as it is.
    for (std::size_t at = 0; at != std::string::npos;) {
        at = normal.find('\\', at + 1);
        r.keys.try_emplace(normal.substr(0, at));
    }
}

Key* keyOf(RegistryHandle handle) {
    HeadlessRegistry& r = registry();
    // A closed handle, or one from before a reset, is not in openKeys and gives null, which
    // queryValue and setValue report as Failed.
    const auto open = r.openKeys.find(handle);
    if (open == r.openKeys.end())
        return nullptr;
    const auto key = r.keys.find(open->second);
    return key == r.keys.end() ? nullptr : &key->second;
}

NamedValue* findValue(Key& key, std::string_view name) {
    // Names are folded only for the comparison, so the stored spelling stays that of the first
    // write even when a later one spells it differently.
    const std::string wanted = folded(name);
    for (NamedValue& v : key.values)
        if (folded(v.name) == wanted)
            return &v;
    return nullptr;
}

RegistryStatus openKey(std::string_view path, platform::RegistryKey& key, bool create) {
    // Closing comes before the checks, so the key the caller's object held is given up even when
    // the open then fails.
    key.close();
    HeadlessRegistry& r = registry();
    if (r.keyAccessDenied)
        return RegistryStatus::AccessDenied;
    const std::optional<std::string> normal = normalPath(path);
    if (!normal)
        return RegistryStatus::Failed;
    if (create)
        createPath(*normal);
    else if (r.keys.count(*normal) == 0)
        return RegistryStatus::NotFound;
    const RegistryHandle handle = r.nextHandle++;
    r.openKeys.emplace(handle, *normal);
    // Counts successful opens only; denied access, refused paths and missing keys have returned by
    // now.
    ++r.opens;
    key = platform::RegistryKey(handle);
    return RegistryStatus::Success;
}

} // namespace

platform::RegistryStatus platform::createUserKey(std::string_view path, RegistryKey& key) {
    return openKey(path, key, true);
}

platform::RegistryStatus platform::openUserKey(std::string_view path, RegistryKey& key) {
    return openKey(path, key, false);
}

platform::RegistryStatus platform::queryValue(const RegistryKey& key, std::string_view name,
                                              RegistryType& type, std::span<std::uint8_t> data,
                                              std::uint32_t& size) {
    Key* k = keyOf(key.handle());
    if (k == nullptr)
        return RegistryStatus::Failed;
    const NamedValue* v = findValue(*k, name);
    if (v == nullptr)
        return RegistryStatus::NotFound;
    // Set before the data is handed out, so the caller learns the type whatever status
    // handOutValue returns for its buffer.
    type = v->value.type;
    return software::handOutValue(v->value.data, data, size);
}

platform::RegistryStatus platform::setValue(const RegistryKey& key, std::string_view name,
                                            RegistryType type, std::span<const std::uint8_t> data) {
    Key* k = keyOf(key.handle());
    if (k == nullptr)
        return RegistryStatus::Failed;
    // Tested after the handle, so a dead handle gives Failed even while writes are denied.
    if (registry().writesDenied)
        return RegistryStatus::AccessDenied;
    // Copies the bytes, so the caller's buffer need not outlive the call. Overwriting replaces
    // type and bytes but keeps the value's place in the list, on which the order of
    // registryValueNames rests.
    headless::RegistryValue value{type, {data.begin(), data.end()}};
    if (NamedValue* v = findValue(*k, name))
        v->value = std::move(value);
    else
        k->values.push_back({std::string(name), std::move(value)});
    return RegistryStatus::Success;
}

void platform::closeKey(RegistryHandle handle) {
    registry().openKeys.erase(handle);
}

void headless::resetRegistry() {
    // Handles still held by RegistryKey objects stay unknown to the new registry, so closing
    // them later does nothing; new handles never repeat old ones.
    const RegistryHandle next = registry().nextHandle;
    // A fresh object also clears both denials and the count of opens, but it starts nextHandle at
    // 0x1000 again, which is why the saved number goes back in.
    registry() = HeadlessRegistry{};
    registry().nextHandle = next;
}

bool headless::registryKeyExists(std::string_view path) {
    const std::optional<std::string> normal = normalPath(path);
    return normal && registry().keys.count(*normal) != 0;
}

void headless::createRegistryKey(std::string_view path) {
    if (const std::optional<std::string> normal = normalPath(path))
        createPath(*normal);
}

void headless::putRegistryValue(std::string_view path, std::string_view name,
                                platform::RegistryType type, std::vector<std::uint8_t> data) {
    // Works on the map directly, so neither denial applies here: a test can deny access and still
    // set values up. A path that normalPath refuses is silently ignored.
    const std::optional<std::string> normal = normalPath(path);
    if (!normal)
        return;
    createPath(*normal);
    Key& key = registry().keys[*normal];
    RegistryValue value{type, std::move(data)};
    if (NamedValue* v = findValue(key, name))
        v->value = std::move(value);
    else
        key.values.push_back({std::string(name), std::move(value)});
}

void headless::putRegistryDword(std::string_view path, std::string_view name, std::int32_t value) {
    // The cast keeps the bit pattern of a negative number, so -1 is stored as the bytes of
    // 0xFFFFFFFF.
    const auto bytes = le32Bytes(static_cast<std::uint32_t>(value));
    putRegistryValue(path, name, platform::RegistryType::Dword, {bytes.begin(), bytes.end()});
}

std::optional<headless::RegistryValue> headless::registryValue(std::string_view path,
                                                               std::string_view name) {
    const std::optional<std::string> normal = normalPath(path);
    if (!normal)
        return std::nullopt;
    const auto key = registry().keys.find(*normal);
    if (key == registry().keys.end())
        return std::nullopt;
    if (const NamedValue* v = findValue(key->second, name))
        return v->value;
    return std::nullopt;
}

std::vector<std::string> headless::registryValueNames(std::string_view path) {
    std::vector<std::string> names;
    const std::optional<std::string> normal = normalPath(path);
    if (!normal)
        return names;
    const auto key = registry().keys.find(*normal);
    if (key != registry().keys.end())
        for (const NamedValue& v : key->second.values)
            names.push_back(v.name);
    return names;
}

void headless::denyRegistryKeyAccess() {
    registry().keyAccessDenied = true;
}
void headless::denyRegistryWrites() {
    registry().writesDenied = true;
}
std::uint64_t headless::registryKeyOpens() {
    return registry().opens;
}
std::size_t headless::openRegistryKeyCount() {
    return registry().openKeys.size();
}

} // namespace showsaver
