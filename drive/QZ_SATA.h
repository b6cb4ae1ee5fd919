#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drive/AtaCommand.h"
#include "drive/QZ_Exception.h"
#include "drive/SctProtocol.h"

struct sg_io_hdr;
struct DriveIdentityRecord;
struct PanicLogDirectory;

namespace Tarvomeld::CommandC034 {
class Command;
}
namespace Tarvomeld::CommandC03B {
class Command;
}
namespace Tarvomeld::CommandLine {
struct CommandArguments;
}
struct QZ_MSTData;

// Message sink of the methods that report through a callback: (what, detail).
using QZ_MessageCallback = std::function<void(const std::string& what, const std::string& detail)>;

// The sink used while no callback is set: it ignores both texts.
void SilentMessageCallback(const std::string& what, const std::string& detail);

// Message sink of the self-test runner: one text.
using QZ_MSTMessage = std::function<void(const std::string& text)>;

constexpr size_t QZ_DEVICE_PATH_SIZE = 1024;
constexpr size_t QZ_EXTENDED_ERROR_SIZE = 4096;

// One drive's command interface, bound to a device node path. Every command
// opens and closes the node itself; the object holds no open device.
class QZ_SATA {
public:
    // Throws QZ_Exception for a missing or empty path.
    explicit QZ_SATA(const char* path);
    ~QZ_SATA();
    QZ_SATA(const QZ_SATA&) = delete;
    QZ_SATA& operator=(const QZ_SATA&) = delete;

    void SetMessageCallback(QZ_MessageCallback callback);
    // A copy of the callback, or the silent sink while none is set.
    QZ_MessageCallback ActiveMessageCallback() const;

    // SMART READ LOG / WRITE LOG of the SCT logs E0h and E1h. With allocate
    // true a new record is stored through record; otherwise *record is reused.
    void Build_SCT_Status_Read(AtaCommand** record, const char* label, bool allocate);
    void Build_SCT_Data_Read(AtaCommand** record, const char* label, bool allocate);
    void Build_SCT_Command_Write(AtaCommand** record, const char* label, bool allocate);
    void Build_SCT_Data_Write(AtaCommand** record, const char* label, bool allocate);

    // The transport: 0 when the drive completed the command, otherwise a result
    // code with its cause in command->errorText.
    uint32_t Send_ATA_Command(AtaCommand* command);
    uint32_t Send_ATA_PassThrough12(AtaCommand* command);
    uint32_t Send_ATA_PassThrough16(AtaCommand* command);
    uint32_t Send_ATA_DryRun(AtaCommand* command);
    void Dump_ATA_Command(AtaCommand* command, const char* phase);
    void Dump_ATA_Command_Ext(AtaCommand* command, const char* phase);

    // SCT status wait: true when the drive reported completion of the command
    // with the expected status; otherwise status holds the failure.
    bool Check_For_SCT_Response(int32_t retries, uint16_t action, uint16_t function, uint16_t expected,
                                uint32_t* status);
    // True when the drive's SCT status can be read with format version 3.
    bool TestUnitReady(unsigned int attempts);
    // The calling pattern of every SCT vendor command. On failure the failing
    // record's error text is copied to failureText and the step that failed to
    // failedStep, when they are given.
    uint32_t RunSctCommand(const SctCommand& command, std::string* failureText = nullptr,
                           SctStep* failedStep = nullptr);

    // Identity: IDENTIFY DEVICE and the Diagnostics Information record, each
    // into the caller's 512 bytes (zeroed first).
    uint32_t Identify(uint8_t* record);
    uint32_t GetDiagInfo(uint8_t* record);
    uint32_t GetDiagInfoLongWait(uint8_t* record);
    // The Diagnostics Information as a text report (131,072 characters), or
    // null when it cannot be read.
    std::unique_ptr<char[]> GetDiagInfoText();
    // True when the drive's signature is one of SupportedDriveSignatures.
    bool IsSupportedDrive();

    // Diagnostic access. DiagUnlock answers the challenge of a fresh
    // Diagnostics Information read, encrypted under diagnosticKey, to reach
    // unlockLevel (0 when the drive accepts; the message gets the error text
    // of a failed send, or is emptied on success). DiagUnlockLevelZero asks
    // for level 0 without an answer and always returns 0. ClearSMART resets
    // the drive's SMART data and waits until the drive answers again.
    void SetDiagnosticKey(const uint8_t key[16]);
    uint32_t DiagUnlock();
    uint32_t DiagUnlock(std::string& message);
    uint32_t DiagUnlockLevelZero();
    uint32_t ClearSMART();

    // Single ATA commands: DEVICE RESET, STANDBY IMMEDIATE, TRUSTED SEND
    // (command '^') or RECEIVE of blocks x 512 bytes, and SMART WRITE/READ LOG
    // of any log address. Buffers come with their sizes; a buffer too small or
    // a count that does not fit its register is refused before anything is
    // sent. The log methods put a failed command's error text in errorText.
    uint32_t DeviceReset();
    uint32_t StandbyNow();
    uint32_t TCG(char command, uint8_t* data, size_t dataLength, uint32_t blocks);
    uint32_t WriteSMARTLog(uint8_t logAddress, uint32_t sectorSize, uint32_t sectorCount, const uint8_t* data,
                           size_t dataLength, std::string& errorText);
    uint32_t ReadSMARTLog(uint8_t logAddress, uint32_t sectorSize, uint32_t sectorCount, std::vector<uint8_t>& data,
                          std::string& errorText);

    // The Diagnostics Identify record (SCT C002h, function 0; the user-level
    // form function 1) into the caller's 512 bytes, zero on failure; its text
    // report (131,072 characters) or null; the drive texts it and IDENTIFY
    // DEVICE give; and its raw capacity in sectors (0 when unreadable).
    uint32_t GetDiagIdentify(uint8_t* record);
    uint32_t GetDiagIdentifyUserLevel(uint8_t* record);
    std::unique_ptr<char[]> GetDiagIdentifyText();
    void GetDriveIdentity(DriveIdentityRecord* identity);
    uint32_t GetRawCapacity();

    // DOWNLOAD MICROCODE with offsets (subcommand 03h): the image in segments
    // of at most 128 sectors, stopping at the first failing segment.
    uint32_t Feature3_DownloadMicroCode(const uint8_t* image, uint32_t length);
    // DOWNLOAD MICROCODE of a whole image in one command: subcommand 07h
    // (download and save) or 01h (for immediate, temporary use). Empty images
    // and images of 65,536 sectors or more are refused before sending.
    uint32_t Feature7_DownloadMicroCode(const uint8_t* image, uint32_t length);
    uint32_t Feature1_DownloadMicroCode(const uint8_t* image, uint32_t length);
    // The same from a file: feature 1, 3 (segmented) or 7; any other feature is
    // refused.
    uint32_t DownloadMicroCodeFile(const char* fileName, int feature);
    uint32_t Feature7_DownloadMicroCodeFile(const std::string& path);

    // SMART: the 512-byte SMART data record into the caller's buffer, its text
    // report (131,072 characters, or null when the record cannot be read), and
    // SMART operations off and on (the second form hands back the error text).
    uint32_t GetSMARTData(uint8_t* buffer);
    std::unique_ptr<char[]> GetSMARTDataText();
    uint32_t DisableSMART();
    uint32_t EnableSMART();
    uint32_t EnableSMART(std::string& message);

    // The identify data as a word-by-word text report (131,072 characters), or
    // null when it cannot be read.
    std::unique_ptr<char[]> GetIdentifyText();

    // The whole extended event log (log FBh, 65,536 pages) into a new buffer of
    // length + 512 bytes; on failure data is null and length 0.
    uint32_t ReadEventLogEx(std::unique_ptr<uint8_t[]>& data, uint32_t& length);

    // ATA security. Passwords are 32 bytes, or texts of at most 32 characters
    // (longer texts are refused before anything is sent); user non-zero picks
    // the user password, zero the master password. Passwords are wiped from
    // the command records before they are released.
    uint32_t SecureErase(const uint8_t* password, std::string* errorText, bool enhanced, bool master);
    uint32_t SecurityUnlock(const char* password, int user);
    uint32_t SecurityDisablePassword(const uint8_t* password, int user);
    uint32_t SecuritySetPassword(const uint8_t* password, int user);
    // Unlocks a locked drive (master, then user password), or else sets the
    // master password to the new text, which must not be empty.
    uint32_t UnlockOrSetSecurityPassword(const char* unlockPassword, const char* newPassword);

    // Flash identification (vendor action C034h): GetFlashID hands the lines
    // of the decoded table to output one by one and never throws; ReadFlashID
    // runs the older form and keeps only the result code.
    uint32_t GetFlashID(const Tarvomeld::CommandC034::Command& command,
                        const std::function<void(const std::string&)>& output);
    uint32_t ReadFlashID();

    // Defect lists (list type 0 manufacturing, 1 grown). The entries arrive in
    // a new buffer with their length in bytes, also when the entry read fails;
    // the text report exists also when the list cannot be read, and the second
    // form hands back the read's result code, so that callers can tell.
    uint32_t GetDefectList(std::unique_ptr<uint8_t[]>* data, uint32_t* length, unsigned listType);
    uint32_t GetGrownDefectList(std::unique_ptr<uint8_t[]>* data, uint32_t* length);
    uint32_t GetManufacturingDefectList(std::unique_ptr<uint8_t[]>* data, uint32_t* length);
    std::unique_ptr<char[]> GetDefectListText(int listType);
    std::unique_ptr<char[]> GetDefectListText(int listType, uint32_t* result);

    // Drive configuration data: all 3584 bytes are read, bytes 512-3583 (3072)
    // written. TransferCDUs copies them from the drive to a file or back;
    // -1 for a file that cannot be written or read.
    uint32_t ReadDriveConfigUnique(uint8_t* data);
    uint32_t WriteDriveConfig(const uint8_t* data);
    int TransferCDUs(const std::string& fileName, bool toFile);

    // Format: type 0 reads the 178-byte format data of the last format, types
    // 1-3 format with it. Its report is null when it cannot be read. The
    // sector size is set from a labelled row of SectorSizeTable; a null value
    // pointer is refused unsent.
    uint32_t FormatDrive(int type, uint8_t* formatData);
    std::unique_ptr<char[]> GetFormatDataText();
    uint32_t ChangeSectorSize(const std::string& label, uint32_t parameter32, uint16_t parameter16, uint16_t* value,
                              const std::string& valueText);

    // The flash test and its report, with the number of failed results.
    uint32_t DoFlashTest(unsigned function, uint16_t parameter1, uint16_t pageCount, uint16_t parameter2,
                         std::unique_ptr<char[]>* report, int* failures);

    // Block information (vendor action C03Bh, defined in rblock/): reads the
    // command's table about one R-Block and replaces its output file with the
    // table's text. An unknown target or an R-Block text that reads as no
    // number throws std::runtime_error; an R-Block outside 0 to 65535 (or not
    // written in digits) returns QZ_SATA_INVALID_PARM_SPECIFIED_ERROR; both
    // before anything is sent.
    uint32_t GetBlockInformation(const Tarvomeld::CommandC03B::Command& command);

    // Manufacturing self test (mst/): one request of a self test (read the
    // results log, set up and start, abort, complete), and the text report of
    // the results log it read (a new 1 MiB buffer for delete[], or null).
    uint32_t ManufacturingSelfTest(uint32_t command, QZ_MSTData* data,
                                   Tarvomeld::CommandLine::CommandArguments* arguments, QZ_MSTMessage message);
    char* GetMSTResultsText(char** report, QZ_MSTData* data, Tarvomeld::CommandLine::CommandArguments* arguments);

    // Panic logs: the 1024-byte directory of the 16 slots into the caller's
    // buffer (all zero on failure), its report (49,152 characters, or null),
    // one valid slot's log padded to whole flash pages (the buffer stays with
    // the caller only when the drive does not confirm the request), and the
    // erase of a slot. Slots outside 0-15 are refused before anything is sent.
    uint32_t ReadPanicLogDirectory(uint8_t* directory);
    std::unique_ptr<char[]> GetPanicLogDirectoryText();
    uint32_t ReadPanicLogEntry(int slot, std::unique_ptr<uint8_t[]>* data, uint32_t* length,
                               const PanicLogDirectory& directory);
    uint32_t ErasePanicLogEntry(int slot);

    // Vendor tools. FPLock shows the power-fail lock state (mode 0), unlocks
    // the drive when the state allows it (mode 1) or only reads the state.
    // The others report failures through the message callback and print
    // nothing; counts that do not fit their registers are refused before
    // anything is sent.
    uint32_t FPLock(int mode);
    uint32_t setPSIDPin(const std::array<uint8_t, 32>& pin, unsigned function);
    uint32_t InjectGDLBadBlocks(std::vector<uint8_t> blocks);
    uint32_t ReadGDLBadBlocks(std::vector<uint8_t>& out);
    uint32_t ReadGDLRootFile(std::vector<uint8_t>& out);
    uint32_t generateRandomData(unsigned function, std::vector<uint8_t>& out);
    uint32_t EmptyCommand();

    char* devicePath;
    uint8_t diagnosticKey[16];
    uint8_t unlockLevel;
    char* extendedError;
    QZ_MessageCallback messageCallback;

private:
    uint32_t ReadDiagInfo(uint8_t* record, int32_t retries);
    uint32_t Unlock(std::string* message);
    uint32_t ReadDiagIdentify(uint8_t* record, uint16_t function);
    uint32_t SendPassThrough(AtaCommand* command, bool sixteenByte);
    void BuildExtendedErrorReport(const AtaCommand& command, const sg_io_hdr& header, const uint8_t* sense,
                                  bool withSense);
    void DumpCommand(const AtaCommand& command, const char* phase, bool extended);
};
