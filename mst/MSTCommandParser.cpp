/*
 * Splits a self-test command string into pieces and parses each piece in turn. A piece's first
 * letter picks an opcode, a command type and a parameter table, and the rest of the piece fills
 * one entry per parameter in that table. Each piece's entries end with applyGpioSelection, which
 * rewrites the GPIO Select entry from the Blink Fault LED entry.
 */
#include "mst/MSTCommandParser.h"

#include <algorithm>

#include <boost/regex.hpp>

#include "Common/Utility/TextFunctions.h"
#include "mst/MSTParameterTables.h"

namespace {

// What the parser knows of a command letter.
struct CommandKind {
    uint32_t opcode;
    uint32_t commandType;
    const std::vector<MSTParameter>* definitions;
    uint32_t gpioSelectNumber; // 0: the command has no GPIO Select
};

// Upper and lower case map alike. D and E carry gpioSelectNumber 0, so their entries are never
// rewritten.
bool KindOfLetter(char letter, CommandKind& kind)
{
    switch (letter) {
    case 'W': case 'w': kind = {MSTWriteOpcode, 0, &WriteParameters, 14}; return true;
    case 'P': case 'p': kind = {MSTPhyBurnInOpcode, 1, &PhyBurnInParameters, 8}; return true;
    case 'S': case 's': kind = {MSTStressOpcode, 4, &StressParameters, 9}; return true;
    case 'D': case 'd': kind = {MSTDelayOpcode, 3, &DelayParameters, 0}; return true;
    case 'E': case 'e': kind = {MSTEraseOpcode, 2, &EraseParameters, 0}; return true;
    default: return false;
    }
}

} // namespace

bool parseMSTCommandString(std::vector<MSTCommand>& commands, const std::string& text)
{
    std::vector<std::string> pieces;
    splitString(text, "--", pieces);
    // Nothing is appended in this case, and false is returned even if commands already holds valid
    // commands.
    if (pieces.empty())
        return false;
    for (const std::string& piece : pieces)
        commands.push_back(parseMSTCommand(piece));
    // The check covers the whole vector, so one invalid command left from an earlier call makes
    // every later call return false.
    return std::all_of(commands.begin(), commands.end(), [](const MSTCommand& command) {
        return command.valid && std::all_of(command.entries.begin(), command.entries.end(),
                                            [](const MSTCommandEntry& entry) { return entry.isValid(); });
    });
}

MSTCommand parseMSTCommand(const std::string& piece)
{
    MSTCommand command;
    // Only this path leaves valid false, so a single empty piece makes parseMSTCommandString
    // return false.
    if (piece.empty()) {
        command.opcode = MSTUnknownOpcode;
        return command;
    }
    command.letter = piece.substr(0, 1);
    command.valid = true;
    CommandKind kind{};
    // An unknown letter keeps valid true and gets no entries, so it passes the overall check.
    if (!KindOfLetter(piece[0], kind)) {
        command.opcode = MSTUnknownOpcode;
        return command;
    }
    command.opcode = kind.opcode;

    const std::string parameterPart = piece.substr(1);
    if (!boost::regex_match(parameterPart, ParameterListRegex))
        return command;
    std::vector<std::string> texts = collectParameterTexts(parameterPart);
    std::vector<MSTParameter> parameters = copyParameterList(*kind.definitions);
    // Too many texts leave the command valid but without entries. Fewer texts are padded with
    // empty texts by the resize, so there is one text per definition.
    if (texts.size() > parameters.size())
        return command;
    texts.resize(parameters.size());

    for (size_t i = 0; i < parameters.size(); ++i) {
        MSTParameter& p = parameters[i];
        p.set(texts[i]);
        command.entries.push_back({kind.commandType, p.number, p.text, p.value, p.valid});
    }
    if (kind.gpioSelectNumber != 0)
        applyGpioSelection(command.entries, kind.gpioSelectNumber);
    return command;
}

void applyGpioSelection(std::vector<MSTCommandEntry>& entries, uint32_t gpioSelectNumber)
{
    auto withNumber = [&](uint32_t number) {
        return std::find_if(entries.begin(), entries.end(),
                            [&](const MSTCommandEntry& entry) { return entry.parameterNumber == number; });
    };
    auto led = withNumber(7);
    // Example: a W command whose entry 7 has value 2 gets entry 14 set to text "13" and value 13.
    // Any other LED value, or no entry 7, resets entry 14 to the default and overrides any text
    // given for it.
    const bool ledDrivesGpio13 = led != entries.end() && led->value == 2;
    auto gpio = withNumber(gpioSelectNumber);
    if (gpio == entries.end())
        return;
    gpio->text = ledDrivesGpio13 ? "13" : "";
    gpio->value = ledDrivesGpio13 ? 13 : 0;
    gpio->valid = true;
}
