// The flash identification of a drive: vendor action C034h, its reply table
// and the table's text.
#include "drive/FlashID.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/Error.h"
#include "Common/Utility/ErrorCodes.h"
#include "Common/Utility/TextFunctions.h"
#include "drive/QZ_SATA.h"

namespace {

// The retry count for both GetFlashID and ReadFlashID.
constexpr int32_t FLASH_ID_RETRIES = 10;
constexpr size_t RULE_LENGTH = 48;

}  // namespace

std::vector<std::string> formatFlashIDTable(const FlashIDTableViews& table)
{
    // The counts are read from their views. busCount is read as one byte, although its view spans
    // two.
    const uint32_t idLength = readUInt16(table.idLength);
    const uint32_t deviceCount = readUInt16(table.deviceCount);
    const uint32_t busCount = readUInt8(table.busCount);
    const uint32_t chipEnableCount = readUInt16(table.chipEnableCount);
    // These checks run before laneCount divides by chipEnableCount * busCount, so a zero count
    // throws instead of dividing by zero.
    if (deviceCount == 0)
        throw std::runtime_error("Flash ID Table: Device count is zero");
    if (busCount == 0)
        throw std::runtime_error("Flash ID Table: Bus count is zero");
    if (chipEnableCount == 0)
        throw std::runtime_error("Flash ID Table: CE Count is zero");

    // Integer division. For example, 32 devices, 4 buses and 2 chip enables give 4 lanes, 8 IDs
    // per bus and 32 rows. With 30 devices, lanes drop to 3 and only 24 rows are listed.
    const uint32_t laneCount = deviceCount / (chipEnableCount * busCount);
    const uint32_t perBus = laneCount * chipEnableCount;
    std::vector<FlashIDEntry> entries;
    // Entries are laid out bus first, then chip enable, then lane. In the 32-device example, i =
    // 13 is bus 1, chip enable (13 % 8) / 4 = 1, lane 13 % 4 = 1.
    for (uint32_t i = 0; i < perBus * busCount; ++i) {
        FlashIDEntry entry;
        // The offset is computed in 64 bits so that i * idLength cannot wrap.
        entry.id = subrange(table.flashIds, uint64_t(i) * idLength, idLength);
        entry.bus = i / perBus;
        entry.chipEnable = (i % perBus) / laneCount;
        entry.lane = i % laneCount;
        entries.push_back(entry);
    }

    std::vector<std::string> lines;
    lines.push_back(FormattedText("%3u Flash IDs", deviceCount));
    lines.push_back(FormattedText("%18s: %2u", "Bus Count", busCount));
    lines.push_back(FormattedText("%18s: %2u", "Chip Enable Count", chipEnableCount));
    lines.push_back(FormattedText("%18s: %2u", "Lane Count", laneCount));
    lines.push_back("");
    lines.push_back(FormattedText("%3s%13s%7s%10s", "Bus", "Chip Enable", "Lane", "Flash ID"));
    lines.push_back(std::string(RULE_LENGTH, '-'));
    formatFlashIDRows(entries, lines);
    lines.push_back(std::string(RULE_LENGTH, '-'));
    return lines;
}

// Appends one line per entry, in order, with columns matching the header that formatFlashIDTable
// writes.
void formatFlashIDRows(const std::vector<FlashIDEntry>& entries, std::vector<std::string>& lines)
{
    for (const FlashIDEntry& entry : entries) {
        std::string line = FormattedText("%2u%9u%10u    ", entry.bus, entry.chipEnable, entry.lane);
        appendHexBytes(entry.id, line);
        lines.push_back(line);
    }
}

// Each byte becomes two uppercase hex digits and a space, so the text ends with a space. An empty
// range appends nothing.
void appendHexBytes(ByteRange bytes, std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    for (const uint8_t* byte = bytes.begin; byte < bytes.end; ++byte) {
        text += digits[*byte >> 4];
        text += digits[*byte & 0x0F];
        text += ' ';
    }
}

namespace Tarvomeld::CommandC034 {

// Copies of a Command share the one Impl that impl() hands out.
Command::Command() : impl_(std::make_shared<Impl>())
{
}

std::shared_ptr<Command::Impl> Command::impl() const
{
    return impl_;
}

SCTRequest Command::makeRequest() const
{
    return SCTRequest(SCT_ACTION_FLASH_ID, SCT_FUNCTION_FLASH_ID_TABLE, "C034 Read Flash ID", 1);
}

std::vector<std::string> Command::decodeResponse(const DiagnosticsCommand& response) const
{
    using namespace Tarvomeld::Error;
    const ByteRange reply = makeByteRange(response.begin(), response.end());
    // A short reply throws, giving the received size in decimal and the required size in hex.
    if (reply.size() < sizeof(FlashIDTable))
        throw std::runtime_error(formatLimitError("Not enough bytes to create a FlashIDTable", RECEIVED_LABEL,
                                                  std::to_string(reply.size()), SEPARATOR, REQUIRED_LABEL,
                                                  FormattedText("%zx", sizeof(FlashIDTable))));
    // The header as four 2-byte views; the bus count's view takes the
    // unused byte after it.
    FlashIDTableViews table;
    table.deviceCount = subrange(reply, offsetof(FlashIDTable, deviceCount), 2);
    table.idLength = subrange(reply, offsetof(FlashIDTable, idLength), 2);
    table.busCount = subrange(reply, offsetof(FlashIDTable, busCount), 2);
    table.chipEnableCount = subrange(reply, offsetof(FlashIDTable, chipEnableCount), 2);
    table.flashIds = subrange(reply, offsetof(FlashIDTable, flashIds), sizeof(FlashIDTable::flashIds));
    return formatFlashIDTable(table);
}

}  // namespace Tarvomeld::CommandC034

// A nonzero result from the SCT exchange is returned without any output. Otherwise each decoded
// line goes to output in order. A std::exception is reported once through output; any other
// exception only yields QZ_COMMAND_FAILURE.
uint32_t QZ_SATA::GetFlashID(const Tarvomeld::CommandC034::Command& command,
                             const std::function<void(const std::string&)>& output)
{
    // Nothing may escape: a failure to decode or to take a line is reported
    // through the output once, and an output that throws again is ignored.
    auto reportUnexpected = [&](const char* what) {
        try {
            output(std::string("GetFlashID Unexpected Error: ") + what);
        } catch (...) {
        }
        return QZ_COMMAND_FAILURE;
    };
    try {
        Tarvomeld::SCTRequest request = command.makeRequest();
        const Tarvomeld::DiagnosticsReply reply =
            Tarvomeld::runDiagnosticsCommand(*this, request, FLASH_ID_RETRIES, "GetFlashID");
        if (reply.result != 0)
            return reply.result;
        for (const std::string& line : command.decodeResponse(*reply.response))
            output(line);
        return 0;
    } catch (const std::exception& e) {
        return reportUnexpected(e.what());
    } catch (...) {
        return QZ_COMMAND_FAILURE;
    }
}

// Works in three steps: it writes the SCT command sector with the read function, waits for the
// drive's SCT status, then runs the data read. The first failure returns at once.
uint32_t QZ_SATA::ReadFlashID()
{
    AtaCommand* raw = nullptr;
    Build_SCT_Command_Write(&raw, "Read Flash ID command ", true);
    // The record built by Build_SCT_Command_Write is owned from here on, so each return frees it.
    std::unique_ptr<AtaCommand> record(raw);
    SetSctCommandCodes(record->data, SCT_ACTION_FLASH_ID, SCT_FUNCTION_FLASH_ID_READ);
    uint32_t result = Send_ATA_Command(record.get());
    if (result != 0) {
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("Read Flash ID :: ERROR: %s\n", record->errorText);
        return result;
    }

    uint32_t status = 0;
    if (!Check_For_SCT_Response(FLASH_ID_RETRIES, SCT_ACTION_FLASH_ID, SCT_FUNCTION_FLASH_ID_READ, 0, &status)) {
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("Read Flash ID :: Device: %s failed to process Read Flash ID Command\n", devicePath);
        // The status from the wait decides which error code is returned.
        return SctWaitFailureCode(status);
    }

    // The reply is read into the record and dropped with it.
    record.reset();
    Build_SCT_Data_Read(&raw, "Read Flash ID command", true);
    record.reset(raw);
    result = Send_ATA_Command(record.get());
    if (result != 0 && DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("Read Flash ID:: ERROR: %s\n", record->errorText);
    return result;
}
