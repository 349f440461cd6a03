/*
 * Brings registry paths and names to one form, so that plain string comparison finds equal keys.
 */
#include "platform/software/registry_paths.h"

#include <algorithm>

namespace showsaver {

std::string software::folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<std::string> software::normalPath(std::string_view path) {
    if (!path.empty() && path.front() == '\\')
        return std::nullopt;
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start) {
            if (!out.empty())
                out += '\\';
            out += folded(path.substr(start, end - start));
        }
        // After the last component this is size() + 1, which ends the loop.
        start = end + 1;
    }
    return out;
}

} // namespace showsaver
