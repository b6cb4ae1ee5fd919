// The drive's extended event log: general-purpose log FBh, read whole with
// READ LOG EXT through the 16-byte pass-through.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "drive/QZ_SATA.h"

namespace {

constexpr uint8_t ATA_READ_LOG_EXT = 0x2F;
constexpr uint8_t EVENT_LOG_ADDRESS = 0xFB;
// The log's size is fixed, not read from the drive.
constexpr uint32_t EVENT_LOG_PAGES = 65536;
constexpr uint32_t PAGES_PER_COMMAND = 128;
constexpr uint32_t EVENT_LOG_LENGTH = EVENT_LOG_PAGES * ATA_SECTOR_SIZE;
constexpr int32_t READ_LOG_EXT_FLAGS = 0x46;

// READ LOG EXT of count pages of the event log from page first into data.
void SetUpLogRead(AtaCommand& command, uint32_t first, uint32_t count, uint8_t* data)
{
    command.sectorCount = static_cast<uint8_t>(count & 0xFF);
    command.lbaLow = EVENT_LOG_ADDRESS;
    command.lbaMid = static_cast<uint8_t>(first & 0xFF);
    command.lbaMidExt = static_cast<uint8_t>(first >> 8);
    command.command = ATA_READ_LOG_EXT;
    command.method = ATA_METHOD_PASSTHROUGH16;
    command.flags = READ_LOG_EXT_FLAGS;
    command.protocol = ATA_PROTOCOL_PIO;
    command.timeoutMs = 15000;
    command.length = count * ATA_SECTOR_SIZE;
    command.data = data;
}

void PrintTildeLine()
{
    for (int i = 0; i < 57; ++i)
        putchar('~');
    putchar('\n');
}

}  // namespace

uint32_t QZ_SATA::ReadEventLogEx(std::unique_ptr<uint8_t[]>& data, uint32_t& length)
{
    data.reset();
    length = 0;
    auto command = std::make_unique<AtaCommand>();

    // The first page only shows that the log can be read at all.
    ClearAtaCommand(*command);
    SetAtaCommandName(*command, "Getting Extended Event Log Header Information");
    SetUpLogRead(*command, 0, 1, command->sector);
    uint32_t result = Send_ATA_Command(command.get());
    if (result != 0) {
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("ReadEventLogEx:: Could not read the log header.  ERROR: %s\n", command->errorText);
        printf("ReadEventLogEx:: Could not read the log header.  ERROR: %s\n\n\n\n\n", command->errorText);
        return result;
    }

    if (DebugEnabled(DEBUG_COMMAND_TRACE)) {
        PrintTildeLine();
        printf("    FullLogSize: %u (0x%08X)\n", EVENT_LOG_PAGES, EVENT_LOG_PAGES);
        printf("  LogDataLength: %u (0x%08X)\n", EVENT_LOG_LENGTH, EVENT_LOG_LENGTH);
        PrintTildeLine();
    }
    // 32 MiB may not be there: a failed allocation is a result, not a throw.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[EVENT_LOG_LENGTH + ATA_SECTOR_SIZE]);
    if (!buffer)
        return QZ_SATA_LOW_MEMORY_ERROR;
    memset(buffer.get(), 0, EVENT_LOG_LENGTH);
    printf("\n");

    for (uint32_t first = 0; first < EVENT_LOG_PAGES; first += PAGES_PER_COMMAND) {
        const uint32_t count =
            EVENT_LOG_PAGES - first < PAGES_PER_COMMAND ? EVENT_LOG_PAGES - first : PAGES_PER_COMMAND;
        const uint32_t last = first + count;
        ClearAtaCommand(*command);
        SetAtaCommandName(*command, "Getting Event Log pages %d-%d of %d total pages ", first, last, EVENT_LOG_PAGES);
        fflush(nullptr);
        printf("\r     Extracting event log pages [%d-%d] of %d total pages", first, last, EVENT_LOG_PAGES);
        SetUpLogRead(*command, first, count, buffer.get() + size_t{first} * ATA_SECTOR_SIZE);
        result = Send_ATA_Command(command.get());
        if (result != 0) {
            if (DebugEnabled(DEBUG_COMMAND_TRACE))
                printf("ReadEventLogEx:: ERROR: %s\n", command->errorText);
            return result;
        }
    }
    puts(".... Done\n");
    data = std::move(buffer);
    length = EVENT_LOG_LENGTH;
    return 0;
}
