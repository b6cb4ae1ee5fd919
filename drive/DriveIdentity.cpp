// Which drive this is: IDENTIFY DEVICE and the maker's Diagnostics Information.
#include <cstdio>
#include <cstring>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/TextAppender.h"
#include "drive/DriveRecords.h"
#include "drive/QZ_SATA.h"
#include "drive/ReportText.h"

namespace {

// The ATA IDENTIFY DEVICE opcode.
constexpr uint8_t ATA_IDENTIFY_DEVICE = 0xEC;
// Retry counts for GetDiagInfo and GetDiagInfoLongWait; nothing else separates the two.
constexpr int32_t DIAG_INFO_RETRIES = 8;
constexpr int32_t DIAG_INFO_LONG_RETRIES = 120;
constexpr size_t DIAG_INFO_TEXT_SIZE = 131072;

// Eight bytes as "%02X %02X ..." after the label (or the continuation indent).
void AppendEightBytes(TextAppender& text, const char* lead, const uint8_t* b)
{
    // The first line's lead ends in "0x". The continuation lead is blanks of the same width, so
    // the second eight bytes of a 16-byte field line up under the first.
    text.append("%s%02X %02X %02X %02X %02X %02X %02X %02X          \n", lead, b[0], b[1], b[2], b[3], b[4], b[5],
                b[6], b[7]);
}

}  // namespace

// Sends a one-sector PIO data-in read through the 12-byte pass-through, with a 5-second timeout.
// The sector is copied out even on failure, so callers must check the result before trusting
// record.
uint32_t QZ_SATA::Identify(uint8_t* record)
{
    memset(record, 0, ATA_SECTOR_SIZE);
    auto command = std::make_unique<AtaCommand>();
    ClearAtaCommand(*command);
    SetAtaCommandName(*command, "ATA CMD: Identify");
    command->sectorCount = 1;
    command->command = ATA_IDENTIFY_DEVICE;
    command->method = ATA_METHOD_PASSTHROUGH12;
    command->flags = ATA_FLAGS_DATA_IN;
    command->protocol = ATA_PROTOCOL_PIO;
    command->timeoutMs = 5000;
    command->length = ATA_SECTOR_SIZE;
    // The reply lands in the command's own sector buffer and is copied into record afterward.
    command->data = command->sector;

    const uint32_t result = Send_ATA_Command(command.get());
    if (result != 0 && DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("Identify:: ERROR: %s\n", command->errorText);
    memcpy(record, command->sector, ATA_SECTOR_SIZE);
    return result;
}

// record must hold 512 bytes. It is zeroed first, and the data phase then reads one sector
// straight into it.
uint32_t QZ_SATA::ReadDiagInfo(uint8_t* record, int32_t retries)
{
    memset(record, 0, ATA_SECTOR_SIZE);
    SctCommand command;
    command.method = "GetDiagInfo";
    command.requestLabel = "GetDiagInfo Request";
    command.responseLabel = "GetDiagInfo Response";
    command.action = SCT_ACTION_DIAG_INFO;
    command.function = SCT_FUNCTION_DIAG_INFO;
    command.retries = retries;
    command.dataPhase = SctDataPhase::Read;
    command.data = record;
    command.dataLength = ATA_SECTOR_SIZE;
    return RunSctCommand(command);
}

uint32_t QZ_SATA::GetDiagInfo(uint8_t* record)
{
    return ReadDiagInfo(record, DIAG_INFO_RETRIES);
}

uint32_t QZ_SATA::GetDiagInfoLongWait(uint8_t* record)
{
    return ReadDiagInfo(record, DIAG_INFO_LONG_RETRIES);
}

std::unique_ptr<char[]> QZ_SATA::GetDiagInfoText()
{
    uint8_t sector[ATA_SECTOR_SIZE] = {};
    // Returns nullptr when the Diagnostics Information cannot be read.
    if (GetDiagInfo(sector) != 0)
        return nullptr;
    const DiagInfoRecord info = ParseDiagInfoRecord(sector);

    std::unique_ptr<char[]> report(new char[DIAG_INFO_TEXT_SIZE]);
    TextAppender text(report.get(), DIAG_INFO_TEXT_SIZE);
    AppendTildeRule(text);
    text.append("    Diagnostics Information Data For Device: %s                                      \n", devicePath);
    AppendTildeRule(text);
    text.append("            Diagnostics Revision: %10u  (0x%04X)                                     \n",
                info.diagnosticsRevision, info.diagnosticsRevision);
    AppendDashRule(text);
    text.append("            Current Unlock Level: %12u  (0x%04X)                                     \n",
                info.currentUnlockLevel, info.currentUnlockLevel);
    AppendDashRule(text);
    text.append("                  Customer ID #1: %10u  (0x%04X)                                     \n",
                info.customerId1, info.customerId1);
    AppendDashRule(text);
    text.append("                  Customer ID #2: %10u  (0x%04X)                                     \n",
                info.customerId2, info.customerId2);
    AppendDashRule(text);
    AppendEightBytes(text, "                Configuration ID: 0x", info.configurationId);
    AppendDashRule(text);
    AppendEightBytes(text, "               Firmware Revision: 0x", info.firmwareRevision);
    // The 16-byte revisions are printed as two lines of eight bytes.
    AppendEightBytes(text, "                                    ", info.firmwareRevision + 8);
    AppendDashRule(text);
    AppendEightBytes(text, "               Hardware Revision: 0x", info.hardwareRevision);
    AppendEightBytes(text, "                                    ", info.hardwareRevision + 8);
    AppendTildeRule(text);
    return report;
}

// Any failure to read the Diagnostics Information counts as unsupported. Otherwise the 16
// signature bytes are compared, raw from the sector, with each supported signature in turn, and
// the first match wins.
bool QZ_SATA::IsSupportedDrive()
{
    uint8_t sector[ATA_SECTOR_SIZE] = {};
    if (GetDiagInfo(sector) != 0)
        return false;
    const uint8_t* signature = sector + offsetof(DiagInfoRecord, signature);
    for (const auto& supported : SupportedDriveSignatures)
        if (memcmp(signature, supported, sizeof supported) == 0)
            return true;
    return false;
}
