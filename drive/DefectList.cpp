// The manufacturing and grown defect lists and their report.
#include "drive/DefectList.h"

#include <cstdio>
#include <cstring>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "drive/QZ_SATA.h"
#include "drive/ReportText.h"

namespace {

// The retry count is given only to the count request; the entries request sets no retries of its
// own.
constexpr int32_t DEFECT_LIST_RETRIES = 120;
// A row of the grown list's table, the longer of the two, with its line end.
constexpr size_t DEFECT_ROW_LENGTH = 93;

}  // namespace

// Reads the 8 bytes field by field instead of casting, so the block number is read as
// little-endian on any host and the bytes need no alignment.
DefectEntry ParseDefectEntry(const uint8_t* bytes)
{
    DefectEntry entry;
    entry.bus = bytes[0];
    entry.chipEnable = bytes[1];
    entry.die = bytes[2];
    entry.plane = bytes[3];
    entry.block = LittleEndian16At(bytes, 4);
    entry.lane = bytes[6];
    entry.cause = bytes[7];
    return entry;
}

unsigned DefectsInLaneMask(uint8_t lane)
{
    // Entry n holds the number of set bits in n; for example, mask 0x0B (lanes 0, 1 and 3) gives
    // defects[11], which is 3.
    static const unsigned defects[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    return lane < 16 ? defects[lane] : 0;
}

const char* DefectCauseName(uint8_t cause)
{
    switch (cause) {
    case 0: return "Erase";
    case 1: return "Program";
    case 2: return "Read";
    default: return "Unknown";
    }
}

void AppendDefectListReport(TextAppender& text, const char* devicePath, int listType, const uint8_t* data,
                            uint32_t length)
{
    // Any list type other than GROWN_DEFECT_LIST gets the manufacturing name and table layout.
    const bool grown = listType == static_cast<int>(GROWN_DEFECT_LIST);
    const char* name = grown ? "Grown" : "Manufacturing";

    AppendTildeRule(text);
    text.append("    %s Defect List For Device: %s%72s\n", name, devicePath, "");
    AppendTildeRule(text);

    // Trailing bytes that do not fill a whole entry are ignored: a length of 20 gives 2 entries.
    const uint32_t entries = data ? length / sizeof(DefectEntry) : 0;
    unsigned totalDefects = 0;
    // Byte 6 of each entry is its lane mask. The total counts every entry, including rows that are
    // cut off below for lack of room.
    for (uint32_t i = 0; i < entries; ++i)
        totalDefects += DefectsInLaneMask(data[i * sizeof(DefectEntry) + 6]);

    if (entries > 0) {
        if (grown) {
            AppendRule(text, " ", '~', 87, "    ");
            text.append("    %-8s %-8s %-14s %-8s %-8s %-8s %-6s %-8s    %-8s%40s\n", "Index", "Bus", "Chip Enable",
                        "Die", "Plane", "Block", "Lane", "Defects", "Cause", "");
            AppendRule(text, " ", '~', 87, "    ");
        } else {
            AppendRule(text, " ", '~', 80, "    ");
            text.append("    %-8s %-8s %-14s %-8s %-8s %-8s %-6s %-8s%41s\n", "Index", "Bus", "Chip Enable", "Die",
                        "Plane", "Block", "Lane", "Defects", "");
            AppendRule(text, " ", '~', 80, "    ");
        }
        uint32_t shown = 0;
        // Rows stop once the buffer cannot hold another full row; shown is then the number
        // printed, and the truncation line reports the rest.
        for (; shown < entries && RoomForRow(text, DEFECT_ROW_LENGTH); ++shown) {
            const DefectEntry e = ParseDefectEntry(data + shown * sizeof(DefectEntry));
            if (grown)
                text.append("     %-8d %-8d %-14d %-8d %-8d %-8d %-8d %-8d %-8s \n", shown, e.bus, e.chipEnable, e.die,
                            e.plane, e.block, e.lane, DefectsInLaneMask(e.lane), DefectCauseName(e.cause));
            else
                text.append("     %-8d %-8d %-14d %-8d %-8d %-8d %-8d %-8d \n", shown, e.bus, e.chipEnable, e.die,
                            e.plane, e.block, e.lane, DefectsInLaneMask(e.lane));
        }
        if (shown < entries)
            AppendTruncationLine(text, shown, entries, "entries");
        // The closing rule uses the 80-column width for both list types.
        AppendRule(text, " ", '~', 80, "    ");
    }

    // This line is printed even for an empty or unreadable list, with a total of 0.
    text.append("   Total Number of %s Defects: %u%43s\n", name, totalDefects, "");
    AppendTildeRule(text);
    text.append("\n");
}

uint32_t QZ_SATA::GetDefectList(std::unique_ptr<uint8_t[]>* data, uint32_t* length, unsigned listType)
{
    // The outputs are cleared first, so every return before the hand-over below leaves no buffer
    // and a length of 0.
    data->reset();
    *length = 0;

    // Only the low four bits of listType go into the first parameter byte; the second byte is 0.
    const uint8_t parameters[2] = {static_cast<uint8_t>(listType & 0x0F), 0};
    uint8_t countSector[ATA_SECTOR_SIZE] = {};
    SctCommand count;
    count.method = "GetDefectList";
    count.requestLabel = "Get Defect List Count";
    count.responseLabel = "GetDefectList Response";
    count.action = SCT_ACTION_DEFECT_LIST;
    count.function = DEFECT_LIST_FUNCTION_COUNT;
    count.retries = DEFECT_LIST_RETRIES;
    count.parameters = parameters;
    count.parameterLength = sizeof parameters;
    count.dataPhase = SctDataPhase::Read;
    count.data = countSector;
    count.dataLength = ATA_SECTOR_SIZE;
    count.dataErrorCause = "Could not get the count of defects. ";
    uint32_t result = RunSctCommand(count);
    if (result != 0)
        return result;

    // The count is the first little-endian 16-bit word of the reply sector.
    const uint32_t entries = LittleEndian16At(countSector, 0);
    if (DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("Got count=%d\n", entries);
    if (entries == 0)
        return 0;
    // More entries than one read can carry are refused before the entries
    // are asked for.
    if (entries > DEFECT_LIST_MAX_ENTRIES)
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;

    // Example: 100 entries are 800 bytes, read as 1024 bytes (two whole sectors), while the caller
    // is given a length of 800. At the limit, 16320 entries fill exactly 255 sectors.
    const uint32_t listLength = entries * sizeof(DefectEntry);
    const uint32_t wholeLength = (listLength + ATA_SECTOR_SIZE - 1) / ATA_SECTOR_SIZE * ATA_SECTOR_SIZE;
    // The buffer is zero-filled, so the padding past listLength in the last sector is zero.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[wholeLength]());
    SctCommand list;
    list.method = "GetDefectList";
    list.requestLabel = "Get Defect List Data";
    list.responseLabel = "GetDefectList Get Data Response";
    list.action = SCT_ACTION_DEFECT_LIST;
    list.function = DEFECT_LIST_FUNCTION_ENTRIES;
    list.parameters = parameters;
    list.parameterLength = sizeof parameters;
    list.waitForStatus = false;
    list.dataPhase = SctDataPhase::Read;
    list.data = buffer.get();
    list.dataLength = wholeLength;
    list.commandErrorCause = "Could not get the defect data. ";
    list.dataErrorCause = nullptr;
    // failedStep names the step of RunSctCommand that failed; only a failure of the command step
    // discards the buffer.
    SctStep failedStep = SctStep::None;
    result = RunSctCommand(list, nullptr, &failedStep);
    if (failedStep == SctStep::Command)
        return result;
    // Also after a failed read the caller receives the buffer and its length.
    *data = std::move(buffer);
    *length = listLength;
    return result;
}

uint32_t QZ_SATA::GetGrownDefectList(std::unique_ptr<uint8_t[]>* data, uint32_t* length)
{
    return GetDefectList(data, length, GROWN_DEFECT_LIST);
}

uint32_t QZ_SATA::GetManufacturingDefectList(std::unique_ptr<uint8_t[]>* data, uint32_t* length)
{
    return GetDefectList(data, length, MANUFACTURING_DEFECT_LIST);
}

std::unique_ptr<char[]> QZ_SATA::GetDefectListText(int listType)
{
    // The read result is dropped here; a failed read still yields a report, with no entries.
    uint32_t result = 0;
    return GetDefectListText(listType, &result);
}

std::unique_ptr<char[]> QZ_SATA::GetDefectListText(int listType, uint32_t* readResult)
{
    std::unique_ptr<uint8_t[]> list;
    uint32_t length = 0;
    const uint32_t result = GetDefectList(&list, &length, static_cast<unsigned>(listType));
    *readResult = result;

    // The report buffer has the same fixed size for every list; rows that do not fit are cut off
    // and counted in the truncation line.
    std::unique_ptr<char[]> report(new char[DEFECT_LIST_TEXT_SIZE]);
    TextAppender text(report.get(), DEFECT_LIST_TEXT_SIZE);
    // A successful read of an empty list leaves list null, because GetDefectList returns 0 without
    // a buffer, so it takes the no-entries branch.
    if (result == 0 && list)
        AppendDefectListReport(text, devicePath, listType, list.get(), length);
    else
        AppendDefectListReport(text, devicePath, listType, nullptr, 0);
    return report;
}
