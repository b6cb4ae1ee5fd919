/*
 * Tests the fixed ErrorCodeTable and GetErrorText. The table has 164 rows: one row for DEADBEEFh,
 * nine groups whose codes share a masked prefix and rise within the group, a row for D000h, and a
 * closing QZ_LAST_ITEM_UNKNOWN. GetErrorText formats a found code as "(0x%08X:text)" and any other
 * as "(ECode: %08X)". Codes D000h to DFFFh fold onto the D000h row. Only 0x11000001 appends an
 * extended report. Every call writes into one buffer of ErrorTextCapacity bytes that the next call
 * clears and overwrites.
 */
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Common/Utility/ErrorCodes.h"

namespace {

// The position a row must have in the table, with its code and exact text.
struct RowCase {
    size_t index;
    uint32_t code;
    const char* text;
};

// Rows at the start, on both sides of every group boundary, and at the end.
const RowCase kSpotRows[] = {
    {0, 0xDEADBEEF, "Command Failure:  The operation could not be completed successfully."},
    {1, 0x0000, "QZ_SCT (0000h): Command complete without error"},
    {2, 0x0001, "QZ_SCT (0001h): Invalid Function Code"},
    {4, 0x0003, "QZ_SCT (0003h): Request 512-byte data block count overflow. The number of data "
                "blocks requested to transfer(Count field) in the log command is larger than "
                "specified by the SCT command"},
    {11, 0x000A, "QZ_SCT (000Ah): Invalid Function code in SCT Read/Write Long command"},
    {22, 0x0015, "QZ_SCT (0015h): The most recent non-SCT command completed with an error due to "
                 "the SCT Error Recovery Control Read Command Timer or SCT Error Recovery Control "
                 "Write Command Timer expiring."},
    {23, 0xC001, "QZ_SCT (C001h): Get Diag Info command not preceded"},
    {29, 0xC007, "QZ_SCT (C007h): Bad address(not allowed or out of range)"},
    {38, 0xC010, "QZ_SCT (C010h): SATA PHY write failure"},
    {39, 0xC014, "QZ_SCT (C014h): Write Manufacturing Record failure"},
    {48, 0xC03A, "QZ_SCT (C03Ah): LBA not in flash memory"},
    {49, 0xC040, "QZ_SCT (C040h): Flash memory ID not match in Format command"},
    {58, 0xC049, "QZ_SCT (C049h): Bad Block in Epage 0  (MFB format)"},
    {62, 0xC04D, "QZ_SCT (C04Dh): Erase RBlock 0 Failed  (MFB format)"},
    {66, 0xC051, "QZ_SCT (C051h): Unknown root diag code"},
    {67, 0xC052, "QZ_SCT (C052h): Error erasing panic dump"},
    {72, 0xC057, "QZ_SCT (C057h):  Not PFLOCKed the drive did not PFLOCK unlock because it was "
                 "not locked in the first place."},
    {73, 0xC058, "QZ_SCT (C058h): The drive did PFLOCK unlock, but because ATA security was "
                 "installed you must still supply the ATA security password."},
    {74, 0xFFEF, "QZ_SCT (FFEFh): Not implemented yet"},
    {75, 0xFFFF, "QZ_SCT (FFFFh): SCT command executing in background"},
    {76, 0xD000, "QZ_SCT:Panic During MFB Format, lower 12bits are the panic code."},
    {77, 0x00010001, "QZ_PACKAGE_INVALID_ERROR"},
    {84, 0x00010008, "QZ_PACKAGE_MANIFEST_EMPTY_ERROR"},
    {85, 0x00100001, "QZ_SATA_DEVICE_NOT_PRESENT_ERROR"},
    {89, 0x00100005, "QZ_SATA_FILE_INACCESSABLE_ERROR"},
    {94, 0x00100010, "QZ_SATA_NOT_TARVOMELD_DRIVE_ERROR"},
    {96, 0x00100012, "QZ_SATA_MST_INVALID_NUM_PARMS_ERROR"},
    {97, 0x00100014, "QZ_SATA_MST_INVALID_PARAMETER_ERROR"},
    {98, 0x01000001, "QZ_CONFIG_INVALID_ERROR"},
    {104, 0x01000007, "QZ_CONFIG_INVALID_PARM_ERROR"},
    {105, 0x10000100, "QZ_SAS_JAR_MAGIC_COOKIE_ERROR"},
    {114, 0x10000109, "QZ_SAS_JAR_DOWNLOAD_BUILD_FILE_ERROR"},
    {115, 0x10090001, "QZ_KORVANE_CONFIGURATION_INVALID"},
    {116, 0x10090003, "QZ_KORVANE_FW_PACKAGE_INVALID"},
    {118, 0x10090005, "QZ_KORVANE_INVALID_PARAMTER_SUPPLIED"},
    {122, 0x10090009, "QZ_KORVANE_CDU_ERROR"},
    {123, 0x10090010, "QZ_KORVANE_CHANGE_SECTOR_SIZE_ERROR"},
    {134, 0x10090021, "QZ_KORVANE_EXPECTED_MEMORY_ID_ERROR"},
    {135, 0x10090030, "QZ_KORVANE_LOG_READ_FAILED"},
    {136, 0x11000001, "QZ_SG_DEVICE_CHECK_CONDITION_ERROR"},
    {143, 0x11000008, "QZ_SG_DEVICE_QUEUE_FULL_ERROR"},
    {144, 0x12000001, "QZ_SG_HOST_NO_CONNECT_ERROR"},
    {152, 0x12000009, "QZ_SG_HOST_BAD_INTERUPT"},
    {154, 0x1200000B, "QZ_SG_HOST_SOFT_ERROR"},
    {155, 0x13000001, "QZ_SG_DRIVER_BUSY_ERROR"},
    {162, 0x13000008, "QZ_SG_DRIVER_SENSE_ERROR"},
    {163, 0xFFFFFFFF, "QZ_LAST_ITEM_UNKNOWN"},
};

// Copies the result into a std::string at once, because GetErrorText returns its one shared buffer
// and the next call overwrites it.
std::string Text(uint32_t code, const char* extended = nullptr)
{
    return GetErrorText(code, extended);
}

} // namespace

TEST(ErrorCodeTable, Has164Rows)
{
    // The exported row count and the array's own extent must both be 164.
    EXPECT_EQ(ErrorCodeTableRows, 164u);
    EXPECT_EQ(sizeof ErrorCodeTable / sizeof ErrorCodeTable[0], 164u);
}

TEST(ErrorCodeTable, SpotRowsHoldTheirCodesAndTextsInOrder)
{
    for (const RowCase& row : kSpotRows) {
        // Stops before indexing past the table if the row count ever falls below a listed index.
        ASSERT_LT(row.index, ErrorCodeTableRows);
        EXPECT_EQ(ErrorCodeTable[row.index].code, row.code) << "row " << row.index;
        EXPECT_STREQ(ErrorCodeTable[row.index].text, row.text) << "row " << row.index;
    }
}

TEST(ErrorCodeTable, GroupsHaveTheirRowCountsAndAscendingCodes)
{
    // Each group: its first row, its number of rows, and a mask/value pair that
    // every code of the group matches.
    struct Group {
        const char* name;
        size_t first;
        size_t count;
        // The SCSI groups mask with 0xFFFFFFF0, so their codes may vary only in the low 4 bits:
        // 0x1200000B & mask gives 0x12000000. The other groups fix only the upper 16 bits.
        uint32_t mask;
        uint32_t value;
    };
    const Group groups[] = {
        {"SCT exit statuses", 1, 75, 0xFFFF0000, 0x00000000},
        {"package", 77, 8, 0xFFFF0000, 0x00010000},
        {"drive object", 85, 13, 0xFFFF0000, 0x00100000},
        {"configuration", 98, 7, 0xFFFF0000, 0x01000000},
        {"archive tool", 105, 10, 0xFFFF0000, 0x10000000},
        {"tool", 115, 21, 0xFFFF0000, 0x10090000},
        {"SCSI device", 136, 8, 0xFFFFFFF0, 0x11000000},
        {"SCSI host", 144, 11, 0xFFFFFFF0, 0x12000000},
        {"SCSI driver", 155, 8, 0xFFFFFFF0, 0x13000000},
    };
    size_t rows = 3; // DEADBEEFh, D000h and QZ_LAST_ITEM_UNKNOWN stand alone
    for (const Group& group : groups) {
        // The groups run 1-75, 77-84, 85-97, 98-104, 105-114, 115-135, 136-143, 144-154 and
        // 155-162. That is 161 rows, and the three single rows at 0, 76 and 163 bring the total to
        // 164.
        rows += group.count;
        for (size_t i = group.first; i < group.first + group.count; ++i) {
            EXPECT_EQ(ErrorCodeTable[i].code & group.mask, group.value)
                << group.name << " row " << i;
            // Order is checked only inside a group: D000h at row 76 follows FFFFh, so the table as
            // a whole does not ascend.
            if (i > group.first) {
                EXPECT_GT(ErrorCodeTable[i].code, ErrorCodeTable[i - 1].code)
                    << group.name << " row " << i;
            }
        }
    }
    EXPECT_EQ(rows, ErrorCodeTableRows);
}

TEST(ErrorCodeTable, SctRowsOpenWithTheirOwnCode)
{
    for (size_t i = 1; i <= 75; ++i) {
        char prefix[32];
        // The prefix is the code as four uppercase hex digits, such as "QZ_SCT (C001h): ".
        snprintf(prefix, sizeof prefix, "QZ_SCT (%04Xh): ", ErrorCodeTable[i].code);
        const std::string text = ErrorCodeTable[i].text;
        // rfind at position 0 can only match at the start, so this is a starts-with test.
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        EXPECT_GT(text.size(), strlen(prefix)) << "row " << i << " has a description";
    }
}

TEST(ErrorCodeTable, SelfWordedSctRowsNameNoModel)
{
    // These rows keep their meaning but speak of "this controller" or "this
    // drive edition" instead of naming a product.
    const struct {
        uint32_t code;
        const char* words;
    } cases[] = {
        {0xC04E, "controller"},  {0xC04F, "sector size"}, {0xC050, "configuration not valid"},
        {0xC053, "input commands"}, {0xC054, "results log"}, {0xC055, "core access"},
        {0xC056, "drive mode"},
    };
    // The texts are fetched through GetErrorText, so each code must also be found by lookup.
    for (const auto& c : cases) {
        const std::string text = Text(c.code);
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
    }
}

TEST(ErrorCodeTable, EveryRowIsFoundByItsOwnCode)
{
    std::set<uint32_t> seen;
    for (const ErrorCodeEntry& row : ErrorCodeTable) {
        // insert returns false for a code already seen, which catches duplicates.
        EXPECT_TRUE(seen.insert(row.code).second) << "duplicate code " << std::hex << row.code;
        char expected[300];
        // A found code shows its own value in 8 hex digits; for D000h this matches the folded form
        // as well.
        snprintf(expected, sizeof expected, "(0x%08X:%s)", row.code, row.text);
        EXPECT_EQ(Text(row.code), expected);
    }
}

// 0x16 lies just past the last low SCT code 0x15. 0xCFFF and 0xE000 lie just outside the folded
// range. 0x0001D123 has a nonzero upper half, so it is not folded. All of these come out unknown.
TEST(GetErrorText, FormatsKnownFoldedAndUnknownCodes)
{
    const struct {
        uint32_t code;
        const char* expected;
    } cases[] = {
        {0x00000000, "(0x00000000:QZ_SCT (0000h): Command complete without error)"},
        {0xDEADBEEF,
         "(0xDEADBEEF:Command Failure:  The operation could not be completed successfully.)"},
        // A failed SG_IO request returns errno, which reads as an SCT status.
        {0x00000005, "(0x00000005:QZ_SCT (0005h): Invalid Selection code in Error Recovery command)"},
        {0x00000016, "(ECode: 00000016)"},
        // The MFB panic range folds onto D000h, and only that range does.
        {0x0000D123, "(0x0000D000:QZ_SCT:Panic During MFB Format, lower 12bits are the panic code.)"},
        {0x0000D000, "(0x0000D000:QZ_SCT:Panic During MFB Format, lower 12bits are the panic code.)"},
        {0x0000DFFF, "(0x0000D000:QZ_SCT:Panic During MFB Format, lower 12bits are the panic code.)"},
        {0x0000CFFF, "(ECode: 0000CFFF)"},
        {0x0000E000, "(ECode: 0000E000)"},
        {0x0001D123, "(ECode: 0001D123)"},
        {0x12345678, "(ECode: 12345678)"},
        {0x00100001, "(0x00100001:QZ_SATA_DEVICE_NOT_PRESENT_ERROR)"},
        {0x00100013, "(ECode: 00100013)"},
        {0x10090025, "(ECode: 10090025)"},
        {0x11000011, "(ECode: 11000011)"},
        {0x1200000A, "(0x1200000A:QZ_SG_HOST_PASSTHROUGH_ERROR)"},
        {0x1200000B, "(0x1200000B:QZ_SG_HOST_SOFT_ERROR)"},
        {0x1200000C, "(ECode: 1200000C)"},
        {0x13000008, "(0x13000008:QZ_SG_DRIVER_SENSE_ERROR)"},
        {0x13000009, "(ECode: 13000009)"},
        {0xFFFFFFFF, "(0xFFFFFFFF:QZ_LAST_ITEM_UNKNOWN)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(c.code), c.expected) << std::hex << c.code;
    }
}

// The report follows a newline. An empty report still adds the newline and one space, while a null
// or omitted report adds nothing.
TEST(GetErrorText, CheckConditionCarriesTheExtendedReport)
{
    const std::string found = "(0x11000001:QZ_SG_DEVICE_CHECK_CONDITION_ERROR)";
    EXPECT_EQ(Text(0x11000001, "\n\n~~ Extended Error data:\n"),
              found + "\n" + "\n\n~~ Extended Error data:\n");
    EXPECT_EQ(Text(0x11000001, ""), found + "\n ");
    EXPECT_EQ(Text(0x11000001, nullptr), found);
    EXPECT_EQ(Text(0x11000001), found);
}

TEST(GetErrorText, OtherCodesIgnoreTheExtendedReport)
{
    // Found and unknown codes alike drop the report, including an unknown code from the SCSI
    // device group.
    EXPECT_EQ(Text(0x12000001, "report"), "(0x12000001:QZ_SG_HOST_NO_CONNECT_ERROR)");
    EXPECT_EQ(Text(0x00000000, "report"),
              "(0x00000000:QZ_SCT (0000h): Command complete without error)");
    EXPECT_EQ(Text(0x11000011, "report"), "(ECode: 11000011)");
}

TEST(GetErrorText, LongReportIsCutAtTheBufferAndTerminated)
{
    // A report three times the buffer size must be cut at ErrorTextCapacity - 1 characters with a
    // terminator, keeping the formatted code intact and filling the rest with 'r'.
    const std::string report(3 * ErrorTextCapacity, 'r');
    const char* text = GetErrorText(0x11000001, report.c_str());
    const std::string found = "(0x11000001:QZ_SG_DEVICE_CHECK_CONDITION_ERROR)\n";
    ASSERT_EQ(strlen(text), ErrorTextCapacity - 1);
    EXPECT_EQ(std::string(text, found.size()), found);
    EXPECT_EQ(std::string(text + found.size()),
              std::string(ErrorTextCapacity - 1 - found.size(), 'r'));
}

TEST(GetErrorText, EveryCallOverwritesTheOneBuffer)
{
    // The first call fills the whole buffer, so any leftover from it after the shorter second text
    // would show.
    const std::string report(ErrorTextCapacity, 'r');
    char* first = GetErrorText(0x11000001, report.c_str());
    char* second = GetErrorText(0xFFFFFFFF);
    // Both calls return the same pointer, so a caller must copy the text before calling again.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "(0xFFFFFFFF:QZ_LAST_ITEM_UNKNOWN)");
    // The whole buffer is cleared, so nothing of the longer text remains.
    const size_t length = strlen(first);
    for (size_t i = length; i < ErrorTextCapacity; ++i) {
        ASSERT_EQ(first[i], '\0') << "at " << i;
    }
}
