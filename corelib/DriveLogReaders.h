#pragma once

// What the log files and the log bundles share: the logs' names, reading each
// log from the drive, the panic-log slots, folders and messages.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "corelib/LogFiles.h"

constexpr uint32_t LOG_TYPE_COUNT = 10;

// "IDENTIFY_RECORD" and so on; null for a type above 9.
const char* LogTypeName(QZ_LogType type);

// A message to logger->Log when there is a logger; nothing otherwise.
void LogMessage(Logger* logger, const std::string& message);

// Creates folder (with its parents when parents is true) unless something
// exists at that path already. Returns 0, or the operating system's error
// number when the folder cannot be created.
int CreateLogFolder(const char* folder, bool parents);

// The text report of a log of types 0-7, or null when the drive cannot give
// the record. A defect list whose read fails is not given, although the drive
// library still writes a report of it.
std::unique_ptr<char[]> ReadLogText(QZ_SATA& drive, QZ_LogType type);

// The raw bytes of a log of types 0-6, 8 and 9. result is the read's result
// code; length is 0 whenever result is not, and also for an empty defect
// list. The bytes are wiped when the log goes away, as the configuration data
// holds the drive's diagnostic key.
struct RawLog {
    uint32_t result = 0;
    std::unique_ptr<uint8_t[]> data;
    uint32_t length = 0;

    RawLog() = default;
    RawLog(RawLog&&) = default;
    ~RawLog();
};
RawLog ReadRawLog(QZ_SATA& drive, QZ_LogType type);

// Reads, in slot order, the log of every slot that the directory (its 1024
// bytes as the drive sent them) marks valid in both its flags, after logging
// "Attempting to extract panic log slot #<slot> in binary mode", and hands
// each to each. A valid slot with an empty log arrives with result 0 and
// length 0.
void ReadValidPanicLogSlots(QZ_SATA& drive, const uint8_t* directory, Logger* logger,
                            const std::function<void(int slot, const RawLog& log)>& each);
