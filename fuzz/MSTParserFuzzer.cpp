// Parses arbitrary text as a self-test command string and describes what the
// parser made of it.

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "mst/MSTCommandParser.h"
#include "mst/MSTNameTables.h"

namespace {

// The number of parameters of an opcode's command.
size_t ParameterCount(uint32_t opcode)
{
    switch (opcode) {
    case 0x1001: return 15;
    case 0x1003: return 5;
    case 0x1004: return 1;
    case 0x1005: return 10;
    default: return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        std::vector<MSTCommand> commands;
        const bool valid = parseMSTCommandString(commands, text);
        bool allValid = true;
        for (const MSTCommand& command : commands) {
            // A command has either no entries or one per parameter.
            if (!command.entries.empty() && command.entries.size() != ParameterCount(command.opcode))
                abort();
            const std::string description = describeMSTCommand(command);
            const std::string firstLine = description.substr(0, description.find('\n'));
            allValid = allValid && firstLine.ends_with(": Valid");
        }
        if (valid != allValid)
            abort();
    } catch (const std::runtime_error&) {
        // The regular-expression library may refuse an input it finds too complex.
    }
    return 0;
}
