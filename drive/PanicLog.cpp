// The panic logs: the directory of the sixteen slots and its report, the
// read of one slot's log and the erase of a slot.
#include "drive/PanicLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "drive/DiagIdentify.h"
#include "drive/QZ_SATA.h"
#include "drive/ReportText.h"

// Shared by every QZ_SATA object in the process. ReadPanicLogEntry is the only code here that sets
// it, and it stores only a nonzero value.
unsigned NumSectorsPerPhysicalPage = 0;

namespace {

constexpr int32_t PANIC_LOG_RETRIES = 120;
// Each SCT data read moves at most 16 sectors (8192 bytes), so the per-chunk sectorCount of 16
// always fits its byte.
constexpr uint32_t PANIC_LOG_CHUNK_SIZE = 16 * ATA_SECTOR_SIZE;
// The slot number travels in key-sector byte 6, the third parameter byte.
constexpr size_t PANIC_LOG_SLOT_PARAMETER = 2;

// Reads each field at its fixed byte offset with the little-endian helpers instead of casting the
// reply, so host byte order and alignment don't matter. The offsets 0 to 35 follow the packed
// 36-byte layout.
PanicLogDirectoryEntry ParseEntry(const uint8_t* bytes)
{
    PanicLogDirectoryEntry entry;
    memcpy(entry.headerPrefix, bytes, sizeof entry.headerPrefix);
    entry.transactionNumber = LittleEndian32At(bytes, 8);
    entry.syncCode = LittleEndian32At(bytes, 12);
    entry.unlockLevel = LittleEndian32At(bytes, 16);
    entry.size = LittleEndian32At(bytes, 20);
    entry.dataSize = LittleEndian32At(bytes, 24);
    entry.ePageAddress = LittleEndian32At(bytes, 28);
    entry.logIsValid = LittleEndian16At(bytes, 32);
    entry.crcIsValid = LittleEndian16At(bytes, 34);
    return entry;
}

bool IsSlot(int slot)
{
    return slot >= 0 && slot < PANIC_LOG_SLOTS;
}

// Key-sector parameters (from byte 4) that name a slot.
struct SlotParameters {
    uint8_t bytes[4] = {};
    // Leaves the other three parameter bytes zero. The cast keeps only the slot's low byte, so
    // callers check IsSlot first.
    explicit SlotParameters(int slot) { bytes[PANIC_LOG_SLOT_PARAMETER] = static_cast<uint8_t>(slot); }
};

// Any nonzero word reads as "Yes", the same test PanicLogEntryIsValid applies.
const char* YesNo(uint16_t word)
{
    return word != 0 ? "Yes" : "No";
}

}  // namespace

// The buffer must hold 1024 bytes. Entry i starts at i * 36, so the sixteen entries cover bytes 0
// to 575, and the remaining 448 bytes are copied unread.
PanicLogDirectory ParsePanicLogDirectory(const uint8_t* bytes)
{
    PanicLogDirectory directory;
    for (int i = 0; i < PANIC_LOG_SLOTS; ++i)
        directory.entries[i] = ParseEntry(bytes + i * sizeof(PanicLogDirectoryEntry));
    memcpy(directory.uninterpreted, bytes + sizeof directory.entries, sizeof directory.uninterpreted);
    return directory;
}

bool PanicLogEntryIsValid(const PanicLogDirectoryEntry& entry)
{
    return entry.logIsValid != 0 && entry.crcIsValid != 0;
}

// Valid slots are counted first so the heading can show the count. Only valid slots get a block,
// labelled with their directory index. The empty "%Ns" arguments pad each line with spaces to a
// fixed width.
void AppendPanicLogDirectoryReport(TextAppender& text, const char* devicePath, const PanicLogDirectory& directory)
{
    unsigned valid = 0;
    for (const PanicLogDirectoryEntry& entry : directory.entries)
        valid += PanicLogEntryIsValid(entry) ? 1 : 0;

    AppendTildeRule(text);
    text.append("    Panic Directory Listing For Device: %s%63s\n", devicePath, "");
    AppendTildeRule(text);
    text.append("                         Number of Entries: %u%59s\n", valid, "");

    // valid never changes inside the loop, so this test only skips the loop entirely when no slot
    // is valid; it does not stop after the last valid slot.
    for (int slot = 0; slot < PANIC_LOG_SLOTS && valid != 0; ++slot) {
        const PanicLogDirectoryEntry& e = directory.entries[slot];
        if (!PanicLogEntryIsValid(e))
            continue;
        AppendDashRule(text);
        text.append("  Entry Information for Index: %d%52s\n", slot, "");
        AppendRule(text, " ", '-', 38, "                                              ");
        const uint8_t* p = e.headerPrefix;
        text.append("                 Header Prefix: 0x%02X %02X %02X %02X %02X %02X %02X %02X  \n", p[0], p[1], p[2],
                    p[3], p[4], p[5], p[6], p[7]);
        text.append("            Transaction Number: %u%41s\n", e.transactionNumber, "");
        text.append("                     Sync Code: %u%41s\n", e.syncCode, "");
        text.append("                  Unlock Level: %u%41s\n", e.unlockLevel, "");
        text.append("                          Size: %u%41s\n", e.size, "");
        text.append("                     Data Size: %u%41s\n", e.dataSize, "");
        text.append("                 ePage Address: %u%41s\n", e.ePageAddress, "");
        text.append("                  Log Is Valid: %s%41s\n", YesNo(e.logIsValid), "");
        text.append("                  CRC Is Valid: %s%41s\n", YesNo(e.crcIsValid), "");
        AppendDashRule(text);
        text.append("\n\n");
    }
    AppendTildeRule(text);
}

// The caller's buffer must be at least PANIC_LOG_DIRECTORY_SIZE bytes. It is zeroed first, so any
// bytes the transfer does not fill read as zero.
uint32_t QZ_SATA::ReadPanicLogDirectory(uint8_t* directory)
{
    memset(directory, 0, PANIC_LOG_DIRECTORY_SIZE);
    SctCommand command;
    command.method = "ReadPanicLogDirectory";
    command.requestLabel = "Request Drive Panic Log Directory Listing";
    command.responseLabel = "Read Drive Panic Log Directory Listing";
    command.action = SCT_ACTION_PANIC_LOG;
    command.function = PANIC_LOG_FUNCTION_DIRECTORY;
    command.retries = PANIC_LOG_RETRIES;
    command.dataPhase = SctDataPhase::Read;
    command.data = directory;
    command.dataLength = PANIC_LOG_DIRECTORY_SIZE;
    const uint32_t result = RunSctCommand(command);
    // What a failed transfer may have left is not the directory.
    if (result != 0)
        memset(directory, 0, PANIC_LOG_DIRECTORY_SIZE);
    return result;
}

uint32_t QZ_SATA::ErasePanicLogEntry(int slot)
{
    // Only the slot's low byte is sent: any other number would erase another
    // slot.
    if (!IsSlot(slot))
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
    const SlotParameters parameters(slot);
    // Receives the erase command's read data phase. Its contents are discarded; only
    // RunSctCommand's result is returned.
    uint8_t reply[PANIC_LOG_DIRECTORY_SIZE];
    SctCommand command;
    command.method = "ErasePanicLogEntry";
    command.requestLabel = "ErasePanicLogEntry";
    command.responseLabel = "ErasePanicLogEntry";
    command.action = SCT_ACTION_PANIC_LOG;
    command.function = PANIC_LOG_FUNCTION_ERASE;
    command.retries = PANIC_LOG_RETRIES;
    command.parameters = parameters.bytes;
    command.parameterLength = sizeof parameters.bytes;
    command.dataPhase = SctDataPhase::Read;
    command.data = reply;
    command.dataLength = sizeof reply;
    return RunSctCommand(command);
}

// Validates against the directory the caller passes in, without reading it again. It learns the
// page size once, sends the SCT read request with no data phase, then pulls the log in chunks with
// SCT data reads. Outputs are cleared first, so every refusal returns null data and length 0.
uint32_t QZ_SATA::ReadPanicLogEntry(int slot, std::unique_ptr<uint8_t[]>* data, uint32_t* length,
                                    const PanicLogDirectory& directory)
{
    data->reset();
    *length = 0;

    // Everything that can be refused is refused before anything is sent.
    if (!IsSlot(slot))
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
    const PanicLogDirectoryEntry& entry = directory.entries[slot];
    if (!PanicLogEntryIsValid(entry))
        return QZ_SATA_CRC_INVALID_ERROR;
    const uint32_t dataSize = entry.dataSize;
    // Returns success with no buffer and length 0.
    if (dataSize == 0)
        return 0;  // an empty log: nothing to read
    if (dataSize > PANIC_LOG_MAX_DATA_SIZE)
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;

    // The Diagnostics Identify read happens only on the first successful call in the process;
    // later calls reuse the stored page size.
    if (NumSectorsPerPhysicalPage == 0) {
        uint8_t record[ATA_SECTOR_SIZE];
        const uint32_t result = GetDiagIdentify(record);
        if (result != 0)
            return result;
        const unsigned sectors = ParseDiagIdentifyRecord(record).sectorsPerPhysicalPage;
        // Without a page size no length can be worked out; 0 is not kept.
        if (sectors == 0)
            return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
        NumSectorsPerPhysicalPage = sectors;
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("ReadPanicLogEntry:: NumSectorsPerPhysicalPage: %d (0x%02X)\n", NumSectorsPerPhysicalPage,
                   NumSectorsPerPhysicalPage);
    }

    // The data size padded up to whole physical pages.
    const uint64_t pageBytes = uint64_t(NumSectorsPerPhysicalPage) * ATA_SECTOR_SIZE;
    // Example: 8 sectors per page gives pageBytes 4096, and a dataSize of 5000 gives (5000 + 4095)
    // / 4096 = 2 pages, so 8192 bytes are allocated. The result is always a whole number of
    // sectors.
    const uint32_t padded = static_cast<uint32_t>((dataSize + pageBytes - 1) / pageBytes * pageBytes);
    data->reset(new uint8_t[padded]());
    *length = padded;

    char label[sizeof(AtaCommand::name)];
    snprintf(label, sizeof label, "Requesting Slot: #%d panic log", slot);
    const SlotParameters parameters(slot);
    SctCommand request;
    request.method = "ReadPanicLogEntry";
    request.requestLabel = label;
    request.action = SCT_ACTION_PANIC_LOG;
    request.function = PANIC_LOG_FUNCTION_READ;
    request.retries = PANIC_LOG_RETRIES;
    request.parameters = parameters.bytes;
    request.parameterLength = sizeof parameters.bytes;
    SctStep failedStep = SctStep::None;
    uint32_t result = RunSctCommand(request, nullptr, &failedStep);
    // A failure in the wait step keeps the zeroed buffer and its length in the outputs. Every
    // other failure clears them.
    if (failedStep == SctStep::Wait)
        return QZ_SATA_TIMEOUT_ERROR;  // the buffer stays with the caller
    if (result != 0) {
        data->reset();
        *length = 0;
        return result;
    }

    printf("\n");
    AtaCommand* raw = nullptr;
    // The first call produces the data-read command, and record takes ownership of it for the rest
    // of the method.
    Build_SCT_Data_Read(&raw, "", true);
    std::unique_ptr<AtaCommand> record(raw);
    for (uint32_t offset = 0; offset < padded;) {
        // Example: padded 20480 gives chunks of 8192, 8192 and 4096 bytes, with sectorCount 16, 16
        // and 8.
        const uint32_t chunk = std::min(padded - offset, PANIC_LOG_CHUNK_SIZE);
        const uint32_t last = offset + chunk - 1;
        Build_SCT_Data_Read(&raw, "", false);
        SetAtaCommandName(*record, "Extracting  Slot #%d panic log bytes [%u-%u] of %u", slot, offset, last,
                          dataSize);
        // The carriage return rewrites one progress line in place. fflush(nullptr) flushes all
        // output streams, so the line appears before the command blocks.
        printf("\r     Reading slot #%d panic log sectors [%u-%u] of %u ", slot, offset / ATA_SECTOR_SIZE,
               last / ATA_SECTOR_SIZE, padded / ATA_SECTOR_SIZE);
        fflush(nullptr);
        // Each chunk lands directly in the caller's buffer at its running offset.
        record->data = data->get() + offset;
        record->length = chunk;
        record->sectorCount = static_cast<uint8_t>(chunk / ATA_SECTOR_SIZE);
        result = Send_ATA_Command(record.get());
        // A failed chunk discards everything read so far, leaving null data and length 0.
        if (result != 0) {
            if (DebugEnabled(DEBUG_COMMAND_TRACE))
                printf("ReadPanicLogEntry:: ERROR: %s\n", record->errorText);
            data->reset();
            *length = 0;
            return result;
        }
        offset += chunk;
    }
    printf(".... Done\n\n");
    return 0;
}

// Returns null when the directory read fails. Otherwise it returns a 49152-character buffer, and
// TextAppender keeps the report within that size.
std::unique_ptr<char[]> QZ_SATA::GetPanicLogDirectoryText()
{
    uint8_t bytes[PANIC_LOG_DIRECTORY_SIZE];
    if (ReadPanicLogDirectory(bytes) != 0)
        return nullptr;
    std::unique_ptr<char[]> report(new char[PANIC_LOG_DIRECTORY_TEXT_SIZE]);
    TextAppender text(report.get(), PANIC_LOG_DIRECTORY_TEXT_SIZE);
    AppendPanicLogDirectoryReport(text, devicePath, ParsePanicLogDirectory(bytes));
    return report;
}
