#pragma once

#include <cstdint>

// The process-wide debug mask. It starts at zero and nothing in the system
// sets it; tests that set it restore it.
extern uint32_t DebugFlags;

// Command dumps, extended error reports and the failure lines of commands.
constexpr uint32_t DEBUG_COMMAND_TRACE = 0x20;
// Discovery and update banners and the SCSI traces of the core operations.
constexpr uint32_t DEBUG_CORE_TRACE = 0x80;

inline bool DebugEnabled(uint32_t bit)
{
    return (DebugFlags & bit) != 0;
}
