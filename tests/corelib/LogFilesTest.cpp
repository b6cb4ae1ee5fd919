/*
 * Exercises QZ_CreateSpecificLogFile, through the CreateLog wrapper, against the simulated drive
 * that the DriveLogsTest fixture supplies as drive, sata, log, dir, out and outFile. Each test
 * first sets drive contents or injects faults. It then calls CreateLog with a folder, a plain-text
 * switch and a log type, and checks the return value, the files left in the folder, their bytes or
 * text, and the logger's messages in order. Raw files are compared with the drive's own record
 * bytes, and text files with the report that the matching sata Get...Text method builds. Return
 * values seen here are 0 for success, 1 for a failed log, a count of failed files for the panic
 * log, and an errno value when the folder cannot be made.
 */
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/FileAccess.h"
#include "LogTestSupport.h"
#include "corelib/LogFiles.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// Copies a fixed-size sector into a byte vector, so it can be compared with == against a file read
// back as a vector.
std::vector<uint8_t> ToVector(const sim::Sector& sector)
{
    return std::vector<uint8_t>(sector.begin(), sector.end());
}

// Builds count entries of 8 bytes each, so 65 entries give 520 bytes. The block number 100 + 3i
// goes low byte first at offsets 4 and 5. For example, i = 1 gives {1, 1, 0, 1, 103, 0, 1, seed %
// 3}. The same count and seed always give the same bytes, so a test can rebuild the expected list
// by calling this again.
std::vector<uint8_t> DefectEntries(size_t count, uint8_t seed)
{
    std::vector<uint8_t> entries;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t block = static_cast<uint16_t>(100 + i * 3);
        const std::vector<uint8_t> entry = {static_cast<uint8_t>(i % 4), static_cast<uint8_t>(i % 2), 0,
                                            static_cast<uint8_t>(i % 2), static_cast<uint8_t>(block),
                                            static_cast<uint8_t>(block >> 8), 0x1, static_cast<uint8_t>(seed % 3)};
        entries.insert(entries.end(), entry.begin(), entry.end());
    }
    return entries;
}

// Expected content of the extended event log: 65536 pages of 512 bytes, which is 33,554,432 bytes
// in page order.
std::vector<uint8_t> WholeEventLog()
{
    std::vector<uint8_t> bytes;
    // Reserving the full size up front keeps the 65536 appends from reallocating the buffer again
    // and again.
    bytes.reserve(65536u * 512u);
    for (uint32_t page = 0; page < 65536; ++page) {
        const sim::Sector sector = sim::EventLogPage(page);
        bytes.insert(bytes.end(), sector.begin(), sector.end());
    }
    return bytes;
}

// A slot flagged as holding a valid log, with the CRC flag chosen by the caller. Byte i of the log
// is (i * 5 + seed) truncated to 8 bits, so a test can rebuild the expected file from the same
// arguments.
sim::PanicLogSlot ValidSlot(size_t length, uint8_t seed, bool crcValid = true)
{
    sim::PanicLogSlot slot;
    slot.transactionNumber = seed;
    slot.logIsValid = 1;
    slot.crcIsValid = crcValid ? 1 : 0;
    slot.log.resize(length);
    for (size_t i = 0; i < length; ++i)
        slot.log[i] = static_cast<uint8_t>(i * 5 + seed);
    return slot;
}

// The log padded with zeros to whole pages of 32 sectors, the simulated
// drive's page size.
std::vector<uint8_t> PaddedToPages(std::vector<uint8_t> log)
{
    // Rounds the size up to a multiple of 16384 bytes (32 × 512). For example, 1000 becomes 16384,
    // 20000 becomes 32768, and 0 stays 0.
    log.resize((log.size() + 16383) / 16384 * 16384, 0);
    return log;
}

// Every test passes 0 as the fifth argument, so only folder, switch, logger and type vary across
// the calls here.
int CreateLog(const std::string& folder, QZ_SATA& sata, int plainText, Logger* logger, QZ_LogType type)
{
    return QZ_CreateSpecificLogFile(folder.c_str(), &sata, plainText, logger, 0, type);
}

}  // namespace

// No members of its own; the tests use the fixture's drive, sata, log, dir and the out/outFile
// path helpers.
class LogFilesTest : public DriveLogsTest {};

// ---------------------------------------------------------------- raw logs

TEST_F(LogFilesTest, EveryRawLogHoldsTheRecordBytesAsTheDriveSentThem)
{
    // Filled with i * 3 + 1 so that the SMART file differs from an all-zero sector and a wrong
    // copy shows.
    sim::Sector smart{};
    for (size_t i = 0; i < smart.size(); ++i)
        smart[i] = static_cast<uint8_t>(i * 3 + 1);
    drive->setSmartData(smart);
    drive->setDefectList(0, DefectEntries(65, 1));  // 520 bytes: more than one sector
    // The grown list is list 1 and the manufacturing list is list 0; the cases below rebuild both
    // with the same count and seed.
    drive->setDefectList(1, DefectEntries(3, 2));

    // One row per log type. It holds the file name expected in the folder, the bytes it must hold,
    // and the two logger messages, start and finish.
    struct Case {
        QZ_LogType type;
        const char* file;
        std::vector<uint8_t> expected;
        size_t compared;  // 0: the whole file
        const char* start;
        const char* written;
    };
    const std::vector<Case> cases = {
        {QZ_LogType::IDENTIFY_RECORD, "IDENTIFY_RECORD.bin", ToVector(drive->identifyData()), 0,
         "Creating binary identify log...", "Binary identify log created."},
        {QZ_LogType::DIAG_IDENTIFY_RECORD, "DIAG_IDENTIFY_RECORD.bin", ToVector(drive->diagIdentify()), 0,
         "Creating binary Diagnostics identify log...", "Binary Diagnostics identify log created."},
        // Bytes 256-511 carry a fresh challenge at every read.
        {QZ_LogType::DIAG_INFO_RECORD, "DIAG_INFO_RECORD.bin", ToVector(drive->diagInfo()), 256,
         "Creating binary Diagnostics Information log...", "Binary Diagnostics Information log created."},
        {QZ_LogType::FORMAT_INFO_RECORD, "FORMAT_INFO_RECORD.bin", drive->formatData(), 0,
         "Creating binary Format Info log...", "Binary Format Info log created."},
        {QZ_LogType::SMART_DATA_RECORD, "SMART_DATA_RECORD.bin", ToVector(smart), 0,
         "Creating binary SMART attributes log...", "Binary SMART attributes log created."},
        {QZ_LogType::MANUFACTURING_DEFECT_LIST, "MANUFACTURING_DEFECT_LIST.bin", DefectEntries(65, 1), 0,
         "Creating binary manufacturing defect list log...", "Binary manufacturing defect list log created."},
        {QZ_LogType::GROWN_DEFECT_LIST, "GROWN_DEFECT_LIST.bin", DefectEntries(3, 2), 0,
         "Creating binary grown defect list log...", "Binary grown defect list log created."},
        {QZ_LogType::CONFIG_UNIQUE_DRIVE, "CONFIG_UNIQUE_DRIVE.bin", drive->driveConfigData(), 0,
         "Creating binary CDU log...", "Binary CDU log created."},
        {QZ_LogType::EXTENDED_EVENT_LOG, "EXTENDED_EVENT_LOG.bin", WholeEventLog(), 0,
         "Starting binary extended event log extraction..", "Binary extended event log created."},
    };
    // Both sizes are asserted because the expected vectors come straight from the drive. 3584
    // bytes is seven 512-byte sectors, so the CDU case covers a multi-sector record.
    ASSERT_EQ(drive->formatData().size(), 178u);
    ASSERT_EQ(drive->driveConfigData().size(), 3584u);

    // n gives each case its own folder and message file, so FilesIn and the message check see only
    // that case's output.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LoggedMessages messages(dir.file("raw" + std::to_string(n) + ".log"));
        const std::string folder = out("raw" + std::to_string(n++));
        EXPECT_EQ(CreateLog(folder, sata, 0, messages.get(), c.type), 0);
        // Exactly one file per raw log: nothing extra, such as a text copy, may appear.
        EXPECT_THAT(FilesIn(folder), ElementsAre(c.file));
        const auto bytes = FileBytes(folder + "/" + c.file);
        ASSERT_TRUE(bytes);
        // For the Diagnostics Information record only the size and the first 256 bytes can match,
        // since the rest changes at every read.
        if (c.compared) {
            ASSERT_EQ(bytes->size(), c.expected.size());
            EXPECT_TRUE(std::equal(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(c.compared),
                                   c.expected.begin()));
        } else {
            // EXPECT_TRUE on == keeps a failure's output to the two sizes instead of printing up
            // to 32 MiB of bytes.
            EXPECT_TRUE(*bytes == c.expected) << "sizes " << bytes->size() << " and " << c.expected.size();
        }
        // Exactly the start and finish messages; any warning or error in between fails the case.
        EXPECT_THAT(messages.messages(), ElementsAre(c.start, c.written));
    }
}

TEST_F(LogFilesTest, RawPanicLogWritesTheDirectoryAndEveryValidSlot)
{
    // Empties all 16 slots first, so only the slots set below hold logs and the drive's default
    // slots do not show up.
    for (unsigned slot = 0; slot < 16; ++slot)
        drive->setPanicLogSlot(slot, sim::PanicLogSlot{});
    drive->setPanicLogSlot(3, ValidSlot(1000, 3));
    drive->setPanicLogSlot(5, ValidSlot(700, 5, false));  // a bad CRC: not read
    drive->setPanicLogSlot(9, ValidSlot(20000, 9));       // more than one page

    EXPECT_EQ(CreateLog(out(), sata, 0, log.get(), QZ_LogType::PANIC_LOG_DIRECTORY_LISTING), 0);

    // ElementsAre checks order, and the expected names are in byte order ('3' < '9' < 'D'). Slot
    // 5, whose CRC is flagged bad, gives no file.
    EXPECT_THAT(FilesIn(out()), ElementsAre("PANIC_LOG_3.bin", "PANIC_LOG_9.bin", "PANIC_LOG_DIRECTORY_LISTING.bin"));
    uint8_t directory[1024];
    // The expected directory comes from the same sata object; 0 from ReadPanicLogDirectory means
    // the read succeeded.
    ASSERT_EQ(sata.ReadPanicLogDirectory(directory), 0u);
    EXPECT_EQ(FileBytes(outFile("PANIC_LOG_DIRECTORY_LISTING.bin")), std::vector<uint8_t>(directory, directory + 1024));
    // Slot 3 holds 1000 bytes and its file is one 16384-byte page. Slot 9 holds 20000 bytes and
    // its file spans two pages, 32768 bytes.
    EXPECT_EQ(FileBytes(outFile("PANIC_LOG_3.bin")), PaddedToPages(ValidSlot(1000, 3).log));
    EXPECT_EQ(FileBytes(outFile("PANIC_LOG_9.bin")), PaddedToPages(ValidSlot(20000, 9).log));
    // Slot 5 leaves no message at all, so a bad CRC flag skips the slot silently rather than
    // failing it.
    EXPECT_THAT(log.messages(),
                ElementsAre("Creating binary panic log...", "Binary panic log directory created.",
                            "Attempting to extract panic log slot #3 in binary mode", "Binary panic log #3 extracted",
                            "Attempting to extract panic log slot #9 in binary mode", "Binary panic log #9 extracted"));
}

TEST_F(LogFilesTest, AValidPanicSlotWithAnEmptyLogLeavesNoFile)
{
    sim::PanicLogSlot empty = ValidSlot(0, 4);
    // Guards the premise: ValidSlot with length 0 must really give an empty log for the test to
    // mean anything.
    ASSERT_EQ(empty.log.size(), 0u);
    drive->setPanicLogSlot(4, empty);

    // An empty valid slot still counts as success: the return is 0 even though slot 4 gets no
    // file.
    EXPECT_EQ(CreateLog(out(), sata, 0, log.get(), QZ_LogType::PANIC_LOG_DIRECTORY_LISTING), 0);

    // Slots are not cleared here, so the drive's default slots 0 and 2 are still written alongside
    // the directory.
    EXPECT_THAT(FilesIn(out()), ElementsAre("PANIC_LOG_0.bin", "PANIC_LOG_2.bin", "PANIC_LOG_DIRECTORY_LISTING.bin"));
    // Slot 4 gets its attempt message but no "extracted" message, and no error is logged for it.
    EXPECT_THAT(log.messages(),
                ElementsAre("Creating binary panic log...", "Binary panic log directory created.",
                            "Attempting to extract panic log slot #0 in binary mode", "Binary panic log #0 extracted",
                            "Attempting to extract panic log slot #2 in binary mode", "Binary panic log #2 extracted",
                            "Attempting to extract panic log slot #4 in binary mode"));
}

TEST_F(LogFilesTest, APanicSlotThatCannotBeReadIsAFailureAndLeavesNoFile)
{
    drive->injectFault(SctCommandFault(0xC601, 1, 2));  // slot 2 of the default slots 0 and 2

    // One failed slot read makes the return 1, while the files written before it stay in place.
    EXPECT_EQ(CreateLog(out(), sata, 0, log.get(), QZ_LogType::PANIC_LOG_DIRECTORY_LISTING), 1);

    // Slot 0 is extracted before the fault on slot 2, so its file remains and slot 2 leaves none.
    EXPECT_THAT(FilesIn(out()), ElementsAre("PANIC_LOG_0.bin", "PANIC_LOG_DIRECTORY_LISTING.bin"));
    EXPECT_THAT(log.messages(),
                ElementsAre("Creating binary panic log...", "Binary panic log directory created.",
                            "Attempting to extract panic log slot #0 in binary mode", "Binary panic log #0 extracted",
                            "Attempting to extract panic log slot #2 in binary mode",
                            "QZ_CreateSpecificLogFile:: ERROR: could not extract panic log slot #2 from the device."));
}

TEST_F(LogFilesTest, AnEmptyDefectListIsNoFailure)
{
    drive->setDefectList(1, {});

    // An empty raw defect list is reported as possibly empty, yet the call returns 0 and leaves
    // the folder empty.
    EXPECT_EQ(CreateLog(out("raw"), sata, 0, log.get(), QZ_LogType::GROWN_DEFECT_LIST), 0);
    EXPECT_THAT(FilesIn(out("raw")), IsEmpty());
    EXPECT_THAT(log.messages(), ElementsAre("Creating binary grown defect list log...",
                                            "Could not extract grown defect list log from the device. List may be "
                                            "empty."));

    // As text, an empty list is a report of no defects.
    EXPECT_EQ(CreateLog(out("text"), sata, 1, nullptr, QZ_LogType::GROWN_DEFECT_LIST), 0);
    // The text form does write a file for an empty list, even with a null logger, and the report
    // states a total of 0.
    EXPECT_THAT(FileText(out("text") + "/GROWN_DEFECT_LIST.txt"), HasSubstr("Total Number of Grown Defects: 0"));
}

TEST_F(LogFilesTest, FormatDataIsOnlyEverReadNeverAFormat)
{
    // Runs one raw and one text extraction of the same record, so two qualifying drive commands
    // are expected below.
    ASSERT_EQ(CreateLog(out("raw"), sata, 0, nullptr, QZ_LogType::FORMAT_INFO_RECORD), 0);
    ASSERT_EQ(CreateLog(out("text"), sata, 1, nullptr, QZ_LogType::FORMAT_INFO_RECORD), 0);

    int formatCommands = 0;
    // Looks at every journalled key-sector command with action 0xC003 and requires function 0 on
    // each. Exactly two such commands are expected, one per call above.
    for (const sim::JournalEntry& e : drive->journal())
        if (e.keySector && e.sctAction == 0xC003) {
            ++formatCommands;
            EXPECT_EQ(e.sctFunction, 0);
        }
    EXPECT_EQ(formatCommands, 2);
}

// --------------------------------------------------------- plain-text logs

TEST_F(LogFilesTest, EveryPlainTextLogHoldsTheRecordsReport)
{
    // report builds the expected text from sata after the file has been written, so the drive must
    // give the same report on both reads.
    struct Case {
        QZ_LogType type;
        const char* file;
        // Returns an owned, null-terminated buffer; a null pointer means the report could not be
        // built and fails the case.
        std::function<std::unique_ptr<char[]>()> report;
        const char* start;
        const char* written;
    };
    const std::vector<Case> cases = {
        {QZ_LogType::IDENTIFY_RECORD, "IDENTIFY_RECORD.txt", [&] { return sata.GetIdentifyText(); },
         "Creating Plain text identify log...", "Plain text identify log created."},
        {QZ_LogType::DIAG_IDENTIFY_RECORD, "DIAG_IDENTIFY_RECORD.txt", [&] { return sata.GetDiagIdentifyText(); },
         "Creating Plain text Diagnostics identify log...", "Plain text Diagnostics identify log created."},
        {QZ_LogType::DIAG_INFO_RECORD, "DIAG_INFO_RECORD.txt", [&] { return sata.GetDiagInfoText(); },
         "Creating Plain text Diagnostics Information log...", "Plain text Diagnostics Information log created."},
        {QZ_LogType::FORMAT_INFO_RECORD, "FORMAT_INFO_RECORD.txt", [&] { return sata.GetFormatDataText(); },
         "Creating Plain text Format Info log...", "Plain text Format Info log created."},
        {QZ_LogType::SMART_DATA_RECORD, "SMART_DATA_RECORD.txt", [&] { return sata.GetSMARTDataText(); },
         "Creating Plain text SMART attributes log...", "Plain text SMART attributes log created."},
        {QZ_LogType::MANUFACTURING_DEFECT_LIST, "MANUFACTURING_DEFECT_LIST.txt",
         [&] { return sata.GetDefectListText(0); }, "Creating Plain text manufacturing defect list log...",
         "Plain text manufacturing defect list log created."},
        {QZ_LogType::GROWN_DEFECT_LIST, "GROWN_DEFECT_LIST.txt", [&] { return sata.GetDefectListText(1); },
         "Creating Plain text grown defect list log...", "Plain text grown defect list log created."},
        {QZ_LogType::PANIC_LOG_DIRECTORY_LISTING, "PANIC_LOG_DIRECTORY_LISTING.txt",
         [&] { return sata.GetPanicLogDirectoryText(); }, "Creating Plain text panic log...",
         "Plain text panic log created."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LoggedMessages messages(dir.file(std::string(c.file) + ".log"));
        const std::string folder = out(std::string("text-") + c.file);
        EXPECT_EQ(CreateLog(folder, sata, 1, messages.get(), c.type), 0);
        EXPECT_THAT(FilesIn(folder), ElementsAre(c.file));
        // Fetched after CreateLog, so the drive's answer to this second read is what the file is
        // compared against.
        const std::unique_ptr<char[]> report = c.report();
        ASSERT_TRUE(report);
        // The file must hold the report's characters up to its terminating null, with nothing
        // added or dropped.
        EXPECT_EQ(FileText(folder + "/" + c.file), std::string(report.get()));
        EXPECT_THAT(messages.messages(), ElementsAre(c.start, c.written));
    }
}

// Only 1 asks for the report; every other value of the switch is the raw log.
TEST_F(LogFilesTest, APlainTextSwitchOtherThanOneWritesTheRawLog)
{
    struct Case {
        int plainText;
        const char* file;
        const char* start;
        const char* written;
    };
    // Checks 1 alongside 0, 2 and -1: only 1 gives the .txt file and the plain-text messages.
    const std::vector<Case> cases = {
        {1, "IDENTIFY_RECORD.txt", "Creating Plain text identify log...", "Plain text identify log created."},
        {0, "IDENTIFY_RECORD.bin", "Creating binary identify log...", "Binary identify log created."},
        {2, "IDENTIFY_RECORD.bin", "Creating binary identify log...", "Binary identify log created."},
        {-1, "IDENTIFY_RECORD.bin", "Creating binary identify log...", "Binary identify log created."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plainText);
        // The folder name carries the switch value, so "switch2" below names the folder of the
        // case with value 2.
        const std::string name = "switch" + std::to_string(c.plainText);
        LoggedMessages messages(dir.file(name + ".log"));

        EXPECT_EQ(CreateLog(out(name), sata, c.plainText, messages.get(), QZ_LogType::IDENTIFY_RECORD), 0);

        EXPECT_THAT(FilesIn(out(name)), ElementsAre(c.file));
        EXPECT_THAT(messages.messages(), ElementsAre(c.start, c.written));
    }
    // For switch 2 the raw identify file must also match the drive's identify sector byte for
    // byte, not just have the .bin name.
    EXPECT_EQ(FileBytes(out("switch2") + "/IDENTIFY_RECORD.bin"), ToVector(drive->identifyData()));
}

TEST_F(LogFilesTest, RawOnlyLogsAreRefusedAsTextWithoutAskingTheDrive)
{
    // The CDU and extended event logs exist only in raw form; asking for them as text returns 1.
    EXPECT_EQ(CreateLog(out(), sata, 1, log.get(), QZ_LogType::CONFIG_UNIQUE_DRIVE), 1);
    EXPECT_EQ(CreateLog(out(), sata, 1, log.get(), QZ_LogType::EXTENDED_EVENT_LOG), 1);

    EXPECT_THAT(FilesIn(out()), IsEmpty());
    // An empty journal shows the refusal comes before any command is sent to the drive.
    EXPECT_THAT(drive->journal(), IsEmpty());
    EXPECT_THAT(log.messages(), ElementsAre("CDU log is only available in binary mode...",
                                            "Extended event log extraction is only available in binary mode..."));
}

TEST_F(LogFilesTest, AnUnknownTypeIsRefusedAfterTheFolderIsCreated)
{
    // Two levels below out() that do not exist yet, to show parents are created before the type is
    // looked at.
    const std::string folder = out() + "/nested/deeper";
    // Both switch values reach the same refusal, so the unknown-type check does not depend on the
    // output form.
    for (int plainText : {0, 1})
        EXPECT_EQ(CreateLog(folder, sata, plainText, log.get(), static_cast<QZ_LogType>(10)), 1);

    // The folder stays created even though both calls failed.
    EXPECT_TRUE(IsDirectory(folder.c_str()));
    EXPECT_THAT(FilesIn(folder), IsEmpty());
    // No drive command is sent for an unknown type.
    EXPECT_THAT(drive->journal(), IsEmpty());
    EXPECT_THAT(log.messages(), ElementsAre("Unknown Log Index.", "Unknown Log Index."));
}

// ------------------------------------------------------------------ failures

// Every command of the drive fails: each log reports that its record cannot
// be had, fails and leaves no file.
TEST_F(LogFilesTest, ALogTheDriveCannotGiveIsAFailedLog)
{
    // The injected fault is set once and holds for every case below, so no record can be read from
    // the drive.
    drive->injectFault(AbortedCommands(-1));
    struct Case {
        int plainText;
        QZ_LogType type;
        std::vector<std::string> messages;
    };
    // Panic, CDU and extended event log failures use their own wording without the
    // QZ_CreateSpecificLogFile prefix; the other types share the ERROR form.
    const std::vector<Case> cases = {
        {1, QZ_LogType::IDENTIFY_RECORD,
         {"Creating Plain text identify log...",
          "QZ_CreateSpecificLogFile:: ERROR: could not extract identify log from the device."}},
        {1, QZ_LogType::DIAG_IDENTIFY_RECORD,
         {"Creating Plain text Diagnostics identify log...",
          "QZ_CreateSpecificLogFile:: ERROR: could not extract Diagnostics identify log from the device."}},
        {1, QZ_LogType::DIAG_INFO_RECORD,
         {"Creating Plain text Diagnostics Information log...",
          "QZ_CreateSpecificLogFile:: ERROR: could not extract Diagnostics Information log from the device."}},
        {1, QZ_LogType::FORMAT_INFO_RECORD,
         {"Creating Plain text Format Info log...",
          "QZ_CreateSpecificLogFile:: ERROR: could not extract Format Info log from the device."}},
        {1, QZ_LogType::SMART_DATA_RECORD,
         {"Creating Plain text SMART attributes log...",
          "QZ_CreateSpecificLogFile:: ERROR: could not extract SMART attributes log from the device."}},
        {1, QZ_LogType::MANUFACTURING_DEFECT_LIST,
         {"Creating Plain text manufacturing defect list log...",
          "QZ_CreateSpecificLogFile:: ERROR: could not extract manufacturing defect list log from the device."}},
        {1, QZ_LogType::GROWN_DEFECT_LIST,
         {"Creating Plain text grown defect list log...",
          "QZ_CreateSpecificLogFile:: ERROR: could not extract grown defect list log from the device."}},
        {1, QZ_LogType::PANIC_LOG_DIRECTORY_LISTING,
         {"Creating Plain text panic log...", "Could not extract panic log from the device."}},
        {0, QZ_LogType::IDENTIFY_RECORD,
         {"Creating binary identify log...",
          "QZ_CreateSpecificLogFile:: ERROR: could not extract identify log from the device."}},
        {0, QZ_LogType::DIAG_IDENTIFY_RECORD,
         {"Creating binary Diagnostics identify log...",
          "QZ_CreateSpecificLogFile:: ERROR: could not extract Diagnostics identify log from the device."}},
        {0, QZ_LogType::DIAG_INFO_RECORD,
         {"Creating binary Diagnostics Information log...",
          "QZ_CreateSpecificLogFile:: ERROR: could not extract Diagnostics Information log from the device."}},
        {0, QZ_LogType::FORMAT_INFO_RECORD,
         {"Creating binary Format Info log...",
          "QZ_CreateSpecificLogFile:: ERROR: could not extract Format Info log from the device."}},
        {0, QZ_LogType::SMART_DATA_RECORD,
         {"Creating binary SMART attributes log...",
          "QZ_CreateSpecificLogFile:: ERROR: could not extract SMART attributes log from the device."}},
        {0, QZ_LogType::MANUFACTURING_DEFECT_LIST,
         {"Creating binary manufacturing defect list log...",
          "QZ_CreateSpecificLogFile:: ERROR: could not extract manufacturing defect list log from the device."}},
        {0, QZ_LogType::GROWN_DEFECT_LIST,
         {"Creating binary grown defect list log...",
          "QZ_CreateSpecificLogFile:: ERROR: could not extract grown defect list log from the device."}},
        {0, QZ_LogType::PANIC_LOG_DIRECTORY_LISTING,
         {"Creating binary panic log...", "Could not extract panic log from the device."}},
        {0, QZ_LogType::CONFIG_UNIQUE_DRIVE,
         {"Creating binary CDU log...", "Could not extract CDU log from the device."}},
        {0, QZ_LogType::EXTENDED_EVENT_LOG,
         {"Starting binary extended event log extraction..", "Could not extract extended event log from the device."}},
    };
    // All cases share out(), which is safe here only because each is expected to write nothing;
    // the final check confirms that.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messages.front());
        // A separate message file per case keeps each ElementsAreArray check to that case's two
        // messages.
        LoggedMessages messages(dir.file("failed" + std::to_string(n++) + ".log"));
        EXPECT_EQ(CreateLog(out(), sata, c.plainText, messages.get(), c.type), 1);
        EXPECT_THAT(messages.messages(), ElementsAreArray(c.messages));
    }
    EXPECT_THAT(FilesIn(out()), IsEmpty());
}

TEST_F(LogFilesTest, AFileThatCannotBeWrittenIsAFailedLog)
{
    // A regular file where the folder should be: it exists, so nothing is
    // created, and no file can be written inside it.
    const std::string notAFolder = dir.file("plain-file");
    // The path now names a regular file holding a single 'x'.
    PackageTesting::WriteBytes(notAFolder, {'x'});

    // Both the text and raw forms fail with 1 when the file cannot be opened.
    EXPECT_EQ(CreateLog(notAFolder, sata, 1, log.get(), QZ_LogType::IDENTIFY_RECORD), 1);
    EXPECT_EQ(CreateLog(notAFolder, sata, 0, log.get(), QZ_LogType::CONFIG_UNIQUE_DRIVE), 1);
    // The directory and both valid slots of a new drive: three files failed.
    EXPECT_EQ(CreateLog(notAFolder, sata, 0, log.get(), QZ_LogType::PANIC_LOG_DIRECTORY_LISTING), 3);

    // Each slot failure after the directory repeats the directory's wording, so the same message
    // appears three times.
    const std::string dirFailed = "QZ_CreateSpecificLogFile:: ERROR: Binary panic log directory can not be created.";
    EXPECT_THAT(log.messages(),
                ElementsAre("Creating Plain text identify log...",
                            "QZ_CreateSpecificLogFile:: ERROR: Plain text identify log can not be created.",
                            "Creating binary CDU log...",
                            "QZ_CreateSpecificLogFile:: ERROR: Binary CDU log can not be created.",
                            "Creating binary panic log...", dirFailed,
                            "Attempting to extract panic log slot #0 in binary mode", dirFailed,
                            "Attempting to extract panic log slot #2 in binary mode", dirFailed));
    // The blocking file must be left holding exactly what it held before the calls.
    EXPECT_EQ(FileText(notAFolder), "x");
}

// ------------------------------------------------------------------ folders

TEST_F(LogFilesTest, FoldersAreCreatedLiterallyWithTheirParents)
{
    // The name contains a space, a semicolon, $(...) and backquotes. The test expects each to be
    // kept as plain characters in directory names, with no command run.
    const std::string folder = out() + "/a b;touch hacked/$(touch hacked2)/`id`/logs";

    EXPECT_EQ(CreateLog(folder, sata, 0, log.get(), QZ_LogType::IDENTIFY_RECORD), 0);

    EXPECT_THAT(FilesIn(folder), ElementsAre("IDENTIFY_RECORD.bin"));
    // Only the first component sits in out(), and the semicolon and the text after it stay part of
    // its name.
    EXPECT_THAT(FilesIn(out()), ElementsAre("a b;touch hacked"));
    // No files named hacked or hacked2 may appear in the working directory, which shows the
    // embedded commands were not executed.
    EXPECT_FALSE(FileExists("hacked"));
    EXPECT_FALSE(FileExists("hacked2"));
}

TEST_F(LogFilesTest, AnExistingFolderIsUsedUnchanged)
{
    // The folder exists with mode 0750 before the call, so the call must reuse it rather than
    // create it.
    ASSERT_EQ(mkdir(out().c_str(), 0750), 0);
    PackageTesting::WriteBytes(outFile("keep.txt"), {'k'});

    EXPECT_EQ(CreateLog(out(), sata, 1, log.get(), QZ_LogType::SMART_DATA_RECORD), 0);

    // keep.txt is kept beside the new report, showing the folder is not emptied or replaced.
    EXPECT_THAT(FilesIn(out()), ElementsAre("SMART_DATA_RECORD.txt", "keep.txt"));
    EXPECT_EQ(FileText(outFile("keep.txt")), "k");
    // The folder's mode stays 0750 after the call.
    EXPECT_EQ(PermissionsOf(out()), 0750u);
}

TEST_F(LogFilesTest, AFolderThatCannotBeCreatedStopsBeforeTheDriveIsAsked)
{
    // A regular file stands in the parent's place, so no folder can be made below it.
    PackageTesting::WriteBytes(dir.file("plain-file"), {'x'});
    const std::string folder = dir.file("plain-file") + "/logs";

    // Folder errors return the errno value instead of 1: ENOTDIR when a parent is a file, EINVAL
    // for an empty folder name.
    EXPECT_EQ(CreateLog(folder, sata, 0, log.get(), QZ_LogType::IDENTIFY_RECORD), ENOTDIR);
    EXPECT_EQ(CreateLog("", sata, 0, log.get(), QZ_LogType::IDENTIFY_RECORD), EINVAL);

    // No drive command is journalled, so the folder is made before anything is read from the
    // drive.
    EXPECT_THAT(drive->journal(), IsEmpty());
    // The message names the requested folder verbatim, which leaves nothing between "folder: " and
    // the final dot for the empty name.
    EXPECT_THAT(log.messages(), ElementsAre("FATAL_ERROR: Can not create the destination folder: " + folder + ".",
                                            "FATAL_ERROR: Can not create the destination folder: ."));
}

// -------------------------------------------------------- files and messages

TEST_F(LogFilesTest, LogFilesAreOwnerOnlyAlsoWhenTheyExistedBefore)
{
    ASSERT_EQ(mkdir(out().c_str(), 0755), 0);
    // A 5000-byte file with mode 0644 already holds the CDU name before the call.
    PackageTesting::WriteBytes(outFile("CONFIG_UNIQUE_DRIVE.bin"), std::vector<char>(5000, 'o'));
    ASSERT_EQ(chmod(outFile("CONFIG_UNIQUE_DRIVE.bin").c_str(), 0644), 0);

    EXPECT_EQ(CreateLog(out(), sata, 0, log.get(), QZ_LogType::CONFIG_UNIQUE_DRIVE), 0);
    EXPECT_EQ(CreateLog(out(), sata, 1, log.get(), QZ_LogType::IDENTIFY_RECORD), 0);

    // Both the overwritten file and the newly created one end up mode 0600.
    EXPECT_EQ(PermissionsOf(outFile("CONFIG_UNIQUE_DRIVE.bin")), 0600u);
    EXPECT_EQ(PermissionsOf(outFile("IDENTIFY_RECORD.txt")), 0600u);
    // The new CDU data is 3584 bytes, shorter than the old 5000. Exact equality shows the old file
    // was truncated, since otherwise its last 1416 'o' bytes would remain.
    EXPECT_EQ(FileBytes(outFile("CONFIG_UNIQUE_DRIVE.bin")), drive->driveConfigData());
}

TEST_F(LogFilesTest, WithoutALoggerTheOutcomeIsTheSameAndNoMessageIsWritten)
{
    // Captures standard output, to check that a null logger does not send the messages to the
    // console instead.
    StdoutCapture printed;
    // With a null logger the outcomes match the logged runs: the panic log succeeds, a text
    // extended event log is refused, and unknown type 12 is refused.
    EXPECT_EQ(CreateLog(out(), sata, 0, nullptr, QZ_LogType::PANIC_LOG_DIRECTORY_LISTING), 0);
    EXPECT_EQ(CreateLog(out(), sata, 1, nullptr, QZ_LogType::EXTENDED_EVENT_LOG), 1);
    EXPECT_EQ(CreateLog(out(), sata, 0, nullptr, static_cast<QZ_LogType>(12)), 1);
    const std::string output = printed.finish();

    // Only the panic log leaves files: its directory and the default slots 0 and 2.
    EXPECT_THAT(FilesIn(out()), ElementsAre("PANIC_LOG_0.bin", "PANIC_LOG_2.bin", "PANIC_LOG_DIRECTORY_LISTING.bin"));
    // None of the messages the logged runs produce may appear on standard output.
    for (const char* message : {"Creating binary panic log", "Binary panic log", "Attempting to extract",
                                "only available in binary mode", "Unknown Log Index"})
        EXPECT_THAT(output, Not(HasSubstr(message)));
}
