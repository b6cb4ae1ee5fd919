/*
 * Checks the format and sector-size commands of QZ_SATA against a simulated drive, plus the text
 * report built from the 178-byte format record. Sample records are written little-endian with Put
 * and compared byte for byte with the key sector the drive journals, or with an exact expected
 * report string. Each fixture test clears the journal before every case, so a step list such as
 * "key,status" describes only that one call. Where printed lines are checked, ScopedValue turns on
 * DEBUG_COMMAND_TRACE for the call's scope and StdoutCapture collects what it prints.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "VendorCommandTestSupport.h"
#include "drive/DriveFormat.h"
#include "drive/QZ_SATA.h"

using testing::HasSubstr;

namespace {

std::string Blanks(size_t n)
{
    return std::string(n, ' ');
}

// Tilde frame lines enclose the report's title and end, and dash rules separate fields; both
// strings must match the report character for character, trailing blanks included.
const std::string kFrame = " " + std::string(103, '~') + " \n";
const std::string kRule = " " + std::string(80, '-') + "    \n";

// Stores the low `size` bytes of value least significant first, so Put(f, 0, 3000, 4) writes B8 0B
// 00 00. There is no bounds check, so offset + size must stay inside the vector.
void Put(std::vector<uint8_t>& bytes, size_t offset, uint32_t value, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Every value here reappears in SampleReport. For example, 1 << 21 is 2097152 sectors, and at the
// 512-byte sector size that is 1 GiB, shown as "(1 GB)".
std::vector<uint8_t> SampleFormatData()
{
    std::vector<uint8_t> f(178, 0);
    Put(f, 0, 3000, 4);
    Put(f, 4, 12, 4);
    Put(f, 8, 86400, 4);
    Put(f, 12, 1u << 21, 4);
    Put(f, 16, 512, 2);
    Put(f, 18, 8, 2);
    Put(f, 20, 0x2C, 2);
    Put(f, 22, 8, 2);
    Put(f, 24, 0, 2);
    Put(f, 26, 0xFFFF, 2);  // not interpreted
    Put(f, 28, 0x1111, 2);
    Put(f, 30, 0x2222, 2);
    Put(f, 32, 0x3333, 2);
    Put(f, 34, 0x4444, 2);
    Put(f, 36, 0x02CD, 2);  // bits 0, 2, 3, 6, and 5 in bits 7-15
    Put(f, 38, 4096, 2);
    Put(f, 40, 16384, 2);
    Put(f, 42, 40, 2);
    Put(f, 44, 100000, 4);
    Put(f, 48, 50000, 4);
    // Bytes 52..177 hold their own offsets, so a shifted or truncated copy of the tail shows as a
    // mismatch even though SampleReport prints none of them.
    for (size_t i = 52; i < 178; ++i)
        f[i] = static_cast<uint8_t>(i);
    return f;
}

// A flag line: the label's colon is the 48th character.
std::string Flag(const std::string& label, const std::string& value, size_t trailing)
{
    // For example, "Erase R Block" is 13 characters and gets 47 - 13 = 34 leading blanks. The
    // trailing count differs for "0x.." values (30) and YES/NO values (34).
    return Blanks(47 - label.size()) + label + ": " + value + Blanks(trailing) + "\n";
}

// Each numeric line is a 34-character label, the decimal value right-aligned in 12 columns, and a
// hex form whose digit count depends on the field. The Time line lists the four words from offset
// 34 down to offset 28, and the word at offset 26 appears nowhere.
std::string SampleReport()
{
    const std::string b37 = Blanks(37) + "\n";
    return kFrame + "    Current Fomat Data For Device: /dev/sg0" + Blanks(48) + "\n" + kFrame +
           "    Memory Wear Cycle Capability: " "        3000" "  (0x00000BB8)" + b37 + kRule +
           "          Current PE Cycle Count: " "          12" "  (0x0000000C)" + b37 + kRule +
           "                 Life In Seconds: " "       86400" "  (0x00015180)" + b37 + kRule +
           "                Logical Capacity: " "     2097152" "  (0x00200000)  (1 GB)" + Blanks(28) + "\n" + kRule +
           "                     Sector Size: " "         512" "  (0x200)" + b37 + kRule +
           "         Sector Alignment Offset: " "           8" "  (0x08)" + b37 + kRule +
           "              Expected Memory ID: " "          44" "  (0x2C)" + b37 + kRule +
           "               Expected No. Dies: " "           8" "  (0x08)" + b37 + kRule +
           "           Serial Output Control: " "           0" "  (0x00)" + b37 + kRule + kRule +
           "                            Time: 0x4444 3333 2222 1111" + Blanks(30) + "\n" + kRule +
           "                      Misc. Flag:" + Blanks(52) + "\n" + kRule +
           Flag("Erase R Block", "YES", 34) + Flag("Panic Handling Enabled", "NO", 34) +
           Flag("Reserved1", "0x01", 30) + Flag("Panic On SATA Error", "YES", 34) + Flag("Reserved2", "0x00", 30) +
           Flag("Write Throttling Test Mode", "NO", 34) + Flag("Disable User Band VORNE", "YES", 34) +
           Flag("Reserved3", "0x05", 30) + kRule +
           "                      L PageSize: " "        4096" "  (0x1000)" + b37 + kRule +
           "                      E PageSize: " "       16384" "  (0x4000)" + b37 + kRule +
           "          Error Correction Power: " "          40" "  (0x28)" + b37 + kRule +
           "       Device Read Disturb Count: " "      100000" "  (0x000186A0)" + b37 + kRule +
           "   Device Read Disturb Count Low: " "       50000" "  (0x0000C350)" + b37 + kFrame;
}

using DriveFormatTest = OneDriveTest;

// The 178 format bytes sit at key-sector offsets 4..181, after the sector's 4-byte header.
std::vector<uint8_t> KeyParameters(const sim::JournalEntry& key)
{
    return std::vector<uint8_t>(key.dataOut.begin() + 4, key.dataOut.begin() + 182);
}

}  // namespace

// Needs no drive: the report is appended straight into a FORMAT_DATA_TEXT_SIZE buffer from the
// sample bytes.
TEST(FormatDataReport, ShowsEveryFieldFlagAndTheCapacityInGigabytes)
{
    const std::vector<uint8_t> data = SampleFormatData();
    std::vector<char> buffer(FORMAT_DATA_TEXT_SIZE);
    TextAppender text(buffer.data(), buffer.size());
    AppendFormatDataReport(text, "/dev/sg0", data.data());
    EXPECT_EQ(std::string(text.text()), SampleReport());
}

TEST_F(DriveFormatTest, ReadingTheLastFormatSendsNoDataAndCopiesTheReply)
{
    drive->setFormatData(SampleFormatData());
    // The 0xEE fill proves that every one of the 178 bytes is overwritten by the drive's reply.
    std::vector<uint8_t> data(178, 0xEE);
    EXPECT_EQ(sata.FormatDrive(FORMAT_READ_LAST, data.data()), 0u);
    EXPECT_EQ(data, SampleFormatData());

    const auto journal = drive->journal();
    EXPECT_EQ(StepsOf(journal), "key,status,data-in");
    const auto key = EntriesOf(journal, SctTransfer::KeyWrite).at(0);
    EXPECT_EQ(key.sctAction, 0xC003);
    EXPECT_EQ(key.sctFunction, 0);
    // A read sends only the header: all 508 parameter bytes are zero, whatever the caller's buffer
    // holds.
    EXPECT_EQ(std::vector<uint8_t>(key.dataOut.begin() + 4, key.dataOut.end()), std::vector<uint8_t>(508, 0));
}

// Types 1..3 are handled by the simulated drive's own format action. Types 7, -2 and -1 carry the
// FORMAT_READ_LAST label but are still sent as a key with that type as the function, and nothing
// is read back.
TEST_F(DriveFormatTest, AFormatSendsTheDataUnchangedWithItsTypeAndLabel)
{
    struct Case {
        int type;
        std::string label;
    };
    const std::string restore = "Request Format Drive, Type: FORMAT_PERFORM_AND_PRESERVE_RESTORE_DEFECTS";
    for (const Case& c : {Case{1, "Request Format Drive, Type: FORMAT_PERFORM"},
                          Case{2, "Request Format Drive, Type: FORMAT_PERFORM_AND_PRESERVE_ALL"},
                          Case{3, restore.substr(0, 63)}, Case{7, "Request Format Drive, FORMAT_READ_LAST"},
                          Case{-2, "Request Format Drive, FORMAT_READ_LAST"},
                          // Type -1 is function FFFFh, the simulated drive's ANY_FUNCTION: its
                          // action answers every later function, so it comes last.
                          Case{-1, "Request Format Drive, FORMAT_READ_LAST"}}) {
        // Types outside 1..3 need a stub action for 0xC003 with that function so the drive accepts
        // the key; the stub returns a default SctResult.
        if (c.type < 1 || c.type > 3)
            drive->setVendorAction(0xC003, static_cast<uint16_t>(c.type),
                                   {[](const sim::Sector&) { return sim::SctResult{}; }});
        drive->clearJournal();
        std::vector<uint8_t> data = SampleFormatData();
        // Putting the type in byte 0 makes each case's parameters distinct, so the drive's stored
        // format data shows which case formatted it.
        data[0] = static_cast<uint8_t>(c.type);
        const std::vector<uint8_t> sent = data;
        ScopedValue<uint32_t> mask(DebugFlags, DEBUG_COMMAND_TRACE);
        StdoutCapture out;
        EXPECT_EQ(sata.FormatDrive(c.type, data.data()), 0u) << c.type;
        const std::string printed = out.finish();
        EXPECT_EQ(data, sent) << "nothing is read back";
        EXPECT_THAT(printed, HasSubstr("\n\n" + c.label + " (Before Send) START:")) << c.type;
        // The full restore label is 71 characters; cutting it to 63 drops "_DEFECTS", so the full
        // text must never be printed.
        EXPECT_EQ(printed.find(restore), std::string::npos) << "labels are cut to 63 characters";

        const auto journal = drive->journal();
        EXPECT_EQ(StepsOf(journal), "key,status") << c.type;
        const auto key = EntriesOf(journal, SctTransfer::KeyWrite).at(0);
        // The cast turns -1 into FFFFh and -2 into FFFEh.
        EXPECT_EQ(key.sctFunction, static_cast<uint16_t>(c.type));
        EXPECT_EQ(KeyParameters(key), sent);
        // The remaining 330 bytes (512 - 182) of the key sector are zero.
        EXPECT_EQ(std::vector<uint8_t>(key.dataOut.begin() + 182, key.dataOut.end()), std::vector<uint8_t>(330, 0));
        // Only the drive's own format action stores the sent data; the stub actions leave
        // formatData unchanged.
        if (c.type >= 1 && c.type <= 3) {
            EXPECT_EQ(drive->formatData(), sent) << "the drive formatted with it";
        }
    }
}

// Each case breaks a different step of FormatDrive and checks the returned code, the printed error
// line, and that the caller's buffer is left untouched.
TEST_F(DriveFormatTest, FailuresOfEachStep)
{
    const std::vector<uint8_t> before(178, 0xEE);
    struct Case {
        const char* name;
        int type;
        std::function<void()> fail;
        uint32_t result;
        std::string line;
    };
    for (const Case& c : {
             // A failed key write returns 5 and prints the ioctl error text.
             Case{"request", 1, [&] { drive->injectFault(FailNth(SctTransfer::KeyWrite, 1)); }, 5u,
                  "FormatDrive:: ERROR: " + kIoctlErrorText + "\n"},
             Case{"refused", 1,
                  [&] {
                      // The drive's refusal status 0xC040 becomes the return value itself.
                      drive->setVendorAction(0xC003, 1,
                                             {[](const sim::Sector&) { return sim::SctResult{0xC040, {}}; }});
                  },
                  0xC040u, "FormatDrive:: Device: /dev/sg0 failed to process the Format Command\n"},
             Case{"read back", 0, [&] { drive->injectFault(FailNth(SctTransfer::DataRead, 1)); },
                  QZ_SATA_CAN_NOT_READ_FORMAT_INFO_ERROR,
                  "FormatDrive:: Had a problem reading the last format data.  ERROR: " + kIoctlErrorText + "\n"}}) {
        // The fault is installed before the journal is cleared, so only the call under test is
        // recorded.
        c.fail();
        drive->clearJournal();
        std::vector<uint8_t> data = before;
        ScopedValue<uint32_t> mask(DebugFlags, DEBUG_COMMAND_TRACE);
        StdoutCapture out;
        EXPECT_EQ(sata.FormatDrive(c.type, data.data()), c.result) << c.name;
        EXPECT_THAT(out.finish(), HasSubstr("\n" + c.line)) << c.name;
        EXPECT_EQ(data, before) << c.name;
    }
    // The journal now holds only the last case, which made one status read before its data read
    // failed.
    EXPECT_EQ(EntriesOf(drive->journal(), SctTransfer::StatusRead).size(), 1u);

    drive->clearJournal();
    // With this override the status never shows completion. FormatDrive reads it 11 times (the
    // first read plus 10 retries) and returns QZ_SATA_TIMEOUT_ERROR rather than 0.
    drive->overrideStatus([] {
        sim::StatusOverride stuck;
        stuck.formatVersion = 2;
        stuck.reads = -1;
        return stuck;
    }());
    std::vector<uint8_t> data = before;
    EXPECT_EQ(sata.FormatDrive(2, data.data()), QZ_SATA_TIMEOUT_ERROR) << "never a success";
    EXPECT_EQ(EntriesOf(drive->journal(), SctTransfer::StatusRead).size(), 11u) << "10 retries";
}

// GetFormatDataText yields the same report as AppendFormatDataReport for the drive's path, or null
// when the data read fails. The quiet capture keeps that failure's output out of the test log.
TEST_F(DriveFormatTest, FormatDataTextOfTheDriveOrNone)
{
    drive->setFormatData(SampleFormatData());
    std::unique_ptr<char[]> text = sata.GetFormatDataText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text.get()), SampleReport());

    drive->injectFault(FailNth(SctTransfer::DataRead, 1));
    StdoutCapture quiet;
    EXPECT_EQ(sata.GetFormatDataText(), nullptr);
    quiet.finish();
}

// ------------------------------------------------------------ sector size

TEST_F(DriveFormatTest, SectorSizeCommandCarriesTheRowAndTheParameters)
{
    struct Case {
        std::string label;
        uint16_t dataSize;
        uint8_t protection;
    };
    // Each label selects a data size, and the "+DIFF" labels also set protection byte 8.
    for (const Case& c : {Case{"512", 512, 0}, Case{"512+DIFF", 512, 8}, Case{"520", 520, 0}, Case{"524", 524, 0},
                          Case{"528", 528, 0}, Case{"4096", 4096, 0}, Case{"4096+DIFF", 4096, 8}}) {
        drive->clearJournal();
        uint16_t value = 0xBEEF;
        EXPECT_EQ(sata.ChangeSectorSize(c.label, 0x11223344, 0x5566, &value, "NA"), 0u) << c.label;
        const auto journal = drive->journal();
        EXPECT_EQ(StepsOf(journal), "key,status");
        const auto key = EntriesOf(journal, SctTransfer::KeyWrite).at(0);
        // Key layout: action C60Bh at offset 0, data size at 4, the third argument at 6, *value at
        // 8, the eight value-text words at 10..25 (zero for "NA"), protection at 26, 1 at 27, and
        // the 32-bit second argument at 62.
        std::vector<uint8_t> expected(512, 0);
        Put(expected, 0, 0xC60B, 2);
        Put(expected, 4, c.dataSize, 2);
        Put(expected, 6, 0x5566, 2);
        Put(expected, 8, 0xBEEF, 2);
        expected[26] = c.protection;
        expected[27] = 1;
        Put(expected, 62, 0x11223344, 4);
        EXPECT_EQ(key.dataOut, expected) << c.label;
    }
}

// Value text is read as whitespace-separated hexadecimal words, and only the first eight are used.
// Fewer than eight, "NA" in either case, an empty string, a word above FFFFh, or a non-hex or
// negative token all send eight zeros.
TEST_F(DriveFormatTest, SectorSizeValueTextGivesEightHexadecimalWordsOrNone)
{
    struct Case {
        std::string text;
        std::vector<uint16_t> values;
    };
    const std::vector<uint16_t> none(8, 0);
    for (const Case& c : {Case{"1 2 3 4 5 6 7 8", {1, 2, 3, 4, 5, 6, 7, 8}},
                          Case{" a\tB c\nd e f 10 FFFF ", {0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0xFFFF}},
                          Case{"1 2 3 4 5 6 7 8 9", {1, 2, 3, 4, 5, 6, 7, 8}}, Case{"1 2", none}, Case{"NA", none},
                          Case{"na", none}, Case{"", none}, Case{"1 2 3 4 5 6 7 10000", none},
                          Case{"1 2 3 4 x 6 7 8", none}, Case{"1 2 3 4 -5 6 7 8", none}}) {
        drive->clearJournal();
        uint16_t value = 0;
        EXPECT_EQ(sata.ChangeSectorSize("4096", 0, 0, &value, c.text), 0u) << c.text;
        const auto key = EntriesOf(drive->journal(), SctTransfer::KeyWrite).at(0);
        std::vector<uint16_t> sent;
        for (size_t i = 0; i < 8; ++i)
            sent.push_back(static_cast<uint16_t>(key.dataOut[10 + 2 * i] | key.dataOut[11 + 2 * i] << 8));
        EXPECT_EQ(sent, c.values) << "'" << c.text << "'";
        EXPECT_EQ(key.dataOut[26], 0);
    }
}

TEST_F(DriveFormatTest, UnknownSectorSizeLabelSendsNothing)
{
    // Labels are matched exactly and case-sensitively, so a lowercase suffix, an unlisted size, an
    // empty label and a trailing blank are all refused.
    for (const std::string label : {"4096+diff", "1024", "", "512 "}) {
        uint16_t value = 0;
        {
            StdoutCapture quiet;
            EXPECT_EQ(sata.ChangeSectorSize(label, 0, 0, &value, "NA"), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
            // Without the trace flag the refusal prints nothing; with it, the call prints the
            // single message line checked below.
            EXPECT_EQ(quiet.finish(), "");
        }
        ScopedValue<uint32_t> mask(DebugFlags, DEBUG_COMMAND_TRACE);
        StdoutCapture out;
        EXPECT_EQ(sata.ChangeSectorSize(label, 0, 0, &value, "NA"), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
        EXPECT_EQ(out.finish(), "ChangeSectorSize:: An unknown sector size label specified: " + label +
                                    ".  Will revert to 512 sector size.\n");
    }
    // No refused label reaches the drive.
    EXPECT_TRUE(drive->journal().empty());
}

TEST_F(DriveFormatTest, NullSectorSizeValueIsRefusedBeforeAnythingIsPrintedOrSent)
{
    ScopedValue<uint32_t> mask(DebugFlags, DEBUG_COMMAND_TRACE);
    // A null value pointer is refused even before the label check: "1024" returns the same code,
    // and nothing is printed even with trace on.
    for (const std::string label : {"512", "4096+DIFF", "1024"}) {
        StdoutCapture out;
        EXPECT_EQ(sata.ChangeSectorSize(label, 0, 0, nullptr, "1 2 3 4 5 6 7 8"), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR)
            << label;
        EXPECT_EQ(out.finish(), "") << label;
    }
    EXPECT_TRUE(drive->journal().empty());
}

TEST_F(DriveFormatTest, SectorSizeFailures)
{
    uint16_t value = 0;
    drive->injectFault(FailNth(SctTransfer::KeyWrite, 1));
    {
        ScopedValue<uint32_t> mask(DebugFlags, DEBUG_COMMAND_TRACE);
        StdoutCapture out;
        // As with FormatDrive, a failed key write returns 5.
        EXPECT_EQ(sata.ChangeSectorSize("512", 0, 0, &value, "NA"), 5u);
        EXPECT_THAT(out.finish(), HasSubstr("\nChangeSectorSize:: ERROR: " + kIoctlErrorText + "\n"));
    }
    // Refusing C60Bh with C04Fh makes that status the return value, after 11 status reads.
    drive->setVendorAction(0xC60B, 0, {[](const sim::Sector&) { return sim::SctResult{0xC04F, {}}; }});
    drive->clearJournal();
    ScopedValue<uint32_t> mask(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    EXPECT_EQ(sata.ChangeSectorSize("520", 0, 0, &value, "NA"), 0xC04Fu);
    EXPECT_THAT(out.finish(),
                HasSubstr("\nChangeSectorSize:: Device: /dev/sg0 failed to process the ChangeSectorSize Command\n"));
    EXPECT_EQ(EntriesOf(drive->journal(), SctTransfer::StatusRead).size(), 11u) << "10 retries";
}
