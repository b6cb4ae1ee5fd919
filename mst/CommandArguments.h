#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace Tarvomeld::CommandLine {

// The parsed arguments that a caller hands to the self-test operations: the
// option strings (spelt as the OptionKeywords) and the feature strings (such
// as "MST::IdleWrite"). The library builds none; its callers fill them.
struct CommandArguments {
    std::vector<std::string> options;
    std::vector<std::string> features;

    // True when an option string equals key exactly (whole, case-sensitive).
    bool exists(std::string_view key) const
    {
        return std::find(options.begin(), options.end(), key) != options.end();
    }
};

} // namespace Tarvomeld::CommandLine
