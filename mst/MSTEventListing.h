#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mst/MSTResultsLog.h"

// The error events of a results log as a fixed-width table, one line per
// event (lines carry no line ends), followed by the log's E-Page masks.
//
// Columns: number (4), two blanks, event type (38, left-aligned), a spacer,
// then right-aligned E-Page (8), Bus, Die, Lane, Block, Page, Sector (8 each),
// Temperature, Elapsed Time, Bits In Error (16 each) and Cycle (8). A value
// longer than its width is written whole.
//
// Column mask bits: 01h Bus, 02h Die, 04h Lane, 08h Block, 10h Page, 20h
// Sector; E-Page shows when any of them is set, Bits In Error and Cycle when
// the mask is not 0. Number, type, temperature and elapsed time always show
// the texts given. A column not shown holds missingValueText.

std::string formatErrorEventColumns(uint32_t mask, const std::string& number, const std::string& type,
                                    const std::string& ePage, const std::string& bus, const std::string& die,
                                    const std::string& lane, const std::string& block, const std::string& page,
                                    const std::string& sector, const std::string& temperature,
                                    const std::string& elapsed, const std::string& bits, const std::string& cycle,
                                    unsigned spacer);

// The line of an event with a decoded address: numbers in decimal, the E-Page
// in upper-case hexadecimal; no spacer.
std::string formatErrorEventRow(uint32_t mask, uint32_t number, const std::string& typeName,
                                const FlashAddress& address, uint8_t temperature, uint32_t elapsed,
                                const std::string& bits, const std::string& cycle);

// The line of one event, named from the active event-name table. A New Cycle
// event first makes its cycle number the current cycle text.
std::string formatErrorEvent(const MSTEvent& event);

// The listings of a version 4/5 and of a version-3 log.
std::vector<std::string> buildErrorEventLines(const MSTResultsLog& log);
std::vector<std::string> buildErrorEventLinesV3(const MSTResultsLogV3& log);

// Switch to the ECCX event names when that feature is on (for good), then
// replace lines by the listing when the log is of version 4 or 5
// (respectively 3); otherwise lines stay as they are.
void listErrorEvents(std::vector<std::string>& lines, const MSTResultsLog& log);
void listErrorEventsV3(std::vector<std::string>& lines, const MSTResultsLogV3& log);
