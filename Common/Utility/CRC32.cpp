#include "Common/Utility/CRC32.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t Polynomial = 0xEDB88320u;

// Bulk updates run six independent CRCs over interleaved 8-byte words
// ("braiding"): the six chains overlap in the processor and each byte costs
// one table look-up. Lane k's state is folded into the word six positions
// later, which the braid tables account for.
constexpr size_t WordBytes = 8;
constexpr size_t Lanes = 6;
constexpr size_t BlockBytes = WordBytes * Lanes;

using Table = std::array<uint32_t, 256>;

constexpr Table MakeByteTable()
{
    Table table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ Polynomial : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr Table ByteTable = MakeByteTable();
static_assert(ByteTable[1] == 0x77073096u && ByteTable[255] == 0x2D02EF8Du);

// a * b modulo the polynomial, both in the reflected bit order (x^0 is bit 31).
constexpr uint32_t MultiplyModP(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ Polynomial : b >> 1;
    }
    return product;
}

// x^n modulo the polynomial.
constexpr uint32_t XPowerModP(uint64_t n)
{
    uint32_t result = 1u << 31; // x^0
    uint32_t square = 1u << 30; // x^1, x^2, x^4, ...
    for (; n != 0; n >>= 1) {
        if (n & 1)
            result = MultiplyModP(square, result);
        square = MultiplyModP(square, square);
    }
    return result;
}

// Table k: the effect of byte k of a lane's word once carried forward over the
// rest of the block to the same lane's next word.
constexpr std::array<Table, WordBytes> MakeBraidTables()
{
    std::array<Table, WordBytes> tables{};
    for (size_t k = 0; k < WordBytes; ++k) {
        uint32_t shift = XPowerModP((Lanes * WordBytes + 3 - k) * 8);
        for (uint32_t n = 0; n < 256; ++n)
            tables[k][n] = MultiplyModP(n << 24, shift);
    }
    return tables;
}

constexpr std::array<Table, WordBytes> BraidTables = MakeBraidTables();

inline uint64_t LoadLittleEndian64(const unsigned char* p)
{
    uint64_t word;
    memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

inline uint32_t BraidWord(uint64_t word)
{
    return BraidTables[0][word & 0xFF] ^ BraidTables[1][(word >> 8) & 0xFF]
        ^ BraidTables[2][(word >> 16) & 0xFF] ^ BraidTables[3][(word >> 24) & 0xFF]
        ^ BraidTables[4][(word >> 32) & 0xFF] ^ BraidTables[5][(word >> 40) & 0xFF]
        ^ BraidTables[6][(word >> 48) & 0xFF] ^ BraidTables[7][word >> 56];
}

// The byte step applied to the eight bytes of a word.
inline uint32_t CrcWord(uint64_t data)
{
    for (size_t k = 0; k < WordBytes; ++k)
        data = (data >> 8) ^ ByteTable[data & 0xFF];
    return static_cast<uint32_t>(data);
}

} // namespace

void CRC32::operator()(unsigned char byte)
{
    state_ = ByteTable[(state_ ^ byte) & 0xFF] ^ (state_ >> 8);
}

CRC32& CRC32::update(const void* data, size_t length)
{
    const auto* p = static_cast<const unsigned char*>(data);
    uint32_t c = state_;

    size_t blocks = length / BlockBytes;
    if (blocks >= 2) {
        length -= blocks * BlockBytes;
        uint32_t lane0 = c, lane1 = 0, lane2 = 0, lane3 = 0, lane4 = 0, lane5 = 0;
        for (; blocks > 1; --blocks, p += BlockBytes) {
            uint64_t word0 = lane0 ^ LoadLittleEndian64(p + 0);
            uint64_t word1 = lane1 ^ LoadLittleEndian64(p + 8);
            uint64_t word2 = lane2 ^ LoadLittleEndian64(p + 16);
            uint64_t word3 = lane3 ^ LoadLittleEndian64(p + 24);
            uint64_t word4 = lane4 ^ LoadLittleEndian64(p + 32);
            uint64_t word5 = lane5 ^ LoadLittleEndian64(p + 40);
            lane0 = BraidWord(word0);
            lane1 = BraidWord(word1);
            lane2 = BraidWord(word2);
            lane3 = BraidWord(word3);
            lane4 = BraidWord(word4);
            lane5 = BraidWord(word5);
        }
        // The last block folds the lanes back into one CRC, word by word.
        c = CrcWord(lane0 ^ LoadLittleEndian64(p + 0));
        c = CrcWord(lane1 ^ LoadLittleEndian64(p + 8) ^ c);
        c = CrcWord(lane2 ^ LoadLittleEndian64(p + 16) ^ c);
        c = CrcWord(lane3 ^ LoadLittleEndian64(p + 24) ^ c);
        c = CrcWord(lane4 ^ LoadLittleEndian64(p + 32) ^ c);
        c = CrcWord(lane5 ^ LoadLittleEndian64(p + 40) ^ c);
        p += BlockBytes;
    }

    for (; length > 0; --length, ++p)
        c = ByteTable[(c ^ *p) & 0xFF] ^ (c >> 8);
    state_ = c;
    return *this;
}
