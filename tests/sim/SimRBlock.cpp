// The drive side of the block information command: vendor action C03Bh.
#include <algorithm>

#include "SimulatedDrive.h"
#include "LittleEndian.h"

namespace sim {

namespace {

// The block-information vendor action and its three function numbers, each answered with one
// table.
constexpr uint16_t ACTION_BLOCK_INFORMATION = 0xC03B;
constexpr uint16_t FUNCTION_PE_TABLE = 0;
constexpr uint16_t FUNCTION_MAPPING_TABLE = 1;
constexpr uint16_t FUNCTION_ROOT_TAGS = 2;
// The R-Block number is read little-endian from bytes 4–5 of the command sector.
constexpr size_t RBLOCK_OFFSET = 4;  // in the command sector
constexpr size_t SE_COUNT = 32;
constexpr size_t SES_IN_USE = 24;
// Fill value for every table byte not written with a field.
constexpr uint8_t RESERVED_JUNK = 0xCC;

uint16_t RBlockOf(const Sector& keySector)
{
    return static_cast<uint16_t>(keySector[RBLOCK_OFFSET] | keySector[RBLOCK_OFFSET + 1] << 8);
}

// One table as the drive hands it over: 2-byte R-Block, use type and tag bytes
// and 32 double words from byte 4 (PE table and root tags).
std::vector<uint8_t> SeTable(uint16_t rblock, uint8_t byte2, uint8_t byte3, const std::array<uint32_t, 32>& values)
{
    // One sector long. The 32 double words end at byte 132, and the bytes after them stay
    // RESERVED_JUNK.
    std::vector<uint8_t> table(SECTOR, RESERVED_JUNK);
    Put16(table, 0, rblock);
    table[2] = byte2;
    table[3] = byte3;
    for (size_t se = 0; se < SE_COUNT; ++se)
        Put32(table, 4 + se * 4, values[se]);
    return table;
}

std::vector<uint8_t> MappingTable(uint16_t rblock, const std::array<uint16_t, 256>& blocks)
{
    // Two sectors long: the 256 16-bit entries fill bytes 0–511, the R-Block sits at 512–513, and
    // the rest is RESERVED_JUNK.
    std::vector<uint8_t> table(2 * SECTOR, RESERVED_JUNK);
    for (size_t i = 0; i < blocks.size(); ++i)
        Put16(table, i * 2, blocks[i]);
    Put16(table, 512, rblock);
    return table;
}

}  // namespace

std::array<uint32_t, 32> RBlockTablesSpec::DefaultCycleCounts()
{
    std::array<uint32_t, 32> counts;
    for (size_t se = 0; se < counts.size(); ++se)
        counts[se] = se < SES_IN_USE ? static_cast<uint32_t>(1000 + 37 * se) : 0xFFFFFFFF;
    return counts;
}

std::array<uint16_t, 256> RBlockTablesSpec::DefaultBlocks()
{
    std::array<uint16_t, 256> blocks;
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Entry i belongs to SE i/8 and lane (i/2)%4, so each SE has 8 entries and each lane 2.
        // For i = 28 (SE 3, lane 2) the entry is FFFFh. For i = 5 (SE 0, lane 2) it is 205h.
        const size_t se = i >> 3, lane = (i >> 1) & 3;
        const bool used = se < SES_IN_USE && !(se == 3 && lane == 2);
        blocks[i] = used ? static_cast<uint16_t>(0x200 + i) : 0xFFFF;
    }
    return blocks;
}

std::array<uint32_t, 32> RBlockTablesSpec::DefaultRootTags()
{
    std::array<uint32_t, 32> tags;
    // SEs from 24 upward get FFFFFFFFh. Used SEs whose number is divisible by 3 get 100·se + 7 (SE
    // 3 gives 307), and the others get FFFFFFFEh.
    for (size_t se = 0; se < tags.size(); ++se)
        tags[se] = se >= SES_IN_USE ? 0xFFFFFFFF : se % 3 == 0 ? static_cast<uint32_t>(100 * se + 7) : 0xFFFFFFFE;
    return tags;
}

void SimulatedDrive::setRBlockTables(const RBlockTablesSpec& tables)
{
    // With replyBytes set, the reply is cut to at most that many bytes and marked shortReads. A
    // value larger than the table keeps the full table but still sets shortReads.
    auto answer = [tables](std::vector<uint8_t> table) {
        SctResult result{0, std::move(table)};
        if (tables.replyBytes) {
            result.data.resize(std::min(*tables.replyBytes, result.data.size()));
            result.shortReads = true;
        }
        return result;
    };
    // Each table is built on every call from the R-Block in the command sector, so every R-Block
    // gets the same values and differs only in its number field.
    setVendorAction(ACTION_BLOCK_INFORMATION, FUNCTION_PE_TABLE, {[tables, answer](const Sector& key) {
                        return answer(SeTable(RBlockOf(key), tables.remappedTag, tables.peUseType, tables.cycleCounts));
                    }});
    setVendorAction(ACTION_BLOCK_INFORMATION, FUNCTION_MAPPING_TABLE, {[tables, answer](const Sector& key) {
                        return answer(MappingTable(RBlockOf(key), tables.blocks));
                    }});
    setVendorAction(ACTION_BLOCK_INFORMATION, FUNCTION_ROOT_TAGS, {[tables, answer](const Sector& key) {
                        return answer(SeTable(RBlockOf(key), tables.rootUseType, tables.rootByte3, tables.rootTags));
                    }});
}

}  // namespace sim
