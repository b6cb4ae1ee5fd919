/*
 * Writes log lines, with or without a local-time prefix, to a named file, to standard output, or
 * to both. Each line is built in the Logger's own member buffers, so one Logger is not reentrant.
 * Init must run first because it sets the file name and the output flags. DebugLog uses heap
 * buffers and always writes to a fixed file and to standard output.
 */
#include "Common/Utility/Logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "Common/Utility/FileAccess.h"
#include "Common/Utility/SystemClock.h"
#include "Common/Utility/TextAppender.h"

namespace {

constexpr size_t TIME_TEXT_SIZE = 256;
constexpr size_t DEBUG_MESSAGE_SIZE = 10240;
constexpr size_t DEBUG_LINE_SIZE = 10496;
constexpr const char* DEBUG_LOG_FILE = "Debug_Log.txt";

// Appends to the end of the file; a file that cannot be written loses it.
void AppendToFile(const char* path, const char* text, uint32_t length, int mode)
{
    WriteBufferToFile(path, text, length, 0, SEEK_END, mode);
}

}  // namespace

void FormatLocalTime(char* text, size_t capacity)
{
    const time_t now = CurrentClock().now();
    struct tm local;
    // If localtime_r fails, the caller still gets an empty string it can print.
    text[0] = '\0';
    if (localtime_r(&now, &local))
        strftime(text, capacity, "%a %m/%d/%Y %H:%M:%S", &local);
}

void Logger::Init(const char* name, int32_t console)
{
    memset(fileName, 0, sizeof fileName);
    // ready stays 0 while the settings change and is set to 1 only once they are complete.
    ready = 0;
    toFile = 1;
    toConsole = console;
    if (name)
        SetFileName(name);
    else
        toFile = 0;
    ready = 1;
}

void Logger::SetFileName(const char* name)
{
    snprintf(fileName, sizeof fileName, "%s", name ? name : "");
}

void Logger::Log(const char* format, ...)
{
    memset(message, 0, sizeof message);
    memset(output, 0, sizeof output);
    char time[TIME_TEXT_SIZE];
    FormatLocalTime(time, sizeof time);
    va_list args;
    va_start(args, format);
    // Passing one less than the buffer size keeps the final byte zero, so an over-long message is
    // cut short instead of overflowing.
    vsnprintf(message, sizeof message - 1, format, args);
    va_end(args);
    TextAppender line(output, sizeof output - 1, false);
    line.append("[%s] - %s\n", time, message);
    Write(output, static_cast<uint32_t>(line.length()));
}

void Logger::PrintLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message - 1, format, args);
    va_end(args);
    TextAppender line(output, sizeof output - 1, false);
    line.append("%s\n", message);
    Write(output, static_cast<uint32_t>(line.length()));
}

void Logger::Print(const char* format, ...)
{
    memset(lineBuffer, 0, sizeof lineBuffer);
    va_list args;
    va_start(args, format);
    vsnprintf(lineBuffer, sizeof lineBuffer - 1, format, args);
    va_end(args);
    Write(lineBuffer, static_cast<uint32_t>(strlen(lineBuffer)));
}

void Logger::Write(const char* text, uint32_t length)
{
    // Mode 0 appends to the file. A failure to write is ignored, so the console copy is still
    // printed.
    if (toFile)
        AppendToFile(fileName, text, length, 0);
    if (toConsole)
        fwrite(text, 1, length, stdout);
}

int DebugLog(int mode, const char* format, ...)
{
    // The parentheses zero both heap buffers, which keeps these large arrays off the stack.
    std::unique_ptr<char[]> message(new char[DEBUG_MESSAGE_SIZE]());
    std::unique_ptr<char[]> line(new char[DEBUG_LINE_SIZE]());
    char time[TIME_TEXT_SIZE];
    FormatLocalTime(time, sizeof time);
    va_list args;
    va_start(args, format);
    vsnprintf(message.get(), DEBUG_MESSAGE_SIZE - 1, format, args);
    va_end(args);
    TextAppender text(line.get(), DEBUG_LINE_SIZE - 1, false);
    text.append("[%s] - %s\n", time, message.get());
    // Mode 1 truncates Debug_Log.txt so that it starts with this line; any other mode appends. The
    // function returns printf's character count, or a negative number if printing fails.
    AppendToFile(DEBUG_LOG_FILE, line.get(), static_cast<uint32_t>(text.length()), mode == 1 ? 1 : 0);
    return printf("%s", line.get());
}
