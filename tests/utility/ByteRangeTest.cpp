/*
 * Tests the ByteRange view and its bounds-checked readers, and the error-text builders they use.
 * Failures are thrown as std::runtime_error, and ThrownText compares their exact text. subrange
 * checks the requested length against the whole size first, then the offset, then the length
 * against the bytes after the offset, and names the numbers of the first check that fails. Every
 * reader refuses a reversed range. The bulk readers cap their count at the capacity of the output
 * array, return the number of bytes read, and throw before writing when the range is short. The
 * error builders abort on a null label.
 */
#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Utility/ByteRange.h"
#include "Common/Utility/Error.h"
#include "ThrownText.h"

namespace {

// size bytes whose value is their index (mod 256).
std::vector<uint8_t> Counting(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

ByteRange Whole(const std::vector<uint8_t>& bytes)
{
    // The view spans the whole vector; for an empty vector begin equals end.
    return ByteRange{bytes.data(), bytes.data() + bytes.size()};
}

// A subrange request on a buffer of the given size, together with the exact message it must
// produce, if any.
struct SubrangeCase {
    size_t size;
    uint64_t offset;
    uint64_t length;
    const char* error;  // null: the view is expected
};

// Parameterised over SubrangeCase, so each row of the table below is its own test.
class Subrange : public testing::TestWithParam<SubrangeCase> {};

}  // namespace

// The checks run in the order size, offset, length; each names its own numbers.
TEST_P(Subrange, CutsOrNamesTheFirstFailingCheck)
{
    const SubrangeCase& c = GetParam();
    const std::vector<uint8_t> bytes = Counting(c.size);
    const ByteRange range = Whole(bytes);
    // A successful cut must start offset bytes into the range and hold exactly length bytes.
    if (!c.error) {
        const ByteRange cut = subrange(range, c.offset, c.length);
        EXPECT_EQ(cut.begin, range.begin + c.offset);
        EXPECT_EQ(cut.size(), c.length);
    } else {
        EXPECT_EQ(ThrownText([&] { subrange(range, c.offset, c.length); }), c.error);
    }
}

// Row {512, 600, 513} fails on size even though the offset is also out of range, which shows the
// check order. {512, 512, 0} is a valid empty view at the very end. {512, 8, 505} allows at most
// 512 - 8 = 504 bytes. {512, 1, UINT64_MAX} is caught by the size check before the length check.
INSTANTIATE_TEST_SUITE_P(
    Cases, Subrange,
    testing::Values(SubrangeCase{512, 0, 512, nullptr}, SubrangeCase{512, 512, 0, nullptr},
                    SubrangeCase{512, 8, 504, nullptr}, SubrangeCase{0, 0, 0, nullptr},
                    SubrangeCase{512, 0, 513, "Invalid subrange sizeReceived:513. Maximum:512"},
                    SubrangeCase{512, 600, 513, "Invalid subrange sizeReceived:513. Maximum:512"},
                    SubrangeCase{512, 600, 0, "Invalid subrange offset.Received:600. Expected in Range:[0,512]"},
                    SubrangeCase{512, 8, 505, "Invalid subrange length.Received:505. Expected in Range:[0,504]"},
                    SubrangeCase{512, 511, 2, "Invalid subrange length.Received:2. Expected in Range:[0,1]"},
                    SubrangeCase{512, UINT64_MAX, 1,
                                 "Invalid subrange offset.Received:18446744073709551615. Expected in Range:[0,512]"},
                    SubrangeCase{512, 1, UINT64_MAX, "Invalid subrange sizeReceived:18446744073709551615. Maximum:512"},
                    SubrangeCase{504, 500, 6, "Invalid subrange length.Received:6. Expected in Range:[0,4]"}));

// begin lies after end; every reader must reject that before any other check, even subrange with
// zero offset and length, or makeByteRange itself.
TEST(ByteRange, ReversedRangeIsRefusedByEveryReader)
{
    const std::vector<uint8_t> bytes = Counting(16);
    const ByteRange reversed{bytes.data() + 8, bytes.data()};
    uint32_t values32[32] = {};
    uint16_t values16[256] = {};
    const std::string expected = "Invalid iterator range";
    EXPECT_EQ(ThrownText([&] { makeByteRange(reversed.begin, reversed.end); }), expected);
    EXPECT_EQ(ThrownText([&] { subrange(reversed, 0, 0); }), expected);
    EXPECT_EQ(ThrownText([&] { readUInt32Values(reversed, values32, 1); }), expected);
    EXPECT_EQ(ThrownText([&] { readUInt16Values(reversed, values16, 1); }), expected);
    EXPECT_EQ(ThrownText([&] { readUInt8(reversed); }), expected);
    EXPECT_EQ(ThrownText([&] { readUInt16(reversed); }), expected);
    EXPECT_EQ(ThrownText([&] { readUInt32(reversed); }), expected);
}

TEST(ByteRange, ReadsAtMost32LittleEndianUInt32Values)
{
    const std::vector<uint8_t> bytes = Counting(512);
    std::array<uint32_t, 32> values{};
    // The count of 40 is capped at the 32 slots of the array, so 32 * 4 = 128 bytes are read.
    // values[0] comes from bytes 0-3 and values[31] from bytes 124-127.
    EXPECT_EQ(readUInt32Values(Whole(bytes), values, 40), 128u);
    EXPECT_EQ(values[0], 0x03020100u);
    EXPECT_EQ(values[31], 0x7F7E7D7Cu);
}

TEST(ByteRange, ReadsAtMost256ConsecutiveUInt16Values)
{
    const std::vector<uint8_t> bytes = Counting(512);
    uint16_t values[256] = {};
    // 256 values of 2 bytes use all 512 bytes; a count of 1000 is capped at the 256 slots and
    // still reads 512.
    EXPECT_EQ(readUInt16Values(Whole(bytes), values, 256), 512u);
    EXPECT_EQ(values[0], 0x0100u);
    EXPECT_EQ(values[1], 0x0302u);
    EXPECT_EQ(values[255], 0xFFFEu) << "the last value comes from bytes 510-511";
    EXPECT_EQ(readUInt16Values(Whole(bytes), values, 1000), 512u);
}

TEST(ByteRange, ShortRangeFailsAndLeavesTheValuesAlone)
{
    const std::vector<uint8_t> bytes = Counting(100);
    uint32_t values32[32];
    std::fill(std::begin(values32), std::end(values32), 0xAAAAAAAAu);
    // 32 values need 128 bytes but only 100 exist; the message names both numbers, and the
    // untouched first slot shows the check comes before any write.
    EXPECT_EQ(ThrownText([&] { readUInt32Values(Whole(bytes), values32, 32); }),
              "Input range is too small to read all uint32_t valuesReceived:128. Maximum:100");
    EXPECT_EQ(values32[0], 0xAAAAAAAAu);

    uint16_t values16[256];
    std::fill(std::begin(values16), std::end(values16), 0xAAAAu);
    // 51 values of 2 bytes need 102 bytes out of 100.
    EXPECT_EQ(ThrownText([&] { readUInt16Values(Whole(bytes), values16, 51); }),
              "Input range is too small to read all uint16_t valuesReceived:102. Maximum:100");
    EXPECT_EQ(values16[0], 0xAAAAu);
}

TEST(ByteRange, CountZeroReadsNothingEvenFromAnEmptyRange)
{
    uint32_t values32[32] = {};
    uint16_t values16[256] = {};
    // A count of zero succeeds and returns 0 even on a default, empty ByteRange.
    EXPECT_EQ(readUInt32Values(ByteRange{}, values32, 0), 0u);
    EXPECT_EQ(readUInt16Values(ByteRange{}, values16, 0), 0u);
}

TEST(ByteRange, SingleValueReaders)
{
    const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05};
    const ByteRange range = Whole(bytes);
    // Single readers take their value from the first bytes and ignore the rest, so readUInt32 on 5
    // bytes uses bytes 0-3.
    EXPECT_EQ(readUInt8(range), 0x01u);
    EXPECT_EQ(readUInt16(range), 0x0201u);
    EXPECT_EQ(readUInt32(range), 0x04030201u);
    EXPECT_EQ(readUInt32(subrange(range, 1, 4)), 0x05040302u);

    // subrange(range, 5, 0) is the empty view at the end, so even one byte is too many for
    // readUInt8.
    EXPECT_EQ(ThrownText([&] { readUInt8(subrange(range, 5, 0)); }),
              "1 byte is required to read a uint8_tReceived:1. Maximum:0");
    EXPECT_EQ(ThrownText([&] { readUInt16(subrange(range, 0, 1)); }),
              "2 bytes are required to read a uint16_tReceived:2. Maximum:1");
    EXPECT_EQ(ThrownText([&] { readUInt32(subrange(range, 2, 3)); }),
              "4 bytes are required to read a uint32_tReceived:4. Maximum:3");
}

TEST(ErrorTexts, BuildersJoinThePiecesWithoutBlanks)
{
    using namespace Tarvomeld::Error;
    // Pieces are joined as given, and the range error writes its bounds as [min,max].
    EXPECT_EQ(formatRangeError("Received:", 600, ". ", "Expected in Range:", 0, 512),
              "Received:600. Expected in Range:[0,512]");
    EXPECT_EQ(formatLimitError("Title", "Received:", "7", ". ", "Required:", "1f"), "TitleReceived:7. Required:1f");
}

// Gtest runs suites whose names end in DeathTest first; each call here must abort with a message
// containing "ptr != 0".
TEST(ErrorTextsDeathTest, MissingLabelStopsTheProcess)
{
    using namespace Tarvomeld::Error;
    EXPECT_DEATH(formatRangeError(nullptr, 1, ". ", "Expected in Range:", 0, 1), "ptr != 0");
    EXPECT_DEATH(formatLimitError("Title", "Received:", "1", ". ", nullptr, "2"), "ptr != 0");
}
