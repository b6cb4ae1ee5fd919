/*
 * Writes the shared pieces of the record reports: framing and separator rules, a room check for
 * table rows, and the line ending a cut-short table.
 */
#include "drive/ReportText.h"

void AppendRule(TextAppender& text, const char* lead, char c, size_t count, const char* tail)
{
    text.appendText(lead);
    text.appendRepeated(c, count);
    text.append("%s\n", tail);
}

void AppendTildeRule(TextAppender& text)
{
    AppendRule(text, " ", '~', 103, " ");
}

void AppendDashRule(TextAppender& text)
{
    AppendRule(text, " ", '-', 80, "    ");
}

bool RoomForRow(const TextAppender& text, size_t rowLength)
{
    // Example: with 1100 characters of room a 76-character row fits (76 + 1024), a 77-character
    // one does not.
    return text.room() >= rowLength + REPORT_CLOSING_ROOM;
}

void AppendTruncationLine(TextAppender& text, uint64_t shown, uint64_t total, const char* what)
{
    text.append("  Report truncated: %llu of %llu %s shown.\n", static_cast<unsigned long long>(shown),
                static_cast<unsigned long long>(total), what);
}
