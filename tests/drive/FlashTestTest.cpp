/*
 * Tests the flash test report and DoFlashTest. The report tests pack a 2048-byte result: six
 * 16-bit counts at the start, then one result word per bus, chip enable, die and lane from byte
 * 16. They compare AppendFlashTestReport's text with a head, one bordered row per word, and
 * totals. They also check the notes and verdict for single words, reports cut off by the end of
 * the reply or by a full buffer, and zero counts. The command tests run DoFlashTest on a simulated
 * drive. They check the key sector it writes and the 2048-byte read, and that any failure leaves
 * no report and zero failures.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "VendorCommandTestSupport.h"
#include "drive/FlashTest.h"
#include "drive/QZ_SATA.h"
#include "LittleEndian.h"

using testing::HasSubstr;

namespace {

std::string Blanks(size_t n)
{
    return std::string(n, ' ');
}

const std::string kDashes = std::string(77, '-') + "\n";
const std::string kBorder =
    "+------+------+------+------+--------+--------------------------------------------+---------+\n";

// A result with the counts block, bus, chip enable, die, lane, plane and
// the given words.
std::vector<uint8_t> Result(std::vector<uint16_t> counts, const std::vector<uint16_t>& words)
{
    // 2048 bytes leave (2048 - 16) / 2 = 1016 result words after the 16-byte counts block. Bytes
    // 12 to 15 stay zero.
    std::vector<uint8_t> result(2048, 0);
    for (size_t i = 0; i < counts.size(); ++i)
        Put16(result, 2 * i, counts[i]);
    for (size_t i = 0; i < words.size(); ++i)
        Put16(result, 16 + 2 * i, words[i]);
    return result;
}

std::string Head(const std::vector<int>& values)
{
    const char* const labels[] = {"               Block Count: ", "                Page Count: ",
                                  "                 Bus Count: ", "        Chip Enabled Count: ",
                                  "                 Die Count: ", "                Lane Count: ",
                                  "               Plane Count: "};
    // Values run block, page, bus, chip enable, die, lane, plane. The page count is not in the
    // result; it comes from the caller.
    std::string text = kDashes + " Flash Test Parameters:                             \n" + kDashes;
    for (size_t i = 0; i < 7; ++i)
        text += labels[i] + std::to_string(values[i]) + Blanks(22) + "\n";
    return text + kDashes + " Results Notes:" + Blanks(38) + "\n" + "-----------------------" + Blanks(30) + "\n" +
           "   N1 - At least one page tested and passed with no bit errors.\n"
           "   N2 - No test data available.  Test may have aborted, or failed during the testing.\n"
           "   N3 - At least one page tested and had errors less than or equal to half the range of ECC correction "
           "power.\n"
           "   N4 - At least  one erased page tested had bit error rate greater than half the correction power.\n"
           "   N5 - Walking zeros test failed.\n"
           "   N6 - Walking ones test failed.\n"
           "   N7 - Block contained factory bad block markings and testing was skipped.\n"
           "   N8 - At least one page tested and had bit error rate greater than the correction power on plane 0.\n"
           "   N9 - Block in plane 0 was marked as a factory bad block.\n"
           "  N10 - At least one page tested and had bit error rate greater than the correction power on plane 1.\n"
           "  N11 - Block in plane 1 was marked as a factory bad block.\n" +
           kDashes + "\n\n" + kBorder +
           "| Bus  | CE   | Die  | Lane | Value  | Result Notes                               | Overall |\n" + kBorder;
}

std::string Totals(int results, int failures, int warnings)
{
    // The last count is derived: results that neither failed nor warned.
    return "\n\n" + kDashes + "  Total Number of test results: " + std::to_string(results) + Blanks(22) + "\n" +
           "            Number of failures: " + std::to_string(failures) + Blanks(22) + "\n" +
           "         Number of Passed with warnings: " + std::to_string(warnings) + Blanks(22) + "\n" +
           "      No. Passed without warnings: " + std::to_string(results - failures - warnings) + Blanks(22) +
           "\n" + kDashes + "\n";
}

// One bus, chip enable and die with three lanes: a pass, a warning, a failure.
const std::vector<uint8_t> kSample = Result({1024, 1, 1, 1, 3, 2}, {0x0001, 0x0003, 0x0004});

std::string SampleReport(int pages)
{
    // Rows run in lane order. Words 0x0001, 0x0003 and 0x0004 give a pass, a warning and a
    // failure, hence totals of 3, 1 and 1.
    return Head({1024, pages, 1, 1, 1, 3, 2}) +
           "| 0    | 0    | 0    | 0    | 0x0001 | N1                                         |    PASS |\n" + kBorder +
           "| 0    | 0    | 0    | 1    | 0x0003 | N1,N3                                      | WARNING |\n" + kBorder +
           "| 0    | 0    | 0    | 2    | 0x0004 |                                            |    FAIL |\n" + kBorder +
           Totals(3, 1, 1);
}

std::string Report(const std::vector<uint8_t>& result, uint16_t pages, int* failures = nullptr,
                   size_t capacity = FLASH_TEST_TEXT_SIZE)
{
    std::vector<char> buffer(capacity);
    TextAppender text(buffer.data(), buffer.size());
    // The text stops at the appender's capacity. The return value is the count of failed results.
    const int failed = AppendFlashTestReport(text, result.data(), pages);
    if (failures)
        *failures = failed;
    return text.text();
}

}  // namespace

TEST(FlashTestReport, NotesAndVerdictOfAResultWord)
{
    struct Case {
        uint16_t word;
        const char* notes;
        const char* verdict;
    };
    // In these cases a zero word gives N2. Bit 0x0080 (N7) turns N8 and N10, from bits 0x0100 and
    // 0x0200, into N9 and N11. Bit 0x0004 gives no note but still fails.
    for (const Case& c : {Case{0x0001, "N1", "    PASS"}, Case{0x0003, "N1,N3", " WARNING"},
                          Case{0x0000, "N2", "    FAIL"}, Case{0x0280, "N7,N11", " WARNING"},
                          Case{0x0180, "N7,N9", "    FAIL"}, Case{0x0102, "N3,N8", "    FAIL"},
                          Case{0x0202, "N3,N10", " WARNING"}, Case{0x0004, "", "    FAIL"},
                          Case{0x0010, "N4", "    FAIL"}, Case{0x0060, "N5,N6", "    FAIL"},
                          Case{0x0200, "N10", " WARNING"}, Case{0x0212, "N3,N4,N10", "    FAIL"},
                          Case{0x0381, "N1,N7,N9,N11", " WARNING"}, Case{0x0101, "N1,N8", "    FAIL"}}) {
        EXPECT_EQ(FlashTestNotes(c.word), c.notes) << std::hex << c.word;
        EXPECT_EQ(std::string(FlashTestVerdict(c.word)), c.verdict) << std::hex << c.word;
    }
}

TEST(FlashTestReport, OneRowPerResultWithTheSummary)
{
    int failures = 0;
    EXPECT_EQ(Report(kSample, 5, &failures), SampleReport(5));
    EXPECT_EQ(failures, 1);
}

TEST(FlashTestReport, ACountOfZeroGivesNoRows)
{
    // Either a zero bus count or a zero lane count leaves no rows, though the head still prints
    // every count.
    for (const auto& counts : std::vector<std::vector<uint16_t>>{{9, 0, 2, 2, 2, 2}, {9, 2, 2, 2, 0, 2}}) {
        const std::vector<uint8_t> result = Result(counts, std::vector<uint16_t>(16, 0x0004));
        // The head is block 9, the page count 1 passed to Report, then the result's counts after
        // the block.
        std::vector<int> head{9, 1};
        head.insert(head.end(), counts.begin() + 1, counts.end());
        // Starting at -1 shows that the failure count is written even when there are no rows.
        int failures = -1;
        EXPECT_EQ(Report(result, 1, &failures), Head(head) + Totals(0, 0, 0));
        EXPECT_EQ(failures, 0);
    }
}

TEST(FlashTestReport, ResultsBeyondTheReplyAreNotRead)
{
    // 2 x 2 x 2 x 128 = 1024 results; the reply holds 1016 words.
    const std::vector<uint8_t> result = Result({1, 2, 2, 2, 128, 2}, std::vector<uint16_t>(1016, 0x0004));
    int failures = 0;
    const std::string text = Report(result, 1, &failures);
    EXPECT_EQ(failures, 1016);
    // Word 1015 is the last one shown. 1015 = 7 * 128 + 119 gives bus 1, chip enable 1, die 1,
    // lane 119, with lanes varying fastest.
    const std::string last = "| 1    | 1    | 1    | 119  | 0x0004 |" + Blanks(44) + "|    FAIL |\n" + kBorder;
    EXPECT_THAT(text, testing::EndsWith(last + "  Report truncated: 1016 of 1024 test results shown.\n" +
                                        Totals(1016, 1016, 0)));

    // The largest counts: the product is kept whole.
    const std::vector<uint8_t> huge = Result({1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 2}, {});
    // 65535^4 = 18445618199572250625 still fits below 2^64, so the total is printed without
    // wrapping.
    EXPECT_THAT(Report(huge, 1, &failures),
                HasSubstr("\n  Report truncated: 1016 of 18445618199572250625 test results shown.\n"));
}

TEST(FlashTestReport, AFullReportStopsWithATruncationLine)
{
    // 20 results: a failure, then passes.
    std::vector<uint16_t> words(20, 0x0001);
    words[0] = 0x0000;
    const std::vector<uint8_t> result = Result({1, 1, 1, 1, 20, 2}, words);
    const std::string head = Head({1, 1, 1, 1, 1, 20, 2});
    // This capacity lets only three rows through before the truncation line and totals. The totals
    // still count all 20 results, including the failure in row 0.
    const std::string cut = Report(result, 1, nullptr, head.size() + 1024 + 3 * 190);
    const std::string rows =
        "| 0    | 0    | 0    | 0    | 0x0000 | N2" + Blanks(41) + "|    FAIL |\n" + kBorder +
        "| 0    | 0    | 0    | 1    | 0x0001 | N1" + Blanks(41) + "|    PASS |\n" + kBorder +
        "| 0    | 0    | 0    | 2    | 0x0001 | N1" + Blanks(41) + "|    PASS |\n" + kBorder;
    EXPECT_EQ(cut, head + rows + "  Report truncated: 3 of 20 test results shown.\n" + Totals(20, 1, 0));
}

// ------------------------------------------------------------ the command

namespace {

using FlashTestTest = OneDriveTest;

}  // namespace

TEST_F(FlashTestTest, StartsTheTestAndReportsItsResult)
{
    drive->setFlashTestResult(kSample);
    std::unique_ptr<char[]> report;
    int failures = -1;
    // The page count is 5. The other three arguments go into the key sector as checked below.
    EXPECT_EQ(sata.DoFlashTest(0x12345, 0xA1B2, 5, 0xC3D4, &report, &failures), 0u);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(std::string(report.get()), SampleReport(5)) << "the page count the caller gave";
    EXPECT_EQ(failures, 1);

    const auto journal = drive->journal();
    EXPECT_EQ(StepsOf(journal), "key,status,data-in");
    const auto key = EntriesOf(journal, SctTransfer::KeyWrite).at(0);
    std::vector<uint8_t> expected(512, 0);
    // The key sector holds action 0xC02D, then the low 16 bits of the first argument (0x12345
    // becomes 0x2345), 0xA1B2, the page count less one (5 becomes 4) and 0xC3D4, all
    // little-endian.
    Put16(expected, 0, 0xC02D);
    Put16(expected, 2, 0x2345);
    Put16(expected, 4, 0xA1B2);
    Put16(expected, 6, 4);
    Put16(expected, 8, 0xC3D4);
    EXPECT_EQ(key.dataOut, expected);
    const auto read = EntriesOf(journal, SctTransfer::DataRead).at(0);
    // The result is read as 4 sectors, the 2048 bytes that Result builds.
    EXPECT_EQ(read.ata.count, 4);
    EXPECT_EQ(read.request.dxferLen, 2048u);
}

TEST_F(FlashTestTest, APageCountOfZeroIsSentAsFFFFh)
{
    std::unique_ptr<char[]> report;
    int failures = -1;
    EXPECT_EQ(sata.DoFlashTest(1, 0, 0, 0, &report, &failures), 0u);
    EXPECT_EQ(failures, 0) << "the drive's default result passes";
    EXPECT_THAT(std::string(report.get()), HasSubstr("\n                Page Count: 0 "));
    const auto key = EntriesOf(drive->journal(), SctTransfer::KeyWrite).at(0);
    // A page count of 0 less one wraps to 0xFFFF in 16 bits, while the report shows the 0 that was
    // passed in.
    EXPECT_EQ(key.dataOut[6], 0xFF);
    EXPECT_EQ(key.dataOut[7], 0xFF);
}

TEST_F(FlashTestTest, FailuresGiveNoReport)
{
    const std::string line = "DoFlashTest:: ERROR: " + kIoctlErrorText + "\n";
    struct Case {
        const char* name;
        std::function<void()> fail;
        uint32_t result;
        bool printsLine;
    };
    // "request" fails the key write and "read" fails the data read; both return 5 and print the
    // ioctl line. "refused" has the drive report status 0xC030, which is returned without that
    // line.
    for (const Case& c : {Case{"request", [&] { drive->injectFault(FailNth(SctTransfer::KeyWrite, 1)); }, 5u, true},
                          Case{"refused", [&] {
                                   sim::StatusOverride refused;
                                   refused.extendedStatus = 0xC030;
                                   refused.reads = 31;
                                   drive->overrideStatus(refused);
                               },
                               0xC030u, false},
                          Case{"read", [&] { drive->injectFault(FailNth(SctTransfer::DataRead, 1)); }, 5u, true}}) {
        c.fail();
        // Clearing after arming the fault keeps only this case's commands in the journal. The
        // check after the loop therefore sees the last case, "read", with its one status read.
        drive->clearJournal();
        // A non-null report and a failure count of 9 going in show that both are reset on failure.
        std::unique_ptr<char[]> report(new char[1]);
        int failures = 9;
        ScopedValue<uint32_t> mask(DebugFlags, DEBUG_COMMAND_TRACE);
        StdoutCapture out;
        EXPECT_EQ(sata.DoFlashTest(2, 0, 1, 0, &report, &failures), c.result) << c.name;
        EXPECT_EQ(out.finish().find("\n" + line) != std::string::npos, c.printsLine) << c.name;
        EXPECT_EQ(report, nullptr) << c.name;
        EXPECT_EQ(failures, 0) << c.name;
    }
    EXPECT_EQ(EntriesOf(drive->journal(), SctTransfer::StatusRead).size(), 1u);
}
