/*
 * Runs the SMART Command Transport exchange on a QZ_SATA device. RunSctCommand checks an
 * SctCommand, writes the key sector, can wait on the status sector through Check_For_SCT_Response,
 * and then reuses the same record for an optional data read or write. Check_For_SCT_Response and
 * TestUnitReady both poll a status-sector read with a one-second pause between attempts. The first
 * waits until the drive echoes the sent action and function codes with the expected exit status;
 * the second waits until the format version appears. SctWaitFailureCode keeps a failed wait that
 * left status 0 from reading as success.
 */
#include "drive/SctProtocol.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "Common/Utility/SystemClock.h"
#include "drive/QZ_SATA.h"

// A failed wait can leave status 0, for example when retries ran out while the exit status was 0
// but the format or the echoed codes differed. Returning that 0 unchanged would look like success,
// so 0 becomes QZ_SATA_TIMEOUT_ERROR, while 0x0005 stays 0x0005.
uint32_t SctWaitFailureCode(uint32_t status)
{
    return status != 0 ? status : QZ_SATA_TIMEOUT_ERROR;
}

namespace {

constexpr unsigned int ONE_SECOND = 1000;
// These are the bytes left for parameters after the action and function words: 512 - 4 = 508, the
// limit the SctCommand field documents.
constexpr size_t SCT_PARAMETER_ROOM = ATA_SECTOR_SIZE - SCT_COMMAND_PARAMETERS_OFFSET;

uint16_t ReadWord(const uint8_t* bytes, size_t offset)
{
    // Reads a little-endian word, so bytes {0x34, 0x12} at offset give 0x1234. Both offset and
    // offset + 1 must lie inside the buffer.
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Does the inverse of ReadWord: 0x1234 is stored as 0x34 and then 0x12.
void WriteWord(uint8_t* bytes, size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The status sector reports completion of the command that was sent, with the
// expected status.
bool IsExpectedCompletion(const uint8_t* status, uint16_t action, uint16_t function, uint16_t expected)
{
    // Every field must match. The format version word must be 3, the following word 0 and the
    // device state byte 0. The exit status must equal expected, and the echoed action and function
    // must equal the sent ones. A status left by an earlier command with another function code
    // therefore makes the caller keep polling.
    return ReadWord(status, SCT_STATUS_FORMAT_OFFSET) == SCT_STATUS_FORMAT_VERSION &&
           ReadWord(status, SCT_STATUS_FORMAT_OFFSET + 2) == 0 && status[SCT_STATUS_DEVICE_STATE_OFFSET] == 0 &&
           ReadWord(status, SCT_STATUS_EXTENDED_OFFSET) == expected &&
           ReadWord(status, SCT_STATUS_ACTION_OFFSET) == action &&
           ReadWord(status, SCT_STATUS_FUNCTION_OFFSET) == function;
}

}  // namespace

// Writes only bytes 0-3. The parameter area from byte 4 keeps whatever the caller put there.
void SetSctCommandCodes(uint8_t* sector, uint16_t action, uint16_t function)
{
    WriteWord(sector, SCT_COMMAND_ACTION_OFFSET, action);
    WriteWord(sector, SCT_COMMAND_FUNCTION_OFFSET, function);
}

namespace {

void PrintRule()
{
    for (int i = 0; i < 70; ++i)
        putchar('-');
    putchar('\n');
}

void PrintRetriesExhausted(const uint8_t* status)
{
    printf("Check_For_SCT_Response:: ERROR: Ran out of retries while waiting for a SCT response.\n");
    PrintRule();
    printf("  Device State: %d           \n", status[SCT_STATUS_DEVICE_STATE_OFFSET]);
    // Prints the high byte first so the little-endian word reads as one hex number: stored bytes
    // 02 D0 print as 0xd002.
    printf("   Action Code: 0x%02x%02x   \n", status[SCT_STATUS_ACTION_OFFSET + 1], status[SCT_STATUS_ACTION_OFFSET]);
    printf(" Function Code: 0x%02x%02x   \n", status[SCT_STATUS_FUNCTION_OFFSET + 1],
           status[SCT_STATUS_FUNCTION_OFFSET]);
    printf("   Exit Status: 0x%02x%02x   \n", status[SCT_STATUS_EXTENDED_OFFSET + 1],
           status[SCT_STATUS_EXTENDED_OFFSET]);
    printf("         ERROR: Ran out of retries!   \n");
    PrintRule();
}

}  // namespace

// Returns true once the status sector matches, after one more second. On failure *status holds one
// of three things: the transport error, SCT_STATUS_BUSY after too many busy replies, or the last
// exit status once attempts exceed retries. Busy replies never count against retries.
bool QZ_SATA::Check_For_SCT_Response(int32_t retries, uint16_t action, uint16_t function, uint16_t expected,
                                     uint32_t* status)
{
    *status = 0;
    AtaCommand* raw = nullptr;
    Build_SCT_Status_Read(&raw, "Check SMART Status", true);
    // Because unique_ptr holds the built record, it is released on every return below. The same
    // record is resent on each attempt.
    std::unique_ptr<AtaCommand> record(raw);

    int attempts = 0;
    int busyReads = 0;
    for (;;) {
        ++attempts;
        SetAtaCommandName(*record, "Check SMART Status - Attempt #%d", attempts);
        // Zeroing before each send keeps an attempt from seeing the bytes of the previous
        // attempt's status.
        memset(record->data, 0, ATA_SECTOR_SIZE);

        // A transport failure ends the wait at once, without the retries that a status mismatch
        // gets.
        const uint32_t result = Send_ATA_Command(record.get());
        if (result != 0) {
            if (DebugEnabled(DEBUG_COMMAND_TRACE))
                printf("Check_For_SCT_Response:: ERROR: %s\n", record->errorText);
            *status = result;
            return false;
        }
        const uint8_t* sector = record->data;
        if (IsExpectedCompletion(sector, action, function, expected)) {
            SleepMilliseconds(ONE_SECOND);
            return true;
        }

        const uint16_t extended = ReadWord(sector, SCT_STATUS_EXTENDED_OFFSET);
        if (extended == SCT_STATUS_BUSY) {
            // There is one second of sleep per loop, and the limit is passed on the 901st busy
            // reply. That gives roughly the 900 seconds the message reports.
            if (++busyReads > SCT_BUSY_LIMIT) {
                printf("Task running in background timed out after %d seconds.\n", SCT_BUSY_LIMIT);
                *status = SCT_STATUS_BUSY;
                return false;
            }
        } else if (attempts > retries) {
            if (DebugEnabled(DEBUG_COMMAND_TRACE))
                PrintRetriesExhausted(sector);
            *status = extended;
            return false;
        }
        SleepMilliseconds(ONE_SECOND);
    }
}

// Makes at most attempts + 1 sends. With attempts 0, one non-matching read fails at once. Every
// exit, success or failure, first sleeps one second.
bool QZ_SATA::TestUnitReady(unsigned int attempts)
{
    AtaCommand* raw = nullptr;
    Build_SCT_Status_Read(&raw, "Check SMART Status", true);
    std::unique_ptr<AtaCommand> record(raw);

    static const uint8_t formatVersion3[4] = {0x03, 0x00, 0x00, 0x00};
    for (unsigned int attempt = 1;; ++attempt) {
        SetAtaCommandName(*record, "TestUnitReady - Attempt #%d", attempt);
        memset(record->data, 0, ATA_SECTOR_SIZE);
        // A failed read is not an error in itself: the zeroed data then shows
        // no format version.
        const uint32_t result = Send_ATA_Command(record.get());
        // Bytes 03 00 00 00 mean the version word is 3 and the word after it is 0.
        if (memcmp(record->data, formatVersion3, sizeof formatVersion3) == 0) {
            SleepMilliseconds(ONE_SECOND);
            // True needs both the format match and a read that reported no error.
            return result == 0;
        }
        if (attempt > attempts) {
            if (DebugEnabled(DEBUG_COMMAND_TRACE))
                printf("TestUnitReady:: ERROR: Ran out of retries while waiting for the device: %s to come online.\n",
                       devicePath);
            SleepMilliseconds(ONE_SECOND);
            return false;
        }
        SleepMilliseconds(ONE_SECOND);
    }
}

// Runs four stages in order: check the fields, write the key sector, wait for status with expected
// exit status 0, then the optional data phase. Returns 0 or the first error. failedStep and
// failureText are written only when non-null.
uint32_t QZ_SATA::RunSctCommand(const SctCommand& command, std::string* failureText, SctStep* failedStep)
{
    AtaCommand* raw = nullptr;
    Build_SCT_Command_Write(&raw, command.requestLabel, true);
    // The deleter carries command.sensitive. As the SctCommand field notes, a sensitive record is
    // wiped before it is released.
    SecretCommand record(raw, WipingDelete{command.sensitive});

    // Prints only when printErrors is set, cause is non-null and the debug trace is on. An empty
    // cause still prints "<method>:: ERROR: ...", while a null cause prints nothing. It still
    // copies the record's error text and the step.
    auto fail = [&](uint32_t result, SctStep step, const char* cause) {
        if (command.printErrors && cause && DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("%s:: %sERROR: %s\n", command.method, cause, record->errorText);
        if (failureText)
            *failureText = record->errorText;
        if (failedStep)
            *failedStep = step;
        return result;
    };
    // Resetting the step first means a successful run leaves None.
    if (failedStep)
        *failedStep = SctStep::None;

    // Rejects four cases: more than 508 parameter bytes, a data phase without a buffer, a
    // multi-sector length that is not whole sectors, and more than 255 sectors, since sectorCount
    // is 8-bit. So 300 bytes passes (one sector), 1000 fails, 130560 (255 sectors) passes and
    // 131072 fails. failureText is left untouched here.
    if (command.parameterLength > SCT_PARAMETER_ROOM ||
        (command.dataPhase != SctDataPhase::None && command.data == nullptr) ||
        (command.dataLength > ATA_SECTOR_SIZE && command.dataLength % ATA_SECTOR_SIZE != 0) ||
        command.dataLength / ATA_SECTOR_SIZE > 0xFF) {
        if (failedStep)
            *failedStep = SctStep::Command;
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
    }

    SetSctCommandCodes(record->data, command.action, command.function);
    if (command.parameterLength)
        memcpy(record->data + SCT_COMMAND_PARAMETERS_OFFSET, command.parameters, command.parameterLength);
    // A key sector that carries the secret is shown redacted as well.
    record->sensitiveData = command.sensitive && command.parameterLength != 0;

    uint32_t result = Send_ATA_Command(record.get());
    // A failed key-sector write is reported as the Command step.
    if (result != 0)
        return fail(result, SctStep::Command, command.commandErrorCause);

    uint32_t status = 0;
    // When the wait fails, failureText is cleared rather than filled, because the wait ran on its
    // own record and this record holds no error.
    if (command.waitForStatus &&
        !Check_For_SCT_Response(command.retries, command.action, command.function, 0, &status)) {
        if (failureText)
            *failureText = "";
        if (failedStep)
            *failedStep = SctStep::Wait;
        return SctWaitFailureCode(status);
    }

    if (command.dataPhase == SctDataPhase::None)
        return 0;

    const bool reading = command.dataPhase == SctDataPhase::Read;
    // The data-phase builder receives the key-sector record through reused, so the same record and
    // its deleter serve the transfer.
    AtaCommand* reused = record.get();
    if (reading)
        Build_SCT_Data_Read(&reused, command.responseLabel, false);
    else
        Build_SCT_Data_Write(&reused, command.responseLabel, false);

    // One sector travels in the record's own buffer; more in the caller's.
    const bool ownSector = command.dataLength <= ATA_SECTOR_SIZE;
    // Up to 512 bytes travel through the record's own buffer: a write copies the caller's bytes in
    // first, and a read copies them out after a successful send. Larger lengths point the record
    // at the caller's buffer, so 4096 bytes become 8 sectors.
    if (ownSector) {
        if (!reading)
            memcpy(record->data, command.data, command.dataLength);
    } else {
        // From here the record refers to caller memory, which must stay valid through the send
        // below.
        record->data = command.data;
        record->length = command.dataLength;
        record->sectorCount = static_cast<uint8_t>(command.dataLength / ATA_SECTOR_SIZE);
    }

    // The key sector is marked only when it carries parameters, but the data transfer is marked
    // whenever the command is sensitive.
    record->sensitiveData = command.sensitive;
    result = Send_ATA_Command(record.get());
    // A failed one-sector read leaves the caller's buffer untouched.
    if (result == 0 && ownSector && reading)
        memcpy(command.data, record->data, command.dataLength);
    if (result != 0)
        return fail(result, SctStep::Data, command.dataErrorCause);
    return 0;
}
