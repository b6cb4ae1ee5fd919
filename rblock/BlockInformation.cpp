// The block information command: vendor action C03Bh, its command object and
// QZ_SATA::GetBlockInformation, which writes the table's text to a file.
#include "rblock/BlockInformation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <cstddef>
#include <cstdio>
#include <stdexcept>

#include "Common/Utility/ByteRange.h"
#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/Error.h"
#include "Common/Utility/ErrorCodes.h"
#include "Common/Utility/FileAccess.h"
#include "drive/QZ_SATA.h"
#include "rblock/RBlockCommandLine.h"
#include "rblock/RBlockTables.h"

namespace Tarvomeld::CommandC03B {

namespace {

// Function codes in the order parseTarget returns them for the three target names. They pick the
// reply layout in decodeResponse and the sector count in makeRequest.
constexpr uint32_t FUNCTION_PE_TABLE = 0;
constexpr uint32_t FUNCTION_MAPPING_TABLE = 1;
constexpr uint32_t FUNCTION_ROOT_TAGS = 2;

// Throws the short-reply text unless the reply holds the table's bytes.
void RequireBytes(uint64_t received, size_t required, const char* table)
{
    // A reply at least as long as the layout passes. Extra bytes are ignored because every field
    // is cut at a fixed offset.
    if (received >= required)
        return;
    // The required size is printed in hexadecimal and the received count in decimal. For the
    // mapping table's 1024 bytes the required text is 400.
    char hex[32];
    snprintf(hex, sizeof hex, "%zx", required);
    throw std::runtime_error(Error::formatLimitError((std::string("Not enough bytes to create a ") + table).c_str(),
                                                     Error::RECEIVED_LABEL, std::to_string(received),
                                                     Error::SEPARATOR, Error::REQUIRED_LABEL, hex));
}

}  // namespace

// Each new command gets its own state. Copies made later share it through the shared pointer, so
// an error pushed through one copy shows in all of them.
Command::Command() : impl_(std::make_shared<Impl>())
{
}

bool Command::parse(const std::vector<std::string>& arguments)
{
    namespace fs = boost::filesystem;
    // Every parse overwrites the three texts but only appends to the error list, so errors from an
    // earlier parse stay in it.
    Impl& state = *impl_;
    // The argument parser may already append target and R-Block errors here. Those errors do not
    // change the value this method returns.
    const RBlockArguments parsed = parseRBlockArguments(arguments, state.errors);
    state.target = parsed.target;
    state.rblock = parsed.rblock;
    state.outputFile = parsed.outputFile;

    bool result = true;
    uint32_t number = 0;
    // Only a text with no digit after optional blanks and sign fails here. A number such as 70000
    // passes this check and was reported by the argument parser instead.
    if (!scanRBlockNumber(state.rblock, number)) {
        state.errors.push_back("Error: No RBlock declared");
        result = false;
    }
    // A missing output file ends the checks at once, so the folder and file name tests are
    // skipped. An R-Block error found above is already recorded.
    if (state.outputFile.empty()) {
        state.errors.push_back("No output file provided");
        return false;
    }
    const fs::path path(state.outputFile);
    const fs::path folder = path.parent_path();
    // A bare file name has an empty parent, so no status check is made and the file goes to the
    // current folder.
    if (!folder.empty()) {
        const fs::file_type type = fs::status(folder).type();
        if (type == fs::status_error || type == fs::file_not_found) {
            state.errors.push_back("Error: Root directory is not accessible");
            result = false;
        }
    }
    // A path whose last element is '.', for example out/., names no file to write.
    if (path.filename() == ".") {
        state.errors.push_back("Error: No output file identified");
        result = false;
    }
    return result;
}

// A const method returns a modifiable reference. The list lives in the shared state, so callers
// can append to it.
std::vector<std::string>& Command::errors() const
{
    return impl_->errors;
}

uint32_t Command::functionCode() const
{
    return parseTarget(impl_->target);
}

const std::string& Command::rBlock() const
{
    return impl_->rblock;
}

uint32_t Command::rBlockNumber() const
{
    // Reads with scanRBlockNumber, so ' 12x' gives 12 and '-1' gives 4294967295. The range is
    // enforced only by makeRequest and GetBlockInformation.
    return parseRBlockNumber(impl_->rblock);
}

const std::string& Command::outputFile() const
{
    return impl_->outputFile;
}

SCTRequest Command::makeRequest() const
{
    const uint32_t code = functionCode();
    // The mapping table reply takes two sectors (1024 bytes). The PE table and the root tags each
    // fit in one.
    const unsigned int sectors = code == FUNCTION_MAPPING_TABLE ? 2 : 1;
    // The request's name joins the tool name directly with the function code's label, for example
    // "C03B GetBlockInformationMapping Table  [1] ".
    SCTRequest request(SCT_ACTION_BLOCK_INFORMATION, static_cast<uint16_t>(code),
                       "C03B GetBlockInformation" + getFunctionCodeName(code), sectors);
    // rBlockNumber runs first, so a text with no digits throws from parseRBlockNumber. The strict
    // check then refuses texts that scan but are not plain in-range digits, such as ' 12' or
    // '70000'. Both paths throw the same "Invalid RBlock" text.
    const uint32_t number = rBlockNumber();
    // Cutting a larger number to its low 16 bits would read another R-Block.
    uint32_t checked = 0;
    if (!isRBlockNumber(impl_->rblock, checked))
        throw std::runtime_error("Invalid RBlock: \"" + impl_->rblock + "\"");
    *request.dataAt(RBLOCK_NUMBER_OFFSET) = static_cast<uint8_t>(number & 0xFF);
    *request.dataAt(RBLOCK_NUMBER_OFFSET + 1) = static_cast<uint8_t>((number >> 8) & 0xFF);
    // By here the number is below 65536, so the two bytes hold it whole, low byte first. R-Block
    // 300 (12Ch) is stored as 2Ch then 01h at offsets 4 and 5.
    return request;
}

std::vector<std::string> Command::decodeResponse(const SCTResponse& response) const
{
    // received counts every byte the drive returned. Each case compares it with its layout
    // struct's size before reading any field.
    const ByteRange reply = makeByteRange(response.begin(), response.end());
    const uint64_t received = reply.size();
    // functionCode throws "Unknown target" for a target that parsing left empty, before any bytes
    // are read.
    switch (functionCode()) {
    case FUNCTION_MAPPING_TABLE: {
        using Layout = RBlockMappingTableSectors;
        RequireBytes(received, sizeof(Layout), "RBlockMappingTable");
        RBlockMappingTable table;
        table.reply = reply;
        // Each field is a view of the reply at the offset and size of the matching layout member,
        // so the layout struct alone fixes the byte positions.
        table.blocks = subrange(reply, offsetof(Layout, blocks), sizeof(Layout::blocks));
        table.rBlockNumber = subrange(reply, offsetof(Layout, rBlockNumber), sizeof(Layout::rBlockNumber));
        table.reserved = subrange(reply, offsetof(Layout, reserved), sizeof(Layout::reserved));
        return formatRBlockMappingTable(table);
    }
    case FUNCTION_ROOT_TAGS: {
        using Layout = RootBlockDefinitionTagsSector;
        // The root tags share the PE table's size and its text.
        RequireBytes(received, sizeof(Layout), "RBlockPETable");
        RootBlockDefinitionTags tags;
        tags.reply = reply;
        tags.rBlockNumber = subrange(reply, offsetof(Layout, rBlockNumber), sizeof(Layout::rBlockNumber));
        tags.useType = subrange(reply, offsetof(Layout, useType), sizeof(Layout::useType));
        tags.tags = subrange(reply, offsetof(Layout, tags), sizeof(Layout::tags));
        tags.reserved = subrange(reply, offsetof(Layout, reserved), sizeof(Layout::reserved));
        return formatRootBlockDefinitionTags(tags);
    }
    case FUNCTION_PE_TABLE: {
        using Layout = RBlockPETableSector;
        RequireBytes(received, sizeof(Layout), "RBlockPETable");
        RBlockPETable table;
        table.reply = reply;
        table.rBlockNumber = subrange(reply, offsetof(Layout, rBlockNumber), sizeof(Layout::rBlockNumber));
        table.remappedTag = subrange(reply, offsetof(Layout, remappedTag), sizeof(Layout::remappedTag));
        table.useType = subrange(reply, offsetof(Layout, useType), sizeof(Layout::useType));
        table.cycleCounts = subrange(reply, offsetof(Layout, cycleCounts), sizeof(Layout::cycleCounts));
        table.reserved = subrange(reply, offsetof(Layout, reserved), sizeof(Layout::reserved));
        return formatRBlockPETable(table);
    }
    default:
        return {};
    }
}

}  // namespace Tarvomeld::CommandC03B

namespace {

// Passed to runDiagnosticsCommand together with the request.
constexpr int32_t BLOCK_INFORMATION_RETRIES = 4;

// Replaces the file at path with text: written whole to a partial file beside
// it, then renamed over it, so a failure leaves an existing file as it was.
// Something at path that is no regular file (a folder, a device, a FIFO, a
// symbolic link) is refused.
void ReplaceFileWithText(const std::string& path, const std::string& text)
{
    // One message for every failure, so a refused path and a failed write or rename read the same.
    const std::string failure = "Could not open file: " + path;
    struct stat st;
    // lstat does not follow symbolic links, so a link at path is refused even when it points to a
    // regular file. A path that does not exist yet passes.
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw std::runtime_error(failure);
    // The process id keeps two concurrent runs from sharing a partial file. Keeping it beside the
    // target keeps rename within one file system, where POSIX rename replaces the target in one
    // step.
    const std::string partial = path + ".partial-" + std::to_string(getpid());
    // Any nonzero result from WriteBufferToFile, or a failed rename, removes the partial file
    // before throwing.
    if (WriteBufferToFile(partial.c_str(), text.data(), static_cast<uint32_t>(text.size()), 0, SEEK_SET, 1) != 0 ||
        rename(partial.c_str(), path.c_str()) != 0) {
        unlink(partial.c_str());
        throw std::runtime_error(failure);
    }
}

}  // namespace

// Returns 0 on success, the diagnostics result when the drive command fails,
// QZ_SATA_INVALID_PARM_SPECIFIED_ERROR for an R-Block the strict check refuses, and
// QZ_COMMAND_FAILURE when decoding or writing fails.
uint32_t QZ_SATA::GetBlockInformation(const Tarvomeld::CommandC03B::Command& command)
{
    using namespace Tarvomeld::CommandC03B;
    // An unknown target and an R-Block text that reads as no number are thrown
    // to the caller, as building the request throws them. A number that the
    // strict check refuses (70000, -1, 12x) is refused before anything is
    // built, instead of being cut to another R-Block.
    command.functionCode();
    command.rBlockNumber();
    uint32_t number = 0;
    if (!isRBlockNumber(command.rBlock(), number))
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;

    Tarvomeld::SCTRequest request = command.makeRequest();
    const Tarvomeld::DiagnosticsReply reply =
        Tarvomeld::runDiagnosticsCommand(*this, request, BLOCK_INFORMATION_RETRIES, "GetBlockInformation");
    // The reply's response is read only after a zero result. Any other result is passed back
    // unchanged.
    if (reply.result != 0)
        return reply.result;

    try {
        // A short-reply error and any write error both land in the catch below. Every line is
        // built before the file is touched, so a short reply leaves an existing file unchanged.
        const std::vector<std::string> lines = command.decodeResponse(*reply.response);
        std::string text;
        for (const std::string& line : lines) {
            // Lines go to the console only when command tracing is on. The file always gets every
            // line, each ending in a newline.
            if (DebugEnabled(DEBUG_COMMAND_TRACE))
                printf("%s\n", line.c_str());
            text += line;
            text += '\n';
        }
        ReplaceFileWithText(command.outputFile(), text);
    } catch (const std::exception& e) {
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("GetBlockInformation Unexpected Error: %s\n", e.what());
        return QZ_COMMAND_FAILURE;
    }
    return 0;
}
