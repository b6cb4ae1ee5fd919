#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// SMART Command Transport as the drives use it: the host writes a 512-byte
// command (key) sector to SMART log E0h, polls the status sector of log E0h
// until the drive reports completion, and moves data through log E1h.
constexpr uint8_t ATA_CMD_SMART = 0xB0;
constexpr uint8_t SMART_READ_LOG = 0xD5;
constexpr uint8_t SMART_WRITE_LOG = 0xD6;
constexpr uint8_t SMART_LBA_MID = 0x4F;
constexpr uint8_t SMART_LBA_HIGH = 0xC2;
constexpr uint8_t SCT_LOG_COMMAND = 0xE0;
constexpr uint8_t SCT_LOG_DATA = 0xE1;

// Fields of the command sector (little-endian).
constexpr size_t SCT_COMMAND_ACTION_OFFSET = 0;
constexpr size_t SCT_COMMAND_FUNCTION_OFFSET = 2;
constexpr size_t SCT_COMMAND_PARAMETERS_OFFSET = 4;

// Fields of the status sector that the library reads (little-endian).
constexpr size_t SCT_STATUS_FORMAT_OFFSET = 0;
constexpr size_t SCT_STATUS_DEVICE_STATE_OFFSET = 10;
constexpr size_t SCT_STATUS_EXTENDED_OFFSET = 14;
constexpr size_t SCT_STATUS_ACTION_OFFSET = 16;
constexpr size_t SCT_STATUS_FUNCTION_OFFSET = 18;
constexpr uint16_t SCT_STATUS_FORMAT_VERSION = 3;
constexpr uint16_t SCT_STATUS_BUSY = 0xFFFF;
constexpr int SCT_BUSY_LIMIT = 900;

// The result of a failed status wait: the status it left, or
// QZ_SATA_TIMEOUT_ERROR when the wait ran out of retries with status 0 (only
// the format, device state or echoed codes differed), which must not read as
// success.
uint32_t SctWaitFailureCode(uint32_t status);

// Writes the action and function codes into a command sector (bytes 0-3), for
// the commands that do not follow the whole calling pattern.
void SetSctCommandCodes(uint8_t* sector, uint16_t action, uint16_t function);

enum class SctDataPhase { None, Read, Write };

// The step at which QZ_SATA::RunSctCommand stopped.
enum class SctStep { None, Command, Wait, Data };

// One SCT vendor command for QZ_SATA::RunSctCommand: key sector, status wait
// and an optional data phase through log E1h.
struct SctCommand {
    const char* method = "";         // prefix of the error line "<method>:: ERROR: %s\n"
    const char* requestLabel = "";   // label of the key-sector write
    const char* responseLabel = "";  // label of the data transfer
    uint16_t action = 0;
    uint16_t function = 0;
    int32_t retries = 8;             // retries of the status wait
    const uint8_t* parameters = nullptr;  // copied from key-sector byte 4
    size_t parameterLength = 0;           // at most 508 bytes
    SctDataPhase dataPhase = SctDataPhase::None;
    uint8_t* data = nullptr;  // buffer read into or written from
    uint32_t dataLength = 0;  // bytes; above 512 a whole number of sectors
    bool printErrors = true;  // the error lines under debug bit 20h
    // Variations that some commands need:
    bool waitForStatus = true;           // false: the data phase follows the key sector at once
    const char* commandErrorCause = "";  // between "<method>:: " and "ERROR: " in the key-sector line
    const char* dataErrorCause = "";     // the same for the data transfer; null: no line
    // The parameters or the data hold a secret: dumps show the data transfer
    // and a key sector with parameters redacted, and the record is wiped
    // before it is released.
    bool sensitive = false;
};
