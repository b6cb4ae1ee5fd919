// Decodes arbitrary bytes as the reply of the flash identification command:
// up to one sector, as the drive returns it into the command's buffer.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "drive/FlashID.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tarvomeld::CommandC034::Command command;
    Tarvomeld::SCTRequest request = command.makeRequest();
    Tarvomeld::SCTResponse response(request);
    const size_t length = std::min<size_t>(size, response.size());
    std::copy(data, data + length, response.dataAt(0));
    response.ataCommand().length = static_cast<uint32_t>(length);
    try {
        size_t total = 0;
        for (const std::string& line : command.decodeResponse(response))
            total += line.size();
        if (total == size_t(-1))
            abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
