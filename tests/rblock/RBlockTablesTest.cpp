/*
 * Checks how C03B R-Block replies are decoded into report lines: the PE table, the mapping table
 * and the root block definition tags, plus the size checks, the name lookups and the argument
 * summary. Each reply test builds a zeroed response through Reply, writes little-endian fields at
 * fixed byte offsets, then decodes it through a Command whose target picks the table. The
 * lower-level tests call the formatters, toMappingEntry and the name tables directly, feeding them
 * byte views that are too small or a running index that is already partway through.
 */
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ThrownText.h"
#include "rblock/BlockInformation.h"
#include "rblock/RBlockTables.h"

using namespace Tarvomeld::CommandC03B;
using Tarvomeld::SCTRequest;
using Tarvomeld::SCTResponse;
using Strings = std::vector<std::string>;

namespace {

// Four blanks and 48 dashes: the separator every table prints under its column headings.
const std::string Rule = "    " + std::string(48, '-');

// A command whose target is the given name.
Command ForTarget(const std::string& target)
{
    Command command;
    // The target reaches the command only through the same "-Target=" option text a user would
    // pass.
    command.parse({"-Target=" + target});
    return command;
}

// A reply of length bytes (zero unless set) in a response object, as it lands
// after the data read.
class Reply {
public:
    // The request covers the reply rounded up to whole 512-byte sectors plus one more: 512 bytes
    // gives 2 sectors and 0 bytes gives 1. The response is zeroed and its ATA length is set to the
    // reply length, which is what the decoders size-check against.
    explicit Reply(uint32_t length) : request_(0xC03B, 0, "reply", (length + 511) / 512 + 1), response_(request_)
    {
        std::fill(response_.begin(), response_.end(), 0);
        response_.ataCommand().length = length;
    }

    Reply& u8(size_t offset, uint8_t value)
    {
        *response_.dataAt(offset) = value;
        return *this;
    }
    // Little-endian: u16(0, 5) stores 05h at byte 0 and 00h at byte 1, and u32 writes its low half
    // first the same way.
    Reply& u16(size_t offset, uint16_t value) { return u8(offset, uint8_t(value)).u8(offset + 1, uint8_t(value >> 8)); }
    Reply& u32(size_t offset, uint32_t value) { return u16(offset, uint16_t(value)).u16(offset + 2, uint16_t(value >> 16)); }

    Strings decode(const std::string& target) const { return ForTarget(target).decodeResponse(response_); }

private:
    SCTRequest request_;
    SCTResponse response_;
};

TEST(RBlockPETable, Text)
{
    Reply reply(512);
    // Bytes 0-1 hold the R-Block number, byte 2 the remapping tag and byte 3 the use type.
    // Thirty-two 4-byte counts follow from byte 4, so SE n sits at 4 + 4n.
    reply.u16(0, 5).u8(2, 1).u8(3, 3);
    for (int se = 0; se < 32; ++se)
        reply.u32(4 + 4 * se, 100 + se);
    // 0xFFFFFFFF is shown as an unused SE, while the next value down, 4294967294, still prints as
    // a count.
    reply.u32(4, 1234).u32(8, 0xFFFFFFFF).u32(12, 4294967294u).u32(4 + 4 * 31, 7);
    for (int i = 132; i < 512; ++i)
        reply.u8(i, 0xEE);  // reserved bytes are not read

    const Strings lines = reply.decode("PETable");
    // Forty lines: eight heading lines followed by one line for each of the 32 SEs, so SE n is
    // lines[8 + n].
    ASSERT_EQ(lines.size(), 40u);
    const Strings head = {
        "R-Block PE Table",
        "R-Block Number      : 5",
        "Remapped Tag [1]    : No remapped blocks. [The physical blocks used in the R-Block are the same as the R-Block "
        "number]",
        "R-Block Type [3]    : User hot band",
        "",
        "    Schedulable     Program Error",
        "      Entity        Cycle Count",
        Rule,
        "       SE  0            1234",
        "       SE  1              [SE is not used]",
        "       SE  2      4294967294",
        "       SE  3             103",
    };
    EXPECT_EQ(Strings(lines.begin(), lines.begin() + head.size()), head);
    EXPECT_EQ(lines[8 + 10], "       SE 10             110");
    EXPECT_EQ(lines[39], "       SE 31               7");
}

TEST(RBlockPETable, TagsAndUseTypesOutsideTheirTables)
{
    struct Case { uint8_t tag, useType; const char* tagLine; const char* typeLine; };
    for (const Case& c : {
             // Tag 0 and use type 14 lie just outside the named ranges; 13 is the last named use
             // type and 2 is a named tag.
             Case{0, 14, "Remapped Tag [0]    : Unknown Remapping Tag: 0",
                  "R-Block Type [14]   : Unknown R-Block Use Type: 14"},
             Case{2, 13, "Remapped Tag [2]    : Blocks have been remapped: Please refer to the r-block mapping table",
                  "R-Block Type [13]   : Recycled for normal r-block"},
             Case{255, 255, "Remapped Tag [255]  : Unknown Remapping Tag: 255",
                  "R-Block Type [255]  : Unknown R-Block Use Type: 255"}}) {
        Reply reply(512);
        reply.u8(2, c.tag).u8(3, c.useType);
        const Strings lines = reply.decode("PETable");
        ASSERT_EQ(lines.size(), 40u);
        EXPECT_EQ(lines[2], c.tagLine);
        EXPECT_EQ(lines[3], c.typeLine);
    }
}

TEST(RBlockMappingTable, Text)
{
    Reply reply(1024);
    // The first 512 bytes are 256 block words, with the R-Block number at byte 512. Word 9 at byte
    // 18 is SE 1, lane 0, plane 1, and word 255 is SE 31, lane 3, plane 1.
    reply.u16(0, 7).u16(2 * 8, 258).u16(2 * 9, 0xFFFF).u16(2 * 255, 65534).u16(512, 4660);
    const Strings lines = reply.decode("MappingTable");
    // Six heading lines plus 256 entries, that is 32 SEs times 4 lanes times 2 planes.
    ASSERT_EQ(lines.size(), 262u);
    const Strings head = {
        "R-Block Mapping Table",
        "R-Block Number  : 4660",
        "",
        "    Schedulable     ",
        "      Entity    Lane    Plane   Block   ",
        Rule,
        "         0         0       0       7    ",
        "         0         0       1       0    ",
        "         0         1       0       0    ",
    };
    EXPECT_EQ(Strings(lines.begin(), lines.begin() + head.size()), head);
    // Words 0 to 7 are SE 0 (lanes 0 to 3, planes 0 and 1); word 8 starts SE 1.
    EXPECT_EQ(lines[6 + 7], "         0         3       1       0    ");
    EXPECT_EQ(lines[6 + 8], "         1         0       0     258    ");
    // A block word of 0xFFFF replaces the block column with this marker.
    EXPECT_EQ(lines[6 + 9], "         1         0       1    [Unused SE or Lane]");
    EXPECT_EQ(lines[261], "        31         3       1    65534   ");
}

TEST(RootBlockDefinitionTags, Text)
{
    Reply reply(512);
    reply.u16(0, 9).u8(2, 1).u8(3, 0x77);
    // Tags are u32 values from byte 4. 0xFFFFFFFE and 0xFFFFFFFF print as markers, and 4294967293
    // still prints as a number.
    reply.u32(4, 0xFFFFFFFE).u32(8, 77).u32(12, 0xFFFFFFFF).u32(4 + 4 * 31, 4294967293u);
    const Strings lines = reply.decode("SERootTags");
    // Seven heading lines plus 32 SE lines.
    ASSERT_EQ(lines.size(), 39u);
    const Strings head = {
        "Root Block Definition Tags",
        "R-Block Number      : 9",
        "R-Block Type [1]    : Root",
        "",
        "    Schedulable     ",
        "      Entity        Tag     ",
        Rule,
        "       0             [Not a root block]",
        "       1            77",
        "       2             [Unused or non-existant Schedulable Entity]",
        "       3             0",
    };
    EXPECT_EQ(Strings(lines.begin(), lines.begin() + head.size()), head);
    EXPECT_EQ(lines[38], "      31    4294967293");

    // Byte 3 is not interpreted.
    reply.u8(3, 0);
    EXPECT_EQ(reply.decode("SERootTags"), lines);
}

struct ShortCase {
    const char* target;
    uint32_t length;
    const char* error;  // none: the reply is long enough
};

TEST(RBlockReply, ShorterThanItsTableIsAnError)
{
    for (const ShortCase& c : {
             // A reply of 1023 bytes is rejected while 1024 bytes decodes (as in the mapping test
             // above). SERootTags is rejected with the PE table's wording.
             ShortCase{"MappingTable", 1000, "Not enough bytes to create a RBlockMappingTableReceived:1000. Required:400"},
             ShortCase{"MappingTable", 1023, "Not enough bytes to create a RBlockMappingTableReceived:1023. Required:400"},
             ShortCase{"MappingTable", 1536, nullptr},
             ShortCase{"PETable", 511, "Not enough bytes to create a RBlockPETableReceived:511. Required:200"},
             ShortCase{"PETable", 0, "Not enough bytes to create a RBlockPETableReceived:0. Required:200"},
             ShortCase{"PETable", 1024, nullptr},
             ShortCase{"SERootTags", 511, "Not enough bytes to create a RBlockPETableReceived:511. Required:200"},
             ShortCase{"SERootTags", 513, nullptr}}) {
        Reply reply(c.length);
        if (c.error)
            EXPECT_EQ(ThrownText([&] { reply.decode(c.target); }), c.error) << c.target << " " << c.length;
        else
            EXPECT_NO_THROW(reply.decode(c.target)) << c.target << " " << c.length;
    }
    // An empty target is not mapped to any table and is rejected by name.
    EXPECT_EQ(ThrownText([] { Reply(512).decode(""); }), "Unknown target: \"\"");
}

// The printers read each field from its own view and refuse a view too small.
TEST(RBlockTables, FieldViewsTooSmall)
{
    const uint8_t bytes[1024] = {};
    const ByteRange whole{bytes, bytes + sizeof bytes};
    // The third view is empty, so reading its one uint8_t fails before anything is printed.
    RBlockPETable pe{whole, ByteRange{bytes, bytes + 2}, ByteRange{bytes, bytes}, ByteRange{bytes, bytes + 1},
                     ByteRange{bytes, bytes + 128}, ByteRange{}};
    EXPECT_EQ(ThrownText([&] { formatRBlockPETable(pe); }),
              "1 byte is required to read a uint8_tReceived:1. Maximum:0");
    // The number view holds one byte where a uint16_t needs two.
    RBlockMappingTable mapping{whole, ByteRange{bytes, bytes + 512}, ByteRange{bytes, bytes + 1}, ByteRange{}};
    EXPECT_EQ(ThrownText([&] { formatRBlockMappingTable(mapping); }),
              "2 bytes are required to read a uint16_tReceived:2. Maximum:1");
}

TEST(RBlockTables, MappingEntriesContinueTheRunningIndex)
{
    const uint16_t words[] = {11, 22, 33};
    std::vector<RBlockMappingEntry> entries(1);
    // Index 7 continues from SE 0: 7 = 0·8 + 3·2 + 1 gives lane 3, plane 1, and 8 starts SE 1 at
    // lane 0, plane 0.
    uint32_t index = 7;
    // The entries are appended after the one already present, and the same vector is returned, so
    // calls can be chained across chunks.
    std::vector<RBlockMappingEntry>& out = toMappingEntry(words, words + 3, entries, index);
    EXPECT_EQ(&out, &entries);
    // Three words advance the running index from 7 to 10.
    EXPECT_EQ(index, 10u);
    ASSERT_EQ(entries.size(), 4u);
    const uint32_t expected[3][4] = {{0, 3, 1, 11}, {1, 0, 0, 22}, {1, 0, 1, 33}};
    for (int i = 0; i < 3; ++i) {
        const RBlockMappingEntry& e = entries[1 + i];
        EXPECT_EQ((std::vector<uint32_t>{e.schedulableEntity, e.lane, e.plane, e.block}),
                  std::vector<uint32_t>(expected[i], expected[i] + 4));
    }
}

TEST(RBlockNames, UseTypesAndRemappingTags)
{
    const Strings useTypes = {"Invalid tag 0",
                              "Root",
                              "System band",
                              "User hot band",
                              "User cold band",
                              "Given to writer system band",
                              "Given to writer user hot band",
                              "Given to writer user cold band",
                              "Virgin",
                              "Recycled on demand",
                              "Temporary",
                              "Given to remap (donor)",
                              "Erased for normal r-block",
                              "Recycled for normal r-block"};
    for (uint32_t i = 0; i < useTypes.size(); ++i)
        EXPECT_EQ(getRBlockUseTypeName(i), useTypes[i]);
    // Any value past 13, including the largest u32, falls back to the unknown text with the number
    // appended.
    EXPECT_EQ(getRBlockUseTypeName(14), "Unknown R-Block Use Type: 14");
    EXPECT_EQ(getRBlockUseTypeName(4294967295u), "Unknown R-Block Use Type: 4294967295");

    EXPECT_EQ(getRemappingTagName(0), "Unknown Remapping Tag: 0");
    EXPECT_EQ(getRemappingTagName(3), "Unknown Remapping Tag: 3");
}

TEST(RBlockNames, FunctionCodes)
{
    EXPECT_EQ(getFunctionCodeName(0), "PE Table  [0] ");
    EXPECT_EQ(getFunctionCodeName(1), "Mapping Table  [1] ");
    EXPECT_EQ(getFunctionCodeName(2), "Definition Tags  [2] ");
    EXPECT_EQ(getFunctionCodeName(3), "Unknown Function Code  [3] ");
    EXPECT_EQ(getFunctionCodeName(7), "Unknown Function Code  [7] ");
    EXPECT_EQ(getFunctionCodeName(4294967295u), "Unknown Function Code  [4294967295] ");
    // The table has four rows, yet only codes 0 to 2 get names of their own.
    EXPECT_EQ(RBlockFunctionCodeNames.rowCount(), 4u);
    EXPECT_EQ(RBlockFunctionCodeNames.row(2).description,
              "Read root block definition tags on a schedulable entity basis for a particular r-block");
}

TEST(RBlockArgumentsText, EachValueOrItsPlaceholder)
{
    // Each empty field prints the placeholder, and the text has no trailing newline.
    EXPECT_EQ(rBlockArgumentsToString(RBlockArguments{}),
              "Command Parameters:\n"
              "Target              : [No value supplied]\n"
              "R-Block             : [No value supplied]\n"
              "Output File         : [No value supplied]");
    std::ostringstream stream;
    // The printer returns the stream it was given, so output can be chained.
    EXPECT_EQ(&printRBlockArguments(stream, RBlockArguments{"PETable", "", "out.txt"}), &stream);
    EXPECT_EQ(stream.str(),
              "Command Parameters:\n"
              "Target              : PETable\n"
              "R-Block             : [No value supplied]\n"
              "Output File         : out.txt");
}

}  // namespace
