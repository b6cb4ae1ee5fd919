#include "Common/Utility/AtaStrings.h"

#include <cstring>

void SwapWordBytes(const void* source, uint32_t words, void* destination)
{
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint8_t* to = static_cast<uint8_t*>(destination);
    // Every destination byte is written, so nothing is left to zero first.
    for (size_t i = 0; i < size_t{words} * 2; i += 2) {
        uint8_t low = from[i];
        uint8_t high = from[i + 1];
        to[i] = high;
        to[i + 1] = low;
    }
}

void CopyPrintableBytes(const void* source, uint32_t words, void* destination)
{
    const size_t length = size_t{words} * 2;
    uint8_t* to = static_cast<uint8_t*>(destination);
    memmove(to, source, length);
    for (size_t i = 0; i < length; ++i) {
        if (to[i] != 0 && (to[i] < 32 || to[i] > 126))
            to[i] = ' ';
    }
}

uint32_t ReadLittleEndian32(const uint8_t* bytes, uint32_t count)
{
    return static_cast<uint32_t>(ReadLittleEndian64(bytes, count < 4 ? count : 4));
}

uint64_t ReadLittleEndian64(const uint8_t* bytes, uint32_t count)
{
    uint64_t value = 0;
    // Built from the last byte down to the first; bytes beyond the eighth would
    // be shifted out again, so they are not read.
    for (uint32_t i = count < 8 ? count : 8; i > 0; --i)
        value = (value << 8) | bytes[i - 1];
    return value;
}

void WriteLittleEndian(uint8_t* bytes, uint64_t value, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i, value >>= 8)
        bytes[i] = static_cast<uint8_t>(value);
}
