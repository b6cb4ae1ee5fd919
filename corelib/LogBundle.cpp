/*
 * Writes log bundles and splits them back into separate files; a bundle is one file that holds a
 * drive's logs as tagged sections after a timestamped header. QZ_CreateLogFileBundle writes the
 * header and then the plain text reports. Unless textOnly is 1, it then adds the raw logs, the
 * panic directory with its valid slots, and the configuration record last. BundleWriter carries
 * the path, logger and operation name through these steps and counts failures, keeping write
 * failures apart from logs that could not be read. AppendBundleSection appends each section as an
 * opening tag, the bytes and a closing tag; QZ_UnbundleLogs finds those tag pairs by name and
 * writes each body to its own file.
 */
#include "corelib/LogBundle.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Common/Utility/ErrorCodes.h"
#include "Common/Utility/FileAccess.h"
#include "Common/Utility/Logger.h"
#include "Common/Utility/TextAppender.h"
#include "Common/Utility/TextFunctions.h"
#include "corelib/DriveLogReaders.h"
#include "drive/PanicLog.h"
#include "drive/QZ_SATA.h"

namespace {

constexpr size_t BUNDLE_HEADER_SIZE = 2048;
constexpr size_t TIME_TEXT_SIZE = 256;
// QZ_ErasePanicLogEntries erases slots 0 to 3.
constexpr int ERASED_PANIC_LOG_SLOTS = 4;
constexpr int BUNDLE_SECTION_BINARY = 0;

// Example: the text kind with "SMART_DATA_RECORD" gives two newlines, <TEXT_SMART_DATA_RECORD> and
// a newline; any kind other than BUNDLE_SECTION_TEXT gives the BINARY_ form.
std::string OpeningTag(int kind, const std::string& name)
{
    return kind == BUNDLE_SECTION_TEXT ? "\n\n<TEXT_" + name + ">\n" : "\n\n<BINARY_" + name + ">\n";
}

// AppendBundleSection and ExtractBundleSection both build their tags here, which keeps the two
// matched. A binary closing tag ends with three newlines and a text closing tag with two.
std::string ClosingTag(int kind, const std::string& name)
{
    return kind == BUNDLE_SECTION_TEXT ? "\n</TEXT_" + name + ">\n\n" : "\n</BINARY_" + name + ">\n\n\n";
}

// The messages of one log in a bundle: written, and not had. A raw defect
// list that is empty is left out without a message.
struct SectionMessages {
    QZ_LogType type;
    const char* written;
    const char* notHad;
};

// Text sections are read and added in this order, each with one message for a report written and
// one for a report not had.
const SectionMessages kPlainTextSections[] = {
    {QZ_LogType::IDENTIFY_RECORD, "Plain text identify log created",
     "QZ_CreateLogFileBundle:: ERROR: Plain text identify log can not be created"},
    {QZ_LogType::DIAG_IDENTIFY_RECORD, "Plain text diagnostics identify log created",
     "QZ_CreateLogFileBundle:: ERROR: Plain text diagnostics identify log can not be created"},
    {QZ_LogType::DIAG_INFO_RECORD, "Plain text diagnostics information log created",
     "QZ_CreateLogFileBundle:: ERROR: Plain text diagnostics information log can not be created"},
    {QZ_LogType::FORMAT_INFO_RECORD, "Plain text format information log created",
     "QZ_CreateLogFileBundle:: ERROR: Plain text format information log can not be created"},
    {QZ_LogType::SMART_DATA_RECORD, "Plain text SMART log created",
     "QZ_CreateLogFileBundle:: ERROR: Plain text SMART log can not be created"},
    {QZ_LogType::MANUFACTURING_DEFECT_LIST, "Plain text manufacturing defect list log created",
     "QZ_CreateLogFileBundle:: ERROR: Plain text manufacturing defect list log can not be created"},
    {QZ_LogType::GROWN_DEFECT_LIST, "Plain text grown defect list log created",
     "QZ_CreateLogFileBundle:: ERROR: Plain text grown defect list log can not be created."},
    {QZ_LogType::PANIC_LOG_DIRECTORY_LISTING, "Plain text panic directory listing log created",
     "QZ_CreateLogFileBundle:: ERROR: Plain text panic directory listing log can not be created"},
};

// The raw logs before the panic log, in bundle order.
const SectionMessages kRawSections[] = {
    {QZ_LogType::EXTENDED_EVENT_LOG, "Binary extended event log extracted",
     "QZ_CreateLogFileBundle:: ERROR: Binary extended event log can not be extracted"},
    {QZ_LogType::IDENTIFY_RECORD, "Binary identify log created",
     "QZ_CreateLogFileBundle:: ERROR: Binary identify log can not be created"},
    {QZ_LogType::DIAG_IDENTIFY_RECORD, "Binary diagnostics identify log created",
     "QZ_CreateLogFileBundle:: ERROR: Binary diagnostics identify log can not be created"},
    {QZ_LogType::DIAG_INFO_RECORD, "Binary diagnostics information log created",
     "QZ_CreateLogFileBundle:: ERROR: Binary diagnostics information log can not be created"},
    {QZ_LogType::FORMAT_INFO_RECORD, "Binary format log created",
     "QZ_CreateLogFileBundle:: ERROR: Binary format log can not be created"},
    {QZ_LogType::SMART_DATA_RECORD, "Binary SMART log created",
     "QZ_CreateLogFileBundle:: ERROR: Binary SMART log can not be created"},
    {QZ_LogType::MANUFACTURING_DEFECT_LIST, "Binary manufacturing defect list log extracted",
     "QZ_CreateLogFileBundle:: ERROR: Binary manufacturing defect list log can not be extracted"},
    {QZ_LogType::GROWN_DEFECT_LIST, "Binary grown defect list log extracted",
     "QZ_CreateLogFileBundle:: ERROR: Binary grown defect list log can not be extracted"},
};

// Added after the panic log, so the configuration record ends the raw part of the bundle.
const SectionMessages kConfigSection = {
    QZ_LogType::CONFIG_UNIQUE_DRIVE, "Binary ConfigUniqueDrive log extracted",
    "QZ_CreateLogFileBundle:: ERROR: Binary ConfigUniqueDrive log can not be extracted"};

// The header of a bundle of the drive at devicePath, written now.
std::string BundleHeader(const char* devicePath)
{
    char time[TIME_TEXT_SIZE];
    FormatLocalTime(time, sizeof time);
    char header[BUNDLE_HEADER_SIZE];
    // TextAppender writes into the fixed 2048-byte header buffer, and the result is copied out by
    // its length rather than by a terminator.
    TextAppender text(header, sizeof header);
    text.append("\n%s\n Tarvomeld Consolidate Log Bundle\n%s\n", std::string(77, '*').c_str(),
                std::string(77, '~').c_str());
    text.append("         Tarvomeld Core Library: %s\n", CORE_LIBRARY_VERSION);
    text.append("                        Created: %s\n", time);
    text.append("                         Device: %s\n", devicePath);
    text.append("%s\n\n\n", std::string(77, '*').c_str());
    return std::string(text.text(), text.length());
}

// Writes one bundle and counts what failed: logs that could not be had and
// writes that did not succeed. Every failure is logged under the operation's
// name.
class BundleWriter {
public:
    BundleWriter(const char* path, Logger* logger, const char* operation)
        : path_(path), logger_(logger), operation_(operation)
    {
    }

    // The only write that uses the caller's writeMode and starts at offset 0 from the file's
    // start; every section after it is appended at the end with mode 0.
    void writeHeader(const char* devicePath, int writeMode)
    {
        const std::string header = BundleHeader(devicePath);
        if (WriteOwnerOnlyBufferToFile(path_, header.data(), static_cast<uint32_t>(header.size()), 0, SEEK_SET,
                                       writeMode) != 0)
            writeFailed(FormattedText("%s:: ERROR: The log bundle header can not be written to %s", operation_, path_));
    }

    // Appends a section and logs written (when given) once it is in the file.
    void add(const char* name, int kind, const uint8_t* data, uint32_t length, const char* written)
    {
        // When the section cannot be written, its written message is not logged, and the failure
        // counts both as a failure and as a write failure.
        if (AppendBundleSection(path_, name, kind, data, static_cast<int>(length)) != 0) {
            writeFailed(FormattedText("%s:: ERROR: The section %s can not be written to the log bundle %s", operation_,
                                      SectionLabel(kind, name).c_str(), path_));
            return;
        }
        if (written)
            LogMessage(logger_, written);
    }

    void addText(const char* name, const char* text, const char* written)
    {
        add(name, BUNDLE_SECTION_TEXT, reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(strlen(text)),
            written);
    }

    // A log that could not be had counts only in failures, not in writeFailures.
    void notHad(const std::string& message)
    {
        LogMessage(logger_, message);
        ++failures_;
    }

    int failures() const { return failures_; }
    int writeFailures() const { return writeFailures_; }

private:
    void writeFailed(const std::string& message)
    {
        LogMessage(logger_, message);
        ++failures_;
        ++writeFailures_;
    }

    static std::string SectionLabel(int kind, const char* name)
    {
        return (kind == BUNDLE_SECTION_TEXT ? "<TEXT_" : "<BINARY_") + std::string(name) + ">";
    }

    const char* path_;
    Logger* logger_;
    const char* operation_;
    int failures_ = 0;
    int writeFailures_ = 0;
};

void AddPlainTextSections(BundleWriter& bundle, QZ_SATA& drive)
{
    for (const SectionMessages& section : kPlainTextSections) {
        const std::unique_ptr<char[]> text = ReadLogText(drive, section.type);
        // A null report means the drive could not give it; the section is left out and counted as
        // a failure.
        if (text)
            bundle.addText(LogTypeName(section.type), text.get(), section.written);
        else
            bundle.notHad(section.notHad);
    }
}

void AddRawSection(BundleWriter& bundle, QZ_SATA& drive, const SectionMessages& section)
{
    const RawLog log = ReadRawLog(drive, section.type);
    // A failed read is counted. A successful empty read, such as an empty defect list, is left out
    // silently, so only data is added.
    if (log.result != 0)
        bundle.notHad(section.notHad);
    else if (log.length != 0)
        bundle.add(LogTypeName(section.type), BUNDLE_SECTION_BINARY, log.data.get(), log.length, section.written);
}

void AddRawPanicLog(BundleWriter& bundle, QZ_SATA& drive, Logger* logger)
{
    uint8_t directory[PANIC_LOG_DIRECTORY_SIZE];
    if (drive.ReadPanicLogDirectory(directory) != 0) {
        bundle.notHad("QZ_CreateLogFileBundle:: ERROR: Binary panic directory listing log can not be extracted");
        return;
    }
    // The directory goes in as a binary section with no written message, before any slot is read
    // from it.
    bundle.add(LogTypeName(QZ_LogType::PANIC_LOG_DIRECTORY_LISTING), BUNDLE_SECTION_BINARY, directory,
               sizeof directory, nullptr);
    // Slot sections are named PANIC_LOG_<slot>, for example PANIC_LOG_2, which is the name
    // QZ_UnbundleLogs looks for.
    ReadValidPanicLogSlots(drive, directory, logger, [&](int slot, const RawLog& log) {
        if (log.result != 0) {
            bundle.notHad(
                FormattedText("QZ_CreateLogFileBundle:: ERROR: Binary panic log #%d can not be extracted", slot));
            return;
        }
        if (log.length == 0)
            return;
        const std::string name = "PANIC_LOG_" + std::to_string(slot);
        const std::string written = FormattedText("Binary panic log #%d extracted", slot);
        bundle.add(name.c_str(), BUNDLE_SECTION_BINARY, log.data.get(), log.length, written.c_str());
    });
}

void AddRawSections(BundleWriter& bundle, QZ_SATA& drive, Logger* logger)
{
    LogMessage(logger, "Starting binary extended event log extraction");
    for (const SectionMessages& section : kRawSections)
        AddRawSection(bundle, drive, section);
    AddRawPanicLog(bundle, drive, logger);
    AddRawSection(bundle, drive, kConfigSection);
    LogMessage(logger, "Completed collecting all binary log files.");
}

}  // namespace

int AppendBundleSection(const char* bundlePath, const char* name, int kind, const uint8_t* data, int length)
{
    // Refused before anything is written: no section can be named or sized.
    if (!name || length < 0)
        return 1;
    const std::string opening = OpeningTag(kind, name);
    const std::string closing = ClosingTag(kind, name);
    int failed = 0;
    // |= evaluates every write, so all three are attempted even after one fails, and any nonzero
    // result makes the return 1.
    failed |= WriteOwnerOnlyBufferToFile(bundlePath, opening.data(), static_cast<uint32_t>(opening.size()), 0,
                                         SEEK_END, 0);
    failed |= WriteOwnerOnlyBufferToFile(bundlePath, data, static_cast<uint32_t>(length), 0, SEEK_END, 0);
    failed |= WriteOwnerOnlyBufferToFile(bundlePath, closing.data(), static_cast<uint32_t>(closing.size()), 0,
                                         SEEK_END, 0);
    return failed ? 1 : 0;
}

int QZ_CreateLogFileBundle(const char* bundlePath, QZ_SATA* drive, int textOnly, Logger* logger, int writeMode)
{
    // The returned count adds reads that failed and writes that failed; 0 means every section was
    // had and written.
    BundleWriter bundle(bundlePath, logger, "QZ_CreateLogFileBundle");
    bundle.writeHeader(drive->devicePath, writeMode);
    LogMessage(logger, "Creating the Log Bundle...");
    AddPlainTextSections(bundle, *drive);
    LogMessage(logger, "Completed collecting all plain text log files.");
    // Only a textOnly of exactly 1 skips the raw part; 0, 2 or any other value includes it.
    if (textOnly != 1)
        AddRawSections(bundle, *drive, logger);
    return bundle.failures();
}

int QZ_ErasePanicLogEntries(const char* bundlePath, QZ_SATA* drive, Logger* logger, int writeMode)
{
    LogMessage(logger, "Erasing Panic Log Entries...");
    uint32_t result = 0;
    // Every slot is tried even after a failure, and result keeps the code of the last slot that
    // failed.
    for (int slot = 0; slot < ERASED_PANIC_LOG_SLOTS; ++slot) {
        const uint32_t erased = drive->ErasePanicLogEntry(slot);
        if (erased != 0) {
            result = erased;
            LogMessage(logger, FormattedText("ERROR: Erase Panic Log Entry #%d failed.", slot));
        }
    }
    LogMessage(logger, result != 0 ? "ERROR: Failed to erase at least one Panic Log Entry ."
                                   : "Panic Log Entries erased.");

    // The bundle is written after the erase attempts, so its directory listing is the one read
    // after erasing.
    BundleWriter bundle(bundlePath, logger, "QZ_ErasePanicLogEntries");
    bundle.writeHeader(drive->devicePath, writeMode);
    const std::unique_ptr<char[]> text = drive->GetPanicLogDirectoryText();
    if (text)
        bundle.addText(LogTypeName(QZ_LogType::PANIC_LOG_DIRECTORY_LISTING), text.get(),
                       "Plain text panic directory listing log created");
    else
        LogMessage(logger,
                   "QZ_ErasePanicLogEntries:: ERROR: Plain text panic directory listing log can not be created");

    // An erase failure takes priority: write failures become QZ_KORVANE_LOG_BUNDLE_ERROR only when
    // every erase succeeded. A report that could not be had leaves the result unchanged.
    if (result == 0 && bundle.writeFailures() != 0)
        result = QZ_KORVANE_LOG_BUNDLE_ERROR;
    return static_cast<int>(result);
}

int ExtractBundleSection(const char* bundle, uint32_t length, const char* name, const char* folder, Logger* logger)
{
    int failed = 0;
    // Both kinds are tried for each name, so a name present both as text and as binary yields both
    // a .txt and a .bin file.
    for (const int kind : {BUNDLE_SECTION_TEXT, BUNDLE_SECTION_BINARY}) {
        const std::string opening = OpeningTag(kind, name);
        // A negative position means not found; a missing section is skipped and is not counted as
        // a failure.
        const int at = FindTextInBuffer(bundle, length, opening.c_str(), 0);
        if (at < 0)
            continue;
        const uint32_t start = static_cast<uint32_t>(at) + static_cast<uint32_t>(opening.size());
        // The closing tag is searched from the body's start. Example: "\n\n<TEXT_X>\n" is 11
        // characters; found at 0, it puts the body start at 11, and a closing tag found at 14
        // gives a 3-byte body.
        const int end = FindTextInBuffer(bundle, length, ClosingTag(kind, name).c_str(), start);
        if (end < 0)
            continue;
        const std::string path =
            std::string(folder) + "/" + name + (kind == BUNDLE_SECTION_TEXT ? ".txt" : ".bin");
        // The body goes to folder/<name> with .txt or .bin added, for example
        // out/SMART_DATA_RECORD.txt.
        if (WriteOwnerOnlyFile(path.c_str(), bundle + start, static_cast<uint32_t>(end) - start) != 0) {
            LogMessage(logger, "ERROR: Can not write the log file: " + path);
            ++failed;
            continue;
        }
        LogMessage(logger, "Extracted log file: " + path);
    }
    return failed;
}

int QZ_UnbundleLogs(const char* bundlePath, const char* folder, Logger* logger)
{
    char* raw = nullptr;
    uint32_t length = 0;
    // The unique_ptr owns what ReadFileToBuffer returns. A null return is treated as an unreadable
    // file and gives -1 before any folder is made.
    const std::unique_ptr<char[]> bundle(ReadFileToBuffer(bundlePath, &raw, &length, 1));
    if (!bundle) {
        LogMessage(logger, FormattedText("FATAL_ERROR: Can not open the input file: %s. ", bundlePath));
        return -1;
    }
    // No parent folders are created here, so the folder's parent must already exist; anything
    // already at folder is accepted.
    const int created = CreateLogFolder(folder, false);
    if (created != 0) {
        LogMessage(logger, FormattedText("FATAL_ERROR: Can not create the destination folder: %s.", folder));
        return created;
    }

    // Each section is searched for in the whole buffer on its own, so this order sets only the
    // order of files and messages, not which sections are found.
    static const QZ_LogType kOrder[] = {
        QZ_LogType::EXTENDED_EVENT_LOG,        QZ_LogType::IDENTIFY_RECORD,    QZ_LogType::DIAG_IDENTIFY_RECORD,
        QZ_LogType::DIAG_INFO_RECORD,          QZ_LogType::FORMAT_INFO_RECORD, QZ_LogType::SMART_DATA_RECORD,
        QZ_LogType::MANUFACTURING_DEFECT_LIST, QZ_LogType::CONFIG_UNIQUE_DRIVE, QZ_LogType::GROWN_DEFECT_LIST,
        QZ_LogType::PANIC_LOG_DIRECTORY_LISTING,
    };
    int failed = 0;
    for (const QZ_LogType type : kOrder)
        failed += ExtractBundleSection(bundle.get(), length, LogTypeName(type), folder, logger);
    // Every possible slot name is tried; slots absent from the bundle are skipped without being
    // counted.
    for (int slot = 0; slot < PANIC_LOG_SLOTS; ++slot)
        failed += ExtractBundleSection(bundle.get(), length, ("PANIC_LOG_" + std::to_string(slot)).c_str(), folder,
                                       logger);
    // Any failed write gives QZ_KORVANE_UNBUNDLE_LOGS_ERROR; missing sections on their own still
    // give 0.
    return failed != 0 ? static_cast<int>(QZ_KORVANE_UNBUNDLE_LOGS_ERROR) : 0;
}
