// Lists arbitrary bytes as the error events of a self-test results log from
// its byte 8 (the format version in the first 4 bytes), with both builders
// whatever the version, and through the entry points that check it.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mst/MSTEventListing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const MSTResultsLog log = ParseMSTResultsLog(data, size);
    const MSTResultsLogV3 v3 = ParseMSTResultsLogV3(data, size);

    const std::vector<std::string> lines = buildErrorEventLines(log);
    const std::vector<std::string> linesV3 = buildErrorEventLinesV3(v3);
    const size_t events = log.formatVersion == 5 ? MST_EVENTS_V5 : MST_EVENTS_V4;
    if (lines.size() != 5 + events + 10 || linesV3.size() != 5 + MST_EVENTS_V3 + 11)
        abort();
    // Rows are never narrower than their columns.
    for (size_t i = 5; i < 5 + events; ++i)
        if (lines[i].size() < 156)
            abort();

    std::vector<std::string> listed;
    listErrorEvents(listed, log);
    listErrorEventsV3(listed, v3);
    return 0;
}
