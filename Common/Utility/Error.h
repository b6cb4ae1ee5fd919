#pragma once

#include <cstdint>
#include <string>

// Builders of the texts that the reply decoders throw. The pieces are joined
// exactly as given: no blanks are added between them.
namespace Tarvomeld::Error {

// The labels the decoders use.
inline constexpr const char* RECEIVED_LABEL = "Received:";
inline constexpr const char* MAXIMUM_LABEL = "Maximum:";
inline constexpr const char* REQUIRED_LABEL = "Required:";
inline constexpr const char* RANGE_LABEL = "Expected in Range:";
inline constexpr const char* SEPARATOR = ". ";

namespace Detail {

// A missing label is a fault of the system itself, not of its input: the
// process stops with the assertion "ptr != 0".
const char* NullCheck(const char* ptr);

}  // namespace Detail

// receivedLabel received separator rangeLabel [lower,upper], numbers in
// decimal; for example "Received:600. Expected in Range:[0,512]".
std::string formatRangeError(const char* receivedLabel, uint64_t received, const char* separator,
                             const char* rangeLabel, uint64_t lower, uint64_t upper);

// title receivedLabel received separator limitLabel limit, the values as the
// caller wrote them; for example "...Received:128. Maximum:100".
std::string formatLimitError(const char* title, const char* receivedLabel, const std::string& received,
                             const char* separator, const char* limitLabel, const std::string& limit);

}  // namespace Tarvomeld::Error
