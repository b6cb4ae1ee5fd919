/*
 * Writes one log of a drive as a file: either the log's text report or its raw record, with each
 * log's messages taken from two tables indexed by QZ_LogType. QZ_CreateSpecificLogFile creates the
 * folder and rejects unknown types. It then hands off to CreatePlainTextLog or CreateRawLog, and
 * the raw panic log goes on to CreateRawPanicLog, which also writes each valid slot. Every file
 * goes through WriteOwnerOnlyFile, and each step reports its start and outcome to the logger. The
 * helpers return failure counts, and these become the public result.
 */
#include "corelib/LogFiles.h"

#include <cstring>
#include <memory>
#include <string>

#include "Common/Utility/FileAccess.h"
#include "Common/Utility/TextFunctions.h"
#include "corelib/DriveLogReaders.h"
#include "drive/PanicLog.h"
#include "drive/QZ_SATA.h"

namespace {

// The messages of one log: started, written, the write failed, and the drive
// could not give the record (a failed log, 1).
struct LogMessages {
    const char* start;
    const char* written;
    const char* writeFailed;
    const char* notHad;
};

// Indexed by the QZ_LogType value, so its eight entries must stay in the order of types 0 to 7;
// the two raw-only types never reach it because CreatePlainTextLog turns them away first.
const LogMessages kPlainText[] = {
    {"Creating Plain text identify log...", "Plain text identify log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Plain text identify log can not be created.",
     "QZ_CreateSpecificLogFile:: ERROR: could not extract identify log from the device."},
    {"Creating Plain text Diagnostics identify log...", "Plain text Diagnostics identify log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Plain text Diagnostics identify log can not be created.",
     "QZ_CreateSpecificLogFile:: ERROR: could not extract Diagnostics identify log from the device."},
    {"Creating Plain text Diagnostics Information log...", "Plain text Diagnostics Information log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Plain text Diagnostics Information log can not be created.",
     "QZ_CreateSpecificLogFile:: ERROR: could not extract Diagnostics Information log from the device."},
    {"Creating Plain text Format Info log...", "Plain text Format Info log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Plain text Format Info log can not be created.",
     "QZ_CreateSpecificLogFile:: ERROR: could not extract Format Info log from the device."},
    {"Creating Plain text SMART attributes log...", "Plain text SMART attributes log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Plain text SMART attributes log can not be created.",
     "QZ_CreateSpecificLogFile:: ERROR: could not extract SMART attributes log from the device."},
    // A defect list that cannot be read is a failed log, although the drive
    // library still reports it (as a list without defects).
    {"Creating Plain text manufacturing defect list log...", "Plain text manufacturing defect list log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Plain text manufacturing defect list log can not be created.",
     "QZ_CreateSpecificLogFile:: ERROR: could not extract manufacturing defect list log from the device."},
    {"Creating Plain text grown defect list log...", "Plain text grown defect list log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Plain text grown defect list log can not be created.",
     "QZ_CreateSpecificLogFile:: ERROR: could not extract grown defect list log from the device."},
    {"Creating Plain text panic log...", "Plain text panic log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Plain text panic log can not be created.",
     "Could not extract panic log from the device."},
};

// Indexed by the QZ_LogType value for all ten types; entry 7 serves the panic directory, whose
// files CreateRawPanicLog writes.
const LogMessages kRaw[] = {
    {"Creating binary identify log...", "Binary identify log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Binary identify log can not be created.",
     "QZ_CreateSpecificLogFile:: ERROR: could not extract identify log from the device."},
    {"Creating binary Diagnostics identify log...", "Binary Diagnostics identify log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Binary Diagnostics identify log can not be created.",
     "QZ_CreateSpecificLogFile:: ERROR: could not extract Diagnostics identify log from the device."},
    {"Creating binary Diagnostics Information log...", "Binary Diagnostics Information log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Binary Diagnostics Information log can not be created.",
     "QZ_CreateSpecificLogFile:: ERROR: could not extract Diagnostics Information log from the device."},
    {"Creating binary Format Info log...", "Binary Format Info log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Binary Format Info log can not be created.",
     "QZ_CreateSpecificLogFile:: ERROR: could not extract Format Info log from the device."},
    {"Creating binary SMART attributes log...", "Binary SMART attributes log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Binary SMART attributes log can not be created.",
     "QZ_CreateSpecificLogFile:: ERROR: could not extract SMART attributes log from the device."},
    {"Creating binary manufacturing defect list log...", "Binary manufacturing defect list log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Binary manufacturing defect list log can not be created.",
     "QZ_CreateSpecificLogFile:: ERROR: could not extract manufacturing defect list log from the device."},
    {"Creating binary grown defect list log...", "Binary grown defect list log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Binary grown defect list log can not be created.",
     "QZ_CreateSpecificLogFile:: ERROR: could not extract grown defect list log from the device."},
    {"Creating binary panic log...", "Binary panic log directory created.",
     "QZ_CreateSpecificLogFile:: ERROR: Binary panic log directory can not be created.",
     "Could not extract panic log from the device."},
    {"Creating binary CDU log...", "Binary CDU log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Binary CDU log can not be created.",
     "Could not extract CDU log from the device."},
    {"Starting binary extended event log extraction..", "Binary extended event log created.",
     "QZ_CreateSpecificLogFile:: ERROR: Binary extended event log can not be created.",
     "Could not extract extended event log from the device."},
};

// What an empty defect list logs; it is no failure.
const char* const kEmptyDefectList[] = {
    "Could not extract manufacturing defect list log from the device. List may be empty.",
    "Could not extract grown defect list log from the device. List may be empty.",
};

// Joins folder, a slash, name and extension, so folder "out", name N and ".bin" give "out/N.bin";
// the folder is used as given, so a trailing slash gives a doubled one.
std::string LogPath(const char* folder, const char* name, const char* extension)
{
    return std::string(folder) + "/" + name + extension;
}

// Writes one file of the log with the log's messages: 0 or 1.
int WriteLogFile(const std::string& path, const void* data, uint32_t length, const LogMessages& messages,
                 Logger* logger)
{
    // Any non-zero result of WriteOwnerOnlyFile counts as exactly one failure, whatever its cause.
    if (WriteOwnerOnlyFile(path.c_str(), data, length) != 0) {
        LogMessage(logger, messages.writeFailed);
        return 1;
    }
    LogMessage(logger, messages.written);
    return 0;
}

int CreatePlainTextLog(const char* folder, QZ_SATA& drive, Logger* logger, QZ_LogType type)
{
    // Checked before the table lookup below: kPlainText has only eight entries, so types 8 and 9
    // would index past its end.
    if (type == QZ_LogType::CONFIG_UNIQUE_DRIVE) {
        LogMessage(logger, "CDU log is only available in binary mode...");
        return 1;
    }
    if (type == QZ_LogType::EXTENDED_EVENT_LOG) {
        LogMessage(logger, "Extended event log extraction is only available in binary mode...");
        return 1;
    }
    const LogMessages& messages = kPlainText[static_cast<uint32_t>(type)];
    LogMessage(logger, messages.start);
    // A null result means the drive could not give the text; otherwise the text must be
    // zero-terminated for the strlen below, and it is freed on return.
    const std::unique_ptr<char[]> text = ReadLogText(drive, type);
    if (!text) {
        LogMessage(logger, messages.notHad);
        return 1;
    }
    // The length comes from strlen, so the file holds the text without its terminating zero.
    return WriteLogFile(LogPath(folder, LogTypeName(type), ".txt"), text.get(),
                        static_cast<uint32_t>(strlen(text.get())), messages, logger);
}

// The directory and a file for each valid slot: the number of files that
// failed, counting a slot that could not be read as one.
int CreateRawPanicLog(const char* folder, QZ_SATA& drive, Logger* logger)
{
    const LogMessages& messages = kRaw[static_cast<uint32_t>(QZ_LogType::PANIC_LOG_DIRECTORY_LISTING)];
    LogMessage(logger, messages.start);
    // The directory has a fixed size, so its file is always PANIC_LOG_DIRECTORY_SIZE bytes long.
    uint8_t directory[PANIC_LOG_DIRECTORY_SIZE];
    // Without the directory no slot can be found, so the whole panic log counts as a single
    // failure.
    if (drive.ReadPanicLogDirectory(directory) != 0) {
        LogMessage(logger, messages.notHad);
        return 1;
    }
    // A failed directory write is counted but does not stop the slots from being extracted.
    int failures = WriteLogFile(LogPath(folder, LogTypeName(QZ_LogType::PANIC_LOG_DIRECTORY_LISTING), ".bin"),
                                directory, sizeof directory, messages, logger);
    // The callback runs for each slot the directory marks valid and adds to failures by reference;
    // a failed directory write plus two unreadable slots, for example, gives 3.
    ReadValidPanicLogSlots(drive, directory, logger, [&](int slot, const RawLog& log) {
        if (log.result != 0) {
            LogMessage(logger, FormattedText("QZ_CreateSpecificLogFile:: ERROR: could not extract panic log slot #%d "
                                             "from the device.",
                                             slot));
            ++failures;
            return;
        }
        // A slot read without error but holding no bytes writes no file and is not a failure.
        if (log.length == 0)
            return;
        // The slot number stands in place of a QZ_LogType name, so LogPath is not used; slot 2 in
        // folder "out" gives "out/PANIC_LOG_2.bin".
        const std::string path = std::string(folder) + "/PANIC_LOG_" + std::to_string(slot) + ".bin";
        if (WriteOwnerOnlyFile(path.c_str(), log.data.get(), log.length) != 0) {
            LogMessage(logger, messages.writeFailed);
            ++failures;
        } else {
            LogMessage(logger, FormattedText("Binary panic log #%d extracted", slot));
        }
    });
    return failures;
}

int CreateRawLog(const char* folder, QZ_SATA& drive, Logger* logger, QZ_LogType type)
{
    // The panic log writes several files and returns its own count, so it leaves before the
    // single-record path.
    if (type == QZ_LogType::PANIC_LOG_DIRECTORY_LISTING)
        return CreateRawPanicLog(folder, drive, logger);
    const LogMessages& messages = kRaw[static_cast<uint32_t>(type)];
    LogMessage(logger, messages.start);
    // A non-zero result means the drive gave nothing; a zero result with zero length is a record
    // that exists but is empty.
    const RawLog log = ReadRawLog(drive, type);
    if (log.result != 0) {
        LogMessage(logger, messages.notHad);
        return 1;
    }
    if (log.length == 0) {
        // Only a defect list can be read and be empty.
        LogMessage(logger, kEmptyDefectList[type == QZ_LogType::GROWN_DEFECT_LIST ? 1 : 0]);
        return 0;
    }
    return WriteLogFile(LogPath(folder, LogTypeName(type), ".bin"), log.data.get(), log.length, messages, logger);
}

}  // namespace

int QZ_CreateSpecificLogFile(const char* folder, QZ_SATA* drive, int plainText, Logger* logger, int,
                             QZ_LogType logType)
{
    // The folder is made before the type is checked, so an unknown type still leaves the folder
    // behind; a non-zero result is passed back unchanged.
    const int created = CreateLogFolder(folder, true);
    if (created != 0) {
        LogMessage(logger, FormattedText("FATAL_ERROR: Can not create the destination folder: %s.", folder));
        return created;
    }
    // A type without a name is unknown; refusing it here keeps the table lookups in the helpers
    // within their bounds.
    if (!LogTypeName(logType)) {
        LogMessage(logger, "Unknown Log Index.");
        return 1;
    }
    // Only exactly 1 selects text; any other value, 0 or 2 alike, writes the raw record.
    if (plainText == 1)
        return CreatePlainTextLog(folder, *drive, logger, logType);
    return CreateRawLog(folder, *drive, logger, logType);
}
