#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/Utility/TextAppender.h"

// The drive's panic logs, kept in sixteen slots and described by a 1024-byte
// directory. SCT action C601h: function 0 reads the directory, 1 one slot's
// log, 2 erases a slot (the slot number in key-sector byte 6).
constexpr uint16_t SCT_ACTION_PANIC_LOG = 0xC601;
constexpr uint16_t PANIC_LOG_FUNCTION_DIRECTORY = 0;
constexpr uint16_t PANIC_LOG_FUNCTION_READ = 1;
constexpr uint16_t PANIC_LOG_FUNCTION_ERASE = 2;

constexpr int PANIC_LOG_SLOTS = 16;

// One slot of the directory (little-endian in the reply).
#pragma pack(push, 1)
struct PanicLogDirectoryEntry {
    uint8_t headerPrefix[8];
    uint32_t transactionNumber;
    uint32_t syncCode;
    uint32_t unlockLevel;   // diagnostic unlock level recorded with the log
    uint32_t size;
    uint32_t dataSize;      // bytes of log held in the slot
    uint32_t ePageAddress;  // flash page of the log
    uint16_t logIsValid;
    uint16_t crcIsValid;
};

struct PanicLogDirectory {
    PanicLogDirectoryEntry entries[PANIC_LOG_SLOTS];
    uint8_t uninterpreted[448];
};
#pragma pack(pop)
static_assert(sizeof(PanicLogDirectoryEntry) == 36);
static_assert(sizeof(PanicLogDirectory) == 1024);

constexpr size_t PANIC_LOG_DIRECTORY_SIZE = sizeof(PanicLogDirectory);
constexpr size_t PANIC_LOG_DIRECTORY_TEXT_SIZE = 49152;

// The largest data size of a slot that is read. The drive's value sets an
// allocation, so larger ones are refused.
constexpr uint32_t PANIC_LOG_MAX_DATA_SIZE = 16 * 1024 * 1024;

// 512-byte sectors per physical flash page, learnt from the Diagnostics
// Identify record of the first drive whose panic log is read and kept for the
// rest of the process (0 until then).
extern unsigned NumSectorsPerPhysicalPage;

// The directory from the drive's 1024 bytes.
PanicLogDirectory ParsePanicLogDirectory(const uint8_t* bytes);

// A slot holds a log when both its log and its CRC are marked valid.
bool PanicLogEntryIsValid(const PanicLogDirectoryEntry& entry);

// The directory report of the directory read from devicePath.
void AppendPanicLogDirectoryReport(TextAppender& text, const char* devicePath, const PanicLogDirectory& directory);
