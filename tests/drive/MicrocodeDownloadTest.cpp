/*
 * Checks QZ_SATA::Feature3_DownloadMicroCode against a simulated drive that journals each command.
 * The image is padded to whole 512-byte sectors and sent in segments of at most 128 sectors; the
 * tests read each segment's registers, size and timeout back from the journal. A parameterized
 * suite covers image lengths, and single tests cover zero padding, the largest offset, a too-large
 * image, a failing segment and the debug trace.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "drive/QZ_SATA.h"

namespace {

std::vector<uint8_t> Image(size_t length)
{
    std::vector<uint8_t> image(length);
    for (size_t i = 0; i < length; ++i)
        image[i] = static_cast<uint8_t>((i * 31 + i / 512) | 1);  // no zero bytes
    return image;
}

// Expected registers and transfer length of one download command.
struct Segment {
    // Sectors in the segment; 128 shows as 0x80.
    uint8_t count;
    uint8_t lbaLow;
    // lbaMid and lbaHigh carry the segment's sector offset, low byte first: offset 128 gives 0x80
    // and 0.
    uint8_t lbaMid;
    uint8_t lbaHigh;
    // Bytes transferred: the sector count times 512.
    uint32_t bytes;
};

std::vector<sim::JournalEntry> DownloadCommands(const sim::SimulatedDrive& drive)
{
    std::vector<sim::JournalEntry> commands;
    // Keeps only the command 0x92 entries, the download commands.
    for (const sim::JournalEntry& e : drive.journal())
        if (e.ata.command == 0x92)
            commands.push_back(e);
    return commands;
}

}  // namespace

struct DownloadCase {
    const char* name;
    size_t length;
    std::vector<Segment> segments;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const DownloadCase& c, std::ostream* os)
{
    *os << c.name;
}

class MicrocodeDownload : public SimulatedDrivesTest, public testing::WithParamInterface<DownloadCase> {};

TEST_P(MicrocodeDownload, SendsTheImageInSegmentsOfAtMost128Sectors)
{
    const DownloadCase& c = GetParam();
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    const std::vector<uint8_t> image = Image(c.length);
    StdoutCapture out;
    // Success returns 0 and, without the debug bit, prints nothing.
    EXPECT_EQ(sata.Feature3_DownloadMicroCode(image.data(), static_cast<uint32_t>(image.size())), 0u);
    EXPECT_EQ(out.finish(), "");

    const auto commands = DownloadCommands(drive);
    ASSERT_EQ(commands.size(), c.segments.size());
    EXPECT_EQ(drive.journal().size(), commands.size()) << "nothing else is sent";
    for (size_t i = 0; i < commands.size(); ++i) {
        const sim::AtaRegisters& a = commands[i].ata;
        SCOPED_TRACE(i);
        EXPECT_EQ(a.feature, 0x03);
        EXPECT_EQ(a.count, c.segments[i].count);
        EXPECT_EQ(a.lbaLow, c.segments[i].lbaLow);
        EXPECT_EQ(a.lbaMid, c.segments[i].lbaMid);
        EXPECT_EQ(a.lbaHigh, c.segments[i].lbaHigh);
        EXPECT_EQ(commands[i].request.dxferLen, c.segments[i].bytes);
        // Every segment is sent with a timeout of 5000.
        EXPECT_EQ(commands[i].request.timeout, 5000u);
    }
    if (!c.segments.empty()) {
        // Checked only when something was sent: the drive's copy must equal the image zero-padded
        // to whole sectors.
        EXPECT_EQ(drive.downloadedImage(), PaddedToSectors(image)) << "the drive reassembles the image";
    }
}

// Example: 100000 bytes need 196 sectors (195.3 rounded up), sent as 128 sectors at offset 0 and
// 68 sectors, 34816 bytes, at offset 128.
INSTANTIATE_TEST_SUITE_P(
    Lengths, MicrocodeDownload,
    testing::Values(DownloadCase{"Empty", 0, {}},
                    DownloadCase{"OneByte", 1, {{1, 0, 0, 0, 512}}},
                    DownloadCase{"Exactly128Sectors", 65536, {{0x80, 0, 0, 0, 65536}}},
                    DownloadCase{"OneByteMore", 65537, {{0x80, 0, 0, 0, 65536}, {1, 0, 0x80, 0, 512}}},
                    DownloadCase{"HundredThousand", 100000, {{128, 0, 0, 0, 65536}, {68, 0, 128, 0, 34816}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatedDrivesTest, LastSectorIsPaddedWithZeros)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    const std::vector<uint8_t> image = Image(65537);
    ASSERT_EQ(sata.Feature3_DownloadMicroCode(image.data(), 65537), 0u);
    const auto commands = DownloadCommands(drive);
    ASSERT_EQ(commands.size(), 2u);
    const std::vector<uint8_t>& last = commands[1].dataOut;
    ASSERT_EQ(last.size(), 512u);
    EXPECT_EQ(last[0], image[65536]);
    // The one leftover byte leads the last sector, and 511 zeros follow it.
    EXPECT_EQ(std::vector<uint8_t>(last.begin() + 1, last.end()), std::vector<uint8_t>(511, 0));
}

TEST_F(SimulatedDrivesTest, LargestAddressableImageReachesTheLastOffset)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    // 65536 sectors is the most a 16-bit offset reaches: 512 segments, the last one at offset
    // 65408 = 0xFF80.
    const std::vector<uint8_t> image = Image(65536u * 512);
    ASSERT_EQ(sata.Feature3_DownloadMicroCode(image.data(), static_cast<uint32_t>(image.size())), 0u);
    const auto commands = DownloadCommands(drive);
    ASSERT_EQ(commands.size(), 512u);
    EXPECT_EQ(commands.back().ata.lbaMid, 0x80);
    EXPECT_EQ(commands.back().ata.lbaHigh, 0xFF);
    EXPECT_EQ(drive.downloadedImage(), image);
}

TEST_F(SimulatedDrivesTest, ImageBeyond65536SectorsIsRefusedBeforeSending)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    // One byte over 65536 sectors rounds up to 65537 sectors and is refused with nothing sent.
    const std::vector<uint8_t> image(65536u * 512 + 1, 0x5A);
    EXPECT_EQ(sata.Feature3_DownloadMicroCode(image.data(), static_cast<uint32_t>(image.size())),
              QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
    EXPECT_TRUE(drive.journal().empty());
}

TEST_F(SimulatedDrivesTest, FailingSegmentStopsTheDownload)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    // The segment at sector offset 128 fails; 300 sectors would otherwise go out as 128, 128 and
    // 44.
    drive.injectFault(sim::DownloadSegmentFault(128, sim::SenseSpec{0x04}));
    QZ_SATA sata("/dev/sg0");
    const std::vector<uint8_t> image = Image(300 * 512);
    EXPECT_EQ(sata.Feature3_DownloadMicroCode(image.data(), static_cast<uint32_t>(image.size())),
              QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    const auto commands = DownloadCommands(drive);
    ASSERT_EQ(commands.size(), 2u) << "the third segment is never sent";
    EXPECT_EQ(commands[1].ata.lbaMid, 128);
    EXPECT_EQ(drive.downloadedImage().size(), 128u * 512) << "only the first segment arrived";
}

TEST_F(SimulatedDrivesTest, DownloadTraceUnderTheDebugBit)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.injectFault(sim::DownloadSegmentFault(128, sim::SenseSpec{0x0B}));
    QZ_SATA sata("/dev/sg0");
    const std::vector<uint8_t> image = Image(100000);
    // With only DEBUG_COMMAND_TRACE in DebugFlags, the trace lines checked below are printed.
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    sata.Feature3_DownloadMicroCode(image.data(), static_cast<uint32_t>(image.size()));
    const std::string printed = out.finish();
    using testing::HasSubstr;
    // 100000 bytes pad to 100352 = 196 * 512 bytes; the progress lines count to sector 195, the
    // last index.
    EXPECT_THAT(printed, testing::StartsWith("Feature3_DownloadMicroCode: BufferLength-Original: 100000   "
                                             "BufferLength-Padded: 100352   Padded Sector Count:196 \n"));
    EXPECT_THAT(printed, HasSubstr("DownloadMicroCode Currently at Sector offset: [         0 -        128] of "
                                   "       195 \n"));
    EXPECT_THAT(printed, HasSubstr("DownloadMicroCode Currently at Sector offset: [       128 -        196] of "
                                   "       195 \n"));
    // The segment label, cut to fit the command's 63-character name.
    EXPECT_THAT(printed, HasSubstr("\n\nDownload Microcode - Feature 0x03 - Sector offset: [       128  (Before Send) "
                                   "START:"));
    // The failure line names the failing segment's sector range and the text of the sense key.
    EXPECT_THAT(printed, HasSubstr("DownloadMicroCode::  Feature 0x03 failed in sector range: [128 - 196] - ERROR: "
                                   "Device IOCTL could not be properly executed.  \n Sense Key: Command aborted\n"));
}
