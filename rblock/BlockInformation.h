#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drive/DiagnosticsCommand.h"

// Vendor action C03Bh (Get Block Information): one of three tables about one
// R-Block, selected by the function code. The request's data is the command
// sector times the table's sector count: action, function code and the
// R-Block number in bytes 0-5, zero after them. QZ_SATA::GetBlockInformation
// runs it and writes the table's text to the output file.
constexpr uint16_t SCT_ACTION_BLOCK_INFORMATION = 0xC03B;

namespace Tarvomeld::CommandC03B {

constexpr size_t RBLOCK_NUMBER_OFFSET = 4;

// The command object: the tool's three arguments (target, R-Block, output
// file) and the error texts found while parsing them. Copies share one state.
class Command {
public:
    struct Impl {
        std::string target;      // a known target name, or empty
        std::string rblock;      // as given, also when it is no valid number
        std::string outputFile;
        std::vector<std::string> errors;  // in the order found; only grows
    };

    Command();

    // Fills the texts from the argument tokens (replacing earlier ones) and
    // checks them. True when an R-Block text reads as a number and the output
    // path names a file whose folder exists. Findings of the argument parser
    // (an empty or unknown target, an R-Block number out of range) enter the
    // error list without changing the result: callers treat a non-empty error
    // list as failure. Throws Boost.Filesystem's error when the status of the
    // output folder cannot be read for another reason than its absence.
    bool parse(const std::vector<std::string>& arguments);
    std::vector<std::string>& errors() const;

    // The target's function code (0, 1, 2); throws std::runtime_error
    // "Unknown target: \"<t>\"" for any other target, the empty one included.
    uint32_t functionCode() const;
    // The R-Block text as given, and the number it reads as, with no range
    // test; rBlockNumber throws "Invalid RBlock: \"<r>\"" when it reads none.
    const std::string& rBlock() const;
    uint32_t rBlockNumber() const;
    const std::string& outputFile() const;

    // The request for the target and the R-Block, of the table's sector count
    // (2 for the mapping table, otherwise 1). Throws std::runtime_error for an
    // unknown target and for an R-Block text that is not a number from 0 to
    // 65535 written in digits, so a request never names another R-Block.
    SCTRequest makeRequest() const;

    // The text lines of the reply's table. Throws std::runtime_error for a
    // reply shorter than the table (1024 bytes for the mapping table, 512 for
    // the others); a longer reply passes.
    std::vector<std::string> decodeResponse(const SCTResponse& response) const;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace Tarvomeld::CommandC03B
