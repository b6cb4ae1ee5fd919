// The extended error report that every pass-through command leaves in
// QZ_SATA::extendedError: the command, the driver's statuses, the sense bytes
// (12-byte path) and the tail of the kernel log.
#include <scsi/sg.h>

#include <cstring>
#include <memory>

#include "Common/Utility/TextAppender.h"
#include "drive/QZ_SATA.h"
#include "drive/SenseData.h"
#include "drive/SystemTrace.h"

namespace {

constexpr size_t REPORT_TRACE_BUDGET = 3946;
constexpr size_t TRACE_BUFFER_SIZE = 8192;

// The value each sense byte has in a descriptor-format block with one ATA
// status return descriptor ("OK"); -1: never judged ("NA"). Each byte's line
// carries the name of the sense key with its number.
const int senseOkValues[16] = {0x72, 0, 0, 0, 0, 0, 0, 0x0E, 0x09, 0x0C, 0, 0, -1, -1, 0, -1};

const char* Verdict(int okValue, uint8_t value)
{
    if (okValue < 0)
        return "NA";
    return value == okValue ? "OK" : "FAIL";
}

void AppendSenseSection(TextAppender& report, const uint8_t* sense)
{
    report.append("~~~~~~~~~~~~~~\n");
    report.append(" Sense Data: \n");
    report.append("~~~~~~~~~~~~~~\n");
    for (int i = 0; i < 16; ++i)
        report.append("%3d - %16s: %3d (0x%02X)    %s\n", i, SenseKeyName(static_cast<uint8_t>(i)), sense[i],
                      sense[i], Verdict(senseOkValues[i], sense[i]));
    report.appendRepeated('~', 65);
    report.append("\n");
}

void AppendStatusLine(TextAppender& report, const char* label, unsigned value)
{
    report.append("%s: 0x%04X  (%d) \n", label, value, value);
}

}  // namespace

void QZ_SATA::BuildExtendedErrorReport(const AtaCommand& command, const sg_io_hdr& header, const uint8_t* sense,
                                       bool withSense)
{
    TextAppender report(extendedError, QZ_EXTENDED_ERROR_SIZE);
    report.append("\n\n");
    report.appendRepeated('~', 99);
    report.append("\n");
    report.append(" Extended Error data:\n");
    report.appendRepeated('~', 65);
    report.append("\n");
    AppendStatusLine(report, "          ATA COMMAND ", command.command);
    AppendStatusLine(report, "          ATA FEATURE ", command.feature);
    AppendStatusLine(report, "         Device Status", header.masked_status);
    AppendStatusLine(report, "         Driver Status", header.driver_status);
    AppendStatusLine(report, "           Host Status", header.host_status);
    if (withSense)
        AppendSenseSection(report, sense);
    report.append(" System Trace:\n");
    report.append("~~~~~~~~~~~~~~~~\n");

    // The trace gets what is left of its budget, so the report never outgrows
    // its buffer whatever the kernel log holds.
    std::unique_ptr<char[]> trace(new char[TRACE_BUFFER_SIZE]());
    const size_t budget = report.length() < REPORT_TRACE_BUDGET ? REPORT_TRACE_BUDGET - report.length() : 0;
    GetSystemTrace(trace.get(), budget);
    report.appendText(trace.get());
    report.appendRepeated('~', 99);
    report.append("\n\n");
}
