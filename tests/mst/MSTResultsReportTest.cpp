/*
 * Tests the full text of the self-test results report built from a QZ_MSTData record and drive
 * details. Helpers write each line form (rules, decimal-and-hex numbers, 64-bit counts, named
 * values and the tab-separated block), and the tests assemble the expected report from them.
 * Counters writes a known set of values into a TestLog at its version's offsets and produces the
 * matching report lines and block, so each test compares the whole report with one string. One
 * fixture calls the formatter directly with a fixed drive. The other goes through a simulated
 * drive and checks the serial number, capacities, the commands sent and feature strings. Both pin
 * the event-name table and the current cycle text, which the event listing reads.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DriveTestSupport.h"
#include "MSTLogFixture.h"
#include "MSTTestSupport.h"
#include "mst/MSTEventListing.h"
#include "mst/MSTNameTables.h"
#include "mst/MSTResultsReport.h"

using testing::HasSubstr;
using Tarvomeld::CommandLine::CommandArguments;

namespace {

// The line forms of the report, written from its description.
const std::string Rule = " " + std::string(103, '~') + " \n";
// The last rule of a section is followed by an empty line.
const std::string ClosingRule = Rule + "\n";
const std::string ErrorsLine = std::string(6, ' ') + "Errors:" + std::string(92, ' ') + "\n";

// Upper-case hex, zero-padded to at least digits places; 24 bytes hold the 16 digits of any 64-bit
// value plus the NUL.
std::string Hex(unsigned long long value, int digits)
{
    char text[24];
    snprintf(text, sizeof text, "%0*llX", digits, value);
    return text;
}

// Only versions 3 to 5 open with this headline; older versions open with a plain Rule.
std::string Headline(uint32_t version)
{
    return " " + std::string(84, '~') + " MST Reporting " + std::to_string(version) + " ~~ \n";
}

std::string DeviceLine(const std::string& path)
{
    return "    Manufacturing Self Test Results Overview For Device: " + path + std::string(46, ' ') + "\n";
}

// The label is right-aligned in width (31, or 30 for the ECCX labels) and the decimal value in 20,
// followed by 8 hex digits and trailing blanks.
std::string Number(const std::string& label, uint32_t value, size_t width = 31)
{
    return Right(label, width) + ": " + Right(std::to_string(value), 20) + " (0x" + Hex(value, 8) + ")" +
           std::string(59, ' ') + "\n";
}

// Like Number, but for 64-bit histogram counts, with 16 hex digits and 54 trailing blanks.
std::string Count(const std::string& label, uint64_t value)
{
    return Right(label, 31) + ": " + Right(std::to_string(value), 20) + " (0x" + Hex(value, 16) + ")" +
           std::string(54, ' ') + "\n";
}

// A value with its name in brackets in place of the hex form.
std::string Named(const std::string& label, uint32_t value, const std::string& name)
{
    return Right(label, 31) + ": " + Right(std::to_string(value), 20) + " (" + name + ")" + std::string(63, ' ') +
           "\n";
}

std::string Text(const std::string& label, const std::string& value)
{
    return Right(label, 31) + ": " + Right(value, 20) + std::string(68, ' ') + "\n";
}

// The two stress counters carry a "[Stress Mode only]" note after the hex form.
std::string StressMode(const std::string& label, uint32_t value)
{
    return Right(label, 31) + ": " + Right(std::to_string(value), 20) + " (0x" + Hex(value, 8) + ")" +
           std::string(21, ' ') + "[Stress Mode only]" + std::string(20, ' ') + "\n";
}

// The values of a test log, written at the offsets of its layout.
struct Counters {
    // Every counter has its own value, so any two swapped in the report give a different text.
    uint32_t inputOffset = 1, currentCommand = 2, cyclesRequired = 100, cyclesComplete = 99, elapsedTime = 3600,
             startTemperature = 30, maxTemperature = 71, correctable = 12, uncorrectable = 1, program = 2,
             upperPage = 7, lowerPage = 8, erase = 3, unintended = 4, grownBad = 5;

    // Counts of 0 to 7 bit errors have high halves.
    static uint64_t pages(unsigned n) { return n < 8 ? (uint64_t{n + 1} << 32 | (0xF0000000u + n)) : 0xA000 + n; }

    void writeTo(TestLog& log) const
    {
        // The version TestLog wrote at log byte 8 chooses the layout: versions 4 and 5 put the
        // counters 12 bytes earlier and add the unintended-erase and upper and lower page
        // counters.
        const bool v45 = Get(log, 8) >= 4;
        if (v45) {
            log.put32(116, inputOffset).put32(120, currentCommand).put32(124, cyclesRequired);
            log.put32(128, cyclesComplete).put32(140, elapsedTime).put32(144, startTemperature);
            log.put32(148, maxTemperature).put32(152, correctable).put32(156, uncorrectable).put32(160, program);
            log.put32(164, upperPage).put32(168, lowerPage).put32(172, erase).put32(176, unintended);
        } else {
            log.put32(128, inputOffset).put32(132, currentCommand).put32(136, cyclesRequired);
            log.put32(140, cyclesComplete).put32(152, elapsedTime).put32(156, startTemperature);
            log.put32(160, maxTemperature).put32(164, correctable).put32(168, uncorrectable).put32(172, program);
            log.put32(176, erase);
        }
        // grownBadBlocks and the histogram sit at the same offsets in every version.
        log.put32(180, grownBad);
        for (unsigned n = 0; n < 8; ++n)
            log.put32(188 + 4 * n, static_cast<uint32_t>(pages(n))).put32(316 + 4 * n, pages(n) >> 32);
        for (unsigned n = 8; n < 32; ++n)
            log.put32(220 + 4 * (n - 8), static_cast<uint32_t>(pages(n)));
    }

    static uint32_t Get(const TestLog& log, size_t offset)
    {
        uint32_t value = 0;
        memcpy(&value, log.bytes.data() + offset, 4);
        return value;
    }

    // Steps from "Input Offset" to the closing rule after "31_Bit".
    std::string lines(bool v45, bool eccx) const
    {
        // Every version uses this order; only the ECCX wording, which narrows the label to 30
        // characters, and the version 4-5 extra lines change it.
        std::string text = Number("Input Offset", inputOffset) + Number("Current Command", currentCommand) +
                           Number("Cycles Required", cyclesRequired) + Number("Cycles Complete", cyclesComplete) +
                           Number("ElapsedTime", elapsedTime) + Number("StartTemperature", startTemperature) +
                           Number("MaxTemperature", maxTemperature) + Number("Grown_Bad Blocks", grownBad) + Rule;
        // The 0-error count is a 64-bit Count line, followed by the Errors heading between two
        // rules.
        text += Count("Pages With 0 Errors", pages(0)) + Rule + ErrorsLine + Rule;
        text += Number("Program", program) + Rule;
        text += (eccx ? Number("Correctable ECCX", correctable, 30) : Number("Correctable VORNE", correctable)) + Rule;
        text += (eccx ? Number("Uncorrectable ECCX", uncorrectable, 30)
                      : Number("Uncorrectable VORNE", uncorrectable)) +
                Rule;
        text += Number("Erase", erase) + Rule;
        if (v45) {
            text += Number("Unintended Erase", unintended) + Rule;
            text += StressMode("Upper Page Program Errors", upperPage) +
                    StressMode("Lower Page Program Errors", lowerPage) + Rule;
        }
        // Counts 1 to 7 print all 64 bits; counts 8 to 31 print only the low 32.
        for (unsigned n = 1; n < 8; ++n)
            text += Count(std::to_string(n) + "_Bit", pages(n)) + Rule;
        for (unsigned n = 8; n < 31; ++n)
            text += Number(std::to_string(n) + "_Bit", static_cast<uint32_t>(pages(n))) + Rule;
        return text + Number("31_Bit", static_cast<uint32_t>(pages(31))) + ClosingRule;
    }

    // The tab-separated block.
    std::string block(const std::string& serial, uint32_t userGB, uint32_t version, const std::string& status) const
    {
        // The serial comes first, then user capacity, version and status, each after a tab. The
        // 0-error count comes before the error counters, and counts 1 to 31 follow them as full
        // decimal numbers.
        std::string text = "\n<MST_RESULTS_TAB_SEPERATED_FORMAT>\n" + serial;
        for (const std::string& field :
             {std::to_string(userGB), std::to_string(version), status, std::to_string(inputOffset),
              std::to_string(currentCommand), std::to_string(cyclesRequired), std::to_string(cyclesComplete),
              std::to_string(elapsedTime), std::to_string(startTemperature), std::to_string(maxTemperature),
              std::to_string(grownBad), std::to_string(pages(0)), std::to_string(program),
              std::to_string(correctable), std::to_string(uncorrectable), std::to_string(erase)})
            text += "\t" + field;
        for (unsigned n = 1; n < 32; ++n)
            text += "\t" + std::to_string(pages(n));
        return text + "\n</MST_RESULTS_TAB_SEPERATED_FORMAT>\n\n\n";
    }
};

std::string EventBlock(const std::vector<std::string>& lines)
{
    // The listing opens with one blank and ends with an empty line.
    std::string text = " ";
    for (const std::string& line : lines)
        text += line + "\n";
    return text + "\n";
}

std::unique_ptr<QZ_MSTData> DataOf(const TestLog& log)
{
    // Only logVersion and log are filled in; make_unique value-initialises everything else.
    auto data = std::make_unique<QZ_MSTData>();
    data->logVersion = Counters::Get(log, 8);
    const std::vector<uint8_t> kept = log.kept();
    // Copies sizeof data->log bytes, so kept() must be at least that long.
    memcpy(data->log, kept.data(), sizeof data->log);
    return data;
}

std::string Format(const QZ_MSTData& data, const MSTReportDrive& drive)
{
    // The buffer is filled with 'x', so the returned string ends only at a NUL that the formatter
    // wrote.
    std::vector<char> report(MST_REPORT_SIZE, 'x');
    FormatMSTResultsReport(report.data(), data, drive);
    return report.data();
}

// Path, serial number, then user capacity 128 and raw capacity 256, as the report lines below
// show, with ECCX wording off.
const MSTReportDrive Drive{"/dev/sg0", "SN-REPORT-0001", 128, 256, false};

// Every test starts from the state of a fresh process: plain event names, no
// cycle seen, the features off.
class MSTResultsReport : public MSTFeaturesOff {
protected:
    ScopedValue<const CodeNameTable*> names{activeMSTEventTypeNames, &MSTEventTypeNames};
    ScopedValue<std::string> cycle{currentCycleText, "-"};
};

// The whole report line that holds the label and its colon ("" when there is
// none, "<twice>" when there are more).
std::string LineOf(const std::string& report, const std::string& label)
{
    // Scans line by line and keeps the matching line with its newline; a second match turns the
    // result into "<twice>", so duplicates fail the comparison.
    std::string found;
    size_t start = 0;
    while (start < report.size()) {
        const size_t end = report.find('\n', start);
        const std::string line = report.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
        if (line.find(label + ":") != std::string::npos)
            found = found.empty() ? line : "<twice>";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return found;
}

// The error counter lines of LogWithEvents' counters (12 correctable, 1
// uncorrectable) in either wording: labels right-aligned in 31 characters,
// the ECCX ones in 30, then "%20u (0x%08X)" and 59 blanks.
struct CounterLine {
    bool eccx;
    std::string label;
    std::string line;
};

const CounterLine CounterLines[] = {
    {false, "Correctable VORNE",
     std::string(14, ' ') + "Correctable VORNE: " + std::string(18, ' ') + "12 (0x0000000C)" + std::string(59, ' ') +
         "\n"},
    {false, "Uncorrectable VORNE",
     std::string(12, ' ') + "Uncorrectable VORNE: " + std::string(19, ' ') + "1 (0x00000001)" +
         std::string(59, ' ') + "\n"},
    {true, "Correctable ECCX",
     std::string(14, ' ') + "Correctable ECCX: " + std::string(18, ' ') + "12 (0x0000000C)" + std::string(59, ' ') +
         "\n"},
    {true, "Uncorrectable ECCX",
     std::string(12, ' ') + "Uncorrectable ECCX: " + std::string(19, ' ') + "1 (0x00000001)" +
         std::string(59, ' ') + "\n"},
};

TestLog LogWithEvents(uint32_t version)
{
    // A version 4-5 bus mask, three events, and the Counters values. The second event is type 7
    // with w1 0xBB8 = 3000, which event timing reads as New Cycle.
    TestLog log(version);
    log.put32(LogOffsets::BusMask, 0x3);
    log.event(0, 0x000034A1, 0x00000102);
    log.event(1, 0x00002007, 0x00000BB8);
    log.event(2, 0x00003003, 0x00000001);
    Counters().writeTo(log);
    return log;
}

}  // namespace

TEST_F(MSTResultsReport, VersionsFourAndFiveLineByLine)
{
    const Counters counters;
    for (uint32_t version : {4u, 5u}) {
        TestLog log = LogWithEvents(version);
        // State 3 and result 4 print as "Waiting for COMPLETE" and "Aborted", while the block's
        // status field reads "COMPLETED".
        log.put16(16, 3).put16(18, 4);
        const std::vector<uint8_t> kept = log.kept();
        // Both listings start with no cycle seen.
        currentCycleText = "-";
        const std::string events = EventBlock(buildErrorEventLines(ParseMSTResultsLog(kept.data(), kept.size())));
        // Reset again so the report's own listing also starts from "-" and not from a cycle left
        // by the listing built above.
        currentCycleText = "-";

        // Raw capacity is printed before user capacity.
        const std::string expected =
            Headline(version) + DeviceLine("/dev/sg0") + Rule + Text("Serial No.", "SN-REPORT-0001") +
            Number("Raw Capacity (GB)", 256) + Number("User Capacity (GB)", 128) + Number("Format Version", version) +
            Named("Test State", 3, "Waiting for COMPLETE") + Named("Test Result", 4, "Aborted") +
            counters.lines(true, false) + events + counters.block("SN-REPORT-0001", 128, version, "COMPLETED");
        EXPECT_EQ(Format(*DataOf(log), Drive), expected) << version;
        if (version == 5) {
            // Unused slots are still listed, so slot 328 shows as Unknown Type.
            EXPECT_THAT(events, HasSubstr(" 328  Unknown Type")) << "a version-5 log lists 328 events";
        }
    }
}

TEST_F(MSTResultsReport, VersionThreeLeavesOutTheStressCountersAndReadsItsStatusAsOneWord)
{
    const Counters counters;
    TestLog log(3);
    // Version 3 has its own bus mask offset and its own listing builder, and the block reads this
    // state as UNKNOWN.
    log.put32(LogOffsets::V3BusMask, 0x3);
    log.event(0, 0x000034A1, 0x00000102);
    counters.writeTo(log);
    log.put16(16, 3).put16(18, 4);
    const std::vector<uint8_t> kept = log.kept();
    const std::string events = EventBlock(buildErrorEventLinesV3(ParseMSTResultsLogV3(kept.data(), kept.size())));

    const std::string expected = Headline(3) + DeviceLine("/dev/sg0") + Rule + Text("Serial No.", "SN-REPORT-0001") +
                                 Number("Raw Capacity (GB)", 256) + Number("User Capacity (GB)", 128) +
                                 Number("Format Version", 3) + Named("Test State", 3, "Waiting for COMPLETE") +
                                 Named("Test Result", 4, "Aborted") + counters.lines(false, false) + events +
                                 counters.block("SN-REPORT-0001", 128, 3, "UNKNOWN");
    EXPECT_EQ(Format(*DataOf(log), Drive), expected);
}

TEST_F(MSTResultsReport, OlderVersionsHaveOneStatusAndOnlyVersionTwoItsOldEvents)
{
    const Counters counters;
    for (uint32_t version : {0u, 1u, 2u}) {
        // Versions 0 to 2 share the old layout: a plain rule in place of the headline, one 32-bit
        // status where 4 reads as ABORTED, and no stress or unintended-erase lines.
        TestLog log(version);
        counters.writeTo(log);
        log.put32(16, 4);
        log.put32(348, 0xBEEF'A5'F3);       // event 1: VORNE at location A5Fh, cycle 48879
        log.put32(348 + 4, 0x0001'00'0E);   // event 2: type 14
        log.put32(348 + 4 * 87, 0x0002'01'22);  // event 88: erase error at location 12h, cycle 2

        std::string expected = Rule + DeviceLine("/dev/sg0") + Rule + Text("Serial No.", "SN-REPORT-0001") +
                               Number("Raw Capacity (GB)", 256) + Number("User Capacity (GB)", 128) +
                               Number("Format Version", version) + Named("Test State", 4, "ABORTED") +
                               counters.lines(false, false);
        if (version == 2) {
            expected += " Error Events:\n\n";
            expected += "     " + Left("Event Type", 32) + "\t" + Right("Bus Die Lane", 13) + "\t" +
                        Right("Cycle Number", 13) + "\n";
            // A5Fh splits into bus 7, die 3 and lane 41 (29h), and the cycle is BEEFh = 48879.
            expected += "  1  " + Left("VORNE", 32) + "\t   7   3  41 \t   " + Left("48879", 13) + "\n";
            // An unknown type prints only its name in 16 columns and the type in lower-case hex,
            // with no location or cycle.
            expected += "  2  " + Left("Unknown Type", 16) + "[0xe]\n";
            // Slots 3 to 87 were left zero and are still listed, as type 0.
            for (int i = 3; i <= 87; ++i)
                expected += " " + Right(std::to_string(i), 2) + "  " + Left("Unknown Type", 16) + "[0x0]\n";
            // Location 12h splits into bus 2 (bits 0-2, 010b), die 2 (bits 3-5, 010b) and lane 0.
            expected += " 88  " + Left("Erase error", 32) + "\t   2   2   0 \t   " + Left("2", 13) + "\n";
            expected += ClosingRule;
        }
        expected += counters.block("SN-REPORT-0001", 128, version, "ABORTED");
        EXPECT_EQ(Format(*DataOf(log), Drive), expected) << version;
    }
}

TEST_F(MSTResultsReport, UnknownVersionsDumpTheWholeRecord)
{
    auto data = std::make_unique<QZ_MSTData>();
    data->error = 0x11223344;
    snprintf(data->message, sizeof data->message, "Hello, dump!");
    // Version 9 matches no layout, so the report dumps the record in hex.
    data->logVersion = 9;
    const std::string report = Format(*data, Drive);

    // Each dump line is a six-digit decimal offset, four groups of eight bytes in hex, two blanks,
    // and the 32 bytes as text, with printable bytes shown as themselves and others as dots. The
    // error field's bytes come first as stored, low byte first, then the message.
    const std::string first = "000000: " + std::string(" 44 33 22 11 48 65 6C 6C ") + " 6F 2C 20 64 75 6D 70 21 " +
                              " 00 00 00 00 00 00 00 00 " + " 00 00 00 00 00 00 00 00 " + "  " + "D3\".Hello,.dump!" +
                              std::string(16, '.');
    EXPECT_THAT(report, testing::StartsWith(" Unsupported MST version type 9\n" + first + "\n000032: "));
    size_t lines = 0;
    for (char c : report)
        lines += c == '\n';
    // One headline, 269 dump lines for offsets 0 to 8576 (268 * 32), and the newline of the
    // closing empty line; a partial line at the end of the record is not printed.
    EXPECT_EQ(lines, 1u + 269 + 1) << "only the full lines of 32 bytes";
    EXPECT_THAT(report, HasSubstr("\n008576: "));
    EXPECT_THAT(report, testing::EndsWith("\n\n"));
    // An unknown version gets no tab-separated block.
    EXPECT_EQ(report.find("MST_RESULTS_TAB"), std::string::npos);
}

TEST_F(MSTResultsReport, EccxWordingMovesTheErrorLabels)
{
    // Versions 3 and 4 use different layouts, and the wording must change in both.
    for (uint32_t version : {3u, 4u}) {
        for (const CounterLine& c : CounterLines) {
            MSTReportDrive drive = Drive;
            drive.eccxWording = c.eccx;
            const std::string report = Format(*DataOf(LogWithEvents(version)), drive);
            // The line must appear exactly once with the expected text, and no label of the other
            // wording may appear at all.
            EXPECT_EQ(LineOf(report, c.label), c.line) << c.label << ", version " << version;
            for (const CounterLine& other : CounterLines) {
                if (other.eccx != c.eccx) {
                    EXPECT_EQ(LineOf(report, other.label), "") << c.label << ", version " << version;
                }
            }
        }
    }
}

TEST_F(MSTResultsReport, UnknownSerialAndNoRawCapacity)
{
    MSTReportDrive unknown = Drive;
    // An empty serial prints as UNKNOWN in the report but stays empty in the block. User capacity
    // 0 prints as 0, and raw capacity 0 drops its line, so User Capacity follows Serial No.
    // directly.
    unknown.serialNumber = "";
    unknown.userCapacityGB = 0;
    unknown.rawCapacityGB = 0;
    const TestLog log = LogWithEvents(4);
    const std::string report = Format(*DataOf(log), unknown);
    EXPECT_THAT(report, HasSubstr(Rule + Text("Serial No.", "UNKNOWN") + Number("User Capacity (GB)", 0) +
                                  Number("Format Version", 4)));
    // State 0 was never written, and the block reads it as IDLE.
    EXPECT_THAT(report, HasSubstr("<MST_RESULTS_TAB_SEPERATED_FORMAT>\n\t0\t4\tIDLE\t"));
}

// Against a drive: the serial number, capacities and the commands sent.
class MSTResultsReportOnDrive : public SimulatedDrivesTest {
protected:
    void SetUp() override
    {
        SimulatedDrivesTest::SetUp();
        // Features are switched off before and after each test, so feature strings from one test
        // cannot carry into the next through the shared registry.
        SwitchMSTFeaturesOff();
    }
    void TearDown() override { SwitchMSTFeaturesOff(); }

    std::string report(QZ_MSTData* data, CommandArguments* arguments = nullptr)
    {
        // Starts non-null so the test shows that the call stores its result: a record gives a
        // text, and a null record must leave null for "<null>".
        char* text = reinterpret_cast<char*>(1);
        char* returned = sata.GetMSTResultsText(&text, data, arguments);
        // The text is released with delete[], so it must come from new[].
        std::unique_ptr<char[]> owned(text);
        EXPECT_EQ(returned, text);
        return text ? text : "<null>";
    }

    void setRawSectors(uint32_t sectors)
    {
        // Four bytes at diag identify byte 256, low byte first, give the raw sector count.
        drive.setDiagIdentifyBytes(256, {static_cast<uint8_t>(sectors), static_cast<uint8_t>(sectors >> 8),
                                         static_cast<uint8_t>(sectors >> 16), static_cast<uint8_t>(sectors >> 24)});
    }

    // Members initialise in declaration order, so the drive is added to the bed before sata is
    // constructed for /dev/sg0.
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata{"/dev/sg0"};
    ScopedValue<const CodeNameTable*> names{activeMSTEventTypeNames, &MSTEventTypeNames};
    ScopedValue<std::string> cycle{currentCycleText, "-"};
};

TEST_F(MSTResultsReportOnDrive, SerialNumberAndCapacitiesComeFromTheDrive)
{
    // The control byte \x01 prints as a blank, and the serial is padded with blanks in both the
    // report and the block.
    drive.setSerialNumber("SIM-\x01-7");
    // 1953525168 sectors * 512 bytes = 1000204886016 bytes, which is 1000 GB in units of 10^9.
    drive.setSectorCount(1953525168);  // 1000.2 GB
    // 0x80000000 sectors * 512 = 2^40 bytes = 1024 GiB; the top bit is set, so the count must be
    // read unsigned.
    setRawSectors(0x80000000);         // 1024 GiB: above the signed range
    const auto data = DataOf(LogWithEvents(4));
    const std::string text = report(data.get());
    EXPECT_THAT(text, HasSubstr(Text("Serial No.", "SIM- -7             ") + Number("Raw Capacity (GB)", 1024) +
                                Number("User Capacity (GB)", 1000)));
    EXPECT_THAT(text, HasSubstr("<MST_RESULTS_TAB_SEPERATED_FORMAT>\nSIM- -7             \t1000\t4\t"));

    // 2097151 sectors is one short of 2^21 * 512 bytes = 1 GiB.
    setRawSectors(2097151);
    EXPECT_EQ(report(data.get()).find("Raw Capacity"), std::string::npos) << "below one GiB the line is left out";
    setRawSectors(2097152);
    EXPECT_THAT(report(data.get()), HasSubstr(Number("Raw Capacity (GB)", 1)));
}

TEST_F(MSTResultsReportOnDrive, AFailedIdentifyLeavesTheSerialUnknown)
{
    sim::Fault identify;
    // Sense key 0Bh for IDENTIFY (0xEC) only; the raw capacity query still succeeds and gives 128.
    identify.sense = sim::SenseSpec{0x0B, 0, 0};
    identify.matches = [](const sim::AtaRegisters& a) { return a.command == 0xEC; };
    drive.injectFault(identify);
    const auto data = DataOf(LogWithEvents(4));
    const std::string text = report(data.get());
    EXPECT_THAT(text, HasSubstr(Text("Serial No.", "UNKNOWN") + Number("Raw Capacity (GB)", 128) +
                                Number("User Capacity (GB)", 0)));
    EXPECT_THAT(text, HasSubstr("<MST_RESULTS_TAB_SEPERATED_FORMAT>\n\t0\t4\t"));
}

TEST_F(MSTResultsReportOnDrive, TheDriveIsAskedWhateverTheVersionButNotWithoutARecord)
{
    auto data = std::make_unique<QZ_MSTData>();
    data->logVersion = 9;
    // An unsupported version still queries the drive: IDENTIFY first, then key sector action
    // 0xC002 for the raw capacity.
    EXPECT_THAT(report(data.get()), testing::StartsWith(" Unsupported MST version type 9\n"));
    const auto journal = drive.journal();
    ASSERT_EQ(journal.empty(), false);
    EXPECT_EQ(journal.front().ata.command, 0xEC) << "IDENTIFY first";
    EXPECT_EQ(KeySectorActions(journal), std::vector<uint16_t>{0xC002}) << "then the raw capacity";

    drive.clearJournal();
    // A null record sends no command and leaves the text null; a null output pointer gives null
    // back.
    EXPECT_EQ(report(nullptr), "<null>");
    EXPECT_EQ(sata.GetMSTResultsText(nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(drive.journal().empty());
}

TEST_F(MSTResultsReportOnDrive, TheEccxFeatureStringChoosesTheCounterWording)
{
    const auto data = DataOf(LogWithEvents(4));
    CommandArguments arguments;
    // The feature string must match exactly, so a trailing blank keeps the VORNE wording.
    arguments.features = {"MST::PrintECCX "};
    EXPECT_THAT(report(data.get(), &arguments), HasSubstr("Correctable VORNE")) << "only the exact string";
    arguments.features = {"other", "MST::PrintECCX"};
    const std::string text = report(data.get(), &arguments);
    EXPECT_EQ(LineOf(text, "Correctable ECCX"), CounterLines[2].line);
    // Event names follow the feature registry, which SetUp switched off, so the events keep their
    // VORNE names.
    EXPECT_THAT(text, HasSubstr("VORNE Failure")) << "the events follow the feature registry, not the strings";
}
