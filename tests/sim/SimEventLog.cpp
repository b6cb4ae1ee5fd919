// The drive's extended event log: general-purpose log FBh, read with READ LOG
// EXT. Its pages are made from their numbers rather than stored.
#include <algorithm>

#include "SimulatedDrive.h"

namespace sim {

namespace {

constexpr uint8_t ATA_READ_LOG_EXT = 0x2F;
constexpr uint8_t EVENT_LOG_ADDRESS = 0xFB;
constexpr uint8_t PROTOCOL_PIO_IN = 4;

}  // namespace

Sector EventLogPage(uint32_t page)
{
    Sector bytes;
    bytes[0] = static_cast<uint8_t>(page);
    bytes[1] = static_cast<uint8_t>(page >> 8);
    bytes[2] = static_cast<uint8_t>(~page);
    bytes[3] = static_cast<uint8_t>(~page >> 8);
    for (size_t i = 4; i < SECTOR; ++i)
        bytes[i] = static_cast<uint8_t>(page * 7 + i);
    return bytes;
}

void SimulatedDrive::installEventLog()
{
    addAtaHandler([this](const AtaCall& call) { return answerEventLog(call); });
}

std::optional<AtaAnswer> SimulatedDrive::answerEventLog(const AtaCall& call) const
{
    const AtaRegisters& a = call.ata;
    if (a.command != ATA_READ_LOG_EXT || a.lbaLow != EVENT_LOG_ADDRESS)
        return std::nullopt;
    // The page number is LBA bits 15:8 and 39:32; the bits between are reserved.
    const uint32_t first = uint32_t(a.lbaMidExt) << 8 | a.lbaMid;
    const bool reservedClear = a.lbaHigh == 0 && a.lbaLowExt == 0 && a.lbaHighExt == 0;
    if (call.protocol != PROTOCOL_PIO_IN || call.blocks == 0 || !reservedClear ||
        first + call.blocks > eventLogPages_)
        return AtaAnswer::Aborted();
    for (size_t i = 0; i < call.blocks; ++i) {
        const Sector page = EventLogPage(first + static_cast<uint32_t>(i));
        std::copy(page.begin(), page.end(), call.dataIn + i * SECTOR);
    }
    return AtaAnswer::Completed();
}

void SimulatedDrive::setEventLogPages(uint32_t pages)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    eventLogPages_ = pages;
}

}  // namespace sim
