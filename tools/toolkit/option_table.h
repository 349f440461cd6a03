// The tools' one option parser. Each command lists its options in a table, each with what it does
// to the command's request; the parser walks the arguments in the order given, so the first
// mistake on the line is the one the user reads, as one line. The texts of those lines stay with
// the tools, which have had them for long: the table carries them where they are not the default.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace showsaver::toolkit {

// What went wrong, as the line the tool prints; nullopt when nothing did.
using OptionProblem = std::optional<std::string>;

struct Option {
    std::string_view name; // "-o", "--fps", "-root"
    // Whether the next argument is the option's value, whatever it starts with.
    bool takesValue = false;
    // What the option does, given its value (empty for a flag).
    std::function<OptionProblem(const std::string& value)> apply;
    // The line when the value is missing; empty: "NAME: missing value".
    std::string missingValue = {};
    // What is checked as soon as the option is met, before its value is looked for: a mistake
    // in the option itself (a run mode that clashes with another) is told before a missing value.
    std::function<OptionProblem()> met = nullptr;
};

struct OptionTable {
    std::vector<Option> options;
    // Every argument that is not an option (required). A lone "-" is one (it names a file).
    std::function<OptionProblem(const std::string& argument)> operand;
    // The line for an option the table lacks; null: "ARGUMENT: unknown option".
    std::function<std::string(const std::string& argument)> unknown = nullptr;
    // Whether an option named with one dash and a word (-root) may come with two (--root), as
    // XScreenSaver passes its hacks' options.
    bool wordOptionsTakeTwoDashes = false;
};

// Applies `args` in order and stops at the first problem, which it answers.
[[nodiscard]] OptionProblem parseOptions(const std::vector<std::string>& args,
                                         const OptionTable& table);

} // namespace showsaver::toolkit
