/*
 * Turns the kept self-test results log into records, and its raw events into numbered,
 * address-decoded, timed events. Each Parse function copies at most one layout's worth of bytes
 * into a zero-filled buffer and takes the whole record from it byte for byte. It then overwrites
 * every multi-byte field it names with a little-endian read, so values come out the same on any
 * host byte order while reserved bytes keep their raw copy. decodeMSTEvents builds the event list
 * with EPageMasks made from a log's masks, and assignMSTEventTimes then fills in the times.
 */
#include "mst/MSTResultsLog.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Common/Utility/AtaStrings.h"

namespace {

// The kept log, zero-padded to the size of one layout, with little-endian
// readers of its fields.
template <typename Record>
class LogBytes {
public:
    // A null log, or a length below the layout's size, leaves the rest zero, so missing fields and
    // events read as 0; longer input is cut at the layout's size.
    LogBytes(const uint8_t* log, size_t length) : bytes_{}
    {
        if (log)
            memcpy(bytes_, log, std::min(length, sizeof bytes_));
    }

    uint32_t u32(size_t offset) const { return ReadLittleEndian32(bytes_ + offset, 4); }
    // u16 reads a two-byte field, as testState, testResult and the version-2 cycles need.
    uint16_t u16(size_t offset) const { return static_cast<uint16_t>(ReadLittleEndian32(bytes_ + offset, 2)); }

    // The whole record, multi-byte fields still as they arrived.
    Record raw() const
    {
        Record record;
        memcpy(&record, bytes_, sizeof record);
        return record;
    }

private:
    uint8_t bytes_[sizeof(Record)];
};

// offsetof gives the field's place in the buffer because the buffer holds the record's bytes from
// its start.
#define MST_READ32(field) record.field = bytes.u32(offsetof(Record, field))
#define MST_READ16(field) record.field = bytes.u16(offsetof(Record, field))

// The fields that every layout holds at the same place, then the counters and
// histogram that the three layouts share by name.
template <typename Record>
void ReadCounters(Record& record, const LogBytes<Record>& bytes)
{
    MST_READ32(formatVersion);
    MST_READ32(inputOffset);
    MST_READ32(currentCommand);
    MST_READ32(cyclesRequired);
    MST_READ32(cyclesComplete);
    MST_READ32(elapsedTime);
    MST_READ32(startTemperature);
    MST_READ32(maxTemperature);
    MST_READ32(correctableErrors);
    MST_READ32(uncorrectableErrors);
    MST_READ32(programErrors);
    MST_READ32(eraseErrors);
    MST_READ32(grownBadBlocks);
    for (size_t i = 0; i < 8; ++i) {
        record.bitErrorPagesLow[i] = bytes.u32(offsetof(Record, bitErrorPagesLow) + 4 * i);
        record.bitErrorPagesHigh[i] = bytes.u32(offsetof(Record, bitErrorPagesHigh) + 4 * i);
    }
    for (size_t i = 0; i < 24; ++i)
        record.bitErrorPages[i] = bytes.u32(offsetof(Record, bitErrorPages) + 4 * i);
}

// The state, result and six address masks of versions 3 to 5.
template <typename Record>
void ReadStateAndMasks(Record& record, const LogBytes<Record>& bytes)
{
    MST_READ16(testState);
    MST_READ16(testResult);
    MST_READ32(busMask);
    MST_READ32(laneMask);
    MST_READ32(dieMask);
    MST_READ32(blockMask);
    MST_READ32(pageMask);
    MST_READ32(sectorMask);
}

template <typename Record>
void ReadEvents(Record& record, const LogBytes<Record>& bytes)
{
    // The count comes from the array size, 328 for MSTResultsLog and 149 for version 3; event i is
    // at 8 * i, with its w1 four bytes further on.
    const size_t count = sizeof record.events / sizeof record.events[0];
    for (size_t i = 0; i < count; ++i) {
        record.events[i].w0 = bytes.u32(offsetof(Record, events) + 8 * i);
        record.events[i].w1 = bytes.u32(offsetof(Record, events) + 8 * i + 4);
    }
}

uint32_t TrailingZeros(uint32_t mask)
{
    // Example: mask 0x00000F00 has 8 trailing zeros, so its field is shifted right by 8.
    return mask ? static_cast<uint32_t>(std::countr_zero(mask)) : 32;
}

}  // namespace

MSTResultsLog ParseMSTResultsLog(const uint8_t* log, size_t length)
{
    using Record = MSTResultsLog;
    const LogBytes<Record> bytes(log, length);
    Record record = bytes.raw();
    ReadCounters(record, bytes);
    ReadStateAndMasks(record, bytes);
    // These fields exist only in versions 4 and 5, so they are read here; ReadCounters and
    // ReadStateAndMasks cover only what the layouts share.
    MST_READ32(extendedBlockMask);
    MST_READ32(blockOffsetA);
    MST_READ32(blockOffsetB);
    MST_READ32(upperPageProgramErrors);
    MST_READ32(lowerPageProgramErrors);
    MST_READ32(unintendedErase);
    ReadEvents(record, bytes);
    return record;
}

MSTResultsLogV3 ParseMSTResultsLogV3(const uint8_t* log, size_t length)
{
    using Record = MSTResultsLogV3;
    const LogBytes<Record> bytes(log, length);
    Record record = bytes.raw();
    ReadCounters(record, bytes);
    ReadStateAndMasks(record, bytes);
    ReadEvents(record, bytes);
    return record;
}

MSTResultsLogV2 ParseMSTResultsLogV2(const uint8_t* log, size_t length)
{
    using Record = MSTResultsLogV2;
    const LogBytes<Record> bytes(log, length);
    Record record = bytes.raw();
    ReadCounters(record, bytes);
    MST_READ32(status);
    // Only the 16-bit cycle of each 4-byte old event needs reordering; its two leading single
    // bytes are already right from the raw copy.
    for (size_t i = 0; i < MST_OLD_EVENTS_V2; ++i)
        record.oldEvents[i].cycle = bytes.u16(offsetof(Record, oldEvents) + 4 * i + 2);
    return record;
}

#undef MST_READ32
#undef MST_READ16

EPageMasks::EPageMasks(uint32_t bus, uint32_t lane, uint32_t die, uint32_t block, uint32_t page, uint32_t sector,
                       uint32_t extendedBlock)
    : mask{bus, lane, die, block, page, sector, extendedBlock}
{
    for (size_t i = 0; i < FieldCount; ++i)
        shift[i] = TrailingZeros(mask[i]);
}

FlashAddress decodeFlashAddress(uint32_t raw, const EPageMasks& masks)
{
    // A zero mask has shift 32, which a 32-bit shift cannot take.
    auto field = [&](EPageMasks::Field f) -> uint32_t {
        const uint32_t bits = raw & masks.mask[f];
        // Example: raw 0x25 with die mask 0x30 and shift 4 gives (0x25 & 0x30) >> 4 = 2.
        return masks.shift[f] >= 32 ? 0 : bits >> masks.shift[f];
    };
    FlashAddress address;
    address.raw = raw;
    address.bus = field(EPageMasks::Bus);
    address.lane = field(EPageMasks::Lane);
    address.die = field(EPageMasks::Die);
    address.block = field(EPageMasks::Block);
    address.page = field(EPageMasks::Page);
    address.sector = field(EPageMasks::Sector);
    address.extendedBlock = field(EPageMasks::ExtendedBlock);
    return address;
}

void decodeMSTEvents(const MSTRawEvent* first, const MSTRawEvent* last, std::vector<MSTEvent>& events,
                     uint32_t& counter, const EPageMasks& masks, uint32_t blockOffset)
{
    for (const MSTRawEvent* raw = first; raw != last; ++raw) {
        MSTEvent event;
        // counter is incremented before use and carried by reference, so successive calls continue
        // the numbering: starting from 0, the first event is 1.
        event.number = ++counter;
        event.w0 = raw->w0;
        event.w1 = raw->w1;
        const uint32_t type = event.type();
        // The w1 of type 7 holds a time, not an E-Page, so it is not decoded.
        if (type >= 1 && type <= 10 && type != 7) {
            event.address = decodeFlashAddress(event.w1, masks);
            if (event.address.extendedBlock != 0)
                event.address.block += blockOffset;
        }
        events.push_back(event);
    }
}

void assignMSTEventTimes(std::vector<MSTEvent>& events)
{
    uint32_t last = 0, wraps = 0;    // 20-bit stamps
    uint32_t last4 = 0, wraps4 = 0;  // 15-bit stamps of type 4
    for (MSTEvent& event : events) {
        switch (event.type()) {
        case 4: {
            const uint32_t t = (event.w0 >> 17) & 0x7FFF;
            // A stamp below the last one of its clock counts one wrap; an equal stamp does not.
            // Example: 32000 then 100 gives 32768 + 100 = 32868.
            if (t < last4)
                ++wraps4;
            event.time = wraps4 * 32768 + t;
            last4 = t;
            break;
        }
        case 7:
            // New Cycle events take their time from w1 and advance neither clock.
            event.time = event.w1;
            break;
        default: {
            const uint32_t t = event.w0 >> 12;
            // Example: 1048000 then 100 gives 1048576 + 100 = 1048676, and a later 50 counts a
            // second wrap, giving 2 * 1048576 + 50.
            if (t < last)
                ++wraps;
            event.time = wraps * 1048576 + t;
            last = t;
            break;
        }
        }
    }
}
