// The block information tool's arguments: tokens, parsing, checks and the
// conversions that the command object uses.
#include "rblock/RBlockCommandLine.h"

#include <boost/regex.hpp>

#include <stdexcept>

#include "Common/Utility/TextFunctions.h"

namespace Tarvomeld::CommandC03B {

namespace {

// 65536 is the first number isRBlockNumber refuses, since the request carries the R-Block in two
// bytes.
constexpr uint32_t RBLOCK_LIMIT = 0x10000;

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // With position 0 compare never throws. A token shorter than the prefix compares unequal and
    // returns false.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// White space as scanf skips it in the C locale.
bool IsSpace(char c)
{
    // Covers tab, line feed, vertical tab, form feed and carriage return (9 to 13), plus the
    // blank.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

}  // namespace

std::vector<std::string> tokenizeRBlockCommandLine(const std::string& line)
{
    const boost::regex pattern(TokenPattern);
    std::vector<std::string> tokens;
    // The pattern can match empty text, because its outer group may repeat zero times. The
    // iterator therefore yields empty matches, such as at blanks and at the end of the line, and
    // the length test drops them.
    for (boost::sregex_iterator it(line.begin(), line.end(), pattern), end; it != end; ++it) {
        if ((*it)[0].length() > 0)
            tokens.push_back((*it)[0].str());
    }
    return tokens;
}

RBlockArguments parseRBlockArguments(const std::vector<std::string>& tokens, std::vector<std::string>& errors)
{
    RBlockArguments arguments;
    for (const std::string& token : tokens) {
        // Keywords match case-sensitively at the start of the token. -Target=x is taken, while
        // -target=x is passed over silently.
        if (StartsWith(token, TargetKeyword)) {
            // checkTarget empties an unknown target, so a later bad -Target= token wipes out an
            // earlier valid one.
            arguments.target = checkTarget(valueAfterKeyword(TargetKeyword, token), errors);
        } else if (StartsWith(token, RBlockKeyword)) {
            // The text is kept even when invalid, so Command::parse can still scan a number from
            // it, for example from " 12".
            arguments.rblock = valueAfterKeyword(RBlockKeyword, token);
            uint32_t value = 0;
            if (!isRBlockNumber(arguments.rblock, value))
                errors.push_back("Invalid RBlock: " + Quoted(arguments.rblock));
        } else if (StartsWith(token, OutputFileKeyword)) {
            arguments.outputFile = valueAfterKeyword(OutputFileKeyword, token);
        }
    }
    return arguments;
}

RBlockArguments parseRBlockCommandLine(const std::string& line, std::vector<std::string>& errors)
{
    return parseRBlockArguments(tokenizeRBlockCommandLine(line), errors);
}

std::string checkTarget(const std::string& target, std::vector<std::string>& errors)
{
    if (target.empty()) {
        errors.push_back("Error: No target provided");
        return "";
    }
    const boost::regex pattern(TargetPattern);
    boost::smatch match;
    if (boost::regex_match(target, match, pattern))
        return match[0].str();
    errors.push_back("Error: Unrecognized target " + target);
    return "";
}

std::string valueAfterKeyword(const std::string& keyword, const std::string& token)
{
    std::string value = token.substr(keyword.size());
    Tarvomeld::Utility::stripQuotes(value);
    return value;
}

bool scanRBlockNumber(const std::string& text, uint32_t& value)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !IsDigit(text[i]))
        return false;
    // Read in 64 bits and saturated, as the 32-bit unsigned conversion does;
    // a wider reading would wrap 4294967296 to 0.
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (!overflow) {
            // Once the value passes 32 bits, the remaining digits are consumed but no longer
            // added. A very long digit string therefore cannot overflow the 64-bit magnitude.
            magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
            overflow = magnitude > UINT32_MAX;
        }
    }
    // Negation is modulo 2^32, so '-5' gives 4294967291 and '-0' gives 0.
    if (overflow)
        value = UINT32_MAX;
    else
        value = negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
    return true;
}

bool isRBlockNumber(const std::string& text, uint32_t& value)
{
    if (text.empty())
        return false;
    // Refuses what scanRBlockNumber would accept: blanks, signs and trailing text. So '+5', ' 5'
    // and '5x' are not R-Block numbers.
    for (char c : text) {
        if (!IsDigit(c))
            return false;
    }
    // A huge digit string saturates to 4294967295 and fails the range test, instead of wrapping
    // into range.
    return scanRBlockNumber(text, value) && value < RBLOCK_LIMIT;
}

uint32_t parseRBlockNumber(const std::string& text)
{
    uint32_t value = 0;
    if (!scanRBlockNumber(text, value))
        throw std::runtime_error("Invalid RBlock: " + Quoted(text));
    return value;
}

uint32_t parseTarget(const std::string& text)
{
    // These codes match the FUNCTION_ constants that BlockInformation.cpp switches on.
    if (text == PETableTarget)
        return 0;
    if (text == MappingTableTarget)
        return 1;
    if (text == SERootTagsTarget)
        return 2;
    throw std::runtime_error("Unknown target: " + Quoted(text));
}

std::string rBlockArgumentsToCommandLine(const RBlockArguments& arguments)
{
    return TargetKeyword + Quoted(arguments.target) + " " + RBlockKeyword + Quoted(arguments.rblock) + " " +
           OutputFileKeyword + Quoted(arguments.outputFile) + " ";
}

}  // namespace Tarvomeld::CommandC03B
