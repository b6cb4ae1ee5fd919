// The drive's configuration data: reading it, writing it back, and copying it
// between a drive and a file. The data holds the drive's diagnostic key, so
// it is sent redacted in command dumps, stored owner-only and wiped after use.
#include "drive/DriveConfiguration.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "Common/Utility/FileAccess.h"
#include "Common/Utility/SecretWipe.h"
#include "drive/QZ_SATA.h"

namespace {

constexpr int32_t DRIVE_CONFIG_RETRIES = 30;
constexpr unsigned int READY_ATTEMPTS_AFTER_WRITE = 15;

void PrintRule(size_t count)
{
    for (size_t i = 0; i < count; ++i)
        putchar('~');
    putchar('\n');
}

// A buffer of configuration data that is wiped when it goes.
using WipedConfig = WipedBytes<DRIVE_CONFIG_SIZE>;

}  // namespace

uint32_t QZ_SATA::ReadDriveConfigUnique(uint8_t* data)
{
    memset(data, 0, DRIVE_CONFIG_SIZE);
    SctCommand command;
    command.method = "ReadDriveConfigUnique";
    command.requestLabel = "Request Drive Configuration Data";
    command.responseLabel = "Read Drive Configuration Data";
    command.action = SCT_ACTION_DRIVE_CONFIG;
    command.function = DRIVE_CONFIG_FUNCTION_READ;
    command.retries = DRIVE_CONFIG_RETRIES;
    command.dataPhase = SctDataPhase::Read;
    command.data = data;
    command.dataLength = DRIVE_CONFIG_SIZE;
    command.sensitive = true;
    const uint32_t result = RunSctCommand(command);
    // What a failed transfer may have left is not the drive's data.
    if (result != 0)
        WipeSecret(data, DRIVE_CONFIG_SIZE);
    return result;
}

uint32_t QZ_SATA::WriteDriveConfig(const uint8_t* data)
{
    SctCommand command;
    command.method = "WriteDriveConfig";
    command.requestLabel = "Write Drive Configuration Data Request";
    command.responseLabel = "Write Drive Configuration Data Send Data";
    command.action = SCT_ACTION_DRIVE_CONFIG;
    command.function = DRIVE_CONFIG_FUNCTION_WRITE;
    command.retries = DRIVE_CONFIG_RETRIES;
    command.dataPhase = SctDataPhase::Write;
    // A data-out transfer only reads the buffer.
    command.data = const_cast<uint8_t*>(data);
    command.dataLength = DRIVE_CONFIG_WRITE_SIZE;
    command.dataErrorCause = "Could not execute WriteConfig(). ";
    command.sensitive = true;
    const uint32_t result = RunSctCommand(command);
    if (result != 0)
        return result;

    // The drive restarts with its new configuration; it must come back.
    if (!TestUnitReady(READY_ATTEMPTS_AFTER_WRITE)) {
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("WriteDriveConfig:: Device: %s is not available/online after SCT write log command.\n", devicePath);
        return QZ_SATA_DEVICE_NOT_PRESENT_ERROR;
    }
    return 0;
}

int QZ_SATA::TransferCDUs(const std::string& fileName, bool toFile)
{
    WipedConfig config;
    if (toFile) {
        const uint32_t result = ReadDriveConfigUnique(config.bytes);
        if (result != 0) {
            PrintRule(72);
            printf("\tError Reading CDUs from the drive %s\n", devicePath);
            PrintRule(72);
            return static_cast<int>(result);
        }
        if (WriteOwnerOnlyFile(fileName.c_str(), config.bytes, DRIVE_CONFIG_SIZE) != 0) {
            PrintRule(72);
            printf("\tError writing CDUs in the file");
            PrintRule(72);
            return -1;
        }
        PrintRule(94);
        printf("\tSuccessfully read CDUs from drive %s and wrote in file %s \n", devicePath, fileName.c_str());
        PrintRule(94);
        return 0;
    }

    // Only a file of exactly the data's size is sent to a drive.
    std::vector<uint8_t> file;
    bool readable = true;
    try {
        file = ReadFileToVector(fileName);
    } catch (const std::exception&) {
        readable = false;
    }
    const bool whole = readable && file.size() == DRIVE_CONFIG_SIZE;
    if (whole)
        memcpy(config.bytes, file.data(), DRIVE_CONFIG_SIZE);
    if (!file.empty())
        WipeSecret(file.data(), file.size());
    if (!whole) {
        PrintRule(72);
        printf("\tError reading CDUs file");
        PrintRule(72);
        return -1;
    }

    uint8_t* key = config.bytes + DRIVE_CONFIG_KEY_OFFSET;
    static const uint8_t noKey[DRIVE_CONFIG_KEY_SIZE] = {};
    if (memcmp(key, noKey, DRIVE_CONFIG_KEY_SIZE) == 0)
        memcpy(key, diagnosticKey, DRIVE_CONFIG_KEY_SIZE);

    const uint32_t result = WriteDriveConfig(config.bytes + DRIVE_CONFIG_WRITE_OFFSET);
    PrintRule(94);
    if (result != 0)
        printf("\tError Writing CDUs back to the drive %s\n", devicePath);
    else
        printf("\tSuccesssfully wrote CDUs from the file  %s in drive %s\n", fileName.c_str(), devicePath);
    PrintRule(94);
    return static_cast<int>(result);
}
