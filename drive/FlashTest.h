#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Utility/TextAppender.h"

// The drive's own NAND flash test, started with SCT action C02Dh (the test
// function as the function code); its result is read back as 2048 bytes.
constexpr uint16_t SCT_ACTION_FLASH_TEST = 0xC02D;

// Where the command sector carries the test parameters.
constexpr size_t FLASH_TEST_PARAMETER1_OFFSET = 4;
constexpr size_t FLASH_TEST_PAGES_OFFSET = 6;  // the page count minus 1
constexpr size_t FLASH_TEST_PARAMETER2_OFFSET = 8;

constexpr size_t FLASH_TEST_RESULT_WORDS = 1016;

// The test result, little-endian; one word per bus, chip enable, die and lane
// in that nesting order (lane fastest).
#pragma pack(push, 1)
struct FlashTestResult {
    uint16_t blockCount;
    uint16_t busCount;
    uint16_t chipEnableCount;
    uint16_t dieCount;
    uint16_t laneCount;
    uint16_t planeCount;
    uint8_t reserved12[4];
    uint16_t words[FLASH_TEST_RESULT_WORDS];
};
#pragma pack(pop)
static_assert(sizeof(FlashTestResult) == 2048);

constexpr size_t FLASH_TEST_RESULT_SIZE = sizeof(FlashTestResult);
constexpr size_t FLASH_TEST_WORDS_OFFSET = 16;
constexpr size_t FLASH_TEST_TEXT_SIZE = 1048576;

// The notes of a result word ("N1,N3"), empty when it sets none of the noted
// bits.
std::string FlashTestNotes(uint16_t word);

// The verdict of a result word, right-aligned in eight characters:
// "    PASS", " WARNING" or "    FAIL".
const char* FlashTestVerdict(uint16_t word);

// The flash test report of a 2048-byte result; pageCount is the page count
// the test was started with. Returns the number of FAIL verdicts.
int AppendFlashTestReport(TextAppender& text, const uint8_t* result, uint16_t pageCount);
