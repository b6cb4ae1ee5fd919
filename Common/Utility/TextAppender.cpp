/*
 * Keeps length_ equal to the characters stored, so each append writes at buffer_ + length_ and the
 * text stays terminated.
 */
#include "Common/Utility/TextAppender.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

TextAppender::TextAppender(char* buffer, size_t capacity, bool zeroFill)
    : buffer_(buffer), capacity_(capacity), length_(0)
{
    if (capacity_ == 0)
        return;
    if (zeroFill)
        memset(buffer_, 0, capacity_);
    else
        buffer_[0] = '\0';
}

void TextAppender::append(const char* format, ...)
{
    if (capacity_ == 0)
        return;
    va_list args;
    va_start(args, format);
    int written = vsnprintf(buffer_ + length_, capacity_ - length_, format, args);
    va_end(args);
    if (written > 0)
        length_ += static_cast<size_t>(written) < room() ? static_cast<size_t>(written) : room();
}

void TextAppender::appendText(const char* text)
{
    append("%s", text ? text : "");
}

void TextAppender::appendRepeated(char c, size_t count)
{
    if (capacity_ == 0)
        return;
    size_t n = count < room() ? count : room();
    memset(buffer_ + length_, c, n);
    length_ += n;
    buffer_[length_] = '\0';
}
