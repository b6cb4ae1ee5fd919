/*
 * Holds the name tables and text helpers used by the self-test reports: event-type names in a
 * standard and an ECCX variant, command and per-command parameter names, and the names of test
 * states, results and statuses. It also holds two mutable globals that the event listing changes.
 * describeMSTCommand builds on describeMSTCommandEntry, which picks a name table by the entry's
 * command type.
 */
#include "mst/MSTNameTables.h"

#include <cstdio>

namespace {

using Layout = CodeNameTable::Layout;

// A row whose description is its short name.
CodeName Same(uint32_t code, const char* name)
{
    return {code, name, name};
}

// Rows for codes 0 to 10 in code order. The two variants differ only in the names of codes 3 and
// 6, and codes 9 and 10 have longer descriptions than their short names.
std::vector<CodeName> EventTypeRows(const char* failure, const char* recovered)
{
    return {Same(0, "Empty Event [0]"),
            Same(1, "Program Error"),
            Same(2, "Erase Error"),
            Same(3, failure),
            Same(4, "Bit Error Beyond Threshold"),
            Same(5, "Block Unintentionally Erased"),
            Same(6, recovered),
            Same(7, "New Cycle"),
            Same(8, "Read Error"),
            {9, "Stress Mode Program Error, Lower Page", "Program Error in Stress Mode, Lower Page"},
            {10, "Stress Mode Program Error, Upper Page", "Program Error in Stress Mode, Upper Page"}};
}

// The last argument of the Write, Phy Burn-In, Delay and Erase tables. Stress and the command
// table pass their own.
const CodeName kUnknownParameter{0, "Unknown", "Unknown MST Write code"};

} // namespace

const std::string missingValueText = "-";
// Not const: formatErrorEvent overwrites this at each New Cycle event.
std::string currentCycleText = "-";

const CodeNameTable MSTEventTypeNames(Layout::Indexed, EventTypeRows("VORNE Failure", "VORNE (Recovered)"),
                                      Same(0, "Unknown Type"));
const CodeNameTable MSTEventTypeNamesECCX(Layout::Indexed, EventTypeRows("ECCX Failure", "ECCX (Recovered)"),
                                          Same(0, "Unknown Type"));

// Starts at the standard names. The event listing may repoint it at the ECCX table, but never
// back.
const CodeNameTable* activeMSTEventTypeNames = &MSTEventTypeNames;

// Rows are in ascending opcode order, 1001h to 1005h. MSTUnknownOpcode has no row.
const CodeNameTable MSTCommandCodeNames(Layout::SortedByCode,
                                        {{MSTWriteOpcode, "Write", "MST Write Command         0x1001"},
                                         {MSTEraseOpcode, "Erase", "MST Erase Command         0x1002"},
                                         {MSTPhyBurnInOpcode, "PhyBurnIn", "MST Phy Burn-In Command   0x1003"},
                                         {MSTDelayOpcode, "Delay", "MST Delay Command         0x1004"},
                                         {MSTStressOpcode, "Stress", "MST Stress Mode Command   0x1005"}},
                                        {0, "Unknown", "Unknown MST Command"});

// Codes are in ascending order, and 4 has no row. Blink Fault LED 7 and GPIO Pin Select 14 match
// the numbers the parser uses for W. The getters below return only short names, not these
// descriptions.
const CodeNameTable MSTWriteCodeNames(Layout::SortedByCode,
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
                                      kUnknownParameter);

const CodeNameTable MSTPhyBurnInCodeNames(Layout::SortedByCode,
                                          {{1, "Burn-In Speed", "Burn-In Speed 0x01"},
                                           {2, "Run Time", "Run Time 0x02"},
                                           {6, "Remain in MST Mode", "Keep SATA Disabled 0x06 (keep SATA disabled)"},
                                           {7, "Blink Fault LED", "Blink Fault LED 0x07"},
                                           {8, "GPIO Pin Select", "GPIO Pin Select 0x08"}},
                                          kUnknownParameter);

const CodeNameTable MSTDelayCodeNames(Layout::SortedByCode, {{1, "Delay Interval", "Delay Interval 0x01"}},
                                      kUnknownParameter);

// No rows. describeMSTCommandEntry has no case for command type 2, so erase entries print an empty
// name without consulting this table.
const CodeNameTable MSTEraseCodeNames(Layout::SortedByCode, {}, kUnknownParameter);

const CodeNameTable MSTStressCodeNames(Layout::SortedByCode,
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
                                       {0, "Unknown", "Unknown MST Stress code"});

std::string getMSTCommandName(uint32_t code)
{
    // Each getter returns only the short name of the row that lookup gives for the code.
    return MSTCommandCodeNames.lookup(code).shortName;
}

std::string getWriteParameterName(uint32_t code)
{
    return MSTWriteCodeNames.lookup(code).shortName;
}

std::string getPhyBurnInParameterName(uint32_t code)
{
    return MSTPhyBurnInCodeNames.lookup(code).shortName;
}

std::string getDelayParameterName(uint32_t code)
{
    return MSTDelayCodeNames.lookup(code).shortName;
}

std::string getStressParameterName(uint32_t code)
{
    return MSTStressCodeNames.lookup(code).shortName;
}

std::string getMSTStateName(uint32_t state)
{
    // States 0 to 3 have names. Any other value is given with its decimal number, so 9 gives
    // "Unknown State: 9".
    static const char* const names[] = {"Not Activated", "Activated", "Running", "Waiting for COMPLETE"};
    if (state < std::size(names))
        return names[state];
    return "Unknown State: " + std::to_string(state);
}

std::string getMSTResultName(uint32_t result)
{
    static const char* const names[] = {"No Error", "Reserved",        "Reserved",       "Reserved",
                                        "Aborted",  "Invalid Input",   "Cycle Timed Out", "Log Read Failed"};
    if (result < std::size(names))
        return names[result];
    return "Unknown Result: " + std::to_string(result);
}

const char* MSTStateNameOrUnknown(uint32_t state)
{
    // Same states as getMSTStateName, but values from 4 up give the fixed "UNKNOWN".
    static const char* const names[] = {"Not Activated", "Activated", "Running", "Waiting for COMPLETE"};
    return state < std::size(names) ? names[state] : "UNKNOWN";
}

const char* MSTResultNameOrUnknown(uint32_t result)
{
    // Unlike getMSTResultName, results 1 to 3 yield empty names.
    static const char* const names[] = {"No Error", "", "", "", "Aborted", "Invalid Input", "Cycle Timed Out",
                                        "Log Read Failed"};
    return result < std::size(names) ? names[result] : "UNKNOWN";
}

const char* MSTStatusNameOrUnknown(uint32_t status)
{
    static const char* const names[] = {"IDLE", "ACTIVATED", "RUNNING", "COMPLETED", "ABORTED", "INVALID_USER_INPUT"};
    return status < std::size(names) ? names[status] : "UNKNOWN";
}

std::vector<std::string> formatMSTStatusLines(uint32_t testState, uint32_t testResult)
{
    return {std::string("MST Test State : ") + MSTStateNameOrUnknown(testState),
            std::string("MST Test Result: ") + MSTResultNameOrUnknown(testResult)};
}

std::vector<std::string> formatMSTStatusLinesForVersion(uint32_t formatVersion, uint32_t status)
{
    // From version 3 on, the word packs the state in its low 16 bits and the result in its high 16
    // bits, so 00040002h gives Running and Aborted.
    if (formatVersion > 2)
        return formatMSTStatusLines(status & 0xFFFF, status >> 16);
    return {std::string("MST Test State: ") + MSTStatusNameOrUnknown(status)};
}

std::vector<std::string> formatMSTStatusLines(const MSTResultsLog& log)
{
    return formatMSTStatusLines(log.testState, log.testResult);
}

std::vector<std::string> formatMSTStatusLines(const MSTResultsLogV3& log)
{
    return formatMSTStatusLines(log.testState, log.testResult);
}

std::vector<std::string> formatMSTStatusLinesForVersion(const MSTResultsLog& log)
{
    // Packs the two fields into one word. For versions up to 2, that word is looked up as a
    // status: state 3 with result 0 gives COMPLETED, and any nonzero result gives UNKNOWN.
    return formatMSTStatusLinesForVersion(log.formatVersion, uint32_t{log.testResult} << 16 | log.testState);
}

std::string describeMSTCommandEntry(const MSTCommandEntry& entry)
{
    std::string name;
    // Only types 0, 1, 3 and 4 get a name. Erase (2) and any other type leave the name empty.
    switch (entry.commandType) {
    case 0: name = getWriteParameterName(entry.parameterNumber); break;
    case 1: name = getPhyBurnInParameterName(entry.parameterNumber); break;
    case 3: name = getDelayParameterName(entry.parameterNumber); break;
    case 4: name = getStressParameterName(entry.parameterNumber); break;
    default: break;
    }
    char number[16];
    // Numbers up to 15 get a leading zero, so 7 prints 0x07 and 14 prints 0x0e, while 16 prints
    // 0x10.
    snprintf(number, sizeof number, "0x%s%x", entry.parameterNumber <= 15 ? "0" : "", entry.parameterNumber);
    char columns[96];
    // Name left-aligned in 28, number right-aligned in 8, value in decimal right-aligned in 12,
    // then two blanks and the value in hex, padded to 14 with its 0x.
    snprintf(columns, sizeof columns, "%-28s%8s%12u  0x%-12x", name.c_str(), number, entry.value, entry.value);

    std::string line = columns;
    line += entry.text;
    // The text is padded to 16 characters but written whole when longer.
    if (entry.text.size() < 16)
        line.append(16 - entry.text.size(), ' ');
    line += entry.valid ? "Valid" : "Invalid";
    // Default requires validity, so an invalid empty entry is never marked default.
    if (entry.isDefault())
        line += " [Default]";
    return line;
}

std::string describeMSTCommand(const MSTCommand& command)
{
    // The command reads Invalid if it or any of its entries is invalid.
    bool valid = command.valid;
    for (const MSTCommandEntry& entry : command.entries)
        valid = valid && entry.isValid();
    std::string text = getMSTCommandName(command.opcode) + ": " + (valid ? "Valid" : "Invalid") + "\n";
    for (const MSTCommandEntry& entry : command.entries) {
        std::string line = describeMSTCommandEntry(entry);
        // Continuation lines of an entry keep the indentation.
        for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 5))
            line.insert(at + 1, "    ");
        text += "    " + line + "\n";
    }
    return text;
}
