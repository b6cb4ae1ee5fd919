// Validates arbitrary text as a self-test command string. A string that
// passes the strict validation must also parse and compile.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mst/MSTCommandParser.h"
#include "mst/MSTValidation.h"
#include "mst/MSTWordStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        std::vector<std::string> lines;
        if (!validateMSTCommandString(text, lines) || text.find('\0') != std::string::npos)
            return 0;
        std::vector<MSTCommand> commands;
        if (!parseMSTCommandString(commands, text))
            abort();
        unsigned int* words = nullptr;
        unsigned int count = 0;
        if (QZ_CompileMSTCommandString(text.c_str(), &words, &count) != 0)
            abort();
        std::unique_ptr<unsigned int[]> owned(words);
        for (const std::string& line : describeMSTWordStream(std::vector<unsigned int>(words, words + count)))
            if (line.find("Unrecognized") != std::string::npos || line.find("stopped") != std::string::npos)
                abort();
    } catch (const std::runtime_error&) {
        // The regular-expression library may refuse an input it finds too complex.
    }
    return 0;
}
