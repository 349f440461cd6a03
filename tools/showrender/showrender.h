// showrender: plays a show on the headless backend, on virtual time and scripted input, and
// writes screenshots, a contact sheet, an event log and a video with the show's sound.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace showsaver {

inline constexpr int ShowrenderOk = 0;
inline constexpr int ShowrenderBadInput = 2;

// With `progress`, a line on `err` tells the virtual seconds done (for a terminal).
int runShowrender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool progress = false);

// Whether `args` are a valid command line that asks for a video (--video OUT).
[[nodiscard]] bool asksForVideo(const std::vector<std::string>& args);

} // namespace showsaver
