#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mst/MSTRunner.h"

// The text report of a self-test results log, as QZ_SATA::GetMSTResultsText
// writes it: an overview (serial number, capacities, state, counters and the
// bit-error histogram), the error events and a tab-separated block of the same
// values; by the log version QZ_MSTData::logVersion. A version above 5 gives a
// hex dump of the whole QZ_MSTData record instead.

constexpr size_t MST_REPORT_SIZE = 1048576;

// What the report shows of the drive besides its results log.
struct MSTReportDrive {
    std::string devicePath;
    std::string serialNumber;     // empty when unknown
    uint32_t userCapacityGB = 0;  // 0 when unknown
    uint32_t rawCapacityGB = 0;   // its line is left out when 0
    bool eccxWording = false;     // "ECCX" in place of "VORNE" in the error counters
};

// Writes the report into report (MST_REPORT_SIZE bytes, zero-filled first),
// cut at its capacity.
void FormatMSTResultsReport(char* report, const QZ_MSTData& data, const MSTReportDrive& drive);
