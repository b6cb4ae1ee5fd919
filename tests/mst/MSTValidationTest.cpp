/*
 * Checks the report lines and the pass/fail result that validateMSTCommandString gives for MST
 * command strings, run under the MSTFeaturesOff fixture so every test starts with both self-test
 * features off. Each report is a block of lines: a header giving the operation, input and
 * validation status, then one row per parameter and any trailing warnings. A string with several
 * commands separated by "--" also gets a numbered summary block first. Most cases build their
 * input as a command letter followed by N colons, so the value lands in parameter position N.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Utility/FeatureList.h"
#include "MSTTestSupport.h"
#include "mst/MSTValidation.h"

namespace {

// Rule line that opens a command's report block, and also closes full reports; several tests
// compare against it at both ends.
const std::string R(132, '-');

// One whole-report case: the input string, the expected return value, and every report line in
// order.
struct ReportCase {
    const char* text;
    bool result;
    std::vector<std::string> lines;
};

// Compares the whole vector first, then line by line up to the shorter length, so a mismatch names
// the first differing index instead of only dumping both vectors. The trace quotes the input so
// that the empty-string case is still visible.
void ExpectReport(const ReportCase& c)
{
    SCOPED_TRACE(std::string("'") + c.text + "'");
    std::vector<std::string> lines;
    EXPECT_EQ(validateMSTCommandString(c.text, lines), c.result);
    EXPECT_EQ(lines, c.lines);
    for (size_t i = 0; i < std::min(lines.size(), c.lines.size()); ++i)
        EXPECT_EQ(lines[i], c.lines[i]) << "line " << i;
}

// The lines a report ends with.
std::vector<std::string> Tail(const std::vector<std::string>& lines, size_t count)
{
    return std::vector<std::string>(lines.end() - static_cast<long>(std::min(count, lines.size())), lines.end());
}

// Five lines the report appends when a stress Do Not Erase value is set; each continuation line is
// indented by ten spaces to sit under the text after "Warning:".
const std::vector<std::string> kDoNotEraseWarning = {
    "Warning:  Disabling 'Do Not Erase' will leave the drive in an unstable state and will cause a panic. "
    "A value of '1'",
    "          for this parameter is useful to abort MST midway and read flash in raw mode to verify that "
    "the specified",
    "          data patterns were written to the media.  The parameter should not be used otherwise, but "
    "instead be allowed",
    "          its default value of '0' [erase the drive]. If set to '1' [do not erase the drive], the drive "
    "should be",
    "          security erased before performing other operations.",
};

} // namespace

using MSTValidation = MSTFeaturesOff;

// Letters are case-insensitive. A missing value or extra text after the letter is a syntax error
// for commands with parameters, but only a warning for Erase, which still returns false. Too few
// parameters passes, with a warning and empty value cells for the defaulted rows, while too many
// fails. Unrecognized and empty commands get a short block with no operation header.
TEST_F(MSTValidation, ReportsOfSingleCommands)
{
    // Rows are a right-aligned name, four spaces, the padded value, then the unit; a refused value
    // puts " !  " before its message where an accepted one has four spaces. An overlong number
    // such as 123456789012 is reported as a decimal parse error rather than a syntax error.
    const ReportCase cases[] = {
        {"D:30", true,
         {R, "Operation   : MST Delay", "Input String: D:30", "Validation  : Passed", "",
          "Delay Interval" "    " "30" "     " "Seconds" "        " "Seconds to wait before executing.", R}},
        {"D:123456789012", false,
         {R, "Operation   : MST Delay", "Input String: D:123456789012", "Validation  : Failed", "",
          "Delay Interval" "    " "123456789012" "     " "Seconds" "     " "!" "  " "Error parsing decimal value", "",
          "Warning: Some parameters are not valid. [1] detected", R}},
        {"D", false,
         {R, "Operation   : MST Delay", "Input String: D", "Validation  : Failed", "",
          "Warning: Syntax error in parameter list."}},
        {"dx:1", false,
         {R, "Operation   : MST Delay", "Input String: dx:1", "Validation  : Failed", "",
          "Warning: Syntax error in parameter list."}},
        {"D:1:2", false,
         {R, "Operation   : MST Delay", "Input String: D:1:2", "Validation  : Failed", "",
          "Warning: Unexpected number of Delay parameters.  Expected 1, received 2"}},
        {"P:1.5Gbps", true,
         {R, "Operation   : MST PHY Burn-In", "Input String: P:1.5Gbps", "Validation  : Passed", "",
          "Warning: Unexpected number of PHY Burn-In parameters.  Expected 5, received 1",
          "         Assuming default values for remaining parameters.", "",
          "      PHY Speed" "    " "1.5Gbps    " " " "Speed       " "    " "Burn-In at 1.5 Gbps",
          "       Run Time" "    " "           " " " "Seconds     " "    " "Number of seconds to run the test",
          "   Disable SATA" "    " "           " " " "False       " "    "
          "Do not remain in MST mode after the test ends (do not keep SATA disabled)",
          "Blink Fault LED" "    " "           " " " "False       " "    " "Blink the activity LED",
          "    GPIO Select" "    " "           " " " "GPIO Pin    " "    " "GPIO selected pin number", R}},
        {"W:abc", false,
         {R, "Operation   : MST Write", "Input String: W:abc", "Validation  : Failed", "",
          "Warning: Unexpected number of Write parameters.  Expected 14, received 1",
          "         Assuming default values for remaining parameters.", "",
          "        Iterations" "    " "abc    " " " "Cycles       " " !  " "Syntax Error",
          "          Run Time" "    " "       " " " "Seconds      " "    " "Number of seconds to run the test",
          "     Write Pattern" "    " "       " " " "Pattern      " "    " "Data pattern to write",
          "       Skip Blocks" "    " "       " " " "False        " "    " "Do not skip blocks [default]",
          "      Disable SATA" "    " "       " " " "False        " "    "
          "Do not remain in MST mode after the test ends (do not keep SATA disabled)",
          "   Blink Fault LED" "    " "       " " " "False        " "    " "Blink the activity LED",
          "         PHY Speed" "    " "       " " " "0            " "    " "Do not use Burn-In SATA PHY",
          "     Cycle Timeout" "    " "       " " " "Seconds      " "    "
          "The maximum time allowed for a test cycle.  A timeout causes the self-test to abort.",
          "     Bit Threshold" "    " "       " " " "16 Errors    " "    "
          "The maximum number of bit errors to ignore before reporting",
          "     Random Blocks" "    " "       " " " "False        " "    "
          "Do not pick blocks randomly. Pick blocks sequentially when possible.",
          "      Do Not Erase" "    " "       " " " "False        " "    " "Erase the device at the end of the test.",
          " Record Cycle Time" "    " "       " " " "False        " "    "
          "Do not record the cycle start time as an MST event",
          "       GPIO Select" "    " "       " " " "GPIO Pin     " "    " "GPIO selected pin number",
          "Disable Read Retry" "    " "       " " " "False        " "    " "Enable Read Retry operation", "",
          "Warning: Some parameters are not valid. [1] detected", R}},
        {"E", true, {R, "Operation   : MST Erase", "Input String: E", "Validation  : Passed", R}},
        {"e", true, {R, "Operation   : MST Erase", "Input String: e", "Validation  : Passed", R}},
        {"E:", false,
         {R, "Operation   : MST Erase", "Input String: E:", "Validation  : Passed with warnings",
          "Warning: Erase does not have any parameters."}},
        {"Ex", false,
         {R, "Operation   : MST Erase", "Input String: Ex", "Validation  : Passed with warnings",
          "Warning: Erase does not have any parameters."}},
        {"X:1", false, {R, "Warning     : Unrecognized command found in input.", "Command     : X:1", R}},
        {"", false, {R, "Warning:  Empty command found in the input."}},
    };
    // Every case is checked even after one fails, since ExpectReport uses non-fatal expectations.
    for (const ReportCase& c : cases)
        ExpectReport(c);
}

// Ten colons put the value in position 10, which is Do Not Erase for Stress; the 22-line report
// holds that row at index 14. It ends with a blank line, the five warning lines and the rule,
// which is why seven lines are compared.
TEST_F(MSTValidation, StressWarnsWhenDoNotEraseIsSet)
{
    std::vector<std::string> lines;
    EXPECT_TRUE(validateMSTCommandString("S::::::::::1", lines));
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[1], "Operation   : MST Stress Mode");
    EXPECT_EQ(lines[3], "Validation  : Passed");
    EXPECT_EQ(lines[14], "             Do Not Erase" "    " "1    " " " "True        " "    " "Do not erase the device");
    std::vector<std::string> tail = {""};
    tail.insert(tail.end(), kDoNotEraseWarning.begin(), kDoNotEraseWarning.end());
    tail.push_back(R);
    EXPECT_EQ(Tail(lines, 7), tail);

    // An invalid value that reads as a number warns too, after the count.
    lines.clear();
    // 5 is refused, but it still reads as a number, so the Do Not Erase warning follows the
    // invalid-parameter count and the report has eight tail lines instead of seven.
    EXPECT_FALSE(validateMSTCommandString("s::::::::::5", lines));
    tail = {"", "Warning: Some parameters are not valid. [1] detected"};
    tail.insert(tail.end(), kDoNotEraseWarning.begin(), kDoNotEraseWarning.end());
    tail.push_back(R);
    EXPECT_EQ(Tail(lines, 8), tail);
    EXPECT_EQ(lines[3], "Validation  : Failed");

    // A zero value, an empty tenth position, or a nearly empty parameter list must not add the
    // warning, so the line before the closing rule is never the warning's last line.
    for (const char* text : {"S::::::::::0", "S:::::::::", "S:"}) {
        lines.clear();
        EXPECT_TRUE(validateMSTCommandString(text, lines)) << text;
        EXPECT_EQ(lines.back(), R) << text;
        EXPECT_NE(lines[lines.size() - 2], kDoNotEraseWarning.back()) << text;
    }
}

// With the idle-write feature off, Write takes 14 parameters, so fifteen fails and the report
// stops at the count warning without rows. Switching the feature on here relies on the fixture's
// TearDown to switch it off for later tests.
TEST_F(MSTValidation, WriteOffersIdleWriteOnlyWhenItsFeatureIsOn)
{
    // An input of "W" followed by fifteen colons supplies fifteen empty parameters, all of which
    // take their defaults.
    const std::string fifteen = "W" + std::string(15, ':');
    ExpectReport({fifteen.c_str(), false,
                  {R, "Operation   : MST Write", "Input String: " + fifteen, "Validation  : Failed", "",
                   "Warning: Unexpected number of Write parameters.  Expected 14, received 15"}});

    Tarvomeld::FeatureList::instance().set(MSTIdleWriteFeature, true);
    std::vector<std::string> lines;
    EXPECT_TRUE(validateMSTCommandString(fifteen, lines));
    // The report has five header lines (rule, operation, input, status, blank), fifteen rows and
    // one closing rule, which makes 21 lines; row index 19 is the fifteenth parameter.
    ASSERT_EQ(lines.size(), 5u + 15u + 1u) << "no warnings, one line per parameter";
    EXPECT_EQ(lines[3], "Validation  : Passed");
    EXPECT_EQ(lines[19], " Enable Idle Write" "    " "    " " " "False        " "    " "Disable Idle Write operation");

    lines.clear();
    EXPECT_TRUE(validateMSTCommandString("W:1", lines));
    // The expected count follows the feature, so a short Write now warns that it expected 15.
    EXPECT_EQ(lines[5], "Warning: Unexpected number of Write parameters.  Expected 15, received 1");
}

// The function appends to the vector it is given rather than clearing it, so "kept" stays first.
// The summary block numbers each command with its text, and one failing command makes the whole
// call return false, even though the Write block itself reports Passed.
TEST_F(MSTValidation, SeveralCommandsGetAHeaderAndEachItsBlock)
{
    std::vector<std::string> lines = {"kept"};
    EXPECT_FALSE(validateMSTCommandString("W:1--X", lines));
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"kept", R, "MST: 2 commands received", "1.   W:1", "2.   X", R}));
    EXPECT_EQ(lines[6], R);
    EXPECT_EQ(lines[7], "Operation   : MST Write");
    EXPECT_EQ(lines[9], "Validation  : Passed");
    // The Write block's closing rule is directly followed by the short block's opening rule for
    // the unrecognized X.
    EXPECT_EQ(Tail(lines, 5),
              (std::vector<std::string>{R, R, "Warning     : Unrecognized command found in input.", "Command     : X", R}));

    lines.clear();
    // A trailing "--" yields an empty second command, listed as "2.   " and reported with the
    // empty-command warning.
    EXPECT_FALSE(validateMSTCommandString("W:1--", lines));
    EXPECT_EQ(lines[2], "1.   W:1");
    EXPECT_EQ(lines[3], "2.   ");
    EXPECT_EQ(Tail(lines, 3), (std::vector<std::string>{R, R, "Warning:  Empty command found in the input."}));

    lines.clear();
    // Lower- and upper-case letters mix freely; all three commands are counted and all pass.
    EXPECT_TRUE(validateMSTCommandString("D:1--E--d:2", lines));
    EXPECT_EQ(lines[1], "MST: 3 commands received");
}

// Each case places one value at a given position and checks that command's row. An accepted value
// gets a description that can depend on the value, such as Blink Fault LED 2 versus 3. A refused
// value gets either the syntax message or the decimal-parse message. The P and D cases at
// 4294967295 and 4294967296 bound the accepted numbers.
TEST_F(MSTValidation, EachParameterRowShowsItsAcceptedAndRefusedTexts)
{
    const char* syntax = "Syntax Error";
    const char* decimal = "Error parsing decimal value";
    // The position field counts colons after the letter, so it is also the parameter's one-based
    // index.
    struct Case { char letter; size_t position; const char* name; const char* text; bool valid; const char* description; };
    const Case cases[] = {
        {'W', 1, "Iterations", "10", true, "Number of times to run the test"},
        {'W', 1, "Iterations", "1a", false, syntax},
        {'W', 1, "Iterations", "4294967296", false, decimal},
        {'W', 2, "Run Time", "60", true, "Number of seconds to run the test"},
        {'W', 2, "Run Time", "-1", false, syntax},
        {'W', 3, "Write Pattern", "0xA5", true, "Data pattern to write"},
        {'W', 3, "Write Pattern", "0xG", false, syntax},
        {'W', 4, "Skip Blocks", "1", true, "Skip blocks"},
        {'W', 4, "Skip Blocks", "2", false, syntax},
        {'W', 5, "Disable SATA", "1", true, "Remain in MST mode after the test ends (keep SATA disabled)."},
        {'W', 5, "Disable SATA", "yes", false, syntax},
        {'W', 6, "Blink Fault LED", "2", true, "Blink GPIO-13"},
        {'W', 6, "Blink Fault LED", "4", false, syntax},
        {'W', 7, "PHY Speed", "3Gbps", true, "Burn-In at 3 Gbps"},
        {'W', 7, "PHY Speed", "3gbps", false, syntax},
        {'W', 8, "Cycle Timeout", "5",  true,
         "The maximum time allowed for a test cycle.  A timeout causes the self-test to abort."},
        {'W', 8, "Cycle Timeout", "5s", false, syntax},
        {'W', 9, "Bit Threshold", "100", true, "The maximum number of bit errors to ignore before reporting"},
        {'W', 9, "Bit Threshold", "99999999999", false, decimal},
        {'W', 10, "Random Blocks", "0", true, "Do not pick blocks randomly. Pick blocks sequentially when possible."},
        {'W', 10, "Random Blocks", "01", false, syntax},
        {'W', 11, "Do Not Erase", "1", true, "Do not erase the device"},
        {'W', 11, "Do Not Erase", "true", false, syntax},
        {'W', 12, "Record Cycle Time", "1", true, "Record the cycle start time as an MST event"},
        {'W', 12, "Record Cycle Time", "x", false, syntax},
        {'W', 13, "GPIO Select", "13", true, "GPIO selected pin number"},
        {'W', 13, "GPIO Select", "12", false, syntax},
        {'W', 14, "Disable Read Retry", "1", true, "Disable Read Retry operation"},
        {'W', 14, "Disable Read Retry", "2", false, syntax},
        {'P', 1, "PHY Speed", "0", true, "Do not use Burn-In SATA PHY"},
        {'P', 1, "PHY Speed", "1.5gbps", false, syntax},
        {'P', 2, "Run Time", "4294967295", true, "Number of seconds to run the test"},
        {'P', 3, "Disable SATA", "0", true,
         "Do not remain in MST mode after the test ends (do not keep SATA disabled)."},
        {'P', 4, "Blink Fault LED", "3", true, "RS232 TXD"},
        {'P', 5, "GPIO Select", "13", true, "GPIO selected pin number"},
        {'P', 5, "GPIO Select", "013", false, syntax},
        {'D', 1, "Delay Interval", "0", true, "Seconds to wait before executing."},
        {'D', 1, "Delay Interval", "4294967296", false, decimal},
        {'S', 1, "Iterations", "3", true, "Number of times to run the test"},
        {'S', 2, "Add Program Failures", "1", true, "Add program failures to grown defects list"},
        {'S', 2, "Add Program Failures", "on", false, syntax},
        {'S', 3, "Random Blocks", "1", true, "Pick blocks randomly"},
        {'S', 4, "Lower Pages Write Pattern", "0xffffffff", true, "Data pattern to write"},
        {'S', 4, "Lower Pages Write Pattern", "0x123456789", false, syntax},
        {'S', 5, "Upper Pages Write Pattern", "5A5A", true, "Data pattern to write"},
        {'S', 6, "Cycle Timeout", "x1", false, syntax},
        {'S', 7, "Blink Fault LED", "1", true, "Blink the fault LED"},
        {'S', 8, "Record Cycle Time", "0", true, "Do not record the cycle start time as an MST event."},
        {'S', 9, "GPIO Select", "14", false, syntax},
        {'S', 10, "Do Not Erase", "0", true, "Erase the device at the end of the test."},
    };
    for (const Case& c : cases) {
        // For example, {'W', 3, "Write Pattern", "0xA5"} builds "W:::0xA5".
        const std::string text = std::string(1, c.letter) + std::string(c.position, ':') + c.text;
        SCOPED_TRACE(text);
        std::vector<std::string> lines;
        EXPECT_EQ(validateMSTCommandString(text, lines), c.valid);
        const std::string start = std::string(c.name) + "    " + c.text + " ";
        auto row = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            // The match must begin exactly where the row's alignment padding ends, so the text
            // cannot match inside a description. The npos check stops an all-space line from
            // matching, since both finds would then be npos.
            return line.find_first_not_of(' ') == line.find(start) && line.find(start) != std::string::npos;
        });
        ASSERT_NE(row, lines.end());
        // Valid rows end with four spaces and the description; refused rows end with " !  " and
        // the error message.
        const std::string end = (c.valid ? std::string("    ") : std::string(" !  ")) + c.description;
        EXPECT_TRUE(row->ends_with(end)) << *row;
        // A single refused value flips the whole status line to Failed, and an accepted one leaves
        // it Passed.
        EXPECT_EQ(lines[3], std::string("Validation  : ") + (c.valid ? "Passed" : "Failed"));
    }
}
