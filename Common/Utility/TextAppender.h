#pragma once

#include <cstddef>

// Builds text in a fixed-capacity buffer: each append formats into the room
// that is left, cuts what does not fit and keeps the text zero-terminated.
// Reports and dumps are assembled with it instead of formatting a buffer into
// itself.
class TextAppender {
public:
    // Starts an empty text in buffer (capacity counts the terminating zero).
    // The whole buffer is zero-filled first when zeroFill is true.
    TextAppender(char* buffer, size_t capacity, bool zeroFill = true);

    void append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void appendText(const char* text);
    void appendRepeated(char c, size_t count);

    const char* text() const { return buffer_; }
    size_t length() const { return length_; }
    // Room left for characters, not counting the terminating zero.
    size_t room() const { return capacity_ ? capacity_ - 1 - length_ : 0; }

private:
    char* buffer_;
    size_t capacity_;
    size_t length_;
};
