// The drive's SMART feature set: the SMART data record, its thresholds, and
// SMART operations switched on and off.
#include <cstring>

#include "SimulatedDrive.h"
#include "LittleEndian.h"

namespace sim {

namespace {

constexpr uint8_t ATA_SMART = 0xB0;
constexpr uint8_t SMART_READ_DATA = 0xD0;
constexpr uint8_t SMART_READ_THRESHOLDS = 0xD1;
constexpr uint8_t SMART_ENABLE_OPERATIONS = 0xD8;
constexpr uint8_t SMART_DISABLE_OPERATIONS = 0xD9;
constexpr uint8_t PROTOCOL_NON_DATA = 3;
constexpr uint8_t PROTOCOL_PIO_IN = 4;

// Identify words 82 and 85, bit 0: SMART supported and enabled.
constexpr size_t FEATURES_SUPPORTED_WORD = 82;
constexpr size_t FEATURES_ENABLED_WORD = 85;

// Raw is written low byte first into bytes 5-11 of a 12-byte entry, so 000A0046001Eh becomes 1Eh
// 00h 46h 00h 0Ah 00h 00h.
struct Attribute {
    uint8_t id;
    uint16_t flags;
    uint8_t current;
    uint8_t worst;
    uint64_t raw;  // 7 bytes: the raw value and the byte after it
    uint8_t threshold;
};

// What a fresh drive reports: a few hundred hours of use at 30 degrees.
const Attribute defaultAttributes[] = {
    {5, 0x0033, 100, 100, 0, 10},
    {9, 0x0032, 100, 100, 1234, 0},
    {12, 0x0032, 100, 100, 56, 0},
    {171, 0x0032, 100, 100, 0, 0},
    {172, 0x0032, 100, 100, 0, 0},
    {174, 0x0032, 100, 100, 3, 0},
    {187, 0x0032, 100, 100, 0, 0},
    {194, 0x0022, 70, 30, 0x000A0046001E, 0},  // current 30, max 70, min 10
    {231, 0x0033, 100, 100, 0, 10},
    {241, 0x0032, 100, 100, 25, 0},
};

// The record: revision 1, then entries of 12 bytes from byte 2.
Sector DefaultSmartData()
{
    Sector record{};
    Put16(record.data(), 0, 1);
    // Entry layout: ID at 0, flags at 1-2, current at 3, worst at 4, raw at 5-11; the ten entries
    // fill bytes 2-121 and the rest stays zero.
    uint8_t* entry = record.data() + 2;
    for (const Attribute& a : defaultAttributes) {
        entry[0] = a.id;
        Put16(entry + 1, 0, a.flags);
        entry[3] = a.current;
        entry[4] = a.worst;
        for (size_t i = 0; i < 7; ++i)
            entry[5 + i] = static_cast<uint8_t>(a.raw >> (8 * i));
        entry += 12;
    }
    return record;
}

// The thresholds: revision 1, then entries of 12 bytes {ID, threshold}.
Sector DefaultSmartThresholds()
{
    Sector thresholds{};
    Put16(thresholds.data(), 0, 1);
    // Only the ID and threshold bytes of each entry are set; the other ten bytes stay zero.
    uint8_t* entry = thresholds.data() + 2;
    for (const Attribute& a : defaultAttributes) {
        entry[0] = a.id;
        entry[1] = a.threshold;
        entry += 12;
    }
    return thresholds;
}

}  // namespace

void SimulatedDrive::installSmart()
{
    smartData_ = DefaultSmartData();
    smartThresholds_ = DefaultSmartThresholds();
    // The identify bits are set before the handler is added, so the first identify already shows
    // them.
    showSmartState();
    addAtaHandler([this](const AtaCall& call) { return answerSmartCommand(call); });
}

std::optional<AtaAnswer> SimulatedDrive::answerSmartCommand(const AtaCall& call)
{
    const AtaRegisters& a = call.ata;
    // Without 4Fh in lbaMid and C2h in lbaHigh the command gets no answer here, not an abort.
    if (a.command != ATA_SMART || a.lbaMid != 0x4F || a.lbaHigh != 0xC2)
        return std::nullopt;
    switch (a.feature) {
    case SMART_READ_DATA:
    case SMART_READ_THRESHOLDS: {
        // Both reads abort while SMART operations are off.
        if (call.protocol != PROTOCOL_PIO_IN || call.blocks != 1 || !smartEnabled_)
            return AtaAnswer::Aborted();
        const Sector& sector = a.feature == SMART_READ_DATA ? smartData_ : smartThresholds_;
        memcpy(call.dataIn, sector.data(), SECTOR);
        return AtaAnswer::Completed();
    }
    case SMART_ENABLE_OPERATIONS:
    case SMART_DISABLE_OPERATIONS:
        if (call.protocol != PROTOCOL_NON_DATA)
            return AtaAnswer::Aborted();
        // Enable and disable also accept a repeat of the current state.
        smartEnabled_ = a.feature == SMART_ENABLE_OPERATIONS;
        showSmartState();
        return AtaAnswer::Completed();
    default:
        // Other SMART features, such as the log commands, are left to another handler.
        return std::nullopt;
    }
}

void SimulatedDrive::showSmartState()
{
    uint8_t* supported = identify_.data() + 2 * FEATURES_SUPPORTED_WORD;
    uint8_t* enabled = identify_.data() + 2 * FEATURES_ENABLED_WORD;
    // Supported is always set; only bit 0 of word 85's low byte follows smartEnabled_, and other
    // bits, such as security's bit 1, are kept.
    supported[0] |= 0x01;
    enabled[0] = static_cast<uint8_t>(smartEnabled_ ? enabled[0] | 0x01 : enabled[0] & ~0x01);
}

void SimulatedDrive::setSmartData(const Sector& record)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // No republish is needed: the next read returns the new sector.
    smartData_ = record;
}

void SimulatedDrive::setSmartThresholds(const Sector& thresholds)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    smartThresholds_ = thresholds;
}

bool SimulatedDrive::smartEnabled() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return smartEnabled_;
}

}  // namespace sim
