#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The argument language of the block information tool: which table to read
// ("-Target="), which R-Block ("-RBlock=") and where to write the text
// ("-OutputFile="). The parsing functions never stop at a bad argument: they
// collect error texts in a list and leave the field empty (target) or as
// given (R-Block text).
namespace Tarvomeld::CommandC03B {

inline const std::string TargetKeyword = "-Target=";
inline const std::string RBlockKeyword = "-RBlock=";
inline const std::string OutputFileKeyword = "-OutputFile=";

// The target names, in the order of their function codes 0, 1 and 2.
inline const std::string PETableTarget = "PETable";
inline const std::string MappingTableTarget = "MappingTable";
inline const std::string SERootTagsTarget = "SERootTags";

// Boost.Regex texts (Perl syntax), compiled by the function that uses them.
// A token is a keyword directly followed by a quoted text without quotes
// (blanks kept), or a run of characters that are not white space; such
// groups repeat, so two quoted arguments without a blank between them form
// one token.
inline const std::string TargetPattern = "(PETable|MappingTable|SERootTags)";
inline const std::string TokenPattern = "(-(Target|RBlock|OutputFile)=(\"([^\"]*)\")|([^\\s]*))*";

struct RBlockArguments {
    std::string target;
    std::string rblock;
    std::string outputFile;
};

// The non-empty tokens of line, in order. Boost.Regex throws
// std::runtime_error for a token too complex for its matcher (many thousands
// of quoted groups glued together).
std::vector<std::string> tokenizeRBlockCommandLine(const std::string& line);

// The arguments of the tokens; a later token of a keyword replaces the
// earlier value. Appends "Error: No target provided" or "Error: Unrecognized
// target <t>" for each -Target= token whose value is empty or unknown, and
// "Invalid RBlock: \"<r>\"" for each -RBlock= value that is no R-Block
// number. Tokens without a keyword are passed over silently.
RBlockArguments parseRBlockArguments(const std::vector<std::string>& tokens, std::vector<std::string>& errors);
RBlockArguments parseRBlockCommandLine(const std::string& line, std::vector<std::string>& errors);

// target when it is one of the three names (case-sensitive), otherwise empty
// with an error text appended.
std::string checkTarget(const std::string& target, std::vector<std::string>& errors);

// The rest of token after keyword, outer double quotes removed. A token
// shorter than the keyword throws std::out_of_range.
std::string valueAfterKeyword(const std::string& keyword, const std::string& token);

// True for a text of decimal digits only whose value is below 65536; value
// receives the number read.
bool isRBlockNumber(const std::string& text, uint32_t& value);

// Reads a number as sscanf "%u" does on the tool's 32-bit target: leading
// white space, an optional sign and decimal digits, trailing characters
// ignored; a magnitude beyond 32 bits reads as 4294967295 and a negative one
// wraps ("-1" is 4294967295). False when no digit follows.
bool scanRBlockNumber(const std::string& text, uint32_t& value);

// The number that scanRBlockNumber reads, with no range test; throws
// std::runtime_error "Invalid RBlock: \"<text>\"" when it reads none.
uint32_t parseRBlockNumber(const std::string& text);

// The function code of a target name: 0, 1 or 2; throws std::runtime_error
// "Unknown target: \"<text>\"" for any other text.
uint32_t parseTarget(const std::string& text);

// -Target="t" -RBlock="r" -OutputFile="o" with a blank after each; values
// that hold no double quote read back unchanged.
std::string rBlockArgumentsToCommandLine(const RBlockArguments& arguments);

}  // namespace Tarvomeld::CommandC03B
