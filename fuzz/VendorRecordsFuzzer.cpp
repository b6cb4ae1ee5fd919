// Turns arbitrary drive replies into the reports of the vendor records: the
// bytes as a defect list of either kind, as format data, as a flash test
// result and as a panic-log directory (the last three zero-padded to their
// record sizes, as the drive's reply buffers are).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/Utility/TextAppender.h"
#include "drive/DefectList.h"
#include "drive/DriveFormat.h"
#include "drive/FlashTest.h"
#include "drive/PanicLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A report of modest capacity, so that long inputs reach its end.
    static std::vector<char> report(64 * 1024);
    size_t sum = 0;
    for (int listType : {0, 1}) {
        TextAppender text(report.data(), report.size(), false);
        AppendDefectListReport(text, "/dev/sg0", listType, data, static_cast<uint32_t>(size));
        sum += text.length();
    }

    uint8_t formatData[FORMAT_DATA_SIZE] = {};
    if (size > 0)
        memcpy(formatData, data, std::min(size, sizeof formatData));
    TextAppender formatText(report.data(), report.size(), false);
    AppendFormatDataReport(formatText, "/dev/sg0", formatData);
    sum += formatText.length();

    std::vector<uint8_t> result(FLASH_TEST_RESULT_SIZE, 0);
    if (size > 0)
        memcpy(result.data(), data, std::min(size, result.size()));
    TextAppender flashText(report.data(), report.size(), false);
    sum += static_cast<size_t>(AppendFlashTestReport(flashText, result.data(), 1));
    sum += flashText.length();

    uint8_t directory[PANIC_LOG_DIRECTORY_SIZE] = {};
    if (size > 0)
        memcpy(directory, data, std::min(size, sizeof directory));
    TextAppender panicText(report.data(), report.size(), false);
    AppendPanicLogDirectoryReport(panicText, "/dev/sg0", ParsePanicLogDirectory(directory));
    sum += panicText.length();
    if (sum == size_t(-1))
        abort();
    return 0;
}
