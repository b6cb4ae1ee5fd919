/*
 * Tests the MST word-stream path: QZ_CompileMSTCommandString turns a command string into an
 * allocated word array, and parseMSTCommandString with serializeMSTCommandList does the same in
 * two steps. describeMSTWordStream turns a stream back into an annotated listing. As the cases
 * show, each command is a code word, a parameter count, then (parameter id, value) pairs, and the
 * stream ends with kSentinel; an unrecognized command compiles to 0xFFFF with count 0.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "mst/MSTWordStream.h"

namespace {

using Words = std::vector<unsigned int>;
// Final word of every well-formed stream; the listing labels it "Sentinel" and reports an error
// when the stream does not end with it.
const unsigned int kSentinel = 0x8888CAFE;

struct Compiled {
    uint32_t result;
    Words words;
    std::string printed;
};

// Captures stdout for the call and hands the returned array to a unique_ptr<unsigned int[]>, which
// releases it with delete[]. The words are copied only when the function set the pointer, so a
// failed compile yields an empty vector.
Compiled Compile(const char* text)
{
    unsigned int* words = nullptr;
    unsigned int count = 0;
    StdoutCapture capture;
    uint32_t result = QZ_CompileMSTCommandString(text, &words, &count);
    std::unique_ptr<unsigned int[]> owned(words);
    Compiled compiled{result, {}, capture.finish()};
    if (words)
        compiled.words.assign(words, words + count);
    return compiled;
}

// The annotation column of a listing line.
std::vector<std::string> Annotations(const std::vector<std::string>& lines)
{
    // Listing lines are fixed-width: label 4, index 4, decimal 12, gap 4, hex 12, gap 8, which
    // puts the annotation at column 44. Lines with no annotation are shown marked up, so a
    // mismatch with the expected annotation is visible in the failure output.
    std::vector<std::string> notes;
    for (const std::string& line : lines)
        notes.push_back(line.size() > 44 ? line.substr(44) : "<short line: " + line + ">");
    return notes;
}

} // namespace

// Parameters left empty are dropped, so "W:" and "W" both give count 0. "W:5::0xA5" gives count 2
// with pairs (1, 5) and (3, 0xA5), and "E:1" compiles to a bare Erase. "d:0" keeps its value,
// while "S:::::::::13" gives no parameters.
TEST(MSTWordStream, CompilesCommandStringsWithoutTheirDefaults)
{
    struct Case { const char* text; Words words; };
    const Case cases[] = {
        {"D:30--E", {0x1004, 1, 1, 30, 0x1002, 0, kSentinel}},
        {"W:", {0x1001, 0, kSentinel}},
        {"W", {0x1001, 0, kSentinel}},
        {"W:5::0xA5", {0x1001, 2, 1, 5, 3, 0xA5, kSentinel}},
        {"W::::::2", {0x1001, 2, 7, 2, 14, 13, kSentinel}},
        {"p:6Gbps:::1", {0x1003, 2, 1, 3, 7, 1, kSentinel}},
        {"S:10:1::0xdeadbeef", {0x1005, 3, 1, 10, 2, 1, 4, 0xDEADBEEF, kSentinel}},
        {"S:::::::::13", {0x1005, 0, kSentinel}},
        {"d:0", {0x1004, 1, 1, 0, kSentinel}},
        {"x:7--E:1", {0xFFFF, 0, 0x1002, 0, kSentinel}},
    };
    for (const Case& c : cases) {
        Compiled compiled = Compile(c.text);
        EXPECT_EQ(compiled.result, 0u) << c.text;
        EXPECT_EQ(compiled.words, c.words) << c.text;
        EXPECT_EQ(compiled.printed, "") << c.text;
    }
}

// A string that fails to compile returns 0xDEADBEEF and prints one exception line. It leaves the
// caller's pointer and count exactly as they were, which the marker value and the 77 detect.
TEST(MSTWordStream, StringsThatDoNotCompileLeaveTheOutputsAlone)
{
    for (const char* text : {"", "D:1--", "--E", "W:abc", "D:30--D:x", "D:4294967296"}) {
        unsigned int marker = 0xA5A5A5A5;
        unsigned int* words = &marker;
        unsigned int count = 77;
        StdoutCapture capture;
        EXPECT_EQ(QZ_CompileMSTCommandString(text, &words, &count), 0xDEADBEEFu) << text;
        EXPECT_EQ(capture.finish(), "Exception: Command is invalid\n") << text;
        EXPECT_EQ(words, &marker) << text;
        EXPECT_EQ(count, 77u) << text;
    }

    unsigned int* words = nullptr;
    unsigned int count = 0;
    StdoutCapture capture;
    // Null arguments give the same status but print nothing and touch neither output.
    EXPECT_EQ(QZ_CompileMSTCommandString(nullptr, &words, &count), 0xDEADBEEFu);
    EXPECT_EQ(QZ_CompileMSTCommandString("E", nullptr, &count), 0xDEADBEEFu);
    EXPECT_EQ(QZ_CompileMSTCommandString("E", &words, nullptr), 0xDEADBEEFu);
    EXPECT_EQ(capture.finish(), "");
    EXPECT_EQ(words, nullptr);
    EXPECT_EQ(count, 0u);
}

// Passing false writes every parameter, so P gets all five pairs with zeros for unset values;
// passing true keeps only non-default pairs, and an empty list is just the sentinel. A command or
// parameter whose validity flag is false makes serialization throw, even after a valid command.
TEST(MSTWordStream, SerialiserKeepsDefaultsOnRequestAndRefusesInvalidCommands)
{
    std::vector<MSTCommand> commands;
    ASSERT_TRUE(parseMSTCommandString(commands, "D:--E--P:3Gbps"));
    EXPECT_EQ(serializeMSTCommandList(commands, false),
              (Words{0x1004, 1, 1, 0, 0x1002, 0, 0x1003, 5, 1, 2, 2, 0, 6, 0, 7, 0, 8, 0, kSentinel}));
    EXPECT_EQ(serializeMSTCommandList(commands, true), (Words{0x1004, 0, 0x1002, 0, 0x1003, 1, 1, 2, kSentinel}));
    EXPECT_EQ(serializeMSTCommandList({}, true), (Words{kSentinel}));

    MSTCommand invalidEntry{0x1004, "D", true, {{3, 1, "x", 0, false}}};
    MSTCommand invalidCommand{0xFFFF, "", false, {}};
    for (const MSTCommand& command : {invalidEntry, invalidCommand}) {
        try {
            serializeMSTCommandList({commands[0], command}, true);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Command is invalid");
        }
    }
}

// Words after an unrecognized command code are marked as stopped. A stream that does not end with
// the sentinel gets a closing error line, and an empty stream gives a single line.
TEST(MSTWordStream, ListingAnnotatesEveryWord)
{
    EXPECT_EQ(describeMSTWordStream({0x1004, 1, 1, 30, kSentinel}),
              (std::vector<std::string>{
                  "Word" "   0" "        4100" "    " "0x1004      " "        " "DELAY command",
                  "    " "   1" "           1" "    " "0x1         " "        " "1 parameter expected",
                  "    " "   2" "           1" "    " "0x1         " "        " "Delay Interval",
                  "    " "   3" "          30" "    " "0x1E        " "        " "Value #1",
                  "    " "   4" "  2290666238" "    " "0x8888CAFE  " "        " "Sentinel",
              }));

    EXPECT_EQ(describeMSTWordStream({0x1234, 5, 6}),
              (std::vector<std::string>{
                  "Word" "   0" "        4660" "    " "0x1234      " "        ",
                  "    " "   1" "           5" "    " "0x5         " "        " "[Parsing stopped at invalid entry]",
                  "    " "   2" "           6" "    " "0x6         " "        " "[Parsing stopped at invalid entry]",
                  "Error:  No sentinel value discovered",
              }));

    EXPECT_EQ(describeMSTWordStream({}), (std::vector<std::string>{"Empty argument list"}));
}

// Count words read "N parameter(s) expected", and zero reads as no non-default parameters. An id
// that the current command does not know stops parsing, and each later word is marked stopped,
// including words after a sentinel. A declared count larger than the pairs present simply lists
// what is there.
TEST(MSTWordStream, ListingFollowsEachCommandsParameterNames)
{
    const std::string stopped = "[Parsing stopped at invalid entry]";
    struct Case { Words words; std::vector<std::string> notes; };
    const Case cases[] = {
        {{0x1003, 2, 1, 3, 7, 2, 0x1002, 0, 0x1002, 1, 5, 9, kSentinel, 7},
         {"PHYBURNIN command", "2 parameters expected", "Burn-In Speed", "Value #1", "Blink Fault LED", "Value #2",
          "ERASE command", "No non-default parameters supplied", "ERASE command", "1 parameter expected",
          "Unrecognized parameter type", stopped, stopped, stopped}},
        {{0x1001, 1, 16, 1, 0x1005, 1, 2, 1, kSentinel, 0x1001},
         {"WRITE command", "1 parameter expected", "Enable Idle Write", "Value #1", "STRESS command",
          "1 parameter expected", "Add Program Failues", "Value #1", "Sentinel", stopped}},
        {{0x1001, 1, 4, 0, kSentinel},
         {"WRITE command", "1 parameter expected", "Unrecognized parameter type", stopped, stopped}},
        {{kSentinel}, {"Sentinel"}},
        {{0x1004, 3, 1, 5}, {"DELAY command", "3 parameters expected", "Delay Interval", "Value #1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = describeMSTWordStream(c.words);
        std::vector<std::string> expected = c.notes;
        // The error line appears whenever the last word is not the sentinel, even if a sentinel
        // came earlier, so it is popped before comparing annotations.
        bool endsWithSentinel = c.words.back() == kSentinel;
        if (!endsWithSentinel)
            lines.pop_back();
        EXPECT_EQ(Annotations(lines), expected) << testing::PrintToString(c.words);
        EXPECT_EQ(describeMSTWordStream(c.words).back() == "Error:  No sentinel value discovered", !endsWithSentinel);
    }
}

// Compiling a string that sets parameters on every command kind must produce a stream whose
// listing names every command and parameter and ends at the sentinel.
TEST(MSTWordStream, CompiledStreamsListWithoutComplaint)
{
    Compiled compiled = Compile("W:5::0xA5:1:1:3:6Gbps:60:16:1:1:1:13:1:1--P:1.5Gbps:9--D:30--E--S:2:1:1:1:2");
    ASSERT_EQ(compiled.result, 0u);
    for (const std::string& line : describeMSTWordStream(compiled.words)) {
        EXPECT_EQ(line.find("Unrecognized"), std::string::npos) << line;
        EXPECT_EQ(line.find("stopped"), std::string::npos) << line;
        EXPECT_EQ(line.find("No sentinel"), std::string::npos) << line;
    }
}
