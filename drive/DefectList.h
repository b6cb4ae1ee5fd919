#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/Utility/TextAppender.h"

// The drive's two lists of defective NAND blocks, read with SCT action C023h:
// function 0 returns the number of entries, function 1 the entries.
constexpr uint16_t SCT_ACTION_DEFECT_LIST = 0xC023;
constexpr uint16_t DEFECT_LIST_FUNCTION_COUNT = 0;
constexpr uint16_t DEFECT_LIST_FUNCTION_ENTRIES = 1;

constexpr unsigned MANUFACTURING_DEFECT_LIST = 0;
constexpr unsigned GROWN_DEFECT_LIST = 1;

// One defective block; entries follow one another in the reply.
#pragma pack(push, 1)
struct DefectEntry {
    uint8_t bus;
    uint8_t chipEnable;
    uint8_t die;
    uint8_t plane;
    uint16_t block;  // little-endian in the reply
    uint8_t lane;    // bit mask of the defective lanes (bits 0-3)
    uint8_t cause;   // grown list only: 0 erase, 1 program, 2 read
};
#pragma pack(pop)
static_assert(sizeof(DefectEntry) == 8);

// The entry count travels in the 8-bit count register of one data read, so
// at most 255 sectors of entries can be read.
constexpr uint32_t DEFECT_LIST_MAX_SECTORS = 255;
constexpr uint32_t DEFECT_LIST_MAX_ENTRIES = DEFECT_LIST_MAX_SECTORS * 512 / sizeof(DefectEntry);

constexpr size_t DEFECT_LIST_TEXT_SIZE = 5632000;

// The entry at byte offset 8 * index of the reply.
DefectEntry ParseDefectEntry(const uint8_t* bytes);

// The number of defects an entry stands for: the set bits of a lane mask of
// at most 15, and 0 for a larger mask.
unsigned DefectsInLaneMask(uint8_t lane);

// "Erase", "Program", "Read" or "Unknown".
const char* DefectCauseName(uint8_t cause);

// The defect list report of the list read from devicePath. data is null (and
// length 0) when the list could not be read.
void AppendDefectListReport(TextAppender& text, const char* devicePath, int listType, const uint8_t* data,
                            uint32_t length);
