/*
 * Tests QZ_UpdateFlashware against simulated drives. The spelling of the file path chooses the
 * route: a raw image is sent as it is, and from a package the library extracts the image whose
 * manifest name matches the drive's config id, OEM number and customer number. Each test writes
 * its files into a temporary directory through PackageWriter or WriteBytes, calls the update, and
 * checks three things: the returned code, the message text, and what the simulated drive received
 * or journaled. The fixture adds drive 0 before every test. Waits for a missing file land on the
 * fixture's clock as recorded sleeps, so they cost no real time.
 */
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "PackageWriter.h"
#include "corelib/DriveDiscovery.h"
#include "corelib/FirmwareUpdate.h"
#include "drive/DriveRecords.h"

using PackageTesting::PackageWriter;
using PackageTesting::TempDirectory;
using testing::HasSubstr;

namespace {

// Builds a discovered-drive record with only the label, config id, OEM and customer numbers
// filled. Value-initialization zeroes every other field, and snprintf cuts each string to its
// field and terminates it.
QZ_DiscoveredDrive Target(const char* label, const char* config, uint32_t oem, uint32_t customer)
{
    QZ_DiscoveredDrive drive{};
    snprintf(drive.DriveLabel, sizeof drive.DriveLabel, "%s", label);
    snprintf(drive.ConfigId, sizeof drive.ConfigId, "%s", config);
    drive.OemId = oem;
    drive.CustomerId = customer;
    return drive;
}

// What one update returned: its code and a copy of its message text.
struct Outcome {
    uint32_t result;
    std::string message;
};

// The drive is taken by value so the library is handed the address of a local copy. The message
// buffer is owned by a unique_ptr<char[]> and freed when the function returns. The returned
// std::string copies the text first, so the Outcome outlives the buffer. The two checks require a
// buffer on every route and a terminator within QZ_UPDATE_MESSAGE_SIZE bytes.
Outcome Update(QZ_DiscoveredDrive drive, const std::string& path)
{
    char* raw = nullptr;
    uint32_t result = QZ_UpdateFlashware(&drive, path.c_str(), &raw);
    std::unique_ptr<char[]> message(raw);
    EXPECT_NE(raw, nullptr) << "the message buffer is handed back on every route";
    EXPECT_LT(strnlen(raw, QZ_UPDATE_MESSAGE_SIZE), QZ_UPDATE_MESSAGE_SIZE) << "terminated";
    return {result, raw};
}

// The exact message text of every successful update in these tests.
const char* Success = "Firmware download process completed successfully...";

}  // namespace

// A package of several images, a drive ABC12345 / 7 / 300, and the file the
// update is given.
class FirmwareUpdate : public SimulatedDrivesTest {
protected:
    // The base SetUp must run first because it prepares the bed. Drive 0 is the one the target's
    // label /dev/sg0 addresses.
    void SetUp() override
    {
        SimulatedDrivesTest::SetUp();
        drive = &bed.addDrive(0);
    }

    // Writes the bytes to name inside the temporary directory and returns the full path, which is
    // what the update is given.
    std::string Write(const std::string& name, const std::vector<char>& bytes)
    {
        const std::string path = dir.file(name);
        PackageTesting::WriteBytes(path, bytes);
        return path;
    }

    // Received is everything the drive has accumulated from downloads. NothingSent is true only if
    // no command reached the drive since its journal was last cleared.
    std::vector<uint8_t> Received() { return drive->downloadedImage(); }
    bool NothingSent() { return drive->journal().empty(); }

    TempDirectory dir;
    sim::SimulatedDrive* drive = nullptr;
    // The image name for this target is "ABC12345.7.300.vic": config id, OEM number and customer
    // number joined by dots.
    QZ_DiscoveredDrive target = Target("/dev/sg0", "ABC12345", 7, 300);
    // 70000 bytes is not a whole number of 512-byte sectors, so the comparisons use
    // PaddedToSectors. The 3000-byte image is built from a different second argument, so each
    // image can be told from the other.
    const std::vector<char> mine = TestImage(70000, 1);
    const std::vector<char> other = TestImage(3000, 2);
};

// Both ".vic" and ".VIC" take the raw route. The second download replaces what the drive held, so
// Received shows only the latest image.
TEST_F(FirmwareUpdate, RawImageIsSentWhole)
{
    const std::string path = Write("fw.vic", mine);
    EXPECT_EQ(Update(target, path).result, 0u);
    EXPECT_EQ(Update(target, path).message, Success);
    EXPECT_EQ(Received(), PaddedToSectors(mine));
    EXPECT_EQ(Update(target, Write("FW.VIC", other)).result, 0u);
    EXPECT_EQ(Received(), PaddedToSectors(other));
}

TEST_F(FirmwareUpdate, PackageGivesTheDrivesOwnImage)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, const std::vector<char>*>> manifests;
        QZ_DiscoveredDrive target;
        const std::vector<char>* expected;
    };
    // The second case shows a name that merely contains the drive's image name is taken when it
    // comes first in the table, ahead of an exact name later on. The third shows the OEM number
    // 0xFFFFFFFF is formatted as a signed -1, so the manifest spelled 4294967295 is passed over.
    const Case cases[] = {
        {"exact name", {{"OTHER.1.1.vic", &other}, {"ABC12345.7.300.vic", &mine}}, target, &mine},
        {"inside a longer name, first in table order",
         {{"XABC12345.7.300.vic_fw", &mine}, {"ABC12345.7.300.vic", &other}},
         target,
         &mine},
        {"OEM number FFFFFFFFh prints as -1",
         {{"ABC12345.4294967295.300.vic", &other}, {"ABC12345.-1.300.vic", &mine}},
         Target("/dev/sg0", "ABC12345", 0xFFFFFFFF, 300),
         &mine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh writer for each case, written over the same path, so no manifest carries over
        // between cases.
        PackageWriter writer;
        for (const auto& [name, bytes] : c.manifests)
            writer.addManifest(name, *bytes);
        const std::string path = dir.file("update.FFP");
        writer.writeTo(path);
        const Outcome outcome = Update(c.target, path);
        EXPECT_EQ(outcome.result, 0u);
        EXPECT_EQ(outcome.message, Success);
        EXPECT_EQ(Received(), PaddedToSectors(*c.expected));
    }
}

TEST_F(FirmwareUpdate, FailuresBeforeTheDownloadLeaveTheDriveUntouched)
{
    // The word at offset 0 is the header CRC. The good value is saved to build the expected
    // message before it is overwritten with 0x12345678.
    std::vector<char> badHeader = PackageWriter().addManifest("ABC12345.7.300.vic", mine).build();
    const uint32_t goodCrc = PackageTesting::GetLE32(badHeader, 0);
    PackageTesting::PutLE32(badHeader, 0, 0x12345678);
    // The word at offset 308 is the manifest count, set to 1000 entries. Resealing makes the CRCs
    // agree again, so only the size check can reject this package.
    std::vector<char> shortTables = PackageWriter().addManifest("ABC12345.7.300.vic", mine).build();
    PackageTesting::PutLE32(shortTables, 308, 1000);  // manifest count beyond the file
    PackageTesting::SealPackage(shortTables);
    char crcText[80];
    snprintf(crcText, sizeof crcText, "Header CRC check failed: Computed CRC 0x%08X != Embedded CRC 0x12345678",
             goodCrc);
    // A damaged image byte with the header intact: only the package CRC sees it.
    std::vector<char> damagedPayload = PackageWriter().addManifest("ABC12345.7.300.vic", mine).build();
    // Flips one bit 100 bytes before the end, inside the image data.
    damagedPayload[damagedPayload.size() - 100] ^= 0x04;
    // The resealed copy holds at offset 4 the package CRC of the damaged bytes. That is the value
    // the library computes, while the unsealed package still embeds the old one.
    std::vector<char> resealed = damagedPayload;
    PackageTesting::SealPackage(resealed);
    char packageCrcText[80];
    snprintf(packageCrcText, sizeof packageCrcText,
             "Package CRC check failed: Computed CRC 0x%08X != Embedded CRC 0x%08X",
             PackageTesting::GetLE32(resealed, 4), PackageTesting::GetLE32(damagedPayload, 4));

    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    // The only manifest names customer 301, while the drive is customer 300, so no manifest
    // matches.
    const std::string noManifest = Write("none.FFP", PackageWriter().addManifest("ABC12345.7.301.vic", mine).build());
    const std::string emptyImage = Write("empty.ffp", PackageWriter().addManifest("ABC12345.7.300.vic", {}).build());
    const std::string badPackage = Write("bad.FFP", badHeader);
    const std::string shortPackage = Write("short.FFP", shortTables);
    const std::string damagedPackage = Write("damaged.FFP", damagedPayload);
    // Never written: a mixed-case ".Ffp" takes no route, so the message is produced without the
    // file being opened.
    const std::string oddCase = dir.file("firmware.Ffp");
    const std::string emptyRaw = Write("empty.vic", {});
    // The name contains ".ffp" and ends in ".vic". The expected text is the package message even
    // though the file is empty.
    const std::string emptyDoubled = Write("pkg.ffp.vic", {});
    const Case cases[] = {
        {"no manifest for the drive", noManifest, "FATAL_ERROR: Could not extract flashware image: ABC12345.7.300.vic"},
        {"empty extracted image", emptyImage, "FATAL_ERROR: Could not extract final flashware image: ABC12345.7.300.vic"},
        {"bad header CRC", badPackage,
         "FATAL_ERROR: The package supplied: " + badPackage +
             " is not a valid Manufacturing Firmware Package (*.mfp) type. " + crcText},
        {"damaged payload", damagedPackage,
         "FATAL_ERROR: The package supplied: " + damagedPackage +
             " is not a valid Manufacturing Firmware Package (*.mfp) type. " + packageCrcText},
        {"package too short for its tables", shortPackage,
         "FATAL_EROR: Unexpected error File is too small to read package manifests"},
        {"other spelling matches no route", oddCase,
         "The specified firmware file: " + oddCase +
             " is niether a Field Update Firmware Package (*.FFP) or VIC file (*.vic).  Please correct this and try "
             "again....\n"},
        {"empty raw file", emptyRaw, "The specified firmware file: " + emptyRaw + " contains no data!\n"},
        {"empty raw file with a package name", emptyDoubled,
         "The specified firmware package file: " + emptyDoubled +
             " does not contain a firmware file for the selected drive...\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Update(target, c.path);
        // Every failure before the download returns the same code and leaves the drive's journal
        // empty. Only the message tells the cases apart.
        EXPECT_EQ(outcome.result, QZ_PACKAGE_INVALID_ERROR);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_TRUE(NothingSent());
    }
    // None of these paths is waited for, not even the never-written ".Ffp" file; only a missing
    // raw file is retried, as the next test shows.
    EXPECT_TRUE(clock.sleeps.empty()) << "no file was waited for";
}

TEST_F(FirmwareUpdate, VicInAFolderNameMeansARawImage)
{
    // A folder named old.vic holding new.FFP: the ".vic" anywhere in the path selects the raw
    // route, so the package is not opened as a package.
    mkdir(dir.file("old.vic").c_str(), 0700);
    const std::vector<char> package = PackageWriter().addManifest("ABC12345.7.300.vic", mine).build();
    const std::string path = dir.file("old.vic/new.FFP");
    PackageTesting::WriteBytes(path, package);
    EXPECT_EQ(Update(target, path).result, 0u);
    EXPECT_EQ(Received(), PaddedToSectors(package)) << "the package file itself went out as the image";
}

// A missing raw file is retried once a second. The virtual clock records 61 sleeps before the
// update gives up with the no-data message.
TEST_F(FirmwareUpdate, MissingRawFileIsWaitedForAMinute)
{
    const std::string path = dir.file("late.vic");
    StdoutCapture out;
    const Outcome outcome = Update(target, path);
    const std::string printed = out.finish();
    EXPECT_EQ(outcome.result, QZ_PACKAGE_INVALID_ERROR);
    EXPECT_EQ(outcome.message, "The specified firmware file: " + path + " contains no data!\n");
    EXPECT_EQ(clock.sleeps.size(), 61u);
    EXPECT_THAT(printed, HasSubstr("Could not open the file <" + path + ">....Retrying in 1 second...(Wait:0.000000)\n"));
    EXPECT_TRUE(NothingSent());
}

// The drive rejects the second segment: in descriptor sense, in fixed-format
// sense as Linux 6.1 and 6.12 build it, or with BUSY and no sense. The update
// fails with the drive's answer, after exactly two segments.
TEST_F(FirmwareUpdate, RejectedSegmentFailsTheUpdateWithTheDrivesAnswer)
{
    // Every check-condition message starts with this line: the error code, its name, blank lines
    // and a row of tildes.
    const std::string checkCondition =
        "FATAL_ERROR: Firmware download failed with error: (0x11000001:QZ_SG_DEVICE_CHECK_CONDITION_ERROR)\n\n\n~~~";
    struct Case {
        const char* name;
        uint8_t senseFormat;
        std::optional<uint8_t> scsiStatus;  // none: aborted with sense key 4
        uint32_t result;
        std::vector<std::string> messageParts;  // the message starts with the first and holds the others
    };
    const Case cases[] = {
        {"descriptor sense", 0x72, std::nullopt, QZ_SG_DEVICE_CHECK_CONDITION_ERROR,
         {checkCondition, "          ATA COMMAND : 0x0092  (146) \n", "  0 -         No Sense: 114 (0x72)    OK\n",
          "  1 -  Recovered Error:   4 (0x04)    FAIL\n"}},
        {"fixed sense", 0x70, std::nullopt, QZ_SG_DEVICE_CHECK_CONDITION_ERROR,
         {checkCondition, "  0 -         No Sense: 112 (0x70)    FAIL\n",
          "  2 -        Not Ready:   4 (0x04)    FAIL\n"}},
        {"fixed sense with VALID", 0xF0, std::nullopt, QZ_SG_DEVICE_CHECK_CONDITION_ERROR,
         {checkCondition, "  0 -         No Sense: 240 (0xF0)    FAIL\n",
          "  2 -        Not Ready:   4 (0x04)    FAIL\n"}},
        {"busy", 0x72, uint8_t{0x08}, QZ_SG_DEVICE_BUSY_ERROR,
         {"FATAL_ERROR: Firmware download failed with error: (0x11000003:QZ_SG_DEVICE_BUSY_ERROR). "}},
    };
    const std::string path = Write("fw.vic", mine);  // three segments
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0x72 is descriptor-format sense, 0x70 is fixed format, and 0xF0 is fixed format with the
        // VALID bit (0x80) set. The drive builds its failure sense in this format.
        drive->setFailureSenseFormat(c.senseFormat);
        // Fails the segment at 128 with sense key 4. In the busy case the sense is removed, and
        // the drive answers with SCSI status 0x08 (BUSY) instead.
        sim::Fault fault = sim::DownloadSegmentFault(128, sim::SenseSpec{0x04});
        if (c.scsiStatus) {
            fault.sense.reset();
            fault.scsiStatus = c.scsiStatus;
        }
        drive->injectFault(fault);
        // The journal is cleared per case, so the count of two below belongs to this run only.
        drive->clearJournal();

        const Outcome outcome = Update(target, path);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_THAT(outcome.message, testing::StartsWith(c.messageParts[0]));
        for (const std::string& part : c.messageParts)
            EXPECT_THAT(outcome.message, HasSubstr(part));
        // Every variant of the message ends with ". ".
        EXPECT_THAT(outcome.message, testing::EndsWith(". "));
        EXPECT_EQ(drive->journal().size(), 2u) << "the third segment is never sent";
        // The drive keeps only the first segment: 128 sectors of 512, that is 65536 bytes of the
        // image.
        EXPECT_EQ(Received(), std::vector<uint8_t>(mine.begin(), mine.begin() + 128 * 512));
    }
}

TEST_F(FirmwareUpdate, ImageBeyondWhatTheCommandAddressesFailsAsADownload)
{
    // 65536 sectors of 512 bytes plus one byte is 33554433 bytes, one byte beyond what the command
    // addresses. It is refused before any command is sent.
    const Outcome outcome = Update(target, Write("huge.vic", std::vector<char>(65536u * 512 + 1, 'x')));
    EXPECT_EQ(outcome.result, QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
    EXPECT_EQ(outcome.message, "FATAL_ERROR: Firmware download failed with error: "
                               "(0x00100006:QZ_SATA_INVALID_PARM_SPECIFIED_ERROR). ");
    EXPECT_TRUE(NothingSent());
}

TEST_F(FirmwareUpdate, NullFileOrNullMessage)
{
    char* raw = nullptr;
    // A null file path still gets a message buffer back. Passing a null message pointer as well
    // returns the same code.
    EXPECT_EQ(QZ_UpdateFlashware(&target, nullptr, &raw), QZ_PACKAGE_INVALID_ERROR);
    std::unique_ptr<char[]> message(raw);
    ASSERT_NE(raw, nullptr);
    EXPECT_STREQ(raw, "No firmware file was specified.  Please correct this and try again....\n");
    EXPECT_EQ(QZ_UpdateFlashware(&target, nullptr, nullptr), QZ_PACKAGE_INVALID_ERROR);
    EXPECT_TRUE(NothingSent());

    // Without a message the update runs as always and its text is dropped.
    EXPECT_EQ(QZ_UpdateFlashware(&target, dir.file("firmware.bin").c_str(), nullptr), QZ_PACKAGE_INVALID_ERROR);
    const std::string path = Write("fw.vic", mine);
    EXPECT_EQ(QZ_UpdateFlashware(&target, path.c_str(), nullptr), 0u);
    EXPECT_EQ(Received(), PaddedToSectors(mine));
    // With a null message pointer the drive's failure still sets the result: the first segment is
    // rejected with sense key 0x0B, and the check-condition code comes back.
    drive->injectFault(sim::DownloadSegmentFault(0, sim::SenseSpec{0x0B}));
    EXPECT_EQ(QZ_UpdateFlashware(&target, path.c_str(), nullptr), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
}

TEST_F(FirmwareUpdate, LongPathIsCutToTheMessageBuffer)
{
    // A path of over 9000 characters ending in ".Ffp" takes the no-route message. The path is cut
    // so the text fills the buffer to one character below QZ_UPDATE_MESSAGE_SIZE, with room left
    // for the terminator.
    const std::string path = "/nowhere/" + std::string(9000, 'p') + ".Ffp";
    const Outcome outcome = Update(target, path);
    EXPECT_EQ(outcome.result, QZ_PACKAGE_INVALID_ERROR);
    EXPECT_EQ(outcome.message.size(), QZ_UPDATE_MESSAGE_SIZE - 1);
    EXPECT_THAT(outcome.message, testing::StartsWith("The specified firmware file: /nowhere/ppp"));
}

TEST_F(FirmwareUpdate, BannersUnderTheDebugBit)
{
    const std::string path = Write("fw.vic", other);
    {
        // With the debug bit clear, the update prints nothing to standard output.
        StdoutCapture quiet;
        Update(target, path);
        EXPECT_EQ(quiet.finish(), "");
    }
    // ScopedValue sets DebugFlags to DEBUG_CORE_TRACE until the end of the test. The banners below
    // are framed by rules of 74 tildes.
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_CORE_TRACE);
    StdoutCapture out;
    Update(target, path);
    const std::string rule = std::string(74, '~') + "\n";
    const std::string printed = out.finish();
    // Even for a raw file, the banner prints the image name a package would have been searched
    // for.
    EXPECT_THAT(printed, testing::StartsWith(rule + " QZ_UpdateFlashware:\n" + rule +
                                             " Actual Flashware Filename: ABC12345.7.300.vic\n" +
                                             "               File To Use: " + path + "\n" + rule + rule +
                                             " QZ_UpdateFlashware:\n" + rule +
                                             " TargetDrive->DriveLabel: /dev/sg0\n" + "                  Buffer: "));
    // The buffer length printed is the raw 3000 bytes of the file, not a length padded to sectors.
    EXPECT_THAT(printed, testing::EndsWith("\n           Buffer Length: 3000\n" + rule));
}

// Two drives of different configurations found by discovery, updated from one
// package: each receives exactly its own image.
TEST_F(SimulatedDrivesTest, OnePackageUpdatesTwoDrivesEachWithItsOwnImage)
{
    // Drives at positions 2 and 5 with different configurations. The package also holds
    // "CFGA0001.7.301.vic", an image for a customer number neither drive has.
    sim::SimulatedDrive& first = bed.addDrive(2);
    first.setConfigurationId("CFGA0001");
    first.setCustomerIds(7, 300);
    sim::SimulatedDrive& second = bed.addDrive(5);
    second.setConfigurationId("CFGB0002");
    second.setCustomerIds(9, 12);

    const std::vector<char> imageA = TestImage(140000, 3);
    const std::vector<char> imageB = TestImage(9000, 4);
    TempDirectory dir;
    const std::string path = dir.file("release.FFP");
    PackageWriter()
        .addManifest("CFGB0002.9.12.vic", imageB)
        .addManifest("CFGA0001.7.300.vic", imageA)
        .addManifest("CFGA0001.7.301.vic", imageB)
        .writeTo(path);

    // The discovery list is value-initialized on the heap and filled by QZ_FindDrives. Each record
    // is then passed to the update just as discovery left it.
    auto list = std::make_unique<QZ_DriveDiscoveryList>();
    QZ_FindDrives(list.get());
    ASSERT_EQ(list->count, 2);
    for (int i = 0; i < list->count; ++i) {
        const Outcome outcome = Update(list->drives[i], path);
        EXPECT_EQ(outcome.result, 0u);
        EXPECT_EQ(outcome.message, Success);
    }
    EXPECT_EQ(first.downloadedImage(), PaddedToSectors(imageA));
    EXPECT_EQ(second.downloadedImage(), PaddedToSectors(imageB));
}

// A drive whose diagnostics read failed during discovery keeps a record with
// no configuration id and zero ids. Its image name ".0.0.vic" is part of any
// name of OEM 0 and customer 0, so a package must not be searched for it.
TEST_F(SimulatedDrivesTest, DriveWithoutConfigurationIdGetsNothingFromAPackage)
{
    sim::SimulatedDrive& drive = bed.addDrive(1);
    const sim::Sector info = drive.diagInfo();
    int reads = 0;
    // Answers the diagnostics-info action: the first call returns the record, and every later call
    // returns status 0xC009 with no data. Discovery therefore sees a valid signature but gets no
    // configuration.
    drive.setVendorAction(SCT_ACTION_DIAG_INFO, SCT_FUNCTION_DIAG_INFO, {[&reads, info](const sim::Sector&) {
                              // The signature check reads the record; the read of the record fails.
                              if (++reads == 1)
                                  return sim::SctResult{0, {info.begin(), info.end()}};
                              return sim::SctResult{0xC009, {}};
                          }});
    auto list = std::make_unique<QZ_DriveDiscoveryList>();
    QZ_FindDrives(list.get());
    ASSERT_EQ(list->count, 1);
    QZ_DiscoveredDrive& found = list->drives[0];
    ASSERT_STREQ(found.ConfigId, "");
    ASSERT_EQ(found.OemId, 0u);
    ASSERT_EQ(found.CustomerId, 0u);

    TempDirectory dir;
    const std::string package = dir.file("release.FFP");
    PackageWriter().addManifest("OTHERCFG.0.0.vic", TestImage(5000, 1)).writeTo(package);
    // Clears the commands discovery sent, so the empty journal below shows that the update sent
    // none.
    drive.clearJournal();
    const Outcome outcome = Update(found, package);
    EXPECT_EQ(outcome.result, QZ_PACKAGE_INVALID_ERROR);
    EXPECT_EQ(outcome.message,
              "FATAL_ERROR: Could not choose a flashware image: the drive /dev/sg1 reported no configuration id.");
    EXPECT_TRUE(drive.journal().empty());

    // A raw image names no configuration: it is sent as always.
    const std::string raw = dir.file("fw.vic");
    PackageTesting::WriteBytes(raw, TestImage(700, 2));
    EXPECT_EQ(Update(found, raw).result, 0u);
    EXPECT_EQ(drive.downloadedImage(), PaddedToSectors(TestImage(700, 2)));
}
