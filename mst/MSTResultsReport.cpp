/*
 * Builds the text report of a self-test results log in a fixed-size buffer. FormatMSTResultsReport
 * chooses a layout from QZ_MSTData::logVersion. Versions 4 and 5, and version 3, parse their own
 * log types and share AppendStateLog. Versions below 3 use the older log with one status word, and
 * any higher version gives a byte dump. The drive lines, counter lines and tab-separated block are
 * templates that read fields by name from whichever parsed log they receive. GetMSTResultsText
 * gathers the serial number and both capacities from the drive, formats the report and hands the
 * buffer to the caller.
 */
#include "mst/MSTResultsReport.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/TextAppender.h"
#include "drive/DriveRecords.h"
#include "mst/MSTEventListing.h"
#include "mst/MSTNameTables.h"

namespace {

using Tarvomeld::CommandLine::CommandArguments;

// The shift divides by 2^21 and truncates, so 4,194,304 sectors give 2 and any count below
// 2,097,152 gives 0.
constexpr unsigned RAW_SECTORS_TO_GB_SHIFT = 21;  // 512-byte sectors to GiB
// Decimal gigabytes for the user capacity, unlike the binary shift used for the raw capacity.
constexpr uint64_t BYTES_PER_GB = 1000000000;
constexpr size_t DUMP_LINE_BYTES = 32;

// The line forms of the report.
class ReportLines {
public:
    // Holds only a reference to the appender, so it must not outlive it. Temporaries over the same
    // appender write in call order.
    explicit ReportLines(TextAppender& out) : out_(out) {}

    // A rule of 105 characters: one space, 103 tildes, one space.
    void rule()
    {
        out_.appendText(" ");
        out_.appendRepeated('~', 103);
        out_.appendText(" \n");
    }
    // Adds a blank line after the rule. It ends the counter section and the old event listing.
    void closingRule()
    {
        rule();
        out_.appendText("\n");
    }
    void headline(uint32_t version)
    {
        out_.appendText(" ");
        out_.appendRepeated('~', 84);
        out_.append(" MST Reporting %u ~~ \n", version);
    }
    void device(const std::string& path)
    {
        out_.append("    Manufacturing Self Test Results Overview For Device: %s", path.c_str());
        end(46);
    }
    // Right-aligns the label in width columns (31 unless given) and prints the value twice, e.g.
    // 255 gives "255 (0x000000FF)". A longer label is not cut.
    void number(const char* label, uint32_t value, int width = 31)
    {
        out_.append("%*s: %20u (0x%08X)", width, label, value, value);
        end(59);
    }
    // The 64-bit form with sixteen hex digits. The casts make the arguments match %llu and %llX.
    void count(const char* label, uint64_t value)
    {
        out_.append("%31s: %20llu (0x%016llX)", label, static_cast<unsigned long long>(value),
                    static_cast<unsigned long long>(value));
        end(54);
    }
    void named(const char* label, uint32_t value, const char* name)
    {
        out_.append("%31s: %20u (%s)", label, value, name);
        end(63);
    }
    void text(const char* label, const char* value)
    {
        out_.append("%31s: %20s", label, value);
        end(68);
    }
    void stressMode(const char* label, uint32_t value)
    {
        out_.append("%31s: %20u (0x%08X)", label, value, value);
        out_.appendRepeated(' ', 21);
        out_.appendText("[Stress Mode only]");
        end(20);
    }
    void errorsHeading()
    {
        out_.appendRepeated(' ', 6);
        out_.appendText("Errors:");
        end(92);
    }

private:
    // Pads with blanks before the newline. Each form passes its own count, so the line length
    // still varies with the label and the value.
    void end(size_t blanks)
    {
        out_.appendRepeated(' ', blanks);
        out_.appendText("\n");
    }

    TextAppender& out_;
};

// The top of the overview from the serial number to the format version.
template <typename Log>
void AppendDriveLines(ReportLines& lines, const Log& log, const MSTReportDrive& drive)
{
    // An empty serial prints as UNKNOWN.
    lines.text("Serial No.", drive.serialNumber.empty() ? "UNKNOWN" : drive.serialNumber.c_str());
    // A raw capacity of 0 leaves the line out instead of printing 0.
    if (drive.rawCapacityGB > 0)
        lines.number("Raw Capacity (GB)", drive.rawCapacityGB);
    lines.number("User Capacity (GB)", drive.userCapacityGB);
    lines.number("Format Version", log.formatVersion);
}

// The counters and the histogram, shared by every layout by field name; the
// layout of versions 4 and 5 adds three counters.
template <typename Log>
void AppendCounterLines(ReportLines& lines, const Log& log, bool eccx)
{
    lines.number("Input Offset", log.inputOffset);
    lines.number("Current Command", log.currentCommand);
    lines.number("Cycles Required", log.cyclesRequired);
    lines.number("Cycles Complete", log.cyclesComplete);
    lines.number("ElapsedTime", log.elapsedTime);
    lines.number("StartTemperature", log.startTemperature);
    lines.number("MaxTemperature", log.maxTemperature);
    lines.number("Grown_Bad Blocks", log.grownBadBlocks);
    lines.rule();
    // Bucket 0 of the histogram counts pages with no bit errors, printed in the 64-bit form.
    lines.count("Pages With 0 Errors", BitErrorPageCount(log, 0));
    lines.rule();
    lines.errorsHeading();
    lines.rule();
    lines.number("Program", log.programErrors);
    lines.rule();
    // With ECCX wording these two labels are right-aligned in 30 columns instead of 31.
    lines.number(eccx ? "Correctable ECCX" : "Correctable VORNE", log.correctableErrors, eccx ? 30 : 31);
    lines.rule();
    lines.number(eccx ? "Uncorrectable ECCX" : "Uncorrectable VORNE", log.uncorrectableErrors, eccx ? 30 : 31);
    lines.rule();
    lines.number("Erase", log.eraseErrors);
    lines.rule();
    // Only the version 4 and 5 log type has these fields. The branch is discarded at compile time
    // for the other types, so they need not declare them.
    if constexpr (std::is_same_v<Log, MSTResultsLog>) {
        lines.number("Unintended Erase", log.unintendedErase);
        lines.rule();
        lines.stressMode("Upper Page Program Errors", log.upperPageProgramErrors);
        lines.stressMode("Lower Page Program Errors", log.lowerPageProgramErrors);
        lines.rule();
    }
    // 16 bytes hold the longest label, "31_Bit", with its terminator.
    char label[16];
    for (unsigned n = 1; n <= 31; ++n) {
        snprintf(label, sizeof label, "%u_Bit", n);
        // Buckets 1 to 7 print in the 64-bit form. Buckets 8 to 31 are cast to 32 bits, so only
        // the low 32 bits of a larger count show.
        if (n < 8)
            lines.count(label, BitErrorPageCount(log, n));
        else
            lines.number(label, static_cast<uint32_t>(BitErrorPageCount(log, n)));
        // No rule follows bucket 31; the closing rule takes its place.
        if (n < 31)
            lines.rule();
    }
    lines.closingRule();
}

// Only the first event line gets the leading space. An empty list yields a line holding one space,
// then a blank line.
void AppendEventLines(TextAppender& out, const std::vector<std::string>& events)
{
    out.appendText(" ");
    for (const std::string& line : events) {
        out.appendText(line.c_str());
        out.appendText("\n");
    }
    out.appendText("\n");
}

// The closing block of the same values, tab-separated; status is the value
// named by the status table.
template <typename Log>
void AppendTabBlock(TextAppender& out, const Log& log, const MSTReportDrive& drive, uint32_t status)
{
    out.appendText("\n<MST_RESULTS_TAB_SEPERATED_FORMAT>\n");
    // The serial prints as it stands, so an empty serial leaves the first column empty; UNKNOWN is
    // not substituted here.
    out.appendText(drive.serialNumber.c_str());
    // status prints as its name from the status table, not as a number.
    out.append("\t%u\t%u\t%s", drive.userCapacityGB, log.formatVersion, MSTStatusNameOrUnknown(status));
    // After the status come the eight counters, bucket 0, the four error counts, then buckets 1 to
    // 31. The raw capacity and the three version 4 and 5 counters are not in the block.
    for (uint32_t value : {log.inputOffset, log.currentCommand, log.cyclesRequired, log.cyclesComplete,
                           log.elapsedTime, log.startTemperature, log.maxTemperature, log.grownBadBlocks})
        out.append("\t%u", value);
    out.append("\t%llu", static_cast<unsigned long long>(BitErrorPageCount(log, 0)));
    for (uint32_t value : {log.programErrors, log.correctableErrors, log.uncorrectableErrors, log.eraseErrors})
        out.append("\t%u", value);
    // As in the overview, buckets 1 to 7 are 64-bit and buckets 8 to 31 are cast to 32 bits.
    for (unsigned n = 1; n < 8; ++n)
        out.append("\t%llu", static_cast<unsigned long long>(BitErrorPageCount(log, n)));
    for (unsigned n = 8; n < 32; ++n)
        out.append("\t%u", static_cast<uint32_t>(BitErrorPageCount(log, n)));
    out.appendText("\n</MST_RESULTS_TAB_SEPERATED_FORMAT>\n\n\n");
}

// Versions 3 to 5: headline, state and result, counters, the event lines and
// the block, whose status is tabStatus.
template <typename Log>
void AppendStateLog(TextAppender& out, const Log& log, uint32_t version, const MSTReportDrive& drive,
                    const std::vector<std::string>& events, uint32_t tabStatus)
{
    ReportLines lines(out);
    // The headline shows version. Version 3 passes the constant 3, and versions 4 and 5 pass
    // logVersion.
    lines.headline(version);
    lines.device(drive.devicePath);
    lines.rule();
    AppendDriveLines(lines, log, drive);
    lines.named("Test State", log.testState, MSTStateNameOrUnknown(log.testState));
    lines.named("Test Result", log.testResult, MSTResultNameOrUnknown(log.testResult));
    AppendCounterLines(lines, log, drive.eccxWording);
    AppendEventLines(out, events);
    AppendTabBlock(out, log, drive, tabStatus);
}

void AppendVersion45(TextAppender& out, const QZ_MSTData& data, const MSTReportDrive& drive)
{
    const MSTResultsLog log = ParseMSTResultsLog(data.log, sizeof data.log);
    std::vector<std::string> events;
    listErrorEvents(events, log);
    // For versions 4 and 5 the block status is the test state alone.
    AppendStateLog(out, log, data.logVersion, drive, events, log.testState);
}

void AppendVersion3(TextAppender& out, const QZ_MSTData& data, const MSTReportDrive& drive)
{
    const MSTResultsLogV3 log = ParseMSTResultsLogV3(data.log, sizeof data.log);
    std::vector<std::string> events;
    // For example, testResult 1 and testState 3 give the block status 0x00010003, with the result
    // in the high 16 bits.
    listErrorEventsV3(events, log);
    // The block reads state and result together as the one older status word.
    AppendStateLog(out, log, 3, drive, events, uint32_t{log.testResult} << 16 | log.testState);
}

void AppendOldEvents(TextAppender& out, const MSTResultsLogV2& log)
{
    // Indexed by event type 1 to 5. The range check below skips index 0, so it is never read.
    static const char* const names[] = {nullptr, "Program error", "Erase error", "VORNE",
                                        "Bit error beyond threshold", "Block unintentionally erased"};
    out.appendText(" Error Events:\n\n");
    out.append(" %2s  %-32s\t%13s\t%13s\n", "  ", "Event Type", "Bus Die Lane", "Cycle Number");
    for (size_t i = 0; i < MST_OLD_EVENTS_V2; ++i) {
        const OldMSTEvent& event = log.oldEvents[i];
        const int number = static_cast<int>(i + 1);
        const uint32_t type = event.type();
        // Types outside 1 to 5 print their value in hex after "Unknown Type", without bus, die,
        // lane or cycle.
        if (type >= 1 && type <= 5)
            out.append(" %2d  %-32s\t %3d %3d %3d \t   %-13d\n", number, names[type], event.bus(), event.die(),
                       event.lane(), event.cycle);
        else
            out.append(" %2d  %-16s[0x%x]\n", number, "Unknown Type", type);
    }
    // A temporary ReportLines writes the closing rule to the same appender.
    ReportLines(out).closingRule();
}

void AppendOldVersion(TextAppender& out, const QZ_MSTData& data, const MSTReportDrive& drive)
{
    const MSTResultsLogV2 log = ParseMSTResultsLogV2(data.log, sizeof data.log);
    ReportLines lines(out);
    // Older logs get a plain rule in place of the versioned headline.
    lines.rule();
    lines.device(drive.devicePath);
    lines.rule();
    AppendDriveLines(lines, log, drive);
    // These logs have a single status word, named through the status table, and no separate result
    // line.
    lines.named("Test State", log.status, MSTStatusNameOrUnknown(log.status));
    AppendCounterLines(lines, log, drive.eccxWording);
    // Only version 2 lists the old events; versions 0 and 1 go straight to the block.
    if (data.logVersion == 2)
        AppendOldEvents(out, log);
    AppendTabBlock(out, log, drive, log.status);
}

// The whole record in lines of 32 bytes: offset, bytes in hexadecimal and the
// printable ones as text; only full lines.
void AppendDump(TextAppender& out, const QZ_MSTData& data)
{
    // Dumps the whole QZ_MSTData object byte by byte, not only its log.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&data);
    out.append(" Unsupported MST version type %u\n", data.logVersion);
    // Only full lines are printed. With a 100-byte record, lines start at offsets 0, 32 and 64,
    // and the last 4 bytes are not shown.
    for (size_t offset = 0; offset + DUMP_LINE_BYTES <= sizeof data; offset += DUMP_LINE_BYTES) {
        // The offset prints in decimal with six digits, while the bytes print in hex.
        out.append("%06zu: ", offset);
        for (size_t i = 0; i < DUMP_LINE_BYTES; ++i) {
            out.append(" %02X", bytes[offset + i]);
            // An extra space after every eighth byte splits each line into four groups.
            if (i % 8 == 7)
                out.appendText(" ");
        }
        // Two leading spaces, 32 characters and a terminator. The initializer zero-fills the rest,
        // so text[34] ends the string.
        char text[DUMP_LINE_BYTES + 3] = "  ";
        for (size_t i = 0; i < DUMP_LINE_BYTES; ++i) {
            const uint8_t c = bytes[offset + i];
            // Bytes above space and below 0x7F print as themselves. Space, control bytes and bytes
            // from 0x7F upward print as '.'.
            text[2 + i] = c > ' ' && c < 0x7F ? static_cast<char>(c) : '.';
        }
        out.appendText(text);
        out.appendText("\n");
    }
    out.appendText("\n");
}

// Null arguments, which GetMSTResultsText accepts, give the VORNE wording.
bool WantsEccxWording(const CommandArguments* arguments)
{
    if (!arguments)
        return false;
    const auto& features = arguments->features;
    return std::find(features.begin(), features.end(), "MST::PrintECCX") != features.end();
}

}  // namespace

void FormatMSTResultsReport(char* report, const QZ_MSTData& data, const MSTReportDrive& drive)
{
    // report must hold MST_REPORT_SIZE bytes; GetMSTResultsText allocates exactly that.
    TextAppender out(report, MST_REPORT_SIZE);
    // The checks run as versions 4-5, then 3, then below 3, so any version above 5 reaches the
    // dump. For example, logVersion 6 dumps, and logVersion 0 takes the older layout without an
    // event list.
    if (data.logVersion >= 4 && data.logVersion <= 5)
        AppendVersion45(out, data, drive);
    else if (data.logVersion == 3)
        AppendVersion3(out, data, drive);
    else if (data.logVersion < 3)
        AppendOldVersion(out, data, drive);
    else
        AppendDump(out, data);
}

char* QZ_SATA::GetMSTResultsText(char** report, QZ_MSTData* data, CommandArguments* arguments)
{
    // The out-parameter is cleared first, so it stays null on every early return.
    if (report)
        *report = nullptr;
    if (!data)
        return nullptr;

    MSTReportDrive drive;
    drive.devicePath = devicePath;
    uint8_t identify[ATA_SECTOR_SIZE];
    // A failed IDENTIFY leaves zeroed data, so the sector count and the user capacity read 0.
    if (Identify(identify) != 0)
        memset(identify, 0, sizeof identify);
    uint8_t printable[ATA_SECTOR_SIZE];
    // ATA IDENTIFY strings store two characters per 16-bit word in swapped order, so the words are
    // swapped before the serial is taken.
    SwapWordBytes(identify, ATA_SECTOR_SIZE / 2, printable);
    CopyPrintableBytes(printable, ATA_SECTOR_SIZE / 2, printable);
    // The zero-filled buffer terminates the copied serial as long as IDENTIFY_SERIAL_LENGTH is
    // below 64.
    char serial[64] = {};
    memcpy(serial, printable + IDENTIFY_SERIAL_OFFSET, IDENTIFY_SERIAL_LENGTH);
    drive.serialNumber = serial;
    // Eight little-endian bytes of sector count. The GB value is sectors times ATA_SECTOR_SIZE
    // over 10^9, truncated and then cast to 32 bits. For example, 2,000,000 sectors of 512 bytes
    // give 1.024e9 bytes, which is 1 GB.
    const uint64_t sectors = ReadLittleEndian64(identify + IDENTIFY_SECTORS_OFFSET, 8);
    drive.userCapacityGB = static_cast<uint32_t>(sectors * ATA_SECTOR_SIZE / BYTES_PER_GB);
    drive.rawCapacityGB = GetRawCapacity() >> RAW_SECTORS_TO_GB_SHIFT;
    drive.eccxWording = WantsEccxWording(arguments);

    // Allocated with new[]. The same pointer goes to *report and to the return value, so the
    // caller frees it once with delete[].
    char* text = new char[MST_REPORT_SIZE];
    FormatMSTResultsReport(text, *data, drive);
    if (report)
        *report = text;
    return text;
}
