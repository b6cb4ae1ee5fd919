// ATA commands in SCSI ATA PASS-THROUGH command blocks through the SG_IO
// request of the Linux SCSI generic driver.
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "drive/QZ_SATA.h"
#include "drive/SenseData.h"

namespace {

// SCSI operation codes of ATA PASS-THROUGH (12) and (16), written to byte 0 of each block.
constexpr uint8_t PASSTHROUGH12_OPCODE = 0xA1;
constexpr uint8_t PASSTHROUGH16_OPCODE = 0x85;
// Both forms are built in one 16-byte buffer; the 12-byte form leaves bytes 10 to 15 at the zero
// the caller set.
constexpr size_t COMMAND_BLOCK_SIZE = 16;
constexpr size_t SENSE12_SIZE = 255;
constexpr size_t SENSE16_SIZE = 32;
// The buffer is sized for the larger limit, so either mx_sb_len value fits it.
constexpr size_t SENSE_BUFFER_SIZE = SENSE12_SIZE;

// Each status code is added to its base, so masked SCSI status 0x11 becomes 0x11000011.
constexpr uint32_t SCSI_STATUS_ERROR_BASE = 0x11000000;
constexpr uint32_t HOST_STATUS_ERROR_BASE = 0x12000000;
constexpr uint32_t DRIVER_STATUS_ERROR_BASE = 0x13000000;
// On the 12-byte path a host status of 7 is not reported as an error; the 16-byte path reports it.
constexpr uint16_t HOST_STATUS_SKIPPED_BY_12 = 7;
// A driver status with this bit set is not treated as a driver failure.
constexpr uint16_t DRIVER_SENSE_AVAILABLE = 0x08;

// Masked SCSI statuses that have result codes of their own.
constexpr uint8_t STATUS_BUSY = 0x04;
constexpr uint8_t STATUS_RESERVATION_CONFLICT = 0x0C;
constexpr uint8_t STATUS_TASK_SET_FULL = 0x14;

// Enumerator order (None 0, In 1, Out 2) indexes the protocol and direction tables below, so it
// must not change.
enum class Transfer { None, In, Out };

// Only protocols 2 and 3 move data, and ATA_FLAGS_DATA_OUT picks the direction; any other protocol
// gets no transfer whatever its length.
Transfer TransferOf(const AtaCommand& command)
{
    if (command.protocol != 2 && command.protocol != 3)
        return Transfer::None;
    return (command.flags & ATA_FLAGS_DATA_OUT) ? Transfer::Out : Transfer::In;
}

// Byte 2 of both blocks: check condition always requested; the transfer length
// is in the count register, counted in blocks.
uint8_t TransferControl(Transfer transfer)
{
    // In and Out differ only in bit 0x08 (0x2E against 0x26), the direction bit; with no data only
    // the check-condition bit 0x20 is set.
    switch (transfer) {
    case Transfer::None: return 0x20;
    case Transfer::In: return 0x2E;
    case Transfer::Out: return 0x26;
    }
    // Reached only for a value outside the three enumerators; it falls back to the no-data byte.
    return 0x20;
}

void Fill12ByteBlock(const AtaCommand& command, Transfer transfer, uint8_t* block)
{
    // Entries in Transfer order: none, in, out.
    static const uint8_t protocols[] = {0x06, 0x08, 0x0A};
    block[0] = PASSTHROUGH12_OPCODE;
    block[1] = protocols[static_cast<int>(transfer)];
    block[2] = TransferControl(transfer);
    block[3] = command.feature;
    block[4] = command.sectorCount;
    block[5] = command.lbaLow;
    block[6] = command.lbaMid;
    block[7] = command.lbaHigh;
    block[8] = 0;
    block[9] = command.command;
}

void Fill16ByteBlock(const AtaCommand& command, Transfer transfer, uint8_t* block)
{
    // Same order as the 12-byte table; only the data-in entry differs, with bit 0 also set.
    static const uint8_t protocols[] = {0x06, 0x09, 0x0A};
    block[0] = PASSTHROUGH16_OPCODE;
    block[1] = protocols[static_cast<int>(transfer)];
    block[2] = TransferControl(transfer);
    // Every other register comes as a pair with its Ext byte first; device byte 13 is zero and
    // byte 15 keeps the caller's zero.
    block[3] = 0;
    block[4] = command.feature;
    block[5] = command.sectorCountExt;
    block[6] = command.sectorCount;
    block[7] = command.lbaLowExt;
    block[8] = command.lbaLow;
    block[9] = command.lbaMidExt;
    block[10] = command.lbaMid;
    block[11] = command.lbaHighExt;
    block[12] = command.lbaHigh;
    block[13] = 0;
    block[14] = command.command;
}

void FillHeader(sg_io_hdr_t& header, AtaCommand& command, Transfer transfer, uint8_t* block, uint8_t* sense,
                bool sixteenByte)
{
    static const int directions[] = {SG_DXFER_NONE, SG_DXFER_FROM_DEV, SG_DXFER_TO_DEV};
    // Zeroing first leaves every field not set below at zero.
    memset(&header, 0, sizeof header);
    // 'S' marks the header as the interface version that SG_IO expects.
    header.interface_id = 'S';
    header.dxfer_direction = directions[static_cast<int>(transfer)];
    header.cmd_len = COMMAND_BLOCK_SIZE;  // 16 on both paths
    // Both limits are within SENSE_BUFFER_SIZE (255), the size of the caller's sense buffer.
    header.mx_sb_len = sixteenByte ? SENSE16_SIZE : SENSE12_SIZE;
    header.dxfer_len = command.length;
    // The driver uses the command's own buffer directly; dxfer_len is the command's length even
    // when transfer is None.
    header.dxferp = command.data;
    header.cmdp = block;
    header.sbp = sense;
    // SG_IO takes the timeout in milliseconds, so timeoutMs passes through unchanged.
    header.timeout = static_cast<unsigned int>(command.timeoutMs);
}

// The text of an error sense key; none for keys 0 and 1, with which a command
// that asked for a check condition completes.
const char* SenseKeyText(const SenseFields& sense)
{
    switch (sense.key) {
    case 0:
    case 1: return nullptr;
    case 2: return "Device Not Ready";
    case 3: return "Medium error";
    case 4: return "Hardware error";
    // Only ASC 20h with ASCQ 0 gets its own text; every other key-5 code is a generic illegal
    // request.
    case 5: return (sense.asc == 0x20 && sense.ascq == 0) ? "Invalid Operation" : "Illegal request";
    case 6: return "Unit attention";
    case 8: return "Blank Check";
    case 11: return "Command aborted";
    default: return SenseKeyName(sense.key);
    }
}

// Example: 0x04 maps to QZ_SG_DEVICE_BUSY_ERROR, while an unlisted status such as 0x11 becomes
// 0x11000011.
uint32_t StatusResult(uint8_t maskedStatus)
{
    switch (maskedStatus) {
    case STATUS_BUSY: return QZ_SG_DEVICE_BUSY_ERROR;
    case STATUS_RESERVATION_CONFLICT: return QZ_SG_DEVICE_RESERVATION_CONFLICT_ERROR;
    case STATUS_TASK_SET_FULL: return QZ_SG_DEVICE_QUEUE_FULL_ERROR;
    default: return SCSI_STATUS_ERROR_BASE + maskedStatus;
    }
}

// A non-zero SCSI status. A check condition (or a terminated command) with
// sense data names its sense key: keys 0 and 1 mean the command completed and
// leave the result as it is; every other key fails. Any other status, or one
// whose sense cannot be read, fails with the status's own code.
uint32_t CheckScsiStatus(AtaCommand& command, const sg_io_hdr_t& header, const uint8_t* sense, size_t senseWritten,
                         const char* report, uint32_t result)
{
    const uint8_t status = header.masked_status;
    SenseFields fields;
    // Bit 0 is set for check condition (0x01) and command terminated (0x11); the sense is used
    // only when DecodeSense can read the written bytes.
    if ((status & 1) && DecodeSense(sense, senseWritten, fields)) {
        // Cleared first, so a completion with key 0 or 1 leaves no error text behind.
        command.errorText[0] = '\0';
        const char* keyText = SenseKeyText(fields);
        if (!keyText)
            return result;
        snprintf(command.errorText, sizeof command.errorText,
                 "Device IOCTL could not be properly executed.  \n Sense Key: %s\n Status: \n%s\n", keyText, report);
        // Example: status 0x01 with sense key 3 returns 0x11000001 and names "Medium error"; this
        // branch never yields StatusResult's special codes.
        return SCSI_STATUS_ERROR_BASE + status;
    }
    snprintf(command.errorText, sizeof command.errorText,
             "Device IOCTL could not be properly executed.  \n Status: \n%s\n", report);
    return StatusResult(status);
}

}  // namespace

uint32_t QZ_SATA::Send_ATA_Command(AtaCommand* command)
{
    switch (command->method) {
    case ATA_METHOD_PASSTHROUGH12: return Send_ATA_PassThrough12(command);
    case ATA_METHOD_DRYRUN: return Send_ATA_DryRun(command);
    case ATA_METHOD_PASSTHROUGH16: return Send_ATA_PassThrough16(command);
    default:
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("Send_ATA_Command: Cannot send the requested ATA Command.  ERROR: Unknown method for send: <%d>\n",
                   command->method);
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
    }
}

uint32_t QZ_SATA::Send_ATA_PassThrough12(AtaCommand* command)
{
    return SendPassThrough(command, false);
}

uint32_t QZ_SATA::Send_ATA_PassThrough16(AtaCommand* command)
{
    return SendPassThrough(command, true);
}

// Sends nothing: the same unchanged record is dumped twice and the result is always 0.
uint32_t QZ_SATA::Send_ATA_DryRun(AtaCommand* command)
{
    Dump_ATA_Command(command, "(Before Send)");
    Dump_ATA_Command(command, "(After Return)");
    return 0;
}

uint32_t QZ_SATA::SendPassThrough(AtaCommand* command, bool sixteenByte)
{
    DumpCommand(*command, "(Before Send)", sixteenByte);
    // Cleared first so that an open or ioctl failure reports no residual.
    command->residual = 0;

    // Descriptor 0 is a descriptor like any other (standard input may be closed).
    int fd = open(devicePath, O_RDWR);
    if (fd < 0) {
        snprintf(command->errorText, sizeof command->errorText, "Could not open target device: %s\n", devicePath);
        // open returns -1 on failure, so osError gets -1 rather than errno; nothing is open, so no
        // close is needed.
        command->osError = fd;
        return QZ_SATA_DEVICE_NOT_PRESENT_ERROR;
    }

    const Transfer transfer = TransferOf(*command);
    // Zero-initialized because the block fillers write only some bytes and unwritten sense must
    // read as zero.
    uint8_t block[COMMAND_BLOCK_SIZE] = {};
    uint8_t sense[SENSE_BUFFER_SIZE] = {};
    if (sixteenByte)
        Fill16ByteBlock(*command, transfer, block);
    else
        Fill12ByteBlock(*command, transfer, block);
    sg_io_hdr_t header;
    FillHeader(header, *command, transfer, block, sense, sixteenByte);

    uint32_t result = 0;
    // A failed request makes errno itself the result; the 12-byte path also prints it whether or
    // not tracing is on.
    if (ioctl(fd, SG_IO, &header) < 0) {
        const int error = errno;
        snprintf(command->errorText, sizeof command->errorText,
                 "Device IOCTL could not be properly executed.  OS reported: '%s' (%d)", strerror(error), error);
        if (!sixteenByte) {
            printf("0. Device IOCTL could not be properly executed.  OS reported: '%s' (%d)", strerror(error), error);
            fflush(stdout);
        }
        command->osError = error;
        result = static_cast<uint32_t>(error);
    } else if (header.resid > 0) {
        command->residual = std::min(static_cast<uint32_t>(header.resid), command->length);
    }

    // Only the sense bytes that the driver wrote count, in the checks and in
    // the report.
    const size_t senseWritten = std::min<size_t>(header.sb_len_wr, header.mx_sb_len);
    // senseWritten is at most mx_sb_len, which is at most 255 (sizeof sense), so the subtraction
    // cannot wrap.
    memset(sense + senseWritten, 0, sizeof sense - senseWritten);

    // The report in extendedError becomes the detail of every error text below; sense bytes go in
    // only for the 12-byte form.
    BuildExtendedErrorReport(*command, header, sense, !sixteenByte);
    if (DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("%s\n", extendedError);

    // The driver sets this bit when any of the SCSI, host or driver statuses is non-zero; a clean
    // completion skips all three checks.
    if (header.info & SG_INFO_OK_MASK) {
        if (header.masked_status != 0)
            result = CheckScsiStatus(*command, header, sense, senseWritten, extendedError, result);
        // Host status overrides a SCSI-status result and its text.
        const bool hostError =
            header.host_status != 0 && (sixteenByte || header.host_status != HOST_STATUS_SKIPPED_BY_12);
        if (hostError) {
            result = HOST_STATUS_ERROR_BASE + header.host_status;
            snprintf(command->errorText, sizeof command->errorText,
                     "Device IOCTL could not be properly executed.    \n%s", extendedError);
            command->osError = header.host_status;
            if (DebugEnabled(DEBUG_COMMAND_TRACE))
                printf("***   Host ERROR Status: %d (%X)\n", result, result);
        }
        // Checked last, so it overrides both earlier results; only the low four bits enter the
        // code: 0x06 gives 0x13000006, while 0x28 has the sense bit and is ignored.
        if (header.driver_status != 0 && !(header.driver_status & DRIVER_SENSE_AVAILABLE)) {
            result = DRIVER_STATUS_ERROR_BASE + (header.driver_status & 0x0F);
            snprintf(command->errorText, sizeof command->errorText,
                     "Device IOCTL could not be properly executed.    \n%s", extendedError);
            command->osError = header.driver_status;
            if (DebugEnabled(DEBUG_COMMAND_TRACE))
                printf("*** Driver ERROR Status: %d (%X)\n", result, result);
        }
    }

    // The device is opened per command and closed on every path that reached the ioctl.
    close(fd);
    DumpCommand(*command, "(After Return)", sixteenByte);
    return result;
}
