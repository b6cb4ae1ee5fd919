/*
 * Checks and converts the text of one self-test command parameter. set() names the text through
 * its lookups, matches it whole against the parameter's pattern, runs its validator and, only when
 * that returns no error, stores the converter's value. Every refusal ends up in description and
 * valid rather than in an exception. The validators and converters here are the stock functions
 * that parameter definitions plug in, and the decimal ones share readUnsignedDecimal.
 */
#include "mst/MSTParameter.h"

#include <cctype>
#include <cstddef>

#include <boost/regex.hpp>

#include "Common/Utility/TextFunctions.h"

namespace {

// These texts are what set() puts into description, in place of the looked-up description, when a
// text is refused.
constexpr const char* kSyntaxError = "Syntax Error";
constexpr const char* kHexError = "Error parsing hexadecimal value";
constexpr const char* kDecimalError = "Error parsing decimal value";
constexpr const char* kInternalError = "[Internal Error: Regular expression initialization error]";

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The position behind leading white space and one sign; negative tells
// whether the sign was '-'.
size_t SkipBlanksAndSign(const std::string& text, bool& negative)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    // Only '-' sets negative, and exactly one '+' or '-' is skipped, so "--5" stops at the second
    // '-'.
    negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    return i;
}

} // namespace

void MSTParameter::set(const std::string& newText)
{
    text = newText;
    // The names come from the text before any check, so a refused text keeps its looked-up short
    // name while description becomes the error.
    shortName = shortNameLookup(newText);
    description = descriptionLookup(newText);
    valid = true;
    // An empty text is the default: it stays valid and leaves value as it was, which is 0 on a
    // fresh copy.
    if (newText.empty())
        return;
    try {
        // The pattern is compiled on each call; a malformed pattern throws, and the catch turns
        // that into the internal error.
        const boost::regex expression(pattern);
        if (!boost::regex_match(newText, expression)) {
            description = kSyntaxError;
            valid = false;
            return;
        }
        const std::string error = validator(newText);
        valid = error.empty();
        if (valid)
            value = converter(newText);
        else
            description = error;
    } catch (...) {
        // A text whose check or conversion failed is never left valid.
        description = kInternalError;
        valid = false;
    }
}

std::string validateNothing(const std::string&)
{
    return {};
}

std::string validateHex(const std::string& text)
{
    bool negative = false;
    // Example: " -ff" passes on reaching 'f', while "x1" and "+" are refused.
    size_t i = SkipBlanksAndSign(text, negative);
    // The "0" of a "0x" prefix is itself a digit, so "0x" alone reads as 0.
    if (i < text.size() && HexDigit(text[i]) >= 0)
        return {};
    return kHexError;
}

std::string validateDecimal(const std::string& text)
{
    uint32_t value = 0;
    return readUnsignedDecimal(text, value) == DecimalReading::Number ? std::string() : kDecimalError;
}

uint32_t convertZero(const std::string&)
{
    return 0;
}

uint32_t convertBool(const std::string& text)
{
    return text == "1" ? 1 : 0;
}

uint32_t convertDecimal(const std::string& text)
{
    uint32_t value = 0;
    switch (readUnsignedDecimal(text, value)) {
    case DecimalReading::Number:
        return value;
    case DecimalReading::TooLarge:
        // validateDecimal refuses such texts before they are converted.
        return 0xFFFFFFFFu;
    case DecimalReading::NoNumber:
        break;
    }
    return 0;
}

uint32_t convertHex(const std::string& text)
{
    size_t i = 0;
    // This reads no blanks or sign, so " 1F" would give 0; none of the patterns admits either.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        i = 2;
    uint64_t value = 0;
    // Example: "0x1F" skips the prefix, reads 1, then 1*16+15 = 31.
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
        value = value * 16 + static_cast<uint64_t>(HexDigit(text[i]));
        // More than eight digits never pass the hexadecimal pattern.
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}

uint32_t convertPhySpeed(const std::string& text)
{
    auto equalsIgnoringCase = [&](const std::string& speed) {
        if (speed.size() != text.size())
            return false;
        for (size_t i = 0; i < speed.size(); ++i)
            if (toUpperChar(speed[i]) != toUpperChar(text[i]))
                return false;
        return true;
    };
    if (equalsIgnoringCase("1.5Gbps"))
        return 1;
    if (equalsIgnoringCase("3Gbps"))
        return 2;
    if (equalsIgnoringCase("6Gbps"))
        return 3;
    return 0;
}

DecimalReading readUnsignedDecimal(const std::string& text, uint32_t& value)
{
    bool negative = false;
    size_t i = SkipBlanksAndSign(text, negative);
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return DecimalReading::NoNumber;
    uint64_t number = 0;
    // Digits stop at the first other character, so "12ab" reads as 12.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        number = number * 10 + static_cast<uint64_t>(text[i] - '0');
        if (number > 0xFFFFFFFFu)
            return DecimalReading::TooLarge;
    }
    value = static_cast<uint32_t>(number);
    // Example: "-1" gives 0 - 1 = 4294967295 modulo 2^32.
    if (negative)
        value = 0u - value;
    return DecimalReading::Number;
}
