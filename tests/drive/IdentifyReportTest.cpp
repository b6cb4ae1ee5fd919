/*
 * Checks the text report that QZ_SATA::GetIdentifyText builds from a drive's 256 identify words,
 * using a simulated drive at /dev/sg0 whose words each test sets. Report loads the words and
 * returns the text. Lines splits that text into newline-ended lines, and SectionLines cuts out the
 * sub-lines under one numbered section header, so tests can compare whole lines byte for byte,
 * blanks included. The tests cover the frame and head of the report, the number, label and layout
 * of every numbered line, decoded bit fields, the labels each section spells out, hex blocks, text
 * fields, and a device that cannot be reached.
 */
#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DriveTestSupport.h"
#include "drive/QZ_SATA.h"

using testing::HasSubstr;

namespace {

using Words = std::array<uint16_t, 256>;

// Dash rule that stands before every numbered line and after every section header; SectionLines
// stops a section at it.
const std::string dashRule = " ----------------------------------------------------------------------  \n";
// Rule of 103 tildes. It opens the report, closes the title and ends the report, as the first test
// checks. SectionLines also stops at it.
const std::string tildeRule = " " + std::string(103, '~') + " \n";

// A sub-line: the label right-aligned with its ':' in column 52, a blank,
// the value, 17 blanks.
std::string SubLine(const std::string& label, const std::string& value)
{
    // Example: label "Set" gets 49 blanks, which puts its ':' at index 52. The label must be at
    // most 52 characters, because 52 - size() is unsigned. The 17 trailing blanks match the YES/NO
    // and plain sub-lines of the report.
    return std::string(52 - label.size(), ' ') + label + ": " + value + std::string(17, ' ') + "\n";
}

// Splits at each newline and puts the newline back, so entries compare directly with expected
// lines; a last line without a newline gets one too.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    return lines;
}

// The report of a drive whose identify data are these words.
std::string Report(sim::SimTestbed& bed, const Words& words)
{
    // This drive at index 0 is the one reached below through /dev/sg0.
    sim::SimulatedDrive& drive = bed.addDrive(0);
    // All 256 words are written, zeros included, so the report depends only on the words passed
    // in.
    for (size_t i = 0; i < words.size(); ++i)
        drive.setIdentifyWord(i, words[i]);
    QZ_SATA sata("/dev/sg0");
    // The report comes back as an owned character array, or as null when the drive cannot be read
    // (see the last test).
    std::unique_ptr<char[]> text = sata.GetIdentifyText();
    // A null report becomes a fixed marker string, so a failing test shows a mismatch instead of
    // dereferencing null.
    return text ? std::string(text.get()) : std::string("<no report>");
}

// The sub-lines that follow the section header with this number, up to the
// next rule.
std::vector<std::string> SectionLines(const std::string& report, int number)
{
    const std::vector<std::string> lines = Lines(report);
    // Numbered lines start with two blanks, the number right-aligned in three columns and " - ";
    // for 74 the prefix is "   74 - ".
    const std::string head = Formatted("  %3d - ", number);
    for (size_t i = 0; i < lines.size(); ++i) {
        // rfind from position 0 can only match at the start, so this is a starts-with test, and
        // the first line with the prefix wins.
        if (lines[i].rfind(head, 0) != 0)
            continue;
        std::vector<std::string> section;
        // Skips i + 1, the rule after a section header, then takes lines up to the next dash or
        // tilde rule. A header with no sub-lines is followed by two rules in a row, so its result
        // is empty; the hex-block test expects this for 49 and 105.
        for (size_t j = i + 2; j < lines.size() && lines[j] != dashRule && lines[j] != tildeRule; ++j)
            section.push_back(lines[j]);
        return section;
    }
    // An unknown number also gives an empty list, so a test that expects sub-lines fails instead
    // of crashing.
    return {};
}

}  // namespace

// An all-zero record clears every flag and field, so this test pins the frame, the head of word 0,
// the count of YES/NO lines and the decodings that a zero value still produces.
TEST_F(SimulatedDrivesTest, IdentifyReportOfAnAllZeroRecord)
{
    const std::string report = Report(bed, Words{});
    const std::vector<std::string> lines = Lines(report);
    // The indexing below relies on the report having more than 300 lines.
    ASSERT_GT(lines.size(), 300u);
    EXPECT_EQ(lines[0], tildeRule);
    // The title names the device path given to QZ_SATA, followed by 45 blanks.
    EXPECT_EQ(lines[1], "    General Configuration For Device: /dev/sg0" + std::string(45, ' ') + "\n");
    EXPECT_EQ(lines[2], tildeRule);
    EXPECT_EQ(lines.back(), tildeRule);

    // The head: word 0 without number or rules.
    const std::vector<std::string> head(lines.begin() + 3, lines.begin() + 10);
    EXPECT_EQ(head, (std::vector<std::string>{SubLine("Reserved0", "0"), SubLine("Reserved1", "0"),
                                              SubLine("Response Incomplete", "NO"), SubLine("Reserved2", "0"),
                                              SubLine("Obsolete1", "0"), SubLine("Reserved3", "0"),
                                              SubLine("Device Type", "ATA")}));

    // Counts each sub-line across the whole report that ends in ": YES" or ": NO" followed by
    // SubLine's 17 blanks.
    size_t yes = 0, no = 0;
    for (const std::string& line : lines) {
        if (line.ends_with(": YES" + std::string(17, ' ') + "\n")) {
            ++yes;
            // On a zero record this is the only line allowed to read YES. It shows YES while its
            // bit is clear, and the bit-field test checks the set case with word 49.
            EXPECT_EQ(line, SubLine("Standby Timers Managed By Device", "YES")) << "shown NO when its bit is set";
        }
        if (line.ends_with(": NO" + std::string(17, ' ') + "\n"))
            ++no;
    }
    EXPECT_EQ(yes, 1u);
    // 163 NO lines and one YES line: changing any YES/NO field or its polarity moves these counts.
    EXPECT_EQ(no, 163u) << "every other YES/NO line of the report";

    // A zero field decodes to "Reserved" for both device-number methods and to "Fail" for the
    // device 0 diagnostics.
    EXPECT_THAT(report, HasSubstr(SubLine("Device0 No. Determined By", "Reserved")));
    EXPECT_THAT(report, HasSubstr(SubLine("Device1 No. Determined By", "Reserved")));
    EXPECT_THAT(report, HasSubstr(SubLine("Device0 Diagnostics Result", "Fail")));
    // Empty texts keep their field widths: the serial number is right-aligned in 22 columns, the
    // firmware revision left-aligned in 20 and the model right-aligned in 42, each directly after
    // a dash rule.
    EXPECT_THAT(report, HasSubstr(dashRule + Formatted("  %3d - Serial No.:        %22s                                  "
                                                    "        \n",
                                                    9, "")));
    EXPECT_THAT(report, HasSubstr(dashRule + Formatted("  %3d - Firmware Revision:                            %-20s     "
                                                    "         \n",
                                                    22, "")));
    EXPECT_THAT(report, HasSubstr(dashRule + Formatted("  %3d - Model No.:         %42s                                  "
                                                    "        \n",
                                                    26, "")));
    // The media serial number section ends in a line of 73 blanks and then its text in quotes,
    // which is empty here.
    EXPECT_THAT(report, HasSubstr(std::string(73, ' ') + "\n" + Formatted("   \"%s\"                                     "
                                                                         "                           \n",
                                                                         "")));
}

// Word i holds i + 1, so each numbered line shows which words it read. The test walks the report
// in order and checks every numbered line against the table: its number, its label, the rule
// before it and, by kind, its exact layout.
TEST_F(SimulatedDrivesTest, IdentifyReportNumbersAndLabelsItsLines)
{
    // Number, label and kind: 'w' a word line, 'l' a line in the 32-bit
    // layout, 't' a text or multi-word line, 's' a section header.
    struct Numbered {
        // Number printed in the "%3d" column of the line.
        int number;
        // Label without its ':', spelled as the report prints it, including any leading blank.
        const char* label;
        // 't' lines get only the number, label and rule checks.
        char kind;
    };
    // Numbered lines in report order. Numbers skip where a line covers more than one word, for
    // example 19 followed by 21.
    const Numbered expected[] = {
        {1, "Obsolete #1", 'w'},
        {2, "Specific Configuration", 'w'},
        {3, "Obsolete #2", 'w'},
        {4, "Reserved #1", 'w'},
        {5, "Obsolete #3", 'w'},
        {6, "Reserved_CompactFlash1", 'w'},
        {7, "Reserved_CompactFlash2", 'w'},
        {8, "Reserved #2", 'w'},
        {9, "Serial No.", 't'},
        {19, "Reserved #3", 'l'},
        {21, "Obsolete #4", 'w'},
        {22, "Firmware Revision", 't'},
        {26, "Model No.", 't'},
        {46, "Read/Write Multiple Command", 's'},
        {47, "Trusted Computing Features", 's'},
        {48, "Capabilities/Features #1", 's'},
        {49, "Capabilities/Features #2", 's'},
        {50, "Obsolete #5", 'w'},
        {51, "Obsolete #6", 'w'},
        {52, "Validity Flags", 's'},
        {53, "Obsolete #7", 'l'},
        {55, "Obsolete #8", 'l'},
        {57, "Obsolete #9", 'w'},
        {58, "Hardware Reset Results", 's'},
        {59, "Total No. User Logical Sectors", 'l'},
        {61, "Obsolete #10", 'w'},
        {62, "DMA Information", 's'},
        {63, "PIO", 's'},
        {64, "Minimum MW DMA", 'l'},
        {65, "Recomended MW DMA Time", 'l'},
        {66, "Min PIO Time without Flow CTL", 'l'},
        {67, "Min PIO Time with IORDY Flow CTL", 'l'},
        {68, "Reserved #4", 'w'},
        {69, "Reserved #5", 'w'},
        {70, "Reserved Identify Packet Device #1", 'w'},
        {71, "Reserved Identify Packet Device #2", 'w'},
        {72, "Reserved Identify Packet Device #3", 'w'},
        {73, "Reserved Identify Packet Device #4", 'w'},
        {74, "Command Queue", 's'},
        {75, "Serial ATA Capabilities", 's'},
        {76, " Reserved SATA Capabilities", 'w'},
        {77, "Serial ATA Supported Features", 's'},
        {78, "Serial ATA Enabled Features", 's'},
        {79, "Major Version No.", 's'},
        {80, "Minor Version No.", 'w'},
        {81, "Command/Feature Support #1", 's'},
        {82, "Command/Feature Support #2", 's'},
        {83, "Command/Feature Support #3", 's'},
        {84, "Command/Feature Support #4", 's'},
        {85, "Command/Feature Support #5", 's'},
        {86, "Command/Feature Support #6", 's'},
        {87, "Ultra DMA Support", 's'},
        {88, "Time For Normal Security Erase", 'w'},
        {89, "Time For Enhanced Security Erase", 'w'},
        {90, "Advanced Power Management Current Value", 'w'},
        {91, "Master Password Identifier", 'w'},
        {92, "Hardware Reset Result", 's'},
        {93, "Automtic Acoustic Management", 's'},
        {94, "Stream Min Request Size", 'w'},
        {95, "Stream Transfer Time DMA", 'w'},
        {96, "Stream Access Latency PIO", 'w'},
        {97, "Streaming Performance Granularity", 'l'},
        {99, "Total User Addressable Logical Sectors", 't'},
        {103, "Stream Transfer Time PIO", 'w'},
        {104, "Reserved #6", 'w'},
        {105, "Sector Size", 's'},
        {106, "ISO-7779 Inter-seek Delay (microseconds)", 'w'},
        {107, "WWN1", 's'},
        {108, "WWN2", 's'},
        {109, "Unique ID Bits 16-31", 'w'},
        {110, "Unique ID Bits 0-15", 'w'},
        {111, "WWN Extension", 't'},
        {115, "INCITS TR-37-2004", 'w'},
        {116, "Logical Sector Size Low", 'w'},
        {117, "Logical Sector Size High", 'w'},
        {118, "Command/Feature Support #7", 's'},
        {119, "Command/Feature Support #8", 's'},
        {120, "Reserved Expanded Feature Support #1", 'w'},
        {121, "Reserved Expanded Feature Support #2", 'w'},
        {122, "Reserved Expanded Feature Support #3", 'w'},
        {123, "Reserved Expanded Feature Support #4", 'w'},
        {124, "Reserved Expanded Feature Support #5", 'w'},
        {125, "Reserved Expanded Feature Support #6", 'w'},
        {126, "Obsolete #11", 'w'},
        {127, "Security", 's'},
        {128, "Vendor Specific", 's'},
        {159, "CFA Power Mode", 's'},
        {160, "CFA Reserved", 's'},
        {175, "Currnt Media Serial Number", 's'},
        {205, "SMART Command Transport", 's'},
        {206, "CE-ATA Reserved #1", 'w'},
        {207, "CE-ATA Reserved #2", 'w'},
        {208, "Alignment", 's'},
        {209, "Write Verify Sector Count Mode 3", 'l'},
        {211, "Write Verify Sector Count Mode 2", 'l'},
        {213, "NV Cache Capabilities", 's'},
        {214, "NV Cache Size Low", 'w'},
        {215, "NV Cache Size High", 'w'},
        {216, "Nominal Media Rotation Rate", 'w'},
        {217, "Reserved #7", 'w'},
        {218, "NV Cache Options", 's'},
        {219, "Write-Read-Verify", 's'},
        {220, "Reserved #8", 'w'},
        {221, "Transport Major Version No", 'w'},
        {222, "Transport Minor Version No", 'w'},
        {223, "CE-ATA Reserved", 's'},
        {233, "Min 512 Block Per Microcode Download", 'w'},
        {234, "Max 512 Block Per Microcode Download", 'w'},
        {235, "Reserved #9", 's'},
        {254, "Integrity Word", 's'},
    };

    // Word n - 1 of a word line holds n, so each line shows whether it reads
    // the right word; a 32-bit line reads words n + 1 and n + 2.
    Words words{};
    for (int i = 0; i < 256; ++i)
        words[i] = static_cast<uint16_t>(i + 1);
    const std::vector<std::string> lines = Lines(Report(bed, words));

    size_t next = 0;
    // Numbered lines must appear in exactly the order of the table; next only moves forward.
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Only numbered lines pass this filter: two blanks, then " - " at index 5. Sub-lines and
        // hex-block lines start with longer runs of blanks.
        if (line.size() < 9 || line.compare(5, 3, " - ") != 0 || line[0] != ' ' || line[1] != ' ')
            continue;
        // A numbered line beyond the table ends the test here, with that line in the message.
        ASSERT_LT(next, std::size(expected)) << line;
        const Numbered& n = expected[next++];
        SCOPED_TRACE(line);
        // Indices 0 to 7 hold the numbered prefix; the label starts at index 8 and its ':' follows
        // directly.
        EXPECT_EQ(line.substr(0, 8), Formatted("  %3d - ", n.number));
        EXPECT_EQ(line.substr(8, strlen(n.label) + 1), std::string(n.label) + ":");
        // Index i - 1 always exists, because the tilde and title lines come before any numbered
        // line.
        EXPECT_EQ(lines[i - 1], dashRule) << "a rule before every numbered line";
        const std::string label = std::string(n.label) + ":";
        switch (n.kind) {
        case 'w':
            // Word lines pad label plus ':' to 46 columns, then print the value left-aligned in 5
            // columns and as 4 hex digits. The value is n, since word n - 1 holds n.
            EXPECT_EQ(line, Formatted("  %3d - %-46s%-5d (0x%04X)      \n", n.number, label.c_str(), n.number - 1 + 1,
                                   n.number - 1 + 1));
            break;
        case 'l': {
            const bool single = n.number >= 64 && n.number <= 67;
            const unsigned value = single ? unsigned(n.number) : unsigned(n.number + 2) | unsigned(n.number + 3) << 16;
            // The 32-bit layout pads label plus ':' to 37 columns, then prints the value
            // right-aligned in 12 columns and as 8 hex digits.
            EXPECT_EQ(line, Formatted("  %3d - %-37s%12u (0x%08X)               \n", n.number, label.c_str(), value, value));
            break;
        }
        case 's':
            // A section header is only its label, padded to 65 columns; its values come in the
            // sub-lines after the second rule.
            EXPECT_EQ(line, Formatted("  %3d - %-65s\n", n.number, label.c_str()));
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i + 1], dashRule) << "a section header is framed by two rules";
            break;
        default:
            break;
        }
    }
    // A report with fewer numbered lines than the table fails here.
    EXPECT_EQ(next, std::size(expected));
}

// Sets a few words to distinct values and checks one line of each layout: a word line, a 32-bit
// line, a section sub-line, and the two four-word hex lines.
TEST_F(SimulatedDrivesTest, IdentifyReportLinesInTheirLayouts)
{
    Words words{};
    words[0] = 0x0040;
    words[7] = 0xFFFF;  // unsigned: 65535, never -1
    words[20] = 0x5678;
    words[21] = 0x1234;
    words[53] = 0x0001;
    words[60] = 0xC2B0;
    words[61] = 0x0EE7;
    // Word 64 feeds "PIO Modes Supported" in section 63.
    words[64] = 0x0003;
    words[75] = 0x0007;
    words[98] = 0x1111;
    words[99] = 0x2222;
    words[100] = 0x3333;
    words[101] = 0x4444;
    words[110] = 0xAAAA;
    words[111] = 0xBBBB;
    words[112] = 0xCCCC;
    words[113] = 0xDDDD;
    const std::string report = Report(bed, words);

    // 0x40 prints as 64, left-aligned in 5 columns, and as 0x0040.
    EXPECT_THAT(report, HasSubstr(dashRule + Formatted("  %3d - Obsolete #1:                                  %-5d (0x%04X)"
                                                    "      \n",
                                                    1, 0x40, 0x40)));
    EXPECT_THAT(report, HasSubstr(Formatted("  %3d - Reserved #2:                                  %-5d (0x%04X)      \n", 8,
                                         0xFFFF, 0xFFFF)));
    EXPECT_THAT(report, HasSubstr("65535 (0xFFFF)"));
    EXPECT_THAT(report, HasSubstr(dashRule + Formatted("  %3d - Reserved #3:                         %12u (0x%08X)       "
                                                    "        \n",
                                                    19, 0x12345678u, 0x12345678u)));
    // Word 53 = 1 sets the Obsolete sub-line, which is the first line after section 52's header
    // and its rule.
    EXPECT_THAT(report, HasSubstr(dashRule + Formatted("  %3d - Validity Flags:                                          "
                                                    "        \n",
                                                    52) +
                                  dashRule +
                                  Formatted("                                            Obsolete: %d                 \n",
                                         1)));
    EXPECT_THAT(report, HasSubstr(Formatted("  %3d - Total No. User Logical Sectors:", 59)));
    // The 12-column field pads the number with leading blanks, so only the number and its hex form
    // are matched here.
    EXPECT_THAT(report, HasSubstr("250069680 (0x0EE7C2B0)"));
    EXPECT_THAT(report,
                HasSubstr(Formatted("                                 PIO Modes Supported: %d (0x%04X)        \n", 3, 3)));
    EXPECT_THAT(report, HasSubstr(dashRule + Formatted("  %3d -  Reserved SATA Capabilities:                  %-5d (0x%04X)"
                                                    "      \n",
                                                    76, 7, 7)));
    // The line keeps words 98 to 101, low word first.
    EXPECT_THAT(report, HasSubstr(dashRule + Formatted("  %3d - Total User Addressable Logical Sectors:  0x%04X %04X %04X "
                                                    "%04X   \n",
                                                    99, 0x1111, 0x2222, 0x3333, 0x4444)));
    // Here too the lowest word, 110, comes first.
    EXPECT_THAT(report, HasSubstr(dashRule + Formatted("  %3d - WWN Extension:                           0x%04X %04X %04X "
                                                    "%04X   \n",
                                                    111, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD)));
}

// Sets single words to bit patterns and checks how the report decodes them: YES/NO flags, named
// choices and numeric fields split out of one word.
TEST_F(SimulatedDrivesTest, IdentifyReportDecodesBitFields)
{
    Words words{};
    // Bit 15 of word 0 turns the device type into "Not ATA".
    words[0] = 0x8000;
    words[49] = 0x2000;  // standby timers managed by the device
    words[75] = 0x001F;  // queue depth
    words[93] = 0x0208 | 0x0006;  // device 0: unknown method, passed; device 1: jumper
    // 0xFE80 splits into its high byte 0xFE = 254, the vendor value, and its low byte 0x80 = 128,
    // the current value, in section 93.
    words[94] = 0xFE80;
    // 0x5ABC in section 107: low 12 bits 0xABC, top 4 bits 5.
    words[108] = 0x5ABC;
    // 0xFED3 in section 108: low 4 bits 3, top 12 bits 0xFED.
    words[109] = 0xFED3;
    words[128] = 0x0103;  // supported, enabled, level maximum
    // 0x80FA: 0xFA = 250 comes out as the current in mA, and bit 15 gives "Power Mode Word 160
    // Supported" YES.
    words[160] = 0x80FA;
    // 0x7FFF: the offset is 0x3FFF = 16383, bit 14 makes Set YES and the clear bit 15 makes Clear
    // NO.
    words[209] = 0x7FFF;
    const std::string report = Report(bed, words);

    EXPECT_THAT(report, HasSubstr(SubLine("Device Type", "Not ATA")));
    // With its bit set this flag reads NO, the reverse of the other flags.
    EXPECT_THAT(report, HasSubstr(SubLine("Standby Timers Managed By Device", "NO")));
    // Numeric sub-lines right-align the label to 52 columns like SubLine, but print the number and
    // its hex form followed by 8 blanks instead of 17.
    EXPECT_THAT(SectionLines(report, 74),
                testing::ElementsAre(Formatted("%52s: %d (0x%04X)        \n", "Depth Supported", 31, 31),
                                     SubLine("Reserved", "0")));
    // Word 93, 0x020E in all, drives these three lines of section 92.
    EXPECT_THAT(report, HasSubstr(SubLine("Device0 No. Determined By", "An unknown Method was used")));
    EXPECT_THAT(report, HasSubstr(SubLine("Device0 Diagnostics Result", "Pass")));
    EXPECT_THAT(report, HasSubstr(SubLine("Device1 No. Determined By", "A Jumper Was Used")));
    EXPECT_THAT(SectionLines(report, 93),
                testing::ElementsAre(Formatted("%52s: %d (0x%04X)        \n", "Vendor Recomended Value", 254, 254),
                                     Formatted("%52s: %d (0x%04X)        \n", "Current Value", 128, 128)));
    // Sections 107 and 108 use the word-line number layout instead: the value left-aligned in 5
    // columns, then 6 trailing blanks.
    EXPECT_THAT(SectionLines(report, 107),
                testing::ElementsAre(Formatted("%52s: %-5d (0x%04X)      \n", "IeeeOUI-UniqueID Bits 23-12", 0xABC, 0xABC),
                                     Formatted("%52s: %-5d (0x%04X)      \n", "NAA Bits 0-3", 5, 5)));
    EXPECT_THAT(SectionLines(report, 108),
                testing::ElementsAre(Formatted("%52s: %-5d (0x%04X)      \n", "Unique ID Bits 32-35", 3, 3),
                                     Formatted("%52s: %-5d (0x%04X)      \n", "IeeeOUI-UniqueID Bits 0-11", 0xFED, 0xFED)));
    // 0x0103 sets three bits, which show as the three YES lines; every other field stays NO or 0.
    EXPECT_THAT(SectionLines(report, 127),
                testing::ElementsAre(SubLine("Supported", "YES"), SubLine("Enabled", "YES"), SubLine("Locked", "NO"),
                                     SubLine("Frozen", "NO"), SubLine("Count Expired", "NO"),
                                     SubLine("Enhanced Security Erase Supported", "NO"), SubLine("Reserved1", "0"),
                                     SubLine("Level", "YES"), SubLine("Reserved2", "0")));
    EXPECT_THAT(SectionLines(report, 159),
                testing::ElementsAre(Formatted("%52s: %d (0x%04X)        \n", "Max Current in mA", 0xFA, 0xFA),
                                     SubLine("Power Mode1 Disabled", "NO"), SubLine("Power Mode1 Required", "NO"),
                                     SubLine("Reserved", "0"), SubLine("Power Mode Word 160 Supported", "YES")));
    EXPECT_THAT(SectionLines(report, 208),
                testing::ElementsAre("      Logical Sector Offset in First Physical Sector: 16383" + std::string(17, ' ') +
                                         "\n",
                                     SubLine("Set", "YES"), SubLine("Clear", "NO")));
}

// Walks the numbered sections of an all-zero report and compares the labels of their sub-lines, in
// order, with the table, so a renamed, dropped or reordered sub-line fails with the section number
// in the trace.
TEST_F(SimulatedDrivesTest, IdentifyReportSectionsSpellOutTheirBits)
{
    // The sub-line labels of each numbered section, in order, spelled as the
    // report spells them (misspellings and the blank before the second
    // queued-DMA ':' included).
    struct Section {
        int number;
        // Labels as cut from the line up to index 52, so a trailing blank stays in them.
        std::vector<std::string> labels;
    };
    // Only sections whose sub-lines carry labels are listed. The hex-block and text sections are
    // checked in their own tests.
    const Section sections[] = {
        {46, {"Max Sectors Per Data Request", "Reserved"}},
        {47, {"TC Supported", "Reserved", "Set Flag", "Clear Flag"}},
        {48, {"Reserved", "DMA Supported", "LBA Supported", "IO Ready Disable", "IO Ready Supported", "Identify Packet Device Reserved1", "Standby Timers Managed By Device", "Identify Packet Device Reserved2"}},
        {52, {"Obsolete", "Words 64 Through 70 Are Valid", "Word At 88 Is Valid", "Reserved", "Free Fall CTL Sense"}},
        {58, {"Current No. Sectors Per DRQ", "Multiple Sector Setting Is Valid", "Reserved"}},
        {62, {"Multiword DMA Mode 0 Supported", "Multiword DMA Mode 1 Supported", "Multiword DMA Mode 2 Supported", "Reserved", "Multiword DMA Mode 0 Selected", "Multiword DMA Mode 1 Selected", "Multiword DMA Mode 2 Selected", "Reserved"}},
        {63, {"PIO Modes Supported", "Reserved"}},
        {74, {"Depth Supported", "Reserved"}},
        {75, {"Clear", "Generation 1 (1.5 Gbs) Support", "Generation 2 (3.0 Gbs) Support", "SATA Gen Reserved", "Native Command Queuing Supported", "Host Initiated Power Mgmt Supported", "Supports Phy Event Counters", "Reserved"}},
        {77, {"Clear", "Non-Zero Offsets in DMA Setup FIS", "DMA Setup Auto-Activate Optimization", "Device Initiate Power Management", "In-order Data Delivery", "Reserved1", "Software Settings Preservation", "Reserved2"}},
        {78, {"Clear", "Non-Zero Offsets in DMA Setup FIS", "DMA Setup Auto-Activate Optimization", "Device Initiate Power Management", "In-order Data Delivery", "Reserved1", "Software Settings Preservation", "Reserved2"}},
        {79, {"Reserved1", "Obsolete", "ATA-4 Supported", "ATA-5 Supported", "ATA-6 Supported", "ATA-7 Supported", "ATA-8 Supported", "Reserved2"}},
        {81, {"SMART Feature Set", "Security Mode", "Obsolete1", "Mandatory Power Management", "Packet Feature Set", "Write Cache", "Look-Ahead", "Release Interrupt", "Service Interrupt", "Device Reset Command", "Host Protected Area", "Obsolete2", "Wite Buffer command", "Read Buffer command", "NOP Command", "Obsolete3"}},
        {82, {"Download MicroCode Command", "Read/Write DMA Queued", "CFA Feature Set", "Advanced Power Management", "Obsolete", "Power-Up In Standby", "Set Feature To Spin-Up After Power-Up", "Reserved", "Set Max Security Extension", "Automatic Acoustic Management", "48-bit Address", "Device Configuration Overlay", "Manual Flush Cache", "Flush Cache Ext", "Read/Write DMA Queued ", "Download MicroCode"}},
        {83, {"SMART Error Logging", "SMART Self-Test", "Media Serial No.", "Media Card Passthrough Command", "Streaming", "General Purpose Logging", "Write DMA FUA Ext and Write Multi FUA Ext", "Write DMA Queued FUA Ext", "64-Bit World Wide Name", "Obsolete", "Reserved", "Idle Immediate With Unload", "Set", "Clear"}},
        {84, {"SMART Enaled", "Security Mode Enaled", "Obsolete1", "Mandatory Power Management Enaled", "Packet Support", "Write Cache Enaled", "Read Look-Ahead Enabled", "Release Interrupt Enabled", "Service Interrupt Enabled", "Device Reset Support", "Host Protected Area Enabled", "Obsolete2", "Write Buffer Support", "Read Buffer Support", "NOP Support", "Obsolete3"}},
        {85, {"Download MicroCode", "Queued DMA", "CFA Feature Set", "Advance Power Management", "Obsolete", "Power-Up In Standby", "SubCommand To Spinup On Power-up", "Reserved1", "Set Max Security Password", "Automatic Acoustic Management Enabled", "48-Bit Addressing Support", "DCO Feature Set", "Flush Cache", "Flush Cache Ext", "Reserved2", "Words 119-120 Are Valid"}},
        {86, {"SMART Error Log", "SMART Self Test", "Media Serial Number Valid", "Media Card Passthrough Command", "Obsolete1", "General Purpose Logging", "DMA Multi FUA Ext", "DMA Queued FUA Ext", "64-Bit World wide Name", "Obsolete2", "Reserved", "Idle Immediate With Unload", "Set", "Clear"}},
        {87, {"UDMA0 Supported", "UDMA1 Supported", "UDMA2 Supported", "UDMA3 Supported", "UDMA4 Supported", "UDMA5 Supported", "UDMA6 Supported", "Reserved1", "UDMA0 Enabled", "UDMA1 Enabled", "UDMA2 Enabled", "UDMA3 Enabled", "UDMA4 Enabled", "UDMA5 Enabled", "UDMA6 Enabled", "Reserved2"}},
        {92, {"Set1", "Device0 No. Determined By", "Device0 Diagnostics Result", "Device0 PDiag Status", "Device0 DASP Status", "Device0 Respond to Device1 Select", "Reserved1", "Set2", "Device1 No. Determined By", "Device1 PDiag Status", "Reserved2", "Hardware Reset Result", "Set3", "Device Detected CBLID Above ViHB"}},
        {93, {"Vendor Recomended Value", "Current Value"}},
        {107, {"IeeeOUI-UniqueID Bits 23-12", "NAA Bits 0-3"}},
        {108, {"Unique ID Bits 32-35", "IeeeOUI-UniqueID Bits 0-11"}},
        {118, {"Reserved1", "Write-Read-Verify", "Write Uncorrectable Ext", "Read and Write Log DMA Ext", "Download Microcode Mode 3", "Free Fall Control", "Reserved2", "Set", "Clear"}},
        {119, {"Reserved1", "Write-Read-Verify Enabled", "Write Uncorrectable Ext Enabled", "Read and Write Log DMA Ext Enabled", "Download Microcode Mode 3 Enabled", "Free Fall Control Enabled", "Reserved2", "Set", "Clear"}},
        {127, {"Supported", "Enabled", "Locked", "Frozen", "Count Expired", "Enhanced Security Erase Supported", "Reserved1", "Level", "Reserved2"}},
        {159, {"Max Current in mA", "Power Mode1 Disabled", "Power Mode1 Required", "Reserved", "Power Mode Word 160 Supported"}},
        {205, {"Supported", "Long Sector Access", "Write Same", "Error Recovery Control", "Features Control", "Data Tables", "Reserved", "Vendor Specific"}},
        {208, {"Logical Sector Offset in First Physical Sector", "Set", "Clear"}},
        {213, {"Power Mode Support", "Power Mode Enabled", "Reserved1", "Feature Set Enabled", "Reserved2", "Power Mode Version", "Feature Set Version"}},
        {218, {"Spinup Time Seconds", "Reserved"}},
        {219, {"Current Mode", "Reserved"}},
    };
    const std::string report = Report(bed, Words{});
    for (const Section& section : sections) {
        SCOPED_TRACE(section.number);
        std::vector<std::string> labels;
        for (const std::string& line : SectionLines(report, section.number)) {
            // Each sub-line must reach past its ':' and the blank after it.
            ASSERT_GT(line.size(), 53u);
            EXPECT_EQ(line.substr(52, 2), ": ") << line;
            // The label runs from the first non-blank up to index 52, so a blank just before the
            // ':' stays part of it.
            labels.push_back(line.substr(line.find_first_not_of(' '), 52 - line.find_first_not_of(' ')));
        }
        // A section missing from the report gives an empty list and fails here.
        EXPECT_EQ(labels, section.labels);
    }
}

// Words 129 to 255 hold 0x1000 plus their index, and the test checks how sections 128, 160, 223
// and 235 print them as hex, four words per line.
TEST_F(SimulatedDrivesTest, IdentifyReportHexBlocks)
{
    Words words{};
    for (int i = 129; i < 256; ++i)
        words[i] = static_cast<uint16_t>(0x1000 + i);
    const std::string report = Report(bed, words);

    // Every block line is 73 characters: 12 blanks, then the values 8 blanks apart. line3 and
    // line2 pad the missing values with blanks to the same width.
    auto line4 = [](int w) {
        return Formatted("            0x%04X        0x%04X        0x%04X        0x%04X             \n", 0x1000 + w,
                      0x1000 + w + 1, 0x1000 + w + 2, 0x1000 + w + 3);
    };
    auto line3 = [](int w) {
        return Formatted("            0x%04X        0x%04X        0x%04X", 0x1000 + w, 0x1000 + w + 1, 0x1000 + w + 2) +
               std::string(27, ' ') + "\n";
    };
    auto line2 = [](int w) {
        return Formatted("            0x%04X        0x%04X", 0x1000 + w, 0x1000 + w + 1) + std::string(41, ' ') + "\n";
    };
    // Vendor Specific: words 130 to 160, and word 161 to fill its last line.
    std::vector<std::string> vendor;
    for (int w = 130; w < 162; w += 4)
        vendor.push_back(line4(w));
    EXPECT_EQ(SectionLines(report, 128), vendor);
    // Section 160 shows words 161 to 175: three full lines, then one line of three.
    EXPECT_EQ(SectionLines(report, 160), (std::vector<std::string>{line4(161), line4(165), line4(169), line3(173)}));
    // Section 223 shows words 224 to 233 and ends in a line of two.
    EXPECT_EQ(SectionLines(report, 223), (std::vector<std::string>{line4(224), line4(228), line2(232)}));
    // Section 235 shows words 236 to 254.
    EXPECT_EQ(SectionLines(report, 235),
              (std::vector<std::string>{line4(236), line4(240), line4(244), line4(248), line3(252)}));
    // Headers with no sub-lines give empty lists.
    EXPECT_TRUE(SectionLines(report, 49).empty());
    EXPECT_TRUE(SectionLines(report, 105).empty());
}

// Gives the drive a serial number with control bytes, a short firmware revision, a model and a
// media serial number, then checks their padded text lines and the media serial number's byte dump
// and quoted text.
TEST_F(SimulatedDrivesTest, IdentifyReportTexts)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    // The literal is split because "\x7F42" would be read as a single hex escape; the length 4
    // covers S, N and the two control bytes.
    drive.setSerialNumber(std::string("SN\x01\x7F", 4) + "42");
    drive.setFirmwareRevision("FW1.2");
    drive.setModel("SIMULATED MODEL");
    // The media serial number, bytes 352 to 411, as it lies in the record.
    for (size_t w = 176; w < 206; ++w)
        drive.setIdentifyWord(w, static_cast<uint16_t>(('a' + (w - 176) % 26) << 8 | ('A' + (w - 176) % 26)));
    drive.setIdentifyWord(205, 0x0100);  // a control byte, then a zero that ends the text
    QZ_SATA sata("/dev/sg0");
    std::unique_ptr<char[]> text = sata.GetIdentifyText();
    // A null report ends the test here, before a string is built from it.
    ASSERT_NE(text, nullptr);
    const std::string report = text.get();

    // Control characters become blanks; the texts are padded with blanks.
    EXPECT_THAT(report, HasSubstr(Formatted("  %3d - Serial No.:        %22s                                          \n", 9,
                                         "SN  42              ")));
    EXPECT_THAT(report, HasSubstr(Formatted("  %3d - Firmware Revision:                            %-20s              \n",
                                         22, "FW1.2   ")));
    EXPECT_THAT(report, HasSubstr(Formatted("  %3d - Model No.:         %42s                                          \n",
                                         26, "SIMULATED MODEL                         ")));

    // Expected dump: 7 lines of 8 bytes for words 176 to 203. Even bytes are each word's low half,
    // the upper-case letter, and odd bytes its high half.
    std::string bytes;
    for (int line = 0; line < 7; ++line) {
        bytes += "         ";
        for (int i = 0; i < 8; ++i) {
            const int b = line * 8 + i;
            const int w = b / 2;
            bytes += Formatted("  0x%02X", b % 2 ? 'a' + w % 26 : 'A' + w % 26);
        }
        bytes += "\n";
    }
    // The last line holds word 204 ('C', 'c') and word 205 (0x00, 0x01), for 60 bytes in all.
    bytes += Formatted("           0x%02X  0x%02X  0x%02X  0x%02X                                \n", 'C', 'c', 0x00,
                    0x01);
    // The quoted text swaps the bytes of each word, so word 176 reads "aA"; 29 words give 58
    // letters.
    std::string swapped;
    for (int w = 0; w < 29; ++w) {
        swapped += static_cast<char>('a' + w % 26);
        swapped += static_cast<char>('A' + w % 26);
    }
    swapped += " ";  // the swapped control byte; the zero after it ends the text
    const std::string quoted =
        Formatted("   \"%s\"                                                                \n", swapped.c_str());
    // The header, its rule, the dump, a line of 73 blanks and the quoted text must follow one
    // another directly.
    EXPECT_THAT(report, HasSubstr(dashRule + Formatted("  %3d - %-65s\n", 175, "Currnt Media Serial Number:") + dashRule +
                                  bytes + std::string(73, ' ') + "\n" + quoted));
}

// No drive is added for /dev/sg9, so GetIdentifyText returns null and must print nothing.
TEST_F(SimulatedDrivesTest, IdentifyReportOfAnUnreachableDrive)
{
    QZ_SATA sata("/dev/sg9");
    StdoutCapture quiet;
    EXPECT_EQ(sata.GetIdentifyText(), nullptr);
    EXPECT_EQ(quiet.finish(), "");
}
