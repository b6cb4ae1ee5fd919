#pragma once

#include <cstddef>
#include <cstdint>

// The standard CRC-32 (ISO 3309, ITU-T V.42; the one of zlib and PNG):
// reflected polynomial EDB88320h, initial value FFFFFFFFh, final complement.
//
// Use it as a function object over the bytes of a range or stream, in order,
// then take value(); update() does the same for a whole buffer at once, much
// faster. The tables are compile-time constants, usable from any static
// initialiser.
class CRC32 {
public:
    CRC32() = default;

    // Adds one byte: state = table[(state ^ byte) & FFh] ^ (state >> 8).
    void operator()(unsigned char byte);

    // Adds every byte of data[0, length) in order; same result as applying
    // the byte step to each.
    CRC32& update(const void* data, size_t length);

    // The CRC of the bytes so far (the complemented state); the object can go
    // on being updated afterwards.
    uint32_t value() const { return state_ ^ 0xFFFFFFFFu; }

private:
    uint32_t state_ = 0xFFFFFFFFu;
};
