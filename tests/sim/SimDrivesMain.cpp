// simdrives: starts simulated drives behind emulated /dev/sgN nodes and runs a
// command among them, so that the tool (or any test) can be tried without the
// maker's drives.
//
//   simdrives [--count N | --nodes 0,3,7] [--] COMMAND [ARGS...]
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SimTestbed.h"

extern char** environ;

namespace {

int Usage()
{
    fprintf(stderr, "usage: simdrives [--count N | --nodes 0,3,7] [--] COMMAND [ARGS...]\n");
    return 2;
}

bool ParseNodes(const std::string& list, std::vector<int>& nodes)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        long value = strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || value < 0 || value > 255)
            return false;
        nodes.push_back(static_cast<int>(value));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return !nodes.empty();
}

// The environment of the child: the simulator's preload libraries in front of
// any other.
std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> env;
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
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, envp.data());
    if (error != 0) {
        fprintf(stderr, "simdrives: cannot start %s: %s\n", argv[0], strerror(error));
        return 127;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> nodes;
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--count" && i + 1 < argc) {
            int count = atoi(argv[++i]);
            if (count < 0 || count > 32)
                return Usage();
            for (int n = 0; n < count; ++n)
                nodes.push_back(n);
        } else if (arg == "--nodes" && i + 1 < argc) {
            if (!ParseNodes(argv[++i], nodes))
                return Usage();
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else {
            break;
        }
    }
    if (i >= argc)
        return Usage();
    if (nodes.empty())
        nodes.push_back(0);

    sim::SimTestbed testbed;
    for (int node : nodes)
        testbed.addDrive(node);
    return Run(argv + i);
}
