// Output files that appear whole or not at all: the content goes to a temporary file in the
// same folder, which is renamed over the target only when everything was written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace showsaver {

// `fill` writes the content and returns an error line or "". `check`, when given, looks at the
// finished temporary file (by its path) before it takes the target's name, and returns an error
// line or "". The temporary file is removed on failure, and on SIGINT, SIGTERM and SIGHUP once
// installSignalCleanup() has run. Returns an error line or "".
std::string writeAtomically(const std::string& path,
                            const std::function<std::string(std::FILE*)>& fill,
                            const std::function<std::string(const std::string&)>& check = {});

std::string writeAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace showsaver
