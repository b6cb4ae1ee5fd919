#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mst/MSTCommandParser.h"

// The word stream of a self-test command string, as the drive takes it: per
// command its opcode, the number n of parameter pairs and n pairs {parameter
// number, value}; then the sentinel. There is no length field.
using MSTWordStream = std::vector<uint32_t>;

constexpr uint32_t MSTWordStreamSentinel = 0x8888CAFE;
// The result of QZ_CompileMSTCommandString for a string that does not compile.
constexpr uint32_t MSTCompileFailure = 0xDEADBEEF;

// The words of one command; dropDefaults leaves out the entries left at their
// default. Throws std::runtime_error "Command is invalid" when the command or
// one of its entries is not valid.
MSTWordStream serializeMSTCommand(const MSTCommand& command, bool dropDefaults);
// The whole stream of the commands in order, sentinel included.
MSTWordStream serializeMSTCommandList(const std::vector<MSTCommand>& commands, bool dropDefaults);

// Compiles a command string to its word stream without the default entries.
// On success returns 0 and stores a new array (the caller releases it with
// delete[]) and its word count; otherwise prints "Exception: " and the cause
// and returns DEADBEEFh, storing neither. Null arguments return DEADBEEFh.
// Never throws.
uint32_t QZ_CompileMSTCommandString(const char* commandString, unsigned int** words, unsigned int* wordCount);

// One annotated line per word of a stream (index, decimal, hexadecimal and
// what the word means), and an error line when the sentinel is missing.
std::vector<std::string> describeMSTWordStream(const std::vector<unsigned int>& words);
