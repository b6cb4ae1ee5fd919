#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The size of one SplitText slot; a piece holds at most 511 characters.
constexpr uint32_t kSplitTextSlotSize = 512;
using SplitTextSlot = char[kSplitTextSlotSize];

// The first position p >= start with p + strlen(text) <= length at which buffer
// holds the bytes of text, or -1 (also for a null or empty buffer). An empty
// text is found at start when start < length. Never reads past length.
int FindTextInBuffer(const char* buffer, uint32_t length, const char* text, uint32_t start);

// The number of occurrences of text in buffer; they may overlap ("aa" is found
// 3 times in "aaaa").
uint32_t CountOccurrences(const char* buffer, uint32_t length, const char* text);

// Strips, in place, leading tab, line feed, carriage return, blank, ',', ':',
// ';', '<', '=', '>' and ']' (never the last character) and trailing ones of
// the same set with '[' in place of ']'. Returns text (null for null).
char* TrimText(char* text);

// Splits the first length bytes of buffer (up to a zero byte) at every
// occurrence of separator into a new array of *count zeroed slots, which the
// caller frees with delete[]. A piece longer than 511 characters is cut to 511
// in its slot; an empty separator gives one piece, the whole text. trim applies
// TrimText to every slot. A null or empty buffer gives no slots (null, 0).
void SplitText(const char* buffer, uint32_t length, const char* separator, SplitTextSlot** slots, uint32_t* count,
               int trim);

// Appends to pieces the parts of text between occurrences of delimiter, empty
// parts included (an empty delimiter appends the whole text).
void splitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& pieces);

// text when it is non-null and non-empty, else fallback.
const char* StringOrDefault(const char* text, const char* fallback);

// The C library's toupper for one character.
char toUpperChar(char c);

// Upper-cases text in place with toUpperChar; returns its length (0 for null).
uint32_t ToUpperCase(char* text);

// printf-style formatting into a string of any length; nothing is cut.
std::string FormattedText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Turns every '_' of characters into a blank, then replaces every occurrence in
// target of each character of characters by '_' (so a '_' in the set turns the
// target's blanks into '_'). Both are edited in place. Returns the length of
// characters (0 for null or empty, when nothing is replaced).
uint32_t ReplaceCharsWithUnderscore(char* target, char* characters);

namespace Tarvomeld::Utility {

// Removes, in place, the run of double quotes at the start of text and the run
// at its end; quotes inside the text stay.
void stripQuotes(std::string& text);

}  // namespace Tarvomeld::Utility

int ConstantFive();
int ConstantOne();
