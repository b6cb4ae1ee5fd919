#pragma once

// Little-endian fields of hand-built records and of the simulated drive's
// replies. Tests and the simulator write bytes with these, never with the
// production readers they check.
#include <cstddef>
#include <cstdint>

inline void Put16(uint8_t* bytes, size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void Put32(uint8_t* bytes, size_t offset, uint32_t value)
{
    Put16(bytes, offset, static_cast<uint16_t>(value));
    Put16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

inline uint16_t Get16(const uint8_t* bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline uint32_t Get32(const uint8_t* bytes, size_t offset)
{
    return uint32_t(Get16(bytes, offset)) | uint32_t(Get16(bytes, offset + 2)) << 16;
}

// The same on a container of bytes (a vector or a sector).
template <typename Bytes>
concept ByteContainer = requires(const Bytes& bytes) { bytes.data(); };

template <ByteContainer Bytes>
void Put16(Bytes& bytes, size_t offset, uint16_t value)
{
    Put16(bytes.data(), offset, value);
}

template <ByteContainer Bytes>
void Put32(Bytes& bytes, size_t offset, uint32_t value)
{
    Put32(bytes.data(), offset, value);
}

template <ByteContainer Bytes>
uint16_t Get16(const Bytes& bytes, size_t offset)
{
    return Get16(bytes.data(), offset);
}

template <ByteContainer Bytes>
uint32_t Get32(const Bytes& bytes, size_t offset)
{
    return Get32(bytes.data(), offset);
}
