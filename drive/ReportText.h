#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/Utility/TextAppender.h"

// Pieces shared by the text reports of drive records.

// lead, count copies of c, then tail and a line end.
void AppendRule(TextAppender& text, const char* lead, char c, size_t count, const char* tail);
// " " + 103 '~' + " ": the rule that frames a report and its title.
void AppendTildeRule(TextAppender& text);
// " " + 80 '-' + "    ": the rule between the value lines of a report.
void AppendDashRule(TextAppender& text);

// The room a table report keeps for its closing lines: rows stop when less
// than this is left after them.
constexpr size_t REPORT_CLOSING_ROOM = 1024;

// True when a row of rowLength characters still fits before the closing room.
bool RoomForRow(const TextAppender& text, size_t rowLength);

// The line that ends a table cut short: "  Report truncated: <shown> of <total> <what> shown."
void AppendTruncationLine(TextAppender& text, uint64_t shown, uint64_t total, const char* what);
