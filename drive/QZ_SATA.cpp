/*
 * Sets up and tears down the drive's command interface, picks its message sink and builds SCT log
 * transfer records. The constructor refuses a missing path before allocating, then owns a path
 * copy and a zeroed report buffer, freed after the key is wiped. The four SCT builders share one
 * helper that fills a one-sector SMART log command, differing only in feature, log address and
 * direction.
 */
#include "drive/QZ_SATA.h"

#include <cstdio>
#include <cstring>

#include "Common/Utility/SecretWipe.h"
#include "drive/DevicePath.h"

// The fallback sink handed out by ActiveMessageCallback.
void SilentMessageCallback(const std::string&, const std::string&)
{
}

QZ_SATA::QZ_SATA(const char* path)
    : devicePath(nullptr), diagnosticKey{}, unlockLevel(0), extendedError(nullptr)
{
    if (IsMissingPath(path)) {
        char text[512];
        snprintf(text, sizeof text, "QZ_SATA:: %d :: ERROR: Cannot initialize the class, empty name supplied.", 92);
        throw QZ_Exception(text);
    }
    devicePath = CopyDevicePath(path);
    // The trailing () zero-fills the buffer, so the report starts as an empty string.
    extendedError = new char[QZ_EXTENDED_ERROR_SIZE]();
}

QZ_SATA::~QZ_SATA()
{
    WipeSecret(diagnosticKey, sizeof diagnosticKey);
    delete[] devicePath;
    delete[] extendedError;
}

void QZ_SATA::SetMessageCallback(QZ_MessageCallback callback)
{
    messageCallback = std::move(callback);
}

QZ_MessageCallback QZ_SATA::ActiveMessageCallback() const
{
    // An empty std::function counts as unset, so callers always get something callable.
    if (messageCallback)
        return messageCallback;
    return SilentMessageCallback;
}

namespace {

// The one procedure behind the four SCT builders.
void BuildSctLogCommand(AtaCommand** record, const char* label, bool allocate, uint8_t feature, uint8_t log,
                        int32_t flags)
{
    // With allocate false, *record must already point to a record, whose old contents are then
    // cleared.
    if (allocate)
        *record = new AtaCommand;
    AtaCommand& command = **record;
    ClearAtaCommand(command);
    SetAtaCommandName(command, "%s", label ? label : "");
    // The record's own sector is the transfer buffer, one block to match sectorCount 1.
    command.data = command.sector;
    command.method = ATA_METHOD_PASSTHROUGH12;
    command.length = ATA_SECTOR_SIZE;
    command.protocol = ATA_PROTOCOL_PIO;
    command.timeoutMs = 5000;
    command.flags = flags;
    command.feature = feature;
    command.sectorCount = 1;
    command.lbaLow = log;
    command.lbaMid = SMART_LBA_MID;
    command.lbaHigh = SMART_LBA_HIGH;
    command.command = ATA_CMD_SMART;
}

}  // namespace

void QZ_SATA::Build_SCT_Status_Read(AtaCommand** record, const char* label, bool allocate)
{
    BuildSctLogCommand(record, label, allocate, SMART_READ_LOG, SCT_LOG_COMMAND, ATA_FLAGS_DATA_IN);
}

void QZ_SATA::Build_SCT_Data_Read(AtaCommand** record, const char* label, bool allocate)
{
    BuildSctLogCommand(record, label, allocate, SMART_READ_LOG, SCT_LOG_DATA, ATA_FLAGS_DATA_IN);
}

void QZ_SATA::Build_SCT_Command_Write(AtaCommand** record, const char* label, bool allocate)
{
    BuildSctLogCommand(record, label, allocate, SMART_WRITE_LOG, SCT_LOG_COMMAND, ATA_FLAGS_DATA_OUT);
}

void QZ_SATA::Build_SCT_Data_Write(AtaCommand** record, const char* label, bool allocate)
{
    BuildSctLogCommand(record, label, allocate, SMART_WRITE_LOG, SCT_LOG_DATA, ATA_FLAGS_DATA_OUT);
}
