#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A self-test results log as the drive sends it (from byte 0), written field
// by field at the byte offsets of its layout.
class TestLog {
public:
    explicit TestLog(uint32_t version, size_t size = 3072) : bytes(size, 0) { put32(8, version); }

    TestLog& put32(size_t offset, uint32_t value)
    {
        for (size_t i = 0; i < 4; ++i)
            bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
        return *this;
    }
    TestLog& put16(size_t offset, uint16_t value)
    {
        bytes.at(offset) = static_cast<uint8_t>(value);
        bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
        return *this;
    }
    // Raw event i of versions 3 to 5 (from byte 348).
    TestLog& event(size_t index, uint32_t w0, uint32_t w1)
    {
        return put32(348 + 8 * index, w0).put32(352 + 8 * index, w1);
    }

    // The log from byte 8 on, as the runner keeps it, padded to the 3480
    // bytes of its field.
    std::vector<uint8_t> kept() const
    {
        std::vector<uint8_t> log(bytes.begin() + 8, bytes.end());
        log.resize(3480, 0);
        return log;
    }

    std::vector<uint8_t> bytes;
};

// Layout offsets of the log versions (log byte offsets).
namespace LogOffsets {
// Versions 4 and 5.
constexpr size_t ExtendedBlockMask = 88, BusMask = 92, LaneMask = 96, DieMask = 100, BlockMask = 104,
                 PageMask = 108, SectorMask = 112, BlockOffsetA = 132, BlockOffsetB = 136;
constexpr size_t ProgramErrors = 160, EraseErrors = 172, GrownBadBlocks = 180;
// Version 3.
constexpr size_t V3BusMask = 104, V3LaneMask = 108, V3DieMask = 112, V3BlockMask = 116, V3PageMask = 120,
                 V3SectorMask = 124, V3ProgramErrors = 172, V3EraseErrors = 176, V3GrownBadBlocks = 180;
}  // namespace LogOffsets

// Texts padded to a width: right-aligned and left-aligned, never cut.
inline std::string Right(const std::string& text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

inline std::string Left(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}
