/*
 * Byte-buffer and string helpers. FindTextInBuffer is the search that CountOccurrences and
 * SplitText build on. SplitText sizes its slot array from CountOccurrences, cuts pieces into it
 * with CopyPiece and can trim them with TrimText. The remaining functions are standalone edits of
 * C strings or std::string, in place or into a new string.
 */
#include "Common/Utility/TextFunctions.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Characters that TrimText strips; the leading set holds ']' and the trailing
// set '[', so a bracketed text keeps both of its brackets.
constexpr const char* kLeadingTrim = "\t\n\r ,:;<=>]";
constexpr const char* kTrailingTrim = "\t\n\r ,:;<=>[";

bool IsOneOf(char c, const char* set)
{
    // Excludes '\0' because strchr would find the set's own terminator and call it a member.
    return c != '\0' && strchr(set, c) != nullptr;
}

// Copies bytes [begin, end) of buffer into a zeroed slot, cut to fit with its
// terminating zero.
void CopyPiece(const char* buffer, size_t begin, size_t end, char* slot)
{
    size_t n = end - begin;
    if (n > kSplitTextSlotSize - 1)
        n = kSplitTextSlotSize - 1;
    // Writes no terminator; the slot was zeroed and n leaves at least its last byte zero.
    memcpy(slot, buffer + begin, n);
}

// The end of the zero-terminated text that starts at begin, within length.
size_t TextEnd(const char* buffer, uint32_t length, size_t begin)
{
    return begin + strnlen(buffer + begin, length - begin);
}

} // namespace

int FindTextInBuffer(const char* buffer, uint32_t length, const char* text, uint32_t start)
{
    if (!buffer || length == 0 || !text || start >= length)
        return -1;
    size_t textLength = strlen(text);
    if (textLength == 0)
        return static_cast<int>(start);
    if (textLength > length - start)
        return -1;
    const void* hit = memmem(buffer + start, length - start, text, textLength);
    return hit ? static_cast<int>(static_cast<const char*>(hit) - buffer) : -1;
}

uint32_t CountOccurrences(const char* buffer, uint32_t length, const char* text)
{
    uint32_t count = 0;
    int hit = FindTextInBuffer(buffer, length, text, 0);
    while (hit >= 0) {
        ++count;
        // Restarting one byte past each hit is what lets matches overlap: "aa" in "aaaa" hits 0, 1
        // and 2, then start 3 leaves one byte and ends the loop.
        hit = FindTextInBuffer(buffer, length, text, static_cast<uint32_t>(hit) + 1);
    }
    return count;
}

char* TrimText(char* text)
{
    if (!text)
        return nullptr;
    size_t length = strlen(text);
    size_t begin = 0;
    // Example: " :a; " becomes "a": the leading pass stops at 'a', and the trailing pass strips '
    // ' and ';'.
    while (begin + 1 < length && IsOneOf(text[begin], kLeadingTrim))
        ++begin;
    size_t end = length;
    while (end > begin && IsOneOf(text[end - 1], kTrailingTrim))
        --end;
    memmove(text, text + begin, end - begin);
    text[end - begin] = '\0';
    return text;
}

void SplitText(const char* buffer, uint32_t length, const char* separator, SplitTextSlot** slots, uint32_t* count,
               int trim)
{
    *slots = nullptr;
    *count = 0;
    if (!buffer || length == 0)
        return;

    size_t separatorLength = separator ? strlen(separator) : 0;
    // An empty separator is kept out of CountOccurrences, whose empty-text search would count one
    // hit per byte.
    uint32_t pieces = separatorLength == 0 ? 1 : CountOccurrences(buffer, length, separator) + 1;
    // The () value-initialises every slot to zeros, which CopyPiece relies on; a failed allocation
    // leaves (null, 0).
    SplitTextSlot* array = new (std::nothrow) SplitTextSlot[pieces]();
    if (!array)
        return;

    size_t begin = 0;
    for (uint32_t i = 0; i < pieces; ++i) {
        int hit = separatorLength == 0 ? -1 : FindTextInBuffer(buffer, length, separator, static_cast<uint32_t>(begin));
        if (hit < 0) {
            // The last piece runs to the end of the text.
            CopyPiece(buffer, begin, TextEnd(buffer, length, begin), array[i]);
            break;
        }
        CopyPiece(buffer, begin, static_cast<size_t>(hit), array[i]);
        begin = static_cast<size_t>(hit) + separatorLength;
    }

    if (trim) {
        for (uint32_t i = 0; i < pieces; ++i)
            TrimText(array[i]);
    }
    *slots = array;
    *count = pieces;
}

void splitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& pieces)
{
    // find with an empty delimiter returns begin itself, so the loop below would never advance.
    if (delimiter.empty()) {
        pieces.push_back(text);
        return;
    }
    size_t begin = 0;
    for (;;) {
        size_t hit = text.find(delimiter, begin);
        if (hit == std::string::npos) {
            // A trailing delimiter yields an empty last part: "a,b," gives "a", "b", "".
            pieces.push_back(text.substr(begin));
            return;
        }
        pieces.push_back(text.substr(begin, hit - begin));
        begin = hit + delimiter.size();
    }
}

const char* StringOrDefault(const char* text, const char* fallback)
{
    return text && text[0] != '\0' ? text : fallback;
}

char toUpperChar(char c)
{
    // The unsigned char cast keeps bytes above 127 from reaching toupper as negative values, which
    // it does not accept.
    return static_cast<char>(toupper(static_cast<unsigned char>(c)));
}

uint32_t ToUpperCase(char* text)
{
    if (!text)
        return 0;
    size_t length = 0;
    for (; text[length] != '\0'; ++length)
        text[length] = toUpperChar(text[length]);
    return static_cast<uint32_t>(length);
}

std::string FormattedText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // A va_list is used up by the sizing call, so the copy feeds the second vsnprintf.
    va_copy(again, args);
    const int needed = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // At least one byte, so data() is a terminated empty text when formatting fails or yields
    // nothing.
    std::vector<char> text(needed > 0 ? static_cast<size_t>(needed) + 1 : 1, '\0');
    if (needed > 0)
        vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    return text.data();
}

uint32_t ReplaceCharsWithUnderscore(char* target, char* characters)
{
    if (!characters)
        return 0;
    for (char* c = characters; *c != '\0'; ++c) {
        // Rewriting '_' first makes "_-" act as " -": the target "a b-c" becomes "a_b_c".
        if (*c == '_')
            *c = ' ';
    }
    if (characters[0] == '\0')
        return 0;
    // The set holds no '_' now, so one pass replaces exactly what a pass per
    // character of the set would.
    if (target) {
        for (char* t = target; *t != '\0'; ++t) {
            if (strchr(characters, *t))
                *t = '_';
        }
    }
    return static_cast<uint32_t>(strlen(characters));
}

namespace Tarvomeld::Utility {

void stripQuotes(std::string& text)
{
    // For an all-quote text find_first_not_of gives npos and this erase empties it; last is then
    // npos too, and erase(0) keeps it empty.
    text.erase(0, text.find_first_not_of('"'));
    const size_t last = text.find_last_not_of('"');
    text.erase(last == std::string::npos ? 0 : last + 1);
}

}  // namespace Tarvomeld::Utility

int ConstantFive()
{
    return 5;
}

int ConstantOne()
{
    return 1;
}
