/*
 * Checks how the program's arguments become UTF-8 strings: the program's own path is dropped, and
 * an argument that is not valid UTF-8 turns into an empty string, so the ones after it keep their
 * positions.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

namespace {

struct ArgumentsCase {
    const char *name;
    std::vector<const char *> argv; // argv[0] is the program's own path
    std::vector<std::string> expected;
};

class CommandLine : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(CommandLine, ArgumentsAfterTheProgramAsUtf8InTheirPositions) {
    const ArgumentsCase &c = GetParam();
    EXPECT_EQ(readCommandLineArguments(int(c.argv.size()), c.argv.data()), c.expected);
}

// One bad byte costs the whole argument, not just its tail: "za\xc5" ends inside a two-byte
// sequence and gives "", without keeping "za". In invalidInTheMiddle "third" stays at index 2
// because the bad argument leaves an empty string behind. An argument that was empty from the
// start looks the same as a rejected one.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    testing::Values(
        ArgumentsCase{"none", {"/opt/orvanta/orvanta_app"}, {}},
        // The shell has split and unquoted "two words" already.
        ArgumentsCase{"twoOneWithABlank", {"/opt/orvanta/orvanta_app", "one", "two words"}, {"one", "two words"}},
        ArgumentsCase{"invalidInTheMiddle", {"orvanta_app", "first", "\xff\xfe", "third"}, {"first", "", "third"}},
        ArgumentsCase{"truncatedSequence", {"orvanta_app", "za\xc5", "ok"}, {"", "ok"}},
        ArgumentsCase{"overlongSlash", {"orvanta_app", "\xc0\xaf"}, {""}},
        ArgumentsCase{"encodedSurrogate", {"orvanta_app", "\xed\xa0\x80", "x"}, {"", "x"}},
        ArgumentsCase{"pastTheLastCodePoint", {"orvanta_app", "\xf4\x90\x80\x80"}, {""}},
        ArgumentsCase{
            "polishAndEmojiKept", {"orvanta_app", "zażółć gęślą jaźń", "🚀", ""}, {"zażółć gęślą jaźń", "🚀", ""}}),
    [](const testing::TestParamInfo<ArgumentsCase> &info) { return std::string(info.param.name); });

// A null pointer gives the same empty string as invalid text, so callers need no check of their
// own.
TEST(CommandLineText, NullIsEmpty) {
    EXPECT_EQ(validUtf8OrEmpty(nullptr), "");
}

} // namespace
