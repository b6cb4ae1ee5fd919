/*
 * Pins the contents of OptionKeywords::All: its size, the exact text and order of every entry, how
 * many entries end in '=', and the value of the separate IgnoreValidation constant.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Utility/OptionKeywords.h"

TEST(OptionKeywords, HoldsTheFiftyEightKeywordsInOrder)
{
    // The 22 keywords that end in '=' come first, then the ones that stand alone, with "-FEATURE="
    // last. "LOG=" is the only entry without a leading dash.
    const std::vector<std::string> expected = {
        "LOG=", "-DIAGNOSTICS_KEY=", "-TOPOLOGY_ID=", "-POWER_MANAGEMENT=", "-WRITE_PROTECT=", "-FILE_NAME=",
        "-METHOD=", "-LOG_ADDRESS=", "-SECTOR_SIZE=", "-SECTOR_COUNT=", "-DEFECTS_FILE=", "-SERIAL_NUMBER=",
        "-VORNE_ONOFF=", "-PIN=", "-FUNCTION=", "-BLOCK_COUNT=", "-OUTPUT_FORMAT=", "-MST_SCT_REQUEST_TIMEOUT=",
        "-MST_SCT_STATUS_TIMEOUT=", "-WAIT_AFTER_FORMAT=", "-WAIT_AFTER_CDU_WRITE=", "-WAIT_AFTER_MICROCODE=",
        "-VALIDATE_ONLY", "-IGNORE_VALIDATION", "-VERSION", "-CREATE_OEM_PKG", "-LOGS", "-PROCESS_SSD",
        "-RESCAN_SG_BUS", "-FIND_QZ_DRIVES", "-ADD_SSD", "-STANDBY_NOW", "-FW_UPDATE", "-MST", "-DOWNLOAD_MFB",
        "-FLASH_TEST", "-SECURE_ERASE", "-CLEAR_SMART", "-UNBUNDLE_LOGS", "-CHECK_SETUP", "-PRODUCTIZE_SSD",
        "-PFLOCK", "-FW_CONTAINER", "-DEBUG_ON", "-NO_REDISCOVERY", "-LARGE_DFP", "-LEGACY_DFP",
        "-READ_BLOCK_INFORMATION", "-NO_FLASH_TEST", "-READ_FLASH_ID", "-ENFORCE_PM", "-WRITE_SLOG",
        "-READ_SLOG", "-ALIGN_VIC_IMAGES", "-DISPLAY_CLI", "-QZSQA", "-ERASE_RBLOCKS", "-FEATURE=",
    };
    // Both sizes are asserted, not just expected, so the index loop below stops before reading
    // past the end of either list.
    ASSERT_EQ(OptionKeywords::All.size(), 58u);
    ASSERT_EQ(expected.size(), 58u);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(OptionKeywords::All[i], expected[i]) << i;

    // A bool adds as 0 or 1, so this counts entries ending in '='. With the list above that is the
    // first 22 plus "-FEATURE=", giving 23.
    size_t valued = 0;
    for (std::string_view keyword : OptionKeywords::All)
        valued += keyword.ends_with('=');
    EXPECT_EQ(valued, 23u);
    // The constant is checked by value. In the list it sits at index 23.
    EXPECT_EQ(OptionKeywords::IgnoreValidation, "-IGNORE_VALIDATION");
}
