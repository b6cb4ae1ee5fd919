#pragma once

#include <cstdint>

// Result codes of the drive library: 0 for success. The SCT exit statuses of
// the drive (0000h-FFFFh) are result codes too.
constexpr uint32_t QZ_SUCCESS = 0;
constexpr uint32_t QZ_SATA_DEVICE_NOT_PRESENT_ERROR = 0x00100001;
constexpr uint32_t QZ_SATA_INVALID_PARM_SPECIFIED_ERROR = 0x00100006;
constexpr uint32_t QZ_SATA_TIMEOUT_ERROR = 0x00100007;
constexpr uint32_t QZ_SG_DEVICE_CHECK_CONDITION_ERROR = 0x11000001;
