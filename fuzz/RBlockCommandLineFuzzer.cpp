// Tokenizes and parses arbitrary text as the block information tool's command
// line, and checks what it made of it.

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "rblock/RBlockCommandLine.h"
#include "rblock/RBlockTables.h"

using namespace Tarvomeld::CommandC03B;

namespace {

void Check(bool condition)
{
    if (!condition)
        abort();
}

// The 32-bit unsigned reading, built on the C library's 64-bit one.
bool Reference32(const std::string& text, uint32_t& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long wide = strtoull(start, &end, 10);
    if (end == start)
        return false;
    const char* p = start;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    const unsigned long long magnitude = negative ? 0ULL - wide : wide;
    if (errno == ERANGE || magnitude > UINT32_MAX)
        value = UINT32_MAX;
    else
        value = negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
    return true;
}

void CheckNumberReadings(const std::string& text)
{
    uint32_t expected = 0;
    uint32_t value = 0;
    const bool read = scanRBlockNumber(text, value);
    // strtoull stops at a zero byte as the reading does at any non-digit.
    Check(read == Reference32(text, expected));
    if (read)
        Check(value == expected);
    uint32_t strict = 0;
    if (isRBlockNumber(text, strict))
        Check(read && strict == value && strict < 0x10000 && text.find_first_not_of("0123456789") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    CheckNumberReadings(line);

    std::vector<std::string> tokens;
    try {
        tokens = tokenizeRBlockCommandLine(line);
    } catch (const std::runtime_error&) {
        return 0;  // a token too complex for the matcher
    }
    // Every token is non-empty and stands in the line in order.
    size_t at = 0;
    for (const std::string& token : tokens) {
        Check(!token.empty());
        const size_t found = line.find(token, at);
        Check(found != std::string::npos);
        at = found + token.size();
    }

    std::vector<std::string> errors;
    const RBlockArguments arguments = parseRBlockArguments(tokens, errors);
    Check(arguments.target.empty() || parseTarget(arguments.target) <= 2);
    CheckNumberReadings(arguments.rblock);
    Check(!rBlockArgumentsToString(arguments).empty());

    // Values without double quotes read back from their command line.
    const std::string all = arguments.target + arguments.rblock + arguments.outputFile;
    if (all.find('"') == std::string::npos) {
        std::vector<std::string> again;
        const RBlockArguments back = parseRBlockCommandLine(rBlockArgumentsToCommandLine(arguments), again);
        Check(back.target == arguments.target && back.rblock == arguments.rblock &&
              back.outputFile == arguments.outputFile);
    }
    return 0;
}
