#pragma once

#include <stdexcept>
#include <string>

// The text of the std::runtime_error that call throws, or a marker when it
// throws none.
template <typename Call>
std::string ThrownText(Call call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<nothing thrown>";
}
