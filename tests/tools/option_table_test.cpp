// The tools' option parser: options applied in the order given, values taken whole, and the one
// line for the first mistake.
#include "toolkit/option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace showsaver::toolkit {
namespace {

using Args = std::vector<std::string>;

// A table that writes down what it was given, in order: "name=value" for options, "[operand]".
struct Recording {
    std::vector<std::string> seen;
    OptionTable table;

    // The callbacks hold `this`, so a Recording must stay where it was built: the table of a copy
    // would still write into the first one's `seen`.
    explicit Recording(bool twoDashes = false) {
        const auto record = [this](const char* name) {
            return [this, name](const std::string& value) -> OptionProblem {
                seen.push_back(std::string(name) + "=" + value);
                return std::nullopt;
            };
        };
        // The fields are the name, whether a value follows, what to do, and for --fps a line of
        // its own for a missing value. --bad refuses and leaves nothing in `seen`. A test below
        // reaches -o as options[0], so it must stay first.
        table.options = {
            {"-o", true, record("-o")},
            {"--fps", true, record("--fps"), "--fps needs a number"},
            {"--quiet", false, record("--quiet")},
            {"-root", false, record("-root")},
            {"--bad", false, [](const std::string&) -> OptionProblem { return "--bad: refused"; }},
        };
        table.operand = [this](const std::string& a) -> OptionProblem {
            seen.push_back("[" + a + "]");
            return std::nullopt;
        };
        table.wordOptionsTakeTwoDashes = twoDashes;
    }
};

TEST(OptionTable, AppliesEachArgumentInOrderAndStopsAtTheFirstProblem) {
    struct Case {
        const char* what;
        Args args;
        bool twoDashes;
        OptionProblem problem;
        std::vector<std::string> seen;
    };
    // `seen` is given for failing cases too: what was applied before the mistake stays applied.
    // With "a" and "-o" the operand is recorded before -o turns out to lack its value, so the
    // arguments are not checked ahead.
    const std::vector<Case> cases = {
        {"options and operands in the order given",
         {"a", "-o", "out", "--quiet", "b"},
         false,
         std::nullopt,
         {"[a]", "-o=out", "--quiet=", "[b]"}},
        {"a value that looks like an option is the value",
         {"-o", "--quiet", "-"},
         false,
         std::nullopt,
         {"-o=--quiet", "[-]"}},
        {"an empty value is a value", {"--fps", ""}, false, std::nullopt, {"--fps="}},
        {"a lone dash is an operand", {"-"}, false, std::nullopt, {"[-]"}},
        {"a missing value, the default line", {"a", "-o"}, false, "-o: missing value", {"[a]"}},
        {"a missing value, the option's own line", {"--fps"}, false, "--fps needs a number", {}},
        {"an unknown option stops the walk",
         {"--quiet", "--nope", "b"},
         false,
         "--nope: unknown option",
         {"--quiet="}},
        {"an option's own problem stops the walk", {"--bad", "b"}, false, "--bad: refused", {}},
        {"a word option with two dashes where the table allows it",
         {"--root"},
         true,
         std::nullopt,
         {"-root="}},
        {"a word option with two dashes where it does not",
         {"--root"},
         false,
         "--root: unknown option",
         {}},
        {"a one-letter option never takes two dashes",
         {"--o", "x"},
         true,
         "--o: unknown option",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new table for each case, as `seen` is not emptied by a parse.
        Recording r(c.twoDashes);
        EXPECT_EQ(parseOptions(c.args, r.table), c.problem);
        EXPECT_EQ(r.seen, c.seen);
    }
}

TEST(OptionTable, WhatIsCheckedWhenAnOptionIsMetComesBeforeItsValue) {
    Recording r;
    bool clash = true;
    // The hook holds `clash` by reference, so one table can first refuse -o and later accept it.
    r.table.options[0].met = [&clash]() -> OptionProblem {
        if (clash)
            return "-o clashes";
        return std::nullopt;
    };
    // The clash is reported whether or not a value follows, so neither the missing value nor the
    // handling of a given one comes first.
    EXPECT_EQ(parseOptions({"-o"}, r.table), "-o clashes");
    EXPECT_EQ(parseOptions({"-o", "x"}, r.table), "-o clashes");
    EXPECT_TRUE(r.seen.empty());
    clash = false;
    EXPECT_EQ(parseOptions({"-o"}, r.table), "-o: missing value");
    EXPECT_EQ(parseOptions({"-o", "x"}, r.table), std::nullopt);
    // One entry after four parses: the three that failed did not reach the callback of -o.
    EXPECT_EQ(r.seen, std::vector<std::string>{"-o=x"});
}

TEST(OptionTable, AnUnknownOptionGetsTheTablesOwnLine) {
    Recording r;
    // Takes the place of the default line, "--json: unknown option", and gets the argument as
    // typed, dashes included.
    r.table.unknown = [](const std::string& a) { return "list: unexpected argument '" + a + "'"; };
    EXPECT_EQ(parseOptions({"--json"}, r.table), "list: unexpected argument '--json'");
}

} // namespace
} // namespace showsaver::toolkit
