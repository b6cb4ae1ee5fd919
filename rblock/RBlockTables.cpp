// The text of the R-Block tables and the names their fields refer to.
#include "rblock/RBlockTables.h"

#include <array>
#include <sstream>

namespace Tarvomeld::CommandC03B {

namespace {

// The rule under each table heading is 48 dashes after the four-blank indent.
constexpr size_t RULE_LENGTH = 48;
const std::string Indent = "    ";

// text with blanks appended up to width; a longer text stays as it is.
std::string Padded(std::string text, size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

// The decimal value with blanks in front up to width.
std::string RightAligned(uint32_t value, size_t width)
{
    std::string text = std::to_string(value);
    if (text.size() < width)
        text.insert(0, width - text.size(), ' ');
    return text;
}

std::string Indented(const std::string& text)
{
    return Indent + text;
}

std::string Rule()
{
    return Indent + std::string(RULE_LENGTH, '-');
}

// Bracketed("R-Block Type", 3) gives "R-Block Type [3]".
std::string Bracketed(const char* label, uint32_t value)
{
    return label + std::string(" [") + std::to_string(value) + "]";
}

std::string NumberLine(uint32_t number, size_t labelWidth)
{
    return Padded("R-Block Number", labelWidth) + ": " + std::to_string(number);
}

std::string UseTypeLine(uint32_t useType)
{
    // "R-Block Type [3]" is 16 characters and gets 4 blanks, so the colon lands at column 20. A
    // label of 20 or more characters is not cut.
    return Padded(Bracketed("R-Block Type", useType), 20) + ": " + getRBlockUseTypeName(useType);
}

}  // namespace

std::vector<std::string> formatRBlockPETable(const RBlockPETable& table)
{
    const uint32_t tag = readUInt8(table.remappedTag);
    const uint32_t useType = readUInt8(table.useType);
    const uint32_t number = readUInt16(table.rBlockNumber);
    std::array<uint32_t, SCHEDULABLE_ENTITIES> counts{};
    readUInt32Values(table.cycleCounts, counts, SCHEDULABLE_ENTITIES);

    std::vector<std::string> lines;
    lines.push_back("R-Block PE Table");
    lines.push_back(NumberLine(number, 20));
    // The blank after the bracket is part of the padded label. "Remapped Tag [1] " is 17
    // characters and is padded to 20 like the other labels.
    lines.push_back(Padded(Bracketed("Remapped Tag", tag) + " ", 20) + ": " + getRemappingTagName(tag));
    lines.push_back(UseTypeLine(useType));
    lines.push_back("");
    lines.push_back(Indented(Padded("Schedulable", 16) + "Program Error"));
    lines.push_back(Indented(Padded("  Entity", 16) + "Cycle Count"));
    lines.push_back(Rule());
    // An entity whose count equals SE_NOT_USED prints a note instead of a number. For SE 3 with
    // 120 cycles the line is "       SE  3", then 13 blanks and 120.
    for (uint32_t se = 0; se < SCHEDULABLE_ENTITIES; ++se) {
        const std::string count =
            counts[se] == SE_NOT_USED ? "              [SE is not used]" : RightAligned(counts[se], 16);
        lines.push_back("       SE" + RightAligned(se, 3) + count);
    }
    return lines;
}

std::vector<std::string> formatRBlockMappingTable(const RBlockMappingTable& table)
{
    const uint32_t number = readUInt16(table.rBlockNumber);
    std::array<uint16_t, MAPPING_ENTRIES> words{};
    readUInt16Values(table.blocks, words, MAPPING_ENTRIES);
    std::vector<RBlockMappingEntry> entries;
    uint32_t index = 0;
    // index starts at 0, so each reply word is numbered from its position in the block list.
    toMappingEntry(words.data(), words.data() + words.size(), entries, index);

    std::vector<std::string> lines;
    lines.push_back("R-Block Mapping Table");
    lines.push_back(NumberLine(number, 16));
    lines.push_back("");
    lines.push_back(Indented(Padded("Schedulable", 16)));
    lines.push_back(Indented(Padded("  Entity", 12) + Padded("Lane", 8) + Padded("Plane", 8) + Padded("Block", 8)));
    lines.push_back(Rule());
    for (const RBlockMappingEntry& entry : entries) {
        // A word equal to NO_BLOCK prints a note in place of the block column.
        const std::string block =
            entry.block == NO_BLOCK ? "[Unused SE or Lane]" : Padded(RightAligned(entry.block, 4), 8);
        // The entity number gets 10 columns and lane and plane 8 each, every number right-aligned
        // in its first 4 columns.
        lines.push_back("      " + Padded(RightAligned(entry.schedulableEntity, 4), 10) +
                        Padded(RightAligned(entry.lane, 4), 8) + Padded(RightAligned(entry.plane, 4), 8) + block);
    }
    return lines;
}

std::vector<std::string> formatRootBlockDefinitionTags(const RootBlockDefinitionTags& tags)
{
    const uint32_t useType = readUInt8(tags.useType);
    const uint32_t number = readUInt16(tags.rBlockNumber);
    std::array<uint32_t, SCHEDULABLE_ENTITIES> values{};
    readUInt32Values(tags.tags, values, SCHEDULABLE_ENTITIES);

    std::vector<std::string> lines;
    lines.push_back("Root Block Definition Tags");
    lines.push_back(NumberLine(number, 20));
    lines.push_back(UseTypeLine(useType));
    lines.push_back("");
    lines.push_back(Indented(Padded("Schedulable", 16)));
    lines.push_back(Indented(Padded("  Entity", 16) + Padded("Tag", 8)));
    lines.push_back(Rule());
    for (uint32_t se = 0; se < SCHEDULABLE_ENTITIES; ++se) {
        std::string tag;
        // The two marker values print notes after 12 blanks and one more blank. Any other tag is
        // right-aligned in 14 columns after the entity number, which is right-aligned in 8.
        if (values[se] == NOT_A_ROOT_BLOCK)
            tag = std::string(12, ' ') + " [Not a root block]";
        else if (values[se] == SE_NOT_USED)
            tag = std::string(12, ' ') + " [Unused or non-existant Schedulable Entity]";
        else
            tag = RightAligned(values[se], 14);
        lines.push_back(RightAligned(se, 8) + tag);
    }
    return lines;
}

// index is taken by reference and advanced once per word. A second call continues numbering where
// the first stopped.
std::vector<RBlockMappingEntry>& toMappingEntry(const uint16_t* first, const uint16_t* last,
                                                std::vector<RBlockMappingEntry>& out, uint32_t& index)
{
    for (const uint16_t* word = first; word != last; ++word, ++index)
        out.push_back(RBlockMappingEntry{index >> 3, (index >> 1) & 3, index & 1, *word});
    return out;
}

std::string getRBlockUseTypeName(uint32_t useType)
{
    // The array index is the use type, 0 to 13; for example 1 names the root type.
    static const char* const names[] = {"Invalid tag 0",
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
    // Use types from 14 upward are named by their number, for example "Unknown R-Block Use Type:
    // 20".
    if (useType < std::size(names))
        return names[useType];
    return "Unknown R-Block Use Type: " + std::to_string(useType);
}

std::string getRemappingTagName(uint32_t tag)
{
    // Only tags 1 and 2 have names. Tag 0 and any other value give "Unknown Remapping Tag: <n>".
    switch (tag) {
    case 1: return "No remapped blocks. [The physical blocks used in the R-Block are the same as the R-Block number]";
    case 2: return "Blocks have been remapped: Please refer to the r-block mapping table";
    default: return "Unknown Remapping Tag: " + std::to_string(tag);
    }
}

// Rows for codes 0 to 2, matching parseTarget's function codes, plus a fallback row for other
// codes.
const CodeNameTable RBlockFunctionCodeNames(
    CodeNameTable::Layout::Indexed,
    {{0, "PE Table", "Read r-block PE table for a given r-block"},
     {1, "Mapping Table", "Read r-block mapping table for a given r-block"},
     {2, "Definition Tags", "Read root block definition tags on a schedulable entity basis for a particular r-block"}},
    {0, "Unknown Function Code", "Unknown Function Code"});

std::string getFunctionCodeName(uint32_t code)
{
    // The result is the short name, two blanks, the code in brackets and a trailing blank.
    // makeRequest appends it to the request's name.
    return RBlockFunctionCodeNames.atIndex(code).shortName + "  [" + std::to_string(code) + "] ";
}

std::ostream& printRBlockArguments(std::ostream& stream, const RBlockArguments& arguments)
{
    // An empty field prints as "[No value supplied]". No newline follows the last line, so the
    // caller decides what comes after.
    auto value = [](const std::string& text) { return text.empty() ? std::string("[No value supplied]") : text; };
    stream << "Command Parameters:\n";
    stream << Padded("Target", 20) << ": " << value(arguments.target) << "\n";
    stream << Padded("R-Block", 20) << ": " << value(arguments.rblock) << "\n";
    stream << Padded("Output File", 20) << ": " << value(arguments.outputFile);
    return stream;
}

// The same text as printRBlockArguments, returned as a string.
std::string rBlockArgumentsToString(const RBlockArguments& arguments)
{
    std::ostringstream stream;
    printRBlockArguments(stream, arguments);
    return stream.str();
}

}  // namespace Tarvomeld::CommandC03B
