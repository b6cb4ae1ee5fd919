/*
 * Tests the helpers that turn ATA identify words into text and the little-endian byte readers and
 * writer. SwapWordBytes exchanges the two bytes of each 16-bit word and can work in place.
 * CopyPrintableBytes then blanks bytes outside the printable range. Both take a count of words and
 * write exactly twice that many bytes. ReadLittleEndian32 and ReadLittleEndian64 assemble up to 4
 * or 8 bytes, low byte first, and WriteLittleEndian stores the given number of low-order bytes.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Utility/AtaStrings.h"

namespace {

TEST(AtaStrings, SwapWordBytesTurnsAtaStringOrderIntoReadingOrder)
{
    // "Model X" as a drive stores it: the first character of each word in its
    // high (second) byte.
    const char source[] = "oMed l X";
    // Two guard bytes filled with '#' past the 8 bytes written reveal any write beyond 2 * words.
    char destination[10];
    memset(destination, '#', sizeof destination);
    SwapWordBytes(source, 4, destination);
    EXPECT_EQ(std::string(destination, 8), "Model X ");
    EXPECT_EQ(destination[8], '#') << "nothing written beyond 2 * words bytes";

    // Source and destination are the same buffer; the string's terminator at byte 6 lies outside
    // the three words, so EXPECT_STREQ can read the result.
    char inPlace[] = "eSirla";
    SwapWordBytes(inPlace, 3, inPlace);
    EXPECT_STREQ(inPlace, "Serial");
}

TEST(AtaStrings, CopyPrintableBytesBlanksControlAndHighBytesButKeepsZero)
{
    const uint8_t source[] = {0x00, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF, 'A'};
    uint8_t destination[10];
    memset(destination, '#', sizeof destination);
    // 4 words is 8 bytes. 0x1F, 0x7F, 0x80 and 0xFF become spaces, 0x00 and the printable bytes
    // are copied, and the guard bytes 8 and 9 keep their '#'.
    CopyPrintableBytes(source, 4, destination);
    const uint8_t expected[] = {0x00, ' ', 0x20, 0x7E, ' ', ' ', ' ', 'A', '#', '#'};
    EXPECT_EQ(0, memcmp(destination, expected, sizeof expected));
}

TEST(AtaStrings, SwapThenCopyPrintableGivesIdentifyText)
{
    // Words as a drive returns them, with a control byte in the padding.
    const uint8_t words[] = {'S', 'S', 'S', 'D', '1', ' ', 0x01, ' '};
    uint8_t swapped[8];
    uint8_t printable[8];
    // Swapping gives "SS", "DS", " 1" and " \x01". The copy then blanks 0x01, which yields "SSDS 1
    // " with two trailing spaces.
    SwapWordBytes(words, 4, swapped);
    CopyPrintableBytes(swapped, 4, printable);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(printable), 8), "SSDS 1  ");
}

TEST(AtaStrings, ReadLittleEndianKeepsTheLowOrderBytes)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    struct Case { uint32_t count; uint32_t value32; uint64_t value64; };
    // Counts beyond the width are clamped: count 5 still gives the 4-byte value for the 32-bit
    // reader but five bytes for the 64-bit one, and count 9 gives the same as 8.
    for (Case c : {Case{0, 0, 0}, Case{1, 0x01, 0x01}, Case{2, 0x0201, 0x0201}, Case{3, 0x030201, 0x030201},
                   Case{4, 0x04030201, 0x04030201}, Case{5, 0x04030201, 0x0504030201},
                   Case{8, 0x04030201, 0x0807060504030201}, Case{9, 0x04030201, 0x0807060504030201}}) {
        EXPECT_EQ(ReadLittleEndian32(bytes, c.count), c.value32) << c.count;
        EXPECT_EQ(ReadLittleEndian64(bytes, c.count), c.value64) << c.count;
    }
    // All-ones bytes check that the top byte arrives in bits 24-31 and 56-63 with nothing lost.
    const uint8_t high[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ReadLittleEndian32(high, 4), 0xFFFFFFFFu);
    EXPECT_EQ(ReadLittleEndian64(high, 8), 0xFFFFFFFFFFFFFFFFull);
}

TEST(AtaStrings, ReadLittleEndianReadsOnlyTheBytesItKeeps)
{
    // Exactly-sized heap buffers: the sanitizer build catches any read beyond.
    std::vector<uint8_t> two{0x34, 0x12};
    // Count 2 on a 2-byte buffer: each reader may touch only those two bytes and returns 0x1234.
    EXPECT_EQ(ReadLittleEndian32(two.data(), 2), 0x1234u);
    EXPECT_EQ(ReadLittleEndian64(two.data(), 2), 0x1234u);
}

TEST(AtaStrings, WriteLittleEndianStoresTheLowOrderBytesFirst)
{
    std::vector<uint8_t> bytes(6, 0xEE);
    // Only the four low bytes 05 04 03 02 of the 5-byte value are written; its 0x01 byte is
    // dropped and bytes 4 and 5 keep 0xEE.
    WriteLittleEndian(bytes.data(), 0x0102030405ull, 4);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x05, 0x04, 0x03, 0x02, 0xEE, 0xEE}));
    // Writing two bytes and reading them back with a count of 2 gives a round trip.
    WriteLittleEndian(bytes.data() + 4, 0xC60B, 2);
    EXPECT_EQ(ReadLittleEndian32(bytes.data() + 4, 2), 0xC60Bu);
}

} // namespace
