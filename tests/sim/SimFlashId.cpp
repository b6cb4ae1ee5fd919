// The drive side of the flash identification: vendor action C034h.
#include <algorithm>

#include "SimulatedDrive.h"
#include "LittleEndian.h"

namespace sim {

namespace {

constexpr uint16_t ACTION_FLASH_ID = 0xC034;
constexpr size_t ID_AREA_OFFSET = 8;

}  // namespace

std::vector<uint8_t> FlashIdTableSpec::DefaultFlashIds(size_t count, size_t length)
{
    // A maker byte, a device byte, then bytes that differ per device.
    std::vector<uint8_t> ids(count * length);
    for (size_t device = 0; device < count; ++device)
        for (size_t i = 0; i < length; ++i)
            ids[device * length + i] = static_cast<uint8_t>(i == 0 ? 0x98 : i == 1 ? 0x3A : 0x10 * i + device);
    return ids;
}

void SimulatedDrive::setFlashIdTable(const FlashIdTableSpec& table)
{
    Sector reply{};
    Put16(reply, 0, table.deviceCount);
    Put16(reply, 2, table.idLength);
    reply[4] = table.busCount;
    Put16(reply, 6, table.chipEnableCount);
    std::copy_n(table.ids.begin(), std::min(table.ids.size(), SECTOR - ID_AREA_OFFSET),
                reply.begin() + ID_AREA_OFFSET);

    // Both functions return the table; the older form's reply is dropped by
    // the host.
    const VendorAction answer{[reply](const Sector&) { return SctResult{0, {reply.begin(), reply.end()}}; }};
    setVendorAction(ACTION_FLASH_ID, 0, answer);
    setVendorAction(ACTION_FLASH_ID, 1, answer);
}

}  // namespace sim
