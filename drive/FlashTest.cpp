// The flash test: starting it, reading its result and judging every result
// word in a report.
#include "drive/FlashTest.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "Common/Utility/AtaStrings.h"
#include "drive/QZ_SATA.h"
#include "drive/ReportText.h"

namespace {

// Passed to RunSctCommand as the retry count of the flash test command.
constexpr int32_t FLASH_TEST_RETRIES = 30;
// A table row and its border line.
constexpr size_t FLASH_TEST_ROW_LENGTH = 2 * 95;

constexpr const char* TABLE_BORDER =
    "+------+------+------+------+--------+--------------------------------------------+---------+\n";

// Bit 0 is the lowest bit; for example, Bit(0x0081, 7) is true and Bit(0x0081, 1) is false.
bool Bit(uint16_t word, unsigned bit)
{
    return (word >> bit) & 1;
}

// A rule of 77 dashes with no prefix or suffix, written between the parameter, notes and totals
// blocks.
void AppendDashes(TextAppender& text)
{
    AppendRule(text, "", '-', 77, "");
}

}  // namespace

std::string FlashTestNotes(uint16_t word)
{
    const bool factoryBad = Bit(word, 7);
    // Entry i is note N(i + 1). N2 holds only for a word of zero, so it never appears with another
    // note. Bit 7 splits bits 8 and 9 each into two notes that exclude each other. Bits 2, 3 and
    // 10 to 15 give no note. Example: 0x0103 sets bits 0, 1 and 8 with bit 7 clear, so it gives
    // N1, N3 and N8.
    const bool noted[] = {
        Bit(word, 0),                     // N1
        !Bit(word, 0) && word == 0,       // N2
        Bit(word, 1),                     // N3
        Bit(word, 4),                     // N4
        Bit(word, 5),                     // N5
        Bit(word, 6),                     // N6
        factoryBad,                       // N7
        Bit(word, 8) && !factoryBad,      // N8
        Bit(word, 8) && factoryBad,       // N9
        Bit(word, 9) && !factoryBad,      // N10
        Bit(word, 9) && factoryBad,       // N11
    };
    // A nonzero word that sets none of bits 0, 1 and 4 to 9 (0x0004, for example) leaves this
    // empty. The first note gets no leading comma, so 0x0003 yields "N1,N3".
    std::string notes;
    for (size_t i = 0; i < sizeof noted / sizeof noted[0]; ++i)
        if (noted[i])
            notes += (notes.empty() ? "N" : ",N") + std::to_string(i + 1);
    return notes;
}

namespace {

enum class Verdict { Pass, Warning, Fail };

// Only the exact word 0x0001 passes; bit 0 together with any other bit is judged by the rules
// below. A warning needs bits 7 and 9 both set, or bits 7, 4 and 8 all clear with bit 1 or bit 9
// set. Anything else fails. Examples: 0x0003 is a warning, 0x0281 is a warning, 0x0081 fails and
// 0x0000 fails.
Verdict Judge(uint16_t word)
{
    if (word == 0x0001)
        return Verdict::Pass;
    if (Bit(word, 7) && Bit(word, 9))
        return Verdict::Warning;
    if (!Bit(word, 7) && !Bit(word, 4) && !Bit(word, 8) && (Bit(word, 1) || Bit(word, 9)))
        return Verdict::Warning;
    return Verdict::Fail;
}

}  // namespace

const char* FlashTestVerdict(uint16_t word)
{
    switch (Judge(word)) {
    case Verdict::Pass: return "    PASS";
    case Verdict::Warning: return " WARNING";
    default: return "    FAIL";
    }
}

int AppendFlashTestReport(TextAppender& text, const uint8_t* result, uint16_t pageCount)
{
    // Each header count is a 2-byte little-endian field, read through the 32-bit reader with a
    // length of 2. Offsets 0 to 10 match blockCount to planeCount of FlashTestResult.
    auto count = [result](size_t offset) { return ReadLittleEndian32(result + offset, 2); };
    const uint32_t blocks = count(0), buses = count(2), chipEnables = count(4), dies = count(6), lanes = count(8),
                   planes = count(10);
    // There is one result word per bus, chip enable, die and lane, and blocks and planes do not
    // multiply in. The product is taken in 64 bits so large counts can't wrap. Example: 8 buses, 8
    // chip enables, 4 dies and 4 lanes give 1024 results, of which only 1016 are judged.
    const uint64_t results = uint64_t(chipEnables) * buses * dies * lanes;
    // Only the words that the reply holds are judged.
    const uint64_t judged = results < FLASH_TEST_RESULT_WORDS ? results : FLASH_TEST_RESULT_WORDS;

    AppendDashes(text);
    text.append(" Flash Test Parameters:                             \n");
    AppendDashes(text);
    const char* const labels[] = {"               Block Count:", "                Page Count:",
                                  "                 Bus Count:", "        Chip Enabled Count:",
                                  "                 Die Count:", "                Lane Count:",
                                  "               Plane Count:"};
    const uint32_t values[] = {blocks, pageCount, buses, chipEnables, dies, lanes, planes};
    // The seven labels and values pair up by index. The page count comes from the caller, not from
    // the result.
    for (size_t i = 0; i < 7; ++i)
        text.append("%s %d%22s\n", labels[i], static_cast<int>(values[i]), "");
    AppendDashes(text);
    text.append(" Results Notes:%38s\n", "");
    text.append("-----------------------%30s\n", "");
    text.appendText("   N1 - At least one page tested and passed with no bit errors.\n"
                    "   N2 - No test data available.  Test may have aborted, or failed during the testing.\n"
                    "   N3 - At least one page tested and had errors less than or equal to half the range of ECC "
                    "correction power.\n"
                    "   N4 - At least  one erased page tested had bit error rate greater than half the correction "
                    "power.\n"
                    "   N5 - Walking zeros test failed.\n"
                    "   N6 - Walking ones test failed.\n"
                    "   N7 - Block contained factory bad block markings and testing was skipped.\n"
                    "   N8 - At least one page tested and had bit error rate greater than the correction power on "
                    "plane 0.\n"
                    "   N9 - Block in plane 0 was marked as a factory bad block.\n"
                    "  N10 - At least one page tested and had bit error rate greater than the correction power on "
                    "plane 1.\n"
                    "  N11 - Block in plane 1 was marked as a factory bad block.\n");
    AppendDashes(text);
    text.append("\n\n");
    text.appendText(TABLE_BORDER);
    text.append("| Bus  | CE   | Die  | Lane | Value  | Result Notes                               | Overall |\n");
    text.appendText(TABLE_BORDER);

    int failures = 0;
    int warnings = 0;
    uint64_t index = 0;
    uint64_t shown = 0;
    bool full = false;  // rows stop, the judging goes on
    // The loops nest bus, chip enable, die and lane, so index walks the words in the result's
    // order, lane fastest. Every loop also stops at judged, so no word past the 1016th is read.
    for (uint32_t b = 0; b < buses && index < judged; ++b)
        for (uint32_t c = 0; c < chipEnables && index < judged; ++c)
            for (uint32_t d = 0; d < dies && index < judged; ++d)
                for (uint32_t l = 0; l < lanes && index < judged; ++l, ++index) {
                    // Word index sits at byte 16 + 2 × index; for example, index 3 is bytes 22 and
                    // 23.
                    const uint16_t word =
                        static_cast<uint16_t>(ReadLittleEndian32(result + FLASH_TEST_WORDS_OFFSET + 2 * index, 2));
                    const Verdict verdict = Judge(word);
                    failures += verdict == Verdict::Fail;
                    warnings += verdict == Verdict::Warning;
                    // Once a row does not fit, full stays set. No later row is printed after a
                    // gap, and the counts still cover every judged word.
                    full = full || !RoomForRow(text, FLASH_TEST_ROW_LENGTH);
                    if (full)
                        continue;
                    const std::string notes = FlashTestNotes(word);
                    text.append("| %-5d| %-5d| %-5d| %-5d| 0x%04X | %-43s|%-9s|\n", b, c, d, l, word,
                                notes.empty() ? " " : notes.c_str(), FlashTestVerdict(word));
                    text.appendText(TABLE_BORDER);
                    ++shown;
                }
    // shown falls short of results both when the text fills up and when the words are capped at
    // 1016. Either case gets the truncation line.
    if (shown < results)
        AppendTruncationLine(text, shown, results, "test results");

    // The totals cover judged words, not results. The count of passes without warnings is what is
    // left after failures and warnings.
    const int total = static_cast<int>(judged);
    text.append("\n\n");
    AppendDashes(text);
    text.append("  Total Number of test results: %d%22s\n", total, "");
    text.append("            Number of failures: %d%22s\n", failures, "");
    text.append("         Number of Passed with warnings: %d%22s\n", warnings, "");
    text.append("      No. Passed without warnings: %d%22s\n", total - failures - warnings, "");
    AppendDashes(text);
    text.append("\n");
    return failures;
}

uint32_t QZ_SATA::DoFlashTest(unsigned function, uint16_t parameter1, uint16_t pageCount, uint16_t parameter2,
                              std::unique_ptr<char[]>* report, int* failures)
{
    // The outputs are cleared first, so a failed command leaves an empty report and zero failures.
    report->reset();
    *failures = 0;

    // The block spans the command sector from SCT_COMMAND_PARAMETERS_OFFSET through the last byte
    // of parameter 2. Each field goes at its sector offset minus that base.
    uint8_t parameters[FLASH_TEST_PARAMETER2_OFFSET + 2 - SCT_COMMAND_PARAMETERS_OFFSET] = {};
    WriteLittleEndian(parameters + FLASH_TEST_PARAMETER1_OFFSET - SCT_COMMAND_PARAMETERS_OFFSET, parameter1, 2);
    // The sector carries the page count minus one. A pageCount of 0 wraps and is sent as 0xFFFF.
    WriteLittleEndian(parameters + FLASH_TEST_PAGES_OFFSET - SCT_COMMAND_PARAMETERS_OFFSET,
                      static_cast<uint16_t>(pageCount - 1), 2);
    WriteLittleEndian(parameters + FLASH_TEST_PARAMETER2_OFFSET - SCT_COMMAND_PARAMETERS_OFFSET, parameter2, 2);

    // The buffer is zero-initialised, so bytes the drive does not return read as zero counts and
    // zero words.
    std::unique_ptr<uint8_t[]> result(new uint8_t[FLASH_TEST_RESULT_SIZE]());
    SctCommand command;
    command.method = "DoFlashTest";
    command.requestLabel = "Request Flash Test";
    command.responseLabel = "Read Flash Test Result Data";
    command.action = SCT_ACTION_FLASH_TEST;
    command.function = static_cast<uint16_t>(function);
    command.retries = FLASH_TEST_RETRIES;
    command.parameters = parameters;
    command.parameterLength = sizeof parameters;
    command.dataPhase = SctDataPhase::Read;
    command.data = result.get();
    command.dataLength = FLASH_TEST_RESULT_SIZE;
    // A nonzero status is returned unchanged, with the report still empty and failures still 0.
    const uint32_t status = RunSctCommand(command);
    if (status != 0)
        return status;

    // The report is handed to the caller only after it has been written in full, and the caller
    // then owns the buffer.
    std::unique_ptr<char[]> text(new char[FLASH_TEST_TEXT_SIZE]);
    TextAppender appender(text.get(), FLASH_TEST_TEXT_SIZE);
    *failures = AppendFlashTestReport(appender, result.get(), pageCount);
    *report = std::move(text);
    return 0;
}
