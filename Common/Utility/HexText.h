#pragma once

#include <cstdint>

// Zeroes outputLength bytes of output, then converts each pair of characters of
// text (textLength / 2 pairs, at most outputLength) into one byte at the pair's
// index. A pair is read as hex after "0x": a pair that is not two hex digits
// gives the value of its leading hex digit, 0 when it starts with none.
void HexTextToBytes(const char* text, uint32_t textLength, uint8_t* output, uint32_t outputLength);

// Zeroes capacity bytes of text, then appends each byte as two upper-case hex
// digits, stopping before the digits and the terminator would not fit.
void BytesToHexText(const uint8_t* bytes, uint32_t count, char* text, uint32_t capacity);

// Zeroes the text and writes 16 bytes as "%02X" separated by single blanks (47
// characters, cut to the capacity). Returns the characters written.
int FormatHex16(const uint8_t* bytes, char* text, uint32_t capacity);

// Zeroes the text and writes 32 bytes as 64 contiguous upper-case hex digits
// (cut to the capacity). Returns the characters written.
int FormatHex32(const uint8_t* bytes, char* text, uint32_t capacity);

// Reads 16 blank-separated "%2x" values into 16 bytes. Returns 1, or 0 with
// the destination all zero when fewer than 16 are read.
int ParseHex16(uint8_t* destination, const char* text);

// Reads up to 32 blank-separated "%2x" values into 32 bytes (the rest zero).
// Returns 1 when at least one is read, else 0.
int ParseHex32(uint8_t* destination, const char* text);

// Zeroes 32 words, then reads up to 31 blank-separated "%x" values into words
// 0..30 (the low 16 bits of each). Returns what the C library's scanner would
// report for them: the count read, or EOF when the text holds nothing to read.
int ParseHexWords(uint16_t* destination, const char* text);
