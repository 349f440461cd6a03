// How the registry compares key paths and value names, for the backends that keep a registry of
// their own: names compare without regard to ASCII case (other bytes stand as they are), empty path
// components (a trailing backslash, a doubled one) are ignored, and a leading backslash is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace showsaver::software {

// `text` with the ASCII capitals A-Z made small; every other byte as it is.
[[nodiscard]] std::string folded(std::string_view text);

// The path's components, folded and joined by single backslashes, as the registry sees it;
// nullopt for a path it refuses.
[[nodiscard]] std::optional<std::string> normalPath(std::string_view path);

} // namespace showsaver::software
