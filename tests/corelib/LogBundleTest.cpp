/*
 * Tests the log bundle. QZ_CreateLogFileBundle writes a header and then one tagged section per
 * report into a single file; QZ_UnbundleLogs and ExtractBundleSection turn sections back into .txt
 * and .bin files; QZ_ErasePanicLogEntries erases panic slots and bundles the directory that
 * remains. Local helpers rebuild the expected header, walk the sections by their framing, and
 * build framed sections. The results are compared against files written one by one with
 * QZ_CreateSpecificLogFile, against the messages a LoggedMessages logger records, and against the
 * commands the simulated drive saw. The bundling calls return the number of parts that failed, or
 * one error code.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/ErrorCodes.h"
#include "Common/Utility/FileAccess.h"
#include "LogTestSupport.h"
#include "corelib/LogBundle.h"
#include "corelib/LogFiles.h"

using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::Not;
using testing::SizeIs;

namespace {

// The bundle header of the drive at devicePath written at time now.
std::string ExpectedHeader(time_t now, const std::string& devicePath)
{
    // The created time is formatted in local time to the second, so callers take clock.now() just
    // before bundling.
    struct tm local {};
    localtime_r(&now, &local);
    char created[64];
    strftime(created, sizeof created, "%a %m/%d/%Y %H:%M:%S", &local);
    // The header opens and closes with a row of 77 stars, and a row of 77 tildes follows the
    // title.
    const std::string stars(77, '*');
    return "\n" + stars + "\n Tarvomeld Consolidate Log Bundle\n" + std::string(77, '~') +
           "\n         Tarvomeld Core Library: v1.7.2.\n                        Created: " + created +
           "\n                         Device: " + devicePath + "\n" + stars + "\n\n\n";
}

struct Section {
    std::string tag;  // "TEXT_NAME" or "BINARY_NAME"
    std::string data;
};

// Walks the sections from position from one after the other, each an opening
// tag, the data and its own closing tag; rest receives what follows the last
// one (nothing for a well-formed bundle).
std::vector<Section> SectionsOf(const std::string& bundle, size_t from, std::string* rest = nullptr)
{
    std::vector<Section> sections;
    size_t at = from;
    // A section starts only at a blank line followed by "<". When fewer than three characters
    // remain, the compare does not match and the walk stops.
    while (bundle.compare(at, 3, "\n\n<") == 0) {
        const size_t tagEnd = bundle.find(">\n", at + 3);
        if (tagEnd == std::string::npos)
            break;
        const std::string tag = bundle.substr(at + 3, tagEnd - at - 3);
        // A prefix test on the tag: raw sections close with three line feeds, text sections with
        // two. SectionText frames them the same way.
        const std::string closing = "\n</" + tag + (tag.rfind("BINARY_", 0) == 0 ? ">\n\n\n" : ">\n\n");
        const size_t dataStart = tagEnd + 2;
        const size_t end = bundle.find(closing, dataStart);
        // A section without its closing tag ends the walk, so rest begins at that section's
        // opening.
        if (end == std::string::npos)
            break;
        sections.push_back({tag, bundle.substr(dataStart, end - dataStart)});
        at = end + closing.size();
    }
    // The min keeps substr from being asked to start beyond the end.
    if (rest)
        *rest = bundle.substr(std::min(at, bundle.size()));
    return sections;
}

// The sections of content behind start, which content must begin with; the
// sections must run to its end.
std::vector<Section> SectionsBehind(const std::string& content, const std::string& start)
{
    // Both a wrong start and leftover text are reported as test failures; the sections found are
    // still returned so their tags can be compared.
    EXPECT_EQ(content.substr(0, start.size()), start);
    std::string rest;
    std::vector<Section> sections = SectionsOf(content, start.size(), &rest);
    EXPECT_EQ(rest, "") << "after " << sections.size() << " sections";
    return sections;
}

std::vector<std::string> TagsOf(const std::vector<Section>& sections)
{
    std::vector<std::string> tags;
    for (const Section& s : sections)
        tags.push_back(s.tag);
    return tags;
}

// The eight plain-text reports in the order a bundle holds them.
const std::vector<std::string> kTextTags = {
    "TEXT_IDENTIFY_RECORD",    "TEXT_DIAG_IDENTIFY_RECORD",      "TEXT_DIAG_INFO_RECORD",
    "TEXT_FORMAT_INFO_RECORD", "TEXT_SMART_DATA_RECORD",         "TEXT_MANUFACTURING_DEFECT_LIST",
    "TEXT_GROWN_DEFECT_LIST",  "TEXT_PANIC_LOG_DIRECTORY_LISTING",
};

// The sections of a full bundle of a new simulated drive, in order.
std::vector<std::string> FullBundleTags()
{
    // The simulated drive holds panic logs in slots 0 and 2 only, so those are the two panic-log
    // sections.
    std::vector<std::string> tags = kTextTags;
    for (const char* tag :
         {"BINARY_EXTENDED_EVENT_LOG", "BINARY_IDENTIFY_RECORD", "BINARY_DIAG_IDENTIFY_RECORD",
          "BINARY_DIAG_INFO_RECORD", "BINARY_FORMAT_INFO_RECORD", "BINARY_SMART_DATA_RECORD",
          "BINARY_MANUFACTURING_DEFECT_LIST", "BINARY_GROWN_DEFECT_LIST", "BINARY_PANIC_LOG_DIRECTORY_LISTING",
          "BINARY_PANIC_LOG_0", "BINARY_PANIC_LOG_2", "BINARY_CONFIG_UNIQUE_DRIVE"})
        tags.push_back(tag);
    return tags;
}

std::vector<std::string> Without(std::vector<std::string> tags, const std::vector<std::string>& missing)
{
    // std::erase removes every occurrence of each missing tag.
    for (const std::string& m : missing)
        std::erase(tags, m);
    return tags;
}

// Every message of a text-only bundle in order: the opening and closing messages with one per
// report between them.
const std::vector<std::string> kTextMessages = {
    "Creating the Log Bundle...",
    "Plain text identify log created",
    "Plain text diagnostics identify log created",
    "Plain text diagnostics information log created",
    "Plain text format information log created",
    "Plain text SMART log created",
    "Plain text manufacturing defect list log created",
    "Plain text grown defect list log created",
    "Plain text panic directory listing log created",
    "Completed collecting all plain text log files.",
};

// A section as the bundle's tags frame it.
std::string SectionText(const std::string& kind, const std::string& name, const std::string& data)
{
    const std::string tag = kind + "_" + name;
    return "\n\n<" + tag + ">\n" + data + "\n</" + tag + (kind == "TEXT" ? ">\n\n" : ">\n\n\n");
}

// Runs the library's unbundling with std::string arguments and returns its result unchanged.
int Unbundle(const std::string& bundle, const std::string& folder, Logger* logger)
{
    return QZ_UnbundleLogs(bundle.c_str(), folder.c_str(), logger);
}

}  // namespace

class LogBundleTest : public DriveLogsTest {
protected:
    // A writeMode of 1 starts a new file; the write-mode test covers 0 and -1.
    int Bundle(const std::string& path, int textOnly, Logger* logger, int writeMode = 1)
    {
        return QZ_CreateLogFileBundle(path.c_str(), &sata, textOnly, logger, writeMode);
    }
    // The header of a bundle that the drive on /dev/sg0 started at this time.
    std::string headerAt(time_t started) const { return ExpectedHeader(started, "/dev/sg0"); }

    // The bundle goes into the fixture's temporary directory.
    const std::string bundle = dir.file("drive.bundle");
};

// ------------------------------------------------------------- whole bundles

TEST_F(LogBundleTest, AFullBundleHoldsEveryLogAndUnbundlesIntoTheFilesOfTheSingleLogs)
{
    // The header is computed before bundling, since the bundle stamps the second it starts in.
    const std::string header = headerAt(clock.now());
    ASSERT_EQ(Bundle(bundle, 0, log.get()), 0);

    EXPECT_THAT(TagsOf(SectionsBehind(FileText(bundle), header)), ElementsAreArray(FullBundleTags()));
    std::vector<std::string> messages = kTextMessages;
    for (const char* m : {"Starting binary extended event log extraction", "Binary extended event log extracted",
                          "Binary identify log created", "Binary diagnostics identify log created",
                          "Binary diagnostics information log created", "Binary format log created",
                          "Binary SMART log created", "Binary manufacturing defect list log extracted",
                          "Binary grown defect list log extracted",
                          "Attempting to extract panic log slot #0 in binary mode", "Binary panic log #0 extracted",
                          "Attempting to extract panic log slot #2 in binary mode", "Binary panic log #2 extracted",
                          "Binary ConfigUniqueDrive log extracted", "Completed collecting all binary log files."})
        messages.push_back(m);
    EXPECT_THAT(log.messages(), ElementsAreArray(messages));

    // The same logs written one by one.
    const std::string single = out("single");
    // Types 0 to 7 are written both as text (third argument 1) and raw; types 8 and 9 only raw.
    // Together they give the 20 files the unbundled folder must match.
    for (uint32_t type = 0; type < 10; ++type) {
        if (type < 8) {
            ASSERT_EQ(QZ_CreateSpecificLogFile(single.c_str(), &sata, 1, nullptr, 0, QZ_LogType(type)), 0);
        }
        ASSERT_EQ(QZ_CreateSpecificLogFile(single.c_str(), &sata, 0, nullptr, 0, QZ_LogType(type)), 0);
    }

    LoggedMessages unbundled(dir.file("unbundle.log"));
    const std::string folder = out("unbundled");
    ASSERT_EQ(Unbundle(bundle, folder, unbundled.get()), 0);

    const std::vector<std::string> files = FilesIn(single);
    ASSERT_THAT(files, SizeIs(20));
    EXPECT_THAT(FilesIn(folder), ElementsAreArray(files));
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        std::string mine = FileText(folder + "/" + name);
        std::string theirs = FileText(single + "/" + name);
        if (name == "DIAG_INFO_RECORD.bin") {  // a fresh challenge from byte 256 at every read
            mine.resize(256);
            theirs.resize(256);
        }
        EXPECT_TRUE(mine == theirs) << "sizes " << mine.size() << " and " << theirs.size();
        // Every unbundled file is readable and writable by its owner only.
        EXPECT_EQ(PermissionsOf(folder + "/" + name), 0600u);
    }
    std::vector<std::string> extracted;
    // The messages follow the order in which the library extracts files, not the section order;
    // the ConfigUniqueDrive file comes before the grown defect list.
    for (const char* name :
         {"EXTENDED_EVENT_LOG.bin", "IDENTIFY_RECORD.txt", "IDENTIFY_RECORD.bin", "DIAG_IDENTIFY_RECORD.txt",
          "DIAG_IDENTIFY_RECORD.bin", "DIAG_INFO_RECORD.txt", "DIAG_INFO_RECORD.bin", "FORMAT_INFO_RECORD.txt",
          "FORMAT_INFO_RECORD.bin", "SMART_DATA_RECORD.txt", "SMART_DATA_RECORD.bin",
          "MANUFACTURING_DEFECT_LIST.txt", "MANUFACTURING_DEFECT_LIST.bin", "CONFIG_UNIQUE_DRIVE.bin",
          "GROWN_DEFECT_LIST.txt", "GROWN_DEFECT_LIST.bin", "PANIC_LOG_DIRECTORY_LISTING.txt",
          "PANIC_LOG_DIRECTORY_LISTING.bin", "PANIC_LOG_0.bin", "PANIC_LOG_2.bin"})
        extracted.push_back("Extracted log file: " + folder + "/" + name);
    EXPECT_THAT(unbundled.messages(), ElementsAreArray(extracted));
}

TEST_F(LogBundleTest, ATextOnlyBundleHoldsTheEightReportsAndReadsNoEventLog)
{
    const std::string header = headerAt(clock.now());
    ASSERT_EQ(Bundle(bundle, 1, log.get()), 0);

    const std::vector<Section> sections = SectionsBehind(FileText(bundle), header);
    ASSERT_THAT(TagsOf(sections), ElementsAreArray(kTextTags));
    // The first and last sections carry exactly the text the drive library produces for the
    // identify record and the panic directory.
    EXPECT_EQ(sections[0].data, std::string(sata.GetIdentifyText().get()));
    EXPECT_EQ(sections[7].data, std::string(sata.GetPanicLogDirectoryText().get()));
    // Command 0x2F is READ LOG EXT; a text-only bundle never issues it.
    EXPECT_THAT(CommandsOf(*drive, 0x2F), IsEmpty());
    EXPECT_THAT(log.messages(), ElementsAreArray(kTextMessages));
}

// Only 1 leaves the raw logs out; every other value of the switch collects them.
TEST_F(LogBundleTest, ATextOnlySwitchOtherThanOneStillCollectsTheRawLogs)
{
    struct Case {
        int textOnly;
        std::vector<std::string> tags;
    };
    const std::vector<Case> cases = {
        {1, kTextTags},
        {2, FullBundleTags()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textOnly);
        const std::string path = dir.file("switch" + std::to_string(c.textOnly) + ".bundle");
        const std::string header = headerAt(clock.now());

        EXPECT_EQ(Bundle(path, c.textOnly, nullptr), 0);

        EXPECT_THAT(TagsOf(SectionsBehind(FileText(path), header)), ElementsAreArray(c.tags));
    }
}

TEST_F(LogBundleTest, AValidPanicSlotWithAnEmptyLogIsNoSection)
{
    // Slot 4 is marked valid with a valid CRC but holds no log. An extraction is attempted, yet no
    // section is written and it counts as no failure.
    sim::PanicLogSlot empty;
    empty.logIsValid = 1;
    empty.crcIsValid = 1;
    drive->setPanicLogSlot(4, empty);

    const std::string header = headerAt(clock.now());
    EXPECT_EQ(Bundle(bundle, 0, log.get()), 0);

    EXPECT_THAT(TagsOf(SectionsBehind(FileText(bundle), header)), ElementsAreArray(FullBundleTags()));
    const std::vector<std::string> messages = log.messages();
    EXPECT_THAT(messages, Contains("Attempting to extract panic log slot #4 in binary mode"));
    EXPECT_THAT(messages, Not(Contains("Binary panic log #4 extracted")));
}

TEST_F(LogBundleTest, AReportTheDriveCannotGiveIsCountedAlsoWithoutALogger)
{
    // Status 0xC002 on the diagnostics-identify command leaves that one report out. The result of
    // 1 shows failures are counted with a null logger too.
    drive->injectFault(SctCommandFault(0xC002));

    const std::string header = headerAt(clock.now());
    EXPECT_EQ(Bundle(bundle, 1, nullptr), 1);

    EXPECT_THAT(TagsOf(SectionsBehind(FileText(bundle), header)),
                ElementsAreArray(Without(kTextTags, {"TEXT_DIAG_IDENTIFY_RECORD"})));
}

// Each log the drive cannot give is left out and counted, raw ones included.
TEST_F(LogBundleTest, LogsTheDriveCannotGiveAreLeftOutAndCounted)
{
    struct Case {
        const char* what;
        sim::Fault fault;
        std::vector<std::string> missing;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"identify", AbortedCommands(-1, [](const sim::AtaRegisters& a) { return a.command == 0xEC; }),
         {"TEXT_IDENTIFY_RECORD", "BINARY_IDENTIFY_RECORD"},
         {"QZ_CreateLogFileBundle:: ERROR: Plain text identify log can not be created",
          "QZ_CreateLogFileBundle:: ERROR: Binary identify log can not be created"}},
        // The panic-log slots need the page size from the same record.
        {"diagnostics identify", SctCommandFault(0xC002),
         {"TEXT_DIAG_IDENTIFY_RECORD", "BINARY_DIAG_IDENTIFY_RECORD", "BINARY_PANIC_LOG_0", "BINARY_PANIC_LOG_2"},
         {"QZ_CreateLogFileBundle:: ERROR: Plain text diagnostics identify log can not be created",
          "QZ_CreateLogFileBundle:: ERROR: Binary diagnostics identify log can not be created",
          "QZ_CreateLogFileBundle:: ERROR: Binary panic log #0 can not be extracted",
          "QZ_CreateLogFileBundle:: ERROR: Binary panic log #2 can not be extracted"}},
        {"defect lists", SctCommandFault(0xC023),
         {"TEXT_MANUFACTURING_DEFECT_LIST", "TEXT_GROWN_DEFECT_LIST", "BINARY_MANUFACTURING_DEFECT_LIST",
          "BINARY_GROWN_DEFECT_LIST"},
         {"QZ_CreateLogFileBundle:: ERROR: Plain text manufacturing defect list log can not be created",
          "QZ_CreateLogFileBundle:: ERROR: Plain text grown defect list log can not be created.",
          "QZ_CreateLogFileBundle:: ERROR: Binary manufacturing defect list log can not be extracted",
          "QZ_CreateLogFileBundle:: ERROR: Binary grown defect list log can not be extracted"}},
        {"panic log", SctCommandFault(0xC601),
         {"TEXT_PANIC_LOG_DIRECTORY_LISTING", "BINARY_PANIC_LOG_DIRECTORY_LISTING", "BINARY_PANIC_LOG_0",
          "BINARY_PANIC_LOG_2"},
         {"QZ_CreateLogFileBundle:: ERROR: Plain text panic directory listing log can not be created",
          "QZ_CreateLogFileBundle:: ERROR: Binary panic directory listing log can not be extracted"}},
        {"configuration data", SctCommandFault(0xC008),
         {"BINARY_CONFIG_UNIQUE_DRIVE"},
         {"QZ_CreateLogFileBundle:: ERROR: Binary ConfigUniqueDrive log can not be extracted"}},
        {"event log", AbortedCommands(-1, [](const sim::AtaRegisters& a) { return a.command == 0x2F; }),
         {"BINARY_EXTENDED_EVENT_LOG"},
         {"QZ_CreateLogFileBundle:: ERROR: Binary extended event log can not be extracted"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh drive at /dev/sg(1+n), so only that case's fault affects the
        // drive being bundled.
        sim::SimulatedDrive& other = bed.addDrive(1 + n);
        other.injectFault(c.fault);
        QZ_SATA otherSata(("/dev/sg" + std::to_string(1 + n)).c_str());
        // Resets the page size to 0 for this case, so the panic-log slots depend on this drive's
        // own diagnostics identify record.
        ScopedValue<unsigned> freshPageSize(NumSectorsPerPhysicalPage, 0u);
        LoggedMessages messages(dir.file("faults" + std::to_string(n) + ".log"));
        // n is incremented only here, after the message log above has taken the same number.
        const std::string path = dir.file("faults" + std::to_string(n++) + ".bundle");
        const std::string header = ExpectedHeader(clock.now(), otherSata.devicePath);

        // Every failure counted is one of the messages.
        EXPECT_EQ(QZ_CreateLogFileBundle(path.c_str(), &otherSata, 0, messages.get(), 1),
                  static_cast<int>(c.errors.size()));
        EXPECT_THAT(TagsOf(SectionsBehind(FileText(path), header)),
                    ElementsAreArray(Without(FullBundleTags(), c.missing)));
        EXPECT_THAT(messages.messages(), IsSupersetOf(c.errors));
    }
}

// ------------------------------------------------------------ write failures

TEST_F(LogBundleTest, ABundleThatCannotBeWrittenIsAFailureForEveryPartOfIt)
{
    const std::string unwritable = dir.file("no-such-folder/drive.bundle");

    // Opening fails for the header and again for each of the eight sections, so nine failures are
    // counted and the process still runs to its closing message.
    EXPECT_EQ(Bundle(unwritable, 1, log.get()), 9);  // the header and eight sections

    std::vector<std::string> expected = {
        "QZ_CreateLogFileBundle:: ERROR: The log bundle header can not be written to " + unwritable,
        "Creating the Log Bundle..."};
    for (const std::string& tag : kTextTags)
        expected.push_back("QZ_CreateLogFileBundle:: ERROR: The section <" + tag +
                           "> can not be written to the log bundle " + unwritable);
    expected.push_back("Completed collecting all plain text log files.");
    EXPECT_THAT(log.messages(), ElementsAreArray(expected));

    // Raw sections too: the header, 8 plain-text and 12 raw sections.
    EXPECT_EQ(Bundle(unwritable, 0, nullptr), 21);
    EXPECT_FALSE(FileExists(unwritable.c_str()));
}

TEST_F(LogBundleTest, BundlesAreOwnerOnlyInEveryWriteMode)
{
    const std::string before(3000, 'x');
    for (const int writeMode : {1, 0, -1}) {
        SCOPED_TRACE(writeMode);
        // The file exists first with 3000 bytes and mode 0644, so the test shows the mode becomes
        // 0600 even for a file that already existed.
        PackageTesting::WriteBytes(bundle, std::vector<char>(before.begin(), before.end()));
        ASSERT_EQ(chmod(bundle.c_str(), 0644), 0);
        const std::string header = headerAt(clock.now());
        // What precedes the sections: a new file, the header appended, or
        // written over the start of the file.
        const std::string start = writeMode == 1   ? header
                                  : writeMode == 0 ? before + header
                                                   : header + before.substr(header.size());

        EXPECT_EQ(Bundle(bundle, 1, nullptr, writeMode), 0);

        EXPECT_EQ(PermissionsOf(bundle), 0600u);
        EXPECT_THAT(TagsOf(SectionsBehind(FileText(bundle), start)), ElementsAreArray(kTextTags));
    }
}

// ---------------------------------------------------------- panic-log erase

TEST_F(LogBundleTest, ErasingThePanicLogErasesSlotsZeroToThreeAndBundlesTheDirectoryLeft)
{
    // Copies slot 2 into slot 7, a slot beyond 0 to 3, so the directory bundled after the erases
    // still lists an entry.
    sim::PanicLogSlot kept = drive->panicLogSlot(2);
    drive->setPanicLogSlot(7, kept);

    const time_t started = clock.now();
    EXPECT_EQ(QZ_ErasePanicLogEntries(bundle.c_str(), &sata, log.get(), 1), 0);

    EXPECT_THAT(drive->panicLogErasures(), ElementsAre(0u, 1u, 2u, 3u));
    const std::string content = FileText(bundle);
    // The header is written once the erases are done, before the directory
    // is read.
    std::string header;
    // Searches each second from the start of the call to now for a header that matches. The header
    // must not carry the starting second, which shows it was written after the erases took clock
    // time.
    for (time_t t = started; t <= clock.now() && header.empty(); ++t)
        if (content.compare(0, headerAt(t).size(), headerAt(t)) == 0)
            header = headerAt(t);
    ASSERT_NE(header, "") << content.substr(0, 500);
    EXPECT_NE(header, headerAt(started));
    const std::vector<Section> sections = SectionsBehind(content, header);
    ASSERT_THAT(TagsOf(sections), ElementsAre("TEXT_PANIC_LOG_DIRECTORY_LISTING"));
    EXPECT_EQ(sections[0].data, std::string(sata.GetPanicLogDirectoryText().get()));
    EXPECT_THAT(sections[0].data, testing::HasSubstr("Entry Information for Index: 7"));
    EXPECT_THAT(log.messages(), ElementsAre("Erasing Panic Log Entries...", "Panic Log Entries erased.",
                                            "Plain text panic directory listing log created"));

    // The erase bundle unbundles like any other, giving only the directory listing.
    ASSERT_EQ(Unbundle(bundle, out(), nullptr), 0);
    EXPECT_THAT(FilesIn(out()), ElementsAre("PANIC_LOG_DIRECTORY_LISTING.txt"));
}

TEST_F(LogBundleTest, AFailedEraseGoesOnAndTheLastFailureIsTheResult)
{
    // What the drive library makes of an aborted erase.
    sim::Fault once = SctCommandFault(0xC601, 2, 3);
    once.commands = 1;
    drive->injectFault(once);
    const uint32_t aborted = sata.ErasePanicLogEntry(3);
    ASSERT_NE(aborted, 0u);
    ASSERT_NE(aborted, static_cast<uint32_t>(EIO));

    // The erase of entry 1 fails with EIO and the erase of entry 3 with the aborted code. Only
    // entries 0 and 2 are erased, and the result is the later failure, not the first.
    sim::Fault ioError = OnSctCommand(ErrnoFault(EIO), 0xC601, 2, 1);
    drive->injectFault(ioError);
    drive->injectFault(once);

    EXPECT_EQ(QZ_ErasePanicLogEntries(bundle.c_str(), &sata, log.get(), 1), static_cast<int>(aborted));

    EXPECT_THAT(drive->panicLogErasures(), ElementsAre(0u, 2u));
    EXPECT_THAT(log.messages(),
                ElementsAre("Erasing Panic Log Entries...", "ERROR: Erase Panic Log Entry #1 failed.",
                            "ERROR: Erase Panic Log Entry #3 failed.",
                            "ERROR: Failed to erase at least one Panic Log Entry .",
                            "Plain text panic directory listing log created"));
}

TEST_F(LogBundleTest, AnEraseBundleThatCannotBeWrittenIsAFailure)
{
    const std::string unwritable = dir.file("no-such-folder/erase.bundle");
    // The directory read after the erases fails as well, so nothing of the bundle can be written.
    drive->injectFault(SctCommandFault(0xC601, 0));  // and no directory after the erase

    // The erases still run for slots 0 to 3. The unwritable header makes the result
    // QZ_KORVANE_LOG_BUNDLE_ERROR rather than a count.
    EXPECT_EQ(QZ_ErasePanicLogEntries(unwritable.c_str(), &sata, log.get(), 1),
              static_cast<int>(QZ_KORVANE_LOG_BUNDLE_ERROR));

    EXPECT_THAT(drive->panicLogErasures(), ElementsAre(0u, 1u, 2u, 3u));
    EXPECT_THAT(
        log.messages(),
        ElementsAre("Erasing Panic Log Entries...", "Panic Log Entries erased.",
                    "QZ_ErasePanicLogEntries:: ERROR: The log bundle header can not be written to " + unwritable,
                    "QZ_ErasePanicLogEntries:: ERROR: Plain text panic directory listing log can not be created"));
}

// ------------------------------------------------------ sections, unbundling

class BundleFilesTest : public testing::Test {
protected:
    // Writes content over the fixture's bundle path and returns that path.
    std::string write(const std::string& content)
    {
        PackageTesting::WriteBytes(path, std::vector<char>(content.begin(), content.end()));
        return path;
    }

    // A clock of its own, so waits for a missing bundle are only recorded.
    ScopedVirtualClock clock;
    PackageTesting::TempDirectory dir;
    LoggedMessages log{dir.file("messages.log")};
    const std::string path = dir.file("logs.bundle");
    const std::string folder = dir.file("out");
};

TEST_F(BundleFilesTest, ARawSectionComesBackByteForByteAndNamesDoNotOverlap)
{
    std::vector<uint8_t> arbitrary(512);
    // Since 37 is odd, i*37+11 taken mod 256 runs through all 256 byte values in each 256 steps,
    // so the 512 bytes hold every value twice.
    for (size_t i = 0; i < arbitrary.size(); ++i)
        arbitrary[i] = static_cast<uint8_t>(i * 37 + 11);  // every byte value, line feeds and '<' included
    const std::string text = "a report\n";

    // PANIC_LOG_10 is appended before PANIC_LOG_1, so a lookup by name prefix would find the wrong
    // section. Kind 0 frames raw data and kind 1 frames text.
    ASSERT_EQ(AppendBundleSection(path.c_str(), "PANIC_LOG_10", 0, Bytes("ten").data(), 3), 0);
    ASSERT_EQ(AppendBundleSection(path.c_str(), "PANIC_LOG_1", 0, arbitrary.data(), 512), 0);
    ASSERT_EQ(AppendBundleSection(path.c_str(), "PANIC_LOG_1", 1, Bytes(text).data(), 9), 0);
    const std::string content = FileText(path);
    EXPECT_EQ(content, SectionText("BINARY", "PANIC_LOG_10", "ten") +
                           SectionText("BINARY", "PANIC_LOG_1", std::string(arbitrary.begin(), arbitrary.end())) +
                           SectionText("TEXT", "PANIC_LOG_1", text));
    EXPECT_EQ(PermissionsOf(path), 0600u);

    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Extracting PANIC_LOG_2, which the bundle lacks, still returns 0 and writes no file.
    for (const char* name : {"PANIC_LOG_1", "PANIC_LOG_10", "PANIC_LOG_2"})
        EXPECT_EQ(ExtractBundleSection(content.data(), static_cast<uint32_t>(content.size()), name, folder.c_str(),
                                       log.get()),
                  0);
    EXPECT_THAT(FilesIn(folder), ElementsAre("PANIC_LOG_1.bin", "PANIC_LOG_1.txt", "PANIC_LOG_10.bin"));
    EXPECT_EQ(FileBytes(folder + "/PANIC_LOG_1.bin"), arbitrary);
    EXPECT_EQ(FileText(folder + "/PANIC_LOG_1.txt"), text);
    EXPECT_EQ(FileText(folder + "/PANIC_LOG_10.bin"), "ten");
    // For a name with both kinds, the text file is extracted before the raw one.
    EXPECT_THAT(log.messages(), ElementsAre("Extracted log file: " + folder + "/PANIC_LOG_1.txt",
                                            "Extracted log file: " + folder + "/PANIC_LOG_1.bin",
                                            "Extracted log file: " + folder + "/PANIC_LOG_10.bin"));
}

// A section that cannot be written whole is a failure; one that is refused
// leaves the bundle as it was.
TEST_F(BundleFilesTest, ASectionThatCannotBeWrittenIsAFailure)
{
    const std::string before = "a bundle so far\n";
    const std::vector<uint8_t> data = Bytes("12345");
    struct Case {
        const char* what;
        std::string path;
        bool existed;
        const char* name;
        const uint8_t* data;
        int length;
        bool unchanged;  // nothing written: the bundle as it was, or still none
    };
    const std::vector<Case> cases = {
        // The tags can be written, the data cannot.
        {"no data", dir.file("no-data.bundle"), true, "SMART_DATA_RECORD", nullptr, 5, false},
        {"unwritable file", dir.file("no-such-folder/logs.bundle"), false, "SMART_DATA_RECORD", data.data(), 5,
         true},
        {"no name", dir.file("no-name.bundle"), true, nullptr, data.data(), 5, true},
        {"no name, new file", dir.file("no-name-new.bundle"), false, nullptr, data.data(), 5, true},
        {"negative length", dir.file("negative.bundle"), true, "SMART_DATA_RECORD", data.data(), -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.existed)
            PackageTesting::WriteBytes(c.path, std::vector<char>(before.begin(), before.end()));

        // Each case is tried with both the text and the raw kind, and each attempt returns 1.
        for (const int kind : {BUNDLE_SECTION_TEXT, 0})
            EXPECT_EQ(AppendBundleSection(c.path.c_str(), c.name, kind, c.data, c.length), 1) << kind;

        // In the "no data" case the tags reach the file, so its content is not checked.
        if (!c.unchanged)
            continue;
        if (c.existed)
            EXPECT_EQ(FileText(c.path), before);
        else
            EXPECT_FALSE(FileExists(c.path.c_str()));
    }
}

TEST_F(BundleFilesTest, OnlyCompleteSectionsBecomeFilesAndTheFirstOfTwoWins)
{
    // The second IDENTIFY_RECORD text section is ignored in favour of the first, and the section
    // whose closing tag is cut short produces no file.
    write("header\n" + SectionText("TEXT", "IDENTIFY_RECORD", "first") +
          SectionText("TEXT", "IDENTIFY_RECORD", "second") + SectionText("BINARY", "SMART_DATA_RECORD", "smart") +
          // a section cut short: no closing tag
          "\n\n<BINARY_CONFIG_UNIQUE_DRIVE>\ncut short\n</BINARY_CONFIG_UNIQUE_DRI");

    // Neither the duplicate nor the cut section counts as a failure.
    EXPECT_EQ(Unbundle(path, folder, nullptr), 0);

    EXPECT_THAT(FilesIn(folder), ElementsAre("IDENTIFY_RECORD.txt", "SMART_DATA_RECORD.bin"));
    EXPECT_EQ(FileText(folder + "/IDENTIFY_RECORD.txt"), "first");
    EXPECT_EQ(FileText(folder + "/SMART_DATA_RECORD.bin"), "smart");
}

TEST_F(BundleFilesTest, ABundleThatCannotBeReadIsRefused)
{
    // A missing bundle is looked for again once a second for about a minute.
    EXPECT_EQ(Unbundle(dir.file("missing.bundle"), folder, log.get()), -1);
    // The missing bundle is retried once a second; the range of 60 to 62 sleeps allows for how the
    // minute is counted.
    EXPECT_GE(clock.sleeps.size(), 60u);
    EXPECT_LE(clock.sleeps.size(), 62u);
    clock.sleeps.clear();

    // An empty one at once.
    EXPECT_EQ(Unbundle(write(""), folder, log.get()), -1);
    EXPECT_THAT(clock.sleeps, IsEmpty());

    // No destination folder is created when the bundle cannot be read.
    EXPECT_FALSE(FileExists(folder.c_str()));
    EXPECT_THAT(log.messages(),
                ElementsAre("FATAL_ERROR: Can not open the input file: " + dir.file("missing.bundle") + ". ",
                            "FATAL_ERROR: Can not open the input file: " + path + ". "));
}

TEST_F(BundleFilesTest, TheFolderIsCreatedLiterallyButNotItsParents)
{
    write(SectionText("TEXT", "SMART_DATA_RECORD", "smart"));
    // A folder name holding spaces, a semicolon and $(...) is used as one literal name, and
    // nothing in it is run as a command.
    const std::string literal = dir.file("a b;touch hacked$(touch hacked2)");
    const std::string nested = dir.file("missing/out");

    EXPECT_EQ(Unbundle(path, literal, nullptr), 0);
    // The missing parent is not created; the call returns ENOENT.
    EXPECT_EQ(Unbundle(path, nested, log.get()), ENOENT);

    EXPECT_THAT(FilesIn(literal), ElementsAre("SMART_DATA_RECORD.txt"));
    // Both checks look in the current directory, where a command run through a shell would have
    // created the files.
    EXPECT_FALSE(FileExists("hacked"));
    EXPECT_FALSE(FileExists("hacked2"));
    EXPECT_FALSE(FileExists(nested.c_str()));
    EXPECT_THAT(log.messages(), ElementsAre("FATAL_ERROR: Can not create the destination folder: " + nested + "."));
}

TEST_F(BundleFilesTest, ALogFileThatCannotBeWrittenIsAFailureAndTheOthersAreStillWritten)
{
    write(SectionText("TEXT", "IDENTIFY_RECORD", "identify") + SectionText("BINARY", "IDENTIFY_RECORD", "raw") +
          SectionText("TEXT", "SMART_DATA_RECORD", "smart"));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // A directory at the path of the text file blocks writing it.
    ASSERT_EQ(mkdir((folder + "/IDENTIFY_RECORD.txt").c_str(), 0700), 0);  // in the way

    // The blocked file makes the result QZ_KORVANE_UNBUNDLE_LOGS_ERROR, while the remaining
    // sections are still extracted.
    EXPECT_EQ(Unbundle(path, folder, log.get()), static_cast<int>(QZ_KORVANE_UNBUNDLE_LOGS_ERROR));

    EXPECT_EQ(FileText(folder + "/IDENTIFY_RECORD.bin"), "raw");
    EXPECT_EQ(FileText(folder + "/SMART_DATA_RECORD.txt"), "smart");
    EXPECT_THAT(log.messages(), ElementsAre("ERROR: Can not write the log file: " + folder + "/IDENTIFY_RECORD.txt",
                                            "Extracted log file: " + folder + "/IDENTIFY_RECORD.bin",
                                            "Extracted log file: " + folder + "/SMART_DATA_RECORD.txt"));
}
