#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Common/Utility/CodeNameTable.h"
#include "mst/MSTCommandParser.h"
#include "mst/MSTResultsLog.h"

// Names of the self-test codes, built before main runs.

// Event types, indexed by type (12 rows, the last the fallback); the ECCX table
// differs in rows 3 and 6.
extern const CodeNameTable MSTEventTypeNames;
extern const CodeNameTable MSTEventTypeNamesECCX;

// Command opcodes and the parameter numbers of each command, sorted by code.
extern const CodeNameTable MSTCommandCodeNames;
extern const CodeNameTable MSTWriteCodeNames;
extern const CodeNameTable MSTPhyBurnInCodeNames;
extern const CodeNameTable MSTDelayCodeNames;
extern const CodeNameTable MSTEraseCodeNames;
extern const CodeNameTable MSTStressCodeNames;

// The process-wide state of the error-event listing: the text shown in masked
// or empty columns, the cycle of the last New Cycle event formatted (kept from
// one listing to the next) and the event-name table in use.
extern const std::string missingValueText;
extern std::string currentCycleText;
extern const CodeNameTable* activeMSTEventTypeNames;

// Short names by code; "Unknown" for a code the table does not hold.
std::string getMSTCommandName(uint32_t code);
std::string getWriteParameterName(uint32_t code);
std::string getPhyBurnInParameterName(uint32_t code);
std::string getDelayParameterName(uint32_t code);
std::string getStressParameterName(uint32_t code);

// "Not Activated", "Activated", "Running", "Waiting for COMPLETE", else
// "Unknown State: " and the value.
std::string getMSTStateName(uint32_t state);
// "No Error", "Reserved" (1 to 3), "Aborted", "Invalid Input", "Cycle Timed
// Out", "Log Read Failed", else "Unknown Result: " and the value.
std::string getMSTResultName(uint32_t result);

// The names of the results report and the status lines: states 0 to 3,
// results 0 to 7 (1 to 3 have the empty name) and the single status word of
// old logs 0 to 5 ("IDLE" ... "INVALID_USER_INPUT"); any other value is
// "UNKNOWN".
const char* MSTStateNameOrUnknown(uint32_t state);
const char* MSTResultNameOrUnknown(uint32_t result);
const char* MSTStatusNameOrUnknown(uint32_t status);

// The state and result lines of a version 3 to 5 results log, from its
// testState and testResult.
std::vector<std::string> formatMSTStatusLines(uint32_t testState, uint32_t testResult);
// The status lines of a results log of any version, from its formatVersion
// and the 32-bit status word at log byte 16: from version 3 on the lines of
// formatMSTStatusLines (testState is the word's low half, testResult its high
// half), before it one line naming the status.
std::vector<std::string> formatMSTStatusLinesForVersion(uint32_t formatVersion, uint32_t status);
// The same from a results log. Every version keeps its format version and
// status at the same place, so a log of any version may be read with the
// layout of versions 4 and 5 for the second form.
std::vector<std::string> formatMSTStatusLines(const MSTResultsLog& log);
std::vector<std::string> formatMSTStatusLines(const MSTResultsLogV3& log);
std::vector<std::string> formatMSTStatusLinesForVersion(const MSTResultsLog& log);

// One line describing a parsed parameter: its name, number, value in decimal
// and hexadecimal, its text and whether it is valid (and a default).
std::string describeMSTCommandEntry(const MSTCommandEntry& entry);
// The command's name and validity, then one indented line per entry, each
// line ended by a line end.
std::string describeMSTCommand(const MSTCommand& command);
