/*
 * Tests how a command parameter copied from its definition table takes a text. set() first checks
 * the text against the parameter's pattern, then runs its validator and converter, and fills in
 * the value, short name and description from the result. The validators and converters are also
 * tested on their own, and the cases show where they accept more than set() does, such as any case
 * in PHY speeds or an upper-case hex prefix. Internal errors inside set() must leave the parameter
 * invalid and keep its earlier value.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mst/MSTParameter.h"
#include "mst/MSTParameterTables.h"

namespace {

// A fresh copy of the definition at position (from 1) of a command's list.
MSTParameter Fresh(const std::vector<MSTParameter>& definitions, size_t position)
{
    // at() throws std::out_of_range for a position of 0 (it wraps to the largest size_t) or past
    // the end, so a wrong position stops the test instead of reading another definition.
    return copyParameterList(definitions).at(position - 1);
}

// One call of set(): the table and 1-based position to copy from, the text, and each field the
// parameter must hold afterwards.
struct SetCase {
    const char* what;
    const std::vector<MSTParameter>* definitions;
    size_t position;
    const char* text;
    bool valid;
    uint32_t value;
    const char* shortName;
    const char* description;
};

} // namespace

TEST(MSTParameter, SetChecksNamesAndConvertsEachKindOfText)
{
    const auto* W = &WriteParameters;
    const auto* S = &StressParameters;
    const char* allowed = "The maximum number of bit errors to ignore before reporting";
    // The messages show the order of the checks. "abc" and "-1" fail the pattern with "Syntax
    // Error" before the decimal validator runs, while "4294967296", one past the largest uint32_t,
    // passes the pattern and fails only on overflow. An empty text is valid and gives the
    // default's short name, such as "16 Errors" for Bit Threshold.
    const SetCase cases[] = {
        {"Skip Blocks", W, 4, "", true, 0, "False", "Do not skip blocks [default]"},
        {"Skip Blocks", W, 4, "1", true, 1, "True", "Skip blocks"},
        {"Skip Blocks", W, 4, "2", false, 0, "Unrecognized value", "Syntax Error"},
        {"Iterations", W, 1, "abc", false, 0, "Cycles", "Syntax Error"},
        {"Iterations", W, 1, "007", true, 7, "Cycles", "Number of times to run the test"},
        {"Iterations", W, 1, "4294967295", true, 4294967295u, "Cycles", "Number of times to run the test"},
        {"Iterations", W, 1, "4294967296", false, 0, "Cycles", "Error parsing decimal value"},
        {"Iterations", W, 1, "99999999999", false, 0, "Cycles", "Error parsing decimal value"},
        {"Iterations", W, 1, "-1", false, 0, "Cycles", "Syntax Error"},
        {"Write Pattern", W, 3, "0xA5A5A5A5", true, 0xA5A5A5A5u, "Pattern", "Data pattern to write"},
        {"Write Pattern", W, 3, "FFFFFFFF", true, 0xFFFFFFFFu, "Pattern", "Data pattern to write"},
        {"Write Pattern", W, 3, "0x", true, 0, "Pattern", "Data pattern to write"},
        {"Write Pattern", W, 3, "123456789", false, 0, "Pattern", "Syntax Error"},
        {"Write Pattern", W, 3, "0X12", false, 0, "Pattern", "Syntax Error"},
        {"Lower Pages Write Pattern", S, 4, "0x0000beef", true, 0xBEEF, "Pattern", "Data pattern to write"},
        {"PHY Speed", W, 7, "1.5Gbps", true, 1, "Speed", "Burn-In at 1.5 Gbps"},
        {"PHY Speed", W, 7, "6Gbps", true, 3, "Speed", "Burn-In at 6 Gbps"},
        {"PHY Speed", W, 7, "3gbps", false, 0, "Unrecognized value", "Syntax Error"},
        {"PHY Speed", W, 7, "1x5Gbps", false, 0, "Unrecognized value", "Syntax Error"},
        {"PHY Speed", W, 7, "0", true, 0, "", "Do not use Burn-In SATA PHY"},
        {"PHY Speed", W, 7, "", true, 0, "0", "Do not use Burn-In SATA PHY"},
        {"GPIO Select", W, 13, "13", true, 13, "GPIO Pin", "GPIO selected pin number"},
        {"GPIO Select", W, 13, "12", false, 0, "GPIO Pin", "Syntax Error"},
        {"Blink Fault LED", W, 6, "3", true, 3, "RS232 TXD", "RS232 TXD"},
        {"Blink Fault LED", W, 6, "4", false, 0, "Unrecognized value", "Syntax Error"},
        {"Bit Threshold", W, 9, "", true, 0, "16 Errors", allowed},
        {"Bit Threshold", W, 9, "100", true, 100, "Errors", allowed},
        {"Enable Idle Write", W, 15, "1", true, 1, "True", "Enable Idle Write operation"},
    };
    for (const SetCase& c : cases) {
        // Each case copies afresh, because set() keeps the value of an earlier text.
        MSTParameter p = Fresh(*c.definitions, c.position);
        ASSERT_EQ(p.name, c.what);
        p.set(c.text);
        SCOPED_TRACE(std::string(c.what) + " '" + c.text + "'");
        // The text is stored as given, even when it is rejected.
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.isValid(), c.valid);
        EXPECT_EQ(p.value, c.value);
        EXPECT_EQ(p.shortName, c.shortName);
        EXPECT_EQ(p.description, c.description);
    }
}

TEST(MSTParameter, ValidatorsAndConvertersOnTheirOwn)
{
    // An empty string back from a validator means the text is accepted; otherwise the string is
    // the error message.
    EXPECT_EQ(validateNothing("anything"), "");
    for (const char* text : {"0x", "A5", "0XfF", " 12", "0"})
        EXPECT_EQ(validateHex(text), "") << text;
    for (const char* text : {"x1", "", "g", "-"})
        EXPECT_EQ(validateHex(text), "Error parsing hexadecimal value") << text;
    // The decimal validator accepts a leading blank and trailing letters ("12abc"), and rejects
    // anything past 32 bits however many digits it has.
    for (const char* text : {"0", "4294967295", " 7", "12abc"})
        EXPECT_EQ(validateDecimal(text), "") << text;
    for (const char* text : {"", "abc", "4294967296", "18446744073709551617"})
        EXPECT_EQ(validateDecimal(text), "Error parsing decimal value") << text;

    // Only the exact text "1" converts to 1; "01", " 1" and "true" all give 0.
    EXPECT_EQ(convertBool("1"), 1u);
    for (const char* text : {"01", " 1", "0", "", "true"})
        EXPECT_EQ(convertBool(text), 0u) << text;
    // The converter accepts any case, yet set() rejects "3gbps" in the cases above, so the case
    // rule comes from the checks set() runs first. A trailing blank matches no speed and gives 0.
    EXPECT_EQ(convertPhySpeed("3gbps"), 2u) << "the converter itself ignores case";
    EXPECT_EQ(convertPhySpeed("1.5GBPS"), 1u);
    EXPECT_EQ(convertPhySpeed("0"), 0u);
    EXPECT_EQ(convertPhySpeed("3Gbps "), 0u);
    // The hex converter reads "0x" alone and the empty text as 0, and takes either case of the
    // prefix, which Write Pattern's set() does not.
    EXPECT_EQ(convertHex("0x"), 0u);
    EXPECT_EQ(convertHex("0XfF"), 0xFFu);
    EXPECT_EQ(convertHex("ffffffff"), 0xFFFFFFFFu);
    EXPECT_EQ(convertHex(""), 0u);
    EXPECT_EQ(convertDecimal(""), 0u);
    EXPECT_EQ(convertDecimal("0042"), 42u);
    EXPECT_EQ(convertZero("17"), 0u);
}

TEST(MSTParameter, InternalErrorNeverLeavesTheParameterValid)
{
    // A pattern that cannot compile and a converter that throws both end in the same
    // internal-error description.
    MSTParameter badPattern = Fresh(DelayParameters, 1);
    badPattern.pattern = "(";
    badPattern.set("5");
    EXPECT_FALSE(badPattern.isValid());
    EXPECT_EQ(badPattern.description, "[Internal Error: Regular expression initialization error]");
    EXPECT_EQ(badPattern.shortName, "Seconds") << "named before the check";

    MSTParameter throwing = Fresh(DelayParameters, 1);
    // The value is set to 9 first so the test can see that a throwing converter leaves it
    // untouched.
    throwing.value = 9;
    throwing.converter = [](const std::string&) -> uint32_t { throw std::runtime_error("conversion"); };
    throwing.set("5");
    EXPECT_FALSE(throwing.isValid());
    EXPECT_EQ(throwing.description, "[Internal Error: Regular expression initialization error]");
    EXPECT_EQ(throwing.value, 9u) << "the value is left as it was";

    MSTParameter empty = Fresh(DelayParameters, 1);
    empty.pattern = "(";
    // The broken pattern would fail any checked text, so a valid result shows that the empty text
    // skips the checks.
    empty.set("");
    EXPECT_TRUE(empty.isValid()) << "an empty text is the default and is never checked";
}

TEST(MSTParameter, SetKeepsTheValueOfAnEarlierText)
{
    // An empty text falls back on the stored value and a rejected text does not overwrite it, so
    // 30 from the first call survives both.
    MSTParameter p = Fresh(DelayParameters, 1);
    p.set("30");
    p.set("");
    EXPECT_TRUE(p.isValid());
    EXPECT_EQ(p.value, 30u);
    p.set("x");
    EXPECT_FALSE(p.isValid());
    EXPECT_EQ(p.value, 30u);
}
