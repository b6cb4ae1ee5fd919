#include "drive/SystemTrace.h"

#include <cstring>
#include <memory>

FILE* SystemTraceSource::open()
{
    // A constant command line: no outside input reaches the shell.
    return popen("dmesg | tail -100", "r");
}

void SystemTraceSource::close(FILE* stream)
{
    pclose(stream);
}

namespace {
SystemTraceSource kernelLog;
SystemTraceSource* installedSource = &kernelLog;

constexpr size_t TRACE_WORK_SIZE = 81920;
constexpr size_t TRACE_READ_LIMIT = 81910;
}  // namespace

SystemTraceSource* SetSystemTraceSource(SystemTraceSource* source)
{
    SystemTraceSource* previous = installedSource;
    installedSource = source ? source : &kernelLog;
    return previous;
}

char* GetSystemTrace(char* destination, size_t capacity)
{
    FILE* stream = installedSource->open();
    if (!stream)
        return destination;

    std::unique_ptr<char[]> work(new char[TRACE_WORK_SIZE]());
    size_t n = fread(work.get(), 1, TRACE_READ_LIMIT, stream);

    if (n <= capacity) {
        memcpy(destination, work.get(), n);
    } else if (capacity > 0) {
        // Keep the tail that fits, starting at a line feed so that the copy
        // begins on a line boundary; without one only the last byte remains.
        const char* tail = static_cast<const char*>(memchr(work.get() + (n - capacity), '\n', capacity));
        if (tail)
            memcpy(destination, tail, static_cast<size_t>(work.get() + n - tail));
        else
            destination[0] = work[n - 1];
    }

    installedSource->close(stream);
    return destination;
}
