/*
 * Checks the CRC32 accumulator against a bit-at-a-time reference of the reflected CRC-32 and
 * against well-known check values. The class feeds bytes in two ways: through update for blocks,
 * which returns the object, or by being called once per byte, as std::for_each does. The tests
 * cover every mix of the two, inputs at different start offsets, value() read mid-stream without
 * ending the computation, and use during static initialisation.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Utility/CRC32.h"

namespace {

// Bit-at-a-time CRC-32 straight from the definition, independent of the tables.
uint32_t ReferenceCrc(const unsigned char* data, size_t length)
{
    // Starting from all ones and inverting at the end is why the empty input gives 0. 0xEDB88320
    // is the bit-reversed CRC-32 polynomial, matching the low-bit-first shift.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        c ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

uint32_t BytewiseCrc(const unsigned char* data, size_t length)
{
    // std::for_each returns its functor after the last byte, so the result is read from that
    // returned copy.
    return std::for_each(data, data + length, CRC32()).value();
}

std::vector<unsigned char> PseudoRandomBytes(size_t length)
{
    std::vector<unsigned char> bytes(length);
    // A linear congruential generator that keeps only its top 8 bits, since the low bits of such a
    // generator repeat quickly.
    uint32_t x = 0x12345678u;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return bytes;
}

} // namespace

TEST(CRC32, KnownTexts)
{
    struct Case { const char* text; uint32_t crc; };
    // 0xCBF43926 for "123456789" is the standard CRC-32 check value.
    for (Case c : {Case{"", 0x00000000u}, Case{"123456789", 0xCBF43926u}, Case{"a", 0xE8B7BE43u},
                   Case{"The quick brown fox jumps over the lazy dog", 0x414FA339u}}) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.text);
        size_t length = strlen(c.text);
        EXPECT_EQ(BytewiseCrc(bytes, length), c.crc) << c.text;
        EXPECT_EQ(CRC32().update(bytes, length).value(), c.crc) << c.text;
    }
}

TEST(CRC32, BulkUpdateEqualsByteStepsForEveryLengthAndAlignment)
{
    // Lengths around the bulk path's block multiples, at every start alignment.
    std::vector<unsigned char> data = PseudoRandomBytes(4096 + 64);
    // Shifting the start across eight byte offsets covers every alignment relative to an 8-byte
    // boundary; the extra 64 bytes keep start + 4096 inside the buffer.
    for (size_t start = 0; start < 8; ++start) {
        for (size_t length : {0, 1, 7, 8, 15, 47, 48, 95, 96, 97, 143, 144, 1000, 4096}) {
            const unsigned char* p = data.data() + start;
            uint32_t expected = ReferenceCrc(p, length);
            EXPECT_EQ(BytewiseCrc(p, length), expected) << start << "+" << length;
            EXPECT_EQ(CRC32().update(p, length).value(), expected) << start << "+" << length;
        }
    }
}

TEST(CRC32, UpdatesInPiecesEqualTheOneShot)
{
    std::vector<unsigned char> data = PseudoRandomBytes(10000);
    uint32_t oneShot = CRC32().update(data.data(), data.size()).value();
    EXPECT_EQ(oneShot, ReferenceCrc(data.data(), data.size()));

    // Pieces of uneven sizes, mixing bulk updates and single bytes.
    CRC32 pieces;
    size_t offset = 0;
    // Pieces grow as 1, 4, 13, 40, 121, 364, 1093 and 3280, which makes 4916 bytes. The next
    // piece, 9841, is cut to the remaining 5084. Odd sizes go through update and even sizes byte
    // by byte.
    for (size_t piece = 1; offset < data.size(); piece = piece * 3 + 1) {
        size_t n = std::min(piece, data.size() - offset);
        if (piece % 2)
            pieces.update(data.data() + offset, n);
        else
            std::for_each(data.data() + offset, data.data() + offset + n, std::ref(pieces));
        offset += n;
    }
    EXPECT_EQ(pieces.value(), oneShot);
}

TEST(CRC32, ValueLeavesTheComputationOpen)
{
    const unsigned char text[] = "123456789";
    CRC32 crc;
    crc.update(text, 4);
    // value() must give the CRC of the first four bytes and still let the next update continue
    // from them.
    EXPECT_EQ(crc.value(), ReferenceCrc(text, 4));
    crc.update(text + 4, 5);
    EXPECT_EQ(crc.value(), 0xCBF43926u);
}

// The table is ready for code that runs during static initialisation.
namespace {
// Computed at namespace scope, so it runs during this file's dynamic initialisation, before any
// test starts.
const uint32_t CrcDuringStaticInit = CRC32().update("123456789", 9).value();
}

TEST(CRC32, UsableFromStaticInitialisers)
{
    EXPECT_EQ(CrcDuringStaticInit, 0xCBF43926u);
}
