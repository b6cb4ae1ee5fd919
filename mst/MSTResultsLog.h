#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The self-test results log (SMART log F9h): a status header, the test's
// counters, the bit-error histogram, the E-Page address masks of the flash
// geometry and a ring of raw error events. Its layout depends on the format
// version at log byte 8. The records below begin at log byte 8, as the runner
// keeps the log (QZ_MSTData::log); the comments give log byte offsets. All
// values are little-endian; the Parse functions read them so.

// Where the kept copy of the log begins in the log as the drive sends it.
constexpr size_t MST_LOG_KEPT_FROM = 8;

#pragma pack(push, 1)

// One raw error event. w0: type (bits 0-3), temperature (4-11) and a 20-bit
// time stamp (12-31); type 4 (bit error beyond threshold) holds the number of
// bits in error in 12-16 and a 15-bit time stamp in 17-31; type 7 (New Cycle)
// holds the cycle number in 12-31. w1: the E-Page (raw flash address) of the
// event, or for type 7 the time of the new cycle.
struct MSTRawEvent {
    uint32_t w0;
    uint32_t w1;
};
static_assert(sizeof(MSTRawEvent) == 8);

// One error event of a version-2 log: type in byte 0 bits 0-3, a 12-bit
// location in byte 0 bits 4-7 and byte 1 (bus bits 0-2, die 3-5, lane 6-11),
// then the 16-bit cycle number.
struct OldMSTEvent {
    uint8_t typeAndLocation;
    uint8_t locationHigh;
    uint16_t cycle;

    uint32_t type() const { return typeAndLocation & 0x0F; }
    uint32_t location() const { return uint32_t{locationHigh} * 16 + (typeAndLocation >> 4); }
    uint32_t bus() const { return location() & 0x07; }
    uint32_t die() const { return (location() >> 3) & 0x07; }
    uint32_t lane() const { return location() >> 6; }
};
static_assert(sizeof(OldMSTEvent) == 4);

// Versions 4 and 5. Version 4 holds 200 events (to log byte 1947), version 5
// holds 328 (to log byte 2971).
struct MSTResultsLog {
    uint32_t formatVersion;           // 8
    uint8_t reserved12[4];            // 12-15
    uint16_t testState;               // 16: 0 Not Activated, 1 Activated, 2 Running, 3 Waiting for COMPLETE
    uint16_t testResult;              // 18: 0 No Error, 4 Aborted, 5 Invalid Input, 6 Cycle Timed Out, 7 Log Read Failed
    uint8_t reserved20[68];           // 20-87
    uint32_t extendedBlockMask;       // 88
    uint32_t busMask;                 // 92
    uint32_t laneMask;                // 96
    uint32_t dieMask;                 // 100
    uint32_t blockMask;               // 104
    uint32_t pageMask;                // 108
    uint32_t sectorMask;              // 112
    uint32_t inputOffset;             // 116
    uint32_t currentCommand;          // 120
    uint32_t cyclesRequired;          // 124
    uint32_t cyclesComplete;          // 128
    uint32_t blockOffsetA;            // 132, the block offset is A + B
    uint32_t blockOffsetB;            // 136
    uint32_t elapsedTime;             // 140
    uint32_t startTemperature;        // 144
    uint32_t maxTemperature;          // 148
    uint32_t correctableErrors;       // 152
    uint32_t uncorrectableErrors;     // 156
    uint32_t programErrors;           // 160
    uint32_t upperPageProgramErrors;  // 164, stress mode
    uint32_t lowerPageProgramErrors;  // 168, stress mode
    uint32_t eraseErrors;             // 172
    uint32_t unintendedErase;         // 176
    uint32_t grownBadBlocks;          // 180
    uint8_t reserved184[4];           // 184-187
    uint32_t bitErrorPagesLow[8];     // 188: low halves of the pages read with 0-7 bit errors
    uint32_t bitErrorPages[24];       // 220: pages read with 8-31 bit errors
    uint32_t bitErrorPagesHigh[8];    // 316: high halves of the counts of 0-7 bit errors
    MSTRawEvent events[328];          // 348
};
static_assert(sizeof(MSTResultsLog) == 2972 - MST_LOG_KEPT_FROM);
static_assert(offsetof(MSTResultsLog, testState) == 16 - MST_LOG_KEPT_FROM);
static_assert(offsetof(MSTResultsLog, extendedBlockMask) == 88 - MST_LOG_KEPT_FROM);
static_assert(offsetof(MSTResultsLog, grownBadBlocks) == 180 - MST_LOG_KEPT_FROM);
static_assert(offsetof(MSTResultsLog, bitErrorPagesLow) == 188 - MST_LOG_KEPT_FROM);
static_assert(offsetof(MSTResultsLog, bitErrorPagesHigh) == 316 - MST_LOG_KEPT_FROM);
static_assert(offsetof(MSTResultsLog, events) == 348 - MST_LOG_KEPT_FROM);

// Version 3: 149 events (to log byte 1539); no extended-block mask, block
// offset, unintended-erase or stress-mode counts.
struct MSTResultsLogV3 {
    uint32_t formatVersion;          // 8
    uint8_t reserved12[4];           // 12-15
    uint16_t testState;              // 16
    uint16_t testResult;             // 18
    uint8_t reserved20[84];          // 20-103
    uint32_t busMask;                // 104
    uint32_t laneMask;               // 108
    uint32_t dieMask;                // 112
    uint32_t blockMask;              // 116
    uint32_t pageMask;               // 120
    uint32_t sectorMask;             // 124
    uint32_t inputOffset;            // 128
    uint32_t currentCommand;         // 132
    uint32_t cyclesRequired;         // 136
    uint32_t cyclesComplete;         // 140
    uint8_t reserved144[8];          // 144-151
    uint32_t elapsedTime;            // 152
    uint32_t startTemperature;       // 156
    uint32_t maxTemperature;         // 160
    uint32_t correctableErrors;      // 164
    uint32_t uncorrectableErrors;    // 168
    uint32_t programErrors;          // 172
    uint32_t eraseErrors;            // 176
    uint32_t grownBadBlocks;         // 180
    uint8_t reserved184[4];          // 184-187
    uint32_t bitErrorPagesLow[8];    // 188
    uint32_t bitErrorPages[24];      // 220
    uint32_t bitErrorPagesHigh[8];   // 316
    MSTRawEvent events[149];         // 348
};
static_assert(sizeof(MSTResultsLogV3) == 1540 - MST_LOG_KEPT_FROM);
static_assert(offsetof(MSTResultsLogV3, busMask) == 104 - MST_LOG_KEPT_FROM);
static_assert(offsetof(MSTResultsLogV3, elapsedTime) == 152 - MST_LOG_KEPT_FROM);
static_assert(offsetof(MSTResultsLogV3, grownBadBlocks) == 180 - MST_LOG_KEPT_FROM);
static_assert(offsetof(MSTResultsLogV3, events) == 348 - MST_LOG_KEPT_FROM);

// Versions below 3: one 32-bit status (0 IDLE, 1 ACTIVATED, 2 RUNNING, 3
// COMPLETED, 4 ABORTED, 5 INVALID_USER_INPUT), no masks, the counters where
// version 3 has them; version 2 alone carries 88 old-style events.
struct MSTResultsLogV2 {
    uint32_t formatVersion;          // 8
    uint8_t reserved12[4];           // 12-15
    uint32_t status;                 // 16
    uint8_t reserved20[108];         // 20-127
    uint32_t inputOffset;            // 128
    uint32_t currentCommand;         // 132
    uint32_t cyclesRequired;         // 136
    uint32_t cyclesComplete;         // 140
    uint8_t reserved144[8];          // 144-151
    uint32_t elapsedTime;            // 152
    uint32_t startTemperature;       // 156
    uint32_t maxTemperature;         // 160
    uint32_t correctableErrors;      // 164
    uint32_t uncorrectableErrors;    // 168
    uint32_t programErrors;          // 172
    uint32_t eraseErrors;            // 176
    uint32_t grownBadBlocks;         // 180
    uint8_t reserved184[4];          // 184-187
    uint32_t bitErrorPagesLow[8];    // 188
    uint32_t bitErrorPages[24];      // 220
    uint32_t bitErrorPagesHigh[8];   // 316
    OldMSTEvent oldEvents[88];       // 348-699
};
static_assert(sizeof(MSTResultsLogV2) == 700 - MST_LOG_KEPT_FROM);
static_assert(offsetof(MSTResultsLogV2, inputOffset) == 128 - MST_LOG_KEPT_FROM);
static_assert(offsetof(MSTResultsLogV2, oldEvents) == 348 - MST_LOG_KEPT_FROM);

#pragma pack(pop)

constexpr size_t MST_EVENTS_V3 = 149;
constexpr size_t MST_EVENTS_V4 = 200;
constexpr size_t MST_EVENTS_V5 = 328;
constexpr size_t MST_OLD_EVENTS_V2 = 88;

// Each reads its layout from the kept log (from log byte 8), length bytes of
// it; bytes past length read as zero.
MSTResultsLog ParseMSTResultsLog(const uint8_t* log, size_t length);
MSTResultsLogV3 ParseMSTResultsLogV3(const uint8_t* log, size_t length);
MSTResultsLogV2 ParseMSTResultsLogV2(const uint8_t* log, size_t length);

// The number of pages read with n bit errors (n = 0..31): 64-bit for n below
// 8 (high half * 2^32 + low half), 32-bit above.
template <typename Log>
uint64_t BitErrorPageCount(const Log& log, unsigned n)
{
    if (n < 8)
        return uint64_t{log.bitErrorPagesHigh[n]} << 32 | log.bitErrorPagesLow[n];
    return log.bitErrorPages[n - 8];
}

// A decoded flash address: the E-Page and its fields.
struct FlashAddress {
    uint32_t raw = 0;
    uint32_t bus = 0;
    uint32_t lane = 0;
    uint32_t die = 0;
    uint32_t block = 0;
    uint32_t page = 0;
    uint32_t sector = 0;
    uint32_t extendedBlock = 0;

    bool operator==(const FlashAddress&) const = default;
};

// The E-Page masks of a log and their shifts (the trailing zero bits of each
// mask, 32 for a zero mask), in the order bus, lane, die, block, page, sector,
// extended block.
struct EPageMasks {
    enum Field { Bus, Lane, Die, Block, Page, Sector, ExtendedBlock, FieldCount };

    EPageMasks() = default;
    EPageMasks(uint32_t bus, uint32_t lane, uint32_t die, uint32_t block, uint32_t page, uint32_t sector,
               uint32_t extendedBlock);

    uint32_t mask[FieldCount] = {};
    uint32_t shift[FieldCount] = {32, 32, 32, 32, 32, 32, 32};
};

// One decoded event: its running time, its 1-based number in the listing,
// the raw words and the decoded address.
struct MSTEvent {
    uint32_t time = 0;
    uint32_t number = 0;
    uint32_t w0 = 0;
    uint32_t w1 = 0;
    FlashAddress address;

    uint32_t type() const { return w0 & 0x0F; }
};

// Each field is (raw AND mask) shifted right by its shift; a zero mask gives 0.
FlashAddress decodeFlashAddress(uint32_t raw, const EPageMasks& masks);

// Appends one event per raw event of [first, last) to events, numbered by
// counter (incremented first). Types 1 to 10 but 7 get their address decoded,
// with blockOffset added to the block of an address in an extended block;
// the other types an all-zero address. Times stay 0 (assignMSTEventTimes).
void decodeMSTEvents(const MSTRawEvent* first, const MSTRawEvent* last, std::vector<MSTEvent>& events,
                     uint32_t& counter, const EPageMasks& masks, uint32_t blockOffset);

// Running times in list order, from two independent clocks: the 15-bit time
// stamps of type 4 and the 20-bit ones of the other types, each counting a
// wrap whenever a stamp is below the previous one of its clock. A New Cycle
// event takes its w1 as its time.
void assignMSTEventTimes(std::vector<MSTEvent>& events);
