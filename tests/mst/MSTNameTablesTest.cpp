/*
 * Checks the fixed name tables of the MST code: code tables searched by value with a fallback row,
 * and event-type tables indexed by type with a final "Unknown Type" row for any index past the
 * named ones. It also checks the state, result and status-line texts for each log version, and the
 * fixed-column lines that describe command entries and whole commands. The expected rows are
 * listed here in full, so a change to any name or description text fails a test.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mst/MSTNameTables.h"

namespace {

// Each case lists every row a code table should hold besides its fallback, and the fallback it
// should return for other codes.
struct SortedCase {
    const char* name;
    const CodeNameTable* table;
    // getter is the free function that returns a code's short name for this table.
    std::function<std::string(uint32_t)> getter; // empty: the table has none
    std::vector<CodeName> rows;
    CodeName fallback;
};

std::vector<SortedCase> ExpectedSortedTables()
{
    // This fallback is shared by the write, phy burn-in, delay and erase tables. The command and
    // stress tables have their own.
    const CodeName unknownWrite{0, "Unknown", "Unknown MST Write code"};
    return {
        {"commands", &MSTCommandCodeNames, getMSTCommandName,
         {{0x1001, "Write", "MST Write Command         0x1001"},
          {0x1002, "Erase", "MST Erase Command         0x1002"},
          {0x1003, "PhyBurnIn", "MST Phy Burn-In Command   0x1003"},
          {0x1004, "Delay", "MST Delay Command         0x1004"},
          {0x1005, "Stress", "MST Stress Mode Command   0x1005"}},
         {0, "Unknown", "Unknown MST Command"}},
        {"write", &MSTWriteCodeNames, getWriteParameterName,
         {{1, "Number of Cycles", "Number of Cycles 0x01"},
          {2, "Cycle Run time", "Cycle Run time 0x02"},
          {3, "Data Pattern", "Data Pattern 0x03"},
          {5, "Skip Blocks", "Skip Blocks0x05"},
          {6, "Remain in MST Mode", "Remain in MST Mode 0x06 (keep SATA disabled)"},
          {7, "Blink Fault LED", "Blink Fault LED 0x07"},
          {8, "Burn-In SATA PHY", "Burn-In SATA PH 0x08"},
          {9, "Cycle Timeout", "Cycle Timout 0x09"},
          {10, "Bit Error Threshold", "Bit Error Threshold 0x0A"},
          {11, "Pick Random Blocks", "Pick Random Blocks 0x0B"},
          {12, "Do Not Erase Drive", "Do Not Erase Drive 0x0C"},
          {13, "Record Cycle Write Time", "Record Cycle Write Time 0x0D"},
          {14, "GPIO Pin Select", "GPIO Pin Select 0x0E"},
          {15, "Disable Read Retry", "Disable Read Retry 0x0F"},
          {16, "Enable Idle Write", "Enable Idle Write 0x10"}},
         unknownWrite},
        {"phy burn-in", &MSTPhyBurnInCodeNames, getPhyBurnInParameterName,
         {{1, "Burn-In Speed", "Burn-In Speed 0x01"},
          {2, "Run Time", "Run Time 0x02"},
          {6, "Remain in MST Mode", "Keep SATA Disabled 0x06 (keep SATA disabled)"},
          {7, "Blink Fault LED", "Blink Fault LED 0x07"},
          {8, "GPIO Pin Select", "GPIO Pin Select 0x08"}},
         unknownWrite},
        {"delay", &MSTDelayCodeNames, getDelayParameterName, {{1, "Delay Interval", "Delay Interval 0x01"}},
         unknownWrite},
        {"erase", &MSTEraseCodeNames, nullptr, {}, unknownWrite},
        {"stress", &MSTStressCodeNames, getStressParameterName,
         {{1, "Number of Cycles", "Number of Cycles 0x01"},
          {2, "Add Program Failues", "Add Program Failues 0x02"},
          {3, "Pick Random Blocks", "Pick Random Blocks 0x03"},
          {4, "Data Pattern (lower pages)", "Data Pattern (lower pages) 0x04"},
          {5, "Data Pattern (upper pages)", "Data Pattern (upper pages) 0x05"},
          {6, "Cycle Timeout", "Cycle Timeout 0x06"},
          {7, "Blink Fault LED", "Blink Fault LED 0x07"},
          {8, "Record Cycle Write Time", "Record Cycle Write Time 0x08"},
          {9, "GPIO Pin Select", "GPIO Pin Select 0x09"},
          {10, "Do Not Erase Drive", "Do Not Erase Drive 0x0A"}},
         {0, "Unknown", "Unknown MST Stress code"}},
    };
}

} // namespace

TEST(MSTNameTables, SortedTablesNameTheirCodesAndFallBackForOthers)
{
    for (const SortedCase& c : ExpectedSortedTables()) {
        SCOPED_TRACE(c.name);
        // rowCount includes the fallback row, hence one more than the listed codes.
        ASSERT_EQ(c.table->rowCount(), c.rows.size() + 1);
        for (const CodeName& row : c.rows) {
            const CodeName& found = c.table->lookup(row.code);
            EXPECT_EQ(found.shortName, row.shortName) << row.code;
            EXPECT_EQ(found.description, row.description) << row.code;
            if (c.getter) {
                // The getter returns the short name, not the description.
                EXPECT_EQ(c.getter(row.code), row.shortName) << row.code;
            }
        }
        EXPECT_EQ(c.table->fallback().shortName, c.fallback.shortName);
        EXPECT_EQ(c.table->fallback().description, c.fallback.description);
        // These probe codes cover zero, gaps between codes, neighbours of the command range and
        // the 32-bit extremes. Codes a table really holds, such as 4 in the stress table, are
        // skipped.
        for (uint32_t missing : {0u, 4u, 17u, 0x1000u, 0x1006u, 0xFFFFu, 0xFFFFFFFFu}) {
            bool held = false;
            for (const CodeName& row : c.rows)
                held = held || row.code == missing;
            if (held)
                continue;
            // find reports an absent code with a null pointer. lookup and the getter return the
            // fallback instead.
            EXPECT_EQ(c.table->find(missing), nullptr) << missing;
            if (c.getter) {
                EXPECT_EQ(c.getter(missing), "Unknown") << missing;
            }
        }
    }
}

TEST(MSTNameTables, EventTypesAreIndexedAndClampedToUnknownType)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Empty Event [0]", "Empty Event [0]"},
        {"Program Error", "Program Error"},
        {"Erase Error", "Erase Error"},
        {"VORNE Failure", "VORNE Failure"},
        {"Bit Error Beyond Threshold", "Bit Error Beyond Threshold"},
        {"Block Unintentionally Erased", "Block Unintentionally Erased"},
        {"VORNE (Recovered)", "VORNE (Recovered)"},
        {"New Cycle", "New Cycle"},
        {"Read Error", "Read Error"},
        {"Stress Mode Program Error, Lower Page", "Program Error in Stress Mode, Lower Page"},
        {"Stress Mode Program Error, Upper Page", "Program Error in Stress Mode, Upper Page"},
    };
    // There are 12 rows: indices 0 to 10 are named, and index 11 is the "Unknown Type" row.
    ASSERT_EQ(MSTEventTypeNames.rowCount(), 12u);
    ASSERT_EQ(MSTEventTypeNamesECCX.rowCount(), 12u);
    for (uint32_t code = 0; code < rows.size(); ++code) {
        EXPECT_EQ(MSTEventTypeNames.atIndex(code).shortName, rows[code].first);
        EXPECT_EQ(MSTEventTypeNames.atIndex(code).description, rows[code].second);
        // The ECCX table differs only at types 3 and 6.
        if (code != 3 && code != 6) {
            EXPECT_EQ(MSTEventTypeNamesECCX.atIndex(code).shortName, rows[code].first);
            EXPECT_EQ(MSTEventTypeNamesECCX.atIndex(code).description, rows[code].second);
        }
    }
    for (uint32_t code : {3u, 6u}) {
        const CodeName& row = MSTEventTypeNamesECCX.atIndex(code);
        const char* expected = code == 3 ? "ECCX Failure" : "ECCX (Recovered)";
        EXPECT_EQ(row.shortName, expected);
        // At those two types, the ECCX short name and description are the same text.
        EXPECT_EQ(row.description, expected);
    }
    // Any index past 10, up to the largest 32-bit value, clamps to the last row.
    for (uint32_t code : {11u, 15u, 0xFFFFFFFFu}) {
        EXPECT_EQ(MSTEventTypeNames.atIndex(code).shortName, "Unknown Type") << code;
        EXPECT_EQ(MSTEventTypeNamesECCX.atIndex(code).description, "Unknown Type") << code;
    }
    // These are the process-start values of the shared globals that the event listing reads.
    EXPECT_EQ(activeMSTEventTypeNames, &MSTEventTypeNames);
    EXPECT_EQ(missingValueText, "-");
    EXPECT_EQ(currentCycleText, "-");
}

TEST(MSTNameTables, StateAndResultNames)
{
    const std::vector<std::string> states = {"Not Activated", "Activated", "Running", "Waiting for COMPLETE"};
    for (uint32_t s = 0; s < 4; ++s)
        EXPECT_EQ(getMSTStateName(s), states[s]);
    // Values past 3 print as "Unknown State: " followed by the value in decimal.
    EXPECT_EQ(getMSTStateName(4), "Unknown State: 4");
    EXPECT_EQ(getMSTStateName(7), "Unknown State: 7");
    EXPECT_EQ(getMSTStateName(4294967295u), "Unknown State: 4294967295");

    // Results 1 to 3 are all named "Reserved".
    const std::vector<std::string> results = {"No Error", "Reserved",      "Reserved",        "Reserved",
                                              "Aborted",  "Invalid Input", "Cycle Timed Out", "Log Read Failed"};
    for (uint32_t r = 0; r < results.size(); ++r)
        EXPECT_EQ(getMSTResultName(r), results[r]) << r;
    EXPECT_EQ(getMSTResultName(8), "Unknown Result: 8");
    EXPECT_EQ(getMSTResultName(4294967295u), "Unknown Result: 4294967295");
}

TEST(MSTNameTables, StatusLinesOfEachLogVersion)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(formatMSTStatusLines(2, 6), (Lines{"MST Test State : Running", "MST Test Result: Cycle Timed Out"}));
    // Result 2 gives an empty result text on the status line, although getMSTResultName names it
    // "Reserved".
    EXPECT_EQ(formatMSTStatusLines(3, 2), (Lines{"MST Test State : Waiting for COMPLETE", "MST Test Result: "}));
    // Out-of-range values print UNKNOWN rather than the getters' "Unknown ..." texts.
    EXPECT_EQ(formatMSTStatusLines(4, 8), (Lines{"MST Test State : UNKNOWN", "MST Test Result: UNKNOWN"}));
    EXPECT_EQ(formatMSTStatusLines(0, 0), (Lines{"MST Test State : Not Activated", "MST Test Result: No Error"}));

    // From version 3 on the status word holds the state (low half) and the
    // result (high half).
    EXPECT_EQ(formatMSTStatusLinesForVersion(5, 0x00040001),
              (Lines{"MST Test State : Activated", "MST Test Result: Aborted"}));
    // 0x00070003 splits into state 3 in the low half and result 7 in the high half.
    EXPECT_EQ(formatMSTStatusLinesForVersion(3, 0x00070003),
              (Lines{"MST Test State : Waiting for COMPLETE", "MST Test Result: Log Read Failed"}));
    // Version 2 gives a single line with its own state names and no blank before the colon.
    const Lines older[] = {{"MST Test State: IDLE"},    {"MST Test State: ACTIVATED"},
                           {"MST Test State: RUNNING"}, {"MST Test State: COMPLETED"},
                           {"MST Test State: ABORTED"}, {"MST Test State: INVALID_USER_INPUT"}};
    for (uint32_t status = 0; status < 6; ++status)
        EXPECT_EQ(formatMSTStatusLinesForVersion(2, status), older[status]);
    // Versions 0 and 1 give a single UNKNOWN line whatever the status word is, even one that would
    // split validly.
    EXPECT_EQ(formatMSTStatusLinesForVersion(0, 6), (Lines{"MST Test State: UNKNOWN"}));
    EXPECT_EQ(formatMSTStatusLinesForVersion(1, 0x00040001), (Lines{"MST Test State: UNKNOWN"}));
}

TEST(MSTNameTables, DescribesEntriesInFixedColumns)
{
    struct Case { MSTCommandEntry entry; const char* line; };
    // The entry's first member picks whose names are used: 0 gives write names, 3 delay names and
    // 4 stress names, 1 gives Unknown for code 3, and 2 leaves the name blank. The columns are:
    // name left 28, code as two lower-case hex digits right 8, value in decimal right 12, value in
    // hex left 14 after two blanks, text left 16 and never cut, then the validity. An empty valid
    // text adds " [Default]".
    const Case cases[] = {
        {{0, 10, "5", 5, true},
         "Bit Error Threshold         " "    0x0a" "           5" "  0x5           " "5               " "Valid"},
        {{0, 1, "", 0, true},
         "Number of Cycles            " "    0x01" "           0" "  0x0           " "                " "Valid [Default]"},
        {{0, 16, "1", 1, true},
         "Enable Idle Write           " "    0x10" "           1" "  0x1           " "1               " "Valid"},
        {{4, 4, "0xDEADBEEF", 0xDEADBEEF, true},
         "Data Pattern (lower pages)  " "    0x04" "  3735928559" "  0xdeadbeef    " "0xDEADBEEF      " "Valid"},
        {{1, 3, "abc", 0, false},
         "Unknown                     " "    0x03" "           0" "  0x0           " "abc             " "Invalid"},
        {{2, 1, "x", 0, true},
         "                            " "    0x01" "           0" "  0x0           " "x               " "Valid"},
        {{3, 1, "12345678901234567", 4294967295u, true},
         "Delay Interval              " "    0x01" "  4294967295" "  0xffffffff    " "12345678901234567" "Valid"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeMSTCommandEntry(c.entry), c.line) << c.entry.text;
}

TEST(MSTNameTables, DescribesACommandWithItsEntries)
{
    // The members are the command code, its letter, its own validity flag and its entries. The
    // header takes its name from the command code table.
    MSTCommand command{0x1004, "D", true, {{3, 1, "30", 30, true}}};
    EXPECT_EQ(describeMSTCommand(command),
              "Delay: Valid\n"
              "    Delay Interval                  0x01          30  0x1e          30              Valid\n");

    // The command's own flag is true, but one entry is invalid, so the header reads Invalid.
    MSTCommand invalid{0x1003, "P", true, {{1, 1, "", 0, true}, {1, 2, "x", 0, false}}};
    const std::string text = describeMSTCommand(invalid);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "PhyBurnIn: Invalid\n");
    EXPECT_EQ(describeMSTCommand({0xFFFF, "X", true, {}}), "Unknown: Valid\n");
    EXPECT_EQ(describeMSTCommand({0xFFFF, "", false, {}}), "Unknown: Invalid\n");

    // A line end inside an entry's text keeps the indentation.
    MSTCommand multiLine{0x1004, "D", true, {{3, 1, "a\nb", 0, false}}};
    // After a line break in the text, the continuation is indented by four blanks, and the padding
    // of the text column counts only the last piece.
    EXPECT_EQ(describeMSTCommand(multiLine),
              "Delay: Invalid\n"
              "    Delay Interval                  0x01           0  0x0           a\n"
              "    b             Invalid\n");
}
