#pragma once

#include <cstddef>
#include <cstdint>

// The SMART data record of SMART READ DATA: 512 bytes, little-endian. The
// report reads it byte by byte (the attribute fields are unaligned).
#pragma pack(push, 1)
struct SmartAttribute {
    uint8_t id;         // 0 for an empty entry
    uint16_t flags;     // bytes 1-2
    uint8_t current;    // current normalised value
    uint8_t worst;      // worst normalised value
    uint8_t raw[6];     // bytes 5-10, little-endian
    uint8_t extra;      // byte 11, part of some decodings
};
struct SmartDataRecord {
    uint16_t revision;
    SmartAttribute attributes[30];
    uint8_t rest[150];  // kept, not decoded
};
#pragma pack(pop)
static_assert(sizeof(SmartAttribute) == 12);
static_assert(sizeof(SmartDataRecord) == 512);

constexpr size_t SMART_ATTRIBUTE_COUNT = 30;
constexpr size_t SMART_ATTRIBUTES_OFFSET = offsetof(SmartDataRecord, attributes);
