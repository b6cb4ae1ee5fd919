/*
 * Builds the decoders' error texts by appending labels and values in a fixed order to one
 * std::string. Each label first passes NullCheck, so a null label stops the process instead of
 * reaching std::string.
 */
#include "Common/Utility/Error.h"

#include <cstdio>
#include <cstdlib>

namespace Tarvomeld::Error {

const char* Detail::NullCheck(const char* ptr)
{
    // Not assert(): the check must hold in release builds too.
    if (ptr == nullptr) {
        // The message has the form of a failed assertion, so it reads like one in the logs.
        fprintf(stderr, "../../../Common/Utility/Error.h:72: Assertion `ptr != 0' failed.\n");
        abort();
    }
    return ptr;
}

std::string formatRangeError(const char* receivedLabel, uint64_t received, const char* separator,
                             const char* rangeLabel, uint64_t lower, uint64_t upper)
{
    std::string text = Detail::NullCheck(receivedLabel);
    text += std::to_string(received);
    text += Detail::NullCheck(separator);
    text += Detail::NullCheck(rangeLabel);
    text += "[" + std::to_string(lower) + "," + std::to_string(upper) + "]";
    return text;
}

std::string formatLimitError(const char* title, const char* receivedLabel, const std::string& received,
                             const char* separator, const char* limitLabel, const std::string& limit)
{
    std::string text = Detail::NullCheck(title);
    text += Detail::NullCheck(receivedLabel);
    // received and limit are appended unchecked, exactly as the caller formatted them.
    text += received;
    text += Detail::NullCheck(separator);
    text += Detail::NullCheck(limitLabel);
    text += limit;
    return text;
}

}  // namespace Tarvomeld::Error
