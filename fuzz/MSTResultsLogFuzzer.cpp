// Decodes arbitrary bytes as a self-test results log from its byte 8 (as the
// runner keeps it; the format version in the first 4 bytes): every layout,
// the events with the log's masks and block offset, the status lines and the
// whole results report of the version the bytes name.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "mst/MSTNameTables.h"
#include "mst/MSTResultsLog.h"
#include "mst/MSTResultsReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::unique_ptr<char[]> report(new char[MST_REPORT_SIZE]);
    auto record = std::make_unique<QZ_MSTData>();
    memcpy(record->log, data, std::min(size, sizeof record->log));

    const MSTResultsLog log = ParseMSTResultsLog(record->log, size);
    const MSTResultsLogV3 v3 = ParseMSTResultsLogV3(record->log, size);
    const MSTResultsLogV2 v2 = ParseMSTResultsLogV2(record->log, size);
    record->logVersion = log.formatVersion;

    const EPageMasks masks(log.busMask, log.laneMask, log.dieMask, log.blockMask, log.pageMask, log.sectorMask,
                           log.extendedBlockMask);
    std::vector<MSTEvent> events;
    uint32_t counter = 0;
    decodeMSTEvents(log.events, log.events + MST_EVENTS_V5, events, counter, masks,
                    log.blockOffsetA + log.blockOffsetB);
    assignMSTEventTimes(events);
    if (events.size() != MST_EVENTS_V5 || counter != MST_EVENTS_V5)
        abort();

    size_t total = formatMSTStatusLines(v3).size() + formatMSTStatusLinesForVersion(log).size();
    for (const OldMSTEvent& old : v2.oldEvents)
        total += old.bus() + old.die() + old.lane();

    FormatMSTResultsReport(report.get(), *record, MSTReportDrive{"/dev/sg0", "FUZZ", 1, 2, size % 2 == 1});
    if (strnlen(report.get(), MST_REPORT_SIZE) == MST_REPORT_SIZE || total == 0)
        abort();
    return 0;
}
