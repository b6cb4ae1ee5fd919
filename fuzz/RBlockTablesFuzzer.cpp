// Decodes arbitrary bytes as the reply of the block information command: the
// first byte picks the table (or an unknown target), the rest is the reply.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "rblock/BlockInformation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const targets[] = {"PETable", "MappingTable", "SERootTags", "Unknown"};
    static const size_t lineCounts[] = {40, 262, 39};
    static const size_t tableSizes[] = {512, 1024, 512};
    const unsigned int pick = data[0] % 4;
    Tarvomeld::CommandC03B::Command command;
    command.parse({std::string("-Target=") + targets[pick]});

    // Up to four sectors, as the reply lands in the command's buffer.
    Tarvomeld::SCTRequest request(0xC03B, 0, "fuzz", 4);
    Tarvomeld::SCTResponse response(request);
    const size_t length = std::min<size_t>(size - 1, response.size());
    std::copy(data + 1, data + 1 + length, response.dataAt(0));
    response.ataCommand().length = static_cast<uint32_t>(length);
    try {
        const std::vector<std::string> lines = command.decodeResponse(response);
        if (pick == 3 || length < tableSizes[pick] || lines.size() != lineCounts[pick])
            abort();
    } catch (const std::runtime_error&) {
        if (pick < 3 && length >= tableSizes[pick])
            abort();
    }
    return 0;
}
