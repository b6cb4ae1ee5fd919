/*
 * Tests the defect list text report and QZ_SATA's defect list commands. The report tests feed
 * 8-byte entries (bus, chip enable, die, plane, a little-endian 16-bit block, lane mask, cause) to
 * AppendDefectListReport through a TextAppender of fixed capacity. They compare the result against
 * text built from the frame and rule helpers. The command tests run on the OneDriveTest fixture,
 * whose simulated drive holds the lists and journals each transfer. Reading a list sends a key
 * sector asking for the count, polls status and reads the count, then sends a second key sector
 * and reads the entries with no poll between.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "VendorCommandTestSupport.h"
#include "drive/DefectList.h"
#include "drive/QZ_SATA.h"

using testing::HasSubstr;

namespace {

// Builds one rule line: lead, n copies of c, tail, newline.
std::string Rule(const char* lead, char c, size_t n, const char* tail)
{
    return lead + std::string(n, c) + tail + "\n";
}

// kFrame borders the title and the total. The grown table opens with the wider kGrownRule, while
// kNarrowRule closes both tables and opens the manufacturing one.
const std::string kFrame = Rule(" ", '~', 103, " ");
const std::string kGrownRule = Rule(" ", '~', 87, "    ");
const std::string kNarrowRule = Rule(" ", '~', 80, "    ");
const std::string kGrownHeader =
    "    Index    Bus      Chip Enable    Die      Plane    Block    Lane   Defects     Cause   " +
    std::string(40, ' ') + "\n";
const std::string kManufacturingHeader =
    "    Index    Bus      Chip Enable    Die      Plane    Block    Lane   Defects " + std::string(41, ' ') + "\n";

std::string Title(const std::string& list)
{
    return kFrame + "    " + list + " Defect List For Device: /dev/sg0" + std::string(72, ' ') + "\n" + kFrame;
}

std::string Total(const std::string& list, unsigned defects)
{
    return "   Total Number of " + list + " Defects: " + std::to_string(defects) + std::string(43, ' ') + "\n" + kFrame +
           "\n";
}

// The block is stored low byte first, so 0x1234 becomes 0x34, 0x12, and the report prints 4660.
std::vector<uint8_t> Entry(uint8_t bus, uint8_t ce, uint8_t die, uint8_t plane, uint16_t block, uint8_t lane,
                           uint8_t cause)
{
    return {bus, ce, die, plane, static_cast<uint8_t>(block), static_cast<uint8_t>(block >> 8), lane, cause};
}

// Five entries: every cause, a full lane mask and masks above 15.
std::vector<uint8_t> SampleList()
{
    std::vector<uint8_t> list;
    // Causes 1, 0, 2, 3 and 200 print as Program, Erase, Read, Unknown and Unknown. Lane masks
    // 0x04, 0x0F, 0x10, 0x07 and 0xFF count 1, 4, 0, 3 and 0 defects, 8 in total.
    for (const auto& e : {Entry(0, 1, 0, 0, 512, 0x04, 1), Entry(2, 0, 1, 1, 0x1234, 0x0F, 0),
                          Entry(3, 3, 1, 0, 65535, 0x10, 2), Entry(7, 2, 0, 1, 9, 0x07, 3),
                          Entry(1, 1, 1, 1, 300, 0xFF, 200)})
        list.insert(list.end(), e.begin(), e.end());
    return list;
}

// count entries whose fields follow their index.
std::vector<uint8_t> NumberedList(size_t count)
{
    std::vector<uint8_t> list;
    for (size_t i = 0; i < count; ++i) {
        // Lane mask 0x01 counts one defect per entry, so the total equals count; the block is the
        // index cut to 16 bits.
        const auto e = Entry(i % 8, i % 4, i % 2, i % 2, static_cast<uint16_t>(i), 0x01, 0);
        list.insert(list.end(), e.begin(), e.end());
    }
    return list;
}

// A null list passes a null pointer with length 0, which stands for a list that could not be read.
std::string Report(int listType, const std::vector<uint8_t>* list, size_t capacity = DEFECT_LIST_TEXT_SIZE)
{
    std::vector<char> buffer(capacity);
    TextAppender text(buffer.data(), buffer.size());
    AppendDefectListReport(text, "/dev/sg0", listType, list ? list->data() : nullptr,
                           list ? static_cast<uint32_t>(list->size()) : 0);
    return text.text();
}

}  // namespace

TEST(DefectListReport, GrownListShowsCausesAndCountsDefectsByLaneMask)
{
    const std::vector<uint8_t> list = SampleList();
    const std::string expected =
        Title("Grown") + kGrownRule + kGrownHeader + kGrownRule +
        "     0        0        1              0        0        512      4        1        Program  \n"
        "     1        2        0              1        1        4660     15       4        Erase    \n"
        "     2        3        3              1        0        65535    16       0        Read     \n"
        "     3        7        2              0        1        9        7        3        Unknown  \n"
        "     4        1        1              1        1        300      255      0        Unknown  \n" +
        kNarrowRule + Total("Grown", 8);
    EXPECT_EQ(Report(1, &list), expected);
}

TEST(DefectListReport, ManufacturingListHasNoCauseAndANarrowerTable)
{
    const std::vector<uint8_t> list = SampleList();
    const std::string expected =
        Title("Manufacturing") + kNarrowRule + kManufacturingHeader + kNarrowRule +
        "     0        0        1              0        0        512      4        1        \n"
        "     1        2        0              1        1        4660     15       4        \n"
        "     2        3        3              1        0        65535    16       0        \n"
        "     3        7        2              0        1        9        7        3        \n"
        "     4        1        1              1        1        300      255      0        \n" +
        kNarrowRule + Total("Manufacturing", 8);
    EXPECT_EQ(Report(0, &list), expected);
    // Type 5 shows that each type other than 1 gets the manufacturing title and layout.
    EXPECT_EQ(Report(5, &list), expected) << "any type but 1 is named the manufacturing list";
}

TEST(DefectListReport, UnreadListGivesTitleAndAZeroTotal)
{
    // With no list, or 7 bytes that hold no whole entry, neither rules nor header are printed,
    // only the title and a zero total.
    EXPECT_EQ(Report(1, nullptr), Title("Grown") + Total("Grown", 0));
    const std::vector<uint8_t> partial(7, 0x0F);
    EXPECT_EQ(Report(0, &partial), Title("Manufacturing") + Total("Manufacturing", 0))
        << "fewer than 8 bytes hold no entry";
}

TEST(DefectListReport, LaneMasksCountTheirBitsUpTo15)
{
    // Masks 0 to 15 count their set bits; from 16 up the count is 0 even when low bits are set, as
    // 17 shows.
    const unsigned expected[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    for (uint8_t mask = 0; mask < 16; ++mask)
        EXPECT_EQ(DefectsInLaneMask(mask), expected[mask]) << int(mask);
    for (uint8_t mask : {16, 17, 0x1F, 0xFF})
        EXPECT_EQ(DefectsInLaneMask(mask), 0u) << int(mask);
}

TEST(DefectListReport, AFullReportStopsWithATruncationLineAndKeepsItsClosingLines)
{
    const std::vector<uint8_t> list = NumberedList(40);
    const std::string full = Report(1, &list);
    const size_t capacity = 3000;
    // 3000 bytes cannot hold 40 rows, so the report is cut, yet it must still end below capacity.
    const std::string cut = Report(1, &list, capacity);
    ASSERT_LT(cut.size(), capacity);

    size_t rows = 0;
    // A row starts with five spaces and then its index digit, so the character after the newline
    // and five spaces tells rows apart from other lines.
    for (size_t at = cut.find("\n     "); at != std::string::npos; at = cut.find("\n     ", at + 1))
        rows += isdigit(static_cast<unsigned char>(cut[at + 6])) ? 1 : 0;
    ASSERT_GT(rows, 0u);
    ASSERT_LT(rows, 40u);

    const size_t head = Title("Grown").size() + 2 * kGrownRule.size() + kGrownHeader.size();
    const size_t rowLength = 93;
    // Only whole rows are kept; then the truncation line says how many were shown, and the closing
    // rule follows with a total counting all 40 entries.
    EXPECT_EQ(cut, full.substr(0, head + rows * rowLength) + "  Report truncated: " + std::to_string(rows) +
                       " of 40 entries shown.\n" + kNarrowRule + Total("Grown", 40))
        << "the first rows whole, then the closing lines; the total counts every entry";
}

// ------------------------------------------------------------ the commands

namespace {

using DefectListTest = OneDriveTest;

}  // namespace

TEST_F(DefectListTest, ReadsTheCountThenTheEntriesWithoutAWaitBetween)
{
    const std::vector<uint8_t> list = SampleList();
    drive->setDefectList(1, list);
    std::unique_ptr<uint8_t[]> data;
    uint32_t length = 99;
    // On success the 99 set above is replaced by the list size.
    EXPECT_EQ(sata.GetGrownDefectList(&data, &length), 0u);
    ASSERT_EQ(length, list.size());
    EXPECT_EQ(std::vector<uint8_t>(data.get(), data.get() + length), list);

    const auto journal = drive->journal();
    // The count request is followed by a status poll before the count read, but the entry request
    // goes straight to its read.
    EXPECT_EQ(StepsOf(journal), "key,status,data-in,key,data-in") << "no status wait after the entry request";
    const auto keys = EntriesOf(journal, SctTransfer::KeyWrite);
    ASSERT_EQ(keys.size(), 2u);
    // Both key sectors carry action 0xC023. The function is 0 for the count request and 1 for the
    // entries, byte 4 is the list type, and the rest of the 512-byte sector is zero.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(keys[i].sctAction, 0xC023);
        EXPECT_EQ(keys[i].sctFunction, i);
        EXPECT_EQ(keys[i].dataOut[4], 1) << "the list type";
        EXPECT_EQ(keys[i].dataOut[5], 0);
        EXPECT_EQ(std::vector<uint8_t>(keys[i].dataOut.begin() + 6, keys[i].dataOut.end()),
                  std::vector<uint8_t>(506, 0));
    }
}

TEST_F(DefectListTest, ManufacturingListAndTheLowFourBitsOfTheType)
{
    drive->setDefectList(0, NumberedList(3));
    drive->setDefectList(1, NumberedList(5));
    std::unique_ptr<uint8_t[]> data;
    uint32_t length = 0;
    EXPECT_EQ(sata.GetManufacturingDefectList(&data, &length), 0u);
    EXPECT_EQ(length, 24u);
    EXPECT_EQ(EntriesOf(drive->journal(), SctTransfer::KeyWrite)[0].dataOut[4], 0);

    // Both command sectors carry the type's low four bits, bit 3 included;
    // the drive knows no list 9.
    struct Case {
        unsigned type;
        uint8_t sent;
        uint32_t result;
        uint32_t length;
        size_t commandSectors;
    };
    // 0x31 sends 1 and gets the five grown entries (40 bytes). 0x10 sends 0 and gets the three
    // manufacturing entries (24 bytes). 0x19 sends 9, the drive answers 0xC00B, and no second key
    // sector goes out.
    for (const Case& c : {Case{0x31, 0x01, 0, 40, 2}, Case{0x10, 0x00, 0, 24, 2}, Case{0x19, 0x09, 0xC00B, 0, 1}}) {
        drive->clearJournal();
        EXPECT_EQ(sata.GetDefectList(&data, &length, c.type), c.result) << c.type;
        EXPECT_EQ(length, c.length) << c.type;
        const auto keys = EntriesOf(drive->journal(), SctTransfer::KeyWrite);
        ASSERT_EQ(keys.size(), c.commandSectors) << c.type;
        for (const sim::JournalEntry& key : keys)
            EXPECT_EQ(key.dataOut[4], c.sent) << c.type;
    }
}

TEST_F(DefectListTest, EntriesAreReadInWholeSectorsUpToWhatTheCountRegisterHolds)
{
    struct Case {
        size_t entries;
        uint8_t sectors;
    };
    // A 512-byte sector holds 64 entries, so 1 or 64 entries take one sector and 65 take two.
    // 16320 = 255 × 64 fills 255 sectors, the most an 8-bit count holds.
    for (const Case& c : {Case{1, 1}, Case{64, 1}, Case{65, 2}, Case{16320, 255}}) {
        const std::vector<uint8_t> list = NumberedList(c.entries);
        drive->setDefectList(1, list);
        drive->clearJournal();
        std::unique_ptr<uint8_t[]> data;
        uint32_t length = 0;
        EXPECT_EQ(sata.GetGrownDefectList(&data, &length), 0u) << c.entries;
        EXPECT_EQ(length, c.entries * 8);
        EXPECT_EQ(std::vector<uint8_t>(data.get(), data.get() + length), list);
        const auto reads = EntriesOf(drive->journal(), SctTransfer::DataRead);
        ASSERT_EQ(reads.size(), 2u);
        // The second read is the entry read; its ATA count and transfer length both follow the
        // sector count.
        EXPECT_EQ(reads[1].ata.count, c.sectors) << c.entries;
        EXPECT_EQ(reads[1].request.dxferLen, c.sectors * 512u);
    }
}

TEST_F(DefectListTest, EmptyListAndListsTooLongForOneReadAskForNoEntries)
{
    struct Case {
        size_t entries;
        uint32_t result;
    };
    // Zero entries succeed with nothing to fetch. 16321 entries would need 256 sectors, more than
    // the 8-bit count holds, so the read is refused with the invalid-parameter error.
    for (const Case& c : {Case{0, 0}, Case{16321, QZ_SATA_INVALID_PARM_SPECIFIED_ERROR},
                          Case{65535, QZ_SATA_INVALID_PARM_SPECIFIED_ERROR}}) {
        drive->setDefectList(1, NumberedList(c.entries));
        drive->clearJournal();
        // The one-byte buffer and length 7 show that both outputs are cleared to null and 0 in
        // every case.
        std::unique_ptr<uint8_t[]> data(new uint8_t[1]);
        uint32_t length = 7;
        EXPECT_EQ(sata.GetGrownDefectList(&data, &length), c.result) << c.entries;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(length, 0u);
        // The entry request is never sent; the journal stops after the count read.
        EXPECT_EQ(StepsOf(drive->journal()), "key,status,data-in") << c.entries;
    }
}

TEST_F(DefectListTest, EachFailingStepEndsTheReadWithItsCodeAndLine)
{
    const std::string countLine = "GetDefectList:: ERROR: " + kIoctlErrorText + "\n";
    const std::string countReadLine =
        "GetDefectList:: Could not get the count of defects. ERROR: " + kIoctlErrorText + "\n";
    const std::string entryLine = "GetDefectList:: Could not get the defect data. ERROR: " + kIoctlErrorText + "\n";
    struct Case {
        const char* name;
        SctTransfer kind;
        int nth;
        std::string line;
        bool buffer;  // the caller receives the buffer
        std::string steps;
    };
    // Each case fails the nth transfer of one kind, and the journal ends at that step. Only a
    // failed entry read still hands the caller a buffer, of 65 × 8 = 520 bytes.
    for (const Case& c : {Case{"count request", SctTransfer::KeyWrite, 1, countLine, false, "key"},
                          Case{"count read", SctTransfer::DataRead, 1, countReadLine, false, "key,status,data-in"},
                          Case{"entry request", SctTransfer::KeyWrite, 2, entryLine, false,
                               "key,status,data-in,key"},
                          Case{"entry read", SctTransfer::DataRead, 2, "", true, "key,status,data-in,key,data-in"}}) {
        for (bool debug : {false, true}) {
            drive->setDefectList(1, NumberedList(65));
            drive->clearJournal();
            drive->injectFault(FailNth(c.kind, c.nth));
            std::unique_ptr<uint8_t[]> data;
            uint32_t length = 0;
            ScopedValue<uint32_t> mask(DebugFlags, debug ? DEBUG_COMMAND_TRACE : 0);
            StdoutCapture out;
            EXPECT_EQ(sata.GetGrownDefectList(&data, &length), 5u) << c.name;
            const std::string printed = out.finish();
            EXPECT_EQ(data != nullptr, c.buffer) << c.name;
            EXPECT_EQ(length, c.buffer ? 520u : 0u) << c.name;
            EXPECT_EQ(StepsOf(drive->journal()), c.steps) << c.name;
            // Without the debug mask only the ioctl failure line is printed. With it, the failing
            // step's own message appears, and none of the three lines appears for the entry read.
            if (!debug) {
                EXPECT_EQ(printed, kIoctlFailureLine) << c.name;
                continue;
            }
            for (const std::string& line : {countLine, countReadLine, entryLine})
                EXPECT_EQ(printed.find(line) != std::string::npos, line == c.line) << c.name << ": " << line;
        }
    }
}

TEST_F(DefectListTest, WaitsUpTo120RetriesAndNeverReportsAnUnfinishedWaitAsSuccess)
{
    sim::StatusOverride refused;
    refused.extendedStatus = 0xC00B;
    refused.reads = -1;
    // The status keeps reporting extended status 0xC00B. The reader polls 121 times, the first
    // read plus 120 retries, and returns that status.
    drive->overrideStatus(refused);
    std::unique_ptr<uint8_t[]> data;
    uint32_t length = 0;
    EXPECT_EQ(sata.GetGrownDefectList(&data, &length), 0xC00Bu);
    EXPECT_EQ(EntriesOf(drive->journal(), SctTransfer::StatusRead).size(), 121u);

    // A second drive keeps reporting device state 1 and never finishes, so the wait ends with the
    // timeout error and no buffer.
    bed.addDrive(1).overrideStatus([] {
        sim::StatusOverride notDone;
        notDone.deviceState = 1;
        notDone.reads = -1;
        return notDone;
    }());
    QZ_SATA second("/dev/sg1");
    EXPECT_EQ(second.GetGrownDefectList(&data, &length), QZ_SATA_TIMEOUT_ERROR);
    EXPECT_EQ(data, nullptr);
}

TEST_F(DefectListTest, PrintsTheCountUnderTheDebugMask)
{
    drive->setDefectList(0, NumberedList(3));
    std::unique_ptr<uint8_t[]> data;
    uint32_t length = 0;
    {
        StdoutCapture quiet;
        sata.GetManufacturingDefectList(&data, &length);
        EXPECT_EQ(quiet.finish(), "");
    }
    ScopedValue<uint32_t> mask(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    sata.GetManufacturingDefectList(&data, &length);
    // The count line appears only with DEBUG_COMMAND_TRACE set; the quiet run above printed
    // nothing.
    EXPECT_THAT(out.finish(), HasSubstr("\nGot count=3\n"));
}

TEST_F(DefectListTest, TextReportOfTheDriveAndOfAListThatCannotBeRead)
{
    const std::vector<uint8_t> list = SampleList();
    drive->setDefectList(1, list);
    std::unique_ptr<char[]> text = sata.GetDefectListText(1);
    ASSERT_NE(text, nullptr);
    // The text for a readable list matches what AppendDefectListReport makes from the same bytes.
    EXPECT_EQ(std::string(text.get()), Report(1, &list));

    // A failed entry read still yields text, but in the unread-list form: the title and a zero
    // total.
    drive->injectFault(FailNth(SctTransfer::DataRead, 2));
    StdoutCapture quiet;
    text = sata.GetDefectListText(1);
    quiet.finish();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text.get()), Title("Grown") + Total("Grown", 0));

    // No list was set for type 0, so the drive's default manufacturing list, with 7 defects, is
    // reported.
    text = sata.GetDefectListText(0);
    EXPECT_THAT(std::string(text.get()), HasSubstr("   Total Number of Manufacturing Defects: 7 "))
        << "the drive's default manufacturing list";
}
