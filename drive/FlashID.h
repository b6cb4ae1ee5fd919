#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/Utility/ByteRange.h"
#include "drive/DiagnosticsCommand.h"

// Vendor action C034h (Read Flash ID): the identification bytes of every flash
// device behind the controller, organised by bus, chip enable and lane.
constexpr uint16_t SCT_ACTION_FLASH_ID = 0xC034;
constexpr uint16_t SCT_FUNCTION_FLASH_ID_TABLE = 1;  // the reply holds the table
constexpr uint16_t SCT_FUNCTION_FLASH_ID_READ = 0;   // the older form of the command

// The reply of C034h, function 1; little-endian.
#pragma pack(push, 1)
struct FlashIDTable {
    uint16_t deviceCount;      // 0-1, the number of flash IDs
    uint16_t idLength;         // 2-3, bytes per flash ID
    uint8_t busCount;          // 4
    uint8_t reserved5;         // 5
    uint16_t chipEnableCount;  // 6-7, chip enables per bus
    uint8_t flashIds[504];     // 8-511, entry i at i × idLength
};
#pragma pack(pop)
static_assert(sizeof(FlashIDTable) == 512);

// The table as the decoder cuts it: the header fields as four 2-byte views
// (the bus count is the first byte of its view) and the ID area.
struct FlashIDTableViews {
    ByteRange deviceCount;
    ByteRange idLength;
    ByteRange busCount;
    ByteRange chipEnableCount;
    ByteRange flashIds;
};

// One row of the table: the ID bytes of one flash device and where it sits.
struct FlashIDEntry {
    ByteRange id;
    uint32_t bus = 0;
    uint32_t chipEnable = 0;
    uint32_t lane = 0;
};

// The text lines of the table: counts, column header, one row per entry
// between two rules. Throws std::runtime_error for a zero count or an ID area
// too small for the entries.
std::vector<std::string> formatFlashIDTable(const FlashIDTableViews& table);
// Appends one line per entry: bus, chip enable, lane and the ID bytes.
void formatFlashIDRows(const std::vector<FlashIDEntry>& entries, std::vector<std::string>& lines);
// Appends each byte as two upper-case hex digits and a blank.
void appendHexBytes(ByteRange bytes, std::string& text);

namespace Tarvomeld::CommandC034 {

// The command object of C034h.
class Command {
public:
    using Impl = std::vector<std::string>;

    Command();
    std::shared_ptr<Impl> impl() const;

    // C034h, function 1, one sector, as a request.
    SCTRequest makeRequest() const;
    // The table lines of a reply of at least 512 bytes; throws
    // std::runtime_error for a short or inconsistent reply.
    std::vector<std::string> decodeResponse(const DiagnosticsCommand& response) const;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace Tarvomeld::CommandC034
