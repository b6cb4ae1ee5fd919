#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Common/Utility/ByteRange.h"
#include "Common/Utility/CodeNameTable.h"
#include "rblock/RBlockCommandLine.h"

// The three tables that the block information command reads about one
// R-Block (a set of physical flash blocks, one per schedulable entity, lane
// and plane, that the drive manages as one unit), and their text. The tables
// count 32 schedulable entities (SE).
namespace Tarvomeld::CommandC03B {

constexpr uint32_t SCHEDULABLE_ENTITIES = 32;
constexpr uint32_t MAPPING_ENTRIES = 256;  // 32 SEs x 4 lanes x 2 planes

constexpr uint32_t SE_NOT_USED = 0xFFFFFFFF;     // PE count or root tag of an SE that is not used
constexpr uint32_t NOT_A_ROOT_BLOCK = 0xFFFFFFFE;  // root tag
constexpr uint16_t NO_BLOCK = 0xFFFF;            // mapping entry of an unused SE or lane

// The replies as they arrive; little-endian.
#pragma pack(push, 1)
// Function code 0.
struct RBlockPETableSector {
    uint16_t rBlockNumber;                        // 0-1
    uint8_t remappedTag;                          // 2, see getRemappingTagName
    uint8_t useType;                              // 3, see getRBlockUseTypeName
    uint32_t cycleCounts[SCHEDULABLE_ENTITIES];  // 4-131, program-error cycle count of SE i
    uint8_t reserved[380];                        // 132-511
};
// Function code 1: entry i is the physical block of SE i >> 3, lane
// (i >> 1) & 3, plane i & 1.
struct RBlockMappingTableSectors {
    uint16_t blocks[MAPPING_ENTRIES];  // 0-511
    uint16_t rBlockNumber;             // 512-513
    uint8_t reserved[510];             // 514-1023
};
// Function code 2.
struct RootBlockDefinitionTagsSector {
    uint16_t rBlockNumber;                  // 0-1
    uint8_t useType;                        // 2
    uint8_t unused;                         // 3, not interpreted
    uint32_t tags[SCHEDULABLE_ENTITIES];  // 4-131, definition tag of SE i
    uint8_t reserved[380];                  // 132-511
};
#pragma pack(pop)
static_assert(sizeof(RBlockPETableSector) == 512);
static_assert(sizeof(RBlockMappingTableSectors) == 1024);
static_assert(sizeof(RootBlockDefinitionTagsSector) == 512);

// The decoded tables: views over the reply bytes, the whole reply first, then
// one per field (the reserved bytes included). They must not outlive the
// reply.
struct RBlockPETable {
    ByteRange reply;
    ByteRange rBlockNumber;
    ByteRange remappedTag;
    ByteRange useType;
    ByteRange cycleCounts;
    ByteRange reserved;
};

struct RBlockMappingTable {
    ByteRange reply;
    ByteRange blocks;
    ByteRange rBlockNumber;
    ByteRange reserved;
};

struct RootBlockDefinitionTags {
    ByteRange reply;
    ByteRange rBlockNumber;
    ByteRange useType;
    ByteRange tags;
    ByteRange reserved;
};

// One row of the mapping table.
struct RBlockMappingEntry {
    uint32_t schedulableEntity = 0;
    uint32_t lane = 0;
    uint32_t plane = 0;
    uint32_t block = 0;
};

// The text lines of each table: 40, 262 and 39 lines. The views are read with
// the checked readers, which throw std::runtime_error for a view too small.
std::vector<std::string> formatRBlockPETable(const RBlockPETable& table);
std::vector<std::string> formatRBlockMappingTable(const RBlockMappingTable& table);
std::vector<std::string> formatRootBlockDefinitionTags(const RootBlockDefinitionTags& tags);

// Appends one entry per word of [first, last): word k, at the running index
// i, is the block of SE i >> 3, lane (i >> 1) & 3, plane i & 1. Returns out.
std::vector<RBlockMappingEntry>& toMappingEntry(const uint16_t* first, const uint16_t* last,
                                                std::vector<RBlockMappingEntry>& out, uint32_t& index);

// Names of R-Block use types and remapping tags; values outside the tables
// get "Unknown R-Block Use Type: <n>" and "Unknown Remapping Tag: <n>".
std::string getRBlockUseTypeName(uint32_t useType);
std::string getRemappingTagName(uint32_t tag);

// The function codes' names, looked up by the code as an index; codes from 3
// on get the last row, "Unknown Function Code".
extern const CodeNameTable RBlockFunctionCodeNames;

// The short name of the code's row followed by "  [<code>] ", for example
// "PE Table  [0] ".
std::string getFunctionCodeName(uint32_t code);

// "Command Parameters:" and one line per argument, "[No value supplied]" for
// an empty value; no line end after the last.
std::ostream& printRBlockArguments(std::ostream& stream, const RBlockArguments& arguments);
std::string rBlockArgumentsToString(const RBlockArguments& arguments);

}  // namespace Tarvomeld::CommandC03B
