/*
 * Tests conversions between hexadecimal text and bytes or 16-bit words. Each output is filled with
 * a guard value such as 0xEE or '#' one element past its stated size, and that guard is checked
 * afterwards to show nothing was written beyond the limit. The functions zero their whole stated
 * output before filling it, so a failed or short parse leaves zeros rather than old contents.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Utility/HexText.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(HexTextToBytes, ConvertsPairsIntoZeroedOutput)
{
    struct Case { std::string text; uint32_t outputLength; Bytes expected; };
    for (const Case& c : {
             Case{"0A1bFF", 4, {0x0A, 0x1B, 0xFF, 0x00}},
             Case{"ABC", 3, {0xAB, 0x00, 0x00}},      // the odd character is not used
             Case{"A", 2, {0x00, 0x00}},
             Case{"1G", 1, {0x01}},                   // leading hex digit only
             Case{"G1zz", 2, {0x00, 0x00}},           // no leading hex digit
             Case{"010203", 2, {0x01, 0x02}},         // at most outputLength pairs
         }) {
        // The extra element beyond outputLength carries the 0xEE guard.
        std::vector<uint8_t> output(c.outputLength + 1, 0xEE);
        // Copying into a vector drops the terminator, so the function sees only the counted
        // characters.
        std::vector<char> text(c.text.begin(), c.text.end());
        // Each pair becomes one byte. For example, "0A1bFF" gives 0x0A, 0x1B and 0xFF, and the
        // fourth byte stays zero because the text runs out.
        HexTextToBytes(text.data(), static_cast<uint32_t>(text.size()), output.data(), c.outputLength);
        EXPECT_EQ(Bytes(output.begin(), output.end() - 1), c.expected) << c.text;
        EXPECT_EQ(output.back(), 0xEE) << "nothing written beyond the output";
    }
}

TEST(BytesToHexText, WritesUpperCaseDigitsWithinTheCapacity)
{
    const uint8_t bytes[] = {0x00, 0xAB, 0x7F};
    struct Case { uint32_t capacity; const char* expected; };
    // Each byte needs two characters, and one place is kept for the terminator. Capacity 7 fits
    // all three bytes, 5 and 6 fit two, 3 fits one, and 2 or less fits none.
    for (Case c : {Case{7, "00AB7F"}, Case{6, "00AB"}, Case{5, "00AB"}, Case{3, "00"}, Case{2, ""}, Case{1, ""}}) {
        char text[16];
        memset(text, '#', sizeof text);
        BytesToHexText(bytes, 3, text, c.capacity);
        EXPECT_STREQ(text, c.expected) << c.capacity;
        // Every place from the end of the text up to the capacity must be zero.
        for (uint32_t i = static_cast<uint32_t>(strlen(text)); i < c.capacity; ++i)
            EXPECT_EQ(text[i], '\0') << "zeroed text, capacity " << c.capacity;
        EXPECT_EQ(text[c.capacity], '#') << "nothing written beyond the capacity " << c.capacity;
    }
}

TEST(FormatHex, SixteenBytesBlankSeparatedAndThirtyTwoContiguous)
{
    uint8_t bytes[32];
    for (int i = 0; i < 32; ++i)
        bytes[i] = static_cast<uint8_t>(i * 0x11 + 0x0A);
    char text[80];
    // Sixteen two-digit values with single blanks between them make 16 * 2 + 15 = 47 characters.
    // Thirty-two values without blanks make 64.
    EXPECT_EQ(FormatHex16(bytes, text, sizeof text), 47);
    EXPECT_STREQ(text, "0A 1B 2C 3D 4E 5F 70 81 92 A3 B4 C5 D6 E7 F8 09");
    EXPECT_EQ(FormatHex32(bytes, text, sizeof text), 64);
    EXPECT_STREQ(text, "0A1B2C3D4E5F708192A3B4C5D6E7F8091A2B3C4D5E6F8091A2B3C4D5E6F70819");

    char small[12];
    memset(small, '#', sizeof small);
    // With room for 10, the output is cut to 9 characters plus the terminator, and the return
    // value is the cut length. The blank-separated form can therefore end in a blank.
    EXPECT_EQ(FormatHex16(bytes, small, 10), 9);
    EXPECT_STREQ(small, "0A 1B 2C ");
    EXPECT_EQ(small[10], '#');
    EXPECT_EQ(FormatHex32(bytes, small, 10), 9);
    EXPECT_STREQ(small, "0A1B2C3D4");
}

TEST(ParseHex16, NeedsAllSixteenValues)
{
    struct Case { const char* text; int result; Bytes expected; };
    Bytes zero(16, 0);
    Bytes counting{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    for (const Case& c : {
             Case{"00 01 02 03 04 05 06 07 08 09 0a 0B 0c 0D 0e 0F", 1, counting},
             Case{"000102030405060708090A0B0C0D0E0F", 1, counting},   // two digits at most per value
             Case{"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E", 0, zero},
             Case{"", 0, zero},
             Case{"zz", 0, zero},
         }) {
        uint8_t destination[17];
        memset(destination, 0xEE, sizeof destination);
        // The result is 1 only when all sixteen values are read. Otherwise it is 0 and all sixteen
        // bytes are zero, so no partial result survives.
        EXPECT_EQ(ParseHex16(destination, c.text), c.result) << c.text;
        EXPECT_EQ(Bytes(destination, destination + 16), c.expected) << c.text;
        EXPECT_EQ(destination[16], 0xEE);
    }
}

TEST(ParseHex32, AcceptsPartialLists)
{
    struct Case { std::string text; int result; Bytes expected; };
    Bytes three(32, 0);
    three[0] = 0x01;
    three[1] = 0xAB;
    three[2] = 0x03;
    Bytes full(32);
    std::string fullText;
    // Builds 33 tokens, 10 through 42, each read as hex. For example, token i = 12 is "22", stored
    // as 0x22, which the formula builds from i's two decimal digits.
    for (int i = 0; i < 33; ++i) {
        fullText += (i ? " " : "") + std::to_string(10 + i);
        if (i < 32)
            full[i] = static_cast<uint8_t>(0x10 + i / 10 * 0x10 + i % 10);
    }
    // Fewer than 32 values still succeed, with the rest zero. Empty or non-hex text gives 0 and an
    // all-zero array, and the 33rd value is never stored.
    for (const Case& c : {Case{"1 ab 3", 1, three}, Case{fullText, 1, full}, Case{"", 0, Bytes(32, 0)},
                          Case{"zz", 0, Bytes(32, 0)}}) {
        uint8_t destination[33];
        memset(destination, 0xEE, sizeof destination);
        EXPECT_EQ(ParseHex32(destination, c.text.c_str()), c.result) << c.text;
        EXPECT_EQ(Bytes(destination, destination + 32), c.expected) << c.text;
        EXPECT_EQ(destination[32], 0xEE);
    }
}

TEST(ParseHexWords, ReadsAtMostThirtyOneWords)
{
    uint16_t words[33];
    memset(words, 0xEE, sizeof words);
    // The return value is the number of values scanned. 0x12345 keeps only its low 16 bits, and
    // the unused words are zeroed.
    EXPECT_EQ(ParseHexWords(words, "1 FFFF 12345"), 3);
    EXPECT_EQ(words[0], 0x0001);
    EXPECT_EQ(words[1], 0xFFFF);
    EXPECT_EQ(words[2], 0x2345) << "low 16 bits";
    for (int i = 3; i < 32; ++i)
        EXPECT_EQ(words[i], 0) << i;
    EXPECT_EQ(words[32], 0xEEEE);

    std::string text;
    for (int i = 1; i <= 32; ++i)
        text += std::to_string(i) + " ";
    // Of the 32 tokens only 31 are scanned, so "31", read as hex 0x31, is the last value stored,
    // in words[30].
    EXPECT_EQ(ParseHexWords(words, text.c_str()), 31);
    EXPECT_EQ(words[30], 0x31);
    EXPECT_EQ(words[31], 0) << "word 31 is never read";

    EXPECT_EQ(ParseHexWords(words, "zz"), 0);
    // Non-hex and blank-only text both leave all 32 words zero; only the return value, 0 or EOF,
    // tells them apart.
    EXPECT_EQ(ParseHexWords(words, "  "), EOF) << "the scanner reports EOF for an empty input";
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(words[i], 0) << i;
}

} // namespace
