/*
 * Tests the diag identify record that QZ_SATA fetches from a simulated drive with the
 * DIAG_IDENTIFY action, and the texts built from it. The first tests check the fetch: the
 * journaled command sector, status read and data read, the little-endian parse, and what callers
 * get when the drive refuses or never becomes ready. The middle tests render the 512-byte
 * FixtureRecord into the text report and compare it with FixtureReport character by character,
 * along with the raw capacity read from the record. The last tests fill a DriveIdentityRecord from
 * this record and the drive's identify data, each time with one source failing.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "drive/DiagIdentify.h"
#include "drive/QZ_SATA.h"
#include "LittleEndian.h"

namespace {

// Action code by which the journal and setVendorAction recognize the diag identify request.
constexpr uint16_t DIAG_IDENTIFY = 0xC002;

// Places text (in reading order) as an ATA string: the two characters of
// each word swapped.
void PutAtaText(std::vector<uint8_t>& record, size_t offset, const std::string& text)
{
    // i ^ 1 swaps each even index with the next odd one: "FW" at offset 0 puts 'W' in record[0]
    // and 'F' in record[1]. An odd-length text writes its last character at offset plus its
    // length, so the record needs room there.
    for (size_t i = 0; i < text.size(); ++i)
        record[offset + (i ^ 1)] = static_cast<uint8_t>(text[i]);
}

// A record with a text of exactly 16 characters, texts with unprintable and
// zero bytes, and distinct bytes wherever the report prints raw bytes.
std::vector<uint8_t> FixtureRecord()
{
    // Bytes not set below stay zero, which is why most of the report's dump rows are 0x00.
    std::vector<uint8_t> r(512, 0);
    PutAtaText(r, 0, "FW1.2.3-ABCDEFGH");
    PutAtaText(r, 16, std::string("HW\x01X", 4));
    PutAtaText(r, 32, std::string("R1\0ZZ", 5));
    // Read low byte first, these give 0x1234, shown as 4660 in the report.
    r[48] = 0x34, r[49] = 0x12;  // firmware type
    // Each Reserved1 byte equals its own offset, 50 to 63, so the order the report prints them can
    // be checked byte by byte.
    for (size_t i = 50; i < 64; ++i)
        r[i] = static_cast<uint8_t>(i);  // Reserved1
    r[64] = 0x00, r[65] = 0x40;  // page size 16384
    // 8 chip enables at 66 and 32 sectors per page at 68, each in the low byte of a 16-bit field.
    r[66] = 8;
    r[68] = 32;
    // Stored as listed at offsets 72 to 79; the report and the drive identity both show these
    // bytes from offset 79 down to 72.
    const uint8_t readId[8] = {0x2C, 0x84, 0x64, 0x54, 0xA9, 0x00, 0x01, 0x02};
    std::copy(readId, readId + 8, r.begin() + 72);
    PutAtaText(r, 80, "12:34:56");
    r[88] = 2;
    PutAtaText(r, 90, "acc-1.0");
    PutAtaText(r, 170, "cfg");
    r[250] = 2;
    r[252] = 0x00, r[253] = 0x08;  // 2048 blocks
    r[254] = 0x00, r[255] = 0x01;  // 256 pages
    // 268435456 sectors is 128 x 2097152, so the report shows 128 GB.
    Put32(r, 256, 268435456);
    Put32(r, 260, 17);
    r[264] = 0x01, r[279] = 0x0F, r[376] = 0x76, r[385] = 0xEE;  // Reserved3
    r[400] = 0x99;  // not interpreted
    return r;
}

const std::string Tilde = " " + std::string(103, '~') + "\n";
const std::string ClosingTilde = " " + std::string(103, '~') + " \n";
const std::string Dash = " --------------------------------------------------------------------------------  \n";
const std::string Blank = std::string(83, ' ') + "\n";
const std::string ZeroEight = "              0x00   0x00   0x00   0x00   0x00   0x00   0x00   0x00\n";
const std::string ZeroSixteen =
    "  0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 \n";

std::string Repeat(const std::string& line, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

// The report of FixtureRecord on /dev/sg0, line by line as the record's
// layout and the report's formats lay it out.
std::string FixtureReport()
{
    // Each hex row lists record bytes from the highest offset down: the NAND Read ID row is readId
    // reversed, and Reserved1 prints byte pairs from offsets 62-63 down to 50-51. Texts appear
    // bracketed in reading order, with the 0x01 of "HW\x01X" shown as a space and "R1\0ZZ" cut at
    // its zero; only the 16-character firmware text is followed by "<". The Accurev and config
    // dumps cover 80 bytes each, and Reserved3 ends on a short row of ten.
    return Tilde + "    Diagnostics Identify Information For Device: /dev/sg0                                 \n" + Tilde +
           "             Firmware Revision:  \n\n        [FW1.2.3-ABCDEFGH]<\n                            \n" + Blank +
           "              0x2D   0x33   0x2E   0x32   0x2E   0x31   0x57   0x46\n"
           "              0x48   0x47   0x46   0x45   0x44   0x43   0x42   0x41\n" +
           Dash + "              Hardwre Revision:  \n\n        [HW X]\n                            \n" + Blank +
           "              0x00   0x00   0x00   0x00   0x58   0x01   0x57   0x48\n" + ZeroEight + Dash +
           "                  ROM Revision:  \n\n        [R1]\n                            \n" + Blank +
           "              0x00   0x00   0x00   0x5A   0x5A   0x00   0x31   0x52\n" + ZeroEight + Dash +
           "                 Firmware Type:  4660  (0x1234)                                      \n" + Dash +
           "                     Reserved1: 0x3E3F 0x3C3D 0x3A3B 0x3839 0x3637 0x3435 0x3233   \n" + Dash +
           "                NAND Page Size: 16384  (0x4000)                                      \n" + Dash +
           "              No. Chip Enables:     8  (0x0008)                                      \n" + Dash +
           "  No. Sectors In Physical Page:    32  (0x0020)                                      \n" + Dash +
           "                     Reserved2:     0  (0x0000)                                      \n" + Dash +
           "                  NAND Read ID:                                                    \n" + Blank +
           "              0x02   0x01   0x00   0xA9   0x54   0x64   0x84   0x2C\n" + Dash +
           "                  Current Time: 12:34:56                                                 \n" + Blank +
           "              0x36   0x35   0x3A   0x34   0x33   0x3A   0x32   0x31\n\n" + Dash +
           "          Current Unlock Level: 2                                                 \n" + Dash +
           "               Accurev Version:  \n\n        [acc-1.0]\n                            \n" + Blank +
           "  0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x30 0x2E 0x31 0x2D 0x63 0x63 0x61 \n" +
           Repeat(ZeroSixteen, 4) + Dash +
           "                   Config File:  \n\n        [cfg]\n                            \n" + Blank +
           "  0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x67 0x66 0x63 \n" +
           Repeat(ZeroSixteen, 4) + Dash +
           "      No. Dies Per Chip Enable: 2                                                 \n" + Dash +
           "            No. Blocks Per Die: 2048                                                 \n" + Dash +
           "           No. Pages Per Block: 256                                                 \n" + Dash +
           "                Total Raw Size: 268435456 Sectors (128 GB)                                 \n" + Dash +
           "                      PE Count: 17                                                 \n" + Dash +
           "                     Reserved3:                                                    \n" + Blank +
           "  0x0F 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x01 \n" +
           Repeat(ZeroSixteen, 6) +
           "  0xEE 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x76                                           \n" +
           ClosingTilde;
}

class DiagIdentifyTest : public SimulatedDrivesTest {
protected:
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata{"/dev/sg0"};
};

// Copies exactly 512 bytes, the record size, so data must point at that many.
std::vector<uint8_t> Bytes(const uint8_t* data)
{
    return std::vector<uint8_t>(data, data + 512);
}

}  // namespace

TEST_F(DiagIdentifyTest, BothFormsReadTheRecord)
{
    const std::vector<uint8_t> fixture = FixtureRecord();
    drive.setDiagIdentifyBytes(0, fixture);
    struct Case {
        uint32_t (QZ_SATA::*read)(uint8_t*);
        uint16_t function;
    };
    // Member-function pointers run both forms through the same checks; GetDiagIdentify must send
    // function 0 and GetDiagIdentifyUserLevel function 1.
    for (const Case c : {Case{&QZ_SATA::GetDiagIdentify, 0}, Case{&QZ_SATA::GetDiagIdentifyUserLevel, 1}}) {
        drive.clearJournal();
        uint8_t record[512];
        // The 0xFF fill shows any byte the read leaves unwritten.
        memset(record, 0xFF, sizeof record);
        EXPECT_EQ((sata.*c.read)(record), 0u);
        EXPECT_EQ(Bytes(record), fixture);
        const auto journal = drive.journal();
        ASSERT_EQ(journal.size(), 3u) << "command sector, one status read, one data read";
        EXPECT_EQ(journal[0].sctAction, DIAG_IDENTIFY);
        EXPECT_EQ(journal[0].sctFunction, c.function);
        // journal[1] is the status read; journal[2], the data read, must carry 0xE1 in lbaLow and
        // move one 512-byte sector.
        EXPECT_EQ(journal[2].ata.lbaLow, 0xE1);
        EXPECT_EQ(journal[2].request.dxferLen, 512u);
    }
}

TEST_F(DiagIdentifyTest, RecordFieldsAreReadLittleEndian)
{
    const std::vector<uint8_t> fixture = FixtureRecord();
    // Parses from bytes with no drive involved; offsets 48 and 49 holding 0x34 and 0x12 must give
    // 0x1234.
    const DiagIdentifyRecord record = ParseDiagIdentifyRecord(fixture.data());
    EXPECT_EQ(record.firmwareType, 0x1234);
    EXPECT_EQ(record.nandPageSize, 16384);
    EXPECT_EQ(record.sectorsPerPhysicalPage, 32);
    EXPECT_EQ(record.currentUnlockLevel, 2);
    EXPECT_EQ(record.blocksPerDie, 2048);
    EXPECT_EQ(record.pagesPerBlock, 256);
    EXPECT_EQ(record.totalRawSize, 268435456u);
    EXPECT_EQ(record.peCount, 17u);
}

TEST_F(DiagIdentifyTest, ReadFailuresLeaveTheRecordZeroAndSendNoDataRead)
{
    struct Case {
        const char* name;
        sim::StatusOverride status;
        uint32_t result;
    };
    // Both overrides set reads to 31, and both cases expect exactly 31 status reads; the refused
    // case returns 0xC005 and the never-ready case QZ_SATA_TIMEOUT_ERROR.
    sim::StatusOverride refused;
    refused.extendedStatus = 0xC005;
    refused.reads = 31;
    sim::StatusOverride notReady;
    notReady.deviceState = 1;
    notReady.reads = 31;
    for (const Case& c : {Case{"refused", refused, 0xC005}, Case{"status 0, never ready", notReady,
                                                                  QZ_SATA_TIMEOUT_ERROR}}) {
        drive.clearJournal();
        drive.overrideStatus(c.status);
        uint8_t record[512];
        // The record starts as 0xFF, and a failed read must zero all 512 bytes.
        memset(record, 0xFF, sizeof record);
        StdoutCapture quiet;
        EXPECT_EQ(sata.GetDiagIdentify(record), c.result) << c.name;
        EXPECT_EQ(quiet.finish(), "") << c.name;
        EXPECT_EQ(Bytes(record), std::vector<uint8_t>(512, 0)) << c.name;
        const auto journal = drive.journal();
        EXPECT_EQ(CountStatusReads(journal), 31u) << c.name;
        // 32 entries are the command sector plus 31 status reads, with no data read after them.
        EXPECT_EQ(journal.size(), 32u) << c.name << ": no data read";
    }
}

TEST_F(DiagIdentifyTest, SendFailureLinesUnderTheDebugBit)
{
    QZ_SATA missing("/dev/sg9");
    uint8_t record[512];
    // The trace bit is set for both calls; each gets its own capture so its line is checked
    // against only its own output.
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    {
        StdoutCapture out;
        EXPECT_EQ(missing.GetDiagIdentify(record), QZ_SATA_DEVICE_NOT_PRESENT_ERROR);
        EXPECT_THAT(out.finish(),
                    testing::EndsWith("GetDiagIdentify:: ERROR: Could not open target device: /dev/sg9\n\n"));
    }
    StdoutCapture out;
    EXPECT_EQ(missing.GetDiagIdentifyUserLevel(record), QZ_SATA_DEVICE_NOT_PRESENT_ERROR);
    EXPECT_THAT(out.finish(),
                testing::EndsWith("GetDiagIdentifyUserLevel:: ERROR: Could not open target device: /dev/sg9\n\n"));
}

TEST_F(DiagIdentifyTest, TextReport)
{
    drive.setDiagIdentifyBytes(0, FixtureRecord());
    // Returns null when the record cannot be read, as a later test expects; here the record is
    // set, so the pointer must be valid.
    std::unique_ptr<char[]> report = sata.GetDiagIdentifyText();
    ASSERT_TRUE(report);
    EXPECT_EQ(std::string(report.get()), FixtureReport());
    // A zero-filled buffer of 131,072 characters.
    EXPECT_EQ(report[131071], '\0');
}

TEST_F(DiagIdentifyTest, TextReportSizesAreUnsigned)
{
    struct Case {
        uint32_t sectors;
        const char* line;
    };
    // 2097152 sectors count as 1 GB, rounded down: 2097151 gives 0 and 0xFFFFFFFF gives 2047.
    // 0x80000000 printing as 2147483648 and 1024 GB shows both values are handled as unsigned
    // 32-bit.
    const Case cases[] = {
        {2097151, "Total Raw Size: 2097151 Sectors (0 GB) "},
        {2097152, "Total Raw Size: 2097152 Sectors (1 GB) "},
        {0x80000000u, "Total Raw Size: 2147483648 Sectors (1024 GB) "},
        {0xFFFFFFFFu, "Total Raw Size: 4294967295 Sectors (2047 GB) "},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> size(4);
        Put32(size, 0, c.sectors);
        // Overwrites only the 4 bytes at offset 256 of the drive's record.
        drive.setDiagIdentifyBytes(256, size);
        drive.setDiagIdentifyBytes(260, size);  // the PE count too
        std::unique_ptr<char[]> report = sata.GetDiagIdentifyText();
        ASSERT_TRUE(report);
        EXPECT_THAT(report.get(), testing::HasSubstr(c.line));
        EXPECT_THAT(report.get(), testing::HasSubstr("PE Count: " + std::to_string(c.sectors) + " "));
        // GetRawCapacity must return the same 32-bit count the report prints.
        EXPECT_EQ(sata.GetRawCapacity(), c.sectors);
    }
}

TEST_F(DiagIdentifyTest, NoReportAndNoCapacityWithoutTheRecord)
{
    // The diag action now answers 0xC005 with no data, so the record fetch fails.
    drive.setVendorAction(DIAG_IDENTIFY, 0, {[](const sim::Sector&) { return sim::SctResult{0xC005, {}}; }});
    StdoutCapture quiet;
    // No report and a capacity of 0, and with the trace bit off neither call prints.
    EXPECT_FALSE(sata.GetDiagIdentifyText());
    EXPECT_EQ(sata.GetRawCapacity(), 0u);
    EXPECT_EQ(quiet.finish(), "");
}

TEST_F(DiagIdentifyTest, RawCapacityDebugLine)
{
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    // Read low byte first this is 0x90000000 = 2415919104 sectors, and 2415919104 / 2097152 = 1152
    // GB.
    drive.setDiagIdentifyBytes(256, {0x00, 0x00, 0x00, 0x90});  // 9 x 2^28 sectors
    StdoutCapture out;
    EXPECT_EQ(sata.GetRawCapacity(), 0x90000000u);
    EXPECT_THAT(out.finish(), testing::HasSubstr("RawCapacity reported by device: 2415919104 Sectors (1152 GB)\n"));
}

// Drive texts from both records.

namespace {

// Fills every byte with 'x', so any byte GetDriveIdentity leaves alone still reads 'x'.
DriveIdentityRecord MarkedIdentity()
{
    DriveIdentityRecord identity;
    memset(&identity, 'x', sizeof identity);
    return identity;
}

// Takes the first length bytes of field number, zeros included, so both embedded zeros and missing
// terminators show.
std::string Field(const DriveIdentityRecord& identity, size_t number, size_t length)
{
    return std::string(identity.fields[number], length);
}

const std::string Untouched(DRIVE_IDENTITY_FIELD_SIZE, 'x');

}  // namespace

TEST_F(DiagIdentifyTest, DriveIdentityGathersTextsFromBothRecords)
{
    drive.setDiagIdentifyBytes(0, FixtureRecord());
    // 0x7F is unprintable, and the serial field shows it as a space.
    drive.setSerialNumber("SER\x7F" "12");
    drive.setModel("MODEL ONE");
    drive.setFirmwareRevision("FW 9");
    drive.setIdentifyWord(108, 0x5001);
    drive.setIdentifyWord(109, 0xB2C3);
    drive.setIdentifyWord(110, 0x1234);
    drive.setIdentifyWord(111, 0x5678);

    DriveIdentityRecord identity = MarkedIdentity();
    sata.GetDriveIdentity(&identity);

    // The head and fields 20 and 28 keep their 'x' marks, so GetDriveIdentity does not write them.
    EXPECT_EQ(std::string(identity.head, identity.head + 8), "xxxxxxxx");
    EXPECT_EQ(Field(identity, 20, 256), Untouched);
    // Bounded copies of the field's character count; the rest of the field is the caller's.
    EXPECT_EQ(Field(identity, 21, 21), "SER 12              x");
    // Serial, model and firmware are space-padded to 20, 40 and 8 characters, and the byte after
    // each still reads 'x'.
    EXPECT_EQ(Field(identity, 22, 41), "MODEL ONE                               x");
    EXPECT_EQ(Field(identity, 23, 9), "FW 9    x");
    // The ROM text stops at its zero: "R1" and zeros up to 16 bytes, with "ZZ" dropped.
    EXPECT_EQ(Field(identity, 24, 17), std::string("R1\0\0\0\0\0\0\0\0\0\0\0\0\0\0x", 17)) << "ends at the zero";
    // The NAND read ID in hex, from its last byte to its first.
    EXPECT_STREQ(identity.fields[25], "0x020100A95464842C");
    EXPECT_STREQ(identity.fields[26], "");
    EXPECT_STREQ(identity.fields[27], "");
    EXPECT_EQ(Field(identity, 28, 256), Untouched);
    // Field 33 joins the low 12 bits of word 108 (0x001) with the top 12 bits of word 109 (0xB2C);
    // field 34 is word 109's low 4 bits (3) followed by words 110 and 111 in hex.
    EXPECT_STREQ(identity.fields[33], "001B2C");
    EXPECT_STREQ(identity.fields[34], "312345678");
    // Page size, chip enables and sectors per page from the record, printed in decimal.
    EXPECT_STREQ(identity.fields[35], "16384");
    EXPECT_STREQ(identity.fields[36], "8");
    EXPECT_STREQ(identity.fields[37], "32");
}

TEST_F(DiagIdentifyTest, DriveIdentitySkipsTheFieldsOfARecordThatFailed)
{
    sim::Fault identifyFails;
    identifyFails.sense = sim::SenseSpec{0x0B};
    // Only commands with 0xEC in the command register fail, so the diag record still arrives.
    identifyFails.matches = [](const sim::AtaRegisters& a) { return a.command == 0xEC; };
    drive.injectFault(identifyFails);
    DriveIdentityRecord identity = MarkedIdentity();
    sata.GetDriveIdentity(&identity);
    // Fields filled from the failed command stay untouched, while the record's field 35 is still
    // filled and field 26 still set empty.
    for (size_t field : {21, 22, 23, 33, 34})
        EXPECT_EQ(Field(identity, field, 256), Untouched) << field;
    EXPECT_STREQ(identity.fields[35], "16384");
    EXPECT_STREQ(identity.fields[26], "");

    // Now the drive command works and the record fetch is refused with 0xC005; the record's fields
    // stay untouched while the model still arrives.
    drive.setVendorAction(DIAG_IDENTIFY, 0, {[](const sim::Sector&) { return sim::SctResult{0xC005, {}}; }});
    identity = MarkedIdentity();
    sata.GetDriveIdentity(&identity);
    for (size_t field : {24, 25, 35, 36, 37})
        EXPECT_EQ(Field(identity, field, 256), Untouched) << field;
    // Only 13 characters are compared, the simulator's default model text.
    EXPECT_EQ(Field(identity, 22, 13), "SIMULATED SSD");
    EXPECT_STREQ(identity.fields[27], "");
}

TEST_F(DiagIdentifyTest, PlainDriveReportsItsUnlockLevel)
{
    // After DiagUnlock succeeds with unlockLevel 3, the report must read 3 back as the current
    // unlock level.
    sata.unlockLevel = 3;
    ASSERT_EQ(sata.DiagUnlock(), 0u);
    std::unique_ptr<char[]> report = sata.GetDiagIdentifyText();
    ASSERT_TRUE(report);
    EXPECT_THAT(report.get(), testing::HasSubstr("          Current Unlock Level: 3 "));
    // With no record set, the report shows the simulator's own firmware text, space-padded to 16
    // characters.
    EXPECT_THAT(report.get(), testing::HasSubstr("[SIM1.0          ]<"));
}
