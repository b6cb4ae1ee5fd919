// The ATA Security feature set: set, unlock and disable passwords, and the
// secure erase. Passwords are the caller's; they are never printed (the dumps
// redact the data sector) and are wiped from every record that held them.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/ErrorCodes.h"
#include "Common/Utility/SecretWipe.h"
#include "Common/Utility/SystemClock.h"
#include "drive/QZ_SATA.h"

namespace {

constexpr uint8_t ATA_SECURITY_SET_PASSWORD = 0xF1;
constexpr uint8_t ATA_SECURITY_UNLOCK = 0xF2;
constexpr uint8_t ATA_SECURITY_ERASE_PREPARE = 0xF3;
constexpr uint8_t ATA_SECURITY_ERASE_UNIT = 0xF4;
constexpr uint8_t ATA_SECURITY_DISABLE_PASSWORD = 0xF6;

// The data sector of the security commands (little-endian).
#pragma pack(push, 1)
struct SecurityDataSector {
    uint16_t control;  // bit 0: master password; bit 1: enhanced erase; bit 8: level (0, high)
    uint8_t password[32];
    uint16_t masterIdentifier;  // set password, master password only
    uint8_t reserved[476];
};
#pragma pack(pop)
static_assert(sizeof(SecurityDataSector) == 512);

constexpr size_t PASSWORD_SIZE = sizeof(SecurityDataSector::password);
constexpr size_t CONTROL_OFFSET = offsetof(SecurityDataSector, control);
constexpr size_t PASSWORD_OFFSET = offsetof(SecurityDataSector, password);
constexpr size_t IDENTIFIER_OFFSET = offsetof(SecurityDataSector, masterIdentifier);
constexpr uint16_t CONTROL_MASTER = 0x0001;
constexpr uint16_t CONTROL_ENHANCED = 0x0002;

// Identify words: the master password identifier and the security status.
constexpr size_t MASTER_IDENTIFIER_WORD = 92;
constexpr size_t SECURITY_STATUS_WORD = 128;
constexpr uint16_t SECURITY_SUPPORTED = 0x0001;
constexpr uint16_t SECURITY_ENABLED = 0x0002;
constexpr uint16_t SECURITY_LOCKED = 0x0004;

// 0000h and FFFFh ask the drive to keep its identifier.
constexpr uint16_t HIGHEST_MASTER_IDENTIFIER = 0xFFFE;

constexpr size_t TILDE_LINE_LENGTH = 72;

// A password of 32 bytes, wiped when it goes out of scope.
using PasswordBytes = WipedBytes<PASSWORD_SIZE>;

// A password text of at most 32 characters, zero-padded; false for a null or
// longer text.
bool PasswordFromText(const char* text, PasswordBytes& password)
{
    if (!text)
        return false;
    const size_t length = strnlen(text, PASSWORD_SIZE + 1);
    if (length > PASSWORD_SIZE)
        return false;
    memcpy(password.bytes, text, length);
    return true;
}

uint16_t IdentifyWord(const uint8_t* record, size_t word)
{
    return LittleEndian16At(record, 2 * word);
}

// A security command that sends its data sector: control word and password.
SecretCommand SecurityDataCommand(uint8_t code, const char* label, uint16_t control, const uint8_t* password,
                                  int32_t protocol, int32_t timeoutMs)
{
    SecretCommand command(new AtaCommand);
    ClearAtaCommand(*command);
    SetAtaCommandName(*command, "%s", label);
    command->sectorCount = 1;
    command->command = code;
    command->method = ATA_METHOD_PASSTHROUGH12;
    command->flags = ATA_FLAGS_DATA_OUT;
    command->protocol = protocol;
    command->timeoutMs = timeoutMs;
    command->length = ATA_SECTOR_SIZE;
    command->data = command->sector;
    command->sensitiveData = true;
    WriteLittleEndian(command->sector + CONTROL_OFFSET, control, 2);
    memcpy(command->sector + PASSWORD_OFFSET, password, PASSWORD_SIZE);
    return command;
}

// The commands that the security methods send straight through the 12-byte
// pass-through: unlock, disable and set password.
constexpr int32_t DIRECT_PROTOCOL = 2;
constexpr int32_t DIRECT_TIMEOUT_MS = 5000;

void PrintTildeLine()
{
    for (size_t i = 0; i < TILDE_LINE_LENGTH; ++i)
        putchar('~');
    putchar('\n');
}

// The Identify failure of the combined operation, with the result code's text.
void PrintIdentifyFailure(uint32_t code, const char* end)
{
    PrintTildeLine();
    printf("\tCould not get Identity from the drive : '%s' (%d)%s", GetErrorText(code), static_cast<int>(code), end);
    PrintTildeLine();
}

}  // namespace

uint32_t QZ_SATA::SecureErase(const uint8_t* password, std::string* errorText, bool enhanced, bool master)
{
    if (!password)
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;

    SecretCommand command(new AtaCommand);
    ClearAtaCommand(*command);
    SetAtaCommandName(*command, "ATA CMD: SecureErase Prepare");
    command->command = ATA_SECURITY_ERASE_PREPARE;
    command->method = ATA_METHOD_PASSTHROUGH12;
    command->protocol = ATA_PROTOCOL_NON_DATA;
    command->timeoutMs = 20000;
    uint32_t result = Send_ATA_Command(command.get());
    if (result != 0) {
        if (errorText)
            *errorText = std::string("SecureErase:: Prepare Secure Erase (0xF3) command returned ERROR: ") +
                         command->errorText + "\n";
        return result;
    }

    const uint16_t control = (master ? CONTROL_MASTER : 0) | (enhanced ? CONTROL_ENHANCED : 0);
    command = SecurityDataCommand(ATA_SECURITY_ERASE_UNIT, "ATA CMD: SecureErase Unit", control, password,
                                  ATA_PROTOCOL_PIO, 300000);
    result = Send_ATA_Command(command.get());
    if (result != 0 && errorText)
        *errorText =
            std::string("SecureErase:: Secure Erase Unit (0xF4) command returned ERROR: ") + command->errorText + "\n";
    return result;
}

uint32_t QZ_SATA::SecurityUnlock(const char* password, int user)
{
    PasswordBytes bytes;
    if (!PasswordFromText(password, bytes))
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
    SecretCommand command = SecurityDataCommand(ATA_SECURITY_UNLOCK, "", user ? 0 : CONTROL_MASTER, bytes.bytes,
                                                DIRECT_PROTOCOL, DIRECT_TIMEOUT_MS);
    return Send_ATA_PassThrough12(command.get());
}

uint32_t QZ_SATA::SecurityDisablePassword(const uint8_t* password, int user)
{
    if (!password)
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
    SecretCommand command = SecurityDataCommand(ATA_SECURITY_DISABLE_PASSWORD, "", user ? 0 : CONTROL_MASTER, password,
                                                DIRECT_PROTOCOL, DIRECT_TIMEOUT_MS);
    return Send_ATA_PassThrough12(command.get());
}

uint32_t QZ_SATA::SecuritySetPassword(const uint8_t* password, int user)
{
    if (!password)
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
    uint8_t identify[ATA_SECTOR_SIZE];
    Identify(identify);
    const uint16_t currentIdentifier = IdentifyWord(identify, MASTER_IDENTIFIER_WORD);

    SecretCommand command = SecurityDataCommand(ATA_SECURITY_SET_PASSWORD, "", user ? 0 : CONTROL_MASTER, password,
                                                DIRECT_PROTOCOL, DIRECT_TIMEOUT_MS);
    if (!user) {
        PrintTildeLine();
        printf("\tSecurity is supported on this drive - changing the password\n");
        // A new identifier one below the current one; the drive would keep its
        // identifier for 0000h and FFFFh, so those become FFFEh.
        uint16_t identifier = static_cast<uint16_t>(currentIdentifier - 1);
        if (identifier == 0 || identifier == 0xFFFF)
            identifier = HIGHEST_MASTER_IDENTIFIER;
        WriteLittleEndian(command->sector + IDENTIFIER_OFFSET, identifier, 2);
    }
    const uint32_t sent = Send_ATA_PassThrough12(command.get());
    command.reset();
    if (sent != 0) {
        printf("\tError setting up password\n");
        PrintTildeLine();
        return sent;
    }

    printf("Waiting for drive to settle...\n");
    SleepMilliseconds(2000);
    const uint32_t result = Identify(identify);
    if (user) {
        if (IdentifyWord(identify, SECURITY_STATUS_WORD) & SECURITY_ENABLED)
            printf("\tUser password applied. Drive's security is enabled\n");
    } else if (result == 0) {
        if (IdentifyWord(identify, MASTER_IDENTIFIER_WORD) == currentIdentifier)
            printf("--- Could not change the password --- \n");
        else
            printf("Master password changed  successfully \n");
    }
    PrintTildeLine();
    return result;
}

uint32_t QZ_SATA::UnlockOrSetSecurityPassword(const char* unlockPassword, const char* newPassword)
{
    PasswordBytes unlockBytes;
    PasswordBytes newBytes;
    if (!PasswordFromText(unlockPassword, unlockBytes) || !PasswordFromText(newPassword, newBytes) ||
        newPassword[0] == '\0')
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;

    uint8_t identify[ATA_SECTOR_SIZE];
    uint32_t result = Identify(identify);
    if (result != 0) {
        PrintIdentifyFailure(result, "\n");
        return result;
    }
    const uint16_t status = IdentifyWord(identify, SECURITY_STATUS_WORD);
    if (!(status & SECURITY_SUPPORTED)) {
        printf("Security not supported on this drive - aborting the command\n");
        return 0;
    }

    const uint16_t lockedAndEnabled = SECURITY_ENABLED | SECURITY_LOCKED;
    if ((status & lockedAndEnabled) != lockedAndEnabled)
        return SecuritySetPassword(newBytes.bytes, 0);

    // Locked: the master password first; the drive's state tells whether it took.
    SecurityUnlock(unlockPassword, 0);
    result = Identify(identify);
    if (result != 0) {
        PrintIdentifyFailure(result, "");
        return result;
    }
    if (IdentifyWord(identify, SECURITY_STATUS_WORD) & SECURITY_LOCKED) {
        const uint32_t unlocked = SecurityUnlock(unlockPassword, 1);
        if (unlocked != 0) {
            PrintTildeLine();
            printf("Could not unlock the the drive : '%s' (%d)\n", GetErrorText(unlocked), static_cast<int>(unlocked));
            PrintTildeLine();
            return unlocked;
        }
    }
    return result;
}
