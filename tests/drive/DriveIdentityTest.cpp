/*
 * Checks QZ_SATA's identity calls against drives added to a simulated bed: Identify, GetDiagInfo
 * with its short and long waits, the diagnostics text report, and the signature check behind
 * IsSupportedDrive. A drive added at index N is reached as /dev/sgN, and a node with no drive
 * added stands for an unreachable device. Failure tests check both the returned code and that the
 * caller's 512-byte record comes back all zero.
 */
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "drive/DriveRecords.h"
#include "drive/QZ_SATA.h"

namespace {

// Copies n bytes (512 by default) from a raw record so gtest can compare and print it.
std::vector<uint8_t> Bytes(const uint8_t* data, size_t n = 512)
{
    return std::vector<uint8_t>(data, data + n);
}

std::vector<uint8_t> Bytes(const sim::Sector& sector)
{
    return std::vector<uint8_t>(sector.begin(), sector.end());
}

const std::vector<uint8_t> Zeros(512, 0);

// The drive answers C000h with this exit status instead of the record.
void FailDiagInfo(sim::SimulatedDrive& drive, uint16_t status)
{
    // Replaces the drive's handler for the diagnostics action and function, so every request gets
    // only this exit status and no record.
    drive.setVendorAction(SCT_ACTION_DIAG_INFO, SCT_FUNCTION_DIAG_INFO,
                          {[status](const sim::Sector&) { return sim::SctResult{status, {}}; }});
}

}  // namespace

// Identify is a single ATA command: one journal entry with command ECh, a count of 1 and a 5000 ms
// timeout, and no SCT steps.
TEST_F(SimulatedDrivesTest, IdentifyReadsTheIdentifyData)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setModel("IDENTIFY ME");
    QZ_SATA sata("/dev/sg0");
    uint8_t record[512];
    EXPECT_EQ(sata.Identify(record), 0u);
    EXPECT_EQ(Bytes(record), Bytes(drive.identifyData()));

    const auto journal = drive.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].ata.command, 0xEC);
    EXPECT_EQ(journal[0].ata.count, 1);
    EXPECT_EQ(journal[0].request.timeout, 5000u);
}

// The 0xFF fill shows the record is zeroed even though nothing could be sent. Without trace
// nothing is printed; with trace, the open error and a blank line come last.
TEST_F(SimulatedDrivesTest, IdentifyOnAnUnreachableNode)
{
    QZ_SATA sata("/dev/sg9");
    uint8_t record[512];
    memset(record, 0xFF, sizeof record);
    StdoutCapture quiet;
    EXPECT_EQ(sata.Identify(record), QZ_SATA_DEVICE_NOT_PRESENT_ERROR);
    EXPECT_EQ(quiet.finish(), "");
    EXPECT_EQ(Bytes(record), Zeros);

    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    sata.Identify(record);
    const std::string line = "Identify:: ERROR: Could not open target device: /dev/sg9\n\n";
    EXPECT_THAT(out.finish(), testing::EndsWith(line)) << "after the command dump";
}

// The journal shows three transfers, the first being the key sector with action C000h and function
// 0. The customer IDs parsed from the copied record match those set on the drive.
TEST_F(SimulatedDrivesTest, GetDiagInfoReadsTheRecordThroughSct)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setCustomerIds(0x01020304, 0x0A0B0C0D);
    QZ_SATA sata("/dev/sg0");
    uint8_t record[512];
    EXPECT_EQ(sata.GetDiagInfo(record), 0u);
    EXPECT_EQ(Bytes(record), Bytes(drive.diagInfo()));

    const DiagInfoRecord info = ParseDiagInfoRecord(record);
    EXPECT_EQ(info.customerId1, 0x01020304u);
    EXPECT_EQ(info.customerId2, 0x0A0B0C0Du);

    const auto journal = drive.journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_TRUE(journal[0].keySector);
    EXPECT_EQ(journal[0].sctAction, 0xC000);
    EXPECT_EQ(journal[0].sctFunction, 0);
}

TEST_F(SimulatedDrivesTest, GetDiagInfoReturnsTheMismatchingStatusWithAZeroBuffer)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    // Nine status reads carry extended status C005h; GetDiagInfo returns that code silently and
    // zeroes the record.
    sim::StatusOverride mismatch;
    mismatch.extendedStatus = 0xC005;
    mismatch.reads = 9;
    drive.overrideStatus(mismatch);
    uint8_t record[512];
    memset(record, 0xFF, sizeof record);
    StdoutCapture out;
    EXPECT_EQ(sata.GetDiagInfo(record), 0xC005u);
    EXPECT_EQ(out.finish(), "");
    EXPECT_EQ(Bytes(record), Zeros);
}

TEST_F(SimulatedDrivesTest, GetDiagInfoNeverReportsAnUnfinishedWaitAsSuccess)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    sim::StatusOverride busyState;
    // The short wait gives up within these 9 busy reads and reports QZ_SATA_TIMEOUT_ERROR, never
    // 0.
    busyState.deviceState = 1;  // status 0, but the drive is not done
    busyState.reads = 9;
    drive.overrideStatus(busyState);
    uint8_t record[512];
    EXPECT_EQ(sata.GetDiagInfo(record), QZ_SATA_TIMEOUT_ERROR);
    EXPECT_EQ(Bytes(record), Zeros);
}

TEST_F(SimulatedDrivesTest, LongWaitOutlastsWhatTheShortWaitGivesUp)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    sim::StatusOverride slow;
    slow.deviceState = 1;
    // With 100 busy reads, GetDiagInfoLongWait still finishes and copies the record, while
    // GetDiagInfo times out.
    slow.reads = 100;
    drive.overrideStatus(slow);
    uint8_t record[512];
    EXPECT_EQ(sata.GetDiagInfoLongWait(record), 0u);
    EXPECT_EQ(Bytes(record), Bytes(drive.diagInfo()));

    // Applied again so the short wait faces the same 100-read slow state.
    drive.overrideStatus(slow);
    EXPECT_EQ(sata.GetDiagInfo(record), QZ_SATA_TIMEOUT_ERROR);
}

TEST_F(SimulatedDrivesTest, GetDiagInfoPrintsItsErrorLineForAFailedSend)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    sim::Fault fault;
    fault.sense = sim::SenseSpec{0x0B};
    // Only commands with lbaLow E1h get sense key 0Bh, which the error line prints as "Command
    // aborted".
    fault.matches = [](const sim::AtaRegisters& a) { return a.lbaLow == 0xE1; };  // the data read
    drive.injectFault(fault);
    QZ_SATA sata("/dev/sg0");
    uint8_t record[512];
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    EXPECT_EQ(sata.GetDiagInfo(record), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    const std::string printed = out.finish();
    EXPECT_THAT(printed, testing::HasSubstr("GetDiagInfo:: ERROR: Device IOCTL could not be properly executed.  \n "
                                            "Sense Key: Command aborted\n"));
    EXPECT_EQ(Bytes(record), Zeros);
}

TEST_F(SimulatedDrivesTest, DiagInfoTextReport)
{
    // The drive is added at index 3, so it is reached as /dev/sg3.
    sim::SimulatedDrive& drive = bed.addDrive(3);
    drive.setDiagInfoBytes(0, {0x2A, 0, 0, 0, 0x05, 0x00});  // revision 42, unlock level 5
    drive.setCustomerIds(65536, 7);
    drive.setConfigurationId("AB\x01\xFF");
    QZ_SATA sata("/dev/sg3");
    std::unique_ptr<char[]> text = sata.GetDiagInfoText();
    ASSERT_TRUE(text);

    const std::string tilde = " " + std::string(103, '~') + " \n";
    const std::string dash = " " + std::string(80, '-') + "    \n";
    // Configuration ID prints 8 bytes, with the 4 bytes set here padded by zeros. Firmware and
    // hardware revisions print 16 bytes in two rows of 8, holding whatever the simulated drive
    // stores there. Customer ID 65536 prints as 0x10000, wider than the other 4-digit hex fields.
    const std::string expected =
        tilde +
        "    Diagnostics Information Data For Device: /dev/sg3                                      \n" + tilde +
        "            Diagnostics Revision:         42  (0x002A)                                     \n" + dash +
        "            Current Unlock Level:            5  (0x0005)                                     \n" + dash +
        "                  Customer ID #1:      65536  (0x10000)                                     \n" + dash +
        "                  Customer ID #2:          7  (0x0007)                                     \n" + dash +
        "                Configuration ID: 0x41 42 01 FF 00 00 00 00          \n" + dash +
        "               Firmware Revision: 0x10 11 12 13 14 15 16 17          \n"
        "                                    18 19 1A 1B 1C 1D 1E 1F          \n" +
        dash +
        "               Hardware Revision: 0x20 21 22 23 24 25 26 27          \n"
        "                                    28 29 2A 2B 2C 2D 2E 2F          \n" +
        tilde;
    EXPECT_EQ(std::string(text.get()), expected);
}

TEST_F(SimulatedDrivesTest, DiagInfoTextIsNullWhenTheRecordCannotBeRead)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    FailDiagInfo(drive, 0xC005);
    QZ_SATA sata("/dev/sg0");
    // GetDiagInfoText returns null when the diagnostics record cannot be read.
    EXPECT_FALSE(sata.GetDiagInfoText());
}

// Each listed signature is accepted. Flipping just the low bit of byte 15 makes it rejected, so
// the comparison covers all 16 bytes.
TEST_F(SimulatedDrivesTest, SupportedDriveIsKnownByItsSignature)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    std::array<uint8_t, 16> signature;
    for (const auto& supported : SupportedDriveSignatures) {
        std::copy(supported, supported + 16, signature.begin());
        drive.setSignature(signature);
        EXPECT_TRUE(sata.IsSupportedDrive());

        signature[15] ^= 0x01;  // differs in its last byte only
        drive.setSignature(signature);
        EXPECT_FALSE(sata.IsSupportedDrive());
    }
}

// Both a drive that answers the diagnostics request with C001h and a path with no drive behind it
// count as unsupported.
TEST_F(SimulatedDrivesTest, DriveWithoutDiagnosticsIsNotSupported)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    FailDiagInfo(drive, 0xC001);
    QZ_SATA sata("/dev/sg0");
    EXPECT_FALSE(sata.IsSupportedDrive());
    QZ_SATA missing("/dev/sg5");
    EXPECT_FALSE(missing.IsSupportedDrive());
}
