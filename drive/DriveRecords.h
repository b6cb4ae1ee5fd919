#pragma once

#include <cstddef>
#include <cstdint>

// IDENTIFY DEVICE data: 256 little-endian words. ATA strings hold two
// characters per word, the first in the high byte.
struct IdentifyRecord {
    uint16_t words[256];
};
static_assert(sizeof(IdentifyRecord) == 512);

// Byte ranges of the identify texts once every word has been byte-swapped.
constexpr size_t IDENTIFY_SERIAL_OFFSET = 20;  // words 10-19
constexpr size_t IDENTIFY_SERIAL_LENGTH = 20;
constexpr size_t IDENTIFY_FIRMWARE_OFFSET = 46;  // words 23-26
constexpr size_t IDENTIFY_FIRMWARE_LENGTH = 8;
constexpr size_t IDENTIFY_MODEL_OFFSET = 54;  // words 27-46
constexpr size_t IDENTIFY_MODEL_LENGTH = 40;
constexpr size_t IDENTIFY_SECTORS_OFFSET = 200;  // words 100-103, 48-bit sector count

// The Diagnostics Information record: the reply of SCT action C000h,
// function 0. Little-endian; ParseDiagInfoRecord reads it from the sector.
#pragma pack(push, 1)
struct DiagInfoRecord {
    uint32_t diagnosticsRevision;  // 0-3
    uint16_t currentUnlockLevel;   // 4-5
    uint8_t reserved6[2];          // 6-7
    uint32_t customerId1;          // 8-11, the drive's OEM number
    uint32_t customerId2;          // 12-15, its customer number
    uint8_t configurationId[8];    // 16-23
    uint8_t firmwareRevision[16];  // 24-39
    uint8_t hardwareRevision[16];  // 40-55
    uint8_t reserved56[184];       // 56-239
    uint8_t signature[16];         // 240-255
    uint8_t challenge[256];        // 256-511, for the diagnostic unlock
};
#pragma pack(pop)
static_assert(sizeof(DiagInfoRecord) == 512);
static_assert(offsetof(DiagInfoRecord, configurationId) == 16);
static_assert(offsetof(DiagInfoRecord, signature) == 240);

constexpr uint16_t SCT_ACTION_DIAG_INFO = 0xC000;
constexpr uint16_t SCT_FUNCTION_DIAG_INFO = 0;

// Reads the record from a 512-byte sector, multi-byte fields little-endian.
DiagInfoRecord ParseDiagInfoRecord(const uint8_t* sector);

// The two drive signatures (bytes 240-255 of the Diagnostics Information) of
// the maker's drives that the tool supports.
constexpr size_t SUPPORTED_SIGNATURE_COUNT = 2;
extern const uint8_t SupportedDriveSignatures[SUPPORTED_SIGNATURE_COUNT][16];
