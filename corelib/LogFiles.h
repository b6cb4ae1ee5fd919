#pragma once

#include <cstdint>

class QZ_SATA;
struct Logger;

// The ten logs of a drive. Their names are the names of the log files and of
// the sections of a log bundle.
enum class QZ_LogType : uint32_t {
    IDENTIFY_RECORD = 0,
    DIAG_IDENTIFY_RECORD = 1,
    DIAG_INFO_RECORD = 2,
    FORMAT_INFO_RECORD = 3,
    SMART_DATA_RECORD = 4,
    MANUFACTURING_DEFECT_LIST = 5,
    GROWN_DEFECT_LIST = 6,
    PANIC_LOG_DIRECTORY_LISTING = 7,
    CONFIG_UNIQUE_DRIVE = 8,    // raw only
    EXTENDED_EVENT_LOG = 9,     // raw only
};

// Writes one log of the drive into folder, which is created with its parents
// when it does not exist: with plainText 1 the record's text report as
// "<folder>/<NAME>.txt", otherwise the record's bytes as "<folder>/<NAME>.bin"
// (the panic log also as "<folder>/PANIC_LOG_<slot>.bin" for each valid slot).
// Files are created owner-only: they can hold the drive's diagnostic key.
// Progress and errors go to logger when it is not null. The unnamed int is
// not used. folder and drive must not be null.
//
// Returns 0 when the log was written; 1 for an unknown type, a log that
// cannot be read from the drive (an empty defect list is no failure: no file,
// 0) or a file that cannot be written; for the raw panic log the number of
// its files that failed; and the operating system's error number when the
// folder cannot be created.
int QZ_CreateSpecificLogFile(const char* folder, QZ_SATA* drive, int plainText, Logger* logger, int,
                             QZ_LogType logType);
