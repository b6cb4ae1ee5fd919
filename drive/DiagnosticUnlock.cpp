// Diagnostic access: the challenge-answer unlock (SCT C001h) and the SMART
// clearing (SCT C100h).
#include <cstdio>
#include <cstring>
#include <memory>

#include "Common/Utility/AES128.h"
#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/SecretWipe.h"
#include "drive/DriveRecords.h"
#include "drive/QZ_SATA.h"

namespace {

constexpr uint16_t SCT_ACTION_DIAG_UNLOCK = 0xC001;
constexpr uint16_t SCT_ACTION_CLEAR_SMART = 0xC100;
constexpr int32_t UNLOCK_RETRIES = 8;
constexpr int32_t CLEAR_SMART_RETRIES = 60;
constexpr size_t CHALLENGE_OFFSET = offsetof(DiagInfoRecord, challenge);
constexpr size_t CHALLENGE_SIZE = sizeof(DiagInfoRecord::challenge);

// A 512-byte sector that is wiped when it goes out of scope: it holds the
// challenge and then the answer.
using WipedSector = WipedBytes<ATA_SECTOR_SIZE>;

}  // namespace

void QZ_SATA::SetDiagnosticKey(const uint8_t key[16])
{
    memcpy(diagnosticKey, key, sizeof diagnosticKey);
}

uint32_t QZ_SATA::DiagUnlock()
{
    return Unlock(nullptr);
}

uint32_t QZ_SATA::DiagUnlock(std::string& message)
{
    return Unlock(&message);
}

uint32_t QZ_SATA::Unlock(std::string* message)
{
    // The challenge changes with every read, so the answer always comes from
    // a fresh one.
    WipedSector sector;
    const uint32_t read = GetDiagInfo(sector.bytes);
    if (read != 0)
        return read;

    EncryptCBC(sector.bytes + CHALLENGE_OFFSET, CHALLENGE_SIZE, diagnosticKey);
    memset(sector.bytes, 0, CHALLENGE_OFFSET);

    SctCommand command;
    command.method = "DiagUnlock";
    command.requestLabel = "DiagUnlock Request";
    command.action = SCT_ACTION_DIAG_UNLOCK;
    command.function = unlockLevel;
    command.retries = UNLOCK_RETRIES;
    command.parameters = sector.bytes + SCT_COMMAND_PARAMETERS_OFFSET;
    command.parameterLength = ATA_SECTOR_SIZE - SCT_COMMAND_PARAMETERS_OFFSET;
    command.sensitive = true;

    std::string failure;
    const uint32_t result = RunSctCommand(command, &failure);
    if (result == 0) {
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("DiagUnlock:: INFO: %s\n", "Diag Unlock successful\n");
        if (message)
            message->clear();  // the error text of a command that succeeded
    } else if (message && !failure.empty()) {
        // Only a failed send has a text; a refused answer leaves the message.
        *message = failure;
    }
    return result;
}

uint32_t QZ_SATA::DiagUnlockLevelZero()
{
    uint8_t info[ATA_SECTOR_SIZE] = {};
    if (GetDiagInfo(info) != 0)
        return 0;

    AtaCommand* raw = nullptr;
    Build_SCT_Command_Write(&raw, "DiagUnlock Request", true);
    std::unique_ptr<AtaCommand> record(raw);
    SetSctCommandCodes(record->data, SCT_ACTION_DIAG_UNLOCK, 0);
    // Level 0 needs no answer, and the drive's status is not awaited.
    if (Send_ATA_Command(record.get()) != 0 && DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("DiagUnlock:: ERROR: %s\n", record->errorText);
    return 0;
}

uint32_t QZ_SATA::ClearSMART()
{
    AtaCommand* raw = nullptr;
    Build_SCT_Command_Write(&raw, "Clear SMART Request", true);
    std::unique_ptr<AtaCommand> record(raw);
    SetSctCommandCodes(record->data, SCT_ACTION_CLEAR_SMART, 0);

    uint32_t result = Send_ATA_Command(record.get());
    if (result != 0) {
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("ClearSMART:: ERROR: %s\n", record->errorText);
        return result;
    }
    // A wait that runs out with status 0 (the drive never echoed the command)
    // is not an error here: the Diagnostics Information read below decides
    // whether the drive is back.
    uint32_t status = 0;
    if (!Check_For_SCT_Response(CLEAR_SMART_RETRIES, SCT_ACTION_CLEAR_SMART, 0, 0, &status))
        result = status;
    record.reset();
    if (result != 0)
        return result;

    uint8_t info[ATA_SECTOR_SIZE] = {};
    return GetDiagInfoLongWait(info);
}
