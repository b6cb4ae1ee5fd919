#pragma once

#include <cstddef>
#include <cstdint>

// Writes the words 16-bit words of source to destination, each with its two
// bytes exchanged (ATA string order to reading order). source and destination
// may be the same buffer.
void SwapWordBytes(const void* source, uint32_t words, void* destination);

// Copies 2 * words bytes from source to destination (they may overlap), then
// turns every copied byte that is neither 0 nor printable ASCII (32..126) into
// a blank.
void CopyPrintableBytes(const void* source, uint32_t words, void* destination);

// The first count bytes as a little-endian number; with more bytes than the
// result holds, only the low-order ones (the first 4 or 8) remain.
uint32_t ReadLittleEndian32(const uint8_t* bytes, uint32_t count);
uint64_t ReadLittleEndian64(const uint8_t* bytes, uint32_t count);

// Stores the low count bytes of value at bytes, least significant first.
void WriteLittleEndian(uint8_t* bytes, uint64_t value, uint32_t count);

// The 16- or 32-bit little-endian field at offset of a record.
inline uint16_t LittleEndian16At(const uint8_t* record, size_t offset)
{
    return static_cast<uint16_t>(ReadLittleEndian32(record + offset, 2));
}

inline uint32_t LittleEndian32At(const uint8_t* record, size_t offset)
{
    return ReadLittleEndian32(record + offset, 4);
}
