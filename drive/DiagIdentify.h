#pragma once

#include <cstddef>
#include <cstdint>

// The Diagnostics Identify record: the reply of SCT action C002h, the drive's
// vendor description of itself. Numbers are little-endian; the text fields
// are ATA strings (two characters per word, the first in the high byte).
#pragma pack(push, 1)
struct DiagIdentifyRecord {
    uint8_t firmwareRevision[16];       // 0-15, text
    uint8_t hardwareRevision[16];       // 16-31, text
    uint8_t romRevision[16];            // 32-47, text
    uint16_t firmwareType;              // 48-49
    uint16_t reserved1[7];              // 50-63
    uint16_t nandPageSize;              // 64-65
    uint16_t chipEnables;               // 66-67
    uint16_t sectorsPerPhysicalPage;    // 68-69, 512-byte sectors per NAND page
    uint16_t reserved2;                 // 70-71
    uint8_t nandReadId[8];              // 72-79
    uint8_t currentTime[8];             // 80-87, text
    uint16_t currentUnlockLevel;        // 88-89
    uint8_t accurevVersion[80];         // 90-169, text: firmware source version
    uint8_t configFile[80];             // 170-249, text
    uint16_t diesPerChipEnable;         // 250-251
    uint16_t blocksPerDie;              // 252-253
    uint16_t pagesPerBlock;             // 254-255
    uint32_t totalRawSize;              // 256-259, 512-byte sectors
    uint32_t peCount;                   // 260-263, program/erase cycles
    uint8_t reserved3[122];             // 264-385
    uint8_t uninterpreted[126];         // 386-511
};
#pragma pack(pop)
static_assert(sizeof(DiagIdentifyRecord) == 512);
static_assert(offsetof(DiagIdentifyRecord, nandPageSize) == 64);
static_assert(offsetof(DiagIdentifyRecord, currentUnlockLevel) == 88);
static_assert(offsetof(DiagIdentifyRecord, totalRawSize) == 256);
static_assert(offsetof(DiagIdentifyRecord, reserved3) == 264);

constexpr uint16_t SCT_ACTION_DIAG_IDENTIFY = 0xC002;
constexpr uint16_t SCT_FUNCTION_DIAG_IDENTIFY = 0;
constexpr uint16_t SCT_FUNCTION_DIAG_IDENTIFY_USER_LEVEL = 1;

// Reads the record from a 512-byte sector, multi-byte fields little-endian.
DiagIdentifyRecord ParseDiagIdentifyRecord(const uint8_t* sector);

// Drive texts gathered by QZ_SATA::GetDriveIdentity: an 8-byte head, then
// zero-terminated text fields of 256 characters, numbered from 0. Only the
// fields named below are written; the caller owns the rest.
constexpr size_t DRIVE_IDENTITY_FIELD_SIZE = 256;
constexpr size_t DRIVE_IDENTITY_FIELD_COUNT = 38;
struct DriveIdentityRecord {
    uint8_t head[8];
    char fields[DRIVE_IDENTITY_FIELD_COUNT][DRIVE_IDENTITY_FIELD_SIZE];
};
static_assert(sizeof(DriveIdentityRecord) == 8 + 38 * 256);

enum DriveIdentityField : size_t {
    IDENTITY_SERIAL_NUMBER = 21,
    IDENTITY_MODEL_NUMBER = 22,
    IDENTITY_FIRMWARE_REVISION = 23,
    IDENTITY_ROM_REVISION = 24,
    IDENTITY_NAND_READ_ID = 25,
    IDENTITY_EMPTIED_1 = 26,
    IDENTITY_EMPTIED_2 = 27,
    IDENTITY_IEEE_OUI = 33,
    IDENTITY_UNIQUE_ID = 34,
    IDENTITY_NAND_PAGE_SIZE = 35,
    IDENTITY_CHIP_ENABLES = 36,
    IDENTITY_SECTORS_PER_PAGE = 37,
};
