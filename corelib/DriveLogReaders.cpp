/*
 * Reads a drive's logs either as text reports or as raw bytes, chosen by a switch on QZ_LogType,
 * for the log file and bundle writers. Raw reads land in a RawLog, which owns its buffer and wipes
 * it when destroyed. Fixed-size records go through ReadRecord, while defect lists and the event
 * log use the drive library's own allocating calls. Panic-log slots are read one at a time from a
 * parsed directory and handed to a callback, so each slot's bytes are wiped as soon as that
 * callback returns.
 */
#include "corelib/DriveLogReaders.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Common/Utility/ErrorCodes.h"
#include "Common/Utility/FileAccess.h"
#include "Common/Utility/Logger.h"
#include "Common/Utility/SecretWipe.h"
#include "Common/Utility/TextFunctions.h"
#include "drive/DefectList.h"
#include "drive/DriveConfiguration.h"
#include "drive/DriveFormat.h"
#include "drive/PanicLog.h"
#include "drive/QZ_SATA.h"

namespace {

// Indexed by the numeric QZ_LogType value, so this order must follow the enumeration for
// LogTypeName to give the right name.
constexpr const char* kLogTypeNames[LOG_TYPE_COUNT] = {
    "IDENTIFY_RECORD",   "DIAG_IDENTIFY_RECORD",      "DIAG_INFO_RECORD",
    "FORMAT_INFO_RECORD", "SMART_DATA_RECORD",        "MANUFACTURING_DEFECT_LIST",
    "GROWN_DEFECT_LIST", "PANIC_LOG_DIRECTORY_LISTING", "CONFIG_UNIQUE_DRIVE",
    "EXTENDED_EVENT_LOG",
};

// A record of a fixed size read into a new buffer of that size.
RawLog ReadRecord(uint32_t size, const std::function<uint32_t(uint8_t*)>& read)
{
    RawLog log;
    // The trailing () zero-fills the buffer before the drive writes into it.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]());
    log.result = read(bytes.get());
    // Only a result of 0 keeps the bytes. Otherwise they are wiped before the unique_ptr frees
    // them, and the log stays empty with length 0.
    if (log.result == 0) {
        log.data = std::move(bytes);
        log.length = size;
    } else {
        WipeSecret(bytes.get(), size);
    }
    return log;
}

RawLog ReadDefectList(QZ_SATA& drive, unsigned listType)
{
    RawLog log;
    log.result = drive.GetDefectList(&log.data, &log.length, listType);
    // A list whose entries could not be read is no list, even though the
    // drive library hands over the buffer.
    if (log.result != 0) {
        log.data.reset();
        log.length = 0;
    }
    return log;
}

RawLog ReadEventLog(QZ_SATA& drive)
{
    RawLog log;
    log.result = drive.ReadEventLogEx(log.data, log.length);
    return log;
}

}  // namespace

RawLog::~RawLog()
{
    // A moved-from RawLog holds a null data pointer, so only the last owner wipes the bytes.
    if (data)
        WipeSecret(data.get(), length);
}

const char* LogTypeName(QZ_LogType type)
{
    const auto index = static_cast<uint32_t>(type);
    // Example: EXTENDED_EVENT_LOG is index 9 and gives its name; an index of 10 or more gives
    // null.
    return index < LOG_TYPE_COUNT ? kLogTypeNames[index] : nullptr;
}

void LogMessage(Logger* logger, const std::string& message)
{
    if (logger)
        logger->Log("%s", message.c_str());
}

int CreateLogFolder(const char* folder, bool parents)
{
    if (FileExists(folder))
        return 0;
    if (!parents)
        return mkdir(folder, 0777) == 0 ? 0 : errno;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error.value();
}

std::unique_ptr<char[]> ReadLogText(QZ_SATA& drive, QZ_LogType type)
{
    uint32_t result = 0;
    std::unique_ptr<char[]> text;
    switch (type) {
    case QZ_LogType::IDENTIFY_RECORD:
        // Record and directory types return the library's text directly, with no result code to
        // check.
        return drive.GetIdentifyText();
    case QZ_LogType::DIAG_IDENTIFY_RECORD:
        return drive.GetDiagIdentifyText();
    case QZ_LogType::DIAG_INFO_RECORD:
        return drive.GetDiagInfoText();
    case QZ_LogType::FORMAT_INFO_RECORD:
        return drive.GetFormatDataText();
    case QZ_LogType::SMART_DATA_RECORD:
        return drive.GetSMARTDataText();
    case QZ_LogType::MANUFACTURING_DEFECT_LIST:
        text = drive.GetDefectListText(MANUFACTURING_DEFECT_LIST, &result);
        break;
    case QZ_LogType::GROWN_DEFECT_LIST:
        text = drive.GetDefectListText(GROWN_DEFECT_LIST, &result);
        break;
    case QZ_LogType::PANIC_LOG_DIRECTORY_LISTING:
        return drive.GetPanicLogDirectoryText();
    default:
        return nullptr;
    }
    // Only the two defect lists reach this line; their report is dropped whenever the read's
    // result is not 0.
    if (result != 0)
        text.reset();
    return text;
}

RawLog ReadRawLog(QZ_SATA& drive, QZ_LogType type)
{
    switch (type) {
    case QZ_LogType::IDENTIFY_RECORD:
        // Each record case reads a fixed-size buffer: ATA_SECTOR_SIZE for identify, diagnostics
        // and SMART data, FORMAT_DATA_SIZE for the format data read with FORMAT_READ_LAST, and
        // DRIVE_CONFIG_SIZE for the configuration.
        return ReadRecord(ATA_SECTOR_SIZE, [&](uint8_t* bytes) { return drive.Identify(bytes); });
    case QZ_LogType::DIAG_IDENTIFY_RECORD:
        return ReadRecord(ATA_SECTOR_SIZE, [&](uint8_t* bytes) { return drive.GetDiagIdentify(bytes); });
    case QZ_LogType::DIAG_INFO_RECORD:
        return ReadRecord(ATA_SECTOR_SIZE, [&](uint8_t* bytes) { return drive.GetDiagInfo(bytes); });
    case QZ_LogType::FORMAT_INFO_RECORD:
        return ReadRecord(FORMAT_DATA_SIZE,
                          [&](uint8_t* bytes) { return drive.FormatDrive(FORMAT_READ_LAST, bytes); });
    case QZ_LogType::SMART_DATA_RECORD:
        return ReadRecord(ATA_SECTOR_SIZE, [&](uint8_t* bytes) { return drive.GetSMARTData(bytes); });
    case QZ_LogType::MANUFACTURING_DEFECT_LIST:
        return ReadDefectList(drive, MANUFACTURING_DEFECT_LIST);
    case QZ_LogType::GROWN_DEFECT_LIST:
        return ReadDefectList(drive, GROWN_DEFECT_LIST);
    case QZ_LogType::CONFIG_UNIQUE_DRIVE:
        return ReadRecord(DRIVE_CONFIG_SIZE, [&](uint8_t* bytes) { return drive.ReadDriveConfigUnique(bytes); });
    case QZ_LogType::EXTENDED_EVENT_LOG:
        return ReadEventLog(drive);
    // PANIC_LOG_DIRECTORY_LISTING also lands here; the bundle code reads the directory through its
    // own call.
    default: {
        RawLog none;
        none.result = QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
        return none;
    }
    }
}

void ReadValidPanicLogSlots(QZ_SATA& drive, const uint8_t* directory, Logger* logger,
                            const std::function<void(int slot, const RawLog& log)>& each)
{
    const PanicLogDirectory parsed = ParsePanicLogDirectory(directory);
    for (int slot = 0; slot < PANIC_LOG_SLOTS; ++slot) {
        // Slots that the directory marks invalid are skipped with no message and no callback.
        if (!PanicLogEntryIsValid(parsed.entries[slot]))
            continue;
        LogMessage(logger, FormattedText("Attempting to extract panic log slot #%d in binary mode", slot));
        RawLog log;
        log.result = drive.ReadPanicLogEntry(slot, &log.data, &log.length, parsed);
        // A buffer that a timed-out read leaves behind holds no log.
        if (log.result != 0) {
            log.data.reset();
            log.length = 0;
        }
        // log is destroyed and wiped at the end of this iteration, so each must copy any bytes it
        // wants to keep after the call.
        each(slot, log);
    }
}
