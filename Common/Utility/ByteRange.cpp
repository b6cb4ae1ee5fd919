/*
 * Implements the checked readers over ByteRange views. Every public function first measures the
 * view through CheckedSize, which throws on a reversed view. The readers then compare that size
 * with the bytes they need before touching memory. Multi-byte values are built by
 * ReadLittleEndian64, so the result is little-endian on any host. Failures throw
 * std::runtime_error whose text comes from the Error helpers.
 */
#include "Common/Utility/ByteRange.h"

#include <stdexcept>
#include <string>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/Error.h"

using namespace Tarvomeld::Error;

namespace {

// Shared by makeByteRange and CheckedSize so that both report the same text.
[[noreturn]] void ThrowInvalidIteratorRange()
{
    throw std::runtime_error("Invalid iterator range");
}

// The size of a view; a reversed view is refused rather than read.
uint64_t CheckedSize(ByteRange range)
{
    // Reversed means end lies before begin; size() would then wrap, so it is never computed for
    // such a view.
    if (range.end < range.begin)
        ThrowInvalidIteratorRange();
    return range.size();
}

// Throws "<title>Received:<needed>. Maximum:<size>" when the range holds fewer
// than needed bytes.
void RequireBytes(ByteRange range, uint64_t needed, const char* title)
{
    const uint64_t size = CheckedSize(range);
    if (size < needed)
        throw std::runtime_error(
            formatLimitError(title, RECEIVED_LABEL, std::to_string(needed), SEPARATOR, MAXIMUM_LABEL,
                             std::to_string(size)));
}

// At most Extent values, the room of the caller's array.
template <typename Value, size_t Extent>
size_t ReadValues(ByteRange range, std::span<Value, Extent> values, unsigned int count, const char* title)
{
    // For example, count 40 into the 32-slot uint32_t span gives n 32 and needed 128; count 0
    // needs 0 bytes and stores nothing.
    const size_t n = count < Extent ? count : Extent;
    const size_t needed = n * sizeof(Value);
    // Checked once for all n values before the loop, so a short range throws before any slot is
    // written.
    RequireBytes(range, needed, title);
    for (size_t i = 0; i < n; ++i)
        values[i] = static_cast<Value>(ReadLittleEndian64(range.begin + i * sizeof(Value), sizeof(Value)));
    return needed;
}

}  // namespace

ByteRange makeByteRange(const uint8_t* begin, const uint8_t* end)
{
    if (end < begin)
        ThrowInvalidIteratorRange();
    return ByteRange{begin, end};
}

ByteRange subrange(ByteRange range, uint64_t offset, uint64_t length)
{
    // Integer comparisons only: no pointer is formed beyond the end.
    const uint64_t size = CheckedSize(range);
    if (length > size)
        throw std::runtime_error(formatLimitError("Invalid subrange size", RECEIVED_LABEL, std::to_string(length),
                                                  SEPARATOR, MAXIMUM_LABEL, std::to_string(size)));
    if (offset > size)
        throw std::runtime_error("Invalid subrange offset." +
                                 formatRangeError(RECEIVED_LABEL, offset, SEPARATOR, RANGE_LABEL, 0, size));
    // The subtraction cannot wrap, because offset <= size holds by now. With size 10, offset 8 and
    // length 4, the check 4 > 2 throws and reports the range [0,2].
    if (length > size - offset)
        throw std::runtime_error("Invalid subrange length." +
                                 formatRangeError(RECEIVED_LABEL, length, SEPARATOR, RANGE_LABEL, 0, size - offset));
    return ByteRange{range.begin + offset, range.begin + offset + length};
}

size_t readUInt32Values(ByteRange range, std::span<uint32_t, 32> values, unsigned int count)
{
    return ReadValues(range, values, count, "Input range is too small to read all uint32_t values");
}

size_t readUInt16Values(ByteRange range, std::span<uint16_t, 256> values, unsigned int count)
{
    return ReadValues(range, values, count, "Input range is too small to read all uint16_t values");
}

uint8_t readUInt8(ByteRange range)
{
    RequireBytes(range, 1, "1 byte is required to read a uint8_t");
    return range.begin[0];
}

uint16_t readUInt16(ByteRange range)
{
    RequireBytes(range, 2, "2 bytes are required to read a uint16_t");
    return static_cast<uint16_t>(ReadLittleEndian64(range.begin, 2));
}

uint32_t readUInt32(ByteRange range)
{
    RequireBytes(range, 4, "4 bytes are required to read a uint32_t");
    return static_cast<uint32_t>(ReadLittleEndian64(range.begin, 4));
}
