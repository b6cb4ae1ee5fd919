/*
 * Tests the parsers that turn the bytes of a self-test results log into one struct per format
 * version: versions 4 and 5 share one layout, and 3 and 2 each have their own. It also covers the
 * helpers built on those structs: the bit-error histogram, the packed old events, the status
 * lines, flash address decoding, event numbering and event timestamps. Each test writes values at
 * log byte offsets through TestLog, takes its kept bytes and parses them. The kept bytes begin at
 * log byte 8, as the cut at 88 bytes reaching byte 95 shows. Address decoding splits a 32-bit word
 * by seven masks, and event decoding and timing work over lists of raw event words.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MSTLogFixture.h"
#include "mst/MSTNameTables.h"
#include "mst/MSTResultsLog.h"

namespace {

// One field of a parsed layout: its name for failure messages, where the test writes it, and how
// to read it back.
template <typename Log>
struct Field {
    const char* name;
    size_t offset;  // log byte offset
    std::function<uint32_t(const Log&)> read;
};

// Puts a distinct value at each field's offset, then checks that each field
// reads its own value.
template <typename Log>
void ExpectFieldsAtTheirOffsets(uint32_t version, const std::vector<Field<Log>>& fields,
                                Log (*parse)(const uint8_t*, size_t))
{
    TestLog bytes(version);
    for (const Field<Log>& f : fields)
        bytes.put32(f.offset, 0x01000000u + static_cast<uint32_t>(f.offset) * 0x10101u);
    const std::vector<uint8_t> kept = bytes.kept();
    const Log log = parse(kept.data(), kept.size());
    // The version comes from the header at log byte 8, which no field value touches because every
    // field offset here is 16 or above.
    EXPECT_EQ(log.formatVersion, version);
    for (const Field<Log>& f : fields)
        EXPECT_EQ(f.read(log), 0x01000000u + f.offset * 0x10101u) << f.name << " at " << f.offset;
}

}  // namespace

TEST(MSTResultsLog, EachLayoutReadsItsFieldsAtTheirOffsets)
{
// The macro makes the field name its label; brace initialisation of uint32_t refuses a field wider
// than 32 bits at compile time.
#define FIELD(Log, name, offset) Field<Log>{#name, offset, [](const Log& l) { return uint32_t{l.name}; }}
    // Versions 4 and 5 share this layout. It starts with the extended block mask at 88, and only
    // this layout has the unintended-erase and the upper and lower page program counters.
    ExpectFieldsAtTheirOffsets<MSTResultsLog>(
        4,
        {FIELD(MSTResultsLog, extendedBlockMask, 88),  FIELD(MSTResultsLog, busMask, 92),
         FIELD(MSTResultsLog, laneMask, 96),           FIELD(MSTResultsLog, dieMask, 100),
         FIELD(MSTResultsLog, blockMask, 104),         FIELD(MSTResultsLog, pageMask, 108),
         FIELD(MSTResultsLog, sectorMask, 112),        FIELD(MSTResultsLog, inputOffset, 116),
         FIELD(MSTResultsLog, currentCommand, 120),    FIELD(MSTResultsLog, cyclesRequired, 124),
         FIELD(MSTResultsLog, cyclesComplete, 128),    FIELD(MSTResultsLog, blockOffsetA, 132),
         FIELD(MSTResultsLog, blockOffsetB, 136),      FIELD(MSTResultsLog, elapsedTime, 140),
         FIELD(MSTResultsLog, startTemperature, 144),  FIELD(MSTResultsLog, maxTemperature, 148),
         FIELD(MSTResultsLog, correctableErrors, 152), FIELD(MSTResultsLog, uncorrectableErrors, 156),
         FIELD(MSTResultsLog, programErrors, 160),     FIELD(MSTResultsLog, upperPageProgramErrors, 164),
         FIELD(MSTResultsLog, lowerPageProgramErrors, 168), FIELD(MSTResultsLog, eraseErrors, 172),
         FIELD(MSTResultsLog, unintendedErase, 176),   FIELD(MSTResultsLog, grownBadBlocks, 180)},
        ParseMSTResultsLog);
    // Version 3 holds most fields 12 bytes later than version 4 (bus mask at 104 against 92),
    // skips bytes 144 to 151, and has no extended block mask or stress counters; both end with
    // grownBadBlocks at 180.
    ExpectFieldsAtTheirOffsets<MSTResultsLogV3>(
        3,
        {FIELD(MSTResultsLogV3, busMask, 104),           FIELD(MSTResultsLogV3, laneMask, 108),
         FIELD(MSTResultsLogV3, dieMask, 112),           FIELD(MSTResultsLogV3, blockMask, 116),
         FIELD(MSTResultsLogV3, pageMask, 120),          FIELD(MSTResultsLogV3, sectorMask, 124),
         FIELD(MSTResultsLogV3, inputOffset, 128),       FIELD(MSTResultsLogV3, currentCommand, 132),
         FIELD(MSTResultsLogV3, cyclesRequired, 136),    FIELD(MSTResultsLogV3, cyclesComplete, 140),
         FIELD(MSTResultsLogV3, elapsedTime, 152),       FIELD(MSTResultsLogV3, startTemperature, 156),
         FIELD(MSTResultsLogV3, maxTemperature, 160),    FIELD(MSTResultsLogV3, correctableErrors, 164),
         FIELD(MSTResultsLogV3, uncorrectableErrors, 168), FIELD(MSTResultsLogV3, programErrors, 172),
         FIELD(MSTResultsLogV3, eraseErrors, 176),       FIELD(MSTResultsLogV3, grownBadBlocks, 180)},
        ParseMSTResultsLogV3);
    // Version 2 has no masks: a 32-bit status at 16, then the counters at the version 3 offsets.
    ExpectFieldsAtTheirOffsets<MSTResultsLogV2>(
        2,
        {FIELD(MSTResultsLogV2, status, 16),              FIELD(MSTResultsLogV2, inputOffset, 128),
         FIELD(MSTResultsLogV2, currentCommand, 132),     FIELD(MSTResultsLogV2, cyclesRequired, 136),
         FIELD(MSTResultsLogV2, cyclesComplete, 140),     FIELD(MSTResultsLogV2, elapsedTime, 152),
         FIELD(MSTResultsLogV2, startTemperature, 156),   FIELD(MSTResultsLogV2, maxTemperature, 160),
         FIELD(MSTResultsLogV2, correctableErrors, 164),  FIELD(MSTResultsLogV2, uncorrectableErrors, 168),
         FIELD(MSTResultsLogV2, programErrors, 172),      FIELD(MSTResultsLogV2, eraseErrors, 176),
         FIELD(MSTResultsLogV2, grownBadBlocks, 180)},
        ParseMSTResultsLogV2);
#undef FIELD
}

TEST(MSTResultsLog, StateResultHistogramAndEventsOfEveryLayout)
{
    // The same version 5 bytes go through both the version 4-5 and the version 3 parser, so state,
    // result, histogram and events must sit at the same offsets in both.
    TestLog bytes(5);
    // State and result are two 16-bit words at 16 and 18, where version 2 has one 32-bit status.
    bytes.put16(16, 3).put16(18, 4);
    // Counts 0 to 7 have a low half at 188 + 4n and a high half at 316 + 4n. Counts 8 to 31 have
    // only a low half at 220 + 4(n - 8), which is 188 + 4n again, so the 32 low halves fill bytes
    // 188 to 315.
    for (uint32_t n = 0; n < 8; ++n)
        bytes.put32(188 + 4 * n, 0x100 + n).put32(316 + 4 * n, n);
    for (uint32_t n = 8; n < 32; ++n)
        bytes.put32(220 + 4 * (n - 8), 0x1000 + n);
    // Slots 0 and 148 are the first and last of the version 3 list; 199 and 327 lie only in the
    // version 5 list.
    bytes.event(0, 0x11111112, 0x22222222).event(148, 0x33, 0x44).event(199, 0x55, 0x66).event(327, 0x77, 0x88);
    const std::vector<uint8_t> kept = bytes.kept();

    const MSTResultsLog v5 = ParseMSTResultsLog(kept.data(), kept.size());
    EXPECT_EQ(v5.testState, 3);
    EXPECT_EQ(v5.testResult, 4);
    EXPECT_EQ(BitErrorPageCount(v5, 0), 0x100u);
    // For n = 7 the high half comes from 344 and the low half from 216: 7 << 32 | 0x107 =
    // 30064771335.
    EXPECT_EQ(BitErrorPageCount(v5, 7), 7ull << 32 | 0x107) << "high half times 2^32 plus the low half";
    EXPECT_EQ(BitErrorPageCount(v5, 8), 0x1008u);
    EXPECT_EQ(BitErrorPageCount(v5, 31), 0x101Fu);
    EXPECT_EQ(v5.events[0].w0, 0x11111112u);
    EXPECT_EQ(v5.events[0].w1, 0x22222222u);
    // Events are 8 bytes each from log byte 348: 348 + 328 * 8 - 1 = 2971.
    EXPECT_EQ(v5.events[327].w1, 0x88u) << "the last of 328 events ends at log byte 2971";

    const MSTResultsLogV3 v3 = ParseMSTResultsLogV3(kept.data(), kept.size());
    EXPECT_EQ(v3.testState, 3);
    EXPECT_EQ(v3.testResult, 4);
    EXPECT_EQ(BitErrorPageCount(v3, 7), 7ull << 32 | 0x107);
    EXPECT_EQ(v3.events[148].w0, 0x33u) << "the last of 149 events";

    // Old events: type in the low nibble, a 12-bit location from the high
    // nibble and byte 1 (bus bits 0-2, die 3-5, lane 6-11), then the cycle.
    TestLog old(2);
    old.put32(348, 0xBEEF'A5'F3);  // type 3, location A5h * 16 + Fh = A5Fh
    // The old list holds 88 words of 4 bytes each; this is the last one, with type 14 and cycle 1.
    old.put32(348 + 4 * 87, 0x0001'00'0E);
    const std::vector<uint8_t> oldKept = old.kept();
    const MSTResultsLogV2 v2 = ParseMSTResultsLogV2(oldKept.data(), oldKept.size());
    const OldMSTEvent& first = v2.oldEvents[0];
    // A5Fh splits into bus 7 (bits 0-2, 111b), die 3 (bits 3-5, 011b) and lane 29h (bits 6-11,
    // 101001b); the top 16 bits, BEEFh, are the cycle.
    EXPECT_EQ(first.type(), 3u);
    EXPECT_EQ(first.location(), 0xA5Fu);
    EXPECT_EQ(first.bus(), 7u);
    EXPECT_EQ(first.die(), 3u);
    EXPECT_EQ(first.lane(), 0x29u);
    EXPECT_EQ(first.cycle, 0xBEEF);
    EXPECT_EQ(v2.oldEvents[87].type(), 14u);
    EXPECT_EQ(v2.oldEvents[87].cycle, 1);
}

TEST(MSTResultsLog, BytesBeyondWhatArrivedReadAsZero)
{
    TestLog bytes(4);
    bytes.put32(92, 0xFFFFFFFF).put32(180, 77);
    const std::vector<uint8_t> kept = bytes.kept();
    // 88 bytes from log byte 8 reach through byte 95, so busMask at 92 is read whole and
    // grownBadBlocks at 180 lies outside.
    const MSTResultsLog cut = ParseMSTResultsLog(kept.data(), 88);  // through log byte 95
    EXPECT_EQ(cut.formatVersion, 4u);
    EXPECT_EQ(cut.busMask, 0xFFFFFFFFu);
    EXPECT_EQ(cut.grownBadBlocks, 0u);
    // A null pointer gives formatVersion 0 even with a length of 100.
    EXPECT_EQ(ParseMSTResultsLog(nullptr, 100).formatVersion, 0u);
}

TEST(MSTResultsLog, StatusLinesOfALog)
{
    using Lines = std::vector<std::string>;
    TestLog v4(4);
    // State 3 and result 6 read as "Waiting for COMPLETE" and "Cycle Timed Out"; the version 4-5
    // struct and the version 3 struct give the same two lines.
    v4.put16(16, 3).put16(18, 6);
    std::vector<uint8_t> kept = v4.kept();
    EXPECT_EQ(formatMSTStatusLines(ParseMSTResultsLog(kept.data(), kept.size())),
              (Lines{"MST Test State : Waiting for COMPLETE", "MST Test Result: Cycle Timed Out"}));
    EXPECT_EQ(formatMSTStatusLines(ParseMSTResultsLogV3(kept.data(), kept.size())),
              (Lines{"MST Test State : Waiting for COMPLETE", "MST Test Result: Cycle Timed Out"}));
    EXPECT_EQ(formatMSTStatusLinesForVersion(ParseMSTResultsLog(kept.data(), kept.size())),
              (Lines{"MST Test State : Waiting for COMPLETE", "MST Test Result: Cycle Timed Out"}));

    TestLog v1(1);
    // For version 1, the version-aware formatter reads the 32-bit status at 16 and prints one line
    // with no blank before the colon; 4 there reads as ABORTED.
    v1.put32(16, 4);
    kept = v1.kept();
    EXPECT_EQ(formatMSTStatusLinesForVersion(ParseMSTResultsLog(kept.data(), kept.size())),
              (Lines{"MST Test State: ABORTED"}));
}

TEST(FlashAddress, FieldsAreMaskedAndShiftedDown)
{
    const EPageMasks zero;
    EXPECT_EQ(decodeFlashAddress(0xFFFFFFFF, zero), (FlashAddress{0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0}))
        << "a zero mask gives 0 whatever the address";

    // Each shift is the position of the lowest set bit of its mask: 0xC gives 2, 0x80000000 gives
    // 31, and an empty mask gives 32.
    const EPageMasks masks(0x0000000C, 0x00000030, 0x000000C0, 0x000FFF00, 0x0FF00000, 0x70000000, 0x80000000);
    EXPECT_EQ(masks.shift[EPageMasks::Bus], 2u);
    EXPECT_EQ(masks.shift[EPageMasks::ExtendedBlock], 31u);
    EXPECT_EQ(EPageMasks(0, 0, 0, 0, 0, 0, 0).shift[EPageMasks::Sector], 32u);

    // 0xA & 0xC = 0x8, which shifted down by 2 gives bus 2.
    EXPECT_EQ(decodeFlashAddress(0x0000000A, masks).bus, 2u);
    const FlashAddress all = decodeFlashAddress(0xFFFFFFFF, masks);
    // Each field comes out as all ones of its mask's width: 0xFFF00 gives 0xFFF and 0x70000000
    // gives 7.
    EXPECT_EQ(all, (FlashAddress{0xFFFFFFFF, 3, 3, 3, 0xFFF, 0xFF, 7, 1}));

    const EPageMasks whole(0xFFFFFFFF, 0, 0, 0, 0, 0, 0);
    // A mask starting at bit 0 has shift 0 and keeps the whole field.
    EXPECT_EQ(decodeFlashAddress(0x12345678, whole).bus, 0x12345678u);
}

TEST(MSTEvents, NumberedInOrderWithAddressesOnlyForLocatedTypes)
{
    // Bus in bits 0-1, block in 8-15, extended block in bit 31.
    const EPageMasks masks(0x3, 0, 0, 0xFF00, 0, 0, 0x80000000);
    const MSTRawEvent raw[] = {
        {0x00000000, 0x80000302},  // empty slot: type 0
        {0x00000002, 0x80000302},  // erase error in an extended block
        {0x00000002, 0x00000302},  // erase error in a plain block
        {0x00005007, 0x80000302},  // New Cycle
        {0x0000000B, 0x80000302},  // type 11: unknown
        {0x0000000A, 0x00000101},  // stress-mode program error
    };
    std::vector<MSTEvent> events;
    uint32_t counter = 0;
    // The last argument is added to the block of each event whose extended-block bit is set, so
    // block 3 becomes 3 + 0x120.
    decodeMSTEvents(std::begin(raw), std::end(raw), events, counter, masks, 0x100 + 0x20);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(counter, 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(events[i].number, i + 1);
        // Decoding leaves time at 0; assignMSTEventTimes fills it in separately.
        EXPECT_EQ(events[i].time, 0u);
        EXPECT_EQ(events[i].w0, raw[i].w0);
        EXPECT_EQ(events[i].w1, raw[i].w1);
    }
    // Types 0, 7 (New Cycle) and 11 get an all-zero address; only the error types 2 and 10 are
    // decoded.
    EXPECT_EQ(events[0].address, FlashAddress{}) << "raw included";
    // w1 0x80000302 gives bus 0x302 & 3 = 2, block (0x302 & 0xFF00) >> 8 = 3, and the extended
    // bit, so the block is 3 + 0x120.
    EXPECT_EQ(events[1].address, (FlashAddress{0x80000302, 2, 0, 0, 3 + 0x120, 0, 0, 1}));
    EXPECT_EQ(events[2].address, (FlashAddress{0x00000302, 2, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(events[3].address, FlashAddress{});
    EXPECT_EQ(events[4].address, FlashAddress{});
    EXPECT_EQ(events[5].address, (FlashAddress{0x101, 1, 0, 0, 1, 0, 0, 0}));

    // The counter runs on from where the caller left it.
    decodeMSTEvents(std::begin(raw), std::begin(raw) + 1, events, counter, masks, 0);
    // Six earlier events plus this one make 7.
    EXPECT_EQ(events.back().number, 7u);
}

TEST(MSTEvents, TwoIndependentClocksCountTheirWraps)
{
    // Builds events from (w0, w1) pairs, times them, and returns the times in order.
    auto times = [](const std::vector<std::pair<uint32_t, uint32_t>>& words) {
        std::vector<MSTEvent> events;
        for (const auto& [w0, w1] : words) {
            MSTEvent event;
            event.w0 = w0;
            event.w1 = w1;
            events.push_back(event);
        }
        assignMSTEventTimes(events);
        std::vector<uint32_t> result;
        for (const MSTEvent& event : events)
            result.push_back(event.time);
        return result;
    };
    using Times = std::vector<uint32_t>;
    // Type-1 stamps 5, 3, 4: one wrap of the 20-bit counter.
    EXPECT_EQ(times({{5 << 12 | 1, 0}, {3 << 12 | 1, 0}, {4 << 12 | 1, 0}}), (Times{5, 1048579, 1048580}));
    // Type-4 stamps (bits 17-31) between them run on their own clock, and
    // the type-1 clock ignores them.
    EXPECT_EQ(times({{5 << 12 | 1, 0},
                     {9u << 17 | 0x1F << 12 | 4, 0},
                     {3 << 12 | 2, 0},
                     {2u << 17 | 4, 0},
                     {7 << 12 | 3, 0}}),
              (Times{5, 9, 1048579, 32768 + 2, 1048583}));
    // A New Cycle takes w1 and touches neither clock; empty and unknown slots
    // count on the 20-bit clock.
    EXPECT_EQ(times({{8 << 12 | 0, 0}, {1 << 12 | 7, 123456}, {9 << 12 | 15, 0}, {0, 0}}),
              (Times{8, 123456, 9, 1048576}));
    // The edge case word of the type-4 layout: time 1.
    EXPECT_EQ(times({{0x0003F4A4, 0}}), (Times{1}));
}
