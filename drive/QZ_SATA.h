#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "drive/AtaCommand.h"
#include "drive/QZ_Exception.h"
#include "drive/SctProtocol.h"

struct sg_io_hdr;

// Message sink of the methods that report through a callback: (what, detail).
using QZ_MessageCallback = std::function<void(const std::string& what, const std::string& detail)>;

// The sink used while no callback is set: it ignores both texts.
void SilentMessageCallback(const std::string& what, const std::string& detail);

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

    // DOWNLOAD MICROCODE with offsets (subcommand 03h): the image in segments
    // of at most 128 sectors, stopping at the first failing segment.
    uint32_t Feature3_DownloadMicroCode(const uint8_t* image, uint32_t length);

    // Defect lists (list type 0 manufacturing, 1 grown). The entries arrive in
    // a new buffer with their length in bytes, also when the entry read fails;
    // the text report exists also when the list cannot be read.
    uint32_t GetDefectList(std::unique_ptr<uint8_t[]>* data, uint32_t* length, unsigned listType);
    uint32_t GetGrownDefectList(std::unique_ptr<uint8_t[]>* data, uint32_t* length);
    uint32_t GetManufacturingDefectList(std::unique_ptr<uint8_t[]>* data, uint32_t* length);
    std::unique_ptr<char[]> GetDefectListText(int listType);

    // Drive configuration data: all 3584 bytes are read, bytes 512-3583 (3072)
    // written. TransferCDUs copies them from the drive to a file or back;
    // -1 for a file that cannot be written or read.
    uint32_t ReadDriveConfigUnique(uint8_t* data);
    uint32_t WriteDriveConfig(const uint8_t* data);
    int TransferCDUs(const std::string& fileName, bool toFile);

    // Format: type 0 reads the 178-byte format data of the last format, types
    // 1-3 format with it. Its report is null when it cannot be read. The
    // sector size is set from a labelled row of SectorSizeTable.
    uint32_t FormatDrive(int type, uint8_t* formatData);
    std::unique_ptr<char[]> GetFormatDataText();
    uint32_t ChangeSectorSize(const std::string& label, uint32_t parameter32, uint16_t parameter16, uint16_t* value,
                              const std::string& valueText);

    // The flash test and its report, with the number of failed results.
    uint32_t DoFlashTest(unsigned function, uint16_t parameter1, uint16_t pageCount, uint16_t parameter2,
                         std::unique_ptr<char[]>* report, int* failures);

    char* devicePath;
    uint8_t diagnosticKey[16];
    uint8_t unlockLevel;
    char* extendedError;
    QZ_MessageCallback messageCallback;

private:
    // Set while a data transfer that holds a secret is sent: dumps redact it.
    bool redactDumpData_ = false;

    uint32_t ReadDiagInfo(uint8_t* record, int32_t retries);
    uint32_t SendPassThrough(AtaCommand* command, bool sixteenByte);
    void BuildExtendedErrorReport(const AtaCommand& command, const sg_io_hdr& header, const uint8_t* sense,
                                  bool withSense);
    void DumpCommand(const AtaCommand& command, const char* phase, bool extended);
};
