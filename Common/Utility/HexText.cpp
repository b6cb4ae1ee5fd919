/*
 * Converts between raw bytes and hex text in both directions, always into buffers the caller owns.
 * The parsers share ScanHexValues, which reads one value per sscanf call and moves past it with
 * "%n", so the number of values read can be reported. The formatters write through TextAppender or
 * snprintf and never go past the capacity they are given.
 */
#include "Common/Utility/HexText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/Utility/TextAppender.h"

namespace {

// Scans up to max blank-separated values with one conversion (such as "%2x")
// each, as a single sscanf with the conversion repeated max times would: the
// count of values read, or EOF when the input ends before the first one.
int ScanHexValues(const char* text, const char* conversion, unsigned int* values, int max)
{
    char format[16];
    // Builds a format such as "%2x%n". The "%n" stores how many characters that one conversion
    // used, so the next call starts right after it. Because "%n" is not counted in the return
    // value, a result of 1 means exactly one value was read.
    snprintf(format, sizeof format, "%s%%n", conversion);
    const char* rest = text;
    for (int i = 0; i < max; ++i) {
        int consumed = 0;
        int result = sscanf(rest, format, &values[i], &consumed);
        if (result != 1)
            return i == 0 && result == EOF ? EOF : i;
        rest += consumed;
    }
    return max;
}

// Formats bytes as "%02X" each, with separator between them.
int FormatHexBytes(const uint8_t* bytes, int count, const char* separator, char* text, uint32_t capacity)
{
    TextAppender out(text, capacity);
    for (int i = 0; i < count; ++i)
        out.append("%s%02X", i == 0 ? "" : separator, bytes[i]);
    return static_cast<int>(out.length());
}

} // namespace

void HexTextToBytes(const char* text, uint32_t textLength, uint8_t* output, uint32_t outputLength)
{
    memset(output, 0, outputLength);
    // An odd length drops the last character. For example, a textLength of 5 gives 2 pairs.
    uint32_t pairs = textLength / 2;
    if (pairs > outputLength)
        pairs = outputLength;
    for (uint32_t i = 0; i < pairs; ++i) {
        char scratch[8] = {};
        // The "0x" prefix is accepted by strtol in base 16. For example, "3F" becomes "0x3F",
        // which gives 63.
        snprintf(scratch, sizeof scratch, "0x%c%c", text[2 * i], text[2 * i + 1]);
        output[i] = static_cast<uint8_t>(strtol(scratch, nullptr, 16));
    }
}

void BytesToHexText(const uint8_t* bytes, uint32_t count, char* text, uint32_t capacity)
{
    if (capacity == 0)
        return;
    memset(text, 0, capacity);
    // Each byte needs two digits plus a terminator. With a capacity of 7, i = 0, 1 and 2 pass (3,
    // 5 and 7 are at most 7), so 6 digits and a zero are written. The size_t arithmetic keeps i*2
    // from wrapping around.
    for (uint32_t i = 0; i < count && size_t{i} * 2 + 3 <= capacity; ++i)
        snprintf(text + size_t{i} * 2, 3, "%02X", bytes[i]);
}

int FormatHex16(const uint8_t* bytes, char* text, uint32_t capacity)
{
    return FormatHexBytes(bytes, 16, " ", text, capacity);
}

int FormatHex32(const uint8_t* bytes, char* text, uint32_t capacity)
{
    return FormatHexBytes(bytes, 32, "", text, capacity);
}

int ParseHex16(uint8_t* destination, const char* text)
{
    memset(destination, 0, 16);
    unsigned int values[16] = {};
    if (!text || ScanHexValues(text, "%2x", values, 16) < 16)
        return 0;
    for (int i = 0; i < 16; ++i)
        destination[i] = static_cast<uint8_t>(values[i]);
    return 1;
}

int ParseHex32(uint8_t* destination, const char* text)
{
    memset(destination, 0, 32);
    unsigned int values[32] = {};
    int read = text ? ScanHexValues(text, "%2x", values, 32) : 0;
    if (read <= 0)
        return 0;
    for (int i = 0; i < read; ++i)
        destination[i] = static_cast<uint8_t>(values[i]);
    return 1;
}

int ParseHexWords(uint16_t* destination, const char* text)
{
    memset(destination, 0, 32 * sizeof(uint16_t));
    // Only 31 values are scanned, so word 31 always stays zero.
    unsigned int values[31] = {};
    int read = text ? ScanHexValues(text, "%x", values, 31) : 0;
    for (int i = 0; i < read; ++i)
        destination[i] = static_cast<uint16_t>(values[i]);
    return read;
}
