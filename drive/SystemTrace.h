#pragma once

#include <cstddef>
#include <cstdio>

// Where the system trace of a pass-through command comes from: the tail of the
// kernel log ("dmesg | tail -100"). Tests install a source with a fixed text.
class SystemTraceSource {
public:
    virtual ~SystemTraceSource() = default;
    // A stream of the trace text, or null when it cannot be started.
    virtual FILE* open();
    virtual void close(FILE* stream);
};

// Installs a source (null restores the kernel log) and returns the previous one.
SystemTraceSource* SetSystemTraceSource(SystemTraceSource* source);

// Copies at most capacity characters from the end of the trace into
// destination, starting at a line boundary; writes no terminating zero (the
// caller passes a zeroed buffer). Returns destination.
char* GetSystemTrace(char* destination, size_t capacity);
