/*
 * Wraps an SCT vendor command and its data in an object and runs it on a drive. A
 * DiagnosticsCommand holds its AtaCommand, data buffer and index limit through a shared pointer.
 * As a result, an SCTRequest and an SCTResponse built from one command work on the same registers
 * and buffer, and their constructors only rewrite the registers for their log transfer.
 * runDiagnosticsCommand sends the request and waits for the drive's SCT status. It then builds a
 * response from the request, reads the reply into that same buffer and trims the transfer length
 * to the bytes that arrived. takeData moves the bytes out and points the command back at its own
 * sector, with no index reachable.
 */
#include "drive/DiagnosticsCommand.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/Error.h"
#include "drive/QZ_SATA.h"
#include "drive/SctProtocol.h"

namespace Tarvomeld {

namespace {

// One timeout serves both the command built here and the two log transfers set up by
// SetUpSctLogTransfer.
constexpr int32_t SCT_TIMEOUT_MS = 5000;
// The sector count register is 8 bits wide, so 255 is the largest count a command accepts.
constexpr unsigned int MAX_SECTOR_COUNT = 0xFF;

[[noreturn]] void ThrowIndexOutOfRange()
{
    throw std::runtime_error("Index out of range");
}

// The registers of a SMART log transfer of the SCT protocol.
void SetUpSctLogTransfer(AtaCommand& command, int32_t flags, uint8_t feature, uint8_t log)
{
    // Only these registers change; the data pointer, length and count stay as they are, so request
    // and response keep one buffer.
    command.flags = flags;
    command.protocol = ATA_PROTOCOL_PIO;
    command.timeoutMs = SCT_TIMEOUT_MS;
    command.feature = feature;
    command.lbaLow = log;
    command.lbaMid = SMART_LBA_MID;
    command.lbaHigh = SMART_LBA_HIGH;
    command.command = ATA_CMD_SMART;
}

}  // namespace

DiagnosticsCommand::Impl::Impl()
{
    ClearAtaCommand(command);
}

DiagnosticsCommand::DiagnosticsCommand(uint16_t actionCode, uint16_t functionCode, const std::string& name,
                                       unsigned int sectorCount)
{
    // A count of 256 throws here, while 0 and 1 both give one sector.
    if (sectorCount > MAX_SECTOR_COUNT)
        throw std::runtime_error(Error::formatLimitError("Invalid sector count", Error::RECEIVED_LABEL,
                                                         std::to_string(sectorCount), Error::SEPARATOR,
                                                         Error::MAXIMUM_LABEL, std::to_string(MAX_SECTOR_COUNT)));
    auto state = std::make_shared<Impl>();
    AtaCommand& command = state->command;
    SetAtaCommandName(command, "%s", name.c_str());
    command.sectorCount = 1;
    command.method = ATA_METHOD_PASSTHROUGH12;
    // Single-sector data lives inside the command itself, which is why Impl cannot be copied.
    command.data = command.sector;
    command.length = ATA_SECTOR_SIZE;
    command.flags = ATA_FLAGS_DATA_OUT;
    command.protocol = ATA_PROTOCOL_PIO;
    command.timeoutMs = SCT_TIMEOUT_MS;
    state->length = ATA_SECTOR_SIZE;
    // A count of 4 gives a zeroed 2048-byte buffer and a count register of 4. It also sets a
    // length of 2048 for both the transfer and the index checks.
    if (sectorCount > 1) {
        state->buffer.assign(size_t(sectorCount) * ATA_SECTOR_SIZE, 0);
        command.data = state->buffer.data();
        command.length = static_cast<uint32_t>(state->buffer.size());
        command.sectorCount = static_cast<uint8_t>(sectorCount);
        state->length = command.length;
    }
    SetSctCommandCodes(command.data, actionCode, functionCode);
    impl = std::move(state);
}

DiagnosticsCommand::~DiagnosticsCommand() = default;

uint16_t DiagnosticsCommand::actionCode() const
{
    return LittleEndian16At(impl->command.data, SCT_COMMAND_ACTION_OFFSET);
}

uint16_t DiagnosticsCommand::functionCode() const
{
    // Checked like an index of byte 2: refused once the data has been taken.
    return LittleEndian16At(dataAt(SCT_COMMAND_FUNCTION_OFFSET), 0);
}

AtaCommand& DiagnosticsCommand::ataCommand()
{
    return impl->command;
}

const AtaCommand& DiagnosticsCommand::ataCommand() const
{
    return impl->command;
}

uint8_t* DiagnosticsCommand::dataAt(unsigned int offset)
{
    // An offset equal to the length is allowed and gives the end pointer. After takeData the
    // length is 0, so dataAt(2) throws, and functionCode with it.
    if (offset > impl->length)
        ThrowIndexOutOfRange();
    return impl->command.data + offset;
}

const uint8_t* DiagnosticsCommand::dataAt(unsigned int offset) const
{
    return const_cast<DiagnosticsCommand*>(this)->dataAt(offset);
}

// begin, end and size use the transfer length, which runDiagnosticsCommand trims to the bytes that
// arrived. dataAt checks impl->length instead, which the trim leaves unchanged.
uint8_t* DiagnosticsCommand::begin()
{
    return impl->command.data;
}

uint8_t* DiagnosticsCommand::end()
{
    return impl->command.data + impl->command.length;
}

const uint8_t* DiagnosticsCommand::begin() const
{
    return impl->command.data;
}

const uint8_t* DiagnosticsCommand::end() const
{
    return impl->command.data + impl->command.length;
}

uint32_t DiagnosticsCommand::size() const
{
    return impl->command.length;
}

std::vector<uint8_t> DiagnosticsCommand::takeData()
{
    AtaCommand& command = impl->command;
    std::vector<uint8_t> data;
    // A multi-sector buffer in use is handed over by swap, without copying; otherwise the bytes
    // are copied out of the command's own sector. Because copies share this state, every copy of
    // the command is emptied.
    if (!impl->buffer.empty() && command.data == impl->buffer.data())
        data.swap(impl->buffer);
    else
        data.assign(command.data, command.data + command.length);
    impl->buffer.clear();
    impl->length = 0;
    command.length = ATA_SECTOR_SIZE;
    command.sectorCount = 1;
    command.data = command.sector;
    return data;
}

SCTRequest::SCTRequest(uint16_t actionCode, uint16_t functionCode, const std::string& name,
                       unsigned int sectorCount)
    : SCTRequest(DiagnosticsCommand(actionCode, functionCode, name, sectorCount))
{
}

// The registers are set on the shared state, so the command passed in also becomes a write of the
// command log.
SCTRequest::SCTRequest(const DiagnosticsCommand& command) : DiagnosticsCommand(command)
{
    SetUpSctLogTransfer(ataCommand(), ATA_FLAGS_DATA_OUT, SMART_WRITE_LOG, SCT_LOG_COMMAND);
}

SCTRequest::~SCTRequest() = default;

SCTResponse::SCTResponse(const SCTRequest& request) : DiagnosticsCommand(request)
{
    // The same happens to the request: after this it reads as a data-in transfer of the data log,
    // with its buffer unchanged.
    SetUpSctLogTransfer(ataCommand(), ATA_FLAGS_DATA_IN, SMART_READ_LOG, SCT_LOG_DATA);
}

SCTResponse::~SCTResponse() = default;

DiagnosticsReply runDiagnosticsCommand(QZ_SATA& drive, SCTRequest& request, int32_t retries, const char* traceName)
{
    DiagnosticsReply reply;
    reply.result = drive.Send_ATA_Command(&request.ataCommand());
    if (reply.result != 0) {
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("%s Send Failed: %s\n", traceName, request.ataCommand().errorText);
        return reply;
    }

    uint32_t status = 0;
    // The expected status is 0. A failed wait turns its status into the result through
    // SctWaitFailureCode and gives no reply.
    if (!drive.Check_For_SCT_Response(retries, request.actionCode(), request.functionCode(), 0, &status)) {
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("%s Status Failed: %s\n", traceName, request.ataCommand().errorText);
        reply.result = SctWaitFailureCode(status);
        return reply;
    }

    // The reply lands in the buffer that carried the command.
    SCTResponse response(request);
    AtaCommand& command = response.ataCommand();
    reply.result = drive.Send_ATA_Command(&command);
    if (reply.result != 0) {
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("%s Response Failed: %s\n", traceName, command.errorText);
        return reply;
    }
    // Only the bytes that arrived are the reply: a short transfer leaves parts
    // of the command in the buffer, which must not read as reply data.
    command.length -= std::min(command.residual, command.length);
    // The reply shares the request's state, so the buffer stays alive for as long as either one
    // holds it.
    reply.response = response;
    return reply;
}

}  // namespace Tarvomeld
