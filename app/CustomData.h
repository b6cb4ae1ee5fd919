#pragma once

#include <cstdint>
#include <vector>

// Blocks of data appended to the tool's own executable. Each block is its data
// bytes followed by a 64-byte trailer; the block appended last ends the file,
// and the chain is found from the end of the file backwards. The operating
// system ignores these bytes, so a copy with blocks still runs.

// The record type of a block that holds the window's background picture.
constexpr uint32_t CUSTOM_DATA_TYPE_BACKGROUND = 1;

constexpr uint32_t CUSTOM_DATA_NAME_SIZE = 40;

#pragma pack(push, 1)
// The trailer as it lies in the file; multi-byte fields are little-endian.
struct CustomDataTrailer {
    uint32_t dataLength;               // data bytes immediately before the trailer
    char name[CUSTOM_DATA_NAME_SIZE];  // zero-padded; 40 characters leave no terminator
    uint32_t type;
    uint8_t signature[16];             // CustomDataSignature
};

// One listed block: its trailer as read, and where its data starts in the file.
struct CustomDataRecord {
    CustomDataTrailer trailer;
    uint32_t dataOffset;
};
#pragma pack(pop)

static_assert(sizeof(CustomDataTrailer) == 64);
static_assert(sizeof(CustomDataRecord) == 68);

// "QZ_CustomData", one zero byte, then "Co": all 16 bytes must match.
extern const uint8_t CustomDataSignature[16];

// The three functions report failure by throwing a pointer to a new
// std::runtime_error, which the catcher deletes. Texts:
//   "Cannot open Binary File for reading"        (the file yields no data)
//   "Custom Data with specified type not found."  (GetCustomData)
//   "Cannot open Custom Data File for reading"    (AddCustomData's data file)
//   "Cannot write Binary File"                    (AddCustomData's output)
// Reads go through ReadFileToBuffer, so a file that cannot be opened is
// retried for about a minute before the error is thrown.

// The blocks of the file, the one appended last first. Reads nothing outside
// the file: a file of 64 bytes or fewer has none, and the walk stops at the
// first position without a trailer or at a trailer whose data would start
// before the file does.
std::vector<CustomDataRecord> ListCustomData(const char* path);

// The data of the block of that type that was appended last.
std::vector<uint8_t> GetCustomData(const char* path, uint32_t type);

// Writes outFile as inFile without its last block of the given type (later
// blocks keep their order), followed by the whole of dataFile as a new block
// with the given name (cut to 40 characters) and type. inFile and outFile may
// be the same path. Returns 0.
int32_t AddCustomData(const char* inFile, const char* outFile, const char* dataFile, const char* name,
                      uint32_t type);
