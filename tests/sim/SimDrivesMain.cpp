// simdrives: starts simulated drives behind emulated /dev/sgN nodes and runs a
// command among them, so that the tool (or any test) can be tried without the
// maker's drives.
//
//   simdrives [--count N | --nodes 0,3,7] [--drive NODE:KEY=VALUE,...]
//             [--expect-image NODE=PATH] [--] COMMAND [ARGS...]
//
// --drive configures the drive on NODE (keys: model, serial, firmware,
// sectors, oem, customer, config). --expect-image makes the exit status 1
// unless the drive on NODE received exactly the file PATH (zero-padded to
// whole sectors) as its last firmware download.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "SimTestbed.h"

// The parent's environment, which ChildEnvironment copies for the child.
extern char** environ;

namespace {

// Every argument error in main returns this status of 2.
int Usage()
{
    fprintf(stderr,
            "usage: simdrives [--count N | --nodes 0,3,7] [--drive NODE:KEY=VALUE,...] "
            "[--expect-image NODE=PATH] [--] COMMAND [ARGS...]\n");
    return 2;
}

// Base 0 lets strtoull take decimal, 0x hex or leading-zero octal. Empty text, trailing
// characters, ERANGE overflow and values above max are rejected. With max 32, "0x20" gives 32,
// while "33" and "3x" fail.
bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = strtoull(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0' && errno == 0 && value <= max;
}

// A node number is limited to 0–255.
bool ParseNode(const std::string& text, int& node)
{
    unsigned long long value = 0;
    if (!ParseNumber(text, 255, value))
        return false;
    node = static_cast<int>(value);
    return true;
}

// Empty pieces are kept, so "1,,3" gives {"1", "", "3"} and "" gives one empty piece. ParseNode
// then rejects the empty piece.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return pieces;
        start = at + 1;
    }
}

// A little-endian 32-bit value of the drive's diagnostics information.
uint32_t DiagInfoValue(const sim::SimulatedDrive& drive, size_t offset)
{
    const sim::Sector info = drive.diagInfo();
    return uint32_t(info[offset]) | uint32_t(info[offset + 1]) << 8 | uint32_t(info[offset + 2]) << 16 |
           uint32_t(info[offset + 3]) << 24;
}

// A drive's settings as given on the command line, applied once it exists.
using DriveSettings = std::vector<std::pair<std::string, std::string>>;

// Applies the settings in the order given. An unknown key or an unparsable number returns false,
// which main turns into usage. setCustomerIds takes both ids, so the one not being set is read
// back from diagnostics bytes 8 or 12 to keep it. With oem and customer both given, the second
// setting therefore sees the first.
bool Apply(sim::SimulatedDrive& drive, const DriveSettings& settings)
{
    for (const auto& [key, value] : settings) {
        unsigned long long number = 0;
        if (key == "model")
            drive.setModel(value);
        else if (key == "serial")
            drive.setSerialNumber(value);
        else if (key == "firmware")
            drive.setFirmwareRevision(value);
        else if (key == "config")
            drive.setConfigurationId(value);
        else if (key == "sectors" && ParseNumber(value, ~0ULL, number))
            drive.setSectorCount(number);
        else if (key == "oem" && ParseNumber(value, 0xFFFFFFFFULL, number))
            drive.setCustomerIds(static_cast<uint32_t>(number), DiagInfoValue(drive, 12));
        else if (key == "customer" && ParseNumber(value, 0xFFFFFFFFULL, number))
            drive.setCustomerIds(DiagInfoValue(drive, 8), static_cast<uint32_t>(number));
        else
            return false;
    }
    return true;
}

// The environment of the child: the simulator's preload libraries in front of
// any other.
std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> env;
    // SIM_PRELOAD is a string literal joined at compile time. An inherited LD_PRELOAD is appended
    // after a colon so that the simulator's libraries come first, and the combined entry replaces
    // the original.
    std::string preload = "LD_PRELOAD=" SIM_PRELOAD;
    for (char** e = environ; *e; ++e) {
        if (strncmp(*e, "LD_PRELOAD=", 11) == 0)
            preload += std::string(":") + (*e + 11);
        else
            env.emplace_back(*e);
    }
    env.push_back(preload);
    return env;
}

int Run(char** argv)
{
    std::vector<std::string> env = ChildEnvironment();
    // envp points into the strings of env, so env must outlive the spawn. data() supplies the
    // non-const char* that posix_spawnp takes.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno.
    // 127 is the shell's status for a command that could not be run.
    int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, envp.data());
    if (error != 0) {
        fprintf(stderr, "simdrives: cannot start %s: %s\n", argv[0], strerror(error));
        return 127;
    }
    int status = 0;
    // Repeats until waitpid succeeds, for example after an interruption by a signal.
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child killed by a signal gives 128 plus its number, so signal 9 gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// True when the drive's last download is the file's bytes, zero-padded.
bool ReceivedImage(const sim::SimulatedDrive& drive, const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fprintf(stderr, "simdrives: cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Rounds up to whole 512-byte sectors with zeros: a 1000-byte file is compared as 1024 bytes,
    // and an empty file as 0 bytes.
    expected.resize((expected.size() + 511) / 512 * 512, 0);
    const std::vector<uint8_t> received = drive.downloadedImage();
    if (received == expected)
        return true;
    fprintf(stderr, "simdrives: /dev/sg%d received %zu bytes, not the %zu bytes of %s\n", drive.node(),
            received.size(), expected.size(), path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> nodes;
    std::map<int, DriveSettings> settings;
    std::map<int, std::string> expectedImages;
    int i = 1;
    // Option parsing stops at "--", at the first argument not starting with "--" (the command), or
    // at an error.
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option needing a value matches only when another argument follows. A trailing
        // "--count" therefore falls to the "--" prefix branch and gives usage.
        const bool hasValue = i + 1 < argc;
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--count" && hasValue) {
            unsigned long long count = 0;
            if (!ParseNumber(argv[++i], 32, count))
                return Usage();
            // "--count 3" adds nodes 0, 1 and 2, and "--count 0" adds none.
            for (int n = 0; n < static_cast<int>(count); ++n)
                nodes.push_back(n);
        } else if (arg == "--nodes" && hasValue) {
            for (const std::string& item : Split(argv[++i], ',')) {
                int node = 0;
                if (!ParseNode(item, node))
                    return Usage();
                nodes.push_back(node);
            }
        } else if (arg == "--drive" && hasValue) {
            const std::string entry = argv[++i];
            const size_t colon = entry.find(':');
            int node = 0;
            if (colon == std::string::npos || !ParseNode(entry.substr(0, colon), node))
                return Usage();
            for (const std::string& item : Split(entry.substr(colon + 1), ',')) {
                const size_t equals = item.find('=');
                if (equals == std::string::npos)
                    return Usage();
                // Repeated --drive options for one node accumulate, and Apply runs them in order.
                settings[node].emplace_back(item.substr(0, equals), item.substr(equals + 1));
            }
        } else if (arg == "--expect-image" && hasValue) {
            const std::string entry = argv[++i];
            const size_t equals = entry.find('=');
            int node = 0;
            if (equals == std::string::npos || !ParseNode(entry.substr(0, equals), node))
                return Usage();
            // A later --expect-image for the same node replaces the earlier path.
            expectedImages[node] = entry.substr(equals + 1);
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else {
            break;
        }
    }
    // Without a command left to run, the arguments are a usage error.
    if (i >= argc)
        return Usage();
    // Nodes named only by --drive are added so that their drives exist. Duplicates are skipped
    // when the drives are created.
    for (const auto& entry : settings)
        nodes.push_back(entry.first);
    if (nodes.empty())
        nodes.push_back(0);

    // The testbed lives until main returns, so the drives serve the child and are still there for
    // the image checks afterwards.
    sim::SimTestbed testbed;
    std::map<int, sim::SimulatedDrive*> drives;
    for (int node : nodes)
        if (!drives.count(node))
            drives[node] = &testbed.addDrive(node);
    for (const auto& [node, driveSettings] : settings)
        if (!Apply(*drives[node], driveSettings))
            return Usage();

    // argv + i is null-terminated because argv[argc] is null.
    int status = Run(argv + i);
    for (const auto& [node, path] : expectedImages)
        if (!drives.count(node) || !ReceivedImage(*drives[node], path))
            status = status ? status : 1;
    return status;
}
