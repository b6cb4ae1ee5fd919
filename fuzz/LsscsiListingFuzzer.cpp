// Reads arbitrary text as an "lsscsi -g" listing: the first line is the
// designation looked for, every further line a listing line, each parsed with
// the field-by-field debug trace on. Checks what the parser made of each.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Common/Utility/DebugFlags.h"
#include "corelib/ScsiDevices.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        abort();
}

// The trace would flood the fuzzer's output.
const bool quiet = [] {
    DebugFlags = DEBUG_CORE_TRACE;
    return freopen("/dev/null", "w", stdout) != nullptr;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)quiet;
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    std::string designation;
    std::getline(text, designation);
    for (std::string line; std::getline(text, line);) {
        std::string node = "unchanged";
        const bool matches = ParseLsscsiLine(line, designation, node);
        const size_t first = line.find_first_not_of(' ');
        const std::string bracketed = "[" + designation + "]";
        // It matches exactly when the first field is the bracketed designation
        // (which a designation holding a blank can never be, as fields end at
        // blanks), and then gives the last field: non-empty, without blanks,
        // ending the line but for blanks.
        Check(matches == (designation.find(' ') == std::string::npos && first != std::string::npos &&
                          line.compare(first, bracketed.size(), bracketed) == 0 &&
                          (first + bracketed.size() == line.size() || line[first + bracketed.size()] == ' ')));
        if (!matches) {
            Check(node == "unchanged");
            continue;
        }
        Check(!node.empty() && node.find(' ') == std::string::npos);
        const size_t last = line.find_last_not_of(' ');
        Check(line.compare(last + 1 - node.size(), node.size(), node) == 0);
    }
    return 0;
}
