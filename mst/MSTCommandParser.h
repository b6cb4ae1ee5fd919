#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One parameter of a parsed self-test command.
struct MSTCommandEntry {
    uint32_t commandType = 0;     // W 0, P 1, E 2, D 3, S 4
    uint32_t parameterNumber = 0; // the number the drive knows it by
    std::string text;             // as given; empty means the default
    uint32_t value = 0;           // 0 for a default or an invalid text
    bool valid = false;

    bool isValid() const { return valid; }
    // Valid and left empty: the drive applies its own default.
    bool isDefault() const { return valid && text.empty(); }
};

// One parsed self-test command.
struct MSTCommand {
    uint32_t opcode = 0;  // 1001h W, 1002h E, 1003h P, 1004h D, 1005h S; FFFFh other
    std::string letter;   // the first character as given; empty for an empty piece
    bool valid = false;   // false only for an empty piece
    std::vector<MSTCommandEntry> entries;
};

// The opcodes of the five commands, and that of an unknown command letter and
// of an empty piece.
constexpr uint32_t MSTWriteOpcode = 0x1001;
constexpr uint32_t MSTEraseOpcode = 0x1002;
constexpr uint32_t MSTPhyBurnInOpcode = 0x1003;
constexpr uint32_t MSTDelayOpcode = 0x1004;
constexpr uint32_t MSTStressOpcode = 0x1005;
constexpr uint32_t MSTUnknownOpcode = 0xFFFF;

// Parses a command string (commands separated by "--") onto the end of
// commands. Lenient and silent: unknown letters, bare letters, parameter parts
// that are no colon-led list and too many texts give valid commands without
// entries; short lists are padded with defaults. True when every command in
// commands (earlier ones included) and each of its entries is valid. Throws
// only what allocation or the regular-expression library throw.
bool parseMSTCommandString(std::vector<MSTCommand>& commands, const std::string& text);

// Parses one piece of a command string.
MSTCommand parseMSTCommand(const std::string& piece);

// Rewrites the GPIO Select entry (parameter gpioSelectNumber) of a freshly
// built entry list: "13" when Blink Fault LED (parameter 7) drives GPIO 13
// (value 2), else the default; valid either way.
void applyGpioSelection(std::vector<MSTCommandEntry>& entries, uint32_t gpioSelectNumber);
