// showpack: makes shows, lists what the player sees in them, extracts and decodes their entries.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace showsaver {

// Exit statuses.
inline constexpr int ShowpackOk = 0;
inline constexpr int ShowpackBadInput = 2;
inline constexpr int ShowpackDecodeFailed = 3;

// Runs one showpack command; args excludes the program name. `toolPath` is where the tool itself
// lives, used to find the default player beside it. `terminal`: the error stream is a terminal,
// where progress lines go.
int runShowpack(const std::vector<std::string>& args, const std::string& toolPath,
                std::ostream& out, std::ostream& err, bool terminal = false);

} // namespace showsaver
