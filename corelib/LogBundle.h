#pragma once

#include <cstdint>

class QZ_SATA;
struct Logger;

// A log bundle gathers the logs of one drive in one file: a text header, then
// sections, each an opening tag, the log's bytes unchanged and a closing tag:
//   plain text  "\n\n<TEXT_NAME>\n" ... "\n</TEXT_NAME>\n\n"
//   raw bytes   "\n\n<BINARY_NAME>\n" ... "\n</BINARY_NAME>\n\n\n"
// NAME is a QZ_LogType name, or PANIC_LOG_<slot> for the raw log of a
// panic-log slot. There are no lengths and no index: a reader finds each
// section by its tags. Bundles are written owner-only, as they can hold the
// drive's diagnostic key.

constexpr int BUNDLE_SECTION_TEXT = 1;  // any other kind is a raw section

// The version of the core library named in the bundle header.
constexpr const char* CORE_LIBRARY_VERSION = "v1.7.2.";

// Writes the bundle of the drive: the header (in writeMode: 1 makes a new
// file, -1 writes over the start of an existing one, any other value appends),
// the plain-text sections of logs 0-7, then, unless textOnly is 1, the raw
// sections: the event log, logs 0-6, the panic directory and its valid slots,
// and the configuration data. Logs that cannot be had are left out; the next
// is tried. Returns the number of failures: logs the drive could not give and
// writes to the bundle that failed (the header included). bundlePath and drive
// must not be null.
int QZ_CreateLogFileBundle(const char* bundlePath, QZ_SATA* drive, int textOnly, Logger* logger, int writeMode);

// Erases panic-log slots 0 to 3, then writes a bundle (header in writeMode)
// with the plain-text panic directory as it then stands. Returns 0, the result
// code of the last erase that failed, or QZ_KORVANE_LOG_BUNDLE_ERROR when every
// erase succeeded but the bundle could not be written.
int QZ_ErasePanicLogEntries(const char* bundlePath, QZ_SATA* drive, Logger* logger, int writeMode);

// Appends one section to the bundle file. Returns 0, or 1 when any of its
// three writes failed; a null name or a negative length writes nothing and
// returns 1.
int AppendBundleSection(const char* bundlePath, const char* name, int kind, const uint8_t* data, int length);

// Splits a bundle file into log files in folder (created when missing, but
// not its parents), named as QZ_CreateSpecificLogFile names them. Returns 0;
// -1 when the bundle cannot be read (a missing file is retried for about a
// minute first); the operating system's error number when the folder cannot
// be created; QZ_KORVANE_UNBUNDLE_LOGS_ERROR when a log file cannot be
// written.
int QZ_UnbundleLogs(const char* bundlePath, const char* folder, Logger* logger);

// Writes the first complete plain-text section called name in the bundle's
// bytes to "<folder>/<name>.txt" and the first complete raw one to
// "<folder>/<name>.bin"; a section without its closing tag gives no file.
// Returns the number of files that could not be written.
int ExtractBundleSection(const char* bundle, uint32_t length, const char* name, const char* folder, Logger* logger);
