#include "corelib/ScsiDevices.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <boost/regex.hpp>
#include <boost/tokenizer.hpp>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/Logger.h"
#include "Common/Utility/SystemClock.h"
#include "Common/Utility/TextFunctions.h"

namespace {

const char* const DEFAULT_PROC_FILE = "/proc/scsi/scsi";
const char* const DEFAULT_LSSCSI = "lsscsi";
const char* const UNKNOWN_NODE = "/dev/UNKNOWN";
const char* const GENERIC_NODE_PREFIX = "/dev/sg";
const char* const NO_GENERIC_NODE = "-";
const char* const TRACE_RULE = "----------------------------------------";
constexpr uint32_t SETTLE_MILLISECONDS = 5000;

std::string procFile = DEFAULT_PROC_FILE;
std::string lsscsiProgram = DEFAULT_LSSCSI;

// Whether the whole text is an H:C:T:L address; only such a text ever reaches
// the kernel.
bool IsScsiAddress(const char* designation)
{
    static const boost::regex address("[0-9]+:[0-9]+:[0-9]+:[0-9]+");
    return designation && boost::regex_match(designation, address);
}

// Writes "scsi <request> H C T L\n" to the SCSI proc file in one write, then
// lets the system settle. The file is opened for appending, so that a regular
// file standing in for it keeps every line; the kernel takes each write as one
// request wherever it lands.
bool WriteScsiRequest(const char* designation, const char* request, const char* caller)
{
    if (!IsScsiAddress(designation))
        return false;
    std::vector<std::string> numbers;
    splitString(designation, ":", numbers);
    std::string text = std::string("scsi ") + request;
    for (const std::string& number : numbers)
        text += " " + number;

    if (DebugEnabled(DEBUG_CORE_TRACE))
        printf("%s\n\n\n%s:: Issuing the command: [echo \"%s\" > %s] \n", TRACE_RULE, caller, text.c_str(),
               procFile.c_str());

    const int fd = open(procFile.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    text += '\n';
    ssize_t written;
    do
        written = write(fd, text.data(), text.size());
    while (written < 0 && errno == EINTR);
    const bool closed = close(fd) == 0;
    if (written != static_cast<ssize_t>(text.size()) || !closed)
        return false;

    SleepMilliseconds(SETTLE_MILLISECONDS);
    return true;
}

// The debug trace of a listing line of at least 3 fields. The model words sit
// between the vendor and the firmware revision.
void PrintListingLine(const std::vector<std::string>& fields)
{
    const size_t n = fields.size();
    printf("%s\n", TRACE_RULE);
    printf("   Designation = %s\n", fields[0].c_str());
    printf("          Type = %s\n", fields[1].c_str());
    if (n >= 7) {
        std::string model;
        for (size_t i = 3; i + 3 < n; ++i)
            model += fields[i] + " ";
        printf("      Protocal = %s\n", fields[2].c_str());
        printf("       Serial No = %s\n", model.c_str());
    }
    printf("      Firmware = %s\n", fields[n - 3].c_str());
    printf("       SD name = %s\n", fields[n - 2].c_str());
    printf("       SG name = %s\n", fields[n - 1].c_str());
}

// Runs the listing program with the argument "-g", without a shell, and reads
// its standard output to the end. False when it cannot be started.
bool ReadListing(std::string& listing)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    std::string program = lsscsiProgram;
    std::string option = "-g";
    char* const argv[] = {program.data(), option.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (error != 0) {
        close(ends[0]);
        return false;
    }

    char chunk[4096];
    for (;;) {
        const ssize_t got = read(ends[0], chunk, sizeof chunk);
        if (got > 0)
            listing.append(chunk, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// Copies text into the caller's node buffer when it fits whole; a cut path
// would name another node.
bool CopyNode(const char* text, char* node)
{
    if (strlen(text) >= QZ_DRIVE_NODE_SIZE)
        return false;
    snprintf(node, QZ_DRIVE_NODE_SIZE, "%s", text);
    return true;
}

}  // namespace

bool QZ_AddDrive(const char* designation)
{
    return WriteScsiRequest(designation, "add-single-device", "QZ_AddDrive");
}

bool QZ_RemoveDrive(const char* designation)
{
    return WriteScsiRequest(designation, "remove-single-device", "QZ_RemoveDrive");
}

bool ParseLsscsiLine(const std::string& line, const std::string& designation, std::string& node)
{
    const boost::char_separator<char> blanks(" ");
    const boost::tokenizer<boost::char_separator<char>> tokens(line, blanks);
    const std::vector<std::string> fields(tokens.begin(), tokens.end());
    if (fields.empty() || fields.front() != "[" + designation + "]")
        return false;

    node = fields.back();
    if (DebugEnabled(DEBUG_CORE_TRACE) && fields.size() >= 3)
        PrintListingLine(fields);
    return true;
}

int32_t QZ_MapDriveDesignation(const char* designation, char* node, Logger* logger, int noRediscovery)
{
    if (!node)
        return 0;
    snprintf(node, QZ_DRIVE_NODE_SIZE, "%s", UNKNOWN_NODE);
    if (!designation)
        return 0;

    const size_t prefixLength = strlen(GENERIC_NODE_PREFIX);
    if (strncmp(designation, GENERIC_NODE_PREFIX, prefixLength) == 0) {
        if (strtol(designation + prefixLength, nullptr, 10) == 0 && designation[prefixLength] != '0') {
            printf("Invalid drive format \n");
            return 0;
        }
        return CopyNode(designation, node) ? 1 : 0;
    }
    if (!IsScsiAddress(designation))
        return 0;

    if (noRediscovery == 0) {
        if (logger)
            logger->Log("Instructing the operating system to purge any existing cached data for device: '%s'",
                        designation);
        if (!QZ_RemoveDrive(designation))
            return QZ_SCSI_REMOVE_FAILED;
        if (logger)
            logger->Log("Issuing a discovery command for device: '%s'", designation);
        if (!QZ_AddDrive(designation))
            return QZ_SCSI_ADD_FAILED;
        if (logger) {
            logger->Log("Discovery command completed...");
            logger->Log("Waiting 5 seconds for the system to settle...");
        }
        SleepMilliseconds(SETTLE_MILLISECONDS);
    }

    std::string listing;
    if (!ReadListing(listing)) {
        printf("Exiting popen failed\n");
        return 0;
    }

    // The device's last line that names a generic node decides; a device
    // listed without one ("-") is not mapped.
    std::vector<std::string> lines;
    splitString(listing, "\n", lines);
    std::string found;
    for (const std::string& line : lines) {
        std::string field;
        if (!line.empty() && ParseLsscsiLine(line, designation, field) && field != NO_GENERIC_NODE)
            found = field;
    }
    if (found.empty() || !CopyNode(found.c_str(), node))
        return 0;
    if (logger)
        logger->Log("Device designation string '%s' is mapped to node '%s'", designation, node);
    return 1;
}

std::string SetScsiProcFile(const std::string& path)
{
    std::string previous = procFile;
    procFile = path.empty() ? DEFAULT_PROC_FILE : path;
    return previous;
}

std::string SetLsscsiProgram(const std::string& program)
{
    std::string previous = lsscsiProgram;
    lsscsiProgram = program.empty() ? DEFAULT_LSSCSI : program;
    return previous;
}
