#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/Utility/TextAppender.h"

// Formatting the drive (SCT action C003h, the format type as the function
// code) and changing its sector size (SCT action C60Bh, function 0).
constexpr uint16_t SCT_ACTION_FORMAT = 0xC003;
constexpr uint16_t SCT_ACTION_SECTOR_SIZE = 0xC60B;
constexpr uint16_t SECTOR_SIZE_FUNCTION = 0;

enum FormatType {
    FORMAT_READ_LAST = 0,
    FORMAT_PERFORM = 1,
    FORMAT_PERFORM_AND_PRESERVE_ALL = 2,
    FORMAT_PERFORM_AND_PRESERVE_RESTORE_DEFECTS = 3,
};

// The format data of the last format; it travels at bytes 4-181 of the
// command sector (a format) and of the reply (reading it back).
#pragma pack(push, 1)
struct FormatData {
    uint32_t wearCycleCapability;   // 0
    uint32_t peCycleCount;          // 4
    uint32_t lifeInSeconds;         // 8
    uint32_t logicalCapacity;       // 12, in sectors
    uint16_t sectorSize;            // 16
    uint16_t sectorAlignmentOffset; // 18
    uint16_t expectedMemoryId;      // 20
    uint16_t expectedDies;          // 22
    uint16_t serialOutputControl;   // 24
    uint8_t reserved26[2];          // 26
    uint16_t time[4];               // 28
    uint16_t miscFlags;             // 36
    uint16_t lPageSize;             // 38
    uint16_t ePageSize;             // 40
    uint16_t errorCorrectionPower;  // 42
    uint32_t readDisturbCount;      // 44
    uint32_t readDisturbCountLow;   // 48
    uint8_t reserved52[126];        // 52
};
#pragma pack(pop)
static_assert(sizeof(FormatData) == 178);

constexpr size_t FORMAT_DATA_SIZE = sizeof(FormatData);
constexpr size_t FORMAT_DATA_OFFSET = 4;  // in the command sector and the reply
constexpr size_t FORMAT_DATA_TEXT_SIZE = 131072;

// Reads the record from its 178 bytes, multi-byte fields little-endian.
FormatData ParseFormatData(const uint8_t* bytes);

// The format data report of devicePath.
void AppendFormatDataReport(TextAppender& text, const char* devicePath, const uint8_t* formatData);

// A sector format the drive can be given, by its label.
#pragma pack(push, 1)
struct SectorSizeEntry {
    char label[32];
    uint16_t totalSize;
    uint16_t dataSize;
    uint8_t protectionBytes;
    uint8_t flag;
};
#pragma pack(pop)
static_assert(sizeof(SectorSizeEntry) == 38);

constexpr size_t SECTOR_SIZE_TABLE_ROWS = 7;
extern const SectorSizeEntry SectorSizeTable[SECTOR_SIZE_TABLE_ROWS];

// Where the sector-size command sector carries its fields.
constexpr size_t SECTOR_SIZE_DATA_SIZE_OFFSET = 4;
constexpr size_t SECTOR_SIZE_PARAMETER16_OFFSET = 6;
constexpr size_t SECTOR_SIZE_VALUE_OFFSET = 8;
constexpr size_t SECTOR_SIZE_VALUES_OFFSET = 10;
constexpr size_t SECTOR_SIZE_VALUE_COUNT = 8;
constexpr size_t SECTOR_SIZE_PROTECTION_OFFSET = 26;
constexpr size_t SECTOR_SIZE_FLAG_OFFSET = 27;
constexpr size_t SECTOR_SIZE_PARAMETER32_OFFSET = 62;
