/*
 * Checks QZ_SATA's SMART commands against a simulated drive on /dev/sg0. Each test sets the
 * drive's SMART record or injects a fault, calls QZ_SATA, then compares the returned code, the
 * captured stdout, the bytes handed back and the drive's journal of pass-through commands.
 * PutEntry lays attribute entries into a 512-byte record. The report tests rebuild the whole
 * expected text of GetSMARTDataText from that record and from tables of names and decoded details.
 * Error lines reach stdout only while DebugFlags holds DEBUG_COMMAND_TRACE, so failing calls are
 * run once quietly and once traced.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "drive/QZ_SATA.h"

using testing::HasSubstr;

namespace {

// One attribute entry of 12 bytes at entry index i of a SMART record.
void PutEntry(sim::Sector& record, size_t i, uint8_t id, uint16_t flags, uint8_t current, uint8_t worst,
              std::vector<uint8_t> bytes5to11)
{
    // Entries start after the two-byte revision at the front of the record and are 12 bytes apart,
    // so entry 29 occupies bytes 350 to 361.
    uint8_t* e = record.data() + 2 + 12 * i;
    e[0] = id;
    e[1] = static_cast<uint8_t>(flags);
    e[2] = static_cast<uint8_t>(flags >> 8);
    e[3] = current;
    e[4] = worst;
    // Pads with zeros or truncates to exactly seven raw bytes, so callers may pass fewer; {0x10,
    // 0x27} becomes 10 27 00 00 00 00 00.
    bytes5to11.resize(7, 0);
    memcpy(e + 5, bytes5to11.data(), 7);
}

// The rules of the report: 112 '~' and 113 '-'.
const std::string tildeRule = " " + std::string(112, '~') + " \n";
// The dash rule ends with four spaces before its line feed where the tilde rule has one, and the
// report must match both byte for byte.
const std::string dashRule = " " + std::string(113, '-') + "    \n";

}  // namespace

TEST_F(SimulatedDrivesTest, GetSMARTDataReadsTheRecordWithSmartReadData)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    sim::Sector record{};
    record[0] = 0x10;
    PutEntry(record, 0, 9, 0x0032, 99, 98, {0x10, 0x27});
    // Setting the last byte of the sector makes a short copy show up in the comparison below.
    record[511] = 0xA5;
    drive.setSmartData(record);
    QZ_SATA sata("/dev/sg0");
    uint8_t buffer[512];
    // Filling with 0xEE makes any byte that GetSMARTData leaves untouched differ from the record.
    memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(sata.GetSMARTData(buffer), 0u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), std::vector<uint8_t>(record.begin(), record.end()));

    const auto journal = drive.journal();
    ASSERT_EQ(journal.size(), 1u);
    const sim::JournalEntry& e = journal[0];
    // 0xA1 is the 12-byte ATA PASS-THROUGH, feature 0xD0 with 0x4F/0xC2 in LBA mid/high is SMART
    // READ DATA with its required signature, and count 1 asks for one 512-byte sector.
    EXPECT_EQ(e.ata.opcode, 0xA1);
    // Protocol byte 0x08 is PIO data-in shifted into bits 1 to 4; transfer byte 0x2E sets
    // check-condition, direction from the device, block units, and length taken from the sector
    // count.
    EXPECT_EQ(e.ata.protocolByte, 0x08);
    EXPECT_EQ(e.ata.transferByte, 0x2E);
    EXPECT_EQ(e.ata.feature, 0xD0);
    EXPECT_EQ(e.ata.count, 1);
    EXPECT_EQ(e.ata.lbaLow, 0);
    EXPECT_EQ(e.ata.lbaMid, 0x4F);
    EXPECT_EQ(e.ata.lbaHigh, 0xC2);
    EXPECT_EQ(e.request.dxferLen, 512u);
    // This is five seconds in SG_IO's millisecond units.
    EXPECT_EQ(e.request.timeout, 5000u);
}

// Describes one SMART on/off call: how to invoke it, the feature subcommand it must send, whether
// SMART should be enabled afterwards, and the prefix of its debug error line.
struct SwitchCase {
    const char* name;
    uint32_t (*call)(QZ_SATA&);
    uint8_t feature;
    bool enabledAfter;
    const char* errorLine;
};

// Lets GoogleTest print a case by its name rather than its raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

class SmartSwitch : public SimulatedDrivesTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(SmartSwitch, SendsANonDataSmartCommand)
{
    const SwitchCase& c = GetParam();
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    // Enable cases first disable SMART, so the enabled state checked afterwards comes from the
    // call under test.
    if (c.enabledAfter) {
        ASSERT_EQ(sata.DisableSMART(), 0u);
    }
    // Clearing the journal here keeps the setup's DisableSMART out of the command count below.
    drive.clearJournal();
    StdoutCapture out;
    EXPECT_EQ(c.call(sata), 0u);
    EXPECT_EQ(out.finish(), "");
    EXPECT_EQ(drive.smartEnabled(), c.enabledAfter);

    const auto commands = CommandsOf(drive, 0xB0);
    ASSERT_EQ(commands.size(), 1u);
    const sim::AtaRegisters& a = commands[0].ata;
    // 0x06 is the non-data protocol, and transfer byte 0x20 sets only check-condition, so no data
    // moves and count stays 0.
    EXPECT_EQ(a.protocolByte, 0x06);
    EXPECT_EQ(a.transferByte, 0x20);
    EXPECT_EQ(a.feature, c.feature);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.lbaMid, 0x4F);
    EXPECT_EQ(a.lbaHigh, 0xC2);
    EXPECT_EQ(commands[0].request.timeout, 5000u);
}

TEST_P(SmartSwitch, PrintsItsErrorLineOnlyInDebugMode)
{
    const SwitchCase& c = GetParam();
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    // The fault is injected before both calls below, and each of them expects the check-condition
    // error.
    drive.injectFault(AbortedCommands(2));
    {
        StdoutCapture quiet;
        EXPECT_EQ(c.call(sata), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
        EXPECT_EQ(quiet.finish(), "");
    }
    // Only with DEBUG_COMMAND_TRACE set does the same failure print the call's error line followed
    // by the device error text.
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    EXPECT_EQ(c.call(sata), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    EXPECT_THAT(out.finish(), HasSubstr(std::string(c.errorLine) +
                                        "Device IOCTL could not be properly executed.  \n Sense Key: Command aborted\n"));
}

// Each case runs both tests above. EnableWithMessage covers the EnableSMART overload that takes a
// string, and the last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Switches, SmartSwitch,
    testing::Values(SwitchCase{"Disable", [](QZ_SATA& s) { return s.DisableSMART(); }, 0xD9, false,
                               "DisableSMART:: ERROR: "},
                    SwitchCase{"Enable", [](QZ_SATA& s) { return s.EnableSMART(); }, 0xD8, true,
                               "EnableSMART:: ERROR: "},
                    SwitchCase{"EnableWithMessage",
                               [](QZ_SATA& s) {
                                   // The message is discarded; this case checks only that
                                   // overload's code, output and command.
                                   std::string message;
                                   return s.EnableSMART(message);
                               },
                               0xD8, true, "EnableSMART:: ERROR: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatedDrivesTest, EnableSMARTHandsBackTheErrorTextOnlyOnFailure)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    std::string message = "untouched";
    // On success, the string passed in is left as it was.
    EXPECT_EQ(sata.EnableSMART(message), 0u);
    EXPECT_EQ(message, "untouched");

    // After the abort, the same string receives the device error text: the sense key followed by
    // an empty status line.
    drive.injectFault(AbortedCommands());
    EXPECT_EQ(sata.EnableSMART(message), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    EXPECT_THAT(message, testing::StartsWith("Device IOCTL could not be properly executed.  \n Sense Key: Command "
                                             "aborted\n Status: \n"));
}

TEST_F(SimulatedDrivesTest, FailedSmartReadGivesNoReport)
{
    bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    ASSERT_EQ(sata.DisableSMART(), 0u);  // the drive then aborts SMART READ DATA

    uint8_t buffer[512];
    memset(buffer, 0xEE, sizeof buffer);
    {
        StdoutCapture quiet;
        EXPECT_EQ(sata.GetSMARTData(buffer), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
        EXPECT_EQ(quiet.finish(), "");
    }
    // Although the buffer was filled with 0xEE, a failed read leaves it all zeros.
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), std::vector<uint8_t>(512, 0)) << "nothing was transferred";
    // GetSMARTDataText returns null instead of a report when the SMART read fails.
    EXPECT_EQ(sata.GetSMARTDataText(), nullptr);

    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    sata.GetSMARTData(buffer);
    EXPECT_THAT(out.finish(), HasSubstr("GetSMARTData:: ERROR: Device IOCTL could not be properly executed."));
}

TEST_F(SimulatedDrivesTest, SmartReportOfAHandBuiltRecord)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    sim::Sector record{};
    // The revision is little-endian: 0x02 | 0x01 << 8 = 0x0102 = 258, printed in decimal and as
    // eight hex digits.
    record[0] = 0x02;  // revision 258
    record[1] = 0x01;
    // Raw 10 27 is 0x2710 = 10000 hours.
    PutEntry(record, 0, 9, 0x0032, 100, 99, {0x10, 0x27, 0x00, 0x00});
    // The raw pairs 1E 00, 46 00 and 0A 00 decode to current 30, max 70 and min 10, while the
    // Value column shows the normalized current byte, 70.
    PutEntry(record, 1, 194, 0x0022, 70, 30, {0x1E, 0x00, 0x46, 0x00, 0x0A, 0x00});
    // Seven bytes into one 64-bit number: above 2^48, so no 32-bit cut.
    PutEntry(record, 2, 100, 0x0000, 1, 2, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07});
    // The error count takes bytes 9 to 11, the byte after the raw value included.
    PutEntry(record, 3, 1, 0x000F, 200, 253, {0xE8, 0x03, 0x00, 0x00, 0x01, 0x00, 0x01});
    // Ids without a known name, such as 2 here and 243 below, get N/A for both name and details,
    // whatever their flags or raw bytes.
    PutEntry(record, 4, 2, 0x0001, 5, 6, {0xFF});
    PutEntry(record, 5, 230, 0x0013, 100, 100, {0x12, 0x34});
    PutEntry(record, 6, 243, 0xFFFF, 255, 255, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // Only 2C 01 is read, giving 0x012C = 300 ms; the third raw byte, 0x99, does not appear.
    PutEntry(record, 7, 235, 0x0032, 100, 100, {0x2C, 0x01, 0x99});
    // Entry 29 is the last of the 30 slots, and raw 40 42 0F 00 is 0x0F4240 = 1000000. Entries 8
    // to 28 stay zero, so they print id 0.
    PutEntry(record, 29, 242, 0x0032, 100, 100, {0x40, 0x42, 0x0F, 0x00});
    drive.setSmartData(record);

    struct Row {
        int id;
        const char* name;
        int current;
        const char* details;
    };
    // Elements 8 to 29 of this array are zero-filled here and set below.
    const Row rows[30] = {
        {9, "Power-On Hours (POH)", 100, "10000 Hours"},
        {194, "Temperature", 70, "Current: 30, Max: 70, Min: 10"},
        {100, "Gigabytes Erased", 1, "1976943448883713"},
        {1, "Raw Read Error Rate", 200, "Sectors Read: 1000, Read Errors: 65537"},
        {2, "N/A", 5, "N/A"},
        {230, "Life Curve Status", 100, "Positive Write Life=100, Throthling=90"},
        {243, "N/A", 255, "N/A"},
        {235, "SuperCap health", 100, "Latest SuperCap Discharge Time: 300 ms"},
    };
    std::vector<Row> all(rows, rows + 30);
    for (size_t i = 8; i < 29; ++i)
        all[i] = {0, "N/A", 0, "N/A"};
    all[29] = {242, "Lifetime Reads from Host", 100, "Count of 64 GB bytes Read: 1000000"};

    std::string expected;
    expected += tildeRule;
    expected += "    SMART Attributes Data For Device: /dev/sg0                                             \n";
    expected += tildeRule;
    expected += "                  SMART Revision:          258  (0x00000102)                                     \n";
    expected += dashRule;
    expected += "  No.    ID   Flags   Max   Current  Data                                             \n";
    expected += dashRule;
    for (int i = 0; i < 30; ++i) {
        // Each raw-table row is computed from the record itself, using the same 2 + 12 * i offset
        // as PutEntry.
        const uint8_t* e = record.data() + 2 + 12 * i;
        expected += Formatted(" %2d %6d    0x%04X %4d    %4d    0x %02X %02X %02X %02X %02X %02X %02X   \n", i, e[0],
                           e[1] | e[2] << 8, e[4], e[3], e[5], e[6], e[7], e[8], e[9], e[10], e[11]);
    }
    // Two blank lines separate the raw table from the named table, which has a dash rule after
    // every row.
    expected += "\n\n" + dashRule;
    expected += Formatted(" %-3s %-3s  %-64s  %-4s %-128s \n", "No.", "ID", "Name", "Value", "Details");
    expected += dashRule;
    for (int i = 0; i < 30; ++i) {
        expected += Formatted(" %-3d %-3d  %-64s  %-4d  %-128s \n", i, all[i].id, all[i].name, all[i].current,
                           all[i].details);
        expected += dashRule;
    }
    expected += tildeRule;

    QZ_SATA sata("/dev/sg0");
    std::unique_ptr<char[]> text = sata.GetSMARTDataText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text.get()), expected);
    // One row spelled out literally pins the column layout, so the check does not rest only on the
    // same format string the expectation was built with.
    EXPECT_THAT(expected, HasSubstr("  0      9    0x0032   99     100    0x 10 27 00 00 00 00 00   \n"))
        << "worst under Max, current under Current";
}

TEST_F(SimulatedDrivesTest, SmartReportNamesEveryKnownAttribute)
{
    struct Known {
        uint8_t id;
        const char* name;
        const char* details;  // of raw bytes 01 02 03 04 05 06 07
    };
    // Raw 01..07 decodes as 67305985 (0x04030201) from four bytes, 513 (0x0201) from two, 460293
    // (0x070605) from bytes 9 to 11, and 513/1027/1541 from three 16-bit pairs for the
    // temperatures; 231 prints fixed text.
    const Known known[] = {
        {5, "Retired Block Count", "67305985"},
        {12, "Device Power Cycle Count", "67305985"},
        {13, "Soft Read Error Rate", "Sectors Read: 67305985, Soft Read Errors: 460293"},
        {170, "Reserve Block Count", "67305985"},
        {171, "Program Fail Count", "67305985"},
        {172, "Erase Fail Count", "67305985"},
        {174, "Unexpected Power Loss Count", "67305985"},
        {177, "Wear Range Delta", "67305985"},
        {181, "Program Fail Count", "67305985"},
        {182, "Erase Fail Count", "67305985"},
        {184, "Reported I/O Error Detection Code Errors", "67305985"},
        {187, "Reported Uncorrectable Errors", "513"},
        {190, "Temperature 1", "Current: 513, Max: 1027, Min: 1541"},
        {195, "On-the-Fly ECC Uncorrectable Error Count", "Sectors Read: 67305985, UECC Count: 460293"},
        {196, "Reallocation Event Count", "67305985"},
        {198, "Uncorrectable Sector Count", "513"},
        {199, "SATA R-Errors (CRC) Error Count", "67305985"},
        {201, "Uncorrectable Soft Read Error Rate", "Sectors Read: 67305985, Soft UECC Count: 460293"},
        {204, "Soft ECC Correction Rate", "Sectors Read: 67305985, Soft ECC Correction Count: 460293"},
        {231, "SSD Life Left", "100=Full Life Left, 0=Insufficient Blocks Remaining"},
        {232, "Available Reserved Space", "67305985"},
        {236, "Temperature 2", "Current: 513, Max: 1027, Min: 1541"},
        {241, "Lifetime Writes from Host", "Count of 64 GB bytes Written: 67305985"},
    };
    sim::SimulatedDrive& drive = bed.addDrive(0);
    sim::Sector record{};
    // The 23 known ids fill slots 0 to 22 of the 30, each with current 42.
    for (size_t i = 0; i < std::size(known); ++i)
        PutEntry(record, i, known[i].id, 0, 42, 0, {1, 2, 3, 4, 5, 6, 7});
    drive.setSmartData(record);
    QZ_SATA sata("/dev/sg0");
    std::unique_ptr<char[]> text = sata.GetSMARTDataText();
    ASSERT_NE(text, nullptr);
    for (size_t i = 0; i < std::size(known); ++i)
        EXPECT_THAT(text.get(), HasSubstr(Formatted(" %-3d %-3d  %-64s  %-4d  %-128s \n", int(i), known[i].id,
                                                 known[i].name, 42, known[i].details)));
}

TEST_F(SimulatedDrivesTest, DefaultDriveHasSmartDataToReport)
{
    bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    // With no setSmartData call, the drive's own default record must still yield a report naming
    // Power-On Hours.
    std::unique_ptr<char[]> text = sata.GetSMARTDataText();
    ASSERT_NE(text, nullptr);
    EXPECT_THAT(text.get(), HasSubstr("Power-On Hours (POH)"));
}
