#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t LOGGER_FILE_NAME_SIZE = 1024;
constexpr size_t LOGGER_LINE_SIZE = 2048;
constexpr size_t LOGGER_MESSAGE_SIZE = 262144;
constexpr size_t LOGGER_OUTPUT_SIZE = 262400;

// The optional log sink of the log-file, log-bundle and SCSI operations: every
// message is appended to the log file and then printed on standard output, as
// the two switches say. A fresh Logger writes nowhere until it is set up. It
// holds over half a megabyte of working buffers: create it on the heap, and
// use it from one thread at a time.
struct Logger {
    int32_t toConsole = 0;
    int32_t toFile = 0;
    int32_t ready = 0;  // 0 while Init runs, 1 after it
    char fileName[LOGGER_FILE_NAME_SIZE] = {};
    char lineBuffer[LOGGER_LINE_SIZE] = {};
    char message[LOGGER_MESSAGE_SIZE] = {};
    char output[LOGGER_OUTPUT_SIZE] = {};

    // With a name the file switch is on and the name is copied; without one
    // (null) it is off.
    void Init(const char* name, int32_t console);
    // Copies at most 1023 characters of the name, always terminated.
    void SetFileName(const char* name);

    // "[<local time>] - <message>\n", the time as "%a %m/%d/%Y %H:%M:%S" and
    // the message cut at 262,142 characters.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The message (cut at 262,142 characters) and a line feed.
    void PrintLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The message alone, cut at 2046 characters.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Exactly length bytes of text to each sink that is on: file first, then
    // console. A file that cannot be written loses the text silently.
    void Write(const char* text, uint32_t length);
};

// The current local time as "Sat 12/12/2026 01:41:28" ("%a %m/%d/%Y
// %H:%M:%S"), the form of every time stamp the logs carry; empty when the
// time cannot be had.
void FormatLocalTime(char* text, size_t capacity);

// The debug log: writes "[<local time>] - <message>\n" (the message cut at
// 10,238 characters) to "Debug_Log.txt" in the working directory and prints it
// on standard output whatever the switches. Mode 1 starts the file afresh with
// this line; any other mode appends. The file is written without following a
// symbolic link, and only as a regular file. Returns the number of characters
// printed.
int DebugLog(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
