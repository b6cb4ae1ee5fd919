#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The package classes read files by path: each fuzz input is put into one
// in-memory file of the process (memfd) and handed over by its /proc path.
inline std::string FuzzInputFile(const uint8_t* data, size_t size)
{
    static const int fd = [] {
        int f = memfd_create("fuzz-input", 0);
        if (f < 0) {
            perror("memfd_create");
            abort();
        }
        return f;
    }();
    if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        perror("fuzz input file");
        abort();
    }
    return "/proc/self/fd/" + std::to_string(fd);
}
