/*
 * Tests the R-Block command-line helpers. They split a line into tokens, read the -Target=,
 * -RBlock= and -OutputFile= values with errors appended to a caller's list, read R-Block numbers
 * strictly and leniently, match exact target names, and turn arguments back into a line. The
 * parameterized case checks, for one line, its tokens, the resulting arguments and the appended
 * errors. The other tests pin single helpers, including which inputs throw and with what text.
 */
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ThrownText.h"
#include "rblock/RBlockCommandLine.h"

using namespace Tarvomeld::CommandC03B;
using Strings = std::vector<std::string>;

namespace {

// arguments holds the expected target, R-Block and output file; errors lists only those added
// after the preset entry.
struct LineCase {
    const char* name;
    std::string line;
    Strings tokens;
    RBlockArguments arguments;
    Strings errors;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, TokensArgumentsAndErrors)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(tokenizeRBlockCommandLine(c.line), c.tokens);
    // The preset entry checks that parsing appends to the caller's list and never clears it.
    Strings errors = {"earlier"};
    const RBlockArguments arguments = parseRBlockCommandLine(c.line, errors);
    EXPECT_EQ(arguments.target, c.arguments.target);
    EXPECT_EQ(arguments.rblock, c.arguments.rblock);
    EXPECT_EQ(arguments.outputFile, c.arguments.outputFile);
    Strings expected = {"earlier"};
    expected.insert(expected.end(), c.errors.begin(), c.errors.end());
    EXPECT_EQ(errors, expected);
}

// Tokens split at white space outside double quotes, and only a keyword at a token's start counts.
// The last -RBlock= wins even when invalid (" 5"), while an unrecognized or empty target leaves
// the target empty. A leading quote is stripped even when unclosed, so "\"a" gives a.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(
        LineCase{"ThreePlainArguments", "-Target=PETable -RBlock=5 -OutputFile=out.txt",
                 {"-Target=PETable", "-RBlock=5", "-OutputFile=out.txt"}, {"PETable", "5", "out.txt"}, {}},
        LineCase{"QuotedValueKeepsItsBlanks", "-OutputFile=\"my file.txt\"", {"-OutputFile=\"my file.txt\""},
                 {"", "", "my file.txt"}, {}},
        LineCase{"UnclosedQuoteSplitsAtTheBlank", "-OutputFile=\"a b", {"-OutputFile=\"a", "b"}, {"", "", "a"}, {}},
        LineCase{"WhiteSpaceMakesNoTokens", " \t -Target=MappingTable\n\n  -RBlock=7\r\v\f ",
                 {"-Target=MappingTable", "-RBlock=7"}, {"MappingTable", "7", ""}, {}},
        LineCase{"EmptyLine", "", {}, {}, {}},
        LineCase{"TokensWithoutKeywordArePassedOver", "foo \"-Target=PETable\" -target=PETable",
                 {"foo", "\"-Target=PETable\"", "-target=PETable"}, {}, {}},
        LineCase{"EmptyTarget", "-Target= -RBlock=1", {"-Target=", "-RBlock=1"}, {"", "1", ""},
                 {"Error: No target provided"}},
        LineCase{"LowerCaseTarget", "-Target=petable", {"-Target=petable"}, {},
                 {"Error: Unrecognized target petable"}},
        LineCase{"QuotedTargetWithBlank", "-Target=\"Mapping Table\"", {"-Target=\"Mapping Table\""}, {},
                 {"Error: Unrecognized target Mapping Table"}},
        LineCase{"TargetWithTrailingText", "-Target=PETablex", {"-Target=PETablex"}, {},
                 {"Error: Unrecognized target PETablex"}},
        LineCase{"LaterTargetReplacesAndEachIsChecked", "-Target=PETable -Target=bad -Target=SERootTags -Target=",
                 {"-Target=PETable", "-Target=bad", "-Target=SERootTags", "-Target="}, {},
                 {"Error: Unrecognized target bad", "Error: No target provided"}},
        LineCase{"LargestRBlock", "-RBlock=65535", {"-RBlock=65535"}, {"", "65535", ""}, {}},
        LineCase{"QuotedRBlock", "-RBlock=\"42\"", {"-RBlock=\"42\""}, {"", "42", ""}, {}},
        LineCase{"InvalidRBlocksStayInTheArguments", "-RBlock=65536 -RBlock=-1 -RBlock=12x -RBlock= -RBlock=\" 5\"",
                 {"-RBlock=65536", "-RBlock=-1", "-RBlock=12x", "-RBlock=", "-RBlock=\" 5\""}, {"", " 5", ""},
                 {"Invalid RBlock: \"65536\"", "Invalid RBlock: \"-1\"", "Invalid RBlock: \"12x\"",
                  "Invalid RBlock: \"\"", "Invalid RBlock: \" 5\""}},
        LineCase{"TokenStartingBeforeAKeyword", "x-OutputFile=\"a b\" c", {"x-OutputFile=\"a", "b\"", "c"}, {}, {}},
        LineCase{"GluedQuotedArgumentsFormOneToken", "-OutputFile=\"a\"-RBlock=\"b c\" d",
                 {"-OutputFile=\"a\"-RBlock=\"b c\"", "d"}, {"", "", "a\"-RBlock=\"b c"}, {}},
        LineCase{"EmptyQuotedValue", "-OutputFile=\"\" -Target=\"SERootTags\"", {"-OutputFile=\"\"",
                 "-Target=\"SERootTags\""}, {"SERootTags", "", ""}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    std::string text;
    std::optional<uint32_t> strict;   // the value when isRBlockNumber accepts the text
    std::optional<uint32_t> lenient;  // what parseRBlockNumber reads; none: it throws
};

TEST(RBlockNumber, StrictAndLenientReadings)
{
    // The strict check takes only decimal digits up to 65535, leading zeros allowed, and rejects
    // "5\0". The lenient reading skips leading white space, takes a sign, stops at the first
    // non-digit and saturates to 32 bits. So -4294967295 gives 1, by negation modulo 2^32, while
    // -4294967296 saturates.
    for (const NumberCase& c : {NumberCase{"0", 0, 0},
                                NumberCase{"65535", 65535, 65535},
                                NumberCase{"00042", 42, 42},
                                NumberCase{"65536", {}, 65536},
                                NumberCase{"70000", {}, 70000},
                                NumberCase{"-1", {}, 4294967295u},
                                NumberCase{"12x", {}, 12},
                                NumberCase{" 5", {}, 5},
                                NumberCase{"\t\n7", {}, 7},
                                NumberCase{"+5", {}, 5},
                                NumberCase{"4294967295", {}, 4294967295u},
                                // A 32-bit reading saturates; it never wraps to 0.
                                NumberCase{"4294967296", {}, 4294967295u},
                                NumberCase{"99999999999999999999", {}, 4294967295u},
                                NumberCase{"-4294967295", {}, 1},
                                NumberCase{"-4294967296", {}, 4294967295u},
                                NumberCase{std::string("5\0", 2), {}, 5},
                                NumberCase{"", {}, {}},
                                NumberCase{"abc", {}, {}},
                                NumberCase{"-", {}, {}},
                                NumberCase{"  ", {}, {}},
                                NumberCase{"x5", {}, {}}}) {
        // The marker value is compared only when the check accepts; after a rejection it is left
        // unchecked.
        uint32_t value = 0xABCD;
        const bool valid = isRBlockNumber(c.text, value);
        EXPECT_EQ(valid, c.strict.has_value()) << c.text;
        if (valid) {
            EXPECT_EQ(value, *c.strict) << c.text;
        }
        if (c.lenient) {
            EXPECT_EQ(parseRBlockNumber(c.text), *c.lenient) << c.text;
        } else {
            // Texts with no digit to read throw, quoting the whole text.
            EXPECT_EQ(ThrownText([&] { parseRBlockNumber(c.text); }), "Invalid RBlock: \"" + c.text + "\"");
        }
    }
}

TEST(RBlockTarget, ExactNamesOnly)
{
    // These are the function codes sent in the request head.
    EXPECT_EQ(parseTarget("PETable"), 0u);
    EXPECT_EQ(parseTarget("MappingTable"), 1u);
    EXPECT_EQ(parseTarget("SERootTags"), 2u);
    // No case folding or trimming: a trailing blank or an extra letter makes the name unknown.
    for (const char* text : {"", "petable", "PETable ", "Mapping Table", "SERootTagsX"})
        EXPECT_EQ(ThrownText([&] { parseTarget(text); }), "Unknown target: \"" + std::string(text) + "\"");

    Strings errors;
    // For a valid name, checkTarget returns it unchanged and adds no error.
    EXPECT_EQ(checkTarget("SERootTags", errors), "SERootTags");
    EXPECT_TRUE(errors.empty());
}

TEST(RBlockCommandLine, ValueAfterKeyword)
{
    // Quotes at both ends are stripped, two on each side here, while the inner one stays: ""12"3""
    // gives 12"3.
    EXPECT_EQ(valueAfterKeyword("-RBlock=", "-RBlock=\"\"12\"3\"\""), "12\"3");
    EXPECT_EQ(valueAfterKeyword("-RBlock=", "-RBlock="), "");
    try {
        // A token shorter than the keyword throws std::out_of_range from substr instead of giving
        // an empty value; the message prefix checked is the one libstdc++ uses.
        valueAfterKeyword("-OutputFile=", "-Out");
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()).rfind("basic_string::substr", 0), 0u) << e.what();
    }
}

TEST(RBlockCommandLine, ArgumentsReadBackFromTheirCommandLine)
{
    const RBlockArguments plain{"PETable", "5", "out.txt"};
    const std::string line = rBlockArgumentsToCommandLine(plain);
    // Every value is quoted, and each argument, the last too, is followed by a blank.
    EXPECT_EQ(line, "-Target=\"PETable\" -RBlock=\"5\" -OutputFile=\"out.txt\" ");

    // The round trip keeps blanks inside paths and keeps empty values.
    for (const RBlockArguments& arguments :
         {plain, RBlockArguments{"MappingTable", "65535", "my dir/out file.txt"}, RBlockArguments{}}) {
        Strings errors;
        const RBlockArguments back = parseRBlockCommandLine(rBlockArgumentsToCommandLine(arguments), errors);
        EXPECT_EQ(back.target, arguments.target);
        EXPECT_EQ(back.rblock, arguments.rblock);
        EXPECT_EQ(back.outputFile, arguments.outputFile);
    }
    EXPECT_EQ(rBlockArgumentsToCommandLine(RBlockArguments{}), "-Target=\"\" -RBlock=\"\" -OutputFile=\"\" ");
}

// A token too complex for the matcher is an exception, never a crash.
TEST(RBlockCommandLine, OverlyComplexTokenThrows)
{
    std::string line;
    // 30000 glued empty quoted values make a single 300000-character token.
    for (int i = 0; i < 30000; ++i)
        line += "-Target=\"\"";
    EXPECT_THROW(tokenizeRBlockCommandLine(line), std::runtime_error);
}

}  // namespace
