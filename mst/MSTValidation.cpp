/*
 * Checks a self-test command string by splitting it at "--" and handing each piece, by its first
 * letter, to a block check that appends a report framed by rule lines. The four commands with
 * parameters share ValidateCommand. It copies the command's parameter definitions and may drop
 * those whose feature is off. It then matches the text after the letter against the parameter-list
 * pattern, sets each parameter from its text and lists them in a table. Each block writes its
 * Validation line before the outcome is known and appends the status word last. Erase takes no
 * parameters and has its own block.
 */
#include "mst/MSTValidation.h"

#include <algorithm>
#include <cstdint>

#include <boost/regex.hpp>

#include "Common/Utility/FeatureList.h"
#include "Common/Utility/TextFunctions.h"
#include "mst/MSTParameterTables.h"

namespace {

// A rule of 132 dashes opens and closes each block of the report.
const std::string kRule(132, '-');

// What differs between the blocks of the four commands.
struct CommandBlock {
    const char* operation; // "MST Write", ...
    const char* kind;      // "Write", ...
    // Bound to the table the caller names; ValidateCommand copies it before setting any value.
    const std::vector<MSTParameter>& definitions;
    bool filterByFeature;  // W offers only the parameters whose feature is on
    bool warnDoNotErase;   // S warns when Do Not Erase is set
};

// Right-aligns; like PadRight, a text at or over the width comes back whole, never cut, so a wider
// entry shifts the rest of its row.
std::string PadLeft(const std::string& text, size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string PadRight(const std::string& text, size_t width)
{
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

void AppendDoNotEraseWarning(std::vector<std::string>& warnings)
{
    warnings.push_back("Warning:  Disabling 'Do Not Erase' will leave the drive in an unstable state and will cause "
                       "a panic. A value of '1'");
    warnings.push_back("          for this parameter is useful to abort MST midway and read flash in raw mode to "
                       "verify that the specified");
    warnings.push_back("          data patterns were written to the media.  The parameter should not be used "
                       "otherwise, but instead be allowed");
    warnings.push_back("          its default value of '0' [erase the drive]. If set to '1' [do not erase the "
                       "drive], the drive should be");
    warnings.push_back("          security erased before performing other operations.");
}

// One table line per parameter, the columns as wide as their longest entry.
void AppendParameterTable(std::vector<std::string>& lines, const std::vector<MSTParameter>& parameters)
{
    // The text and short-name columns get four spaces beyond their longest entry, the name column
    // none because four spaces follow it. For names "Loops" and "Do Not Erase" the width is 12, so
    // "Loops" gets seven leading spaces.
    size_t nameWidth = 0, textWidth = 0, shortNameWidth = 0;
    for (const MSTParameter& p : parameters) {
        nameWidth = std::max(nameWidth, p.name.size());
        textWidth = std::max(textWidth, p.text.size() + 4);
        shortNameWidth = std::max(shortNameWidth, p.shortName.size() + 4);
    }
    // The column after the short name marks an invalid parameter with "!" and a valid one with a
    // space.
    for (const MSTParameter& p : parameters)
        lines.push_back(PadLeft(p.name, nameWidth) + "    " + PadRight(p.text, textWidth) + " " +
                        PadRight(p.shortName, shortNameWidth) + " " + (p.isValid() ? " " : "!") + "  " +
                        p.description);
}

bool ValidateCommand(std::vector<std::string>& lines, const std::string& piece, const CommandBlock& block)
{
    lines.push_back(kRule);
    lines.push_back(std::string("Operation   : ") + block.operation);
    lines.push_back("Input String: " + piece);
    // The status word is appended to the validation line once it is known.
    const size_t validationLine = lines.size();
    lines.push_back("Validation  : ");
    lines.push_back("");

    // Works on a copy so set() never changes the shared definition table. For Write, parameters
    // whose required feature is off are removed, so the expected count and the table follow the
    // enabled features.
    std::vector<MSTParameter> parameters = copyParameterList(block.definitions);
    if (block.filterByFeature)
        std::erase_if(parameters, [](const MSTParameter& p) {
            return !Tarvomeld::FeatureList::instance().isEnabled(p.requiredFeature);
        });
    const size_t expected = parameters.size();

    // The piece must not be empty, since substr(1) throws std::out_of_range on an empty string;
    // validateMSTCommandString skips empty pieces before dispatching.
    const std::string parameterPart = piece.substr(1);
    // A syntax error ends the block at once, with no table and no closing rule.
    if (!boost::regex_match(parameterPart, ParameterListRegex)) {
        lines.push_back("Warning: Syntax error in parameter list.");
        lines[validationLine] += "Failed";
        return false;
    }
    std::vector<std::string> texts = collectParameterTexts(parameterPart);
    // Too many texts fail without a table. Too few are padded with empty strings, which set() then
    // receives for the missing parameters: 2 texts against 5 expected leave texts 3 to 5 empty.
    if (texts.size() != expected) {
        lines.push_back(std::string("Warning: Unexpected number of ") + block.kind + " parameters.  Expected " +
                        std::to_string(expected) + ", received " + std::to_string(texts.size()));
        if (texts.size() > expected) {
            lines[validationLine] += "Failed";
            return false;
        }
        lines.push_back("         Assuming default values for remaining parameters.");
        lines.push_back("");
        texts.resize(expected);
    }

    std::vector<std::string> warnings;
    for (size_t i = 0; i < parameters.size(); ++i)
        parameters[i].set(texts[i]);
    // Every parameter is set before counting, so the warning reports all invalid ones, not just
    // the first.
    const auto invalid = std::count_if(parameters.begin(), parameters.end(),
                                       [](const MSTParameter& p) { return !p.isValid(); });
    const bool passed = invalid == 0;
    if (!passed)
        warnings.push_back("Warning: Some parameters are not valid. [" + std::to_string(invalid) + "] detected");

    // Only a value read as a non-zero number, or as too large, warns. A zero, a text that reads as
    // neither, or a list without a "Do Not Erase" entry gives no warning.
    if (block.warnDoNotErase) {
        auto doNotErase = std::find_if(parameters.begin(), parameters.end(),
                                       [](const MSTParameter& p) { return p.name == "Do Not Erase"; });
        uint32_t value = 0;
        if (doNotErase != parameters.end()) {
            DecimalReading reading = readUnsignedDecimal(doNotErase->text, value);
            if (reading == DecimalReading::TooLarge || (reading == DecimalReading::Number && value != 0))
                AppendDoNotEraseWarning(warnings);
        }
    }

    // Warnings are gathered before the table but printed after it, behind a blank line.
    AppendParameterTable(lines, parameters);
    if (!warnings.empty()) {
        lines.push_back("");
        lines.insert(lines.end(), warnings.begin(), warnings.end());
    }
    lines.push_back(kRule);
    lines[validationLine] += passed ? "Passed" : "Failed";
    return passed;
}

// result is touched only on the warning path, so the caller's initial true stands for a bare
// letter.
void AppendEraseBlock(std::vector<std::string>& lines, const std::string& piece, bool& result)
{
    lines.push_back(kRule);
    lines.push_back("Operation   : MST Erase");
    lines.push_back("Input String: " + piece);
    lines.push_back("Validation  : ");
    // A bare "E" or "e" passes; any characters after the letter produce the warning.
    if (piece.size() == 1) {
        lines.back() += "Passed";
        lines.push_back(kRule);
        return;
    }
    const size_t validationLine = lines.size() - 1;
    lines.push_back("Warning: Erase does not have any parameters.");
    lines[validationLine] += "Passed with warnings";
    result = false;
}

} // namespace

// Write is the only block filtered by the feature list; Stress is the only one that checks Do Not
// Erase.
bool validateWriteCommand(std::vector<std::string>& lines, const std::string& piece)
{
    return ValidateCommand(lines, piece, {"MST Write", "Write", WriteParameters, true, false});
}

bool validatePhyBurnInCommand(std::vector<std::string>& lines, const std::string& piece)
{
    return ValidateCommand(lines, piece, {"MST PHY Burn-In", "PHY Burn-In", PhyBurnInParameters, false, false});
}

bool validateDelayCommand(std::vector<std::string>& lines, const std::string& piece)
{
    return ValidateCommand(lines, piece, {"MST Delay", "Delay", DelayParameters, false, false});
}

bool validateStressCommand(std::vector<std::string>& lines, const std::string& piece)
{
    return ValidateCommand(lines, piece, {"MST Stress Mode", "Stress", StressParameters, false, true});
}

bool validateMSTCommandString(const std::string& text, std::vector<std::string>& lines)
{
    std::vector<std::string> pieces;
    // An empty piece that splitString yields gets its own warning below.
    splitString(text, "--", pieces);
    // The numbered list of commands is printed only for two or more pieces.
    if (pieces.size() >= 2) {
        lines.push_back(kRule);
        lines.push_back("MST: " + std::to_string(pieces.size()) + " commands received");
        for (size_t i = 0; i < pieces.size(); ++i)
            lines.push_back(std::to_string(i + 1) + ".   " + pieces[i]);
        lines.push_back(kRule);
    }

    bool result = true;
    for (const std::string& piece : pieces) {
        if (piece.empty()) {
            lines.push_back(kRule);
            lines.push_back("Warning:  Empty command found in the input.");
            result = false;
            continue;
        }
        bool passed = true;
        // Dispatch looks at the first character only, in either case, so "Write1" is taken as W
        // with parameter text "rite1".
        switch (piece[0]) {
        case 'W': case 'w': passed = validateWriteCommand(lines, piece); break;
        case 'P': case 'p': passed = validatePhyBurnInCommand(lines, piece); break;
        case 'D': case 'd': passed = validateDelayCommand(lines, piece); break;
        case 'S': case 's': passed = validateStressCommand(lines, piece); break;
        case 'E': case 'e': AppendEraseBlock(lines, piece, passed); break;
        default:
            lines.push_back(kRule);
            lines.push_back("Warning     : Unrecognized command found in input.");
            lines.push_back("Command     : " + piece);
            lines.push_back(kRule);
            passed = false;
            break;
        }
        // passed is computed before the &&, so every piece is still checked and reported after an
        // earlier failure.
        result = result && passed;
    }
    return result;
}
