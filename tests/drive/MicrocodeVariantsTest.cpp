/*
 * Checks the QZ_SATA microcode download paths against a simulated drive. It covers the one-command
 * downloads for features 0x07 and 0x01, which are called through member pointers so each test runs
 * both. It also covers the file entry points, which read an image and pick a subcommand from a
 * feature number. Each test adds drive 0, opens a QZ_SATA on /dev/sg0, and reads the drive's
 * journal to see which commands arrived and with which registers and lengths. Stdout is captured
 * to show that nothing is printed unless the command-trace debug bit is set.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "PackageWriter.h"
#include "drive/QZ_SATA.h"

using PackageTesting::TempDirectory;
using PackageTesting::WriteBytes;
using testing::HasSubstr;

namespace {

using OnePiece = uint32_t (QZ_SATA::*)(const uint8_t*, uint32_t);

// Pairs a one-command download method with the feature register value the drive must see for it,
// so a single parameterized body can test both subcommands.
struct Subcommand {
    const char* name;
    OnePiece download;
    uint8_t feature;
};

// Both one-command subcommands. The parameterized suite and the refusal loop both walk this table,
// so an added entry is exercised by each of them.
const Subcommand subcommands[] = {
    {"Feature7", &QZ_SATA::Feature7_DownloadMicroCode, 0x07},
    {"Feature1", &QZ_SATA::Feature1_DownloadMicroCode, 0x01},
};

// Expected registers for an image of length bytes. The sector count is rounded up; its low byte
// goes into count and its high byte into lbaLow, and bytes is that count times 512. For 131073
// bytes that is 257 sectors, so count 0x01, lbaLow 0x01 and 131584 bytes.
struct Encoding {
    size_t length;
    uint8_t count;
    uint8_t lbaLow;
    uint32_t bytes;
};

// Prints parameters by name or length in gtest failure messages instead of as raw bytes.
void PrintTo(const Subcommand& s, std::ostream* os)
{
    *os << s.name;
}

void PrintTo(const Encoding& e, std::ostream* os)
{
    *os << e.length << " bytes";
}

}  // namespace

class OnePieceDownload : public SimulatedDrivesTest,
                         public testing::WithParamInterface<std::tuple<Subcommand, Encoding>> {};

TEST_P(OnePieceDownload, SendsTheWholeImageInOneCommand)
{
    const auto& [sub, encoding] = GetParam();
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    const std::vector<char> image = TestImage(encoding.length, 1);
    // Captured so the check below can prove that a successful download prints nothing while the
    // debug bit is clear.
    StdoutCapture out;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image.data());
    // The member pointer selects Feature7 or Feature1 at run time; zero means success.
    EXPECT_EQ((sata.*sub.download)(bytes, static_cast<uint32_t>(image.size())), 0u);
    EXPECT_EQ(out.finish(), "");

    // Filters to commands with code 0x92. The whole-journal size check that follows also proves no
    // other command went out before or after.
    const auto commands = CommandsOf(drive, 0x92);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(drive.journal().size(), 1u);
    const sim::JournalEntry& e = commands[0];
    EXPECT_EQ(e.ata.opcode, 0xA1);
    EXPECT_EQ(e.ata.protocolByte, 0x0A);
    EXPECT_EQ(e.ata.transferByte, 0x26);
    EXPECT_EQ(e.ata.feature, sub.feature);
    // Count and lbaLow together carry the 16-bit sector count, split as described in Encoding.
    EXPECT_EQ(e.ata.count, encoding.count);
    EXPECT_EQ(e.ata.lbaLow, encoding.lbaLow);
    EXPECT_EQ(e.ata.lbaMid, 0);
    EXPECT_EQ(e.ata.lbaHigh, 0);
    EXPECT_EQ(e.request.dxferLen, encoding.bytes);
    EXPECT_EQ(e.request.timeout, 90000u);
    // The drive-side copy ends on a sector boundary, so a 1-byte image arrives as 512 bytes.
    EXPECT_EQ(drive.wholeImageDownload(sub.feature), PaddedToSectors(image)) << "zero-padded to whole sectors";
}

// Lengths 1, 65536, 131072 and 131073 cover the smallest image and 128 sectors. They also cover
// 256 sectors, the first count whose low byte is zero, and one sector past it, each for both
// subcommands.
INSTANTIATE_TEST_SUITE_P(Registers, OnePieceDownload,
                         testing::Combine(testing::ValuesIn(subcommands),
                                          testing::Values(Encoding{1, 0x01, 0x00, 512},
                                                          Encoding{65536, 0x80, 0x00, 65536},
                                                          Encoding{131072, 0x00, 0x01, 131072},
                                                          Encoding{131073, 0x01, 0x01, 131584})),
                         [](const auto& info) {
                             // Produces names such as Feature7_131073, so a failing pair is
                             // readable in the test list.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param).length);
                         });

// Each refused call must return before any command goes out, which the empty journal at the end
// checks across all inputs and both subcommands.
TEST_F(SimulatedDrivesTest, OnePieceDownloadRefusesWhatItCannotEncode)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    const std::vector<uint8_t> tooLarge(65536u * 512, 0x5A);  // the block count would wrap to 0
    const uint8_t one = 1;
    for (const Subcommand& sub : subcommands) {
        SCOPED_TRACE(sub.name);
        // A non-null pointer with length 0 is refused just as a null pointer is.
        EXPECT_EQ((sata.*sub.download)(&one, 0), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR) << "empty image";
        EXPECT_EQ((sata.*sub.download)(nullptr, 0), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
        EXPECT_EQ((sata.*sub.download)(tooLarge.data(), static_cast<uint32_t>(tooLarge.size())),
                  QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
        // One byte past 65535 whole sectors also rounds up to 65536 sectors, so the rounded count
        // is what gets checked, not only the raw size.
        EXPECT_EQ((sata.*sub.download)(tooLarge.data(), static_cast<uint32_t>(tooLarge.size() - 512 + 1)),
                  QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
    }
    EXPECT_TRUE(drive.journal().empty());
}

TEST_F(SimulatedDrivesTest, OnePieceDownloadTraceUnderTheDebugBit)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    // Both downloads below depend on this injected fault to fail with a check condition.
    drive.injectFault(AbortedCommands(2));
    QZ_SATA sata("/dev/sg0");
    const std::vector<char> image = TestImage(1000, 2);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image.data());
    {
        // With the debug bit clear, even a failing download prints nothing.
        StdoutCapture quiet;
        EXPECT_EQ(sata.Feature7_DownloadMicroCode(bytes, 1000), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
        EXPECT_EQ(quiet.finish(), "");
    }
    // DebugFlags holds the command-trace bit for the rest of the test.
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    EXPECT_EQ(sata.Feature1_DownloadMicroCode(bytes, 1000), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    const std::string printed = out.finish();
    // 1000 bytes round up to two 512-byte sectors, hence the padded length 1024 and the count of
    // 2.
    EXPECT_THAT(printed, testing::StartsWith("Feature1_DownloadMicroCode: BufferLength-Original: 1000   "
                                             "BufferLength-Padded: 1024   Padded Sector Count:2 \n"));
    EXPECT_THAT(printed, HasSubstr("\n\nDownload Microcode - Feature 0x01 (Before Send) START:"));
    EXPECT_THAT(printed, HasSubstr("DownloadMicroCode::  Feature 0x01 - ERROR: Device IOCTL could not be properly "
                                   "executed.  \n Sense Key: Command aborted\n"));

    // A fresh fault so that the Feature7 download fails too and its error trace can be checked.
    drive.injectFault(AbortedCommands());
    StdoutCapture seven;
    sata.Feature7_DownloadMicroCode(bytes, 1000);
    const std::string printedSeven = seven.finish();
    EXPECT_THAT(printedSeven, testing::StartsWith("Feature7_DownloadMicroCode: BufferLength-Original: 1000   "));
    EXPECT_THAT(printedSeven, HasSubstr("\n\nDownload Microcode - Feature 0x07 (Before Send) START:"));
    EXPECT_THAT(printedSeven, HasSubstr("DownloadMicroCode:: Feature 0x07 - ERROR: Device IOCTL"));
}

// The feature number passed in and the feature register expected on every command; 0 means the
// call must be refused with nothing sent.
struct FileFeature {
    int feature;
    int subcommand;  // 0: refused
};

void PrintTo(const FileFeature& c, std::ostream* os)
{
    *os << "feature " << c.feature;
}

class DownloadMicroCodeFile : public SimulatedDrivesTest, public testing::WithParamInterface<FileFeature> {};

TEST_P(DownloadMicroCodeFile, DispatchesOnTheFeature)
{
    const FileFeature& c = GetParam();
    sim::SimulatedDrive& drive = bed.addDrive(0);
    TempDirectory dir;
    // 70000 bytes is 137 sectors. Features 1 and 7 send them in one command; feature 3 sends 128
    // and then 9 sectors in two commands.
    const std::vector<char> image = TestImage(70000, 3);
    WriteBytes(dir.file("fw.vic"), image);
    QZ_SATA sata("/dev/sg0");
    const uint32_t result = sata.DownloadMicroCodeFile(dir.file("fw.vic").c_str(), c.feature);

    const auto commands = CommandsOf(drive, 0x92);
    if (c.subcommand == 0) {
        EXPECT_EQ(result, QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
        EXPECT_TRUE(commands.empty());
        return;
    }
    EXPECT_EQ(result, 0u);
    ASSERT_FALSE(commands.empty());
    for (const sim::JournalEntry& e : commands)
        EXPECT_EQ(e.ata.feature, c.subcommand);
    // Feature 3 leaves its image in the drive's segmented download buffer, the others in the
    // whole-image buffer for their feature.
    if (c.subcommand == 3) {
        EXPECT_EQ(commands.size(), 2u) << "segments of at most 128 sectors";
        EXPECT_EQ(drive.downloadedImage(), PaddedToSectors(image));
    } else {
        EXPECT_EQ(commands.size(), 1u);
        EXPECT_EQ(drive.wholeImageDownload(static_cast<uint8_t>(c.subcommand)), PaddedToSectors(image));
    }
}

// Only the known subcommands: an unknown feature must not download and save.
INSTANTIATE_TEST_SUITE_P(Features, DownloadMicroCodeFile,
                         testing::Values(FileFeature{1, 1}, FileFeature{3, 3}, FileFeature{7, 7}, FileFeature{0, 0},
                                         FileFeature{2, 0}, FileFeature{8, 0}, FileFeature{-1, 0}));

TEST_F(SimulatedDrivesTest, DownloadMicroCodeFileThatCannotBeRead)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    TempDirectory dir;
    // A file with no bytes is reported as not found, not as an invalid parameter.
    WriteBytes(dir.file("empty.vic"), {});
    QZ_SATA sata("/dev/sg0");
    EXPECT_EQ(sata.DownloadMicroCodeFile(nullptr, 7), QZ_SATA_INVALID_FILENAME_ERROR);
    EXPECT_EQ(sata.DownloadMicroCodeFile(dir.file("empty.vic").c_str(), 7), QZ_SATA_FILE_NOT_FOUND_ERROR);

    StdoutCapture out;
    // A missing file is retried with sleeps. The fixture's clock records them, so their count
    // shows the wait lasted about a minute.
    EXPECT_EQ(sata.DownloadMicroCodeFile(dir.file("missing.vic").c_str(), 7), QZ_SATA_FILE_NOT_FOUND_ERROR);
    EXPECT_THAT(out.finish(), HasSubstr("Could not open the file <" + dir.file("missing.vic") + ">....Retrying"));
    EXPECT_GT(clock.sleeps.size(), 59u) << "the file is waited for about a minute";
    EXPECT_TRUE(drive.journal().empty());

    // With tracing on, the only output for an empty file is its filename line.
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture named;
    sata.DownloadMicroCodeFile(dir.file("empty.vic").c_str(), 7);
    EXPECT_EQ(named.finish(), "Download Microcode Filename: " + dir.file("empty.vic") + "\n");
}

// The Feature7 file variant sends a whole file in one command. An empty file is refused before
// sending, so the command count stays at one.
TEST_F(SimulatedDrivesTest, Feature7DownloadOfAFile)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    TempDirectory dir;
    const std::vector<char> image = TestImage(5000, 9);
    WriteBytes(dir.file("fw.vic"), image);
    WriteBytes(dir.file("empty.vic"), {});
    QZ_SATA sata("/dev/sg0");
    EXPECT_EQ(sata.Feature7_DownloadMicroCodeFile(dir.file("fw.vic")), 0u);
    EXPECT_EQ(drive.wholeImageDownload(0x07), PaddedToSectors(image));
    EXPECT_EQ(sata.Feature7_DownloadMicroCodeFile(dir.file("empty.vic")), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
    EXPECT_EQ(CommandsOf(drive, 0x92).size(), 1u);
}

// Unlike DownloadMicroCodeFile, this variant fails at once on a missing file. It returns its own
// code and prints one line, with no sleep between attempts.
TEST_F(SimulatedDrivesTest, Feature7DownloadOfAMissingFile)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    TempDirectory dir;
    QZ_SATA sata("/dev/sg0");
    StdoutCapture out;
    EXPECT_EQ(sata.Feature7_DownloadMicroCodeFile(dir.file("missing.vic")), 0x10090027u);
    EXPECT_EQ(out.finish(), "Could not open file: " + dir.file("missing.vic") + "\n");
    EXPECT_TRUE(drive.journal().empty());
    EXPECT_TRUE(clock.sleeps.empty()) << "no retries";
}
