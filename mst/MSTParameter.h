#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Common/Utility/FeatureList.h"

// Checks a parameter text: empty when it is acceptable, else the error text.
using ParameterValidator = std::function<std::string(const std::string&)>;
// Names a parameter text (its short name or its description).
using ParameterLookup = std::function<std::string(const std::string&)>;
// Turns an accepted parameter text into its value.
using ParameterConverter = std::function<uint32_t(const std::string&)>;

// One parameter position of a self-test command. The definitions are built
// once at start-up; parser and validator copy them and give each copy its
// text with set(), after which the copy holds the text's value, validity and
// the names of the value.
struct MSTParameter {
    std::string name;        // display name; "Null Argument" in a terminator
    std::string text;        // the text last given to set(); empty = default
    std::string shortName;   // short name of the value
    std::string description; // description of the value, or the error text
    std::string pattern;     // Perl-syntax pattern the whole text must match
    bool valid = false;
    uint32_t value = 0;  // 0 until a non-empty valid text is converted
    uint32_t number = 0; // sent to the drive with the value
    ParameterValidator validator;
    ParameterLookup shortNameLookup;
    ParameterLookup descriptionLookup;
    ParameterConverter converter;
    Tarvomeld::FeatureKey requiredFeature; // {0, 0}: none

    // Assigns a text to this copy: names it, then checks the pattern and the
    // validator and converts it. Meant for a fresh copy of a definition, once:
    // it never resets value. Invalid text is recorded, never thrown.
    void set(const std::string& text);
    bool isValid() const { return valid; }
};

// Validators.
std::string validateNothing(const std::string& text);
// Accepts a text that reads as one hexadecimal number (as "%x" reads it:
// blanks, a sign and a "0x" prefix may lead; "0x" alone reads as 0).
std::string validateHex(const std::string& text);
// Accepts a text that reads as one unsigned decimal number (as "%u" reads
// it), refusing values above 4294967295.
std::string validateDecimal(const std::string& text);

// Converters.
uint32_t convertZero(const std::string& text);
// 1 for exactly "1", else 0.
uint32_t convertBool(const std::string& text);
// The leading digits as an unsigned decimal number; 0 for an empty text.
uint32_t convertDecimal(const std::string& text);
// The text as a hexadecimal number after an optional "0x"/"0X"; 0 for an
// empty text or the prefix alone.
uint32_t convertHex(const std::string& text);
// "1.5Gbps" 1, "3Gbps" 2, "6Gbps" 3 in any case; every other text 0.
uint32_t convertPhySpeed(const std::string& text);

// How a text reads as an unsigned decimal number the way "%u" reads it:
// leading white space and one sign allowed, then digits up to the first
// other character. A '-' negates modulo 2^32, as "%u" does.
enum class DecimalReading { NoNumber, Number, TooLarge };
DecimalReading readUnsignedDecimal(const std::string& text, uint32_t& value);
