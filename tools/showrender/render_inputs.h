// What showrender reads besides the show: a registry file (JSON) and an input script.
#pragma once

#include "platform/headless/headless_window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace showsaver::render {

// One value of the registry file: a number is a REG_DWORD, a string a REG_SZ.
struct RegistryValue {
    std::string key; // under HKEY_CURRENT_USER
    std::string name;
    std::variant<std::int32_t, std::string> data;
};

// Parses {"Key\\Path": {"value": 3, "other": "text"}, ...}. On failure returns nullopt and sets
// `error` to what is wrong and where.
std::optional<std::vector<RegistryValue>> parseRegistryJson(const std::string& text,
                                                            std::string& error);

// Parses lines "MS key", "MS click", "MS mousemove DX DY", "MS deactivate"; blank lines and lines
// starting with '#' are skipped. On failure returns nullopt with `error` naming the line.
std::optional<std::vector<headless::ScriptedInput>> parseInputScript(const std::string& text,
                                                                     std::string& error);

} // namespace showsaver::render
