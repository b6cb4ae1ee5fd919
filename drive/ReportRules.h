#pragma once

#include <cstddef>

#include "Common/Utility/TextAppender.h"

// A rule line of the record reports: a blank, count copies of c, then tail
// (the rest of the line with its line feed).
inline void AppendRuleLine(TextAppender& text, char c, size_t count, const char* tail)
{
    text.append(" ");
    text.appendRepeated(c, count);
    text.appendText(tail);
}
