/*
 * Checks how MST self-test events are decoded from raw words and laid out as fixed-width rows, and
 * how whole version 3, 4 and 5 listings are built from a parsed log. decodeMSTEvents numbers raw
 * events from a running counter, assignMSTEventTimes then sets their times, and formatErrorEvent
 * turns each one into a row. buildErrorEventLines and its V3 form add the title, header, mask and
 * closing lines around those rows. Two globals act as shared state: the active event name table,
 * and the current cycle text. A New Cycle row sets the cycle text, and later rows and later
 * listings reuse it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MSTLogFixture.h"
#include "MSTTestSupport.h"
#include "TestSupport.h"
#include "mst/MSTEventListing.h"
#include "mst/MSTNameTables.h"

namespace {

using Lines = std::vector<std::string>;

// An event row as the listing lays it out: number (4), two blanks, type (38,
// left), then E-Page, Bus, Die, Lane, Block, Page, Sector (8 each),
// Temperature, Elapsed Time, Bits In Error (16 each) and Cycle (8).
std::string Row(const std::string& number, const std::string& type, const std::vector<std::string>& address,
                const std::string& temperature, const std::string& elapsed, const std::string& bits,
                const std::string& cycle, size_t spacer = 0)
{
    // Right and Left pad but never cut, so a value wider than its column widens the row instead of
    // being truncated. The spacer goes between the type and the address columns. The header row
    // uses a spacer of 1.
    std::string row = Right(number, 4) + "  " + Left(type, 38) + std::string(spacer, ' ');
    for (const std::string& column : address)
        row += Right(column, 8);
    return row + Right(temperature, 16) + Right(elapsed, 16) + Right(bits, 16) + Right(cycle, 8);
}

// Events with no address columns print a dash in each of the seven address columns, from E-Page to
// Sector.
const std::vector<std::string> NoAddress(7, "-");
// The rule is 160 dashes wide. A full event row is 4 + 2 + 38 + 7 * 8 + 3 * 16 + 8 = 156
// characters, so the rule is longer than any row here.
const std::string Rule160(160, '-');

// Every test starts from the state of a fresh process: the plain event names,
// no cycle seen yet, the features off.
class MSTEventListing : public MSTFeaturesOff {
protected:
    // The name table is reset to the plain wording because a later test in this file turns on the
    // ECCX wording.
    ScopedValue<const CodeNameTable*> names{activeMSTEventTypeNames, &MSTEventTypeNames};
    // formatErrorEvent sets currentCycleText when it meets a New Cycle event, and listings print
    // it in the Cycle column. Starting each test at "-" makes rows before any New Cycle show a
    // dash.
    ScopedValue<std::string> cycle{currentCycleText, "-"};
};

// A version-4 log whose masks give bus bits 0-1, die 2-3, lane 4-5, block
// 8-19, page 20-27, sector 28-30 and extended block bit 31.
TestLog V4Log(uint32_t version = 4)
{
    // TestLog writes the version word at byte 8, so the parsed log sees this version.
    TestLog log(version);
    log.put32(LogOffsets::BusMask, 0x3)
        .put32(LogOffsets::DieMask, 0xC)
        .put32(LogOffsets::LaneMask, 0x30)
        .put32(LogOffsets::BlockMask, 0xFFF00)
        .put32(LogOffsets::PageMask, 0x0FF00000)
        .put32(LogOffsets::SectorMask, 0x70000000)
        .put32(LogOffsets::ExtendedBlockMask, 0x80000000);
    // The masks decide how each event's E-Page word splits into columns. A test that needs other
    // masks overwrites them after this returns.
    return log;
}

// kept() drops the first 8 bytes and pads the rest to 3480, so LogOffsets positions land 8 bytes
// lower in the parsed buffer.
MSTResultsLog Parsed(const TestLog& log)
{
    // The copy stays in a local so that its data pointer outlives the parse call.
    const std::vector<uint8_t> kept = log.kept();
    return ParseMSTResultsLog(kept.data(), kept.size());
}

MSTResultsLogV3 ParsedV3(const TestLog& log)
{
    const std::vector<uint8_t> kept = log.kept();
    return ParseMSTResultsLogV3(kept.data(), kept.size());
}

}  // namespace

TEST_F(MSTEventListing, EachEventTypeShowsItsColumns)
{
    // E-Page 9A5F0E6Dh: bus 1, die 3, lane 2, block 0xF0E = 3854, page 0xA5 =
    // 165, sector 1, extended block 1 (block offset 0 here).
    const uint32_t ePage = 0x9A5F0E6D;
    // These are the same masks as V4Log, passed with lane (0x30) before die (0xC).
    const EPageMasks masks(0x3, 0x30, 0xC, 0xFFF00, 0x0FF00000, 0x70000000, 0x80000000);
    // The E-Page prints as eight upper-case hex digits without a prefix. The other columns print
    // in decimal.
    const std::vector<std::string> all = {"9A5F0E6D", "1", "3", "2", "3854", "165", "1"};
    // Each flag keeps the matching entry of all or puts a dash in its place. i advances in both
    // branches, so flag n always maps to column n; for example, {1, 1, 1, 1, 1, 1, 0} hides only
    // Sector.
    auto shown = [&](std::initializer_list<bool> columns) {
        std::vector<std::string> address;
        size_t i = 0;
        for (bool show : columns)
            address.push_back(show ? all[i++] : (i++, "-"));
        return address;
    };
    struct Case {
        uint32_t w0;
        std::string name;
        std::vector<std::string> address;
        std::string bits;
    };
    // Temperature 0x4A = 74 in bits 4-11; time stamp 3 in bits 12-31.
    const Case cases[] = {
        {0x000034A1, "Program Error", shown({1, 1, 1, 1, 1, 1, 0}), "-"},
        {0x000034A2, "Erase Error", shown({1, 1, 1, 1, 1, 0, 0}), "-"},
        {0x000034A3, "VORNE Failure", all, "-"},
        {0x000034A5, "Block Unintentionally Erased", shown({1, 1, 1, 1, 1, 0, 0}), "-"},
        {0x000034A6, "VORNE (Recovered)", all, "-"},
        {0x000034A8, "Read Error", all, "-"},
        {0x000034A9, "Stress Mode Program Error, Lower Page", shown({1, 1, 1, 1, 1, 1, 0}), "-"},
        {0x000034AA, "Stress Mode Program Error, Upper Page", shown({1, 1, 1, 1, 1, 1, 0}), "-"},
    };
    for (const Case& c : cases) {
        std::vector<MSTEvent> events;
        // decodeMSTEvents advances the counter before numbering, so starting at 11 gives the event
        // number 12 in the row.
        uint32_t counter = 11;
        const MSTRawEvent raw{c.w0, ePage};
        // The raw range is half-open, one event long. The last argument is the block offset for
        // extended blocks; with 0, the block stays 3854.
        decodeMSTEvents(&raw, &raw + 1, events, counter, masks, 0);
        // The Elapsed Time column prints the event's time field, so times must be assigned after
        // decoding and before formatting. Here the stamp 0x34A1 >> 12 = 3 gives time 3.
        assignMSTEventTimes(events);
        EXPECT_EQ(formatErrorEvent(events[0]), Row("12", c.name, c.address, "74", "3", c.bits, "-")) << c.name;
    }

    // Bit error beyond threshold: 31 bits in error, time 1.
    std::vector<MSTEvent> events;
    uint32_t counter = 0;
    // The type is 4 and the temperature is again 0x4A. For this type, the 0x3F above bit 12 yields
    // both 31 bits in error and a time of 1, not a time of 63.
    const MSTRawEvent threshold{0x0003F4A4, ePage};
    decodeMSTEvents(&threshold, &threshold + 1, events, counter, masks, 0);
    assignMSTEventTimes(events);
    EXPECT_EQ(formatErrorEvent(events[0]), Row("1", "Bit Error Beyond Threshold", all, "74", "1", "31", "-"));
}

TEST_F(MSTEventListing, NewCycleAndUnknownTypes)
{
    MSTEvent newCycle;
    newCycle.number = 3;
    // The type 7 sits in the low four bits. The cycle column also prints as decimal text.
    newCycle.w0 = 0x00042107;  // cycle 0x42 = 66, temperature 0x10 = 16
    newCycle.time = 5000;
    EXPECT_EQ(formatErrorEvent(newCycle), Row("3", "New Cycle", NoAddress, "16", "5000", "-", "66"));
    // Formatting a New Cycle row has a side effect: it records the cycle text that later rows
    // print.
    EXPECT_EQ(currentCycleText, "66");

    MSTEvent unknown;
    unknown.number = 4;
    // Type 0xC is past the named types. The row names it in lower-case hex and prints dashes
    // everywhere, even the temperature, and ignores the time of 99.
    unknown.w0 = 0xFFFFFF0C;
    unknown.time = 99;
    EXPECT_EQ(formatErrorEvent(unknown), Row("4", "Unknown Type [0xc]", NoAddress, "-", "-", "-", "-"));

    // A default event has type 0, which prints as "Unknown Type [0x0]" rather than the name
    // table's "Empty Event [0]". Number 200 still fits the 4-wide column.
    MSTEvent empty;
    empty.number = 200;
    EXPECT_EQ(formatErrorEvent(empty), Row("200", "Unknown Type [0x0]", NoAddress, "-", "-", "-", "-"));
}

TEST_F(MSTEventListing, ColumnsKeepLongValuesWholeAndUseTheSpacerLowByte)
{
    // The number "12345" and the E-Page "123456789" are longer than their columns and stay whole.
    // With 0x01 as the first argument, only the bus column after the E-Page keeps its text, and
    // die through sector print dashes. The final 0x101 gives a one-blank spacer, because only its
    // low byte counts.
    const std::string line = formatErrorEventColumns(0x01, "12345", "T", "123456789", "b", "d", "l", "k", "p", "s",
                                                     "t", "e", "x", "c", 0x101);
    EXPECT_EQ(line, "12345  " + Left("T", 38) + " " + "123456789" + Right("b", 8) + Right("-", 8) + Right("-", 8) +
                        Right("-", 8) + Right("-", 8) + Right("-", 8) + Right("t", 16) + Right("e", 16) +
                        Right("x", 16) + Right("c", 8));
}

TEST_F(MSTEventListing, VersionFourListingFromTitleToClosingRule)
{
    TestLog log = V4Log();
    // The two offsets add up to 0x120. That sum is added to the block of an event whose extended
    // block bit is set.
    log.put32(LogOffsets::BlockOffsetA, 0x100).put32(LogOffsets::BlockOffsetB, 0x20);
    log.event(0, 0x000034A2, 0x80000F01);  // erase error in an extended block: block 15 + 0x120
    log.event(1, 0x00002007, 0x00000BB8);  // New Cycle 2 at time 3000
    log.put32(LogOffsets::BusMask, 0x3);

    const Lines lines = buildErrorEventLines(Parsed(log));
    // The listing has 5 header lines, 200 event rows (one per slot, empty slots included), a blank
    // line, the mask title, 7 mask lines and the closing rule.
    ASSERT_EQ(lines.size(), 5u + 200 + 1 + 1 + 7 + 1);
    EXPECT_EQ(lines[0], "Error Events:");
    EXPECT_EQ(lines[1], "");
    // The header uses a spacer of 1, so E-Page's 8-wide column starts at 4 + 2 + 38 + 1 = 45. The
    // trailing 104 blanks pad out the remaining columns.
    EXPECT_EQ(lines[2], std::string(45, ' ') + "Modified" + std::string(6 * 8 + 3 * 16 + 8, ' '))
        << "blank but for Modified above E-Page";
    EXPECT_EQ(lines[3], Row("", "Event Type", {"E-Page", "Bus", "Die", "Lane", "Block", "Page", "Sector"},
                            "Temperature", "Elapsed Time", "Bits In Error", "Cycle", 1));
    EXPECT_EQ(lines[3].size(), lines[5].size() + 1) << "header lines stand one column further right";
    EXPECT_EQ(lines[4], Rule160);
    // In w1 0x80000F01, block 0xF = 15 plus the offset 0x120 gives 303. An erase error hides page
    // and sector.
    EXPECT_EQ(lines[5], Row("1", "Erase Error", {"80000F01", "1", "0", "0", std::to_string(15 + 0x120), "-", "-"},
                            "74", "3", "-", "-"));
    // For New Cycle, the time comes from w1 (0xBB8 = 3000) and the cycle comes from w0 0x2007,
    // which gives cycle 2 and temperature 0.
    EXPECT_EQ(lines[6], Row("2", "New Cycle", NoAddress, "0", "3000", "-", "2"));
    // An untouched slot reads as all zeros and lists as type 0.
    EXPECT_EQ(lines[7], Row("3", "Unknown Type [0x0]", NoAddress, "-", "-", "-", "-"));
    EXPECT_EQ(lines[204], Row("200", "Unknown Type [0x0]", NoAddress, "-", "-", "-", "-"));
    EXPECT_EQ(lines[205], "");
    EXPECT_EQ(lines[206], "Modified E-Page Masks:");
    const Lines masks(lines.begin() + 207, lines.begin() + 214);
    // Each label is right-aligned to 20 characters, followed by the mask as eight upper-case hex
    // digits with a 0x prefix.
    EXPECT_EQ(masks, (Lines{"            Bus Mask: 0x00000003", "            Die Mask: 0x0000000C",
                            "           Lane Mask: 0x00000030", "          Block Mask: 0x000FFF00",
                            "           Page Mask: 0x0FF00000", "         Sector Mask: 0x70000000",
                            " Extended Block Mask: 0x80000000"}));
    EXPECT_EQ(lines[214], Rule160);
}

TEST_F(MSTEventListing, VersionThreeListingHasItsOwnMasksAndReadErrors)
{
    TestLog log(3);
    log.put32(LogOffsets::V3BusMask, 0x1C)
        .put32(LogOffsets::V3DieMask, 0x3)
        .put32(LogOffsets::V3BlockMask, 0xFF00)
        .put32(LogOffsets::V3GrownBadBlocks, 5)
        .put32(LogOffsets::V3ProgramErrors, 3)
        .put32(LogOffsets::V3EraseErrors, 4);
    // Bits that would be an extended block in version 4 add no block offset.
    log.event(0, 0x00001002, 0x80000304);
    // Slot 148 is the last of the 149 slots that a version-3 listing always shows.
    log.event(148, 0x00001001, 0x00000100);

    const Lines lines = buildErrorEventLinesV3(ParsedV3(log));
    // The version-3 listing has 5 header lines, 149 rows, two blank lines, the mask title, 6 masks
    // (no extended block), the Read Errors line and the rule.
    ASSERT_EQ(lines.size(), 5u + 149 + 2 + 1 + 6 + 1 + 1);
    // The bus is (0x304 & 0x1C) >> 2 = 1 and the block is (0x304 & 0xFF00) >> 8 = 3. Lane reads 0
    // because its mask is 0.
    EXPECT_EQ(lines[5], Row("1", "Erase Error", {"80000304", "1", "0", "0", "3", "-", "-"}, "0", "1", "-", "-"));
    // 1048577 is 2^20 + 1, one full turn of the 20-bit stamp beyond event 0's stamp of 1.
    EXPECT_EQ(lines[153], Row("149", "Program Error", {"100", "0", "0", "0", "1", "0", "-"}, "0", "1048577", "-", "-"))
        << "the empty slots between count on the same clock";
    EXPECT_EQ(lines[154], "");
    EXPECT_EQ(lines[155], "");
    EXPECT_EQ(lines[156], "Modified E-Page Masks:");
    // Version-3 mask labels are right-aligned to 16 characters rather than 20.
    EXPECT_EQ(lines[157], "        Bus Mask: 0x0000001C");
    EXPECT_EQ(lines[162], "     Sector Mask: 0x00000000");
    EXPECT_EQ(lines[163], "Read Errors: 4294967294") << "5 - 3 - 4 in unsigned 32-bit arithmetic";
    EXPECT_EQ(lines[164], Rule160);
}

TEST_F(MSTEventListing, VersionFiveListsAllItsEvents)
{
    TestLog log = V4Log(5);
    log.event(327, 0x00000001, 0);
    const Lines lines = buildErrorEventLines(Parsed(log));
    ASSERT_EQ(lines.size(), 5u + 328 + 1 + 1 + 7 + 1);
    EXPECT_EQ(lines[332].substr(0, 19), " 328  Program Error");
}

TEST_F(MSTEventListing, TheCycleTextCarriesOverToTheNextListing)
{
    TestLog log = V4Log();
    log.event(0, 0x00001001, 0x1);
    log.event(1, 0x00007007, 0x2);  // cycle 7
    log.event(2, 0x00003001, 0x1);
    const Lines first = buildErrorEventLines(Parsed(log));
    // The last 8 characters of a row are the Cycle column.
    EXPECT_EQ(first[5].substr(first[5].size() - 8), Right("-", 8)) << "no cycle seen yet in this process";
    EXPECT_EQ(first[7].substr(first[7].size() - 8), Right("7", 8));

    // The same log is listed again with no reset in between, so currentCycleText still holds "7".
    const Lines second = buildErrorEventLines(Parsed(log));
    EXPECT_EQ(second[5].substr(second[5].size() - 8), Right("7", 8)) << "the previous listing's cycle";
}

TEST_F(MSTEventListing, EntryPointsChooseWordingAndMatchTheirVersions)
{
    TestLog log = V4Log();
    log.event(0, 0x00001003, 0x1);
    log.event(1, 0x00001006, 0x1);

    Lines lines = {"untouched"};
    // Each listing entry point leaves lines untouched when the log version is not its own. Version
    // 6 is not listed either.
    listErrorEventsV3(lines, ParsedV3(log));
    EXPECT_EQ(lines, Lines{"untouched"}) << "a version-4 log is not listed as version 3";
    listErrorEvents(lines, Parsed(TestLog(6)));
    EXPECT_EQ(lines, Lines{"untouched"});

    listErrorEvents(lines, Parsed(log));
    // Characters 0-5 of a row are the 4-wide number and two blanks, so the type starts at column
    // 6.
    EXPECT_EQ(lines[5].substr(6, 13), "VORNE Failure");

    // Once the feature is seen on, the ECCX wording stays.
    Tarvomeld::FeatureList::instance().set(MSTPrintEccxFeature, true);
    // The listing replaces the whole contents of lines rather than appending to them.
    listErrorEvents(lines, Parsed(log));
    EXPECT_EQ(lines[5].substr(6, 12), "ECCX Failure");
    EXPECT_EQ(lines[6].substr(6, 16), "ECCX (Recovered)");
    SwitchMSTFeaturesOff();
    TestLog v3(3);
    v3.event(0, 0x00001003, 0x1);
    listErrorEventsV3(lines, ParsedV3(v3));
    // After switching the features off, a version-3 listing still uses the ECCX names, and it
    // replaces the 215 version-4 lines with its own 165.
    EXPECT_EQ(lines.size(), 165u);
    EXPECT_EQ(lines[5].substr(6, 12), "ECCX Failure");
}
