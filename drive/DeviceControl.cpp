// Single ATA commands: device reset, standby, the trusted send and receive of
// the Trusted Computing feature set, and SMART log access at any address.
#include <cstdio>
#include <cstring>
#include <memory>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "drive/QZ_SATA.h"

namespace {

constexpr uint8_t ATA_DEVICE_RESET = 0x08;
constexpr uint8_t ATA_STANDBY_IMMEDIATE = 0xE0;
constexpr uint8_t ATA_TRUSTED_SEND = 0x5E;
constexpr uint8_t ATA_TRUSTED_RECEIVE = 0x5C;
// A selector equal to '^' sends; any other character receives.
constexpr char TRUSTED_SEND_SELECTOR = '^';
constexpr uint8_t TRUSTED_SECURITY_PROTOCOL = 0x01;
// The protocol-specific value BEEFh, low byte in LBA mid.
constexpr uint8_t TRUSTED_SP_SPECIFIC_LOW = 0xEF;
constexpr uint8_t TRUSTED_SP_SPECIFIC_HIGH = 0xBE;
// Example: 300 blocks (012Ch) put 2Ch in the sector count and 01h in LBA low.
constexpr uint32_t MAX_TRUSTED_BLOCKS = 0xFFFF;  // count and LBA low
constexpr uint32_t MAX_LOG_SECTORS = 0xFF;       // the count register

// 0x4E has the ATA_FLAGS_DATA_OUT bit (08h) set and 0x46 does not, and only that bit tells the
// transport that a send moves data out.
constexpr int32_t ATA_FLAGS_TRUSTED_SEND = 0x4E;
constexpr int32_t ATA_FLAGS_TRUSTED_RECEIVE = 0x46;
constexpr int32_t ATA_PROTOCOL_TRUSTED = 2;

// Each command here starts from a zeroed record sent through the 12-byte pass-through; the caller
// fills in the register and transfer fields.
std::unique_ptr<AtaCommand> NewCommand(const char* label)
{
    auto command = std::make_unique<AtaCommand>();
    ClearAtaCommand(*command);
    SetAtaCommandName(*command, "%s", label);
    command->method = ATA_METHOD_PASSTHROUGH12;
    return command;
}

// The byte count of a SMART log transfer, or 0 when the count does not fit
// its register or the length does not fit the transfer.
uint32_t LogTransferLength(uint32_t sectorSize, uint32_t sectorCount)
{
    // The product is taken in 64 bits so that it cannot wrap before the range check. Example: size
    // 512 with count 255 gives 130560; count 256 or count 0 gives 0.
    const uint64_t length = uint64_t{sectorSize} * sectorCount;
    if (sectorCount == 0 || sectorCount > MAX_LOG_SECTORS || length > UINT32_MAX)
        return 0;
    return static_cast<uint32_t>(length);
}

// Takes a SMART log command built from an SCT log builder to the caller's
// log address and transfer.
void SetLogTransfer(AtaCommand& command, const char* label, uint8_t logAddress, uint32_t sectorCount, uint8_t* data,
                    uint32_t length)
{
    SetAtaCommandName(command, "%s", label);
    command.lbaLow = logAddress;
    command.sectorCount = static_cast<uint8_t>(sectorCount);
    command.length = length;
    command.data = data;
}

}  // namespace

uint32_t QZ_SATA::DeviceReset()
{
    auto command = NewCommand("Device Reset");
    command->command = ATA_DEVICE_RESET;
    command->sectorCount = 1;
    command->flags = ATA_FLAGS_DATA_IN;
    command->protocol = ATA_PROTOCOL_PIO;
    command->timeoutMs = 60000;
    command->length = ATA_SECTOR_SIZE;
    command->data = command->sector;

    const uint32_t result = Send_ATA_Command(command.get());
    if (result != 0 && DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("DeviceReset:: ERROR: %s\n", command->errorText);
    return result;
}

uint32_t QZ_SATA::StandbyNow()
{
    auto command = NewCommand("StandbyNow");
    command->command = ATA_STANDBY_IMMEDIATE;
    command->flags = ATA_FLAGS_DATA_OUT;  // moot: the protocol carries no data
    command->protocol = ATA_PROTOCOL_NON_DATA;
    command->timeoutMs = 30000;

    const uint32_t result = Send_ATA_Command(command.get());
    if (result != 0 && DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("StandbyNow:: ERROR: %s\n", command->errorText);
    return result;
}

uint32_t QZ_SATA::TCG(char selector, uint8_t* data, size_t dataLength, uint32_t blocks)
{
    // blocks of at most 65535 times 512 bytes stays far inside 64 bits. A null data is accepted
    // only when no bytes are to move.
    const uint64_t length = uint64_t{blocks} * ATA_SECTOR_SIZE;
    if (blocks > MAX_TRUSTED_BLOCKS || dataLength < length || (length && !data))
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;

    const bool send = selector == TRUSTED_SEND_SELECTOR;
    auto command = NewCommand(send ? "TCG Trusted Send" : "TCG Trusted Receive");
    command->command = send ? ATA_TRUSTED_SEND : ATA_TRUSTED_RECEIVE;
    command->feature = TRUSTED_SECURITY_PROTOCOL;
    command->sectorCount = static_cast<uint8_t>(blocks & 0xFF);
    command->lbaLow = static_cast<uint8_t>(blocks >> 8);
    command->lbaMid = TRUSTED_SP_SPECIFIC_LOW;
    command->lbaHigh = TRUSTED_SP_SPECIFIC_HIGH;
    command->flags = send ? ATA_FLAGS_TRUSTED_SEND : ATA_FLAGS_TRUSTED_RECEIVE;
    command->protocol = ATA_PROTOCOL_TRUSTED;
    // The timeout grows with the transfer: 300 blocks give 2000 + 60000 = 62000 ms.
    command->timeoutMs = static_cast<int32_t>(2000 + 200 * blocks);
    command->length = static_cast<uint32_t>(length);
    command->data = data;
    // What is sent can hold credentials.
    command->sensitiveData = send;

    const uint32_t result = Send_ATA_Command(command.get());
    if (result != 0 && DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("TCG: ERROR: %s\n", command->errorText);
    return result;
}

uint32_t QZ_SATA::WriteSMARTLog(uint8_t logAddress, uint32_t sectorSize, uint32_t sectorCount, const uint8_t* data,
                                size_t dataLength, std::string& errorText)
{
    const uint32_t length = LogTransferLength(sectorSize, sectorCount);
    if (length == 0 || dataLength < length || !data)
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;

    AtaCommand* raw = nullptr;
    Build_SCT_Data_Write(&raw, "", true);
    // The unique_ptr takes the record the builder returns and deletes it on return.
    std::unique_ptr<AtaCommand> command(raw);
    // A data-out transfer only reads the caller's buffer.
    SetLogTransfer(*command, "Write SMART Log", logAddress, sectorCount, const_cast<uint8_t*>(data), length);

    const uint32_t result = Send_ATA_Command(command.get());
    // errorText is written only on failure; on success it keeps its previous contents.
    if (result != 0)
        errorText = command->errorText;
    return result;
}

uint32_t QZ_SATA::ReadSMARTLog(uint8_t logAddress, uint32_t sectorSize, uint32_t sectorCount,
                               std::vector<uint8_t>& data, std::string& errorText)
{
    const uint32_t length = LogTransferLength(sectorSize, sectorCount);
    // An invalid size or count returns before data is touched; otherwise data holds exactly length
    // bytes on return, whatever the result.
    if (length == 0)
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
    data.clear();
    data.resize(length, 0);

    AtaCommand* raw = nullptr;
    Build_SCT_Status_Read(&raw, "", true);
    std::unique_ptr<AtaCommand> command(raw);
    SetLogTransfer(*command, "Read SMART Log", logAddress, sectorCount, data.data(), length);

    const uint32_t result = Send_ATA_Command(command.get());
    if (result != 0)
        errorText = command->errorText;
    return result;
}
