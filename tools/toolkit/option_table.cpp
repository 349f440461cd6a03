/*
 * Walks the arguments once, handing plain ones to the table's operand callback and options to
 * their own callbacks. The first callback that answers a problem ends the walk, and what earlier
 * callbacks did stays done.
 */
#include "toolkit/option_table.h"

namespace showsaver::toolkit {

namespace {

bool looksLikeOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

const Option* findOption(const std::string& argument, const OptionTable& table) {
    // The exact spelling is tried first, so an option listed with two dashes, such as "--version",
    // is found before any dash is dropped.
    for (const Option& option : table.options)
        if (argument == option.name)
            return &option;
    if (!table.wordOptionsTakeTwoDashes || !argument.starts_with("--"))
        return nullptr;
    // "--root" for "-root"; a one-letter option such as -o has no two-dash form.
    const std::string_view single = std::string_view(argument).substr(1);
    // The length still counts one dash: "--root" becomes "-root" and may match, while "--o"
    // becomes "-o", two characters, and is refused.
    for (const Option& option : table.options)
        if (single.size() > 2 && single == option.name)
            return &option;
    return nullptr;
}

} // namespace

OptionProblem parseOptions(const std::vector<std::string>& args, const OptionTable& table) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& argument = args[i];
        if (!looksLikeOption(argument)) {
            if (OptionProblem problem = table.operand(argument))
                return problem;
            continue;
        }
        const Option* option = findOption(argument, table);
        if (option == nullptr)
            return table.unknown ? table.unknown(argument) : argument + ": unknown option";
        if (option->met)
            if (OptionProblem problem = option->met())
                return problem;
        std::string value;
        if (option->takesValue) {
            if (i + 1 >= args.size())
                return option->missingValue.empty() ? std::string(option->name) + ": missing value"
                                                    : option->missingValue;
            // Stepping `i` here keeps the value from being read again as an argument of its own,
            // even when it begins with a dash.
            value = args[++i];
        }
        if (OptionProblem problem = option->apply(value))
            return problem;
    }
    return std::nullopt;
}

} // namespace showsaver::toolkit
