/*
 * Turns parsed self-test commands into the flat word stream sent to the drive, and describes such
 * a stream line by line. Each command becomes its opcode, its entry count and one
 * parameter-number/value pair per entry, and the list ends with MSTWordStreamSentinel.
 * QZ_CompileMSTCommandString parses the text, serializes it without default entries and hands the
 * words out as a new[] array. describeMSTWordStream walks a stream with a small state machine that
 * mirrors this layout.
 */
#include "mst/MSTWordStream.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

#include "Common/Utility/CodeNameTable.h"
#include "mst/MSTNameTables.h"

MSTWordStream serializeMSTCommand(const MSTCommand& command, bool dropDefaults)
{
    // Any invalid entry rejects the whole command, so no partial group is produced.
    if (!command.valid)
        throw std::runtime_error("Command is invalid");
    for (const MSTCommandEntry& entry : command.entries)
        if (!entry.isValid())
            throw std::runtime_error("Command is invalid");

    std::vector<MSTCommandEntry> entries = command.entries;
    // Dropping defaults shrinks the count word too: three entries with one default give [opcode,
    // 2, p1, v1, p2, v2].
    if (dropDefaults)
        std::erase_if(entries, [](const MSTCommandEntry& entry) { return entry.isDefault(); });

    MSTWordStream words = {command.opcode, static_cast<uint32_t>(entries.size())};
    for (const MSTCommandEntry& entry : entries) {
        words.push_back(entry.parameterNumber);
        words.push_back(entry.value);
    }
    return words;
}

MSTWordStream serializeMSTCommandList(const std::vector<MSTCommand>& commands, bool dropDefaults)
{
    MSTWordStream words;
    for (const MSTCommand& command : commands) {
        MSTWordStream group = serializeMSTCommand(command, dropDefaults);
        words.insert(words.end(), group.begin(), group.end());
    }
    // One sentinel closes the whole list, not each command; an empty list yields just the
    // sentinel.
    words.push_back(MSTWordStreamSentinel);
    return words;
}

uint32_t QZ_CompileMSTCommandString(const char* commandString, unsigned int** words, unsigned int* wordCount)
{
    // On any failure *words and *wordCount keep their old values; on success the caller owns the
    // array and frees it with delete[].
    if (!commandString || !words || !wordCount)
        return MSTCompileFailure;
    try {
        std::vector<MSTCommand> commands;
        if (!parseMSTCommandString(commands, commandString))
            throw std::runtime_error("Command is invalid");
        const MSTWordStream stream = serializeMSTCommandList(commands, true);
        // Fill the array first, then hand out count and array together.
        std::unique_ptr<unsigned int[]> array(new unsigned int[stream.size()]);
        std::copy(stream.begin(), stream.end(), array.get());
        *wordCount = static_cast<unsigned int>(stream.size());
        *words = array.release();
        return 0;
    } catch (const std::exception& e) {
        fputs("Exception: ", stdout);
        fputs(e.what(), stdout);
        fputs("\n", stdout);
        return MSTCompileFailure;
    }
}

namespace {

std::string BaseLine(size_t index, uint32_t word)
{
    char line[64];
    // Four spaces, the index in four columns, the word in twelve decimal columns, then hex
    // left-aligned over ten; 64 bytes hold even a 20-digit index.
    snprintf(line, sizeof line, "    %4zu%12u    0x%-10X", index, word, word);
    return line;
}

// Opcodes without a parameter table give nullptr, which the describer reports as an unrecognized
// command type.
const CodeNameTable* ParameterTableOf(uint32_t opcode)
{
    switch (opcode) {
    case MSTWriteOpcode: return &MSTWriteCodeNames;
    case MSTEraseOpcode: return &MSTEraseCodeNames;
    case MSTPhyBurnInOpcode: return &MSTPhyBurnInCodeNames;
    case MSTDelayOpcode: return &MSTDelayCodeNames;
    case MSTStressOpcode: return &MSTStressCodeNames;
    default: return nullptr;
    }
}

// ASCII only, unlike toUpperChar: the annotation is a fixed text ("WRITE command")
// that must not follow the locale a host program sets (a Turkish 'i').
std::string UpperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

std::vector<std::string> describeMSTWordStream(const std::vector<unsigned int>& words)
{
    if (words.empty())
        return {"Empty argument list"};

    enum class State { Command, Count, Parameter, Value, Stopped };
    State state = State::Command;
    uint32_t opcode = 0, expected = 0, counted = 0;
    std::vector<std::string> lines;
    // Every word gets a line, even after parsing stops. Example: count word 2 leads to Parameter,
    // Value (1 of 2, back to Parameter), Parameter, Value (2 of 2, back to Command).
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t w = words[i];
        std::string note;
        switch (state) {
        case State::Command:
            if (w == MSTWordStreamSentinel) {
                note = "Sentinel";
                state = State::Stopped;
            } else if (const CodeName* command = MSTCommandCodeNames.find(w)) {
                note = UpperCase(command->shortName) + " command";
                opcode = w;
                state = State::Count;
            } else {
                state = State::Stopped;
            }
            break;
        case State::Count:
            if (w == 0) {
                note = "No non-default parameters supplied";
                state = State::Command;
            } else {
                note = std::to_string(w) + " parameter" + (w == 1 ? "" : "s") + " expected";
                expected = w;
                counted = 0;
                state = State::Parameter;
            }
            break;
        case State::Parameter:
            if (const CodeNameTable* table = ParameterTableOf(opcode)) {
                if (const CodeName* parameter = table->find(w)) {
                    note = parameter->shortName;
                    state = State::Value;
                } else {
                    note = "Unrecognized parameter type";
                    state = State::Stopped;
                }
            } else {
                note = "Unrecognized command type";
                state = State::Stopped;
            }
            break;
        case State::Value:
            ++counted;
            note = "Value #" + std::to_string(counted);
            state = counted < expected ? State::Parameter : State::Command;
            break;
        case State::Stopped:
            note = "[Parsing stopped at invalid entry]";
            break;
        }
        lines.push_back(BaseLine(i, w) + "        " + note);
    }
    // The four leading spaces of the first line become the label "Word".
    lines.front().replace(0, 4, "Word");
    // Only the last word is checked, so a sentinel followed by more words still gets this error.
    if (words.back() != MSTWordStreamSentinel)
        lines.push_back("Error:  No sentinel value discovered");
    return lines;
}
