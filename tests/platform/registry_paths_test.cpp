#include "platform/software/registry_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace showsaver::software {
namespace {

TEST(RegistryPaths, FoldingMakesOnlyAsciiCapitalsSmall) {
    using namespace std::string_literals;
    EXPECT_EQ(folded("Screen SAVERS az@[`{"), "screen savers az@[`{");
    // Bytes beyond ASCII, such as a Latin-1 capital, stand as they are, and so does a NUL.
    EXPECT_EQ(folded("\xC4Z\xE4"), "\xC4z\xE4");
    EXPECT_EQ(folded("A\0B"s), "a\0b"s);
    EXPECT_EQ(folded(""), "");
}

TEST(RegistryPaths, EmptyComponentsAreIgnoredAndALeadingBackslashIsRefused) {
    struct Case {
        std::string_view path;
        std::optional<std::string> normal;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"Software", "software"},
        {"Software\\Screen Savers\\My Show", "software\\screen savers\\my show"},
        {"Software\\Screen Savers\\", "software\\screen savers"},
        {"Software\\\\Screen Savers", "software\\screen savers"},
        {"Software\\\\\\", "software"},
        {"a\\b\\\\c\\", "a\\b\\c"},
        {" x \\ y ", " x \\ y "},   // blanks belong to the name
        {"Soft/ware", "soft/ware"}, // a slash is no separator
        {"\\", std::nullopt},
        {"\\Software", std::nullopt},
        {"\\\\Software", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalPath(c.path), c.normal) << '"' << c.path << '"';
}

} // namespace
} // namespace showsaver::software
