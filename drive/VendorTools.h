#pragma once

#include <cstddef>
#include <cstdint>

// The remaining vendor commands: the power-fail lock, the PSID PIN, the
// grown-defect tools and the drive's random data.
constexpr uint16_t SCT_ACTION_PFLOCK = 0xC607;
constexpr uint16_t PFLOCK_FUNCTION_STATE = 0;
constexpr uint16_t PFLOCK_FUNCTION_UNLOCK = 1;

constexpr uint16_t SCT_ACTION_PSID_PIN = 0xC612;

constexpr uint16_t SCT_ACTION_GROWN_DEFECTS = 0xC613;
constexpr uint16_t GROWN_DEFECTS_FUNCTION_INJECT = 2;
constexpr uint16_t GROWN_DEFECTS_FUNCTION_READ = 3;

constexpr uint16_t SCT_ACTION_ROOT_FILE = 0xC805;
constexpr uint16_t ROOT_FILE_FUNCTION_READ = 8;
constexpr uint8_t ROOT_FILE_GROWN_DEFECTS = 0x1A;  // key-sector byte 4: which root file

constexpr uint16_t SCT_ACTION_RANDOM_DATA = 0xC614;
// The function byte is also the number of sectors read; it travels split
// into nibbles (bytes 2 and 3), which read back as the byte itself only
// below 16.
constexpr unsigned RANDOM_DATA_MAX_FUNCTION = 15;

// The grown defect list and its root file are read whole.
constexpr uint32_t GROWN_DEFECTS_READ_SIZE = 8192;
// Injected blocks travel in one data write, whose sector count is 8 bits.
constexpr uint32_t GROWN_DEFECTS_MAX_INJECT_SECTORS = 255;

// The first 8 bytes of the lock state reply (little-endian).
#pragma pack(push, 1)
struct PFLockState {
    uint16_t lockStatus;    // 0: not locked; an unlock needs 1
    uint16_t firmwareType;  // 0: client firmware
    uint16_t unlockOption;  // 0, 1: secure erase; 2, 3: the lock command (2 after a diagnostic unlock)
    uint16_t tries;
};
#pragma pack(pop)
static_assert(sizeof(PFLockState) == 8);

PFLockState ParsePFLockState(const uint8_t* bytes);

// "PFLOCKED" or "NOT PFLOCKED".
const char* PFLockStatusText(uint16_t lockStatus);
// "Enterprise FW" or "Client FW".
const char* PFLockFirmwareText(uint16_t firmwareType);
// "Secure Erase", "Power fail lock management command can unlock it" or "Unknown".
const char* PFLockUnlockOptionText(uint16_t unlockOption);
