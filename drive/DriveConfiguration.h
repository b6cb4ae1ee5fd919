#pragma once

#include <cstddef>
#include <cstdint>

// The drive's configuration data units (CDUs), read and written with SCT
// action C008h: function 0 reads all seven sectors, function 1 writes back
// sectors 1 to 6.
constexpr uint16_t SCT_ACTION_DRIVE_CONFIG = 0xC008;
constexpr uint16_t DRIVE_CONFIG_FUNCTION_READ = 0;
constexpr uint16_t DRIVE_CONFIG_FUNCTION_WRITE = 1;

// Opaque to the library except for where the write starts and where the
// drive's diagnostic key lies. A CDU file holds exactly these bytes.
struct DriveConfigData {
    uint8_t bytes[3584];
};
static_assert(sizeof(DriveConfigData) == 3584);

constexpr size_t DRIVE_CONFIG_SIZE = sizeof(DriveConfigData);
constexpr size_t DRIVE_CONFIG_WRITE_OFFSET = 512;
constexpr size_t DRIVE_CONFIG_WRITE_SIZE = DRIVE_CONFIG_SIZE - DRIVE_CONFIG_WRITE_OFFSET;
constexpr size_t DRIVE_CONFIG_KEY_OFFSET = 1560;
constexpr size_t DRIVE_CONFIG_KEY_SIZE = 16;
