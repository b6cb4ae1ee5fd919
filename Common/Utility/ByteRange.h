#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// A view over received bytes; it owns nothing and must not outlive them. The
// reply decoders cut replies into views and read little-endian integers from
// them with the checked readers below, which throw std::runtime_error for any
// read beyond a view's end.
struct ByteRange {
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;

    // The number of bytes; meaningful for a view that is not reversed (the
    // functions below never make one).
    size_t size() const { return static_cast<size_t>(end - begin); }
};

// The view from begin to end; throws "Invalid iterator range" when end lies
// before begin.
ByteRange makeByteRange(const uint8_t* begin, const uint8_t* end);

// length bytes from offset bytes after the start of range. Checks, in order:
// the length against the size ("Invalid subrange size..."), the offset
// ("Invalid subrange offset..."), then offset plus length ("Invalid subrange
// length...").
ByteRange subrange(ByteRange range, uint64_t offset, uint64_t length);

// Read min(count, 32) 32-bit or min(count, 256) 16-bit consecutive values from
// the start of the range and return the number of bytes read. On a failure
// nothing is stored.
size_t readUInt32Values(ByteRange range, std::span<uint32_t, 32> values, unsigned int count);
size_t readUInt16Values(ByteRange range, std::span<uint16_t, 256> values, unsigned int count);

// The value at the start of the range.
uint8_t readUInt8(ByteRange range);
uint16_t readUInt16(ByteRange range);
uint32_t readUInt32(ByteRange range);
