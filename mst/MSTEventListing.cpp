/*
 * Renders the error events of self-test results logs as fixed-width table lines, followed by the
 * log's mask lines. Each listing is built in order: a shared header, then events decoded from the
 * raw array, given their times and formatted one per line, then the masks. Formatting reads two
 * shared globals. activeMSTEventTypeNames may be switched to the ECCX names before a listing.
 * currentCycleText is overwritten by each New Cycle event and never reset here, so a row's cycle
 * depends on the rows formatted before it, even in earlier listings.
 */
#include "mst/MSTEventListing.h"

#include <cstdio>
#include <exception>
#include <type_traits>

#include "Common/Utility/FeatureList.h"
#include "mst/MSTNameTables.h"
#include "mst/MSTParameterTables.h"

namespace {

constexpr uint32_t BUS_COLUMN = 0x01;
constexpr uint32_t DIE_COLUMN = 0x02;
constexpr uint32_t LANE_COLUMN = 0x04;
constexpr uint32_t BLOCK_COLUMN = 0x08;
constexpr uint32_t PAGE_COLUMN = 0x10;
constexpr uint32_t SECTOR_COLUMN = 0x20;
constexpr uint32_t ADDRESS_COLUMNS = 0x3F;
constexpr uint32_t ALL_COLUMNS = 0xFF;

constexpr uint32_t NEW_CYCLE = 7;
constexpr uint32_t BIT_ERROR_BEYOND_THRESHOLD = 4;

// The columns each event type shows, by type 0 to 10; types 0 and 11-15
// are listed as unknown.
constexpr uint32_t TypeMasks[] = {0, 0x1F, 0x0F, 0x3F, 0x7F, 0x0F, 0x3F, 0x80, 0x3F, 0x1F, 0x1F};

const std::string Rule(160, '-');

// Text at or over the width is returned whole, so a long value widens its line rather than being
// cut.
std::string RightAligned(const std::string& text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string LeftAligned(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string Decimal(uint32_t value)
{
    return std::to_string(value);
}

// "<label right-aligned in width>: 0x<mask in 8 upper-case digits>"
std::string MaskLine(const char* label, int width, uint32_t mask)
{
    char line[64];
    // Labels are at most 19 characters and widths 16 or 20, so the longest line is 32 characters
    // and fits the buffer.
    snprintf(line, sizeof line, "%*s: 0x%08X", width, label, mask);
    return line;
}

// The lines of the log's masks, labels right-aligned in width; versions 4
// and 5 add the extended-block mask. A standard exception (running out of
// memory) ends them early and quietly.
template <typename Log>
void AppendMaskLines(std::vector<std::string>& lines, const Log& log, int width)
{
    try {
        lines.push_back(MaskLine("Bus Mask", width, log.busMask));
        lines.push_back(MaskLine("Die Mask", width, log.dieMask));
        lines.push_back(MaskLine("Lane Mask", width, log.laneMask));
        lines.push_back(MaskLine("Block Mask", width, log.blockMask));
        lines.push_back(MaskLine("Page Mask", width, log.pageMask));
        lines.push_back(MaskLine("Sector Mask", width, log.sectorMask));
        // Chosen at compile time, so the version-3 instantiation never names extendedBlockMask.
        if constexpr (std::is_same_v<Log, MSTResultsLog>)
            lines.push_back(MaskLine("Extended Block Mask", width, log.extendedBlockMask));
    } catch (const std::exception&) {
    }
}

// The title, the two header lines and the rule of both listings.
std::vector<std::string> ListingHead()
{
    const std::string none;
    // Both header lines use ALL_COLUMNS, so every caption shows and the number column stays blank.
    // The first line puts "Modified" above the E-Page column.
    return {"Error Events:",
            "",
            formatErrorEventColumns(ALL_COLUMNS, none, none, "Modified", none, none, none, none, none, none, none,
                                    none, none, none, 1),
            formatErrorEventColumns(ALL_COLUMNS, none, "Event Type", "E-Page", "Bus", "Die", "Lane", "Block", "Page",
                                    "Sector", "Temperature", "Elapsed Time", "Bits In Error", "Cycle", 1),
            Rule};
}

void AppendEventLines(std::vector<std::string>& lines, const MSTRawEvent* first, const MSTRawEvent* last,
                      const EPageMasks& masks, uint32_t blockOffset)
{
    std::vector<MSTEvent> events;
    uint32_t counter = 0;
    // The counter starts at 0 for each listing. All events get their times before any line is
    // formatted.
    decodeMSTEvents(first, last, events, counter, masks, blockOffset);
    assignMSTEventTimes(events);
    // Order matters here: a New Cycle event changes the cycle text shown by every row after it.
    for (const MSTEvent& event : events)
        lines.push_back(formatErrorEvent(event));
}

void ChooseEventNames()
{
    // Nothing switches back, so once the feature is seen on, every later listing uses the ECCX
    // names.
    if (Tarvomeld::FeatureList::instance().isEnabled(MSTPrintEccxFeature))
        activeMSTEventTypeNames = &MSTEventTypeNamesECCX;
}

}  // namespace

std::string formatErrorEventColumns(uint32_t mask, const std::string& number, const std::string& type,
                                    const std::string& ePage, const std::string& bus, const std::string& die,
                                    const std::string& lane, const std::string& block, const std::string& page,
                                    const std::string& sector, const std::string& temperature,
                                    const std::string& elapsed, const std::string& bits, const std::string& cycle,
                                    unsigned spacer)
{
    // Example: number "12" with spacer 0 gives "  12", two blanks and the type padded to 38, so
    // the E-Page column starts at character 44. The spacer is cut to its low byte.
    std::string line = RightAligned(number, 4) + "  " + LeftAligned(type, 38) + std::string(spacer & 0xFF, ' ');
    auto column = [&](bool shown, const std::string& text, size_t width) {
        line += RightAligned(shown ? text : missingValueText, width);
    };
    column(mask & ADDRESS_COLUMNS, ePage, 8);
    column(mask & BUS_COLUMN, bus, 8);
    column(mask & DIE_COLUMN, die, 8);
    column(mask & LANE_COLUMN, lane, 8);
    column(mask & BLOCK_COLUMN, block, 8);
    column(mask & PAGE_COLUMN, page, 8);
    column(mask & SECTOR_COLUMN, sector, 8);
    column(true, temperature, 16);
    column(true, elapsed, 16);
    // Example: New Cycle's mask 80h shows no address column, so E-Page through Sector print
    // missingValueText. Bits In Error and Cycle still print because the mask is not 0.
    column(mask != 0, bits, 16);
    column(mask != 0, cycle, 8);
    return line;
}

std::string formatErrorEventRow(uint32_t mask, uint32_t number, const std::string& typeName,
                                const FlashAddress& address, uint8_t temperature, uint32_t elapsed,
                                const std::string& bits, const std::string& cycle)
{
    char ePage[16];
    snprintf(ePage, sizeof ePage, "%X", address.raw);
    return formatErrorEventColumns(mask, Decimal(number), typeName, ePage, Decimal(address.bus), Decimal(address.die),
                                   Decimal(address.lane), Decimal(address.block), Decimal(address.page),
                                   Decimal(address.sector), Decimal(temperature), Decimal(elapsed), bits, cycle, 0);
}

std::string formatErrorEvent(const MSTEvent& event)
{
    const uint32_t type = event.type();
    if (type >= 1 && type <= 10) {
        const std::string& name = activeMSTEventTypeNames->atIndex(type).shortName;
        // Example: w0 = 0003A250h gives temperature 25h = 37 (w0 >> 4, cut to 8 bits). w0 >> 12 is
        // 3Ah: its low five bits, 1Ah = 26, are the bit-error count of type 4, and its whole
        // value, 58, is the cycle of type 7.
        const auto temperature = static_cast<uint8_t>(event.w0 >> 4);
        std::string bits = missingValueText;
        if (type == BIT_ERROR_BEYOND_THRESHOLD)
            bits = Decimal((event.w0 >> 12) & 0x1F);
        if (type == NEW_CYCLE)
            currentCycleText = Decimal(event.w0 >> 12);
        return formatErrorEventRow(TypeMasks[type], event.number, name, event.address, temperature, event.time, bits,
                                   currentCycleText);
    }
    // Types 0 and 11 and up print their code in lower-case hex with mask 0. Every other column,
    // temperature and time included, shows missingValueText.
    char unknown[32];
    snprintf(unknown, sizeof unknown, "Unknown Type [0x%x]", type);
    const std::string& none = missingValueText;
    return formatErrorEventColumns(0, Decimal(event.number), unknown, none, none, none, none, none, none, none, none,
                                   none, none, none, 0);
}

std::vector<std::string> buildErrorEventLines(const MSTResultsLog& log)
{
    std::vector<std::string> lines = ListingHead();
    const EPageMasks masks(log.busMask, log.laneMask, log.dieMask, log.blockMask, log.pageMask, log.sectorMask,
                           log.extendedBlockMask);
    // Any version other than 5 reads MST_EVENTS_V4 events. listErrorEvents only calls this for
    // versions 4 and 5.
    const size_t count = log.formatVersion != 5 ? MST_EVENTS_V4 : MST_EVENTS_V5;
    AppendEventLines(lines, log.events, log.events + count, masks, log.blockOffsetA + log.blockOffsetB);

    lines.push_back("");
    lines.push_back("Modified E-Page Masks:");
    AppendMaskLines(lines, log, 20);
    lines.push_back(Rule);
    return lines;
}

std::vector<std::string> buildErrorEventLinesV3(const MSTResultsLogV3& log)
{
    std::vector<std::string> lines = ListingHead();
    // No extended-block mask: no block offset is ever added.
    EPageMasks masks(log.busMask, log.laneMask, log.dieMask, log.blockMask, log.pageMask, log.sectorMask, 0);
    // Both the mask and the shift of the extended block are zero for version 3.
    masks.shift[EPageMasks::ExtendedBlock] = 0;
    AppendEventLines(lines, log.events, log.events + MST_EVENTS_V3, masks, 0);

    lines.push_back("");
    lines.push_back("");
    lines.push_back("Modified E-Page Masks:");
    AppendMaskLines(lines, log, 16);
    // Unsigned arithmetic: 20 grown bad blocks, 5 program errors and 2 erase errors give 13. If
    // program and erase errors together exceed the grown bad blocks, the count wraps to a large
    // number.
    const uint32_t readErrors = log.grownBadBlocks - log.programErrors - log.eraseErrors;
    lines.push_back("Read Errors: " + Decimal(readErrors));
    lines.push_back(Rule);
    return lines;
}

void listErrorEvents(std::vector<std::string>& lines, const MSTResultsLog& log)
{
    ChooseEventNames();
    // Other versions leave lines untouched, but the ECCX switch above has already taken effect.
    if (log.formatVersion == 4 || log.formatVersion == 5)
        lines = buildErrorEventLines(log);
}

void listErrorEventsV3(std::vector<std::string>& lines, const MSTResultsLogV3& log)
{
    ChooseEventNames();
    if (log.formatVersion == 3)
        lines = buildErrorEventLinesV3(log);
}
