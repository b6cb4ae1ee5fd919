/*
 * Tests parseMSTCommandString and parseMSTCommand, which turn text such as "W:1--D:30--E" into
 * MSTCommand records. Each record holds an opcode picked by the first letter, a validity flag and
 * a list of numbered entries with text, parsed value and their own validity. Table cases check the
 * opcode, the letter as typed, the entry count and chosen entries: blank fields filled with
 * defaults, GPIO selection derived from the LED field, and stray dashes turning into extra
 * commands. applyGpioSelection is also called directly on hand-built lists.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mst/MSTCommandParser.h"

namespace {

// One expected entry, picked by its position in the command's list.
struct EntryCheck {
    // Positions are 1-based and are read with at(position - 1).
    size_t position;
    MSTCommandEntry entry;
};

struct CommandCheck {
    uint32_t opcode;
    const char* letter;
    bool valid;
    size_t entryCount;
    std::vector<EntryCheck> entries;
};

struct ParseCase {
    const char* text;
    bool result;
    std::vector<CommandCheck> commands;
};

// X is the opcode the parser gives unknown or leftover text.
const uint32_t W = 0x1001, E = 0x1002, P = 0x1003, D = 0x1004, S = 0x1005, X = 0xFFFF;

std::string Repeat(const char* piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Every field is compared, so a default entry (empty text, value 0, valid) can be told apart from
// a parsed one.
void ExpectEntry(const MSTCommandEntry& actual, const MSTCommandEntry& expected)
{
    EXPECT_EQ(actual.commandType, expected.commandType);
    EXPECT_EQ(actual.parameterNumber, expected.parameterNumber);
    EXPECT_EQ(actual.text, expected.text);
    EXPECT_EQ(actual.value, expected.value);
    EXPECT_EQ(actual.valid, expected.valid);
}

} // namespace

TEST(MSTCommandParser, ParsesCommandStrings)
{
    const std::string sixteen = "W" + Repeat(":1", 16);
    // Highlights: "W" alone and sixteen W values both give no entries; "Write:5" maps to W with no
    // entries, and E never has entries. "6Gbps" keeps its text with value 3. An LED value of 2
    // fills the GPIO select with "13". "--" at the end or doubled gives an invalid X, while "---"
    // leaves a valid "-" command.
    const ParseCase cases[] = {
        {"D:30", true, {{D, "D", true, 1, {{1, {3, 1, "30", 30, true}}}}}},
        {"w:5", true,
         {{W, "w", true, 15,
           {{1, {0, 1, "5", 5, true}}, {2, {0, 2, "", 0, true}}, {13, {0, 14, "", 0, true}},
            {15, {0, 16, "", 0, true}}}}}},
        {"W", true, {{W, "W", true, 0, {}}}},
        {"W:", true, {{W, "W", true, 15, {{1, {0, 1, "", 0, true}}}}}},
        {"W::::::2", true, {{W, "W", true, 15, {{6, {0, 7, "2", 2, true}}, {13, {0, 14, "13", 13, true}}}}}},
        {"P::::2", true, {{P, "P", true, 5, {{4, {1, 7, "2", 2, true}}, {5, {1, 8, "13", 13, true}}}}}},
        {"S:::::::2", true, {{S, "S", true, 10, {{7, {4, 7, "2", 2, true}}, {9, {4, 9, "13", 13, true}}}}}},
        {"p:6Gbps:120", true,
         {{P, "p", true, 5, {{1, {1, 1, "6Gbps", 3, true}}, {2, {1, 2, "120", 120, true}}}}}},
        {sixteen.c_str(), true, {{W, "W", true, 0, {}}}},
        {"X:1", true, {{X, "X", true, 0, {}}}},
        {"E", true, {{E, "E", true, 0, {}}}},
        {"E:", true, {{E, "E", true, 0, {}}}},
        {"e:1", true, {{E, "e", true, 0, {}}}},
        {"Write:5", true, {{W, "W", true, 0, {}}}},
        {"W:abc", false, {{W, "W", true, 15, {{1, {0, 1, "abc", 0, false}}}}}},
        {"D:1--", false, {{D, "D", true, 1, {}}, {X, "", false, 0, {}}}},
        {"D:1----D:2", false, {{D, "D", true, 1, {}}, {X, "", false, 0, {}}, {D, "D", true, 1, {}}}},
        {"D:1---D:2", true, {{D, "D", true, 1, {}}, {X, "-", true, 0, {}}}},
        {"", false, {{X, "", false, 0, {}}}},
        {"W:1--D:30--E", true, {{W, "W", true, 15, {}}, {D, "D", true, 1, {}}, {E, "E", true, 0, {}}}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        std::vector<MSTCommand> commands;
        EXPECT_EQ(parseMSTCommandString(commands, c.text), c.result);
        ASSERT_EQ(commands.size(), c.commands.size());
        for (size_t i = 0; i < commands.size(); ++i) {
            const MSTCommand& command = commands[i];
            const CommandCheck& expected = c.commands[i];
            SCOPED_TRACE("command " + std::to_string(i));
            EXPECT_EQ(command.opcode, expected.opcode);
            EXPECT_EQ(command.letter, expected.letter);
            EXPECT_EQ(command.valid, expected.valid);
            ASSERT_EQ(command.entries.size(), expected.entryCount);
            for (const EntryCheck& check : expected.entries) {
                SCOPED_TRACE("entry " + std::to_string(check.position));
                ExpectEntry(command.entries.at(check.position - 1), check.entry);
            }
        }
    }
}

// The parameter numbers per letter are not contiguous: W skips 4, P uses 1, 2, 6, 7, 8, D has only
// 1, and S runs 1 to 10. Every blank entry is a default.
TEST(MSTCommandParser, EveryEntryOfALetterCarriesItsCommandTypeAndNumber)
{
    struct Case { const char* text; uint32_t type; std::vector<uint32_t> numbers; };
    const Case cases[] = {
        {"W:", 0, {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"P:", 1, {1, 2, 6, 7, 8}},
        {"D:", 3, {1}},
        {"S:", 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        MSTCommand command = parseMSTCommand(c.text);
        std::vector<uint32_t> numbers;
        for (const MSTCommandEntry& entry : command.entries) {
            EXPECT_EQ(entry.commandType, c.type) << c.text;
            EXPECT_TRUE(entry.isDefault()) << c.text << " " << entry.parameterNumber;
            numbers.push_back(entry.parameterNumber);
        }
        EXPECT_EQ(numbers, c.numbers) << c.text;
    }
}

// Commands are appended to the existing vector, and the result is false while any command in it is
// invalid, including one from an earlier call.
TEST(MSTCommandParser, ResultCoversCommandsAlreadyInTheList)
{
    std::vector<MSTCommand> commands;
    EXPECT_FALSE(parseMSTCommandString(commands, "D:x"));
    EXPECT_FALSE(parseMSTCommandString(commands, "D:30")) << "the earlier invalid command still counts";
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_TRUE(commands[1].entries.at(0).valid);
}

TEST(MSTCommandParser, GpioSelectionFollowsTheLedWhateverWasGiven)
{
    // An invalid GPIO text is replaced, so the command string passes.
    std::vector<MSTCommand> commands;
    EXPECT_TRUE(parseMSTCommandString(commands, "W::::::2:::::::12"));
    // The GPIO select entry (index 12, parameter 14) gets "13" from the LED value 2, whatever text
    // was given for it.
    ExpectEntry(commands.at(0).entries.at(12), {0, 14, "13", 13, true});

    // A valid "13" without the LED on GPIO 13 falls back to the default.
    MSTCommand command = parseMSTCommand("P::::1:13");
    // Index 4 is parameter 8, the P list's GPIO select, reset to a default because the LED value 1
    // does not select GPIO 13.
    ExpectEntry(command.entries.at(4), {1, 8, "", 0, true});

    // Lists without a GPIO Select entry or without an LED entry.
    std::vector<MSTCommandEntry> noGpio = {{0, 7, "2", 2, true}};
    // A list without a GPIO select entry is left exactly as given.
    applyGpioSelection(noGpio, 14);
    ASSERT_EQ(noGpio.size(), 1u);
    ExpectEntry(noGpio[0], {0, 7, "2", 2, true});
    std::vector<MSTCommandEntry> noLed = {{0, 14, "x", 5, false}};
    applyGpioSelection(noLed, 14);
    // Without an LED entry the GPIO select entry becomes a valid default, and its invalid text and
    // value are dropped.
    ExpectEntry(noLed[0], {0, 14, "", 0, true});
}
