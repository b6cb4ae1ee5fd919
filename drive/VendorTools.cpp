// The remaining vendor commands: the power-fail lock (shown on standard
// output), and the PSID PIN, grown-defect tools and random data, which report
// their failures through the message callback and print nothing.
#include "drive/VendorTools.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "drive/QZ_SATA.h"

namespace {

// The status-wait retries used by every command here.
constexpr int32_t VENDOR_TOOL_RETRIES = 10;
constexpr size_t PFLOCK_RULE_LENGTH = 72;

void PrintRule()
{
    for (size_t i = 0; i < PFLOCK_RULE_LENGTH; ++i)
        putchar('~');
    putchar('\n');
}

// The texts a command reports for the step at which it failed; a null text
// for a step the command does not have.
struct FailureTexts {
    const char* command;
    const char* status;
    const char* data;
    bool statusDetail;  // the status failure comes with the result's error text
};

// Runs the command and reports a failure through report.
uint32_t RunReported(QZ_SATA& sata, const SctCommand& command, const QZ_MessageCallback& report,
                     const FailureTexts& texts, SctStep* failedStep = nullptr)
{
    SctStep local = SctStep::None;
    // The step lands in the caller's variable when one is given, so ReadReported can tell a data
    // failure from an earlier one.
    SctStep& step = failedStep ? *failedStep : local;
    // No failure text is requested, so the callback gets only the fixed texts below, never the
    // record's error text.
    const uint32_t result = sata.RunSctCommand(command, nullptr, &step);
    if (result == 0)
        return 0;
    // Sends at most one report per failure. A rejected field check is reported as the Command
    // step, so an invalid length reports the request-failed text.
    if (step == SctStep::Command && texts.command)
        report(texts.command, "");
    else if (step == SctStep::Wait && texts.status)
        report(texts.status, texts.statusDetail ? GetErrorText(result, sata.extendedError) : "");
    else if (step == SctStep::Data && texts.data)
        report(texts.data, "");
    return result;
}

// Runs a command that reads bytes of data into out. The vector is left
// alone when the command fails before its data; a failed read leaves it at
// its new size, zero-filled.
uint32_t ReadReported(QZ_SATA& sata, SctCommand command, std::vector<uint8_t>& out, uint32_t bytes,
                      const QZ_MessageCallback& report, const FailureTexts& texts)
{
    // A zero byte count turns the data phase off, leaving only the key sector and the status wait.
    // generateRandomData with function 0 then returns an empty vector on success.
    std::vector<uint8_t> reply(bytes, 0);
    command.dataPhase = bytes != 0 ? SctDataPhase::Read : SctDataPhase::None;
    command.data = reply.data();
    command.dataLength = bytes;
    // Turning printing off sends failures only through the callback.
    command.printErrors = false;
    SctStep step = SctStep::None;
    const uint32_t result = RunReported(sata, command, report, texts, &step);
    // Success moves the reply into out, and a failed data transfer zero-fills out to the requested
    // size. A failure at the key sector or the wait leaves out as it was.
    if (result == 0)
        out = std::move(reply);
    else if (step == SctStep::Data)
        out.assign(bytes, 0);
    return result;
}

}  // namespace

PFLockState ParsePFLockState(const uint8_t* bytes)
{
    // Reads four consecutive little-endian words from bytes 0-7, in PFLockState's member order.
    return PFLockState{LittleEndian16At(bytes, 0), LittleEndian16At(bytes, 2), LittleEndian16At(bytes, 4),
                       LittleEndian16At(bytes, 6)};
}

const char* PFLockStatusText(uint16_t lockStatus)
{
    return lockStatus != 0 ? "PFLOCKED" : "NOT PFLOCKED";
}

const char* PFLockFirmwareText(uint16_t firmwareType)
{
    return firmwareType != 0 ? "Enterprise FW" : "Client FW";
}

const char* PFLockUnlockOptionText(uint16_t unlockOption)
{
    // Options 0-1 need Secure Erase and 2-3 allow the lock command; 4 and above are unknown.
    if (unlockOption <= 1)
        return "Secure Erase";
    if (unlockOption <= 3)
        return "Power fail lock management command can unlock it";
    return "Unknown";
}

namespace {

// The unlock of a locked drive whose option allows the lock command; option 2
// needs the diagnostic unlock first.
uint32_t UnlockPFLock(QZ_SATA& sata, uint16_t unlockOption)
{
    // Reached from FPLock only for a locked drive with option 2 or higher in mode 1. If
    // EnableSMART or DiagUnlock fails for option 2, the unlock command is never sent.
    PrintRule();
    puts("\tTrying to Unlock the drive ");
    if (unlockOption == 2) {
        puts("Need to do Diag unlock first..");
        uint32_t result = sata.EnableSMART();
        if (result != 0) {
            printf("FATAL_ERROR: EnableSMART failed. Exiting... (%d)", static_cast<int>(result));
            return result;
        }
        result = sata.DiagUnlock();
        if (result != 0) {
            printf("FATAL_ERROR: DiagUnlock failed. Exiting... (%d)", static_cast<int>(result));
            return result;
        }
    }

    // The unlock has no data phase; success needs only the key-sector write and a status wait with
    // exit status 0.
    SctCommand unlock;
    unlock.method = "FPLock";
    unlock.requestLabel = "Power failure unlock command ";
    unlock.action = SCT_ACTION_PFLOCK;
    unlock.function = PFLOCK_FUNCTION_UNLOCK;
    unlock.retries = VENDOR_TOOL_RETRIES;
    unlock.printErrors = false;
    std::string failure;
    SctStep step = SctStep::None;
    const uint32_t result = sata.RunSctCommand(unlock, &failure, &step);
    if (result == 0) {
        puts("\tUnlocking drive successful");
        PrintRule();
        return 0;
    }
    // Without a data phase, any failure that is not the key-sector step comes from the status wait
    // and gets the device line below.
    if (step == SctStep::Command) {
        puts("\tERROR: Unlocking the drive ");
        PrintRule();
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("FPLock:: ERROR: %s\n", failure.c_str());
        return result;
    }
    printf("PFLOCK:: Device: %s failed to process PFLOCK/UNLOCK Command\n", sata.devicePath);
    if (DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("PFLOCK:: Device: %s failed to process PFLOCK/UNLOCK Command\n", sata.devicePath);
    return result;
}

void PrintPFLockSettings(const PFLockState& state)
{
    PrintRule();
    puts("\t\t          PFLock Settings");
    PrintRule();
    printf("PFLock status = %s\n", PFLockStatusText(state.lockStatus));
    printf("PFLock type firmware = %s\n", PFLockFirmwareText(state.firmwareType));
    printf("PFLock Unlock Options = %s\n", PFLockUnlockOptionText(state.unlockOption));
    printf("PFLock tries = %d\n", state.tries);
    PrintRule();
}

}  // namespace

// Reads the 512-byte power-fail lock state. Mode 0 prints the settings, and mode 1 unlocks a
// locked drive whose option is 2 or higher, returning the unlock's result. A locked drive with
// option 0-1 gets the Secure Erase hint in any mode. Other modes only return 0.
uint32_t QZ_SATA::FPLock(int mode)
{
    uint8_t reply[ATA_SECTOR_SIZE] = {};
    SctCommand read;
    read.method = "FPLock";
    read.requestLabel = "Power failure unlock command ";
    read.responseLabel = "Read PFLock Result";
    read.action = SCT_ACTION_PFLOCK;
    read.function = PFLOCK_FUNCTION_STATE;
    read.retries = VENDOR_TOOL_RETRIES;
    read.dataPhase = SctDataPhase::Read;
    read.data = reply;
    read.dataLength = sizeof reply;
    read.printErrors = false;
    std::string failure;
    SctStep step = SctStep::None;
    const uint32_t result = RunSctCommand(read, &failure, &step);
    if (result != 0) {
        if (DebugEnabled(DEBUG_COMMAND_TRACE)) {
            if (step == SctStep::Command)
                printf("FPLOCK:: ERROR: %s\n", failure.c_str());
            else if (step == SctStep::Wait)
                printf("PFLOCK:: Device: %s failed to process PFLOCK/UNLOCK Command\n", devicePath);
            else
                printf("FPLock:: ERROR: %s\n", failure.c_str());
        }
        return result;
    }

    const PFLockState state = ParsePFLockState(reply);
    // Locked here means exactly 1, while PFLockStatusText shows any nonzero status as locked.
    const bool locked = state.lockStatus == 1;
    if (locked && state.unlockOption <= 1) {
        PrintRule();
        puts("\t\tPlease use SCURE_ERASE Command to unlock the drive");
        PrintRule();
    }
    if (locked && state.unlockOption >= 2 && mode == 1)
        return UnlockPFLock(*this, state.unlockOption);
    if (mode == 0)
        PrintPFLockSettings(state);
    return 0;
}

uint32_t QZ_SATA::setPSIDPin(const std::array<uint8_t, 32>& pin, unsigned function)
{
    const QZ_MessageCallback report = ActiveMessageCallback();
    SctCommand command;
    command.method = "setPSIDPin";
    command.requestLabel = "Set PSID PIN request";
    command.action = SCT_ACTION_PSID_PIN;
    // Only the low byte of function is sent, so 0x105 sends 0x05.
    command.function = static_cast<uint16_t>(function & 0xFF);
    command.retries = VENDOR_TOOL_RETRIES;
    command.parameters = pin.data();
    // The 32 PIN bytes fill key-sector bytes 4-35. There is no data phase, so the null data text
    // is never needed.
    command.parameterLength = pin.size();
    command.printErrors = false;
    command.sensitive = true;  // the PIN never shows in a dump and is wiped with the record
    return RunReported(*this, command, report,
                       {"Set PSID PIN write failed", "Error response from Set PSID PIN request", nullptr, true});
}

uint32_t QZ_SATA::InjectGDLBadBlocks(std::vector<uint8_t> blocks)
{
    const QZ_MessageCallback report = ActiveMessageCallback();
    // An empty list returns 0 without sending anything.
    if (blocks.empty())
        return 0;
    // Rounds up to whole sectors, so 700 bytes become 2 sectors. Too many sectors are rejected
    // without a callback report.
    const size_t sectors = (blocks.size() + ATA_SECTOR_SIZE - 1) / ATA_SECTOR_SIZE;
    if (sectors > GROWN_DEFECTS_MAX_INJECT_SECTORS)
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
    // Zero-padding to 1024 bytes meets RunSctCommand's rule that multi-sector lengths be whole
    // sectors.
    blocks.resize(sectors * ATA_SECTOR_SIZE, 0);

    SctCommand command;
    command.method = "InjectGDLBadBlocks";
    command.requestLabel = "Write grown defect list request";
    command.responseLabel = "Write grown defect list send data";
    command.action = SCT_ACTION_GROWN_DEFECTS;
    command.function = GROWN_DEFECTS_FUNCTION_INJECT;
    command.retries = VENDOR_TOOL_RETRIES;
    command.dataPhase = SctDataPhase::Write;
    command.data = blocks.data();
    command.dataLength = static_cast<uint32_t>(blocks.size());
    command.printErrors = false;
    const uint32_t result = RunReported(*this, command, report,
                                        {"Write grown defect list request failed",
                                         "Error response from write grown defect list request",
                                         "Write grown defect list data write failed", false});
    if (result != 0)
        return result;

    uint32_t status = 0;
    // After the data is written, a second status wait confirms that the drive processed the list.
    // If that wait fails with status 0, SctWaitFailureCode turns it into a timeout.
    if (!Check_For_SCT_Response(VENDOR_TOOL_RETRIES, SCT_ACTION_GROWN_DEFECTS, GROWN_DEFECTS_FUNCTION_INJECT, 0,
                                &status)) {
        report("Write grown defect list data received failure response from drive", "");
        return SctWaitFailureCode(status);
    }
    return 0;
}

namespace {

// Both grown-defect reads share these texts, so their reports cannot be told apart.
const FailureTexts kReadGrownDefectsTexts = {"Read grown defect list request failed",
                                             "Error response from read grown defect list request",
                                             "Read grown defect list data response read failed", false};

}  // namespace

uint32_t QZ_SATA::ReadGDLBadBlocks(std::vector<uint8_t>& out)
{
    const QZ_MessageCallback report = ActiveMessageCallback();
    SctCommand command;
    command.method = "ReadGDLBadBlocks";
    command.requestLabel = "Read Grown Defect List Request";
    command.responseLabel = "Read Grown Defect Root File Response";
    command.action = SCT_ACTION_GROWN_DEFECTS;
    command.function = GROWN_DEFECTS_FUNCTION_READ;
    command.retries = VENDOR_TOOL_RETRIES;
    // This read sends no parameters; the key sector carries only the action and function codes.
    return ReadReported(*this, command, out, GROWN_DEFECTS_READ_SIZE, report, kReadGrownDefectsTexts);
}

uint32_t QZ_SATA::ReadGDLRootFile(std::vector<uint8_t>& out)
{
    const QZ_MessageCallback report = ActiveMessageCallback();
    // The root-file ID goes in the first parameter byte, and the other three bytes are zero.
    const uint8_t parameters[4] = {ROOT_FILE_GROWN_DEFECTS, 0, 0, 0};
    SctCommand command;
    command.method = "ReadGDLRootFile";
    command.requestLabel = "Read Grown Defect Root File Request";
    command.responseLabel = "Read Grown Defect Root File Response";
    command.action = SCT_ACTION_ROOT_FILE;
    command.function = ROOT_FILE_FUNCTION_READ;
    command.retries = VENDOR_TOOL_RETRIES;
    command.parameters = parameters;
    command.parameterLength = sizeof parameters;
    return ReadReported(*this, command, out, GROWN_DEFECTS_READ_SIZE, report, kReadGrownDefectsTexts);
}

uint32_t QZ_SATA::generateRandomData(unsigned function, std::vector<uint8_t>& out)
{
    const QZ_MessageCallback report = ActiveMessageCallback();
    // Only the low byte of function counts, so 0x104 is treated as 4.
    const unsigned f = function & 0xFF;
    // From 16 on, the drive would see another function code than the one the
    // status wait expects.
    if (f > RANDOM_DATA_MAX_FUNCTION)
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;

    SctCommand command;
    command.method = "generateRandomData";
    command.requestLabel = "Generate Random Data request";
    command.responseLabel = "Generate Random Data response";
    command.action = SCT_ACTION_RANDOM_DATA;
    // Low nibble in byte 2, high nibble in byte 3: f itself below 16.
    command.function = static_cast<uint16_t>((f & 0x0F) | (f >> 4) << 8);
    command.retries = VENDOR_TOOL_RETRIES;
    // Reads f sectors: f = 4 reads 2048 bytes into out's buffer, and f = 0 runs without a data
    // phase.
    return ReadReported(*this, command, out, f * ATA_SECTOR_SIZE, report,
                        {"Generate Random Data write failed", "Error response from Generate Random Data request",
                         "Generate Random Data response read failed", true});
}

uint32_t QZ_SATA::EmptyCommand()
{
    // Sends nothing and always reports success.
    return 0;
}
