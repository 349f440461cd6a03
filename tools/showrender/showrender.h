// showrender: plays a show on the headless backend, on virtual time and scripted input, and
// writes screenshots, a contact sheet and an event log.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace showsaver {

inline constexpr int ShowrenderOk = 0;
inline constexpr int ShowrenderBadInput = 2;

int runShowrender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace showsaver
