// The drive's side of the vendor records: defect lists, configuration data,
// format data and sector size, and the flash test.
#include <algorithm>

#include "SimulatedDrive.h"
#include "LittleEndian.h"

namespace sim {

namespace {

constexpr uint16_t ACTION_DEFECT_LIST = 0xC023;
constexpr uint16_t ACTION_DRIVE_CONFIG = 0xC008;
constexpr uint16_t ACTION_FORMAT = 0xC003;
constexpr uint16_t ACTION_SECTOR_SIZE = 0xC60B;
constexpr uint16_t ACTION_FLASH_TEST = 0xC02D;

constexpr uint16_t STATUS_INVALID_FUNCTION = 0x0001;
constexpr uint16_t STATUS_INVALID_SECTOR_COUNT = 0xC00A;
constexpr uint16_t STATUS_INVALID_PARAMETER = 0xC00B;
constexpr uint16_t STATUS_SECTOR_SIZE_NOT_VALID = 0xC050;

constexpr size_t CONFIG_SIZE = 3584;
constexpr size_t CONFIG_WRITTEN_FROM = 512;
constexpr size_t FORMAT_DATA_SIZE = 178;
constexpr size_t FORMAT_DATA_AT = 4;
constexpr size_t FLASH_RESULT_SIZE = 2048;

// bus, chip enable, die, plane, block, lane mask, cause
std::vector<uint8_t> Entry(uint8_t bus, uint8_t ce, uint8_t die, uint8_t plane, uint16_t block, uint8_t lane,
                           uint8_t cause)
{
    return {bus, ce, die, plane, static_cast<uint8_t>(block), static_cast<uint8_t>(block >> 8), lane, cause};
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> entries)
{
    std::vector<uint8_t> bytes;
    for (const auto& e : entries)
        bytes.insert(bytes.end(), e.begin(), e.end());
    return bytes;
}

std::vector<uint8_t> DefaultFormatData(uint64_t sectors)
{
    std::vector<uint8_t> f(FORMAT_DATA_SIZE, 0);
    Put32(f, 0, 3000);                            // wear cycle capability
    Put32(f, 4, 12);                              // PE cycles so far
    Put32(f, 8, 86400);                           // life in seconds
    Put32(f, 12, static_cast<uint32_t>(sectors)); // logical capacity
    Put16(f, 16, 512);                            // sector size
    Put16(f, 20, 0x2C);                           // expected memory id
    Put16(f, 22, 8);                              // dies
    for (size_t i = 0; i < 4; ++i)
        Put16(f, 28 + 2 * i, static_cast<uint16_t>(0x2024 + i));  // time stamp
    Put16(f, 36, 0x0003);                         // erase R block, panic handling
    Put16(f, 38, 4096);
    Put16(f, 40, 16384);
    Put16(f, 42, 40);
    Put32(f, 44, 100000);
    Put32(f, 48, 50000);
    return f;
}

// Two buses, two chip enables, one die and two lanes, every word a pass.
std::vector<uint8_t> DefaultFlashTestResult()
{
    std::vector<uint8_t> r(FLASH_RESULT_SIZE, 0);
    const uint16_t counts[] = {1024, 2, 2, 1, 2, 2};
    for (size_t i = 0; i < 6; ++i)
        Put16(r, 2 * i, counts[i]);
    for (size_t w = 0; w < 8; ++w)
        Put16(r, 16 + 2 * w, 0x0001);
    return r;
}

}  // namespace

void SimulatedDrive::installVendorRecords()
{
    defectLists_[0] = Joined({Entry(0, 0, 0, 0, 17, 0x1, 0), Entry(1, 2, 1, 1, 0x0203, 0x3, 0),
                              Entry(3, 1, 0, 1, 1000, 0xF, 0)});
    defectLists_[1] = Joined({Entry(0, 1, 0, 0, 512, 0x4, 1), Entry(2, 0, 1, 1, 77, 0x6, 2)});
    driveConfig_.resize(CONFIG_SIZE);
    for (size_t i = 0; i < CONFIG_SIZE; ++i)
        driveConfig_[i] = static_cast<uint8_t>(i * 7 + 3);
    formatData_ = DefaultFormatData(250069680);
    flashTestResult_ = DefaultFlashTestResult();

    // Defect lists: function 0 answers the entry count, function 1 the
    // entries; byte 4 names the list.
    setVendorAction(ACTION_DEFECT_LIST, ANY_FUNCTION, {[this](const Sector& key) {
        const unsigned type = key[4] & 0x0F;
        const uint16_t function = Get16(key, 2);
        if (type > 1)
            return SctResult{STATUS_INVALID_PARAMETER, {}};
        const std::vector<uint8_t>& list = defectLists_[type];
        if (function == 0) {
            std::vector<uint8_t> reply(SECTOR, 0);
            Put16(reply, 0, static_cast<uint16_t>(list.size() / 8));
            return SctResult{0, reply};
        }
        if (function == 1)
            return SctResult{0, list};
        return SctResult{STATUS_INVALID_FUNCTION, {}};
    }});

    // Configuration data: read whole, written back from its second sector.
    setVendorAction(ACTION_DRIVE_CONFIG, 0, {[this](const Sector&) { return SctResult{0, driveConfig_}; }});
    setVendorAction(ACTION_DRIVE_CONFIG, 1,
                    {[](const Sector&) { return SctResult{0, {}}; },
                     [this](const Sector&, const std::vector<uint8_t>& data) -> uint16_t {
                         if (data.size() != CONFIG_SIZE - CONFIG_WRITTEN_FROM)
                             return STATUS_INVALID_SECTOR_COUNT;
                         std::copy(data.begin(), data.end(), driveConfig_.begin() + CONFIG_WRITTEN_FROM);
                         return 0;
                     }});

    // Format: function 0 reads the format data back; 1-3 format with the
    // data of the command sector.
    setVendorAction(ACTION_FORMAT, ANY_FUNCTION, {[this](const Sector& key) {
        const uint16_t function = Get16(key, 2);
        if (function == 0) {
            std::vector<uint8_t> reply(SECTOR, 0);
            std::copy(formatData_.begin(), formatData_.end(), reply.begin() + FORMAT_DATA_AT);
            return SctResult{0, reply};
        }
        if (function > 3)
            return SctResult{STATUS_INVALID_FUNCTION, {}};
        formatData_.assign(key.begin() + FORMAT_DATA_AT, key.begin() + FORMAT_DATA_AT + FORMAT_DATA_SIZE);
        return SctResult{0, {}};
    }});

    // Sector size: the data size and protection bytes must make a format the
    // drive knows.
    setVendorAction(ACTION_SECTOR_SIZE, 0, {[](const Sector& key) {
        const uint16_t dataSize = Get16(key, 4);
        const uint8_t protection = key[26];
        const uint16_t known[] = {512, 520, 524, 528, 4096};
        const bool sizeKnown = std::find(std::begin(known), std::end(known), dataSize) != std::end(known);
        const bool valid = sizeKnown && (protection == 0 || (protection == 8 && (dataSize == 512 || dataSize == 4096)));
        return SctResult{valid ? uint16_t(0) : STATUS_SECTOR_SIZE_NOT_VALID, {}};
    }});

    // Flash test: any test function; the result is read back.
    setVendorAction(ACTION_FLASH_TEST, ANY_FUNCTION,
                    {[this](const Sector&) { return SctResult{0, flashTestResult_}; }});
}

void SimulatedDrive::setDefectList(unsigned listType, std::vector<uint8_t> entries)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (listType < 2)
        defectLists_[listType] = std::move(entries);
}

void SimulatedDrive::setDriveConfigData(std::vector<uint8_t> data)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    data.resize(CONFIG_SIZE, 0);
    driveConfig_ = std::move(data);
}

std::vector<uint8_t> SimulatedDrive::driveConfigData() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return driveConfig_;
}

void SimulatedDrive::setFormatData(std::vector<uint8_t> data)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    data.resize(FORMAT_DATA_SIZE, 0);
    formatData_ = std::move(data);
}

std::vector<uint8_t> SimulatedDrive::formatData() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return formatData_;
}

void SimulatedDrive::setFlashTestResult(std::vector<uint8_t> result)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    result.resize(FLASH_RESULT_SIZE, 0);
    flashTestResult_ = std::move(result);
}

}  // namespace sim
