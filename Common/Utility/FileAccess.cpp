#include "Common/Utility/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>

#include "Common/Utility/SystemClock.h"

namespace {

constexpr double kOpenRetrySeconds = 60.0;
constexpr size_t kZeroTail = 4096;
constexpr int kWriteOpenAttempts = 4;
constexpr mode_t kNewFileMode = 0600;

bool IsRegularFile(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Opens path for reading as a stream, or returns null. Anything but a regular
// file counts as not opened; O_NONBLOCK keeps a FIFO from blocking the open.
FILE* OpenRegularFileForReading(const char* path, int binary)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (!IsRegularFile(fd)) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, binary ? "rb" : "r");
    if (!file)
        close(fd);
    return file;
}

// Reads the open file whole into a new zeroed array of its size plus the zero
// tail; null for an empty file, one too large for a 32-bit count, or a failed
// allocation.
char* ReadOpenFile(FILE* file, uint32_t* readCount, bool* allocated)
{
    *allocated = false;
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > UINT32_MAX)
        return nullptr;
    size_t size = static_cast<size_t>(st.st_size);
    if (size > SIZE_MAX - kZeroTail)
        return nullptr;

    char* data = new (std::nothrow) char[size + kZeroTail];
    *allocated = true;
    if (!data)
        return nullptr;
    memset(data, 0, size + kZeroTail);
    // One byte short of the array, so the last byte stays zero even when the
    // file grew since its size was taken.
    size_t got = fread(data, 1, size + kZeroTail - 1, file);
    if (got == 0 || got > UINT32_MAX) {
        delete[] data;
        return nullptr;
    }
    *readCount = static_cast<uint32_t>(got);
    return data;
}

int OpenForWriting(const char* path, int mode)
{
    const int common = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd;
    if (mode == 1) {
        fd = open(path, common | O_CREAT | O_TRUNC, kNewFileMode);
    } else if (mode == -1) {
        fd = open(path, common);
        // Creation only when nothing is there: O_EXCL fails on an existing
        // file (or link) instead of truncating it.
        if (fd < 0)
            fd = open(path, common | O_CREAT | O_EXCL, kNewFileMode);
    } else {
        fd = open(path, common | O_CREAT | O_APPEND, kNewFileMode);
    }
    if (fd >= 0 && !IsRegularFile(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const uint8_t* data, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

char* ReadFileToBuffer(const char* path, char** buffer, uint32_t* count, int binary)
{
    if (count)
        *count = 0;
    if (!path)
        return nullptr;

    time_t start = CurrentClock().now();
    FILE* file = OpenRegularFileForReading(path, binary);
    while (!file) {
        double waited = difftime(CurrentClock().now(), start);
        if (waited > kOpenRetrySeconds)
            return nullptr;
        printf("Could not open the file <%s>....Retrying in 1 second...(Wait:%f)\n", path, waited);
        fflush(stdout);
        SleepMilliseconds(1000);
        file = OpenRegularFileForReading(path, binary);
    }

    uint32_t readCount = 0;
    bool allocated = false;
    char* data = ReadOpenFile(file, &readCount, &allocated);
    fclose(file);
    if (buffer && allocated)
        *buffer = data;
    if (data && count)
        *count = readCount;
    return data;
}

namespace {

int WriteFile(const char* path, const void* data, uint32_t length, long offset, int origin, int mode, bool ownerOnly)
{
    if (!path || (!data && length > 0))
        return 1;

    int fd = -1;
    for (int attempt = 0; attempt < kWriteOpenAttempts && fd < 0; ++attempt)
        fd = OpenForWriting(path, mode);
    if (fd < 0)
        return 1;

    bool ok = (!ownerOnly || fchmod(fd, kNewFileMode) == 0)
              && lseek(fd, static_cast<off_t>(offset), origin) != static_cast<off_t>(-1)
              && WriteAll(fd, static_cast<const uint8_t*>(data), length);
    if (close(fd) != 0)
        ok = false;
    return ok ? 0 : 1;
}

} // namespace

int WriteBufferToFile(const char* path, const void* data, uint32_t length, long offset, int origin, int mode)
{
    return WriteFile(path, data, length, offset, origin, mode, false);
}

int WriteOwnerOnlyFile(const char* path, const void* data, uint32_t length)
{
    return WriteFile(path, data, length, 0, SEEK_SET, 1, true);
}

int WriteOwnerOnlyBufferToFile(const char* path, const void* data, uint32_t length, long offset, int origin, int mode)
{
    return WriteFile(path, data, length, offset, origin, mode, true);
}

std::vector<uint8_t> ReadFileToVector(const std::string& path)
{
    // Only regular files: a directory would report an absurd size, and a
    // device or FIFO could block or never end.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error("Could not open file: " + path);

    std::ifstream ifs(path, std::ios::in | std::ios::binary);
    if (!ifs)
        throw std::runtime_error("Could not open file: " + path);
    if (!ifs.seekg(0, std::ios::end))
        throw std::runtime_error("ifs.seekg(0, ios::end) failed for file: " + path);
    std::streamoff size = ifs.tellg();
    if (!ifs.seekg(0, std::ios::beg))
        throw std::runtime_error("ifs.seekg(0, ios::beg) failed for file: " + path);

    std::vector<uint8_t> bytes;
    if (size > 0)
        bytes.reserve(static_cast<size_t>(size));
    bytes.assign(std::istreambuf_iterator<char>(ifs), std::istreambuf_iterator<char>());
    return bytes;
}

bool FileExists(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0;
}

bool IsDirectory(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
